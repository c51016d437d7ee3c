// The data side of the in-game console's command menu: the window with the menu of one command
// group, its items, the console they hand commands to, and the global functions GUI files call.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class CConsoleWindow;
class CVlmGuiReloadableWidgetBase;

// What the console window needs of the console that owns it.
class CConsole
{
public:
    void SetPendingCommand(const CString& command) { m_pendingCommand = command; }
    // Sets the text of the edit box "console_edit" under the GUI holder's widget, when all exist.
    void SetEditText(const CString& text);
    // As SetEditText, then gives that edit box the keyboard focus.
    void SetEditTextAndFocus(const CString& text);

    const CString& GetPendingCommand() const { return m_pendingCommand; }
    void SetGuiHolder(CVlmGuiReloadableWidgetBase* holder) { m_guiHolder = holder; }

private:
    CString m_pendingCommand;
    CVlmGuiReloadableWidgetBase* m_guiHolder = nullptr;
};

// The console commands are handed to; null while there is none, as in this program.
extern CConsole* g_currentConsole;

class CConsoleMenuItem
{
public:
    CConsoleMenuItem(CConsoleWindow* window, const CString& name, bool isGroup)
        : m_window(window), m_name(name), m_isGroup(isGroup)
    {
    }

    // A group item shows its group; any other runs or prepares its entry.
    void Select();
    CString GetHelp() const;
    bool IsCurrentGroup() const;

    const CString& GetName() const { return m_name; }
    bool IsGroup() const { return m_isGroup; }

private:
    CConsoleWindow* m_window;
    CString m_name;
    bool m_isGroup;
};

class CConsoleWindow
{
public:
    explicit CConsoleWindow(CConsole* console) : m_console(console) {}

    // Fills the menu with the commands, tweakables and extra entries of the group.
    void SetGroup(const CString& group);
    void SelectCommand(const CString& name);
    // Hiding the menu also empties it.
    void ToggleMenu();

    bool IsMenuShown() const { return m_menuShown; }
    const CString& GetCurrentGroup() const { return m_currentGroup; }
    const CVlmArray<CConsoleMenuItem>& GetItems() const { return m_items; }

private:
    void ClearMenu();

    CVlmArray<CConsoleMenuItem> m_items;
    CConsole* m_console;
    CString m_currentGroup;
    bool m_menuShown = false;
};

// The application layer points these at its object's mode flags while one exists; without one both
// modes read false.
void SetApplicationModeFlags(const bool* debugMode, const bool* releaseMode);
bool InDebugMode();
bool InReleaseMode();

// The program variable of the tweakable console_history.
extern bool g_consoleHistory;
