#include "platform/process.h"

#include "platform/exception_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

bool StartProcess(const std::vector<std::string>& args, SProcess* process, EProcessOutput output)
{
    if (args.empty() || args[0].empty())
        return false;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == PROCESS_OUTPUT_DISCARDED)
    {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int failure = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        return false;
    if (process)
        process->id = pid;
    return true;
}

std::vector<std::string> SplitCommandText(const std::string& command)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : command)
    {
        if (c == '"')
        {
            quoted = !quoted;
            inArgument = true;
        }
        else if (!quoted && (c == ' ' || c == '\t'))
        {
            if (inArgument)
                args.push_back(current);
            current.clear();
            inArgument = false;
        }
        else
        {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

bool StartCommandText(const std::string& command, SProcess* process)
{
    return StartProcess(SplitCommandText(command), process);
}

int WaitForProcess(const SProcess& process)
{
    if (process.id <= 0)
        return -1;
    int status = 0;
    pid_t result;
    do
        result = waitpid(process.id, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void ExitProcessWithCode(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

bool LaunchCommandText(const std::string& command)
{
    SProcess process;
    if (!StartCommandText(command, &process))
        return false;
    std::thread(
        [process]
        {
            // A crash on this thread must reach the crash handler like one on any other.
            CThreadSignalStack signalStack;
            WaitForProcess(process);
        })
        .detach();
    return true;
}

int ForkBare()
{
    // clone with only the exit signal is fork without the C library's bookkeeping.
    return int(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
}

void EndChildNow(int exitCode)
{
    syscall(SYS_exit_group, exitCode);
    for (;;)
    {
    }
}

int StartProgramBare(const char* path, char* const argv[])
{
    const int child = ForkBare();
    if (child == 0)
    {
        execve(path, argv, environ);
        EndChildNow(127);
    }
    return child;
}

int WaitForChild(int id, int timeoutMilliseconds)
{
    if (id <= 0)
        return -1;
    constexpr long kPollNanoseconds = 10 * 1000 * 1000;
    long waited = 0;
    int status = 0;
    for (;;)
    {
        const pid_t result = waitpid(id, &status, timeoutMilliseconds < 0 ? 0 : WNOHANG);
        if (result == id)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (result < 0 && errno != EINTR)
            return -1;
        if (result == 0)
        {
            if (waited >= long(timeoutMilliseconds) * 1000 * 1000)
            {
                kill(id, SIGKILL);
                while (waitpid(id, &status, 0) < 0 && errno == EINTR)
                {
                }
                return -1;
            }
            const timespec pause = {0, kPollNanoseconds};
            nanosleep(&pause, nullptr);
            waited += kPollNanoseconds;
        }
    }
}
