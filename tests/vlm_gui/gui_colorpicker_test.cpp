// The colour picker on the shipped template: binding, the number and hex fields, the callbacks, the
// markers per mode, dragging, the swatch, screen picking, templates that lack a part or check the
// hue radio, teardown with the window open, and the constant buffer the render thread receives.
#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace
{

using EColorPicker = CVlmGuiColorPicker::EColorPicker;

// Counts the presses that reach the widget after the picker's filter.
class CPressCounter : public CVlmGuiEventFilter
{
public:
    // Returning false lets the event carry on to the widget, so counting does not change what a
    // press does.
    bool Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t) override
    {
        presses += event.GetType() == VlmGui::EVENT_MOUSE_PRESS;
        return false;
    }
    int presses = 0;
};

// A template of the 23 parts without looks; one may be left out, the hue radio given more.
std::string PlainTemplate(const std::string& omit, const std::string& hueExtra = "")
{
    // The 23 parts are the 19 written by part(), the two markers nested in the area and the
    // slider, the swatch and the window. Leaving out color_area or color_slider would therefore
    // drop its marker too, and the swatch and the window cannot be left out. An empty omit matches
    // no name, so the template is then complete.
    std::string window;
    auto part = [&](const std::string& type, const std::string& name, const std::string& body = "")
    {
        if (name != omit)
            window += "    " + type + " = { name = \"" + name + "\" " + body + " }\n";
    };
    part("icon", "color_area",
         "size = { 128 128 } alwaystransparent = no icon = { name = \"color_area_picker\" }");
    part("icon", "color_slider",
         "size = { 16 128 } alwaystransparent = no icon = { name = \"color_slider_picker\" }");
    part("icon", "color_selector", "size = { 10 10 }");
    part("button", "colorpicker_close");
    for (const char* name : {"red", "green", "blue", "alpha", "hue", "saturation", "value", "hex"})
        part("editbox", std::string("editbox_color_") + name);
    // Seven radios against eight edit boxes: hex is a way to type a colour, not a mode.
    for (const char* name : {"red", "green", "blue", "alpha", "hue", "saturation", "value"})
        part("checkbutton", std::string("radio_color_") + name, name == std::string("hue") ? hueExtra : "");
    return "colorpicker = {\n  name = \"picker\"\n  icon = { name = \"colorpicker_button\" size = { 24 24 } "
           "}\n"
           "  window = {\n    name = \"colorpicker_window\"\n    size = { 200 200 }\n" +
           window + "  }\n}\n";
}

// What the picker's statements hand over.
struct SPickerWatcher
{
    std::vector<CVector4f> changed;
    // Filled by any statement bound to Edited. The last test binds both the finished and the
    // edited property to it, so the number of entries tells which of them fired.
    std::vector<CVlmGuiColorPicker::SColorEditedCallbackData> edits;
};

// Called by the data system with the context object and the callback's argument wrapped in a
// CVlmDataValue. Get yields null when the value holds another type, so a callback that hands over
// the wrong type makes the statement fail and records nothing.
bool RecordChanged(const void* object, void* value, const SVlmDataCallArguments&)
{
    auto* watcher = const_cast<SPickerWatcher*>(static_cast<const SPickerWatcher*>(object));
    const CVector4f* color = static_cast<const CVlmDataValue*>(value)->Get<CVector4f>();
    if (!watcher || !color)
        return false;
    watcher->changed.push_back(*color);
    return true;
}

bool RecordEdit(const void* object, void* value, const SVlmDataCallArguments&)
{
    // The interface passes the object as const. Casting that away is sound here because the
    // watcher the test binds is not a const object.
    auto* watcher = const_cast<SPickerWatcher*>(static_cast<const SPickerWatcher*>(object));
    const auto* data =
        static_cast<const CVlmDataValue*>(value)->Get<CVlmGuiColorPicker::SColorEditedCallbackData>();
    if (!watcher || !data)
        return false;
    watcher->edits.push_back(*data);
    return true;
}

// Runs during static initialisation, before any test, so that statements naming PickerWatcher can
// be built later. The bool exists to give the lambda something to initialise. The type is
// registered before the functions that belong to it.
const bool g_pickerWatcherRegistered = []
{
    RegisterDataType<SPickerWatcher>("PickerWatcher");
    RegisterTypeDataFunction<SPickerWatcher, void>("Changed", nullptr, nullptr, &RecordChanged, nullptr, 0);
    RegisterTypeDataFunction<SPickerWatcher, void>("Edited", nullptr, nullptr, &RecordEdit, nullptr, 0);
    return true;
}();

// Fixture for all the tests here. Make or MakeShipped builds a dialog with a picker and hands it
// to Watch, which records the callbacks in changed, edited and finished. The tests then act
// through the edit boxes, the radios or fed mouse input, and compare the picker's state with those
// records.
class ColorPickerTest : public CGuiFileTest
{
protected:
    void SetUp() override
    {
        // The engine must run before a picker is made, since a bound picker holds a constant
        // buffer. If the start fails, the fixture stops here and recorder stays null.
        ASSERT_TRUE(engine.Start(&backEnd));
        recorder = backEnd.recorder;
    }

    void TearDown() override
    {
        // The widgets hold looks and the constant buffer: they go before the gfx system.
        DestroyGuiContext(context);
        // Cleared so that no pointer to the destroyed context is left behind for later teardown
        // code.
        context = nullptr;
        engine.Stop();
    }

    void ReadShippedTemplate()
    {
        // Binary mode keeps the bytes as they are in the file, without line-end translation.
        std::ifstream file(SourcePath("/data/karvane/gui/colorpicker.gui"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // A fatal assertion leaves just this helper, not the test that called it; it catches a
        // missing file as well as an empty one, since both give empty text.
        ASSERT_FALSE(text.str().empty());
        Read(text.str().c_str(), "gui/colorpicker.gui");
    }

    // A 400 by 300 dialog holding the picker made from the body, the picker's own description.
    CVlmGuiColorPicker* Make(const std::string& picker, CVlmGuiWidget* parent = nullptr)
    {
        // Wraps the picker in a dialog, parses the text, resolves the descriptions and creates the
        // widgets from the first resolved child. Returns null if the dialog or a child called
        // "picker" is not there, which is why the tests assert on the result.
        const std::string text = "widget = {\n  name = \"dialog\"\n  size = { 400 300 }\n" + picker + "}\n";
        Read(text.c_str());
        context->ResetAfterGuiReload(false);
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*Root(), optimized);
        dialog = Factory().CreateWidget(optimized.children[0], parent ? parent : context->GetDefaultLayer());
        CVlmGuiColorPicker* made = dialog ? dialog->FindChild<CVlmGuiColorPicker>("picker") : nullptr;
        // Watching starts after creation, so the colour set by the description itself is not in
        // changed. A test that calls SetColor once can expect exactly one entry.
        if (made)
            Watch(made);
        return made;
    }

    CVlmGuiColorPicker* MakeShipped(const char* color = "{ 1 0.5 0 1 }", CVlmGuiWidget* parent = nullptr)
    {
        // The template has to be read first: the picker block below gives just a name, a position
        // and a colour, and its parts come from the template.
        ReadShippedTemplate();
        return Make(std::string("  colorpicker = { name = \"picker\" position = { 10 10 } color = ") + color +
                        " }\n",
                    parent);
    }

    void Watch(CVlmGuiColorPicker* p)
    {
        // Set before the callbacks are added, because the edited callback compares the sender with
        // it. The counters are not reset here; a test that makes a second picker has to clear what
        // it compares.
        picker = p;
        p->GetColorChangedCallbacks().Add(this, [this](const CVector4f& color) { changed.push_back(color); });
        p->GetColorEditedCallbacks().Add(this,
                                         [this](const CVlmGuiColorPicker::SColorEditedCallbackData& data)
                                         {
                                             EXPECT_EQ(data.picker, picker);
                                             ++edited;
                                         });
        p->GetEditingFinishedCallbacks().Add(this, [this](const CVlmGuiColorPicker::SColorEditedCallbackData&)
                                             { ++finished; });
    }

    template <typename T>
    T* Part(const char* name) const
    {
        // The window is not a child of the picker: closed it has no parent, open it hangs under
        // the picker's top-level ancestor. A search from the picker alone would miss the fields
        // and radios, so the window is searched second.
        if (T* inPicker = picker->FindChild<T>(name))
            return inPicker;
        return picker->GetWindow() ? picker->GetWindow()->FindChild<T>(name) : nullptr;
    }

    CVlmGuiEditbox* Box(const char* component) const
    {
        return Part<CVlmGuiEditbox>((std::string("editbox_color_") + component).c_str());
    }

    // Applies the text directly instead of feeding keys, so the box needs neither focus nor an
    // open window. The box must exist, as Box may return null.
    void Type(const char* component, const char* text) { Box(component)->ApplyText(CString(text), true); }

    // Goes through the radio button rather than setting a mode on the picker, so the link from
    // radio to mode is tested as well.
    void SelectMode(const char* component)
    {
        Part<CVlmGuiCheckButton>((std::string("radio_color_") + component).c_str())->SetChecked(true);
    }

    // No font context here, so only the template's own faults count.
    void ExpectTemplateClean() const
    {
        for (const char* fault : {"not handled", "Error setting", "Failed creating", "Unknown", "Malformed"})
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, fault), 0) << fault;
    }

    static void ExpectColor(const CVector4f& actual, const CVector4f& expected, const std::string& what)
    {
        // The tolerance is just over half of an 8-bit step: 0.5 and 127 / 255 = 0.498 differ by
        // 0.00196 and still count as equal.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], 0.002f) << what << " component " << i;
    }

    // A press, moves and a release at root-space points.
    void Press(const CVector2f& at)
    {
        // The held mouse state is updated before the event is fed, so code that polls the mouse
        // and code that reads the event agree. Points are cut to whole pixels, which is why tests
        // on dragged positions allow some slack.
        mouse.left = true;
        mouse.position = {int(at.x), int(at.y)};
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, int(at.x), int(at.y))});
    }
    void MoveTo(const CVector2f& at)
    {
        // The button state is left alone: after Press this is a drag, otherwise a plain hover.
        mouse.position = {int(at.x), int(at.y)};
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, int(at.x), int(at.y))});
    }
    void Release(const CVector2f& at)
    {
        mouse.left = false;
        Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, int(at.x), int(at.y))});
    }

    // Turns fractions of the widget's rectangle into a root-space point. Values outside 0 to 1 are
    // allowed and give points beyond the edges, which the drag test uses.
    static CVector2f Inside(const CVlmGuiWidget* widget, float fx, float fy)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        return {rect.x + fx * rect.width, rect.y + fy * rect.height};
    }

    // TearDown stops the engine explicitly, after the context is gone, and does not leave that to
    // the order in which these members are destroyed.
    CGuiEngineGfx engine;
    CGuiRecordingMasterContext backEnd;
    CGuiRecordingRenderContext* recorder = nullptr;
    // The widget tree owns the dialog and the picker. Both pointers dangle once the dialog is
    // destroyed and the deferred deletions have run.
    CVlmGuiWidget* dialog = nullptr;
    CVlmGuiColorPicker* picker = nullptr;
    std::vector<CVector4f> changed;
    int edited = 0;
    int finished = 0;
};

} // namespace

TEST_F(ColorPickerTest, TheShippedTemplateBindsInHueModeWithTheWindowClosedAndTheTextsShowingTheColour)
{
    ASSERT_TRUE(MakeShipped());
    ExpectTemplateClean();
    ASSERT_TRUE(picker->IsBound());
    EXPECT_EQ(picker->GetMode(), CVlmGuiColorPicker::Hue);
    EXPECT_EQ(picker->GetSize(), CVector2f(24.0f, 24.0f));
    CVlmGuiWindow* window = picker->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(picker->IsWindowOpen());
    // A closed window is kept alive by the picker but belongs to no parent and to no popup list.
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_TRUE(window->IsHiddenBySelf());
    EXPECT_TRUE(context->GetPopupList(0).empty());
    // Fractions are cut off, not rounded: 0.5 * 255 = 127.5 shows as 127, or 7f in hex. The hue of
    // this orange is 30 degrees, but the field's top value 359 stands for a full turn, so 30 / 360
    // * 359 = 29.9 shows as 29.
    const struct
    {
        const char* component;
        const char* text;
    } texts[] = {{"red", "255"}, {"green", "127"},      {"blue", "0"},    {"alpha", "255"},
                 {"hue", "29"},  {"saturation", "100"}, {"value", "100"}, {"hex", "ff7f00"}};
    for (const auto& expected : texts)
        EXPECT_EQ(Box(expected.component)->GetRawText(), expected.text) << expected.component;
    // Hue mode: saturation across, value up, hue on the slider.
    EXPECT_EQ(Part<CVlmGuiIcon>("color_area_picker")->GetAnchoredPosition(), CVector2f(128.0f, 0.0f));
    EXPECT_NEAR(Part<CVlmGuiIcon>("color_slider_picker")->GetAnchoredPosition().y,
                (1.0f - 30.0f / 360.0f) * 128.0f, 0.01f);

    // Opening centres the window on the picker's top-level ancestor, the layer the dialog is in,
    // above the tree in popup list 0.
    picker->SetWindowOpen(true);
    CVlmGuiWidget* layer = context->GetDefaultLayer();
    EXPECT_EQ(window->GetParent(), layer);
    EXPECT_EQ(context->GetPopupList(0), (std::vector<CVlmGuiWidget*>{window}));
    const CVector2f centred = layer->GetSize() * 0.5f - CVector2f(118.0f, 126.0f);
    EXPECT_NEAR(window->GetPosition().x, centred.x, 1.0f);
    EXPECT_NEAR(window->GetPosition().y, centred.y, 1.0f);
    // Hiding the picker hides its open window without closing it, so showing the picker again
    // brings the window back.
    picker->SetVisible(false);
    EXPECT_TRUE(window->IsHiddenBySelf());
    picker->SetVisible(true);
    EXPECT_FALSE(window->IsHiddenBySelf());
}

TEST_F(ColorPickerTest, TypedNumbersAreParsedClampedAndShownAgain)
{
    ASSERT_TRUE(MakeShipped("{ 0.2 0.4 0.6 0.5 }"));
    const CVector4f base(0.2f, 0.4f, 0.6f, 0.5f);
    struct SCase
    {
        const char* component;
        const char* text;
        CVector4f color;
        // The box's text afterwards; null when the edit is ignored and the typed text stays.
        const char* shown;
        bool finishes;
    };
    // The base red of 0.2 is 51 in the field. Leading space, a plus sign and trailing text are
    // tolerated. A zero counts for an empty number field or a plain "0", but "abc" and "00" are
    // ignored. Too large a number is clamped, so 300 gives 255. An empty hex field is ignored,
    // unlike an empty number field, and hex leaves the alpha of 0.5 alone.
    const SCase cases[] = {
        {"red", "abc", base, nullptr, false},
        {"red", "00", base, nullptr, false},
        {"red", "", {0.0f, 0.4f, 0.6f, 0.5f}, "0", true},
        {"red", "300", {1.0f, 0.4f, 0.6f, 0.5f}, "255", true},
        // 51 is red already: nothing changes, so nothing is rewritten, but the edit finishes.
        {"red", " +51x", base, nullptr, true},
        {"hex", "ff0000", {1.0f, 0.0f, 0.0f, 0.5f}, "ff0000", true},
        {"hex", "zz", base, nullptr, false},
        {"hex", "", base, nullptr, false},
        {"hex", "000000", {0.0f, 0.0f, 0.0f, 0.5f}, "000000", true},
        {"alpha", "0", {0.2f, 0.4f, 0.6f, 0.0f}, "0", true},
    };
    for (const SCase& c : cases)
    {
        const std::string what = std::string(c.component) + " '" + c.text + "'";
        // Each case starts again from the same colour. The counters are cleared after this call,
        // so what is counted comes from the typed text alone.
        picker->SetColor(base);
        finished = 0;
        edited = 0;
        Type(c.component, c.text);
        ExpectColor(picker->GetColor(), c.color, what);
        EXPECT_EQ(Box(c.component)->GetRawText(), c.shown ? c.shown : c.text) << what;
        EXPECT_EQ(finished, c.finishes ? 1 : 0) << what;
        // Typing finishes an edit but does not report one; the edited callback is kept for
        // dragging and screen picking.
        EXPECT_EQ(edited, 0) << what;
    }
}

TEST_F(ColorPickerTest, TheHueFieldWrapsAtItsTopAndStaysInRange)
{
    ASSERT_TRUE(MakeShipped("{ 0 1 0 1 }"));
    // 359 is a full turn, which is the same colour as hue 0: pure red. Showing the colour again
    // computes the hue from it, so the field jumps from 359 to 0.
    Type("hue", "359");
    ExpectColor(picker->GetColor(), {1.0f, 0.0f, 0.0f, 1.0f}, "359");
    EXPECT_EQ(Box("hue")->GetRawText(), "0");

    picker->SetColor({0.0f, 1.0f, 0.0f, 1.0f});
    // The test does not fix which hue a negative number gives, just that no component leaves the
    // range 0 to 1.
    Type("hue", "-180");
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(picker->GetColor()[i], 0.0f) << i;
        EXPECT_LE(picker->GetColor()[i], 1.0f) << i;
    }
    // With no saturation the three channels equal the value, which is still 1, so the result is
    // white whatever hue the step before left.
    Type("saturation", "0");
    ExpectColor(picker->GetColor(), {1.0f, 1.0f, 1.0f, 1.0f}, "grey at full value");
}

TEST_F(ColorPickerTest, CallbacksTellChangesOnceEditsOnlyWhileDraggingAndEveryFinishedEdit)
{
    ASSERT_TRUE(MakeShipped());
    changed.clear();
    picker->SetColor({0.1f, 0.2f, 0.3f, 1.0f});
    // The same colour a second time is no change and must not call back again.
    picker->SetColor({0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_EQ(edited, 0);
    // A parsable edit that changes nothing still finishes.
    Type("green", "51 ");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(changed.size(), 1u);

    // The area is part of the window, so it can be reached by the mouse only while the window is
    // open.
    picker->SetWindowOpen(true);
    CVlmGuiIcon* area = Part<CVlmGuiIcon>("color_area");
    EXPECT_EQ(edited, 0);
    Press(Inside(area, 0.5f, 0.5f));
    EXPECT_TRUE(picker->IsDraggingArea());
    MoveTo(Inside(area, 0.25f, 0.5f));
    EXPECT_GE(edited, 1);
    // Dragged past the corner, the marker stops at the area's edge and the components at 0 and 1.
    MoveTo(Inside(area, 1.5f, -0.5f));
    EXPECT_EQ(Part<CVlmGuiIcon>("color_area_picker")->GetAnchoredPosition(), CVector2f(128.0f, 0.0f));
    const SVlmGuiRect rect = area->GetGlobalRect();
    Release({rect.x + rect.width, rect.y});
    EXPECT_FALSE(picker->IsDraggingArea());
    EXPECT_GE(edited, 2);
    // One finish came from the typed green, the other from releasing the drag.
    EXPECT_EQ(finished, 2);
    // Hue 210 degrees, from (0.1, 0.2, 0.3), at full saturation and value.
    ExpectColor(picker->GetColor(), {0.0f, 0.5f, 1.0f, 1.0f}, "dragged to the corner");

    // Typing while nothing is dragged changes the colour without an edit.
    const int editsBefore = edited;
    Type("blue", "128");
    EXPECT_EQ(edited, editsBefore);

    // The slider sets the mode's component.
    CVlmGuiIcon* slider = Part<CVlmGuiIcon>("color_slider");
    Press(Inside(slider, 0.5f, 0.75f));
    // One pixel below the press, which is at 0.75 * 128 = 96, so that the move has something to
    // change.
    MoveTo(Inside(slider, 0.5f, 0.75f) + CVector2f(0.0f, 1.0f));
    Release(Inside(slider, 0.5f, 0.75f));
    EXPECT_GT(edited, editsBefore);
    // The marker stays at 97, where the move put it, although the release event reports 96 again.
    EXPECT_NEAR(Part<CVlmGuiIcon>("color_slider_picker")->GetAnchoredPosition().y, 97.0f, 0.5f);
}

TEST_F(ColorPickerTest, TheMarkersFollowTheComponentsOfEachMode)
{
    ASSERT_TRUE(MakeShipped("{ 0.25 0.5 0.75 0.4 }"));
    // H = 210 / 360, S = 2 / 3, V = 0.75 on a 128 by 128 area and a 128-pixel slider.
    struct SCase
    {
        const char* mode;
        EColorPicker value;
        CVector2f area;
        float slider;
    };
    // About 74.67 pixels, the marker's place on an axis that shows hue.
    const float hueX = 210.0f / 360.0f * 128.0f;
    // Across, an axis grows to the right; the vertical axis and the slider grow upwards, so they
    // show one minus the component. In red mode blue is across, 0.75 * 128 = 96, green is up, (1 -
    // 0.5) * 128 = 64, and red is on the slider, (1 - 0.25) * 128 = 96. The order of the rows
    // matters, because the alpha row expects the area marker from the blue row.
    const SCase cases[] = {
        {"red", CVlmGuiColorPicker::Red, {96.0f, 64.0f}, 96.0f},
        {"green", CVlmGuiColorPicker::Green, {96.0f, 96.0f}, 64.0f},
        {"blue", CVlmGuiColorPicker::Blue, {32.0f, 64.0f}, 32.0f},
        // The area has nothing to show for alpha: its marker stays where blue left it.
        {"alpha", CVlmGuiColorPicker::Alpha, {32.0f, 64.0f}, 0.6f * 128.0f},
        {"hue", CVlmGuiColorPicker::Hue, {2.0f / 3.0f * 128.0f, 32.0f}, 128.0f - hueX},
        {"saturation", CVlmGuiColorPicker::Saturation, {hueX, 32.0f}, 128.0f / 3.0f},
        {"value", CVlmGuiColorPicker::Value, {hueX, 128.0f / 3.0f}, 32.0f},
    };
    for (const SCase& c : cases)
    {
        SelectMode(c.mode);
        EXPECT_EQ(picker->GetMode(), c.value) << c.mode;
        const CVector2f area = Part<CVlmGuiIcon>("color_area_picker")->GetAnchoredPosition();
        EXPECT_NEAR(area.x, c.area.x, 0.01f) << c.mode;
        EXPECT_NEAR(area.y, c.area.y, 0.01f) << c.mode;
        EXPECT_NEAR(Part<CVlmGuiIcon>("color_slider_picker")->GetAnchoredPosition().y, c.slider, 0.01f)
            << c.mode;
    }

    // In alpha mode a drag over the area changes nothing.
    SelectMode("alpha");
    picker->SetWindowOpen(true);
    changed.clear();
    CVlmGuiIcon* area = Part<CVlmGuiIcon>("color_area");
    Press(Inside(area, 0.5f, 0.5f));
    MoveTo(Inside(area, 0.1f, 0.1f));
    Release(Inside(area, 0.1f, 0.1f));
    EXPECT_TRUE(changed.empty());
}

TEST_F(ColorPickerTest, ASwatchPressTogglesTheWindowAndStillReachesTheSwatch)
{
    ASSERT_TRUE(MakeShipped());
    CVlmGuiIcon* swatch = Part<CVlmGuiIcon>("colorpicker_button");
    CPressCounter counter;
    // The counter sits on the stack, so it has to be removed again before the test ends and the
    // swatch outlives it.
    swatch->AddEventFilter(&counter);
    const CVector2f at = Inside(swatch, 0.5f, 0.5f);
    Press(at);
    Release(at);
    EXPECT_TRUE(picker->IsWindowOpen());
    EXPECT_TRUE(picker->GetWindow()->IsVisible());
    Press(at);
    Release(at);
    EXPECT_FALSE(picker->IsWindowOpen());
    // Both presses got through, the opening and the closing one, so the picker's own handling does
    // not swallow them.
    EXPECT_EQ(counter.presses, 2);
    swatch->RemoveEventFilter(&counter, kGuiAllFilterHandles);

    // The close button closes.
    picker->SetWindowOpen(true);
    Part<CVlmGuiPushButton>("colorpicker_close")->Click();
    EXPECT_FALSE(picker->IsWindowOpen());
    EXPECT_EQ(picker->GetWindow()->GetParent(), nullptr);
}

TEST_F(ColorPickerTest, TheSelectorPicksTheNextPressAnywhereAsAnEdit)
{
    ASSERT_TRUE(MakeShipped());
    picker->SetWindowOpen(true);
    CVlmGuiIcon* selector = Part<CVlmGuiIcon>("color_selector");
    // Remembered because the selector leaves its place to follow the mouse and must return to it
    // after the pick.
    const CVector2f home = selector->GetAnchoredPosition();
    Press(Inside(selector, 0.5f, 0.5f));
    Release(Inside(selector, 0.5f, 0.5f));
    EXPECT_TRUE(picker->IsPickingScreen());
    // While picking, the selector is in popup list 1, apart from the window in list 0.
    EXPECT_EQ(context->GetPopupList(1), (std::vector<CVlmGuiWidget*>{selector}));
    // The selector follows the mouse with its centre, not its corner, on the pointer.
    MoveTo({300.0f, 280.0f});
    const SVlmGuiRect moved = selector->GetGlobalRect();
    EXPECT_EQ(CVector2f(moved.x + moved.width / 2, moved.y + moved.height / 2), CVector2f(300.0f, 280.0f));

    // No frame is drawn on the null back end: the pick is transparent black, applied as an edit.
    edited = finished = 0;
    Press({300.0f, 280.0f});
    Release({300.0f, 280.0f});
    EXPECT_FALSE(picker->IsPickingScreen());
    // The pick replaces all four components, so the alpha of 1 is lost too.
    ExpectColor(picker->GetColor(), {0.0f, 0.0f, 0.0f, 0.0f}, "picked");
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(selector->GetAnchoredPosition(), home);
    EXPECT_TRUE(context->GetPopupList(1).empty());
    // The selector takes a press again.
    Press(Inside(selector, 0.5f, 0.5f));
    EXPECT_TRUE(picker->IsPickingScreen());
}

TEST_F(ColorPickerTest, ATemplateWithoutAPartIsReportedAndThePickerOnlyStoresTheColour)
{
    // The body carries the whole template and the shipped one is not read, so the missing radio
    // cannot come from elsewhere. One absent part is enough to leave the picker unbound.
    CVlmGuiColorPicker* made = Make(PlainTemplate("radio_color_alpha"));
    ASSERT_TRUE(made);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Error setting properties for 'picker' (colorpicker)"), 1);
    EXPECT_FALSE(made->IsBound());
    made->SetColor({0.5f, 0.5f, 0.5f, 1.0f});
    ExpectColor(made->GetColor(), {0.5f, 0.5f, 0.5f, 1.0f}, "stored");
    // Unbound, the picker still reports a colour change, but it has no window to open and no
    // constant buffer for its looks.
    EXPECT_EQ(changed.size(), 1u);
    made->SetWindowOpen(true);
    EXPECT_FALSE(made->IsWindowOpen());
    EXPECT_TRUE(made->GetConstantBuffers().entries.IsEmpty());
}

TEST_F(ColorPickerTest, APreCheckedHueRadioStillSelectsTheHueMode)
{
    // The hue radio is checked by its description, so the mode must not depend on seeing it go
    // from unchecked to checked.
    CVlmGuiColorPicker* made = Make(PlainTemplate("", "checked = yes"));
    ASSERT_TRUE(made && made->IsBound());
    EXPECT_EQ(made->GetMode(), CVlmGuiColorPicker::Hue);
    // The other radios of a pre-checked one: choosing red still works through the group.
    SelectMode("red");
    EXPECT_EQ(made->GetMode(), CVlmGuiColorPicker::Red);
    EXPECT_FALSE(Part<CVlmGuiCheckButton>("radio_color_hue")->IsChecked());
}

TEST_F(ColorPickerTest, DestroyingTheDialogWithTheWindowOpenFreesTheWindowOnce)
{
    // Both orders of destruction are tried, since the dialog owns the picker and, while it is
    // open, the window as well.
    for (const bool pickerLast : {false, true})
    {
        // A dialog right under the root is the top-level ancestor: the open window goes into it.
        NewContext();
        changed.clear();
        ASSERT_TRUE(MakeShipped("{ 1 0.5 0 1 }", context->GetRoot()));
        picker->SetWindowOpen(true);
        CVlmGuiWindow* window = picker->GetWindow();
        EXPECT_EQ(window->GetParent(), dialog);
        int windowDestroyed = 0;
        window->GetDestroyedCallbacks().Add(this, [&](CVlmGuiWidget*) { ++windowDestroyed; });
        // Children go last first: the picker on top goes before the window it opened.
        if (pickerLast)
            picker->StackTop();
        CVlmGuiWidget::Destroy(dialog);
        // Destroy defers the deletion; the counts below mean something only once the queue has
        // been worked off.
        context->ProcessDeferredDeletions();
        // Two would mean that the picker and the dialog had both freed the window, zero that it
        // had leaked.
        EXPECT_EQ(windowDestroyed, 1) << pickerLast;
        EXPECT_TRUE(context->GetPopupList(0).empty()) << pickerLast;
    }
    // A closed window is nobody else's: the picker takes it along.
    NewContext();
    ASSERT_TRUE(MakeShipped());
    int windowDestroyed = 0;
    picker->GetWindow()->GetDestroyedCallbacks().Add(this, [&](CVlmGuiWidget*) { ++windowDestroyed; });
    // The picker alone is destroyed, not the dialog, so nothing but the picker can take the
    // parentless window along.
    CVlmGuiWidget::Destroy(picker);
    context->ProcessDeferredDeletions();
    EXPECT_EQ(windowDestroyed, 1);
}

TEST_F(ColorPickerTest, TheRenderThreadReceivesTheColourAndTheMode)
{
    ASSERT_TRUE(MakeShipped());
    const SVlmGuiSpriteConstantBuffers& buffers = picker->GetConstantBuffers();
    ASSERT_EQ(buffers.entries.GetSize(), 1);
    EXPECT_EQ(buffers.entries[0].slot, 2);
    // Kept as a raw pointer, which later serves as the key into the recorder's map. It is not
    // dereferenced, so it may outlast the picker.
    CGfxConstantBuffer* buffer = buffers.entries[0].buffer.Get();
    picker->SetColor({0.1f, 0.2f, 0.3f, 0.4f});
    SelectMode("value");
    // The updates are queued in order, before this task.
    PostRenderThreadTask([] {})->Wait();
    const std::vector<uint8_t>& bytes = recorder->constantBuffers[buffer];
    // Four floats for the colour take 16 bytes, and the mode follows at offset 16 as a 32-bit
    // integer.
    ASSERT_EQ(bytes.size(), 20u);
    float color[4];
    int32_t mode = -1;
    // Copied out, because a byte vector cannot be read through a float pointer without breaking
    // the aliasing rules.
    std::memcpy(color, bytes.data(), sizeof(color));
    std::memcpy(&mode, bytes.data() + 16, sizeof(mode));
    ExpectColor({color[0], color[1], color[2], color[3]}, {0.1f, 0.2f, 0.3f, 0.4f}, "buffer");
    EXPECT_EQ(mode, CVlmGuiColorPicker::Value);

    // The picker goes; an update still queued holds its own bytes and buffer.
    picker->SetColor({0.9f, 0.8f, 0.7f, 0.6f});
    // Destroyed right after the colour was set, without waiting, so the update may still be in the
    // queue at this point.
    CVlmGuiWidget::Destroy(dialog);
    context->ProcessDeferredDeletions();
    PostRenderThreadTask([] {})->Wait();
    std::memcpy(color, recorder->constantBuffers[buffer].data(), sizeof(color));
    EXPECT_FLOAT_EQ(color[0], 0.9f);
}

TEST_F(ColorPickerTest, TheCallbackPropertiesHandTheColourOrTheEditToTheirStatements)
{
    CVlmDataFactory factory;
    // The factory is a local set globally; it has to be taken out again before it goes out of
    // scope.
    SetDataFactory(&factory);
    ASSERT_TRUE(MakeShipped());
    SPickerWatcher watcher;
    // Makes the watcher the object that names starting with PickerWatcher refer to; its type id
    // must be that of the registered type.
    SetWidgetDataContext(picker, &watcher, nullptr, GetDataTypeId<SPickerWatcher>(), true);
    const struct
    {
        const char* property;
        const char* statement;
    } callbacks[] = {{"oncolorchanged", "PickerWatcher.Changed"},
                     {"oneditingfinished", "PickerWatcher.Edited"},
                     {"oncoloredited", "PickerWatcher.Edited"}};
    for (const auto& entry : callbacks)
    {
        SVlmGuiCallback callback;
        callback.tokenId = LookupToken(entry.property);
        ASSERT_TRUE(
            factory.BuildStatement(entry.statement, int(strlen(entry.statement)), callback.statement, true));
        EXPECT_TRUE(picker->SetCallbackProperty(callback)) << entry.property;
    }
    // Sets red from 1 to 0 and leaves the rest of the orange, giving (0, 0.5, 0). This fires the
    // change and the finish statement.
    Type("red", "0");
    // Done before the assertions below, as a failing one leaves the test at once.
    SetDataFactory(nullptr);
    ASSERT_EQ(watcher.changed.size(), 1u);
    ExpectColor(watcher.changed[0], {0.0f, 0.5f, 0.0f, 1.0f}, "changed");
    // Typing finishes an edit without being one.
    ASSERT_EQ(watcher.edits.size(), 1u);
    EXPECT_EQ(watcher.edits[0].picker, picker);
    ExpectColor(watcher.edits[0].color, {0.0f, 0.5f, 0.0f, 1.0f}, "finished");
}
