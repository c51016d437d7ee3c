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

// For a crashing process, where the crashed code may hold the allocator's lock or another: the
// calls below take no lock and allocate nothing.
//
// A copy of this process made with the bare system call: no fork handlers run and no lock of the
// process is taken. Returns 0 in the child, which holds only the calling thread and must end with
// EndChildNow; the child's id in the parent; -1 on failure.
int ForkBare();
// A ForkBare copy for work done on a crash's behalf: the system ends it when the thread that made
// it ends, so it never outlives the crashed process.
int ForkBareHelper();
// Ends a child made by ForkBare at once: no exit handlers, no stream flushing.
[[noreturn]] void EndChildNow(int exitCode);
// Starts the program at the path (no PATH search) with the null-terminated argument vector and the
// environment of this process, as a program of its own: in a session of its own (a Ctrl+C meant for
// this process does not reach it), with every signal's default action and none blocked, and no
// descriptor of this process above standard error. The child's id, or -1. When the system refused to
// run the program (no execute permission, a file system mounted without it, an interpreter or
// loader that is missing), -1 and its errno in execError, which is 0 otherwise.
int StartProgramBare(const char* path, char* const argv[], int* execError = nullptr);
// The exit code of a program the system's loader could not start (a library it needs is missing),
// as of one whose exec failed.
constexpr int kProgramNotLoaded = 127;

// What WaitForChild answers besides an exit code (0 to 255): a signal that ended the child is given
// as its number negated (-SIGSEGV), and these two as themselves.
constexpr int kChildTimedOut = -1000;
constexpr int kChildWaitFailed = -1001;
// Waits for the child to end; after timeoutMilliseconds (negative: never) it is killed, reaped (given
// up on when it cannot be within a second) and kChildTimedOut answered. Its exit code, minus the signal that
// ended it, or kChildWaitFailed when it is no child of this process.
int WaitForChild(int id, int timeoutMilliseconds);
