// The GUI debug overlay over a recording drawer: frames, the selection under the mouse and its mouse
// handling, the debug font report and the tweakables that switch its parts.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_static_registrations.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_window.h"
#include "vlm_input/vlm_input_list.h"

namespace
{

class GuiDebugOverlay : public CGuiTest
{
protected:
    // Places the window at 100, 50 and the inner widget at 10, 20 inside it, so on screen it
    // starts at 110, 70. The mouse at 115, 75 is therefore over both, with the inner widget the
    // deeper one.
    GuiDebugOverlay()
    {
        context->SetScreenSize({1920.0f, 1080.0f});
        drawer = new CRecordingDrawer();
        context->SetDrawer(drawer);
        window = new CVlmGuiWindow(context);
        window->SetName("window");
        window->SetParent(context->GetDefaultLayer());
        window->Resize({200.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
        window->Move({100.0f, 50.0f});
        inner = Make("inner", window, {50.0f, 40.0f}, {10.0f, 20.0f});
        mouse.position = {115, 75};
        g_guiDebug = true;
    }
    // The overlay switches are globals and the keyboard state outlives a test's changes, so they
    // are put back here for the tests that follow.
    ~GuiDebugOverlay() override
    {
        g_guiDebug = false;
        g_guiDebugDrawAll = true;
        g_guiDebugDrawUnderMouse = true;
        keyboard.alt = false;
    }

    // The outlines of one pass by colour: 'R' red, 'O' orange, 'G' green, with their rectangles.
    std::vector<std::string> Pass()
    {
        // Dropping the earlier outlines makes the result describe this one DrawAll call.
        drawer->outlines.clear();
        context->DrawAll();
        std::vector<std::string> texts;
        for (const CRecordingDrawer::SOutline& outline : drawer->outlines)
        {
            // The colours are told apart by their red part alone: full is red, partial is orange
            // and none is green. The test for full red has to come first, since it would also pass
            // as orange.
            const char kind = outline.color.r == 1.0f ? 'R' : outline.color.r > 0.0f ? 'O' : 'G';
            char text[96];
            // The %g format prints whole numbers without decimals, so the texts can be compared
            // with constants such as "110 70 49 39".
            std::snprintf(text, sizeof(text), "%c %g %g %g %g", kind, outline.rect.x, outline.rect.y,
                          outline.rect.width, outline.rect.height);
            texts.push_back(text);
        }
        return texts;
    }

    // Only the outlines of one colour.
    std::vector<std::string> Pass(char kind)
    {
        std::vector<std::string> kept;
        for (const std::string& text : Pass())
            if (text[0] == kind)
                kept.push_back(text.substr(2));
        return kept;
    }

    // Green marks the selected widget, so the result has one rectangle, or none when nothing is
    // selected.
    std::vector<std::string> Selected() { return Pass('G'); }

    CRecordingDrawer* drawer = nullptr;
    CVlmGuiWindow* window = nullptr;
    CRecordingWidget* inner = nullptr;
    CLogCapture log;
};

using Texts = std::vector<std::string>;
// An outline is one pixel shorter than its widget in each direction: the 50 by 40 inner widget
// gives 49 by 39, and the 200 by 100 window gives 199 by 99.
const char* const kInnerFrame = "110 70 49 39";
const char* const kWindowFrame = "100 50 199 99";

TEST_F(GuiDebugOverlay, FramesEveryWidgetThenThoseUnderTheMouseThenTheSelection)
{
    const Texts outlines = Pass();
    // Two red frames, two orange ones and one green one are the least this scene can give. The
    // check also ensures that the last three outlines taken below exist.
    ASSERT_GE(outlines.size(), 5u);
    // Red frames of the whole tree come first, the window and its child among them.
    const auto position = [&](const std::string& text)
    { return std::find(outlines.begin(), outlines.end(), text) - outlines.begin(); };
    EXPECT_LT(position(std::string("R ") + kWindowFrame), position(std::string("R ") + kInnerFrame));
    // The end of the pass has a fixed order: the widgets under the mouse from the deepest outwards
    // in orange, then the selection in green, drawn last so that it stays on top.
    const Texts tail(outlines.end() - 3, outlines.end());
    EXPECT_EQ(tail, (Texts{std::string("O ") + kInnerFrame, std::string("O ") + kWindowFrame,
                           std::string("G ") + kInnerFrame}));
}

TEST_F(GuiDebugOverlay, AltAndLeftClicksCycleTheSelectionAndWrap)
{
    // Without alt the deepest widget under the mouse is selected, which is where the cycle starts.
    EXPECT_EQ(Selected(), Texts{kInnerFrame});
    keyboard.alt = true;
    // Two widgets are under the mouse, so each click moves one step outwards and the step after
    // the window wraps to the inner widget.
    for (const char* expected : {kWindowFrame, kInnerFrame, kWindowFrame})
    {
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 115, 75)});
        // The click was consumed by the overlay, so no input is left over for later handlers.
        EXPECT_EQ(inputs.GetFirst(), nullptr);
        EXPECT_EQ(Selected(), Texts{expected});
    }
    // Held alt without a click keeps the selection; releasing alt goes back to the deepest widget.
    EXPECT_EQ(Selected(), Texts{kWindowFrame});
    // Releasing alt discards the clicked position in the cycle, so no further click is needed to
    // get back to the start.
    keyboard.alt = false;
    EXPECT_EQ(Selected(), Texts{kInnerFrame});
}

TEST_F(GuiDebugOverlay, WithAltMouseButtonsAreSwallowedAndMovesAreNot)
{
    struct Case
    {
        bool alt;
        int32_t type;
        int32_t button;
        bool swallowed;
    };
    // Pressing, releasing and double clicking are taken for different buttons while alt is held,
    // even where they do not cycle the selection. Moves pass through, and without alt so does a
    // press.
    const Case cases[] = {
        {true, MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_RIGHT, true},
        {true, MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, true},
        {true, MOUSE_EVENT_TYPE_DOUBLE_CLICK, MOUSE_BUTTON_MIDDLE, true},
        {true, MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, false},
        {false, MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_RIGHT, false},
    };
    for (const Case& c : cases)
    {
        keyboard.alt = c.alt;
        // The return value tells whether the overlay took the event, so the call is made directly
        // rather than through the input list.
        EXPECT_EQ(context->HandleDebugInput(MouseInput(c.type, c.button, 115, 75)), c.swallowed)
            << c.type << " " << c.button;
    }
    // Swallowed events never reach the widgets; with the overlay off nothing is taken.
    keyboard.alt = true;
    // Turning the overlay off outranks alt: the same click that would cycle the selection is now
    // left alone.
    g_guiDebug = false;
    EXPECT_FALSE(context->HandleDebugInput(MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 115, 75)));
}

TEST_F(GuiDebugOverlay, TweakablesSwitchTheirParts)
{
    // This switch governs the red frames of the whole tree and leaves the selection as it was.
    g_guiDebugDrawAll = false;
    EXPECT_TRUE(Pass('R').empty());
    EXPECT_EQ(Selected(), Texts{kInnerFrame});
    // This one covers both the orange frames and the green selection. With the red frames already
    // off, the pass draws no outline at all.
    g_guiDebugDrawUnderMouse = false;
    EXPECT_TRUE(Pass().empty());
    g_guiDebugDrawAll = true;
    EXPECT_FALSE(Pass('R').empty());
    // The main switch overrides the others: red frames are still enabled here, yet nothing is
    // drawn.
    g_guiDebug = false;
    EXPECT_TRUE(Pass().empty());
}

TEST_F(GuiDebugOverlay, AMissingDebugFontIsReportedOnceAndFramesAreStillDrawn)
{
    // Five frames run the font lookup repeatedly, so a report made per frame would be counted five
    // times.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(Selected(), Texts{kInnerFrame});
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Can't find the debug font 'Debug'"), 1);
    // Without the font no panel text is drawn, while the outlines need no font and still appear.
    EXPECT_TRUE(drawer->texts.empty());
}

// The overlay draws on a thread of its own while the main thread hands it clicks between frames,
// as the render thread and the main thread take turns.
using GuiDebugOverlayThreads = GuiDebugOverlay;

// The alias shares the fixture but gives this test a suite name of its own. The two threads
// alternate strictly: a click and a request from this thread, then one frame on the other.
TEST_F(GuiDebugOverlayThreads, ClicksBetweenFramesOnAnotherThreadCycleTheSelection)
{
    constexpr int kFrames = 6;
    keyboard.alt = true;
    std::mutex mutex;
    std::condition_variable turn;
    // The two counters, guarded by the mutex, pass the turn back and forth. Frame n is drawn once
    // more than n frames are asked for, and the main thread goes on once more than n are done.
    int framesAsked = 0;
    int framesDone = 0;
    std::vector<std::string> selected;
    std::thread render(
        [&]
        {
            for (int frame = 0; frame < kFrames; ++frame)
            {
                // The lock is held for the whole frame, so drawing and HandleDebugInput never
                // overlap.
                std::unique_lock<std::mutex> lock(mutex);
                // The condition is checked before sleeping, so a request made before this thread
                // gets here is not lost.
                turn.wait(lock, [&] { return framesAsked > frame; });
                const Texts green = Selected();
                // A frame without selection is stored as an empty text. That keeps the index valid
                // and shows up as a mismatch in the final comparison.
                selected.push_back(green.empty() ? "" : green[0]);
                ++framesDone;
                turn.notify_all();
            }
        });
    for (int frame = 0; frame < kFrames; ++frame)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // No click comes before the first frame, so it shows the inner widget. The five clicks
        // before the other frames then alternate between the window and the inner widget.
        if (frame > 0)
        {
            // A non-fatal check keeps the loop going on failure. Returning from here would leave
            // the render thread waiting and destroy it unjoined, which ends the program.
            EXPECT_TRUE(
                context->HandleDebugInput(MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 115, 75)));
        }
        ++framesAsked;
        turn.notify_all();
        // Waiting releases the mutex, which is what lets the render thread take its turn.
        turn.wait(lock, [&] { return framesDone > frame; });
    }
    // Joining first makes it safe to read selected without the lock.
    render.join();
    EXPECT_EQ(selected,
              (Texts{kInnerFrame, kWindowFrame, kInnerFrame, kWindowFrame, kInnerFrame, kWindowFrame}));
}

// The rectangles of the outside-parent marks of one pass (plain white quads; the panel is dark).
Texts OutsideMarks(CRecordingDrawer& drawer, CVlmGuiContext& context)
{
    drawer.plainQuads.clear();
    context.DrawAll();
    Texts marks;
    for (const CRecordingDrawer::SQuad& quad : drawer.plainQuads)
    {
        // Keeps the quads with full red and green, which drops the dark panel background from the
        // same list.
        if (quad.color.r != 1.0f || quad.color.g != 1.0f)
            continue;
        char text[96];
        std::snprintf(text, sizeof(text), "%g %g %g %g", quad.rect.x, quad.rect.y, quad.rect.width,
                      quad.rect.height);
        marks.push_back(text);
    }
    return marks;
}

TEST_F(GuiDebugOverlay, MarksWidgetsOutsideTheirParentsButNotPopupsHiddenOrScrolledContent)
{
    // Each case arranges the scene from the same starting point and lists the marks it expects; an
    // empty list means that nothing may be marked.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        Texts marks;
    };
    // Moved to x 180 the inner widget reaches 30 pixels past the window's right edge.
    const auto stickOut = [this] { inner->Move({180.0f, 20.0f}); };
    const Case cases[] = {
        {"inside", [] {}, {}},
        {"sticking out", stickOut, {"280 70 50 40"}},
        {"parent lets it out", [&]
         {
             stickOut();
             window->SetAllowOutside(true);
         },
         {}},
        {"a higher ancestor cuts it", [&]
         {
             // The window lets its child out, but 100 + 1850 = 1950 lies beyond the 1920 pixel
             // wide screen, so a parent further up still cuts the widget off and it is marked.
             window->SetAllowOutside(true);
             inner->Move({1850.0f, 20.0f});
         },
         {"1950 70 50 40"}},
        {"popup", [&]
         {
             stickOut();
             inner->SetPopup(true);
         },
         {}},
        {"hidden parent", [&]
         {
             stickOut();
             window->SetVisible(false);
         },
         {}},
        {"scroll area content", [this]
         {
             // Content of 300 by 300 in an area of 60 by 30 overflows by design and must not be
             // marked. The resets in the loop do not remove this area, so the case stands last.
             CVlmGuiScrollArea* area = new CVlmGuiScrollArea(context);
             area->SetParent(window);
             area->Resize({60.0f, 30.0f}, kGuiAnchorTopLeft, false, false);
             area->Move({100.0f, 10.0f});
             area->SetScrollWidget(Make("content", nullptr, {300.0f, 300.0f}));
         },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case changed on the shared widgets before the next one is
        // arranged.
        inner->Move({10.0f, 20.0f});
        inner->SetPopup(false);
        window->SetAllowOutside(false);
        window->SetVisible(true);
        c.arrange();
        EXPECT_EQ(OutsideMarks(*drawer, *context), c.marks);
    }
    // The tweakable switches the marks off.
    stickOut();
    // The widget sticks out again and the window no longer allows it, so a mark would be due if
    // the switch were on.
    g_guiDebugRenderOutsideParent = false;
    EXPECT_TRUE(OutsideMarks(*drawer, *context).empty());
    // Restored by hand, because the fixture's destructor does not reset this switch.
    g_guiDebugRenderOutsideParent = true;
}

TEST_F(GuiDebugOverlay, NothingUnderTheMouseSelectsNothing)
{
    // This point is on the screen but outside the window and its child, and the layer behind them
    // does not count as a widget under the mouse.
    mouse.position = {1900, 1000};
    EXPECT_TRUE(Pass('O').empty());
    EXPECT_TRUE(Selected().empty());
    // Without a selection the font is not even looked for, so its absence goes unreported.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Can't find the debug font"), 0);
}

} // namespace

namespace
{

// The overlay with a "Debug" font over the box font, so the panel is laid out and drawn.
class GuiDebugPanel : public TextWidgetFixture
{
protected:
    // The base fixture has to come first, since it supplies the fonts and the context used here.
    // The debug font must be registered before the first pass with the overlay on.
    void SetUp() override
    {
        TextWidgetFixture::SetUp();
        SFontDesc desc;
        desc.name = "Debug";
        desc.styles.Add({"box", 0});
        RegisterFont(fonts, desc, false);
        context->SetScreenSize({1920.0f, 1080.0f});
        // A widget as large as the screen is under the mouse wherever a test puts it, so there is
        // always a selection for the panel to describe.
        target = new CVlmGuiWidget(context);
        target->SetName("target");
        target->SetParent(context->GetDefaultLayer());
        target->Resize({1920.0f, 1080.0f}, kGuiAnchorTopLeft, false, false);
        g_guiDebug = true;
    }
    void TearDown() override
    {
        g_guiDebug = false;
        TextWidgetFixture::TearDown();
    }

    // The panel's background quad of one pass at the mouse position.
    CRecordingDrawer::SQuad Panel(int x, int y)
    {
        mouse.position = {x, y};
        drawer->plainQuads.clear();
        drawer->texts.clear();
        context->DrawAll();
        // The panel is recognised by its look: almost no red, and an alpha between 0.8 and 1, so
        // dark but slightly transparent.
        for (const CRecordingDrawer::SQuad& quad : drawer->plainQuads)
            if (quad.color.r < 0.1f && quad.color.a > 0.8f && quad.color.a < 1.0f)
                return quad;
        // Records the failure without ending the test, and the caller goes on with an empty quad.
        ADD_FAILURE() << "no panel at " << x << ", " << y;
        return {};
    }

    CVlmGuiWidget* target = nullptr;
};

TEST_F(GuiDebugPanel, TextIsTheMousePositionThenTheDebugTexts)
{
    // Called for its drawing pass, which builds the text read below; the returned quad is not
    // needed.
    Panel(12, 34);
    // The type line names whatever type token the bare widget holds.
    const std::string text(context->GetDebugPanelText());
    // Searching backwards from position 0 can match just at the start, so this checks the
    // beginning of the text.
    EXPECT_EQ(text.rfind("Mouse Pos: 12, 34\nType: ", 0), 0u) << text;
    const std::string tail = "\nName: target\n"
                             "Position: 0.0, 0.0 (0.0, 0.0)\n"
                             "Size: 1920.0, 1080.0 (1920.0, 1080.0)";
    // Guards the subtraction below: a text shorter than the tail would wrap the unsigned start
    // position, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Can't find the debug font"), 0);
}

TEST_F(GuiDebugPanel, StaysBesideTheMouseAndInsideTheScreen)
{
    const CRecordingDrawer::SQuad middle = Panel(800, 600);
    // The panel's size depends on the font and the text, so it is measured once and the expected
    // positions are derived from it.
    const float width = middle.rect.width;
    const float height = middle.rect.height;
    // Five-pixel padding around a text of several box-font lines.
    EXPECT_GT(width, 10.0f);
    EXPECT_GT(height, 40.0f);
    struct Case
    {
        int x, y;
        float panelX, panelY;
    };
    // Normally the panel's bottom left corner sits at the mouse. Near the right edge it is shifted
    // left to end at 1920, and near the top, where 3 - height is negative, it is held at 0. Close
    // to the bottom it needs no shift, as it lies above the mouse.
    const Case cases[] = {
        {800, 600, 800.0f, 600.0f - height},
        {1915, 600, 1920.0f - width, 600.0f - height},
        {1915, 1075, 1920.0f - width, 1075.0f - height},
        {12, 3, 12.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const CRecordingDrawer::SQuad panel = Panel(c.x, c.y);
        EXPECT_EQ(panel.rect.x, c.panelX) << c.x << ", " << c.y;
        EXPECT_EQ(panel.rect.y, c.panelY) << c.x << ", " << c.y;
        EXPECT_EQ(panel.rect.width, width);
        EXPECT_EQ(panel.rect.height, height);
        // The texts are cleared before each pass, so the single one is the panel's, and the check
        // protects the access that follows.
        ASSERT_EQ(drawer->texts.size(), 1u);
        // The text starts five pixels in from the panel's corner, so it moves along when the panel
        // is shifted.
        EXPECT_EQ(drawer->texts[0].position, CVector2f(c.panelX + 5.0f, c.panelY + 5.0f));
    }
}

} // namespace

namespace
{

class GuiContextDataType : public CGuiTest
{
protected:
    GuiContextDataType() { SetDataFactory(&factory); }
    // The factory is a member and dies with the fixture, so the global pointer to it is cleared
    // first.
    ~GuiContextDataType() override { SetDataFactory(nullptr); }

    // Calls the type's function of that name on the object, through its const or changeable slot.
    bool Call(const char* name, void* object, CVlmDataValue& result)
    {
        const CVlmDataFactory::SFunction* function =
            factory.FindFunction(GetDataTypeId<CVlmGuiContext>(), name);
        // An unknown name gives false, just like a function that refuses the object, so a test
        // expecting false should first show that the name exists.
        if (!function)
            return false;
        SVlmDataCallArguments arguments;
        arguments.record = function;
        // A function is registered in one of two slots. The const one is preferred, and the
        // changeable one is used when it is empty.
        return function->constFunction ? function->constFunction(object, result, arguments)
                                       : function->function(object, result, arguments);
    }

    CVlmDataFactory factory;
};

TEST_F(GuiContextDataType, FunctionsReachTheContextAndItsScreenSize)
{
    EXPECT_EQ(factory.FindTypeByName("GuiContext"), GetDataTypeId<CVlmGuiContext>());
    context->SetScreenSize({959.0f, 700.0f});
    CVlmDataValue result;
    ASSERT_TRUE(Call("GetScreenResolution", context, result));
    // Get gives null when the value holds another type, so this checks the result's type before it
    // is read.
    ASSERT_NE(result.Get<CVector2f>(), nullptr);
    EXPECT_EQ(*result.Get<CVector2f>(), CVector2f(959.0f, 700.0f));
    // AccessSelf returns a changeable pointer and Self a const one. These are distinct value
    // types, so each is fetched with its exact type.
    ASSERT_TRUE(Call("AccessSelf", context, result));
    ASSERT_NE(result.Get<CVlmGuiContext*>(), nullptr);
    EXPECT_EQ(*result.Get<CVlmGuiContext*>(), context);
    ASSERT_TRUE(Call("Self", context, result));
    ASSERT_NE(result.Get<const CVlmGuiContext*>(), nullptr);
    EXPECT_EQ(*result.Get<const CVlmGuiContext*>(), context);
    // Without a context there is no resolution.
    CVlmDataValue untouched;
    // The same name succeeded above, so the false comes from the null object and not from a
    // missing function.
    EXPECT_FALSE(Call("GetScreenResolution", nullptr, untouched));
}

} // namespace
