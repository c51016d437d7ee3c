#include "platform/stack_walker.h"

#include "platform/bare_syscall.h"
#include "platform/debug_output.h"
#include "platform/signal_safe_text.h"

#include "platform/elf_symbols.h"
#include "platform/frame_unwinder.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace
{
void CopyText(char* target, const char* source)
{
    CFixedText text(target, StackWalker::kMaxNameLength);
    text.Append(source ? source : "");
}

// Reads the common C++ names without the run-time library's demangler, which allocates (a crash may
// hold the allocator's lock): plain and nested function names, constructors, destructors and
// parameters of built-in, class, pointer, reference, const and volatile types. Anything else
// (templates, substitutions, lambdas, clones) is refused, and the caller keeps the name as the
// linker has it.
class CNameReader
{
public:
    CNameReader(const char* mangled, CFixedText& out) : m_at(mangled), m_out(out) {}

    bool Read()
    {
        if (m_at[0] != '_' || m_at[1] != 'Z')
            return false;
        m_at += 2;
        if (!ReadName())
            return false;
        const bool constMember = m_constMember;
        if (*m_at == 0)
            return !m_out.Overflowed();
        m_out.Append('(');
        if (m_at[0] == 'v' && m_at[1] == 0)
            ++m_at;
        for (bool first = true; *m_at; first = false)
        {
            if (!first)
                m_out.Append(", ");
            if (!ReadType())
                return false;
        }
        m_out.Append(')');
        if (constMember)
            m_out.Append(" const");
        return !m_out.Overflowed();
    }

private:
    bool ReadSourceName(bool write = true)
    {
        size_t length = 0;
        if (*m_at < '0' || *m_at > '9')
            return false;
        while (*m_at >= '0' && *m_at <= '9')
            length = length * 10 + size_t(*m_at++ - '0');
        if (strnlen(m_at, length) < length)
            return false;
        m_last = m_at;
        m_lastLength = length;
        if (write)
        {
            if (length == 12 && strncmp(m_at, "_GLOBAL__N_1", 12) == 0)
                m_out.Append("(anonymous namespace)");
            else
                m_out.Append(m_at, length);
        }
        m_at += length;
        return true;
    }

    bool ReadUnqualified()
    {
        if (m_at[0] == 'C' && m_at[1] >= '1' && m_at[1] <= '3' && m_last)
        {
            m_out.Append(m_last, m_lastLength);
            m_at += 2;
            return true;
        }
        if (m_at[0] == 'D' && m_at[1] >= '0' && m_at[1] <= '2' && m_last)
        {
            m_out.Append('~').Append(m_last, m_lastLength);
            m_at += 2;
            return true;
        }
        return ReadSourceName();
    }

    bool ReadName()
    {
        if (m_at[0] == 'S' && m_at[1] == 't')
        {
            m_at += 2;
            m_out.Append("std::");
            return ReadUnqualified();
        }
        if (*m_at != 'N')
            return ReadUnqualified();
        ++m_at;
        bool constMember = false;
        if (*m_at == 'K')
            constMember = true, ++m_at;
        if (m_at[0] == 'S' && m_at[1] == 't')
            m_at += 2, m_out.Append("std::");
        for (bool first = true; *m_at != 'E'; first = false)
        {
            if (*m_at == 0)
                return false;
            if (!first)
                m_out.Append("::");
            if (!ReadUnqualified())
                return false;
        }
        ++m_at;
        m_constMember = constMember;
        return true;
    }

    bool ReadType()
    {
        static const struct
        {
            char code;
            const char* name;
        } builtins[] = {{'v', "void"},
                        {'b', "bool"},
                        {'c', "char"},
                        {'a', "signed char"},
                        {'h', "unsigned char"},
                        {'s', "short"},
                        {'t', "unsigned short"},
                        {'i', "int"},
                        {'j', "unsigned int"},
                        {'l', "long"},
                        {'m', "unsigned long"},
                        {'x', "long long"},
                        {'y', "unsigned long long"},
                        {'f', "float"},
                        {'d', "double"},
                        {'e', "long double"},
                        {'w', "wchar_t"},
                        {'z', "..."}};
        const char code = *m_at;
        if (code == 'P' || code == 'R' || code == 'O' || code == 'K' || code == 'V')
        {
            ++m_at;
            if (!ReadType())
                return false;
            m_out.Append(code == 'P'   ? "*"
                         : code == 'R' ? "&"
                         : code == 'O' ? "&&"
                         : code == 'K' ? " const"
                                       : " volatile");
            return true;
        }
        for (const auto& builtin : builtins)
            if (builtin.code == code)
            {
                ++m_at;
                m_out.Append(builtin.name);
                return true;
            }
        if (code == 'N' || (code >= '0' && code <= '9'))
            return ReadName();
        return false;
    }

    const char* m_at;
    CFixedText& m_out;
    const char* m_last = nullptr;
    size_t m_lastLength = 0;
    bool m_constMember = false;
};
} // namespace

bool StackWalker::Demangle(const char* mangled, char* out, size_t size)
{
    CFixedText text(out, size);
    CNameReader reader(mangled, text);
    if (reader.Read())
        return true;
    text.Clear();
    return false;
}

StackWalker::StackWalker(int options) : m_options(options)
{
}

namespace
{
// Long enough to read the symbol tables of a game's every module from a cold disk.
constexpr int kWalkDeadlineMilliseconds = 5000;
// Modules whose symbol tables one walk keeps open.
constexpr int kMaxOpenModules = 32;

// The symbol tables of the modules a walk meets, each opened on first use and kept.
class CModuleSymbols
{
public:
    // The tables of the module whose file starts at the mapping; null when its file cannot be read.
    const CElfSymbols* Get(const SMemoryMapping& image)
    {
        for (int i = 0; i < m_count; ++i)
            if (m_starts[i] == image.start)
                return m_symbols[i].IsOpen() ? &m_symbols[i] : nullptr;
        const int slot = m_count < kMaxOpenModules ? m_count++ : kMaxOpenModules - 1;
        char path[StackWalker::kMaxNameLength];
        CFixedText text(path, sizeof(path));
        text.Append(image.path, image.pathLength);
        m_starts[slot] = image.start;
        if (text.Overflowed() || !m_symbols[slot].Open(path))
            m_symbols[slot].Close();
        return m_symbols[slot].IsOpen() ? &m_symbols[slot] : nullptr;
    }

private:
    CElfSymbols m_symbols[kMaxOpenModules];
    uint64_t m_starts[kMaxOpenModules] = {};
    int m_count = 0;
};

// The module and function of the frame at the pc; a return address is looked up at the call before it.
void DescribeFrame(uint64_t pc, bool pcIsReturnAddress, const CMemoryMap& map, CModuleSymbols& modules,
                   StackWalker::CallstackEntry& entry)
{
    entry = StackWalker::CallstackEntry();
    entry.offset = reinterpret_cast<const void*>(uintptr_t(pc));
    const uint64_t lookup = pc - (pcIsReturnAddress ? 1 : 0);
    const SMemoryMapping* mapping = map.Find(lookup);
    const SMemoryMapping* image = mapping ? map.ImageStart(*mapping) : nullptr;
    if (!image)
        return;
    CFixedText module(entry.loadedImageName, sizeof(entry.loadedImageName));
    module.Append(image->path, image->pathLength);
    CopyText(entry.moduleName, entry.loadedImageName);
    entry.offsetFromSmybol = pc - image->start;
    const CElfSymbols* symbols = modules.Get(*image);
    const char* name = nullptr;
    uint64_t start = 0;
    if (!symbols || !symbols->Find(lookup - symbols->LoadBias(image->start), name, start))
        return;
    CopyText(entry.name, name);
    if (!StackWalker::Demangle(name, entry.undFullName, sizeof(entry.undFullName)))
        CopyText(entry.undFullName, name);
    CopyText(entry.undName, entry.undFullName);
    entry.offsetFromSmybol = pc - (start + symbols->LoadBias(image->start));
}

// The walk's child's exit codes.
constexpr int kWalkDone = 0;
constexpr int kWalkNoFrame = 1;
constexpr int kWalkNoMap = 2;
constexpr int kWalkStoppedEarly = 3;
constexpr int kWalkOutputFailed = 4;
constexpr long kSharedPageBytes = 4096;

// The child's status, or -1 when it ran out of time (and was ended).
int WaitForWalk(int child)
{
    for (int waited = 0;; ++waited)
    {
        const bool late = waited >= kWalkDeadlineMilliseconds;
        if (late)
            Sys(SYS_kill, child, SIGKILL);
        int status = 0;
        long got = 0;
        do
            got = Sys(SYS_wait4, child, long(&status), __WALL | (late ? 0 : WNOHANG), 0);
        while (got < 0 && errno == EINTR);
        if (got < 0 || late)
            return -1;
        if (got == child)
            return status;
        const timespec pause = {0, 1000 * 1000};
        Sys(SYS_nanosleep, long(&pause), 0);
    }
}
} // namespace

bool StackWalker::ShowCallstack(const void* context)
{
    m_lastError = "";
    SFrameRegisters start;
    ucontext_t now;
    if (context)
        FrameRegistersFromContext(context, start);
    else
    {
        memset(&now, 0, sizeof(now));
        getcontext(&now);
        FrameRegistersFromContext(&now, start);
    }
    // The walk reads what the crash may have wrecked and the loader's and unwinder's state, whose
    // locks the crashed code may hold: a copy of the process does it, and is given up on after the
    // deadline. The frames it reports reach the output as they are found.
    // Without a signal at its end, so that neither a game that ignores SIGCHLD (its children are
    // then reaped unasked) nor another waiter for any child takes its exit status.
    // The child counts the frames past the last one it reports where this process reads them, as
    // far as it got by the deadline.
    m_framesNotReported = 0;
    const long shared =
        Sys(SYS_mmap, 0, kSharedPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    uint64_t* framesNotReported = shared == -1 ? nullptr : reinterpret_cast<uint64_t*>(shared);
    const int child = int(Sys(SYS_clone, 0, 0, 0, 0));
    if (child == 0)
        Sys(SYS_exit_group, WalkInChild(start, context != nullptr, framesNotReported));
    const int status = child < 0 ? 0 : WaitForWalk(child);
    if (framesNotReported)
    {
        m_framesNotReported = __atomic_load_n(framesNotReported, __ATOMIC_ACQUIRE);
        Sys(SYS_munmap, shared, kSharedPageBytes);
    }
    if (child < 0)
        m_lastError = "the stack walk could not be started";
    else if (status < 0)
        m_lastError = "the stack walk did not finish within its deadline";
    else if (WIFSIGNALED(status))
        m_lastError = "the stack walk failed on a fault";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) == kWalkNoMap)
        m_lastError = "the process's memory map could not be read";
    else if (WEXITSTATUS(status) == kWalkNoFrame)
        m_lastError = "no frame of the stack could be read";
    else if (WEXITSTATUS(status) == kWalkStoppedEarly)
        m_lastError = "no caller of the last frame was found before the stack's end";
    else if (WEXITSTATUS(status) == kWalkOutputFailed)
        m_lastError = "the stack trace could not be written whole";
    m_walkOutputFailed =
        child > 0 && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kWalkOutputFailed;
    return m_lastError[0] == 0;
}

int StackWalker::WalkInChild(const SFrameRegisters& start, bool fromSignal, uint64_t* framesNotReported)
{
    // Ends with the crashed process, and a fault of its own ends it alone.
    Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT})
        ::signal(signal, SIG_DFL);
    CMemoryMap map;
    if (!map.Read())
        return kWalkNoMap;
    const CFrameUnwinder unwinder(map);
    CModuleSymbols modules;
    SFrameRegisters registers = start;
    // Every frame but one a signal interrupted was left by a call: its pc is a return address.
    bool returnAddress = !fromSignal;
    if (!fromSignal)
    {
        // The walker's own frame is left out.
        if (unwinder.Step(registers, true) != FRAME_STEP_CALLER)
            return kWalkNoFrame;
    }
    else
    {
        // A call through a wild pointer faults where nothing runs: the caller's return address is
        // where the call left it, on top of the stack.
        const SMemoryMapping* code = map.Find(registers.values[kFramePc]);
        if (!code || !code->executable)
        {
            uint64_t returnTo = 0;
            if (ReadOwnMemory(registers.values[kFrameRsp], &returnTo, sizeof(returnTo)) != sizeof(returnTo))
                return kWalkNoFrame;
            registers.values[kFramePc] = returnTo;
            registers.values[kFrameRsp] += sizeof(returnTo);
            returnAddress = true;
        }
    }
    CallstackEntry entry;
    uint64_t count = 0;
    bool scanned = false;
    EFrameStep step = FRAME_STEP_FAILED;
    for (;; ++count)
    {
        const SMemoryMapping* code = map.Find(registers.values[kFramePc] - (returnAddress ? 1 : 0));
        if (!code || !code->executable)
            break;
        if (count < uint64_t(kMaxFrames))
        {
            DescribeFrame(registers.values[kFramePc], returnAddress, map, modules, entry);
            entry.foundByScanning = scanned;
            OnCallstackEntry(count == 0 ? firstEntry : nextEntry, entry);
        }
        else if (framesNotReported)
            __atomic_store_n(framesNotReported, count + 1 - uint64_t(kMaxFrames), __ATOMIC_RELEASE);
        // Code without tables (hand-written, built without them, written by a JIT) is passed by its
        // frame pointers where it keeps them, else by the first return address above it.
        scanned = false;
        step = unwinder.Step(registers, returnAddress);
        if (step == FRAME_STEP_FAILED)
            step = unwinder.StepByFramePointer(registers);
        if (step == FRAME_STEP_FAILED && unwinder.StepByScanning(registers))
        {
            step = FRAME_STEP_CALLER;
            scanned = true;
        }
        if (step != FRAME_STEP_CALLER)
        {
            ++count;
            break;
        }
        returnAddress = true;
    }
    entry = CallstackEntry();
    OnCallstackEntry(lastEntry, entry);
    if (count == 0)
        return kWalkNoFrame;
    if (m_outputFailed)
        return kWalkOutputFailed;
    return step == FRAME_STEP_END ? kWalkDone : kWalkStoppedEarly;
}

void StackWalker::OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry)
{
    if (type == lastEntry || entry.offset == nullptr)
        return;
    if (entry.name[0] == 0)
        CopyText(entry.name, "(function-name not available)");
    if (entry.undName[0] != 0)
        CopyText(entry.name, entry.undName);
    if (entry.undFullName[0] != 0)
        CopyText(entry.name, entry.undFullName);
    CFixedTextBuffer<3 * kMaxNameLength> line;
    line.Append("0x").AppendNumber(uint64_t(uintptr_t(entry.offset)), 0, 16, true);
    line.Append(" (").Append(entry.moduleName[0] ? entry.moduleName : "(module-name not available)");
    line.Append("): ").Append(entry.name).Append('\n');
    WriteDebugOutput(line.c_str());
}
