#include "platform/minidump.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// How much of the dumped thread's stack is kept, from just below its stack pointer upwards.
constexpr uintptr_t kMaxStackBytes = 256 * 1024;
// The area below the stack pointer that leaf functions may use without moving it.
constexpr uintptr_t kRedZoneBytes = 128;
constexpr uint32_t kPlatformIdLinux = 0x8201;
constexpr uint16_t kProcessorArchitectureAmd64 = 9;
constexpr uint16_t kProcessorArchitectureUnknown = 0xFFFF;
// Control, integer and segment registers of an AMD64 context.
constexpr uint32_t kContextAmd64Integer = 0x100007;

class CDumpBuffer
{
public:
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    uint32_t Reserve(uint32_t size)
    {
        const uint32_t at = Size();
        m_bytes.resize(m_bytes.size() + size, 0);
        return at;
    }
    void Put16(uint32_t at, uint16_t value) { memcpy(&m_bytes[at], &value, 2); }
    void Put32(uint32_t at, uint32_t value) { memcpy(&m_bytes[at], &value, 4); }
    void Put64(uint32_t at, uint64_t value) { memcpy(&m_bytes[at], &value, 8); }
    unsigned char* At(uint32_t at) { return &m_bytes[at]; }
    // A length-prefixed UTF-16 text with its terminator; the text is taken as Latin-1 bytes,
    // which is exact for the ASCII that paths and system names hold here.
    uint32_t PutString(const std::string& text)
    {
        const uint32_t at = Reserve(4 + 2 * uint32_t(text.size()) + 2);
        Put32(at, 2 * uint32_t(text.size()));
        for (size_t i = 0; i < text.size(); ++i)
            Put16(at + 4 + 2 * uint32_t(i), uint16_t(static_cast<unsigned char>(text[i])));
        return at;
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

struct SMapping
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    uintptr_t offset = 0;
    bool readable = false;
    std::string path;
};

std::vector<SMapping> ReadMappings()
{
    std::vector<SMapping> mappings;
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return mappings;
    char line[4096];
    while (fgets(line, sizeof(line), maps))
    {
        unsigned long start = 0, end = 0, offset = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (sscanf(line, "%lx-%lx %7s %lx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4)
            continue;
        SMapping mapping;
        mapping.start = start;
        mapping.end = end;
        mapping.offset = offset;
        mapping.readable = perms[0] == 'r';
        if (pathAt > 0)
        {
            mapping.path = line + pathAt;
            while (!mapping.path.empty() && (mapping.path.back() == '\n' || mapping.path.back() == ' '))
                mapping.path.pop_back();
        }
        mappings.push_back(mapping);
    }
    fclose(maps);
    return mappings;
}

struct SModule
{
    uintptr_t base = 0;
    uintptr_t end = 0;
    std::string path;
};

// One module per mapped file, from its mapping at offset 0 to the end of its last mapping.
std::vector<SModule> CollectModules(const std::vector<SMapping>& mappings)
{
    std::vector<SModule> modules;
    for (const SMapping& mapping : mappings)
    {
        if (mapping.path.empty() || mapping.path[0] != '/')
            continue;
        if (!modules.empty() && modules.back().path == mapping.path && mapping.offset != 0)
        {
            modules.back().end = mapping.end;
            continue;
        }
        if (mapping.offset == 0)
            modules.push_back({mapping.start, mapping.end, mapping.path});
    }
    return modules;
}

// The stack may hold memory the address sanitizer marks as poisoned (redzones of live frames);
// the dump copies it byte by byte as it is.
__attribute__((no_sanitize("address"))) void CopyStack(unsigned char* target, uintptr_t from, uint32_t size)
{
    const volatile unsigned char* source = reinterpret_cast<const volatile unsigned char*>(from);
    for (uint32_t i = 0; i < size; ++i)
        target[i] = source[i];
}

uint32_t WriteContext(CDumpBuffer& dump, const ucontext_t* context)
{
#if defined(__x86_64__)
    const uint32_t at = dump.Reserve(kMinidumpAmd64ContextSize);
    const greg_t* gregs = context->uc_mcontext.gregs;
    dump.Put32(at + 48, kContextAmd64Integer);
    dump.Put16(at + 56, uint16_t(gregs[REG_CSGSFS] & 0xFFFF));
    // The packed word holds cs, gs and fs; the record keeps cs, ds, es, fs, gs, ss in that order.
    dump.Put16(at + 64, uint16_t((gregs[REG_CSGSFS] >> 16) & 0xFFFF));
    dump.Put16(at + 62, uint16_t((gregs[REG_CSGSFS] >> 32) & 0xFFFF));
    dump.Put32(at + 68, uint32_t(gregs[REG_EFL]));
    // Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R8 to R15, then Rip.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        dump.Put64(at + 120 + 8 * uint32_t(i), uint64_t(gregs[order[i]]));
    return at;
#else
    (void)dump;
    (void)context;
    return 0;
#endif
}

void ParseRelease(const char* release, uint32_t version[3])
{
    version[0] = version[1] = version[2] = 0;
    sscanf(release, "%u.%u.%u", &version[0], &version[1], &version[2]);
}

struct SDirectoryEntry
{
    uint32_t type;
    uint32_t size;
    uint32_t rva;
};

void WriteSystemInfo(CDumpBuffer& dump, std::vector<SDirectoryEntry>& directory)
{
    const uint32_t at = dump.Reserve(kMinidumpSystemInfoSize);
#if defined(__x86_64__)
    dump.Put16(at, kProcessorArchitectureAmd64);
#else
    dump.Put16(at, kProcessorArchitectureUnknown);
#endif
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    dump.At(at + 6)[0] = uint8_t(processors > 0 && processors < 256 ? processors : 255);
    dump.At(at + 7)[0] = 1; // a workstation
    struct utsname names;
    std::string versionText;
    if (uname(&names) == 0)
    {
        uint32_t version[3];
        ParseRelease(names.release, version);
        dump.Put32(at + 8, version[0]);
        dump.Put32(at + 12, version[1]);
        dump.Put32(at + 16, version[2]);
        versionText =
            std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine;
    }
    dump.Put32(at + 20, kPlatformIdLinux);
    const uint32_t text = dump.PutString(versionText);
    dump.Put32(at + 24, text);
    directory.push_back({MINIDUMP_SYSTEM_INFO_STREAM, kMinidumpSystemInfoSize, at});
}

void WriteModules(CDumpBuffer& dump, const std::vector<SModule>& modules,
                  std::vector<SDirectoryEntry>& directory)
{
    const uint32_t size = 4 + kMinidumpModuleSize * uint32_t(modules.size());
    const uint32_t at = dump.Reserve(size);
    dump.Put32(at, uint32_t(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i)
    {
        const uint32_t name = dump.PutString(modules[i].path);
        const uint32_t record = at + 4 + kMinidumpModuleSize * uint32_t(i);
        dump.Put64(record, uint64_t(modules[i].base));
        dump.Put32(record + 8, uint32_t(modules[i].end - modules[i].base));
        dump.Put32(record + 20, name);
    }
    directory.push_back({MINIDUMP_MODULE_LIST_STREAM, size, at});
}
} // namespace

bool WriteProcessMiniDump(const char* path, uint32_t threadId, const SExceptionPointers* exception,
                          uint32_t dumpType)
{
    if (!path || !*path)
        return false;

    ucontext_t now;
    const ucontext_t* context = exception && exception->context
                                    ? static_cast<const ucontext_t*>(exception->context)
                                    : (getcontext(&now) == 0 ? &now : nullptr);
    const bool withException = exception && exception->record;
    const uint32_t streamCount = withException ? 4 : 3;

    CDumpBuffer dump;
    dump.Reserve(kMinidumpHeaderSize);
    const uint32_t directoryAt = dump.Reserve(kMinidumpDirectorySize * streamCount);
    std::vector<SDirectoryEntry> directory;

    WriteSystemInfo(dump, directory);

    const uint32_t contextAt = context ? WriteContext(dump, context) : 0;
    const uint32_t contextSize = contextAt ? kMinidumpAmd64ContextSize : 0;

    // The dumped thread with the part of its stack above the stack pointer.
    const std::vector<SMapping> mappings = ReadMappings();
    uintptr_t stackStart = 0;
    uint32_t stackSize = 0;
    if (const uintptr_t stackPointer = GetContextStackPointer(context))
    {
        for (size_t i = 0; i < mappings.size(); ++i)
        {
            const SMapping* mapping = &mappings[i];
            if (stackPointer < mapping->start || stackPointer >= mapping->end)
                continue;
            stackStart = stackPointer - kRedZoneBytes >= mapping->start ? stackPointer - kRedZoneBytes
                                                                        : mapping->start;
            // A thread that ran off its stack points into the guard page, which cannot be read: its
            // frames are the stack right above it.
            if (!mapping->readable)
            {
                const bool stackAbove = i + 1 < mappings.size() && mappings[i + 1].start == mapping->end &&
                                        mappings[i + 1].readable;
                if (!stackAbove)
                    break;
                mapping = &mappings[i + 1];
                stackStart = mapping->start;
            }
            const uintptr_t stackEnd =
                mapping->end - stackStart > kMaxStackBytes ? stackStart + kMaxStackBytes : mapping->end;
            stackSize = uint32_t(stackEnd - stackStart);
            break;
        }
    }
    const uint32_t stackAt = stackSize ? dump.Reserve(stackSize) : 0;
    if (stackSize)
        CopyStack(dump.At(stackAt), stackStart, stackSize);

    const uint32_t threadsAt = dump.Reserve(4 + kMinidumpThreadSize);
    dump.Put32(threadsAt, 1);
    const uint32_t thread = threadsAt + 4;
    dump.Put32(thread, threadId);
    dump.Put64(thread + 24, uint64_t(stackStart));
    dump.Put32(thread + 32, stackSize);
    dump.Put32(thread + 36, stackAt);
    dump.Put32(thread + 40, contextSize);
    dump.Put32(thread + 44, contextAt);
    directory.push_back({MINIDUMP_THREAD_LIST_STREAM, 4 + kMinidumpThreadSize, threadsAt});

    WriteModules(dump, CollectModules(mappings), directory);

    if (withException)
    {
        const SExceptionRecord& record = *exception->record;
        const uint32_t at = dump.Reserve(kMinidumpExceptionStreamSize);
        dump.Put32(at, threadId);
        dump.Put32(at + 8, record.code);
        dump.Put64(at + 24, uint64_t(uintptr_t(record.address)));
        // An access violation tells whether it read or wrote (unknown here, so read) and where.
        if (record.code == kExceptionAccessViolation || record.code == kExceptionInPageError)
        {
            dump.Put32(at + 32, 2);
            dump.Put64(at + 48, uint64_t(uintptr_t(record.faultAddress)));
        }
        dump.Put32(at + 160, contextSize);
        dump.Put32(at + 164, contextAt);
        directory.push_back({MINIDUMP_EXCEPTION_STREAM, kMinidumpExceptionStreamSize, at});
    }

    dump.Put32(0, kMinidumpSignature);
    dump.Put32(4, kMinidumpVersion);
    dump.Put32(8, uint32_t(directory.size()));
    dump.Put32(12, directoryAt);
    dump.Put32(20, uint32_t(time(nullptr)));
    dump.Put64(24, dumpType);
    for (size_t i = 0; i < directory.size(); ++i)
    {
        const uint32_t entry = directoryAt + kMinidumpDirectorySize * uint32_t(i);
        dump.Put32(entry, directory[i].type);
        dump.Put32(entry + 4, directory[i].size);
        dump.Put32(entry + 8, directory[i].rva);
    }

    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    const unsigned char* bytes = dump.Bytes().data();
    size_t left = dump.Bytes().size();
    bool ok = true;
    while (left > 0)
    {
        const ssize_t written = write(file, bytes, left);
        if (written <= 0)
        {
            ok = false;
            break;
        }
        bytes += written;
        left -= size_t(written);
    }
    return close(file) == 0 && ok;
}
