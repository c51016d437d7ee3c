#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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
    std::thread([process] { WaitForProcess(process); }).detach();
    return true;
}
