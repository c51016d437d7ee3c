// Processes: starting a program from an argument vector or a command text, waiting for it, and
// ending this process at once.
#pragma once

#include <string>
#include <vector>

struct SProcess
{
    int id = -1;
};

// Where a started program's standard output and error go.
enum EProcessOutput
{
    PROCESS_OUTPUT_INHERITED,
    // To /dev/null: for a helper whose own chatter must not reach the user's terminal.
    PROCESS_OUTPUT_DISCARDED,
};

// Starts the program args[0] (looked up in PATH when it holds no slash) with the arguments as
// given; no shell ever sees them. False when args is empty or the program cannot be started.
bool StartProcess(const std::vector<std::string>& args, SProcess* process,
                  EProcessOutput output = PROCESS_OUTPUT_INHERITED);

// Splits a command text into arguments: blanks and tabs separate them, and a pair of double
// quotes keeps the text between them together (the quotes themselves are dropped).
std::vector<std::string> SplitCommandText(const std::string& command);

// Starts a command given as one text, split with SplitCommandText.
bool StartCommandText(const std::string& command, SProcess* process);

// Waits until the process ends and returns its exit code; -1 when it cannot be waited for or
// did not end normally.
int WaitForProcess(const SProcess& process);

// Ends the process at once with the exit code, after flushing the standard streams. Static
// destructors and exit handlers do not run, as for a fatal start-up failure.
[[noreturn]] void ExitProcessWithCode(int exitCode);

// Starts a command given as one text and forgets it, as a launcher does: nobody waits for the
// program, and it is reaped in the background when it ends. False when it could not be started.
bool LaunchCommandText(const std::string& command);
