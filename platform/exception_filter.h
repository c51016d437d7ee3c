// The unhandled-exception filter: crash signals caught on an alternate stack and handed to one
// process-wide filter as an exception record, the way the engine's crash handler expects them.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes the crash signals are reported with.
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
// An abort (Windows raises this fatal-application-exit code for it).
constexpr uint32_t kExceptionAbort = 0x40000015;
// A C++ exception nothing caught: std::terminate ended the program.
constexpr uint32_t kExceptionUncaughtCpp = 0xE06D7363;

// What the filter learns about one crash.
struct SExceptionRecord
{
    uint32_t code = 0;
    // The instruction that faulted.
    void* address = nullptr;
    // The address the faulting access touched, where the signal tells one.
    void* faultAddress = nullptr;
    int signal = 0;
    // The signal's si_code: how the fault came about, or who sent the signal.
    int signalCode = 0;
};

struct SExceptionPointers
{
    SExceptionRecord* record = nullptr;
    // The processor state at the fault (the system's ucontext_t), or null.
    const void* context = nullptr;
};

// A thread that crashed while another crash was being handled: it waits on its alternate stack
// until the process ends with the first crash, and publishes here its state at its own fault for
// the dump. The id is written last, once the state is in place.
struct SParkedCrash
{
    uint32_t threadId;
    const void* context;
};
constexpr size_t kMaxParkedCrashes = 16;
// The table of parked crashes, kMaxParkedCrashes entries; unused ones have the id 0.
const SParkedCrash* GetParkedCrashes();

// The filter's answer that lets the system go on with its default handling (ending the process).
constexpr long kExceptionContinueSearch = 0;

typedef long (*UnhandledExceptionFilter)(SExceptionPointers* exception);

// Sets the filter that crash signals (segmentation fault, bus error, illegal instruction,
// arithmetic fault, trap, abort) are handed to, and gives the calling thread, and every thread made
// from then on, an alternate signal stack so that a stack overflow can still be handled. An abort
// that std::terminate makes for an uncaught C++ exception is reported as one. The filter runs on the
// crashing thread, on its alternate stack, once: a later crash (one inside the filter too) gets the
// default handling. Returns the previous filter. A null filter puts back the signal actions that
// were there before the first filter (the default handling, unless a handler was installed before
// ours), as the crash's own re-raise does once the filter has run, and new threads get no stack.
// exit() on another thread while a crash is handled waits until the crash ends the process.
UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter);

// True from the moment a crash signal reached the filter: the process is ending by it.
bool IsCrashBeingHandled();

// Gives the calling thread its own alternate signal stack (1 MiB above a guard page), freed when the
// thread ends; true when it has one that large, its own or another's.
bool InstallAlternateSignalStack();
// From now on (or no longer) every new thread gets one before its own code runs: thread creation
// (pthread_create, which std::thread and SDL's threads call) is taken over for it. Threads made
// before keep what they have.
void GiveNewThreadsSignalStacks(bool give);

// The exception code a crash signal is reported with, from its number, its si_code and whether
// the faulting address lies just below the stack pointer (a stack overflow).
uint32_t ExceptionCodeFromSignal(int signal, int signalCode, bool nearStackPointer);

// The stack pointer held in a processor state (the system's ucontext_t); 0 where unknown.
uintptr_t GetContextStackPointer(const void* context);

// True when a debugger (a tracer) is attached to the process.
bool IsDebuggerPresent();

// The system's identifier of the calling thread.
uint32_t GetCurrentThreadId();

// Fills a record and the current processor state as if the calling code had just faulted with
// the code; for writing a dump of the running process. The context storage is the caller's.
struct SCapturedContext
{
    alignas(16) unsigned char bytes[1024];
};
void CaptureCurrentException(uint32_t code, SExceptionRecord& record, SCapturedContext& storage,
                             SExceptionPointers& pointers);
