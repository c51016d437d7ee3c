// The console command registry: commands with help texts, aliases, typed argument descriptions and results.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

// The words typed after a command's name, one text per argument.
using ConsoleArguments = std::vector<CString>;

struct SConsoleCommandResult
{
    bool success = false;
    CString output;
};

constexpr int kMaxConsoleAliases = 3;
constexpr int kMaxConsoleArguments = 10;

// What a registrant fills in.
struct SConsoleCommandDesc
{
    typedef SConsoleCommandResult (*Callback)(const ConsoleArguments& arguments);
    // Appends the values the command's argument may take that begin with the typed text.
    typedef void (*Suggester)(const CString& typed, CVlmArray<CString>& out);

    bool listed = true;
    CString name;
    uint32_t aliasCount = 0;
    CString aliases[kMaxConsoleAliases];
    CString help;
    Callback callback = nullptr;
    // 0 for a command that takes no arguments; the console completes any other with a blank.
    uint32_t argumentCount = 0;
    // The used descriptions come first; an empty one ends the list.
    CString argumentDescriptions[kMaxConsoleArguments];
    // May be null: the argument then gets no suggestions.
    Suggester suggest = nullptr;
};

// A description from its name, help text, handler and argument descriptions in order; arguments
// past the console's limit are dropped.
inline SConsoleCommandDesc MakeConsoleCommandDesc(const char* name, const char* help,
                                                  SConsoleCommandDesc::Callback callback,
                                                  std::initializer_list<const char*> arguments = {})
{
    SConsoleCommandDesc desc;
    desc.name = name;
    desc.help = help;
    desc.callback = callback;
    for (const char* argument : arguments)
        if (desc.argumentCount < kMaxConsoleArguments)
            desc.argumentDescriptions[desc.argumentCount++] = argument;
    return desc;
}

// The registry's form of a command.
struct SConsoleCommand
{
    using Function = boost::function<SConsoleCommandResult(const ConsoleArguments&)>;
    using SuggestFunction = boost::function<void(const CString& typed, CVlmArray<CString>& out)>;

    void Assign(const SConsoleCommandDesc& desc);

    // The command's name, its aliases in parentheses and each argument description in brackets.
    CString GetUsage() const;

    bool listed = true;
    CString name;
    uint32_t aliasCount = 0;
    CString aliases[kMaxConsoleAliases];
    CString help;
    Function callback;
    uint32_t argumentCount = 0;
    CString argumentDescriptions[kMaxConsoleArguments];
    // Empty for a command whose argument gets no suggestions.
    SuggestFunction suggest;
};

class CConsoleCommandRegistry
{
public:
    // Made empty on first use and never destroyed.
    static CConsoleCommandRegistry& GetInstance();

    // A command with the same name (aliases are not compared) is replaced in its place.
    void Register(const SConsoleCommand& command);

    // By name or alias, exactly and case-sensitively; null when none matches.
    const SConsoleCommand* Find(const CString& name) const;

    CString GetUsage(const CString& name) const;
    // Appends the command's suggestions for its argument typed so far; nothing for an unknown
    // command or one without a suggestion function.
    void SuggestArguments(const CString& name, const CString& typed, CVlmArray<CString>& out) const;
    CString DescribeCommand(const CString& name) const;
    // Usage lines of the commands and names of the tweakables whose names contain the filter
    // (ignoring ASCII case), lower-cased, sorted, one per line.
    CString ListCommands(const CString& filter) const;

    int FindNameIndex(const CString& name) const;
    const CString& FindText(const CString& name) const;

    const CVlmArray<SConsoleCommand>& GetCommands() const { return m_Commands; }

    // The menu groups: a command's or a tweakable's group is the index of its group name, -1 for
    // none, also for one past the end of its list. Extra entries are a name, a text and a group.
    int32_t GetCommandGroup(int command) const { return GroupAt(m_CommandCategories, command); }
    const CVlmArray<int32_t>& GetTweakableGroups() const { return m_TweakableCategories; }
    const CVlmArray<CString>& GetGroupNames() const { return m_CategoryNames; }
    const CVlmArray<CString>& GetExtraNames() const { return m_TextNames; }
    const CVlmArray<CString>& GetExtraTexts() const { return m_Texts; }
    int32_t GetExtraGroup(int entry) const { return GroupAt(m_TextCategories, entry); }

private:
    CConsoleCommandRegistry() = default;
    static int32_t GroupAt(const CVlmArray<int32_t>& groups, int index)
    {
        return index >= 0 && index < groups.GetSize() ? groups[index] : -1;
    }

    CVlmArray<SConsoleCommand> m_Commands;
    CVlmArray<int32_t> m_CommandCategories;
    CVlmArray<int32_t> m_TweakableCategories;
    CVlmArray<CString> m_CategoryNames;
    CVlmArray<CString> m_TextNames;
    CVlmArray<CString> m_Texts;
    CVlmArray<int32_t> m_TextCategories;
    bool m_HideUnlisted = false;
    bool m_SecondOption = false;
};

// Builds the command from its description and registers it; for static initialisers.
void RegisterConsoleCommand(const SConsoleCommandDesc& desc);
