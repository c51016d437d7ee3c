// The tweaker on the shipped GUI file: the command, which tweakables it lists and in what order, the
// rows of each kind and their actions, and the drag on a number's button.
#include "tests/vlm_applicationutils/tool_window_fixture.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_applicationutils/tweaker_window.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <limits>

namespace
{

// The tests open tweaker windows over eight tweakables bound to these globals, then act on the
// rows through filters, callbacks and widgets and read the globals back. The tweakables keep the
// addresses and are registered once per process, so values carry over between tests, and a test
// sets the value it depends on first. The window keeps a list of rows, and the grid shows one
// widget per row in the same order, which is how the helpers find a row by name. A window made by
// the console command is not held by the fixture and goes with the GUI context.
float g_zeta = 2.0f;
float g_alpha = 0.0f;
int g_whole = 0;
unsigned int g_natural = 5;
bool g_flag = false;
CString g_text = "x";
CVector4f g_color(0.0f, 0.0f, 0.0f, 1.0f);
std::vector<CString> g_called;

// Registered once for the whole process, as tweakables are, in this order.
void RegisterTestTweakables()
{
    // A static initialiser runs once, so calling this from every SetUp does not register the names
    // again. The order here is the order the window lists them in; Zeta stands before Alpha so
    // that alphabetical sorting would be noticed.
    static const bool registered = []
    {
        RegisterTweakableFloat("Tw.Zeta", &g_zeta);
        RegisterTweakableFloat("Tw.Alpha", &g_alpha);
        (new CTweakableNumber<int>("Tw.Whole", &g_whole))->Register();
        (new CTweakableNumber<unsigned int>("Tw.Natural", &g_natural))->Register();
        RegisterTweakableBool("Tw.Flag", &g_flag);
        (new CTweakableString("Tw.Text", &g_text))->Register();
        (new CTweakableColor("Tw.Color", &g_color))->Register();
        // Replaces the words of the previous call, so a test sees only what the latest one handed
        // over.
        RegisterTweakableCallback("Tw.Call", [](const ConsoleArguments& words) { g_called = words; });
        return true;
    }();
    (void)registered;
}

class TweakerWindowTest : public CToolWindowTest
{
protected:
    void SetUp() override
    {
        CToolWindowTest::SetUp();
        RegisterTestTweakables();
    }

    void TearDown() override
    {
        // Closed while the context still exists. Close does not reset this pointer, so a test that
        // closes its window opens another one before it ends.
        if (window)
            window->Close();
        CToolWindowTest::TearDown();
    }

    // Nothing in the fixture deletes the window; it is let go through Close. Opening a second one
    // overwrites the pointer, so the first has to be closed before.
    CTweakerWindow* OpenWith(const char* tweakString)
    {
        window = new CTweakerWindow(context, tweakString);
        EXPECT_TRUE(window->Open());
        return window;
    }

    // Reads the window's own list and not the widgets, so it also works when the GUI file has no
    // grid.
    std::vector<CString> ListedNames() const
    {
        std::vector<CString> names;
        for (const CGuiTweakable& row : window->GetRows())
            names.push_back(row.GetTweakable()->GetName());
        return names;
    }

    // The row widget of the tweakable of that name.
    CVlmGuiWidget* Row(const char* name) const
    {
        auto* grid = window->GetWidget()->FindChild<CVlmGuiGridBox>("tweakables");
        const std::vector<CString> names = ListedNames();
        // The index in the list is also the row in the grid, in column 0. The name must match
        // exactly, and null comes back for one that is not listed.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return grid->GetItemAtCell({0, int(i)});
        return nullptr;
    }

    const CGuiTweakable& Entry(const char* name) const
    {
        for (const CGuiTweakable& row : window->GetRows())
            if (row.GetTweakable()->GetName() == name)
                return row;
        // A name that is not listed yields the first row, so callers pass listed names and the
        // list must not be empty. The reference points into the window's rows and holds only while
        // the list stays the same.
        return window->GetRows()[0];
    }

    CTweakerWindow* window = nullptr;
};

TEST_F(TweakerWindowTest, TheCommandNeedsExactlyOneTweakString)
{
    const ConsoleArguments wrong[] = {{}, {"a", "b"}};
    for (const ConsoleArguments& arguments : wrong)
    {
        const SConsoleCommandResult result = Run("tweak", arguments);
        EXPECT_FALSE(result.success) << arguments.size();
        EXPECT_EQ(result.output, "You need to provide one tweak string!") << arguments.size();
    }
    // A refused command must not leave a window behind.
    EXPECT_EQ(FindWindow("tweakerwindow"), nullptr);
    const SConsoleCommandResult made = Run("tweak", {"tw."});
    EXPECT_TRUE(made.success);
    EXPECT_EQ(made.output, "Created tweaker gui");
    EXPECT_NE(FindWindow("tweakerwindow"), nullptr);

    // Only the tools' pointer is cleared; the fixture still holds the context and destroys it in
    // TearDown.
    ToolsGuiContext = nullptr;
    EXPECT_EQ(Run("tweak", {"tw."}).output, "No GUI context");
}

TEST_F(TweakerWindowTest, MatchesListInRegistrationOrderIgnoringCase)
{
    OpenWith("tw.");
    const std::vector<CString> expected = {"Tw.Zeta", "Tw.Alpha", "Tw.Whole", "Tw.Natural",
                                           "Tw.Flag", "Tw.Text",  "Tw.Color", "Tw.Call"};
    EXPECT_EQ(ListedNames(), expected);
    // The float, int and unsigned tweakables share one row kind, and each other kind has its own.
    const char* rows[] = {"tweakable_value", "tweakable_value",  "tweakable_value", "tweakable_value",
                          "tweakable_bool",  "tweakable_string", "tweakable_color", "tweakable_callback"};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        CVlmGuiWidget* row = Row(expected[i].c_str());
        ASSERT_NE(row, nullptr) << expected[i];
        EXPECT_EQ(row->GetName(), rows[i]) << expected[i];
    }
    window->Close();

    // Lower-case "gui" finds "GUI.SetScale". Other tweakables may match as well, so only this one
    // is looked for.
    OpenWith("gui");
    const std::vector<CString> gui = ListedNames();
    EXPECT_NE(std::find(gui.begin(), gui.end(), CString("GUI.SetScale")), gui.end());
}

TEST_F(TweakerWindowTest, TheListFollowsEveryKeystrokeAndAnEmptyStringListsNothing)
{
    OpenWith("");
    EXPECT_TRUE(window->GetRows().IsEmpty());
    auto* search = window->GetWidget()->FindChild<CVlmGuiEditbox>("tweak_string");
    ASSERT_NE(search, nullptr);
    struct Step
    {
        const char* text;
        std::vector<CString> listed;
    };
    // "tw.c" matches both Color and Call, and one more letter leaves Call alone, whatever the
    // case. Clearing the text empties the list instead of listing everything.
    const Step typed[] = {
        {"tw.z", {"Tw.Zeta"}}, {"tw.c", {"Tw.Color", "Tw.Call"}}, {"TW.CA", {"Tw.Call"}}, {"", {}}};
    for (const Step& step : typed)
    {
        // The list is compared right after the text changes, with no context update between, so
        // the window has to react to the change itself.
        search->SetText(step.text);
        EXPECT_EQ(window->GetTweakString(), step.text);
        EXPECT_EQ(ListedNames(), step.listed) << step.text;
    }
}

TEST_F(TweakerWindowTest, DraggingTheValueButtonMovesTheNumberAndNeverConsumes)
{
    struct Case
    {
        const char* name;
        double start;
        float dx;
        float dy;
        double expected;
    };
    const double top = std::numeric_limits<unsigned int>::max();
    // A float moves by one percent of its value per pixel: 10 pixels at 2.0 add 0.2. At zero that
    // would never move, so 10 pixels give 0.01. An int moves one per 10 pixels, so 4 pixels do
    // nothing, and upward counts as positive. The unsigned number stays at 5 when dragged left or
    // down and stays at its maximum instead of wrapping to zero.
    const Case cases[] = {
        {"Tw.Zeta", 2.0, 10.0f, 0.0f, 2.2},     {"Tw.Zeta", 0.0, 10.0f, 0.0f, 0.01},
        {"Tw.Whole", 0.0, 10.0f, 0.0f, 1.0},    {"Tw.Whole", 0.0, 4.0f, 0.0f, 0.0},
        {"Tw.Whole", 0.0, 0.0f, -20.0f, 2.0},   {"Tw.Whole", 0.0, -10.0f, 0.0f, -1.0},
        {"Tw.Natural", 5.0, -10.0f, 0.0f, 5.0}, {"Tw.Natural", 5.0, 0.0f, 30.0f, 5.0},
        {"Tw.Natural", 5.0, 20.0f, 0.0f, 7.0},  {"Tw.Natural", top, 10.0f, 0.0f, top},
    };
    OpenWith("tw.");
    for (const Case& c : cases)
    {
        CTweakable* tweakable = const_cast<CGuiTweakable&>(Entry(c.name)).GetTweakable();
        tweakable->SetFromText(CString(std::to_string(c.start).c_str()));
        // A copy of the row, so the drag state of one case does not reach the next; both still act
        // on the same tweakable.
        CGuiTweakable filter = Entry(c.name);
        CVlmGuiMouseEvent press(VlmGui::EVENT_MOUSE_PRESS, {100.0f, 100.0f}, VlmGui::MOUSE_LEFT,
                                VlmGui::MOUSE_LEFT, 0, nullptr);
        CVlmGuiMouseEvent move(VlmGui::EVENT_MOUSE_MOVE, {100.0f + c.dx, 100.0f + c.dy}, VlmGui::MOUSE_LEFT,
                               0, 0, nullptr);
        // The filter lets the events through, so the button underneath still receives its press
        // and moves.
        EXPECT_FALSE(filter.Filter(nullptr, press, 0)) << c.name;
        EXPECT_FALSE(filter.Filter(nullptr, move, 0)) << c.name;
        EXPECT_NEAR(std::atof(tweakable->GetValueText().c_str()), c.expected, 1e-5) << c.name << " " << c.dx;
    }
    // A move without the left button held is no drag.
    g_zeta = 2.0f;
    CGuiTweakable filter = Entry("Tw.Zeta");
    CVlmGuiMouseEvent press(VlmGui::EVENT_MOUSE_PRESS, {0.0f, 0.0f}, VlmGui::MOUSE_LEFT, VlmGui::MOUSE_LEFT,
                            0, nullptr);
    CVlmGuiMouseEvent hover(VlmGui::EVENT_MOUSE_MOVE, {50.0f, 0.0f}, 0, 0, 0, nullptr);
    filter.Filter(nullptr, press, 0);
    filter.Filter(nullptr, hover, 0);
    EXPECT_EQ(g_zeta, 2.0f);
}

TEST_F(TweakerWindowTest, RowsSetTheirTweakablesByKind)
{
    OpenWith("tw.");
    // The check box inverts the tweakable whatever it shows itself.
    g_flag = false;
    auto* check = Row("Tw.Flag")->FindChild<CVlmGuiCheckButton>("tweakable_bool_cb");
    ASSERT_NE(check, nullptr);
    check->SetChecked(true);
    // The box stays checked through both clicks while the flag goes on and off again, so the new
    // value comes from the flag and not from the box.
    check->GetClickedCallbacks().Invoke(check);
    EXPECT_TRUE(g_flag);
    check->GetClickedCallbacks().Invoke(check);
    EXPECT_FALSE(g_flag);

    auto* text = Row("Tw.Text")->FindChild<CVlmGuiEditbox>("tweakable_string_eb");
    ASSERT_NE(text, nullptr);
    text->SetText("typed");
    text->GetEditingFinishedCallbacks().Invoke(text);
    EXPECT_EQ(g_text, "typed");

    auto* number = Row("Tw.Zeta")->FindChild<CVlmGuiEditbox>("tweakable_value_eb");
    ASSERT_NE(number, nullptr);
    number->SetText("7.5");
    number->GetEditingFinishedCallbacks().Invoke(number);
    EXPECT_EQ(g_zeta, 7.5f);
    // The update runs the data pass that writes the tweakable's value back into the box.
    context->Update();
    EXPECT_EQ(number->GetText(), "7.5") << "the box shows the value through the row's data context";

    auto* picker = Row("Tw.Color")->FindChild<CVlmGuiColorPicker>("tweakable_color_picker");
    ASSERT_NE(picker, nullptr);
    Entry("Tw.Color").SetFromColorPicker(picker);
    EXPECT_EQ(g_color, picker->GetColor());
    // A widget of the wrong kind changes nothing.
    Entry("Tw.Color").SetFromColorPicker(number);
    // The flag is off at this point, so a toggle that accepted the edit box would turn it on.
    Entry("Tw.Flag").Toggle(number);
    EXPECT_FALSE(g_flag);
}

TEST_F(TweakerWindowTest, ACallbackRowHandsOverEveryWordEvenEmptyOnes)
{
    OpenWith("tw.call");
    auto* box = Row("Tw.Call")->FindChild<CVlmGuiEditbox>("tweakable_callback_eb");
    auto* run = Row("Tw.Call")->FindChild<CVlmGuiPushButton>("tweakable_callback_button");
    ASSERT_TRUE(box && run);
    // Two spaces in a row enclose an empty word, which is kept, so "a  b" gives three words. The
    // return key and the button beside the box both run the callback.
    box->SetText("a  b");
    g_called.clear();
    box->GetReturnCallbacks().Invoke(box);
    EXPECT_EQ(g_called, (std::vector<CString>{"a", "", "b"}));
    box->SetText("c");
    run->GetClickedCallbacks().Invoke(run);
    EXPECT_EQ(g_called, (std::vector<CString>{"c"}));
}

TEST_F(TweakerWindowTest, AFileWithoutTheGridListsWithoutRows)
{
    // Puts a bare window in place of the shipped definition, with neither grid nor search box,
    // before the window is opened.
    ReadGuiText(context, "tools_window = { name = \"tweakerwindow\" size = { 200 100 } }\n", kTweakerGuiFile,
                true);
    context->GetFactory().ValidateAll(false, true);
    OpenWith("tw.");
    // All eight test tweakables are still listed, so this number grows with each one registered
    // under the same prefix. The widget count of 1 is the window alone, without rows.
    EXPECT_EQ(window->GetRows().GetSize(), 8);
    EXPECT_EQ(window->GetWidget()->CountWidgets(), 1);
}

TEST_F(TweakerWindowTest, CloseDestroysTheWindowAndFreesIt)
{
    Run("tweak", {"tw."});
    CVlmGuiWidget* shown = FindWindow("tweakerwindow");
    ASSERT_NE(shown, nullptr);
    auto* close = shown->FindChild<CVlmGuiPushButton>("close");
    ASSERT_NE(close, nullptr);
    // The window was made by the command, so the fixture's pointer is null and TearDown does not
    // close it a second time.
    close->Click();
    context->Update();
    EXPECT_EQ(FindWindow("tweakerwindow"), nullptr);
}

} // namespace
