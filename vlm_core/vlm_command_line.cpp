/*
 * Joins the launch arguments into one text, splits that text into name and value options, and
 * answers lookups by name. ParseText walks the characters with a three-state machine and passes
 * each completed pair to FinishOption. Sorting comes last, because FindOption does a binary search
 * and needs the order. CreateCommandLine installs the process-wide object and DeleteCommandLine
 * removes it, so pointers to the earlier object end with either call.
 */
#include "vlm_core/vlm_command_line.h"

#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CVlmCommandLine* g_commandLine = nullptr;

namespace
{
// A blank followed by one of these ends the current option.
constexpr char kOptionStarters[] = {'-', '/', '+', '"'};
// Each rebuilt option is formatted into this much room, so an overlong name is cut.
constexpr size_t kRebuiltOptionBufferSize = 128;

enum EParseState
{
    PARSE_BETWEEN_OPTIONS = 0,
    PARSE_IN_NAME = 1,
    PARSE_IN_VALUE = 2,
};

bool IsOptionStarter(char c)
{
    return std::find(std::begin(kOptionStarters), std::end(kOptionStarters), c) != std::end(kOptionStarters);
}

bool NameLess(const SCommandLineOption& a, const SCommandLineOption& b)
{
    return a.name < b.name;
}
} // namespace

CVlmCommandLine::~CVlmCommandLine()
{
    DestroyCommandLine();
}

bool CVlmCommandLine::Parse(int argc, char** argv)
{
    m_arguments.clear();
    m_argumentCount = argc;
    for (int i = 0; i < argc; ++i)
        m_arguments.emplace_back(argv[i] ? argv[i] : "");
    if (argc <= 1)
        return true;

    CString joined;
    for (int i = 1; i < argc; ++i)
    {
        if (!joined.empty())
            joined += ' ';
        // Joining with blanks lets a value span arguments: "--title", "my" and "game" become the
        // option title with the value "my game".
        joined += m_arguments[i];
    }
    return ParseText(joined);
}

void CVlmCommandLine::DestroyCommandLine()
{
    m_arguments.clear();
    m_argumentCount = -1;
    m_options.Clear();
}

void CVlmCommandLine::FinishOption(CString& name, CString& value)
{
    name.Trim();
    value.Trim();
    // Stray blanks can leave a name that is empty after trimming; such a pair is dropped, and both
    // texts are cleared for the next option.
    if (!name.empty())
        m_options.Add(SCommandLineOption{name, value});
    name.clear();
    value.clear();
}

bool CVlmCommandLine::ParseText(const CString& text)
{
    CString name;
    CString value;
    EParseState state = PARSE_BETWEEN_OPTIONS;
    const size_t length = text.size();
    // The loop runs one step past the last character so that the final option is also finished.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length)
        {
            FinishOption(name, value);
            state = PARSE_BETWEEN_OPTIONS;
            break;
        }
        const char c = text[i];
        // The last character looks at a harmless letter, never at a blank or a starter.
        const char next = i + 1 < length ? text[i + 1] : 'a';
        CString& current = state == PARSE_IN_VALUE ? value : name;
        switch (c)
        {
        case ' ':
            // A blank before a starter ends the option, so "--offset -5" gives two options, offset
            // and 5, while "--offset=-5" keeps -5 as the value.
            if (IsOptionStarter(next))
            {
                FinishOption(name, value);
                state = PARSE_BETWEEN_OPTIONS;
            }
            else
            {
                // The first blank after a name switches to the value; the blank itself is trimmed
                // off later.
                current += c;
                state = PARSE_IN_VALUE;
            }
            break;
        case '"':
        {
            const size_t closing = text.find('"', i + 1);
            if (closing == CString::npos)
            {
                VLM_LOG_ERROR(
                    "String literal with unmatched \" in command line argument, clearing arguments");
                m_options.Clear();
                return false;
            }
            // Quoted text is taken whole, so blanks and starters inside it do not split:
            // --title="a -b" gives the value "a -b". The state stays as it was.
            current.append(text, i + 1, closing - i - 1);
            i = closing;
            break;
        }
        case '+':
        case '/':
            // Starters count only between options, so the dash in "no-sound" stays part of the
            // name.
            if (state == PARSE_BETWEEN_OPTIONS)
                state = PARSE_IN_NAME;
            else
                current += c;
            break;
        case '-':
            if (state == PARSE_BETWEEN_OPTIONS)
            {
                state = PARSE_IN_NAME;
                if (next == '-')
                    ++i;
            }
            else
                current += c;
            break;
        case '=':
            // Only the first "=" separates: "--a=b=c" gives the name a and the value "b=c".
            if (state == PARSE_IN_NAME && next != ' ')
                state = PARSE_IN_VALUE;
            else
                current += c;
            break;
        default:
            if (state == PARSE_BETWEEN_OPTIONS)
                state = PARSE_IN_NAME;
            current += c;
            break;
        }
    }
    // The sort must be stable: for "--a=1 --a=2" both entries keep their order, and the lower
    // bound in FindOption lands on the value 1.
    std::stable_sort(m_options.begin(), m_options.end(), NameLess);
    return true;
}

const SCommandLineOption* CVlmCommandLine::FindOption(const char* name, size_t length) const
{
    if (!name)
        return nullptr;
    const CString key(name, length);
    const SCommandLineOption* found = std::lower_bound(
        m_options.begin(), m_options.end(), key,
        [](const SCommandLineOption& option, const CString& wanted) { return option.name < wanted; });
    if (found == m_options.end() || found->name != key)
        return nullptr;
    return found;
}

bool CVlmCommandLine::HasCommandLineOption(const char* name) const
{
    return name && FindOption(name, std::strlen(name));
}

bool CVlmCommandLine::GetCommandLineValue(const char* name, CString& value) const
{
    // The null test comes first because a CString is built from the name.
    return name && GetCommandLineValue(CString(name), value);
}

bool CVlmCommandLine::GetCommandLineValue(const CString& name, CString& value) const
{
    const SCommandLineOption* option = FindOption(name.c_str(), name.size());
    if (!option)
        return false;
    value = option->value;
    return true;
}

CString& CVlmCommandLine::BuildCommandLineString(CString& out) const
{
    CString text;
    char piece[kRebuiltOptionBufferSize];
    for (const SCommandLineOption& option : m_options)
    {
        // An option with a value shows only that it had one: "--user=bob" is rebuilt as --user="".
        if (option.value.empty())
            std::snprintf(piece, sizeof(piece), "--%s ", option.name.c_str());
        else
            std::snprintf(piece, sizeof(piece), "--%s=\"%s\" ", option.name.c_str(), "");
        text += piece;
    }
    text.Trim();
    out = text;
    return out;
}

bool CreateCommandLine(int argc, char** argv)
{
    delete g_commandLine;
    g_commandLine = new CVlmCommandLine();
    if (!g_commandLine->Parse(argc, argv))
    {
        VLM_LOG_ERROR("Failed creating commandline");
        return false;
    }
    return true;
}

void DeleteCommandLine()
{
    if (!g_commandLine)
        return;
    g_commandLine->DestroyCommandLine();
    delete g_commandLine;
    g_commandLine = nullptr;
}
