#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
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
// The descriptor kept is the one the exec's failure is told over (-1 for none).
void DetachChild(int kept)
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
    const bool closed = kept >= 3 ? syscall(SYS_close_range, 3u, unsigned(kept) - 1, 0) == 0 &&
                                        syscall(SYS_close_range, unsigned(kept) + 1, ~0u, 0) == 0
                                  : syscall(SYS_close_range, 3u, ~0u, 0) == 0;
    if (!closed)
    {
        rlimit limit;
        unsigned count = kMaxDescriptorsClosedOneByOne;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count)
            count = unsigned(limit.rlim_cur);
        for (unsigned file = 3; file < count; ++file)
            if (int(file) != kept)
                close(int(file));
    }
}

// How long the parent waits to hear whether the exec took; a program that takes longer to be
// loaded has started as far as the parent can tell.
constexpr int kExecReportMilliseconds = 5000;
} // namespace

int StartProgramBare(const char* path, char* const argv[], int* execError)
{
    if (execError)
        *execError = 0;
    // The exec's failure comes back over a pipe whose end the child holds: a successful exec closes
    // it unread, a failed one writes its errno first.
    int report[2] = {-1, -1};
    const bool reporting = syscall(SYS_pipe2, report, O_CLOEXEC) == 0;
    const int child = ForkBare();
    if (child == 0)
    {
        DetachChild(reporting ? report[1] : -1);
        execve(path, argv, environ);
        const int error = errno;
        if (reporting)
            (void)!write(report[1], &error, sizeof(error));
        EndChildNow(kProgramNotLoaded);
    }
    if (!reporting)
        return child;
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    pollfd ready = {report[0], POLLIN, 0};
    if (child > 0 && poll(&ready, 1, kExecReportMilliseconds) == 1)
        while ((got = read(report[0], &error, sizeof(error))) < 0 && errno == EINTR)
        {
        }
    close(report[0]);
    if (got != ssize_t(sizeof(error)))
        return child;
    WaitForChild(child, kExecReportMilliseconds);
    if (execError)
        *execError = error;
    return -1;
}

int WaitForChild(int id, int timeoutMilliseconds)
{
    if (id <= 0)
        return kChildWaitFailed;
    constexpr long kPollNanoseconds = 10 * 1000 * 1000;
    constexpr long kReapAfterKillMilliseconds = 1000;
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
                // Reaped within a bound: a child stuck in the kernel, or one another process traces
                // (whose end only that tracer sees), could keep the caller for ever.
                for (long reaping = 0; reaping < kReapAfterKillMilliseconds * 1000 * 1000;
                     reaping += kPollNanoseconds)
                {
                    const pid_t reaped = waitpid(id, &status, WNOHANG);
                    if (reaped == id || (reaped < 0 && errno != EINTR))
                        break;
                    const timespec pause = {0, kPollNanoseconds};
                    nanosleep(&pause, nullptr);
                }
                return kChildTimedOut;
            }
            const timespec pause = {0, kPollNanoseconds};
            nanosleep(&pause, nullptr);
            waited += kPollNanoseconds;
        }
    }
}
