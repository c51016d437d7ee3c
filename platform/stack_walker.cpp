#include "platform/stack_walker.h"

#include "platform/debug_output.h"
#include "platform/signal_safe_text.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>

#include <cstring>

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
    // The first backtrace() loads the unwinder; doing it now keeps that out of a crash.
    void* frames[2];
    backtrace(frames, 2);
}

namespace
{
const void* InstructionPointerOf(const void* context)
{
    const ucontext_t* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*>(state->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(state->uc_mcontext.pc);
#else
    return nullptr;
#endif
}
} // namespace

bool StackWalker::ShowCallstack(const void* context)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Frame 0 is this function. From a signal's context the walk runs through the handler and the
    // signal frame: it starts at the instruction that faulted, which the unwinder reports exactly.
    int first = 1;
    if (context)
    {
        const void* faulted = InstructionPointerOf(context);
        for (int i = 1; i < count; ++i)
            if (frames[i] == faulted)
            {
                first = i;
                break;
            }
    }
    if (count <= first)
        return false;
    CallstackEntry entry;
    for (int i = first; i < count; ++i)
    {
        entry = CallstackEntry();
        entry.offset = frames[i];
        Dl_info info;
        if (dladdr(frames[i], &info) != 0)
        {
            CopyText(entry.loadedImageName, info.dli_fname);
            CopyText(entry.moduleName, info.dli_fname);
            if (info.dli_sname)
            {
                CopyText(entry.name, info.dli_sname);
                if (!Demangle(info.dli_sname, entry.undFullName, sizeof(entry.undFullName)))
                    CopyText(entry.undFullName, info.dli_sname);
                CopyText(entry.undName, entry.undFullName);
                entry.offsetFromSmybol = uint64_t(uintptr_t(frames[i]) - uintptr_t(info.dli_saddr));
            }
            else if (info.dli_fbase)
            {
                entry.offsetFromSmybol = uint64_t(uintptr_t(frames[i]) - uintptr_t(info.dli_fbase));
            }
        }
        OnCallstackEntry(i == first ? firstEntry : nextEntry, entry);
    }
    entry = CallstackEntry();
    OnCallstackEntry(lastEntry, entry);
    return true;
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
