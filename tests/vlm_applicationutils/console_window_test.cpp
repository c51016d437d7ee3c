// The console window's menu and items with a fixture console: groups, selection, help texts, the
// menu's toggle and the global data functions.
#include "tests/vlm_applicationutils/tool_window_fixture.h"

#include "vlm_applicationutils/console_window.h"
#include "vlm_core/tweakable.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <algorithm>

namespace
{

// Registered by address, so these need static storage: the registered entries outlast every single
// test.
bool g_consoleFlag = false;
float g_consoleNumber = 1.0f;

SConsoleCommandResult Nothing(const ConsoleArguments&)
{
    return SConsoleCommandResult();
}

void SuggestNothing(const CString&, CVlmArray<CString>&)
{
}

void RegisterConsoleTestEntries()
{
    // SetUp calls this for every test, but the initialiser of a static local runs once in the
    // process, so each entry is registered a single time.
    static const bool registered = []
    {
        RegisterConsoleCommand(MakeConsoleCommandDesc("cw_plain", "Runs at once", &Nothing, {"value"}));
        SConsoleCommandDesc suggesting =
            MakeConsoleCommandDesc("cw_suggest", "Takes a name", &Nothing, {"name"});
        // Having a suggest function is what sets this command apart from cw_plain: selecting it
        // prepares the edit line and does not run it, even though it suggests nothing.
        suggesting.suggest = &SuggestNothing;
        RegisterConsoleCommand(suggesting);
        RegisterTweakableBool("ConsoleTest.Flag", &g_consoleFlag);
        RegisterTweakableFloat("ConsoleTest.Number", &g_consoleNumber);
        return true;
    }();
    (void)registered;
}

// Records the reason of every focus the edit box gets.
class CFocusRecorder : public CVlmGuiEventFilter
{
public:
    bool Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t) override
    {
        // The cast to a focus event is valid only after this check of the type.
        if (event.GetType() == VlmGui::EVENT_FOCUS_IN)
            reasons.push_back(static_cast<CVlmGuiFocusEvent&>(event).reason);
        // False lets the event go on to the edit box, so recording does not disturb the focus.
        return false;
    }
    std::vector<int32_t> reasons;
};

// Joins a console, its window and a small edit box read from text. The tests act on the window or
// its items and then look at the console's pending command and the edit box.
class ConsoleWindowTest : public CToolWindowTest
{
protected:
    void SetUp() override
    {
        CToolWindowTest::SetUp();
        RegisterConsoleTestEntries();
        // The text is read in under the same file name that the holder below uses to find the
        // widget "console".
        ReadGuiText(
            context,
            "widget = { name = \"console\" size = { 300 40 } editbox = { name = \"console_edit\" } }\n",
            "gui/test_console.gui", false);
        context->GetFactory().ValidateAll(false, true);
        holder = new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, "gui/test_console.gui", "console");
        ASSERT_TRUE(holder->CreateWidget());
        edit = holder->GetWidget()->FindChild<CVlmGuiEditbox>("console_edit");
        ASSERT_NE(edit, nullptr);
        edit->AddEventFilter(&focus);
        console.SetGuiHolder(holder.Get());
        // The global data functions find the console through this pointer. TearDown clears it
        // before the fixture's console is destroyed.
        g_currentConsole = &console;
    }

    void TearDown() override
    {
        g_currentConsole = nullptr;
        // The widget is released before the base class tears down its own set-up, while the
        // context is still there.
        holder.Reset();
        CToolWindowTest::TearDown();
    }

    static std::vector<CString> Names(const CConsoleWindow& window)
    {
        std::vector<CString> names;
        for (const CConsoleMenuItem& item : window.GetItems())
            names.push_back(item.GetName());
        return names;
    }

    static const CVlmDataFactory::SFunction* Global(const char* name)
    {
        return GetDataFactory()->FindGlobalFunction(name);
    }

    CConsole console;
    // Points to the console, which therefore has to be declared before it.
    CConsoleWindow window{&console};
    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> holder;
    CVlmGuiEditbox* edit = nullptr;
    CFocusRecorder focus;
};

TEST_F(ConsoleWindowTest, AGroupNobodyRegisteredListsEveryCommandInRegistryOrderAndNoTweakables)
{
    window.SetGroup("x");
    std::vector<CString> expected;
    // The expected list follows the registry's own order, and comparing vectors checks that order
    // as well as the names.
    for (const SConsoleCommand& command : CConsoleCommandRegistry::GetInstance().GetCommands())
        expected.push_back(command.name);
    EXPECT_EQ(Names(window), expected);
    const std::vector<CString> names = Names(window);
    EXPECT_EQ(std::count(names.begin(), names.end(), CString("ConsoleTest.Flag")), 0);
    EXPECT_EQ(window.GetCurrentGroup(), "x");
}

TEST_F(ConsoleWindowTest, SelectingRunsAtOnceOrPreparesTheEditLine)
{
    // "pending" is the command handed to the console to run, "edited" the text put into the edit
    // line. Each case fills exactly one of them.
    struct Case
    {
        const char* name;
        const char* pending;
        const char* edited;
    };
    // A bool tweakable is run by its name alone, while a number needs a value, so its name goes to
    // the edit line with a space behind it. Tweakables are found in any case, and the name is
    // passed on as the item spells it.
    const Case cases[] = {
        {"cw_plain", "cw_plain", ""},
        {"cw_suggest", "", "cw_suggest "},
        {"consoletest.flag", "consoletest.flag", ""},
        {"ConsoleTest.Number", "", "ConsoleTest.Number "},
        // Commands are found exactly, so another case only prepares the line.
        {"CW_PLAIN", "", "CW_PLAIN "},
        {"no_such_entry", "", "no_such_entry "},
    };
    for (const Case& c : cases)
    {
        console.SetPendingCommand("");
        edit->SetText("");
        // The edit box must lose the focus first, or selecting the next item might bring no new
        // focus event. The recorder is emptied only after that.
        context->SetFocus(nullptr, 0, 0);
        focus.reasons.clear();
        CConsoleMenuItem(&window, c.name, false).Select();
        EXPECT_EQ(console.GetPendingCommand(), c.pending) << c.name;
        EXPECT_EQ(edit->GetText(), c.edited) << c.name;
        if (*c.edited)
        {
            EXPECT_EQ(context->GetFocusWidget(), edit) << c.name;
            // Compared as a whole list, so the edit box must get the focus exactly once per
            // selection.
            EXPECT_EQ(focus.reasons, std::vector<int32_t>{6}) << c.name;
        }
    }
}

TEST_F(ConsoleWindowTest, TheMenuEmptiesWhenHiddenAndCurrentGroupIsCaseSensitive)
{
    window.SetGroup("Tools");
    EXPECT_TRUE(CConsoleMenuItem(&window, "Tools", true).IsCurrentGroup());
    EXPECT_FALSE(CConsoleMenuItem(&window, "tools", true).IsCurrentGroup());
    window.ToggleMenu();
    EXPECT_TRUE(window.IsMenuShown());
    // Hiding throws away both the items and the group, which is why showing the menu again finds
    // it empty.
    window.ToggleMenu();
    EXPECT_FALSE(window.IsMenuShown());
    EXPECT_TRUE(window.GetItems().IsEmpty());
    EXPECT_EQ(window.GetCurrentGroup(), "");
    window.ToggleMenu();
    EXPECT_TRUE(window.GetItems().IsEmpty()) << "showing adds nothing by itself";

    // A group item shows its group's menu.
    CConsoleMenuItem(&window, "x", true).Select();
    EXPECT_EQ(window.GetCurrentGroup(), "x");
    EXPECT_FALSE(window.GetItems().IsEmpty());
}

TEST_F(ConsoleWindowTest, HelpTellsTheTweakableTheCommandOrTheMatches)
{
    // Help reads the variable when it is asked, so the 1.5 set here appears in the text. The name
    // comes back in its registered spelling although it was asked for in lower case.
    g_consoleNumber = 1.5f;
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    EXPECT_EQ(CConsoleMenuItem(&window, "consoletest.number", false).GetHelp(), "ConsoleTest.Number: 1.5");
    EXPECT_EQ(CConsoleMenuItem(&window, "cw_plain", false).GetHelp(), registry.DescribeCommand("cw_plain"));
    EXPECT_NE(registry.DescribeCommand("cw_plain").find("Runs at once"), CString::npos);
    // No entry is called "cw_", so the help falls back on the list of commands that match it.
    EXPECT_EQ(CConsoleMenuItem(&window, "cw_", false).GetHelp(), registry.ListCommands("cw_"));
    // A group no command belongs to by name still gathers the ungrouped commands, one line each.
    const CString group = CConsoleMenuItem(&window, "x", true).GetHelp();
    EXPECT_NE(group.find(registry.GetUsage("cw_suggest") + CString("\n")), CString::npos);
    // One line end for each command, so the count must equal the size of the registry. A command
    // that is missing or listed twice would change it.
    EXPECT_EQ(size_t(std::count(group.begin(), group.end(), '\n')), size_t(registry.GetCommands().GetSize()));
}

TEST_F(ConsoleWindowTest, GlobalFunctionsCheckTheirArgumentsAndTheApplication)
{
    const CVlmDataFactory::SFunction* execute = Global("ExecuteConsoleCommand");
    ASSERT_TRUE(execute && execute->callback);
    CVlmDataValueArray values;
    values.Resize(1);
    // A number where a text is expected: the call must return false and leave the pending command
    // at "before".
    values[0].Set(int32_t(7));
    SVlmDataCallArguments arguments;
    arguments.values = &values;
    console.SetPendingCommand("before");
    EXPECT_FALSE(execute->callback(nullptr, nullptr, arguments));
    EXPECT_EQ(console.GetPendingCommand(), "before");
    values[0].Set(CString("settings"));
    EXPECT_TRUE(execute->callback(nullptr, nullptr, arguments));
    EXPECT_EQ(console.GetPendingCommand(), "settings");
    // Without a current console the call still returns true, but the command goes nowhere: the
    // fixture's console keeps "settings".
    g_currentConsole = nullptr;
    values[0].Set(CString("tweak x"));
    EXPECT_TRUE(execute->callback(nullptr, nullptr, arguments));
    EXPECT_EQ(console.GetPendingCommand(), "settings");

    CVlmDataValue result;
    // Before any flags are given both functions answer false.
    for (const char* name : {"InDebugMode", "InReleaseMode"})
    {
        ASSERT_NE(Global(name), nullptr) << name;
        ASSERT_TRUE(Global(name)->constFunction(nullptr, result, arguments)) << name;
        EXPECT_EQ(*result.Get<bool>(), false) << name;
    }
    bool debug = true;
    bool release = false;
    SetApplicationModeFlags(&debug, &release);
    EXPECT_TRUE(InDebugMode());
    EXPECT_FALSE(InReleaseMode());
    // The flags passed above are locals of this test, so they are taken back before they go out of
    // scope.
    SetApplicationModeFlags(nullptr, nullptr);
}

TEST_F(ConsoleWindowTest, TheTypesAreBoundAndConsoleHistoryExistsOnce)
{
    CVlmDataFactory& factory = *GetDataFactory();
    EXPECT_EQ(factory.FindTypeByName("ConsoleWindow"), GetDataTypeId<CConsoleWindow>());
    EXPECT_EQ(factory.FindTypeByName("ConsoleMenuItem"), GetDataTypeId<CConsoleMenuItem>());
    const CVlmDataFactory::SFunction* toggle =
        factory.FindFunction(GetDataTypeId<CConsoleWindow>(), "ToggleMenu");
    ASSERT_TRUE(toggle && toggle->callback);
    SVlmDataCallArguments none;
    // A member function called without an object must refuse and return false; the next call shows
    // that the same arguments work with one.
    EXPECT_FALSE(toggle->callback(nullptr, nullptr, none)) << "no object";
    EXPECT_TRUE(toggle->callback(&window, nullptr, none));
    EXPECT_TRUE(window.IsMenuShown());
    for (const char* name : {"GetHelp", "GetName", "Select", "IsCurrentGroup"})
        EXPECT_NE(factory.FindFunction(GetDataTypeId<CConsoleMenuItem>(), name), nullptr) << name;

    // Every tweakable is visited, with no early exit at the first match, because a second
    // registration under the same name is what this looks for.
    int count = 0;
    for (CTweakable* tweakable : GetTweakables())
    {
        if (tweakable->GetName() != CString("console_history"))
            continue;
        ++count;
        // Asserted so that the value is not read through a null pointer if the entry has another
        // type.
        ASSERT_NE(tweakable->As<CTweakableBool>(), nullptr);
        EXPECT_TRUE(tweakable->As<CTweakableBool>()->GetValue());
    }
    EXPECT_EQ(count, 1);
}

} // namespace
