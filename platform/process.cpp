#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int ForkBare()
{
    // clone with only the exit signal is fork without the C library's bookkeeping.
    return int(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
}

int ForkBareHelper()
{
    const int parent = int(getpid());
    const int child = ForkBare();
    // The parent may have gone before the child asked to go with it.
    if (child == 0 && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || int(getppid()) != parent))
        EndChildNow(1);
    return child;
}

void EndChildNow(int exitCode)
{
    syscall(SYS_exit_group, exitCode);
    for (;;)
    {
    }
}

namespace
{
// The fallback for kernels without close_range: as far as the descriptor limit goes.
constexpr unsigned kMaxDescriptorsClosedOneByOne = 65536;

// Makes a child made by ForkBare a program of its own before it runs another. Dispositions first:
// a fault from here on must not reach this process's crash handler, which a copy cannot run, and
// an ignored signal (a crash ignores SIGPIPE while it gives up the display) would outlive execve.
void DetachChild()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &action, nullptr);
    // The crashing thread may have blocked every signal; the mask outlives execve too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Out of this process's group, so a Ctrl+C in the game's terminal leaves the reporter alone.
    setsid();
    // Descriptors without close-on-exec (a library's, the game's own) are no business of the child.
    if (syscall(SYS_close_range, 3u, ~0u, 0) != 0)
    {
        rlimit limit;
        unsigned count = kMaxDescriptorsClosedOneByOne;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count)
            count = unsigned(limit.rlim_cur);
        for (unsigned file = 3; file < count; ++file)
            close(int(file));
    }
}
} // namespace

int StartProgramBare(const char* path, char* const argv[])
{
    const int child = ForkBare();
    if (child == 0)
    {
        DetachChild();
        execve(path, argv, environ);
        EndChildNow(127);
    }
    return child;
}

int WaitForChild(int id, int timeoutMilliseconds)
{
    if (id <= 0)
        return kChildWaitFailed;
    constexpr long kPollNanoseconds = 10 * 1000 * 1000;
    long waited = 0;
    int status = 0;
    for (;;)
    {
        const pid_t result = waitpid(id, &status, timeoutMilliseconds < 0 ? 0 : WNOHANG);
        if (result == id)
        {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? -WTERMSIG(status) : kChildWaitFailed;
        }
        if (result < 0 && errno != EINTR)
            return kChildWaitFailed;
        if (result == 0)
        {
            if (waited >= long(timeoutMilliseconds) * 1000 * 1000)
            {
                kill(id, SIGKILL);
                while (waitpid(id, &status, 0) < 0 && errno == EINTR)
                {
                }
                return kChildTimedOut;
            }
            const timespec pause = {0, kPollNanoseconds};
            nanosleep(&pause, nullptr);
            waited += kPollNanoseconds;
        }
    }
}
