// The minidump's thread stopper: every thread of the process but the crashed one stopped through
// ptrace from the dump's child and its registers read, and all let go once the dump is written;
// with the few system-call helpers and the child's memory that the dump's parts share.
#pragma once

#include "platform/bare_syscall.h"
#include "platform/exception_filter.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace Minidump
{
constexpr uint32_t kMaxThreads = 4096;
// Threads that have not stopped within this time in all (stuck in the kernel) are left out.
constexpr int kThreadStopMilliseconds = 1000;
// Registers in the order of the context record: Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R8 to R15,
// then Rip.
constexpr int kRegisterCount = 17;
constexpr int kRsp = 4;

inline void SleepOneMillisecond()
{
    const timespec time = {0, 1000 * 1000};
    Sys(SYS_nanosleep, long(&time), 0);
}

// The child's own memory, reserved at the crash and touched only as far as it is used.
class CArena
{
public:
    ~CArena()
    {
        if (m_base)
            Sys(SYS_munmap, long(m_base), long(m_size));
    }
    bool Map(size_t size)
    {
        const long memory = Sys(SYS_mmap, 0, long(size), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == -1)
            return false;
        m_base = reinterpret_cast<unsigned char*>(memory);
        m_size = size;
        return true;
    }
    // Zeroed memory for plain records; null when the arena is used up.
    template <class T>
    T* Take(size_t count)
    {
        const size_t at = (m_used + 15) & ~size_t(15);
        if (!m_base || at > m_size || count * sizeof(T) > m_size - at)
            return nullptr;
        m_used = at + count * sizeof(T);
        return reinterpret_cast<T*>(m_base + at);
    }

private:
    unsigned char* m_base = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

// "/proc/<pid>/<name>"
void ProcPath(char (&out)[64], uint32_t pid, const char* name);
uint32_t ParseDecimal(const char*& text);

struct SRegisters
{
    uint64_t values[kRegisterCount];
    uint32_t flags;
    uint32_t mxcsr;
    // cs, ds, es, fs, gs, ss
    uint16_t segments[6];
    bool hasFloat;
    unsigned char floatSave[512];
};

struct SThread
{
    uint32_t id;
    // Seized by the child, then stopped, and let go when the dump is written; or gone meanwhile.
    bool seized;
    bool stopped;
    bool gone;
    // False for a thread listed with its id alone.
    bool hasRegisters;
    // A signal that reached the thread while it was being stopped, given back when it is let go.
    int pendingSignal;
    SRegisters registers;
    uint64_t stackStart;
    uint64_t stackEnd;
    uint32_t recordAt;
};

// Copies the process's memory: from the process as it stands now, or, where that is refused or
// fails, from the dump's child, a copy of it that holds the memory as it was at the crash.
size_t ReadProcessMemory(uint32_t processId, uint64_t address, void* buffer, size_t size);

// What the dump knows of the process's threads before it stops them.
struct SThreadJob
{
    uint32_t processId;
    uint32_t crashThread;
    // The crashed thread's state; null when there is none (the calling thread is then stopped too).
    const ucontext_t* context;
    // The table of threads that crashed while another crash was handled (in the process, read
    // live): each waits on its alternate stack, its state at its fault published there.
    const SParkedCrash* parked;
};

class CThreadStopper
{
public:
    CThreadStopper(const SThreadJob& job, SThread* threads, CArena& arena)
        : m_job(job), m_threads(threads), m_arena(arena)
    {
    }

    // Stops every thread but the crashed one (interrupted all at once, then waited for together
    // within one budget) and reads its registers. A thread whose registers cannot be read is
    // listed with its id alone; one that cannot be stopped is left out and counted. The number of
    // threads listed.
    uint32_t StopAll();
    void LetAllGo();
    uint32_t LeftOut() const { return m_leftOut; }

private:
    const SThreadJob& m_job;
    SThread* m_threads;
    CArena& m_arena;
    uint32_t m_count = 0;
    uint32_t m_leftOut = 0;
};
} // namespace Minidump
