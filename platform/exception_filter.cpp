#include "platform/exception_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace
{
// A fault this close below the stack pointer is taken for running off the stack.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

std::atomic<UnhandledExceptionFilter> g_filter{nullptr};
// The thread whose crash is being handled; 0 before any crash.
std::atomic<int> g_handlingThread{0};
// The thread std::terminate ran on for an exception nothing caught: the abort it makes there is that
// crash, an abort on another thread meanwhile is not.
std::atomic<int> g_uncaughtExceptionThread{0};
// What each crash signal did before the filter was set, put back before the crash is raised again,
// so that a handler installed before ours still runs.
struct sigaction g_previousActions[sizeof(kCrashSignals) / sizeof(kCrashSignals[0])];
bool g_previousActionsKept = false;
SParkedCrash g_parkedCrashes[kMaxParkedCrashes];
std::atomic<size_t> g_parkedCount{0};

int CurrentThread()
{
    return int(syscall(SYS_gettid));
}

void WriteStandardError(const char* text)
{
    for (size_t size = strlen(text); size > 0;)
    {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= size_t(written);
    }
}

// The C++ library's own handler names the exception with the heap, which the crashed code may
// hold: a fixed line with a bare write, then the abort the crash handler reports.
[[noreturn]] void OnTerminate()
{
    if (std::current_exception())
    {
        g_uncaughtExceptionThread.store(CurrentThread());
        WriteStandardError("terminate called after throwing an exception nothing caught\n");
    }
    else
        WriteStandardError("terminate called without an active exception\n");
    abort();
}

void RestorePreviousActions()
{
    for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i)
    {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(kCrashSignals[i], g_previousActionsKept ? &g_previousActions[i] : &action, nullptr);
    }
}

// exit() on another thread while a crash is handled would end the process with its own code and
// tear down what the handler uses: it waits here until the handler's re-raise ends the process.
void ParkExitDuringCrash()
{
    const int handling = g_handlingThread.load();
    if (handling != 0 && handling != CurrentThread())
        for (;;)
            pause();
}

uintptr_t StackPointerOf(const ucontext_t* context)
{
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    return uintptr_t(context->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.sp);
#else
    return 0;
#endif
}

void* InstructionPointerOf(const ucontext_t* context)
{
#if defined(__x86_64__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

void OnCrashSignal(int signal, siginfo_t* info, void* rawContext)
{
    const ucontext_t* context = static_cast<const ucontext_t*>(rawContext);
    const uintptr_t stackPointer = context ? StackPointerOf(context) : 0;
    const uintptr_t fault = uintptr_t(info ? info->si_addr : nullptr);
    const bool nearStack = signal == SIGSEGV && stackPointer != 0 && fault <= stackPointer + 256 &&
                           fault + kStackOverflowReach >= stackPointer;

    const int self = CurrentThread();
    SExceptionRecord record;
    record.code = signal == SIGABRT && g_uncaughtExceptionThread.load() == self
                      ? kExceptionUncaughtCpp
                      : ExceptionCodeFromSignal(signal, info ? info->si_code : 0, nearStack);
    record.address = context ? InstructionPointerOf(context) : nullptr;
    record.faultAddress = info ? info->si_addr : nullptr;
    record.signal = signal;
    record.signalCode = info ? info->si_code : 0;
    SExceptionPointers pointers;
    pointers.record = &record;
    pointers.context = context;

    // One crash is handled, by the thread it happened on. A crash on another thread meanwhile waits
    // here, for the handling thread ends the process; a crash inside the handler ends it at once.
    int handling = 0;
    if (!g_handlingThread.compare_exchange_strong(handling, self))
    {
        if (handling != self)
        {
            // The dump would find this thread in here, on its alternate stack: it reads the state at
            // the fault instead, and with it the stack the thread crashed on.
            const size_t slot = g_parkedCount.fetch_add(1);
            if (slot < kMaxParkedCrashes)
            {
                g_parkedCrashes[slot].context = context;
                __atomic_store_n(&g_parkedCrashes[slot].threadId, uint32_t(self), __ATOMIC_RELEASE);
            }
            for (;;)
                pause();
        }
    }
    else if (UnhandledExceptionFilter filter = g_filter.load())
    {
        filter(&pointers);
    }
    // The signal is blocked until this handler returns; then the action that was there before ours
    // (the default one ends the process) takes it, for a fault of the hardware as for a sent signal.
    RestorePreviousActions();
    raise(signal);
}
} // namespace

UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter)
{
    UnhandledExceptionFilter previous = g_filter.exchange(filter);
    GiveNewThreadsSignalStacks(filter != nullptr);
    if (!filter)
    {
        RestorePreviousActions();
        return previous;
    }
    InstallAlternateSignalStack();
    std::set_terminate(&OnTerminate);
    static const bool exitParked = atexit(&ParkExitDuringCrash) == 0;
    (void)exitParked;
    for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i)
    {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = OnCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction replaced;
        sigaction(kCrashSignals[i], &action, &replaced);
        // Set again, ours is not what came before it.
        if (!g_previousActionsKept)
            g_previousActions[i] = replaced;
    }
    g_previousActionsKept = true;
    return previous;
}

bool IsCrashBeingHandled()
{
    return g_handlingThread.load() != 0;
}

uint32_t ExceptionCodeFromSignal(int signal, int signalCode, bool nearStackPointer)
{
    switch (signal)
    {
    case SIGSEGV:
        return nearStackPointer ? kExceptionStackOverflow : kExceptionAccessViolation;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kExceptionPrivInstruction
                                                                    : kExceptionIllegalInstruction;
    case SIGFPE:
        switch (signalCode)
        {
        case FPE_INTDIV:
            return kExceptionIntDivideByZero;
        case FPE_INTOVF:
            return kExceptionIntOverflow;
        case FPE_FLTDIV:
            return kExceptionFltDivideByZero;
        case FPE_FLTOVF:
            return kExceptionFltOverflow;
        case FPE_FLTUND:
            return kExceptionFltUnderflow;
        case FPE_FLTRES:
            return kExceptionFltInexactResult;
        default:
            return kExceptionFltInvalidOperation;
        }
    case SIGTRAP:
        return kExceptionBreakpoint;
    case SIGABRT:
        return kExceptionAbort;
    default:
        return 0;
    }
}

uintptr_t GetContextStackPointer(const void* context)
{
    return context ? StackPointerOf(static_cast<const ucontext_t*>(context)) : 0;
}

bool IsDebuggerPresent()
{
    // Read with bare system calls into the stack: the debug channel asks this while a crash is
    // written, when the crashed code may hold the allocator's or a stream's lock.
    const int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status < 0)
        return false;
    char text[4096];
    size_t size = 0;
    for (ssize_t got;
         size < sizeof(text) - 1 && (got = read(status, text + size, sizeof(text) - 1 - size)) != 0;)
    {
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        size += size_t(got);
    }
    close(status);
    text[size] = '\0';
    const char* tracer = strstr(text, "TracerPid:");
    if (!tracer)
        return false;
    for (tracer += 10; *tracer == ' ' || *tracer == '\t'; ++tracer)
    {
    }
    return *tracer >= '1' && *tracer <= '9';
}

const SParkedCrash* GetParkedCrashes()
{
    return g_parkedCrashes;
}

uint32_t GetCurrentThreadId()
{
    return uint32_t(syscall(SYS_gettid));
}

void CaptureCurrentException(uint32_t code, SExceptionRecord& record, SCapturedContext& storage,
                             SExceptionPointers& pointers)
{
    static_assert(sizeof(ucontext_t) <= sizeof(SCapturedContext::bytes), "context storage too small");
    ucontext_t* context = new (storage.bytes) ucontext_t;
    getcontext(context);
    record = SExceptionRecord();
    record.code = code;
    record.address = InstructionPointerOf(context);
    pointers.record = &record;
    pointers.context = context;
}
