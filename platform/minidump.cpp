#include "platform/minidump.h"

#include "platform/minidump_streams.h"
#include "platform/minidump_threads.h"
#include "platform/signal_safe_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)

// The dump runs after a crash anywhere, with any lock of the process perhaps held by the code that
// crashed: everything here is system calls into memory mapped for the dump. The work is done by a
// child process, a copy of this one, which stops the other threads with ptrace (the thread
// stopper), lays out the records (the streams), reads the memory from outside and writes the file.

namespace Minidump
{
namespace
{
// The child's own memory, reserved at the crash and touched only as far as it is used.
constexpr size_t kArenaBytes = size_t(96) << 20;
// Memory is copied from the process to the file through a buffer of this size.
constexpr size_t kCopyBytes = size_t(1) << 20;
constexpr uint64_t kPageBytes = 4096;
// After this the dump is given up, so the crash handler goes on with the rest of the report.
constexpr int kDumpMilliseconds = 10000;

class CDump
{
public:
    CDump(const SDumpJob& job, CArena& arena) : m_job(job), m_arena(arena) {}

    bool Write()
    {
        SThread* threads = m_arena.Take<SThread>(kMaxThreads);
        m_copy = m_arena.Take<unsigned char>(kCopyBytes);
        if (!threads || !m_copy)
            return false;
        // The threads first, so that the memory map and the memory are read as they stand still.
        CThreadStopper stopper(m_job.threads, threads, m_arena);
        const uint32_t threadCount = stopper.StopAll();
        __atomic_store_n(m_job.leftOut, stopper.LeftOut(), __ATOMIC_RELEASE);
        const bool built = BuildDumpStreams(m_job, m_arena, threads, threadCount, m_layout);
        __atomic_store_n(m_job.dataLeftOut, m_layout.dataBytesLeftOut, __ATOMIC_RELEASE);
        const bool written = built && !m_layout.image.Full() && WriteFile();
        stopper.LetAllGo();
        return written;
    }

private:
    bool WriteFile()
    {
        const int file =
            int(Sys(SYS_openat, AT_FDCWD, long(m_job.path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file < 0)
            return false;
        bool ok =
            WriteWhole(file, reinterpret_cast<const char*>(m_layout.image.Bytes()), m_layout.image.Size());
        for (uint32_t i = 0; ok && i < m_layout.rangeCount; ++i)
        {
            for (uint64_t address = m_layout.ranges[i].start; ok && address < m_layout.ranges[i].end;)
            {
                const size_t size = m_layout.ranges[i].end - address < kCopyBytes
                                        ? size_t(m_layout.ranges[i].end - address)
                                        : kCopyBytes;
                // A page that cannot be read (a mapping of a device) is kept as zeros.
                for (size_t done = 0; done < size;)
                {
                    const size_t got = ReadProcessMemory(m_job.threads.processId, address + done,
                                                         m_copy + done, size - done);
                    done += got;
                    if (got == 0)
                    {
                        const size_t skip = kPageBytes - ((address + done) & (kPageBytes - 1));
                        const size_t zeros = skip < size - done ? skip : size - done;
                        memset(m_copy + done, 0, zeros);
                        done += zeros;
                    }
                }
                BlankEnvironment(address, size);
                ok = WriteWhole(file, reinterpret_cast<const char*>(m_copy), size);
                address += size;
            }
        }
        return Sys(SYS_close, file) == 0 && ok;
    }

    // The environment's strings (a token, a password) are the player's, not the crash's: none of
    // their bytes leave the machine, wherever a range holds them (the main thread's stack does).
    void BlankEnvironment(uint64_t address, size_t size)
    {
        const uint64_t start = address > m_layout.environmentStart ? address : m_layout.environmentStart;
        const uint64_t end =
            address + size < m_layout.environmentEnd ? address + size : m_layout.environmentEnd;
        if (start < end)
            memset(m_copy + (start - address), 0, size_t(end - start));
    }

    const SDumpJob& m_job;
    CArena& m_arena;
    SDumpLayout m_layout = {};
    unsigned char* m_copy = nullptr;
};

// The child's whole life: its exit status is 0 when the dump was written.
int RunDumpChild(const SDumpJob& job)
{
    // Ends with the crashed process, and a fault of its own ends it alone.
    Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    struct SKernelAction
    {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        uint64_t mask;
    } defaultAction = {SIG_DFL, 0, nullptr, 0};
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT})
        Sys(SYS_rt_sigaction, signal, long(&defaultAction), 0, sizeof(defaultAction.mask));
    char started = 0;
    while (Sys(SYS_read, job.start, long(&started), 1) < 0 && errno == EINTR)
    {
    }
    CArena arena;
    if (!arena.Map(kArenaBytes))
        return 1;
    CDump dump(job, arena);
    return dump.Write() ? 0 : 1;
}

// The child's exit status, or -1 when it failed or ran out of time (and was ended).
int WaitForDumpChild(long child)
{
    for (int waited = 0;; ++waited)
    {
        int status = 0;
        const long got =
            Sys(SYS_wait4, child, long(&status), __WALL | (waited <= kDumpMilliseconds ? WNOHANG : 0), 0);
        if (got == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (got < 0 && errno != EINTR)
            return -1;
        if (waited == kDumpMilliseconds)
            Sys(SYS_kill, child, SIGKILL);
        else if (got == 0)
            SleepOneMillisecond();
    }
}
} // namespace
} // namespace Minidump

bool WriteProcessMiniDump(const char* path, uint32_t threadId, const SExceptionPointers* exception,
                          uint32_t dumpType, uint32_t* threadsLeftOut, uint64_t* dataBytesLeftOut)
{
    using namespace Minidump;
    if (threadsLeftOut)
        *threadsLeftOut = 0;
    if (dataBytesLeftOut)
        *dataBytesLeftOut = 0;
    if (!path || !*path)
        return false;
    SDumpJob job = {};
    job.path = path;
    job.threads.processId = uint32_t(Sys(SYS_getpid));
    job.threads.crashThread = threadId;
    job.threads.parked = GetParkedCrashes();
    job.record = exception ? exception->record : nullptr;
    job.dumpType = dumpType;
    ucontext_t now;
    if (exception && exception->context)
        job.threads.context = static_cast<const ucontext_t*>(exception->context);
    else if (threadId == GetCurrentThreadId())
    {
        memset(&now, 0, sizeof(now));
        if (getcontext(&now) == 0)
            job.threads.context = &now;
    }

    // The child tells through a page it shares with this process what it left out.
    const long shared =
        Sys(SYS_mmap, 0, long(kPageBytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == -1)
        return false;
    job.leftOut = reinterpret_cast<uint32_t*>(shared);
    *job.leftOut = 0;
    job.dataLeftOut = reinterpret_cast<uint64_t*>(shared + 8);
    *job.dataLeftOut = 0;
    int start[2];
    if (Sys(SYS_pipe2, long(start), O_CLOEXEC) != 0)
    {
        Sys(SYS_munmap, shared, long(kPageBytes));
        return false;
    }
    // A copy of the process without a signal at its end, so that no other waiter of the process
    // (one that waits for any child) takes its exit status.
    const long child = Sys(SYS_clone, 0, 0, 0, 0, 0);
    if (child == 0)
    {
        Sys(SYS_close, start[1]);
        job.start = start[0];
        Sys(SYS_exit_group, RunDumpChild(job));
    }
    Sys(SYS_close, start[0]);
    if (child < 0)
    {
        Sys(SYS_close, start[1]);
        Sys(SYS_munmap, shared, long(kPageBytes));
        return false;
    }
    // Under the kernel's restricted ptrace scope only a process named here may trace this one.
    Sys(SYS_prctl, PR_SET_PTRACER, child);
    const char go = 1;
    WriteWhole(start[1], &go, 1);
    Sys(SYS_close, start[1]);
    const int status = WaitForDumpChild(child);
    Sys(SYS_prctl, PR_SET_PTRACER, 0);
    if (threadsLeftOut)
        *threadsLeftOut = __atomic_load_n(job.leftOut, __ATOMIC_ACQUIRE);
    if (dataBytesLeftOut)
        *dataBytesLeftOut = __atomic_load_n(job.dataLeftOut, __ATOMIC_ACQUIRE);
    Sys(SYS_munmap, shared, long(kPageBytes));
    return status == 0;
}

#else

bool WriteProcessMiniDump(const char*, uint32_t, const SExceptionPointers*, uint32_t,
                          uint32_t* threadsLeftOut, uint64_t* dataBytesLeftOut)
{
    if (threadsLeftOut)
        *threadsLeftOut = 0;
    if (dataBytesLeftOut)
        *dataBytesLeftOut = 0;
    return false;
}

#endif
