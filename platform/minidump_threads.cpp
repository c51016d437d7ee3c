/*
 * Builds a list of register snapshots for a process's threads by walking its task folder under
 * /proc, attaching to each thread through ptrace and reading it once it has stopped. StopAll works
 * in passes over one array: seize and interrupt, wait, squeeze out unusable entries, then replace
 * the registers of threads that crashed meanwhile with those they published. LetAllGo walks the
 * same array, so it comes after StopAll and after the last use of the stopped threads. Scratch
 * space comes from the stack and the arena, not the heap.
 */
#include "platform/minidump_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#if defined(__x86_64__)

namespace Minidump
{
void ProcPath(char (&out)[64], uint32_t pid, const char* name)
{
    char digits[12];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse: 4021 is stored as 1, 2, 0, 4.
    // Testing after the step lets 0 still give one digit.
    do
    {
        digits[count++] = char('0' + pid % 10);
        pid /= 10;
    } while (pid);
    size_t at = 0;
    for (const char* c = "/proc/"; *c; ++c)
        out[at++] = *c;
    while (count)
        out[at++] = digits[--count];
    out[at++] = '/';
    // The last byte stays free for the terminator, so a name too long for the buffer is cut.
    for (const char* c = name; *c && at + 1 < sizeof(out); ++c)
        out[at++] = *c;
    out[at] = 0;
}

// Moves the caller's pointer past the digits, so what it points at afterwards tells whether the
// whole text was a number: "12a" gives 12 and leaves "a".
uint32_t ParseDecimal(const char*& text)
{
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + uint32_t(*text++ - '0');
    return value;
}

// The count may be short when only part of the range is readable, so callers compare it with the
// size they asked for. The fallback uses the same system call on the own process, which reports an
// unmapped address as an error where a plain copy would fault.
size_t ReadProcessMemory(uint32_t processId, uint64_t address, void* buffer, size_t size)
{
    iovec local = {buffer, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    long got = Sys(SYS_process_vm_readv, processId, long(&local), 1, long(&remote), 1, 0);
    // Refused (the kernel's ptrace scope, a container's rules) or failed for any other reason.
    if (got <= 0)
        got = Sys(SYS_process_vm_readv, Sys(SYS_getpid), long(&local), 1, long(&remote), 1, 0);
    return got > 0 ? size_t(got) : 0;
}

namespace
{
// The signal frame the kernel wrote may lie where instrumented frames have run before.
__attribute__((no_sanitize("address"))) void RegistersFromContext(const ucontext_t& context, SRegisters& out)
{
    const greg_t* registers = context.uc_mcontext.gregs;
    // Entry i names the place in the kernel's array of the register the dump keeps at i, so entry
    // 4 (kRsp) is REG_RSP.
    const int order[kRegisterCount] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                       REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (int i = 0; i < kRegisterCount; ++i)
        out.values[i] = uint64_t(registers[order[i]]);
    out.flags = uint32_t(registers[REG_EFL]);
    // One word holds cs, gs and fs, and ss where the kernel saved it.
    const uint64_t packed = uint64_t(registers[REG_CSGSFS]);
    // A word of 0x002B000000000033 gives cs 0x33, gs 0, fs 0 and ss 0x2B. The context has no ds or
    // es, so slots 1 and 2 keep what the caller had there.
    out.segments[0] = uint16_t(packed);
    out.segments[4] = uint16_t(packed >> 16);
    out.segments[3] = uint16_t(packed >> 32);
    constexpr unsigned long kSignalContextHasSs = 0x2;
    out.segments[5] = context.uc_flags & kSignalContextHasSs ? uint16_t(packed >> 48) : 0;
    if (const volatile unsigned char* fpu =
            reinterpret_cast<const volatile unsigned char*>(context.uc_mcontext.fpregs))
    {
        // Volatile byte reads keep the loop from becoming a memcpy call, which the address
        // sanitizer would check despite the exemption of this function.
        for (size_t i = 0; i < sizeof(out.floatSave); ++i)
            out.floatSave[i] = fpu[i];
        out.mxcsr = context.uc_mcontext.fpregs->mxcsr;
        out.hasFloat = true;
    }
}

// The thread must be in a ptrace stop. Only the general registers decide the result; without the
// floating-point state hasFloat just stays as it was.
bool RegistersFromThread(uint32_t thread, SRegisters& out)
{
    user_regs_struct registers;
    if (Sys(SYS_ptrace, PTRACE_GETREGS, thread, 0, long(&registers)) != 0)
        return false;
    const uint64_t values[kRegisterCount] = {
        registers.rax, registers.rcx, registers.rdx, registers.rbx, registers.rsp, registers.rbp,
        registers.rsi, registers.rdi, registers.r8,  registers.r9,  registers.r10, registers.r11,
        registers.r12, registers.r13, registers.r14, registers.r15, registers.rip};
    memcpy(out.values, values, sizeof(values));
    out.flags = uint32_t(registers.eflags);
    const uint64_t segments[6] = {registers.cs, registers.ds, registers.es,
                                  registers.fs, registers.gs, registers.ss};
    for (int i = 0; i < 6; ++i)
        out.segments[i] = uint16_t(segments[i]);
    user_fpregs_struct fpu;
    static_assert(sizeof(fpu) == sizeof(out.floatSave), "the floating-point state is the FXSAVE area");
    if (Sys(SYS_ptrace, PTRACE_GETFPREGS, thread, 0, long(&fpu)) == 0)
    {
        memcpy(out.floatSave, &fpu, sizeof(fpu));
        out.mxcsr = fpu.mxcsr;
        out.hasFloat = true;
    }
    return true;
}

// The state a parked thread published at its fault, read from the process as it is now (the
// thread may have parked after this copy of it was made).
bool RegistersFromParkedContext(uint32_t processId, const void* address, SRegisters& out)
{
    alignas(16) unsigned char bytes[sizeof(ucontext_t)];
    // Nothing is written to the output before this read has succeeded in full, so the caller's
    // earlier registers survive a failure.
    if (ReadProcessMemory(processId, uint64_t(uintptr_t(address)), bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    ucontext_t* context = reinterpret_cast<ucontext_t*>(bytes);
    struct _libc_fpstate fpu;
    const bool hasFloat = context->uc_mcontext.fpregs &&
                          ReadProcessMemory(processId, uint64_t(uintptr_t(context->uc_mcontext.fpregs)), &fpu,
                                            sizeof(fpu)) == sizeof(fpu);
    // The copied context still points into the other process, so the pointer is turned to the
    // local copy before it is followed. Null makes the floating-point fields keep their earlier
    // values.
    context->uc_mcontext.fpregs = hasFloat ? &fpu : nullptr;
    RegistersFromContext(*context, out);
    return true;
}
} // namespace

uint32_t CThreadStopper::StopAll()
{
    // Every thread is interrupted first and then all are waited for together, so that one stuck in
    // the kernel costs the others nothing.
    char path[64];
    ProcPath(path, m_job.processId, "task");
    bool crashThreadListed = false;
    const int folder = int(Sys(SYS_openat, AT_FDCWD, long(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    unsigned char* entries = m_arena.Take<unsigned char>(64 * 1024);
    for (long size;
         folder >= 0 && entries && (size = Sys(SYS_getdents64, folder, long(entries), 64 * 1024)) > 0;)
    {
        for (long at = 0; at < size;)
        {
            const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
            // Records vary in length, so the step is taken before any of the branches below can
            // skip the entry.
            at += entry->d_reclen;
            const char* name = entry->d_name;
            const uint32_t id = ParseDecimal(name);
            // "." and ".." parse to 0 and are skipped here.
            if (id == 0 || *name)
                continue;
            if (m_count == kMaxThreads)
            {
                ++m_leftOut;
                continue;
            }
            SThread& thread = m_threads[m_count];
            // The slot may hold leftovers of a thread given up below, since m_count moves on only
            // for those kept.
            thread = SThread();
            thread.id = id;
            // The crashed thread is never seized, so the wait and detach steps pass over it.
            if (id == m_job.crashThread && m_job.context)
            {
                RegistersFromContext(*m_job.context, thread.registers);
                thread.hasRegisters = true;
                crashThreadListed = true;
            }
            else if (Sys(SYS_ptrace, PTRACE_SEIZE, id, 0, 0) != 0)
            {
                // Gone meanwhile, or ptrace refused (the kernel's scope, a tracer of its own).
                if (errno != ESRCH)
                    ++m_leftOut;
                continue;
            }
            else if (Sys(SYS_ptrace, PTRACE_INTERRUPT, id, 0, 0) != 0)
            {
                Sys(SYS_ptrace, PTRACE_DETACH, id, 0, 0);
                if (errno != ESRCH)
                    ++m_leftOut;
                continue;
            }
            else
                thread.seized = true;
            ++m_count;
        }
    }
    if (folder >= 0)
        Sys(SYS_close, folder);

    // Each round polls all threads without blocking, then sleeps a millisecond, so the limit of
    // 1000 bounds the whole wait and not each thread's.
    for (int waited = 0;; ++waited)
    {
        bool waiting = false;
        for (uint32_t i = 0; i < m_count; ++i)
        {
            SThread& thread = m_threads[i];
            if (!thread.seized || thread.stopped || thread.gone)
                continue;
            int status = 0;
            // __WALL is needed to wait for threads made by clone that do not signal their end with
            // SIGCHLD.
            const long got = Sys(SYS_wait4, thread.id, long(&status), __WALL | WNOHANG, 0);
            if (got == long(thread.id) && WIFSTOPPED(status))
            {
                thread.stopped = true;
                // The bits above 16 hold the ptrace event. A stop without PTRACE_EVENT_STOP is
                // taken as a signal that came first, kept so that detaching can deliver it.
                if ((status >> 16) != PTRACE_EVENT_STOP)
                    thread.pendingSignal = WSTOPSIG(status);
            }
            else if (got == long(thread.id) || (got < 0 && errno != EINTR))
                thread.gone = true;
            else
                waiting = true;
        }
        if (!waiting || waited >= kThreadStopMilliseconds)
            break;
        SleepOneMillisecond();
    }

    // Closes the gaps in place: of three threads with the second not stopped, the third moves to
    // slot 1 and the count becomes 2. The write index never passes the read index, so no unread
    // entry is overwritten.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i)
    {
        SThread thread = m_threads[i];
        if (thread.seized && !thread.stopped)
        {
            // Stuck in the kernel, or ended while it was being stopped.
            if (!thread.gone)
                ++m_leftOut;
            continue;
        }
        if (thread.seized)
            thread.hasRegisters = RegistersFromThread(thread.id, thread.registers);
        m_threads[kept++] = thread;
    }
    m_count = kept;

    // The crashed thread is in the dump even when the listing missed it.
    if (!crashThreadListed && m_job.context && m_count < kMaxThreads)
    {
        SThread& thread = m_threads[m_count++];
        thread = SThread();
        thread.id = m_job.crashThread;
        RegistersFromContext(*m_job.context, thread.registers);
        thread.hasRegisters = true;
    }

    // A thread that crashed while the crash was handled waits in the handler: its registers are
    // those at its own fault, so its stack is the one it crashed on.
    SParkedCrash parked[kMaxParkedCrashes];
    if (m_job.parked && ReadProcessMemory(m_job.processId, uint64_t(uintptr_t(m_job.parked)), parked,
                                          sizeof(parked)) == sizeof(parked))
    {
        // A zero threadId skips the slot, and the main crashed thread keeps the context it already
        // has. When a published context cannot be read, the registers from ptrace stay valid.
        for (const SParkedCrash& crash : parked)
            for (uint32_t i = 0; i < m_count && crash.threadId; ++i)
                if (m_threads[i].id == crash.threadId && m_threads[i].id != m_job.crashThread)
                    m_threads[i].hasRegisters =
                        RegistersFromParkedContext(m_job.processId, crash.context, m_threads[i].registers) ||
                        m_threads[i].hasRegisters;
    }
    return m_count;
}

void CThreadStopper::LetAllGo()
{
    for (uint32_t i = 0; i < m_count; ++i)
    {
        SThread& thread = m_threads[i];
        // Detaching hands over the pending signal, or none when it is 0. Clearing the flag makes a
        // second call do nothing.
        if (thread.stopped)
            Sys(SYS_ptrace, PTRACE_DETACH, thread.id, 0, thread.pendingSignal);
        thread.stopped = false;
    }
}
} // namespace Minidump

#endif
