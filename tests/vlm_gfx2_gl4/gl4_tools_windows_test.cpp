// The tool windows in a real OpenGL window. The curve editor, opened with the console's
// "Dockables.Create CurveEditor": three points double-clicked with xdotool draw the orange line
// through their markers, and its Undo button takes the last one away again. The search popup: words
// in its edit box rank and colour the results, and Return pressed with xdotool chooses the first.
// Configure: a curve type picked from the Label row's popup, even one under the row's tooltip,
// bends the line on OK, and Undo straightens it again.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/console_command.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using SPixel = SGl4Pixel;

// The layout is called "default" and contains only the viewport, so a curve editor found in it
// came from the console command.
constexpr const char* kLayout = "layout = {\n"
                                "\tname = \"default\"\n"
                                "\tcontainer = { dockable = { id = Viewport } }\n"
                                "}\n";

// The fixture swaps the base's GUI context for one built on real fonts and publishes it in the
// global ToolsGuiContext. Its helpers turn positions in the curve editor into window pixels,
// because the tests act through xdotool and judge by screenshots.
class Gl4GuiCurveEditorTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        // The data factory is set before the base starts up and cleared after the base has shut
        // down, so it is there for everything the base does in between.
        SetDataFactory(&dataFactory);
        Gl4GuiWindowTest::SetUp();
        // Labels need the shipped fonts; the context is made again over them.
        DestroyGuiContext(context);
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        LoadFonts(fonts, false);
        // The new context takes the fixture's mouse and keyboard, so input fed to those reaches it
        // just as it did the one it replaces.
        context = new CVlmGuiContext(fonts, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(fonts);
        context->SetDrawer(drawer);
        // The GUI gets the size of the test window, so a widget's global position can serve
        // directly as a window coordinate for xdotool and as an index into the screenshot.
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        // The global is set last, when the context has its drawer and its size.
        ToolsGuiContext = context;
    }

    void TearDown() override
    {
        // Teardown runs against the order of setup: the global is cleared before its context goes,
        // and the context goes before the fonts it was built on. Setting the member to null keeps
        // the base's TearDown from meeting a pointer to a destroyed context.
        ToolsGuiContext = nullptr;
        DestroyGuiContext(context);
        context = nullptr;
        DestroyFontContext(fonts);
        Gl4GuiWindowTest::TearDown();
        SetDataFactory(nullptr);
    }

    void ProvideGuiData() override
    {
        MountVfsDirectory(BuildPath("/tests/text_fonts"));
        // Only the editor's test reads a layout; a listing cached with it would hide the next
        // suite's layout files.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The choice rests on the test's name. A new test that needs a layout must contain one of
        // these two words, or the file is not written for it.
        if (name.find("DoubleClicked") != std::string::npos || name.find("Configure") != std::string::npos)
            user.Write("gui/curve_editor_test.layout", kLayout);
    }

    // Green is bounded on both sides: pure red falls below the range and yellow above it, while
    // white fails on blue.
    static bool IsOrange(const SPixel& p) { return p.r > 200 && p.g > 70 && p.g < 140 && p.b < 50; }

    // Whether an orange pixel lies within a few pixels of the point.
    static bool OrangeNear(const std::vector<SPixel>& pixels, CVector2f at)
    {
        // The search covers a square of 7 by 7 pixels, which absorbs rounding and the offset of a
        // thin line. For x = 100.6 it runs from 97 to 103. Positions outside the window are
        // skipped before the picture is read.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
            {
                const int x = int(at.x) + dx;
                const int y = int(at.y) + dy;
                if (x >= 0 && y >= 0 && x < kGl4TestWindowWidth && y < kGl4TestWindowHeight &&
                    IsOrange(At(pixels, x, y)))
                    return true;
            }
        return false;
    }

    CVector2f Global(CVlmCurveEditorDockable* editor, CVector2f local) const
    {
        return editor->GetWorkArea()->MapToGlobal(local);
    }

    void ClickAt(CVector2f at)
    {
        // The coordinates are cut to whole pixels. Nothing here waits for the click to arrive, so
        // callers follow it with a FeedUntil on the effect they expect.
        Xdotool("mousemove --window " + window + " " + std::to_string(int(at.x)) + " " +
                std::to_string(int(at.y)));
        Xdotool("click 1");
    }
    // The first text box met depth first: a result's title, a button's label.
    static const CVlmGuiTextbox* FirstText(const CVlmGuiWidget* widget)
    {
        // The widget itself is not tested, only what lies beneath it. A child that is a text box
        // wins over its own descendants, and a branch is searched to the bottom before the next
        // sibling.
        for (const CVlmGuiWidget* child : widget->GetChildren())
        {
            if (const auto* text = dynamic_cast<const CVlmGuiTextbox*>(child))
                return text;
            if (const CVlmGuiTextbox* text = FirstText(child))
                return text;
        }
        return nullptr;
    }
    static CVector2f CentreOf(const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        return {rect.x + rect.width / 2, rect.y + rect.height / 2};
    }

    // Opens the editor through the console command, as a developer would.
    CVlmCurveEditorDockable* CreateEditor()
    {
        // The order matters: the folder provides the layout, the layout must be showing before the
        // command can add a dockable to it, and an update runs before the editor is looked for.
        // Any missing piece gives null, which the caller has to check.
        LoadGuiFolder(context, false, "gui", {});
        CVlmGuiDockableManager& manager = context->GetDockableManager();
        manager.ShowLayout(nullptr);
        if (!manager.GetCurrentLayout())
            return nullptr;
        // The command's callback is called directly with its argument list, so no console text is
        // parsed.
        const SConsoleCommand* create = CConsoleCommandRegistry::GetInstance().Find("Dockables.Create");
        if (!create || !create->callback({"CurveEditor"}).success)
            return nullptr;
        context->Update();
        CVlmCurveEditorDockable* editor = nullptr;
        for (const CVlmPtr<CDockableInternal>& internal : manager.GetCurrentLayout()->GetOpenDockables())
            if (auto* found = dynamic_cast<CVlmCurveEditorDockable*>(internal->GetDockable()))
                editor = found;
        return editor;
    }

    void DoubleClick(CSdlEvents& events, CVlmCurveEditorDockable* editor, CVector2f at, int count)
    {
        // The count is the total expected after this double click, not the number added. Waiting
        // for it also keeps one double click apart from the next, so that clicks on neighbouring
        // points cannot run together.
        Xdotool("mousemove --window " + window + " " + std::to_string(int(at.x)) + " " +
                std::to_string(int(at.y)));
        Xdotool("click --repeat 2 --delay 60 1");
        ASSERT_TRUE(FeedUntil(events, [&] { return editor->GetPoints().GetSize() == count; }))
            << "the double click never added point " << count;
    }

    CVlmDataFactory dataFactory;
    FontContextFONT* fonts = nullptr;
};

TEST_F(Gl4GuiCurveEditorTest, DoubleClickedPointsDrawTheLineAndUndoTakesTheLastAway)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    LoadGuiFolder(context, false, "gui", {});
    CVlmGuiDockableManager& manager = context->GetDockableManager();
    manager.ShowLayout(nullptr);
    ASSERT_NE(manager.GetCurrentLayout(), nullptr);

    const SConsoleCommand* create = CConsoleCommandRegistry::GetInstance().Find("Dockables.Create");
    ASSERT_NE(create, nullptr);
    const SConsoleCommandResult result = create->callback({"CurveEditor"});
    ASSERT_TRUE(result.success) << result.output;
    context->Update();

    CVlmCurveEditorDockable* editor = nullptr;
    for (const CVlmPtr<CDockableInternal>& internal : manager.GetCurrentLayout()->GetOpenDockables())
        if (auto* found = dynamic_cast<CVlmCurveEditorDockable*>(internal->GetDockable()))
            editor = found;
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetWorkArea(), nullptr);
    // The points are placed as fractions of the work area, so the test does not depend on the
    // panel's exact size. The two checks that follow stop it early if the area was never laid out.
    const CVector2f size = editor->GetWorkArea()->GetSize();
    ASSERT_GT(size.x, 100.0f);
    ASSERT_GT(size.y, 100.0f);

    CSdlEvents events;
    // Events queued while the window was being set up are dropped, so the waits below deal with
    // the input sent from here on.
    events.Flush();
    // Window y grows downward, so 0.8, 0.25 and 0.6 place the points low, high and in between: one
    // rising segment and one falling. The x fractions grow, so the points are added from left to
    // right.
    const CVector2f first = Global(editor, {size.x * 0.15f, size.y * 0.8f});
    const CVector2f second = Global(editor, {size.x * 0.5f, size.y * 0.25f});
    const CVector2f third = Global(editor, {size.x * 0.85f, size.y * 0.6f});
    DoubleClick(events, editor, first, 1);
    DoubleClick(events, editor, second, 2);
    DoubleClick(events, editor, third, 3);
    context->Update();

    std::vector<SPixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_three_points.png");
    // The middle of a segment lies away from the markers, so orange there must come from the line.
    // For the first two points that is 0.325 of the width and 0.525 of the height.
    auto mid = [](CVector2f a, CVector2f b) { return CVector2f((a.x + b.x) / 2, (a.y + b.y) / 2); };
    EXPECT_TRUE(OrangeNear(pixels, mid(first, second))) << "the rising segment";
    EXPECT_TRUE(OrangeNear(pixels, mid(second, third))) << "the falling segment";

    // The Undo button lies at the editor's top left, above the work area.
    const CVector2f undo = Global(editor, {40.0f, -16.0f});
    // The offset is in pixels from the work area's top left corner, and its negative y reaches up
    // into the button row. A change to the row's size or order would make the click miss.
    Xdotool("mousemove --window " + window + " " + std::to_string(int(undo.x)) + " " +
            std::to_string(int(undo.y)));
    Xdotool("click 1");
    ASSERT_TRUE(FeedUntil(events, [&] { return editor->GetPoints().GetSize() == 2; }))
        << "Undo never removed the third point";
    context->Update();
    pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_undone.png");
    EXPECT_FALSE(OrangeNear(pixels, mid(second, third))) << "the segment to the undone point is gone";
    EXPECT_TRUE(OrangeNear(pixels, mid(first, second)));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "curve_editor")) << "the shipped file reads cleanly";
}

TEST_F(Gl4GuiCurveEditorTest, ConfigureShowsItsRowsAndItsLabelPopupAndOkRecordsTheStep)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    CVlmCurveEditorDockable* editor = CreateEditor();
    ASSERT_NE(editor, nullptr);
    CVlmCurve curve;
    // The three points rise and then fall, so a smooth curve through them differs visibly from
    // straight segments.
    for (const CVector2f& point : {CVector2f(0.1f, 0.2f), CVector2f(0.5f, 0.8f), CVector2f(0.9f, 0.3f)})
        curve.GetPoints().Add(point);
    editor->SetCurve(curve);
    context->Update();
    const CVector2f size = editor->GetWorkArea()->GetSize();
    // Where the drawn curve crosses a quarter of the width.
    auto sampleAt = [&](float x)
    {
        // Samples are spaced evenly in x, so dividing by the step gives the index. They run from 0
        // to 1 and are scaled by the work area's size. The editor's current samples are read on
        // each call, so the same x gives a different pixel once the interpolation has changed.
        const CVlmArray<CVector2f>& samples = editor->GetGfxType()->GetSamples();
        const CVector2f& sample = samples[int(x / CCurveGfxType::kSampleStep)];
        return Global(editor, {sample.x * size.x, sample.y * size.y});
    };
    // The straight line's position is taken now, before the curve is changed. An x of 0.3 is
    // halfway between the points at 0.1 and 0.5, well clear of both markers.
    const CVector2f straight = sampleAt(0.3f);

    CSdlEvents events;
    events.Flush();
    // Configure lies third in the button row above the work area.
    ClickAt(Global(editor, {212.0f, -17.0f}));
    ASSERT_TRUE(FeedUntil(events, [&] { return VlmTools::GetOpenDialogCount() == 1; }))
        << "no Configure dialog";
    VlmTools::CDialogDataCtx* dialog = VlmTools::GetOpenDialog(0);
    auto* list = dynamic_cast<CVlmGuiGridBox*>(dialog->GetModal()->FindChildRecursive("list"));
    ASSERT_NE(list, nullptr);
    // The rows may appear later than the dialog, so the wait is for the Label row itself, index 1.
    ASSERT_TRUE(FeedUntil(events, [&] { return CSearchWidget::FindResultItem(list, 1) != nullptr; }));
    context->Update();
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_configure.png");

    CVlmGuiWidget* labelRow = CSearchWidget::FindResultItem(list, 1);
    CVlmGuiWidget* choose = labelRow->GetChildren().GetSize() > 1 ? labelRow->GetChildren()[1] : nullptr;
    ASSERT_NE(choose, nullptr);
    ClickAt(CentreOf(choose));
    // The dialog counts as a popup too: the list holds two entries while the Label popup is open
    // and falls back to one when it closes.
    auto& popups = context->GetPopupList(0);
    ASSERT_TRUE(FeedUntil(events, [&] { return popups.size() == 2 && popups.back()->IsVisible(); }))
        << "the Label row opened no popup";
    context->Update();
    context->Update();
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_label_popup.png");
    // Linear matches the kept text and comes first; the others follow by name.
    auto* results = popups.back()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(results, nullptr);
    // Indices 0 to 2 must exist and index 3 must not, which pins the list to exactly three curve
    // types.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(CSearchWidget::FindResultItem(results, i), nullptr) << i;
    EXPECT_EQ(CSearchWidget::FindResultItem(results, 3), nullptr);

    // A click on an entry picks it: the popup closes and the row shows the choice. "Bezier" lies
    // under the row's tooltip, which the pointer left on its way; the click still reaches the entry.
    auto pick = [&](const char* name)
    {
        // The entry is found by its title and not by its index, because the order depends on the
        // text kept in the filter. The lambda reads results by reference, so that variable must
        // point at the popup that is open at the time of the call.
        CVlmGuiWidget* entry = nullptr;
        for (int i = 0; i < 3; ++i)
            if (CVlmGuiWidget* item = CSearchWidget::FindResultItem(results, i))
                if (const CVlmGuiTextbox* title = FirstText(item); title && title->GetText() == name)
                    entry = item;
        ASSERT_NE(entry, nullptr) << name;
        ClickAt(CentreOf(entry));
        ASSERT_TRUE(FeedUntil(events, [&] { return popups.size() == 1; })) << name << " left the popup open";
        context->Update();
        // The button in the row outlives the popup, so its caption can be read after the popup has
        // closed.
        const CVlmGuiTextbox* shown = FirstText(choose);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetText(), name);
    };
    ASSERT_FALSE(context->GetTooltipStack().empty());
    {
        // This guards the test's own premise. If the tooltip moved off the second entry, picking
        // it would still succeed but would no longer show that a click gets through, so the test
        // fails here instead.
        const SVlmGuiRect tip = context->GetTooltipStack().back().tooltip->GetGlobalRect();
        const CVector2f bezier = CentreOf(CSearchWidget::FindResultItem(results, 1));
        ASSERT_TRUE(bezier.x >= tip.x && bezier.x < tip.x + tip.width && bezier.y >= tip.y &&
                    bezier.y < tip.y + tip.height)
            << "the tooltip no longer covers the second entry";
    }
    pick("Bezier");
    ClickAt(CentreOf(choose));
    ASSERT_TRUE(FeedUntil(events, [&] { return popups.size() == 2 && popups.back()->IsVisible(); }));
    context->Update();
    // The first popup closed with its pick, so the grid is looked up again in the new one before
    // pick is called a second time.
    results = popups.back()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(results, nullptr);
    pick("Catmull-Rom");
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_label_picked.png");

    // OK bends the line through the same points and closes the dialog; Undo straightens it again.
    auto* buttons = dynamic_cast<CVlmGuiGridBox*>(dialog->GetModal()->FindChildRecursive("buttons"));
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(CSearchWidget::FindResultItem(buttons, 0), nullptr);
    // The count before OK is the base for both later checks. If it is 1, OK must make it 2, and a
    // single Undo must then bring the current sequence back to 0.
    const int32_t frames = editor->GetUndoStack().GetFrameCount();
    ClickAt(CentreOf(CSearchWidget::FindResultItem(buttons, 0)));
    ASSERT_TRUE(FeedUntil(events, [&] { return VlmTools::GetOpenDialogCount() == 0; }))
        << "OK kept the dialog";
    EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), frames + 1);
    EXPECT_EQ(editor->GetCurve().GetInterpolationType(), CURVE_TYPE_CATMULL_ROM);
    context->Update();
    const CVector2f bent = sampleAt(0.3f);
    // OrangeNear reaches 3 pixels to each side, so two probes more than 8 pixels apart have no
    // pixel in common. Without that distance, the checks for one line present and the other absent
    // could contradict each other.
    ASSERT_GT(std::fabs(bent.y - straight.y), 8.0f) << "Catmull-Rom runs where the straight line ran";
    std::vector<SPixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_editor_bent.png");
    EXPECT_TRUE(OrangeNear(pixels, bent));
    EXPECT_FALSE(OrangeNear(pixels, straight));

    // This is the same Undo offset as in the double-click test. The dialog has to be closed first,
    // and the wait above ensures that.
    ClickAt(Global(editor, {40.0f, -16.0f}));
    ASSERT_TRUE(FeedUntil(events, [&] { return editor->GetUndoStack().GetCurrentSequence() == frames - 1; }))
        << "Undo never took the configuration back";
    context->Update();
    pixels = Draw();
    // The pair of checks is now the reverse of the one after OK, so the drawn picture must have
    // followed the undo stack, not just its counter.
    EXPECT_TRUE(OrangeNear(pixels, straight));
    EXPECT_FALSE(OrangeNear(pixels, bent));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "tools_dialogs")) << "the shipped file reads cleanly";
}

TEST_F(Gl4GuiCurveEditorTest, TypedWordsRankTheSearchPopupAndReturnChooses)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    LoadGuiFolder(context, false, "gui", {});
    // Both densities go through the same steps, with a new search, a new result string and a new
    // event queue in each round, so the second cannot pass on what the first chose.
    for (const VlmTools::CSearch::EDisplayDensity density :
         {VlmTools::CSearch::DENSITY_NORMAL, VlmTools::CSearch::DENSITY_COMPACT})
    {
        const bool compact = density == VlmTools::CSearch::DENSITY_COMPACT;
        VlmTools::CSearch search(context, density);
        std::string chosen;
        VlmTools::CSearch::SOpenOptions options;
        options.position = CVector2f(40.0f, 30.0f);
        options.clearFilter = true;
        search.Open(
            [&](CVlmArray<VlmTools::SSearchEntry>& out)
            {
                const char* const names[][2] = {{"Linear", "straight between points"},
                                                {"Catmull-Rom", "a smooth spline through the points"},
                                                {"Bezier", "not evaluated"}};
                for (const auto& name : names)
                {
                    // The text is copied into the action because the local ends with the
                    // iteration, while the action runs later, when an entry is chosen. The result
                    // goes out through the reference to chosen.
                    const std::string text = name[0];
                    out.Add({name[0], compact ? "" : name[1], [&chosen, text] { chosen = text; }});
                }
            },
            options);
        context->Update();
        CSdlEvents events;
        events.Flush();
        // The test window has no text input, so the words go in as the edit box would hand them on.
        search.GetWidget()->GetEditbox()->SetText("cat");
        // Setting the box's text and running the search are separate steps here, so both must be
        // given the same words for the picture to match the results.
        search.Search("cat");
        context->Update();
        const std::vector<SPixel> pixels = Draw();
        SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight,
                          compact ? "gl4_search_popup_compact.png" : "gl4_search_popup.png");
        // Catmull-Rom was added second, after Linear, so finding it at the front shows that the
        // words decided the order.
        EXPECT_EQ(search.GetResults()[0]->text, "Catmull-Rom");
        Xdotool("key --window " + window + " Return");
        // The string starts empty and is filled by the chosen entry's action, so the wait ends on
        // any choice and the next check tells whether it was the right one.
        ASSERT_TRUE(FeedUntil(events, [&] { return !chosen.empty(); }));
        EXPECT_EQ(chosen, "Catmull-Rom");
    }
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "tools_gui_search")) << "the shipped file reads cleanly";
}

} // namespace
