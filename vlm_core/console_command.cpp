/*
 * Keeps the console commands in one process-wide registry and builds the help texts from them.
 * RegisterConsoleCommand turns a description into a command and stores it; lookups then go through
 * Find, which accepts names and aliases, and the usage, suggestion and description methods build
 * on its result. When no command has the name, DescribeCommand treats it as a search text and
 * lists the matching commands and tweakables instead.
 */
#include "vlm_core/console_command.h"

#include <algorithm>
#include <string_view>

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_log.h"

namespace
{

constexpr int kListingEntryBytes = 512;

CString LowerCopy(const CString& text)
{
    CString lower(text);
    lower.ToLower();
    return lower;
}

} // namespace

void SConsoleCommand::Assign(const SConsoleCommandDesc& desc)
{
    listed = desc.listed;
    name = desc.name;
    aliasCount = desc.aliasCount;
    // The count is clamped because GetUsage and Find index the alias array by it without a further
    // check.
    if (aliasCount > static_cast<uint32_t>(kMaxConsoleAliases))
    {
        VLM_LOG_ERROR("Console command '%s' has %u aliases; only %d are kept", desc.name.c_str(), aliasCount,
                      kMaxConsoleAliases);
        aliasCount = kMaxConsoleAliases;
    }
    for (int i = 0; i < kMaxConsoleAliases; ++i)
        aliases[i] = desc.aliases[i];
    help = desc.help;
    // An unset callback becomes an empty Function, so a command assigned again does not keep its
    // former one.
    callback = desc.callback ? Function(desc.callback) : Function();
    argumentCount = desc.argumentCount;
    for (int i = 0; i < kMaxConsoleArguments; ++i)
        argumentDescriptions[i] = desc.argumentDescriptions[i];
    suggest = desc.suggest ? SuggestFunction(desc.suggest) : SuggestFunction();
}

// Gives text such as "quit(q,exit) [code]". The first empty description ends the argument list, so
// descriptions after a gap are not shown; argumentCount plays no part.
CString SConsoleCommand::GetUsage() const
{
    CString usage = name;
    if (aliasCount > 0)
    {
        usage += "(";
        for (uint32_t i = 0; i < aliasCount; ++i)
        {
            if (i > 0)
                usage += ",";
            usage += aliases[i];
        }
        usage += ")";
    }
    for (const CString& description : argumentDescriptions)
    {
        if (description.empty())
            break;
        usage += " [";
        usage += description;
        usage += "]";
    }
    return usage;
}

CConsoleCommandRegistry& CConsoleCommandRegistry::GetInstance()
{
    // Created at the first call, so static initialisers elsewhere can register commands in any
    // order, and never deleted, so it can still be used while the process exits.
    static CConsoleCommandRegistry* registry = new CConsoleCommandRegistry;
    return *registry;
}

void CConsoleCommandRegistry::Register(const SConsoleCommand& command)
{
    for (SConsoleCommand& existing : m_Commands)
    {
        // A command of the same name is replaced in place, keeping its index and therefore its
        // category entry. Aliases are not compared here.
        if (existing.name == command.name)
        {
            existing = command;
            return;
        }
    }
    m_Commands.Add(command);
    // Grows together with m_Commands so that one index serves both arrays; -1 marks a command
    // without a category.
    m_CommandCategories.Add(-1);
}

// Returns the first match in registration order, so an earlier command's alias wins over a later
// command's name. The pointer leads into m_Commands and should not be kept across a Register call,
// which may move the elements.
const SConsoleCommand* CConsoleCommandRegistry::Find(const CString& name) const
{
    for (const SConsoleCommand& command : m_Commands)
    {
        if (command.name == name)
            return &command;
        for (uint32_t i = 0; i < command.aliasCount; ++i)
            if (command.aliases[i] == name)
                return &command;
    }
    return nullptr;
}

CString CConsoleCommandRegistry::GetUsage(const CString& name) const
{
    const SConsoleCommand* command = Find(name);
    return command ? command->GetUsage() : CString("Unknown command");
}

void CConsoleCommandRegistry::SuggestArguments(const CString& name, const CString& typed,
                                               CVlmArray<CString>& out) const
{
    const SConsoleCommand* command = Find(name);
    // An unknown command or one without a suggest function leaves out as it was.
    if (command && command->suggest)
        command->suggest(typed, out);
}

CString CConsoleCommandRegistry::DescribeCommand(const CString& name) const
{
    const SConsoleCommand* command = Find(name);
    if (!command)
        return ListCommands(name);
    return command->GetUsage() + CString("\n - ") + command->help;
}

CString CConsoleCommandRegistry::ListCommands(const CString& filter) const
{
    const CString lowerFilter = LowerCopy(filter);
    std::vector<CString> entries;
    entries.reserve(128);
    for (const SConsoleCommand& command : m_Commands)
    {
        if (m_HideUnlisted && !command.listed)
            continue;
        // The filter is tested against the name alone, not aliases or arguments, though the whole
        // usage is listed. An empty filter matches everything.
        if (LowerCopy(command.name).find(lowerFilter) != CString::npos)
            entries.push_back(LowerCopy(command.GetUsage()));
    }
    // Tweakables are listed whatever m_HideUnlisted says, as that test covers commands only.
    for (const CTweakable* tweakable : GetTweakables())
    {
        CString lowerName = LowerCopy(tweakable->GetName());
        if (lowerName.find(lowerFilter) != CString::npos)
            entries.push_back(lowerName);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CString& a, const CString& b)
                     { return std::string_view(a) < std::string_view(b); });

    // Each line keeps its line end; an over-long entry is cut before it.
    CString listing;
    for (const CString& entry : entries)
    {
        // At most 510 characters are taken, so a line with its end stays within 511 bytes.
        listing.append(entry, 0, kListingEntryBytes - 2);
        listing += '\n';
    }
    return listing;
}

int CConsoleCommandRegistry::FindNameIndex(const CString& name) const
{
    return m_CategoryNames.Find(name);
}

const CString& CConsoleCommandRegistry::FindText(const CString& name) const
{
    // The result is a reference, so the text for a missing name must outlive the call; a local
    // string would dangle.
    static const CString empty;
    const int index = m_TextNames.Find(name);
    return index < 0 ? empty : m_Texts[index];
}

void RegisterConsoleCommand(const SConsoleCommandDesc& desc)
{
    SConsoleCommand command;
    command.Assign(desc);
    CConsoleCommandRegistry::GetInstance().Register(command);
}
