/*
 * Builds the console's command menu and turns a chosen entry into either a pending command or text
 * in the console's edit line. A group name is resolved to a registry index, and commands,
 * tweakables and extra names with that index become the menu items, which point back to their
 * window. Choosing an item goes through that window to the console. GUI files reach the same calls
 * through small adapter functions, registered while the program's static objects are initialised.
 */
#include "vlm_applicationutils/console_window.h"

#include "vlm_core/console_command.h"
#include "vlm_core/tweakable.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

namespace
{
constexpr const char* kConsoleEditName = "console_edit";
// The focus reason of a console that hands the user its edit line.
constexpr int32_t kConsoleFocusReason = 6;

// Pointers rather than copies, so a change of the owner's flag shows in the next query. The owner
// must replace them, for instance with null, before its flags go away.
const bool* g_debugMode = nullptr;
const bool* g_releaseMode = nullptr;

CString LowerCopy(const CString& text)
{
    CString lower(text);
    lower.ToLower();
    return lower;
}

// Lowers both names and returns the first match in list order, so of two tweakables differing only
// in case the earlier one wins. Null when none matches.
CTweakable* FindTweakableIgnoringCase(const CString& name)
{
    const CString wanted = LowerCopy(name);
    for (CTweakable* tweakable : GetTweakables())
        if (LowerCopy(tweakable->GetName()) == wanted)
            return tweakable;
    return nullptr;
}

// Tests the holder's root widget itself before searching for a child, so an edit box that is the
// root is found too. Null without a holder or a root widget.
CVlmGuiEditbox* FindConsoleEdit(CVlmGuiReloadableWidgetBase* holder)
{
    CVlmGuiWidget* root = holder ? holder->GetWidgetBase() : nullptr;
    if (!root)
        return nullptr;
    if (auto* self = dynamic_cast<CVlmGuiEditbox*>(root); self && root->GetName() == kConsoleEditName)
        return self;
    return root->FindChild<CVlmGuiEditbox>(kConsoleEditName);
}
} // namespace

CConsole* g_currentConsole = nullptr;
bool g_consoleHistory = true;

void CConsole::SetEditText(const CString& text)
{
    if (CVlmGuiEditbox* edit = FindConsoleEdit(m_guiHolder))
        edit->SetText(text);
}

// Looks the edit box up a second time because SetEditText does not report whether it found one.
// Without a box neither text nor focus changes.
void CConsole::SetEditTextAndFocus(const CString& text)
{
    SetEditText(text);
    if (CVlmGuiEditbox* edit = FindConsoleEdit(m_guiHolder))
        edit->GetContext()->SetFocus(edit, edit->GetFocusPolicy(), kConsoleFocusReason);
}

void CConsoleMenuItem::Select()
{
    if (m_isGroup)
        m_window->SetGroup(m_name);
    else
        m_window->SelectCommand(m_name);
}

CString CConsoleMenuItem::GetHelp() const
{
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    if (!m_isGroup)
    {
        // Tweakables come first here, so a name shared by a tweakable and a command shows the
        // tweakable's value. SelectCommand tries the command first.
        if (const CTweakable* tweakable = FindTweakableIgnoringCase(m_name))
            return tweakable->GetName() + CString(": ") + tweakable->GetValueText();
        const CString& text = registry.FindText(m_name);
        if (!text.empty())
            return text;
        return registry.DescribeCommand(m_name);
    }
    // A group's help is one line per member: commands, then tweakables, then extra names, in the
    // order SetGroup lists them. It stays empty when nothing carries the group's index.
    const int32_t group = registry.FindNameIndex(m_name);
    CString help;
    const CVlmArray<SConsoleCommand>& commands = registry.GetCommands();
    for (int i = 0; i < commands.GetSize(); ++i)
        if (registry.GetCommandGroup(i) == group)
            help += registry.GetUsage(commands[i].name) + CString("\n");
    const TweakableList& tweakables = GetTweakables();
    const CVlmArray<int32_t>& tweakableGroups = registry.GetTweakableGroups();
    // Entry i of the group list belongs to tweakable i, and the two lists may differ in length.
    // With 3 group entries and 5 tweakables only 0 to 2 are looked at; the last two are left out.
    for (int i = 0; i < tweakableGroups.GetSize() && i < tweakables.GetSize(); ++i)
        if (tweakableGroups[i] == group)
            help += tweakables[i]->GetName() + CString(": ") + tweakables[i]->GetValueText() + CString("\n");
    const CVlmArray<CString>& extras = registry.GetExtraNames();
    for (int i = 0; i < extras.GetSize(); ++i)
        if (registry.GetExtraGroup(i) == group)
            help += extras[i] + CString("\n");
    return help;
}

// Compares the name alone, whether or not the item is a group.
bool CConsoleMenuItem::IsCurrentGroup() const
{
    return m_name == m_window->GetCurrentGroup();
}

// Leaves m_currentGroup alone, because SetGroup has already set it when it calls this; ToggleMenu
// clears it separately.
void CConsoleWindow::ClearMenu()
{
    m_items.Clear();
}

// The items keep this window's address, so the window must neither move nor be destroyed while
// they are in use.
void CConsoleWindow::SetGroup(const CString& group)
{
    m_currentGroup = group;
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    // Looked up before the menu is cleared and not read again afterwards, so the group may be
    // passed as a reference to the name of an item in the menu.
    const int32_t index = registry.FindNameIndex(group);
    ClearMenu();
    const CVlmArray<SConsoleCommand>& commands = registry.GetCommands();
    const TweakableList& tweakables = GetTweakables();
    for (int i = 0; i < commands.GetSize(); ++i)
        if (registry.GetCommandGroup(i) == index)
            m_items.Add(CConsoleMenuItem(this, commands[i].name, false));
    const CVlmArray<int32_t>& tweakableGroups = registry.GetTweakableGroups();
    for (int i = 0; i < tweakableGroups.GetSize() && i < tweakables.GetSize(); ++i)
        if (tweakableGroups[i] == index)
            m_items.Add(CConsoleMenuItem(this, tweakables[i]->GetName(), false));
    const CVlmArray<CString>& extras = registry.GetExtraNames();
    for (int i = 0; i < extras.GetSize(); ++i)
        if (registry.GetExtraGroup(i) == index)
            m_items.Add(CConsoleMenuItem(this, extras[i], false));
}

void CConsoleWindow::SelectCommand(const CString& name)
{
    if (!m_console)
        return;
    // Commands are found as the registry finds them, exactly; tweakables ignoring case.
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
    // A command with a non-empty suggest is not handed over here. It goes on to the checks below
    // and normally ends in the edit line for the user to complete.
    if (command && command->suggest.empty())
    {
        m_console->SetPendingCommand(name);
        return;
    }
    // A bool tweakable is handed over by its bare name, without a value; other kinds fall through.
    CTweakable* tweakable = FindTweakableIgnoringCase(name);
    if (tweakable && tweakable->As<CTweakableBool>())
    {
        m_console->SetPendingCommand(name);
        return;
    }
    // Here the registered text becomes the pending command, not the name that was selected.
    const CString& text = CConsoleCommandRegistry::GetInstance().FindText(name);
    if (!text.empty())
    {
        m_console->SetPendingCommand(text);
        return;
    }
    // The space lets the user type a value straight after the name: "abc" becomes "abc ". Names
    // that matched nothing above end here too.
    m_console->SetEditTextAndFocus(name + CString(" "));
}

// Showing only flips the flag. Hiding drops the items and the group, so a menu shown again stays
// empty until SetGroup runs.
void CConsoleWindow::ToggleMenu()
{
    m_menuShown = !m_menuShown;
    if (m_menuShown)
        return;
    ClearMenu();
    m_currentGroup.clear();
}

void SetApplicationModeFlags(const bool* debugMode, const bool* releaseMode)
{
    g_debugMode = debugMode;
    g_releaseMode = releaseMode;
}

bool InDebugMode()
{
    return g_debugMode && *g_debugMode;
}

bool InReleaseMode()
{
    return g_releaseMode && *g_releaseMode;
}

namespace
{
// The cast is unchecked, so this and the adapters below must be registered only for the type they
// cast to. A null object fails the call and leaves the result unset.
bool MenuShown(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CConsoleWindow*>(object)->IsMenuShown());
    return true;
}

bool ToggleMenu(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CConsoleWindow*>(object)->ToggleMenu();
    return true;
}

bool ItemHelp(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CConsoleMenuItem*>(object)->GetHelp());
    return true;
}

bool ItemName(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CConsoleMenuItem*>(object)->GetName());
    return true;
}

// Selecting a group item empties and refills the window's menu, so pointers to its former entries
// must not be used afterwards.
bool ItemSelect(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CConsoleMenuItem*>(object)->Select();
    return true;
}

bool ItemIsCurrentGroup(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CConsoleMenuItem*>(object)->IsCurrentGroup());
    return true;
}

// Fails only when the argument holds no string. With no current console the command is dropped and
// the call still succeeds.
bool ExecuteConsoleCommand(void*, void*, const SVlmDataCallArguments& arguments)
{
    const CString* command = arguments[0].Get<CString>();
    if (!command)
        return false;
    if (g_currentConsole)
        g_currentConsole->SetPendingCommand(*command);
    return true;
}

// The mode query is a template argument, so each query gets its own plain function with the
// signature registration expects.
template <bool (*Mode)()>
bool ModeFunction(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(Mode());
    return true;
}

// Getters go in the first function slot and actions in the fourth. Using &= instead of && lets
// later registrations run after one has failed, while the result still reports the failure.
bool RegisterConsoleWindowBindings()
{
    bool ok = RegisterDataType<CConsoleWindow>("ConsoleWindow");
    ok &= RegisterTypeDataFunction<CConsoleWindow, bool>("IsMenuShown", &MenuShown, nullptr, nullptr, nullptr,
                                                         0);
    ok &= RegisterTypeDataFunction<CConsoleWindow, void>("ToggleMenu", nullptr, nullptr, nullptr, &ToggleMenu,
                                                         0);
    ok &= RegisterDataType<CConsoleMenuItem>("ConsoleMenuItem");
    ok &= RegisterTypeDataFunction<CConsoleMenuItem, CString>("GetHelp", &ItemHelp, nullptr, nullptr, nullptr,
                                                              0);
    ok &= RegisterTypeDataFunction<CConsoleMenuItem, CString>("GetName", &ItemName, nullptr, nullptr, nullptr,
                                                              0);
    ok &=
        RegisterTypeDataFunction<CConsoleMenuItem, void>("Select", nullptr, nullptr, nullptr, &ItemSelect, 0);
    ok &= RegisterTypeDataFunction<CConsoleMenuItem, bool>("IsCurrentGroup", &ItemIsCurrentGroup, nullptr,
                                                           nullptr, nullptr, 0);
    // The last number is 1 because the function reads arguments[0]; those registered with 0 read
    // no argument.
    ok &= RegisterGlobalDataFunction<void>("ExecuteConsoleCommand", nullptr, nullptr, nullptr,
                                           &ExecuteConsoleCommand, 1);
    ok &= RegisterGlobalDataFunction<bool>("InDebugMode", &ModeFunction<&InDebugMode>, nullptr, nullptr,
                                           nullptr, 0);
    ok &= RegisterGlobalDataFunction<bool>("InReleaseMode", &ModeFunction<&InReleaseMode>, nullptr, nullptr,
                                           nullptr, 0);
    RegisterTweakableBool("console_history", &g_consoleHistory);
    return ok;
}

// Exists for its initialiser, which performs the registrations, so the registries must be usable
// during static initialisation.
[[maybe_unused]] const bool g_consoleWindowRegistered = RegisterConsoleWindowBindings();
} // namespace
