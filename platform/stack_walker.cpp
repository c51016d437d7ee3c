#include "platform/stack_walker.h"

#include "platform/debug_output.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void CopyText(char* target, const char* source)
{
    snprintf(target, StackWalker::kMaxNameLength, "%s", source ? source : "");
}
} // namespace

StackWalker::StackWalker(int options) : m_options(options)
{
    // The first backtrace() loads the unwinder; doing it now keeps that out of a crash.
    void* frames[2];
    backtrace(frames, 2);
}

bool StackWalker::ShowCallstack()
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Frame 0 is this function.
    if (count <= 1)
        return false;
    CallstackEntry entry;
    for (int i = 1; i < count; ++i)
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
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                CopyText(entry.undFullName, status == 0 && demangled ? demangled : info.dli_sname);
                CopyText(entry.undName, entry.undFullName);
                free(demangled);
                entry.offsetFromSmybol = uint64_t(uintptr_t(frames[i]) - uintptr_t(info.dli_saddr));
            }
            else if (info.dli_fbase)
            {
                entry.offsetFromSmybol = uint64_t(uintptr_t(frames[i]) - uintptr_t(info.dli_fbase));
            }
        }
        OnCallstackEntry(i == 1 ? firstEntry : nextEntry, entry);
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
    char line[3 * kMaxNameLength];
    snprintf(line, sizeof(line), "%p (%s): %s\n", entry.offset,
             entry.moduleName[0] ? entry.moduleName : "(module-name not available)", entry.name);
    WriteDebugOutput(line);
}
