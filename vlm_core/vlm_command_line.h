// The parsed command line: the launch options {name, value}, sorted by name and asked by name.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <vector>

struct SCommandLineOption
{
    CString name;
    CString value;
};

class CVlmCommandLine
{
public:
    CVlmCommandLine() = default;
    ~CVlmCommandLine();
    CVlmCommandLine(const CVlmCommandLine&) = delete;
    CVlmCommandLine& operator=(const CVlmCommandLine&) = delete;

    // Copies the arguments (argv[0] is the program path) and parses arguments 1 onward. False when
    // a double quote has no closing partner; the option list is then empty.
    bool Parse(int argc, char** argv);
    void DestroyCommandLine();

    bool HasCommandLineOption(const char* name) const;
    // A present option without a value yields true and an empty value; a missing option leaves
    // value unchanged. Of an option given more than once, the first one given answers.
    bool GetCommandLineValue(const char* name, CString& value) const;
    bool GetCommandLineValue(const CString& name, CString& value) const;
    // The options as "--name" or "--name=\"\"" texts; values are never written out.
    CString& BuildCommandLineString(CString& out) const;

    const CVlmArray<SCommandLineOption>& GetOptions() const { return m_options; }

private:
    bool ParseText(const CString& text);
    void FinishOption(CString& name, CString& value);
    const SCommandLineOption* FindOption(const char* name, size_t length) const;

    CVlmArray<SCommandLineOption> m_options;
    int m_argumentCount = -1;
    std::vector<CString> m_arguments;
};

// The one command line of the process; null until CreateCommandLine runs.
extern CVlmCommandLine* g_commandLine;

// Replaces the process's command line by one parsed from the arguments; logs and answers false
// when parsing failed (the object stays installed, without options).
bool CreateCommandLine(int argc, char** argv);
// Destroys and deletes the process's command line.
void DeleteCommandLine();
