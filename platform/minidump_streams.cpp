/*
 * Lays out the dump's records in one byte image and chooses which memory follows them in the file;
 * the caller later copies that memory from the ranges handed back. Build's order is fixed: the
 * process files come first, because the mapping table, the module paths and the processor count
 * are taken from their text, then the modules, whose writable segments compete for the data
 * budget, then the memory ranges, then the records that describe them. The memory list is the last
 * record appended, since file offsets of memory count from the image's end. Records refer to one
 * another by offset in the image.
 */
#include "platform/minidump_streams.h"

#include "platform/frame_unwinder.h"
#include "platform/minidump.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <ucontext.h>

#include <cerrno>
#include <initializer_list>

#if defined(__x86_64__)
#include <cpuid.h>

namespace Minidump
{
namespace
{
constexpr uint32_t kPlatformIdLinux = 0x8201;
constexpr uint16_t kProcessorArchitectureAmd64 = 9;
// An AMD64 context with its control, integer, segment and floating-point registers.
constexpr uint32_t kContextAmd64 = 0x100000;
constexpr uint32_t kContextControlIntegerSegments = 0x7;
constexpr uint32_t kContextFloatingPoint = 0x8;
constexpr uint32_t kMiscInfoProcessId = 0x1;
constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kMemPrivate = 0x20000;
constexpr uint32_t kMemMapped = 0x40000;
constexpr uint32_t kMemImage = 0x1000000;
// The directory is reserved at this size before any stream is known. The steps below add at most
// 12 streams, so 4 slots are spare; AddStream drops what goes beyond.
constexpr uint32_t kMaxStreams = 16;

// The records before the memory contents: system texts, the memory map, contexts, module names.
constexpr uint32_t kImageBytes = uint32_t(48) << 20;
constexpr uint32_t kMaxMappings = 65536;
constexpr uint32_t kMaxModules = 4096;
constexpr uint32_t kMaxBuildIdBytes = 64;
constexpr uint32_t kMaxNoteBytes = 4096;
constexpr uint32_t kMaxProgramHeaders = 128;
constexpr uint64_t kPageBytes = 4096;
// How much of a thread's stack is kept, from just below its stack pointer upwards: every frame of
// a thread's stack (8 MiB by default), even one that overflowed.
constexpr uint64_t kMaxStackBytes = uint64_t(16) << 20;
// A stack pointer this far below a writable mapping ran off the stack that mapping is the end of
// (the main thread's, whose guard is a gap rather than a mapping).
constexpr uint64_t kStackGapBytes = uint64_t(1) << 20;
// The area below the stack pointer that leaf functions may use without moving it.
constexpr uint64_t kRedZoneBytes = 128;
// The memory kept on either side of each register that points into readable memory.
constexpr uint64_t kAroundRegisterBytes = 512;
// A module's writable segments: its data, and the zeroed part beyond the file.
constexpr uint32_t kMaxDataSegments = kMaxModules * 4;
// A stack is searched for pointers into the modules' data through a window of this many words.
constexpr uint32_t kStackWindowWords = 8192;
// A stack and the memory of each register per thread, a few data segments per module and the pages
// of data kept apart from their segments.
constexpr uint32_t kMaxRanges =
    kMaxThreads * (kRegisterCount + 1) + kMaxDataSegments + uint32_t(kModuleDataBudgetBytes / kPageBytes);
// The offsets of a dump are 32 bits wide.
constexpr uint64_t kFileOffsetLimit = 0xFFFFFFFFu;

// A byte that starts no valid UTF-8 sequence stands for itself, as Latin-1.
uint32_t DecodeUtf8(const unsigned char* text, uint32_t length, uint32_t& at)
{
    const uint32_t lead = text[at++];
    // Below 0xC2 lie ASCII, continuation bytes and the two leads that could only begin an overlong
    // form; above 0xF4 a value would pass U+10FFFF. On each early return at has moved by this one
    // byte only, so the bytes after a bad lead are decoded afresh.
    if (lead < 0xC2 || lead > 0xF4)
        return lead;
    const uint32_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    if (at + more > length)
        return lead;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    uint32_t value = lead & (0x3F >> more);
    for (uint32_t i = 0; i < more; ++i)
    {
        if ((text[at + i] & 0xC0) != 0x80)
            return lead;
        value = value << 6 | (text[at + i] & 0x3F);
    }
    const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (E0 80 80 gives 0, below the 0x800 a three-byte form must reach),
    // values past Unicode's end and lone surrogates, which PutString could not tell from its own
    // pairs.
    if (value < smallest[more] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return lead;
    at += more;
    return value;
}

// One line of the memory map. pathAt is an offset in the image, where the map's text is kept as a
// stream, and image stays false until FindModules recognises the mapping as part of a module.
struct SMapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint32_t pathAt;
    uint32_t pathLength;
    bool readable;
    bool writable;
    bool executable;
    bool shared;
    bool image;
};

// A writable piece of a module. Pages are numbered through the segments without gaps, so one
// bitmap covers them: after segments of 3 and 5 pages the next firstPage is 8.
struct SDataSegment
{
    uint64_t start;
    uint64_t end;
    // The number of its first page among the pages of every segment.
    uint64_t firstPage;
};

// size is rounded to whole pages, pathAt is an offset in the image, and a buildIdLength of 0 means
// that no build id was found.
struct SModule
{
    uint64_t base;
    uint64_t size;
    uint32_t pathAt;
    uint32_t pathLength;
    uint32_t buildIdLength;
    unsigned char buildId[kMaxBuildIdBytes];
};

// Fills the reserved context at its fixed offsets. The general registers start at 120, so index 4
// lands on 152 and index 16 on 248, the rsp and rip offsets of the header. The floating-point flag
// and its bytes go in together, so a reader is not told of state that was not read.
void PutContext(CImage& image, uint32_t at, const SRegisters& registers)
{
    uint32_t flags = kContextAmd64 | kContextControlIntegerSegments;
    if (registers.hasFloat)
        flags |= kContextFloatingPoint;
    image.Put32(at + 48, flags);
    image.Put32(at + 52, registers.mxcsr);
    for (int i = 0; i < 6; ++i)
        image.Put16(at + 56 + 2 * uint32_t(i), registers.segments[i]);
    image.Put32(at + 68, registers.flags);
    for (int i = 0; i < kRegisterCount; ++i)
        image.Put64(at + 120 + 8 * uint32_t(i), registers.values[i]);
    if (registers.hasFloat)
        image.Put(at + 256, registers.floatSave, sizeof(registers.floatSave));
}

// Writable is tested before readable, so a write-only mapping counts as read-write: rwx gives
// 0x40, r-x 0x20, rw- 0x04 and a guard without rights 0x01.
uint32_t MemoryProtection(const SMapping& mapping)
{
    if (mapping.executable)
        return mapping.writable ? 0x40 : mapping.readable ? 0x20 : 0x10;
    return mapping.writable ? 0x04 : mapping.readable ? 0x02 : 0x01;
}

// The signal that raises the exception here, for a record made without one (a dump of the running
// process "raising" an access violation).
int SignalOfException(uint32_t code)
{
    switch (code)
    {
    case kExceptionAccessViolation:
    case kExceptionStackOverflow:
        return SIGSEGV;
    case kExceptionInPageError:
    case kExceptionDatatypeMisalignment:
        return SIGBUS;
    case kExceptionIllegalInstruction:
    case kExceptionPrivInstruction:
        return SIGILL;
    case kExceptionBreakpoint:
        return SIGTRAP;
    case kExceptionFltDivideByZero:
    case kExceptionFltInvalidOperation:
    case kExceptionFltOverflow:
    case kExceptionFltUnderflow:
    case kExceptionFltInexactResult:
    case kExceptionIntDivideByZero:
    case kExceptionIntOverflow:
        return SIGFPE;
    default:
        // A code with no signal of its own is recorded as 0.
        return 0;
    }
}

// Serves for one dump: the counters start at zero and Build does not reset them. The tables it
// points to are arena memory, so they outlive the object.
class CDumpStreams
{
public:
    CDumpStreams(const SDumpJob& job) : m_job(job) {}

    bool Build(CArena& arena, SThread* threads, uint32_t threadCount, SDumpLayout& layout)
    {
        m_threads = threads;
        m_threadCount = threadCount;
        m_arena = &arena;
        m_mappings = arena.Take<SMapping>(kMaxMappings);
        m_data = arena.Take<SDataSegment>(kMaxDataSegments);
        m_modules = arena.Take<SModule>(kMaxModules);
        m_ranges = arena.Take<SRange>(kMaxRanges);
        m_programHeaders = arena.Take<Elf64_Phdr>(kMaxProgramHeaders);
        m_notes = arena.Take<unsigned char>(kMaxNoteBytes);
        m_image.Init(arena.Take<unsigned char>(kImageBytes), kImageBytes);
        // Take gives null when the arena has no room left; nothing can be laid out with a table
        // missing.
        if (!m_mappings || !m_data || !m_modules || !m_ranges || !m_programHeaders || !m_notes ||
            !m_image.Bytes())
            return false;
        // Header and directory are reserved first, which puts the header at offset 0 and the
        // directory at a known place. WriteHeader fills the header at the end, when the number of
        // streams is final.
        m_image.Reserve(kMinidumpHeaderSize);
        m_directoryAt = m_image.Reserve(kMinidumpDirectorySize * kMaxStreams);
        ReadProcessFiles();
        WriteSystemInfo();
        WriteMiscInfo();
        FindModules();
        FindMemory();
        WriteThreads();
        WriteModules();
        WriteMemoryInfo();
        WriteException();
        WriteMemoryList();
        WriteHeader();
        layout.image = m_image;
        layout.ranges = m_ranges;
        layout.rangeCount = m_rangeCount;
        layout.environmentStart = m_environmentStart;
        layout.environmentEnd = m_environmentEnd;
        layout.dataBytesLeftOut = m_dataBytesLeftOut;
        // True even when the image ran out of room: the caller has to ask the image whether it is
        // full before it writes the file.
        return true;
    }

private:
    // Writes the next 12-byte directory entry: type, size, then offset. The record must already
    // have its place in the image.
    void AddStream(uint32_t type, uint32_t size, uint32_t at)
    {
        if (m_streamCount == kMaxStreams)
            return;
        const uint32_t entry = m_directoryAt + kMinidumpDirectorySize * m_streamCount++;
        m_image.Put32(entry, type);
        m_image.Put32(entry + 4, size);
        m_image.Put32(entry + 8, at);
    }

    // An empty or unreadable file gets no directory entry and gives 0, which can stand for "none"
    // because offset 0 belongs to the header.
    uint32_t AddFileStream(uint32_t type, const char* path)
    {
        uint32_t at = 0;
        const uint32_t size = m_image.AppendFile(path, at);
        if (size)
            AddStream(type, size, at);
        return size ? at : 0;
    }

    void ReadProcessFiles()
    {
        char path[64];
        ProcPath(path, m_job.threads.processId, "maps");
        uint32_t at = 0;
        const uint32_t mapsSize = m_image.AppendFile(path, at);
        if (mapsSize)
        {
            AddStream(MINIDUMP_LINUX_MAPS_STREAM, mapsSize, at);
            // The text is parsed where it lies in the image, so the mappings can name their paths
            // by offset and no path is copied.
            ParseMaps(reinterpret_cast<const char*>(m_image.At(at)), at, mapsSize);
        }
        ProcPath(path, m_job.threads.processId, "stat");
        FindEnvironment(path);
        ProcPath(path, m_job.threads.processId, "status");
        AddFileStream(MINIDUMP_LINUX_PROC_STATUS_STREAM, path);
        ProcPath(path, m_job.threads.processId, "cmdline");
        AddFileStream(MINIDUMP_LINUX_CMD_LINE_STREAM, path);
        ProcPath(path, m_job.threads.processId, "auxv");
        AddFileStream(MINIDUMP_LINUX_AUXV_STREAM, path);
        m_cpuInfoAt = AddFileStream(MINIDUMP_LINUX_CPU_INFO_STREAM, "/proc/cpuinfo");
        // The image's end is the end of this text only while nothing has been appended after it,
        // so this has to follow the cpuinfo stream directly.
        m_cpuInfoSize = m_cpuInfoAt ? m_image.Size() - m_cpuInfoAt : 0;
    }

    // Where the kernel put the environment's strings (the 50th and 51st fields of the process's
    // stat, counted past the name in parentheses, which may hold blanks).
    void FindEnvironment(const char* path)
    {
        char text[2048];
        const long size = ReadFileBare(path, text, sizeof(text) - 1);
        if (size <= 0)
            return;
        text[size] = 0;
        const char* at = nullptr;
        // The last closing parenthesis is taken, since the name may hold one itself: in "12 (a) b)
        // S 1" the fields go on at " S 1".
        for (const char* c = text; *c; ++c)
            if (*c == ')')
                at = c + 1;
        uint64_t fields[2] = {};
        // Counting starts at 3, the state letter after the name. A field that does not start with
        // a digit, such as that letter or a negative number, reads as 0 and is skipped to the next
        // blank, which keeps the count right.
        for (int field = 3; at && *at && field <= 51; ++field)
        {
            while (*at == ' ')
                ++at;
            uint64_t value = 0;
            for (; *at >= '0' && *at <= '9'; ++at)
                value = value * 10 + uint64_t(*at - '0');
            while (*at && *at != ' ')
                ++at;
            if (field >= 50)
                fields[field - 50] = value;
        }
        // Both bounds are taken together or not at all, so a text that ends early cannot leave
        // half a range for the caller to blank.
        if (fields[1] > fields[0])
        {
            m_environmentStart = fields[0];
            m_environmentEnd = fields[1];
        }
    }

    void ParseMaps(const char* text, uint32_t textAt, uint32_t size)
    {
        const char* end = text + size;
        for (const char* line = text; line < end && m_mappingCount < kMaxMappings;)
        {
            SMemoryMapping parsed;
            line = ParseMemoryMapLine(line, end, parsed);
            // The parser answers a line that names no memory with an empty mapping. Leaving those
            // out keeps the table in the kernel's ascending order with no empty entries, as the
            // binary searches need.
            if (parsed.end <= parsed.start)
                continue;
            SMapping& mapping = m_mappings[m_mappingCount++];
            mapping = SMapping();
            mapping.start = parsed.start;
            mapping.end = parsed.end;
            mapping.offset = parsed.offset;
            // Turns the parser's pointer into an offset in the image: a path 73 bytes into a text
            // stored at 1000 gets 1073.
            mapping.pathAt = textAt + uint32_t(parsed.path - text);
            mapping.pathLength = parsed.pathLength;
            mapping.readable = parsed.readable;
            mapping.writable = parsed.writable;
            mapping.executable = parsed.executable;
            mapping.shared = parsed.shared;
        }
    }

    const char* PathOf(uint32_t at) { return reinterpret_cast<const char*>(m_image.At(at)); }

    // The mapping holding the address, or -1.
    int MappingOf(uint64_t address) const
    {
        // Signed bounds, because high becomes -1 for an empty table or an address below the first
        // mapping. An address equal to a mapping's end is not inside it.
        int low = 0, high = int(m_mappingCount) - 1;
        while (low <= high)
        {
            const int middle = (low + high) / 2;
            if (address < m_mappings[middle].start)
                high = middle - 1;
            else if (address >= m_mappings[middle].end)
                low = middle + 1;
            else
                return middle;
        }
        return -1;
    }

    // The first mapping above the address, or -1.
    int MappingAbove(uint64_t address) const
    {
        // Narrows to the first start greater than the address, so an address exactly at a
        // mapping's start gives the mapping after it. low equal to the count means there is none.
        int low = 0, high = int(m_mappingCount);
        while (low < high)
        {
            const int middle = (low + high) / 2;
            if (m_mappings[middle].start <= address)
                low = middle + 1;
            else
                high = middle;
        }
        return low < int(m_mappingCount) ? low : -1;
    }

    // Reads by process id, because this code runs in a child of the process being dumped. Fewer
    // bytes than asked may come back, so callers have to check the count.
    size_t ReadMemory(uint64_t address, void* buffer, size_t size) const
    {
        return ReadProcessMemory(m_job.threads.processId, address, buffer, size);
    }

    void WriteSystemInfo()
    {
        const uint32_t at = m_image.Reserve(kMinidumpSystemInfoSize);
        m_image.Put16(at, kProcessorArchitectureAmd64);
        unsigned int vendor[3] = {}, version = 0, unused = 0, features = 0, extended = 0;
        unsigned int highest = 0;
        // The vendor's name comes in the order ebx, edx, ecx, hence the crossed indices 2 and 1.
        __get_cpuid(0, &highest, &vendor[0], &vendor[2], &vendor[1]);
        if (highest >= 1)
            __get_cpuid(1, &version, &unused, &unused, &features);
        __get_cpuid(0x80000001, &unused, &unused, &unused, &extended);
        // The processor's extended fields are folded in: 0xA0671 has family 6, model 7 and
        // extended model 0xA, which gives model 0xA7 and, with stepping 1, the revision 0xA701
        // written below.
        uint32_t family = (version >> 8) & 0xF;
        uint32_t model = (version >> 4) & 0xF;
        if (family == 0xF)
            family += (version >> 20) & 0xFF;
        if (family >= 6)
            model |= ((version >> 16) & 0xF) << 4;
        m_image.Put16(at + 2, uint16_t(family));
        m_image.Put16(at + 4, uint16_t(model << 8 | (version & 0xF)));
        m_image.At(at + 6)[0] = uint8_t(CountProcessors());
        m_image.At(at + 7)[0] = 1; // a workstation
        utsname names;
        memset(&names, 0, sizeof(names));
        char text[4 * sizeof(names.release)] = {};
        uint32_t length = 0;
        if (Sys(SYS_uname, long(&names)) == 0)
        {
            // A release such as "5.15.0-91" yields 5, 15 and 0 in the three version fields; only a
            // dot is stepped over between them, so the suffix is not read.
            const char* release = names.release;
            for (uint32_t i = 0; i < 3; ++i)
            {
                m_image.Put32(at + 8 + 4 * i, ParseDecimal(release));
                if (*release == '.')
                    ++release;
            }
            for (const char* part : {names.sysname, names.release, names.version, names.machine})
            {
                // Stops early enough to leave a place for the blank after each part. Four blanks
                // are added in all, so dropping the last one below cannot take length under zero.
                for (const char* c = part; *c && length + 2 < sizeof(text); ++c)
                    text[length++] = *c;
                text[length++] = ' ';
            }
            --length;
        }
        m_image.Put32(at + 20, kPlatformIdLinux);
        m_image.Put32(at + 24, m_image.PutString(text, length));
        m_image.Put(at + 32, vendor, sizeof(vendor));
        m_image.Put32(at + 44, version);
        m_image.Put32(at + 48, features);
        m_image.Put32(at + 52, extended);
        AddStream(MINIDUMP_SYSTEM_INFO_STREAM, kMinidumpSystemInfoSize, at);
    }

    // The "processor" lines of /proc/cpuinfo, at most what the record holds.
    uint32_t CountProcessors()
    {
        const char* text = PathOf(m_cpuInfoAt);
        uint32_t count = 0;
        // Matches only at the start of a line, and the length test keeps the comparison inside the
        // text. Without the cpuinfo stream the loop does not run.
        for (uint32_t i = 0; m_cpuInfoAt && i < m_cpuInfoSize; ++i)
            if ((i == 0 || text[i - 1] == '\n') && m_cpuInfoSize - i > 9 &&
                memcmp(text + i, "processor", 9) == 0)
                ++count;
        // The record has one byte for the count: 300 processors are given as 255, and an
        // unreadable list as 1.
        return count < 1 ? 1 : count > 255 ? 255 : count;
    }

    void WriteMiscInfo()
    {
        const uint32_t at = m_image.Reserve(kMinidumpMiscInfoSize);
        m_image.Put32(at, kMinidumpMiscInfoSize);
        // Only the process id is filled in this record, and the flag tells the reader so.
        m_image.Put32(at + 4, kMiscInfoProcessId);
        m_image.Put32(at + 8, m_job.threads.processId);
        AddStream(MINIDUMP_MISC_INFO_STREAM, kMinidumpMiscInfoSize, at);
    }

    // Empty ranges are dropped, and so are further ones once the table is full. The place in the
    // file stays 0 until KeepRangesWithin assigns it.
    void AddRange(uint64_t start, uint64_t end)
    {
        if (end > start && m_rangeCount < kMaxRanges)
            m_ranges[m_rangeCount++] = {start, end, 0};
    }

    // The thread's stack from just below its stack pointer upwards. A thread that ran off its stack
    // points into the guard page, which cannot be read, or on the main thread into the gap below its
    // stack: its frames are the stack right above.
    void FindStack(SThread& thread)
    {
        const uint64_t stackPointer = thread.registers.values[kRsp];
        int at = MappingOf(stackPointer);
        // In a guard, only a mapping that begins exactly where the guard ends counts as the stack;
        // a gap between them means that the next mapping belongs to something else.
        if (at >= 0 && !m_mappings[at].readable)
            at = uint32_t(at + 1) < m_mappingCount && m_mappings[at + 1].start == m_mappings[at].end ? at + 1
                                                                                                     : -1;
        else if (at < 0)
        {
            // The mapping found starts above the pointer, so the distance cannot wrap. More than 1
            // MiB away, it is taken for unrelated memory.
            at = MappingAbove(stackPointer);
            if (at >= 0 && m_mappings[at].start - stackPointer > kStackGapBytes)
                at = -1;
        }
        // A stack can be read and written. Otherwise the thread's bounds stay as they are and no
        // stack range is added.
        if (at < 0 || !m_mappings[at].readable || !m_mappings[at].writable)
            return;
        const SMapping& stack = m_mappings[at];
        // Clamped to the mapping: a pointer 0x50 bytes above its start has no 128 bytes below it,
        // and one in the guard or gap lies under the start, so both begin at stack.start.
        const uint64_t start =
            stackPointer >= stack.start + kRedZoneBytes ? stackPointer - kRedZoneBytes : stack.start;
        thread.stackStart = start;
        thread.stackEnd = stack.end - start > kMaxStackBytes ? start + kMaxStackBytes : stack.end;
        AddRange(thread.stackStart, thread.stackEnd);
    }

    // Every thread's stack and the memory around each register that points into readable memory,
    // with the modules' data, in address order, overlaps joined.
    void FindMemory()
    {
        for (uint32_t t = 0; t < m_threadCount; ++t)
        {
            SThread& thread = m_threads[t];
            FindStack(thread);
            for (uint64_t value : thread.registers.values)
            {
                const int mapping = MappingOf(value);
                if (mapping < 0 || !m_mappings[mapping].readable)
                    continue;
                const SMapping& around = m_mappings[mapping];
                // Both ends are clamped to the mapping. A register 0x100 bytes past the start of a
                // large mapping keeps those 0x100 bytes below it and 512 above.
                AddRange(
                    value - around.start > kAroundRegisterBytes ? value - kAroundRegisterBytes : around.start,
                    around.end - value > kAroundRegisterBytes ? value + kAroundRegisterBytes : around.end);
            }
        }
        // Needs the stack bounds of every thread, and adds ranges of its own, so it stands after
        // the loop and before the sort.
        KeepModuleData();
        // A Shell sort by start address, in place and without further memory. Gaps shrink by 5/11:
        // 12 ranges use 6, 2 and 1. The step from 2 to 1 is spelled out because 2 * 5 / 11 is 0,
        // which would skip the final pass and leave the ranges unsorted.
        for (uint32_t gap = m_rangeCount / 2; gap > 0; gap = gap == 2 ? 1 : gap * 5 / 11)
        {
            for (uint32_t i = gap; i < m_rangeCount; ++i)
            {
                const SRange range = m_ranges[i];
                uint32_t j = i;
                for (; j >= gap && m_ranges[j - gap].start > range.start; j -= gap)
                    m_ranges[j] = m_ranges[j - gap];
                m_ranges[j] = range;
            }
        }
        uint32_t joined = 0;
        for (uint32_t i = 0; i < m_rangeCount; ++i)
        {
            // Touching ranges join as well: [100, 200) and [200, 300) become [100, 300). No byte
            // is then written twice, and a stack that overlaps a register's surroundings still
            // lies whole in one range, as WriteMemoryList expects. A range inside its predecessor
            // adds nothing.
            if (joined > 0 && m_ranges[i].start <= m_ranges[joined - 1].end)
            {
                if (m_ranges[i].end > m_ranges[joined - 1].end)
                    m_ranges[joined - 1].end = m_ranges[i].end;
                continue;
            }
            m_ranges[joined++] = m_ranges[i];
        }
        m_rangeCount = joined;
    }

    // Segments have to arrive in address order for DataPageOf. m_dataPages is the running total,
    // so its value before the addition is the new segment's first page number.
    void AddDataSegment(uint64_t start, uint64_t end)
    {
        if (m_dataCount == kMaxDataSegments)
            return;
        m_data[m_dataCount++] = {start, end, m_dataPages};
        m_dataPages += (end - start) / kPageBytes;
    }

    // The page of the modules' data the address lies in, or -1.
    int64_t DataPageOf(uint64_t address) const
    {
        // With a segment at 0x10000 whose firstPage is 3, the address 0x12010 lies two pages in
        // and gives page 5.
        uint32_t low = 0, high = m_dataCount;
        while (low < high)
        {
            const uint32_t middle = low + (high - low) / 2;
            if (address < m_data[middle].start)
                high = middle;
            else if (address >= m_data[middle].end)
                low = middle + 1;
            else
                return int64_t(m_data[middle].firstPage + (address - m_data[middle].start) / kPageBytes);
        }
        return -1;
    }

    // The modules' data within the budget: the pages the registers and then the stacks point into,
    // where the crash's own state most likely lies, then whole segments, the smallest first, so
    // that a game's pools of hundreds of MiB cost only what is left.
    void KeepModuleData()
    {
        // One bit per page, rounded up to whole words: 65 pages take 2 words. The bits have to
        // start as zero, since a set bit means the page is kept.
        uint64_t* kept = m_arena->Take<uint64_t>((m_dataPages + 63) / 64);
        uint64_t* words = m_arena->Take<uint64_t>(kStackWindowWords);
        uint32_t* order = m_arena->Take<uint32_t>(m_dataCount);
        if (m_dataCount == 0 || !kept || !words || !order)
        {
            // With no working memory no module data is chosen and its whole size is reported as
            // left out, which is 0 when there are no segments.
            m_dataBytesLeftOut = m_dataPages * kPageBytes;
            return;
        }
        // Counted in pages: 16 MiB are 4096 of them.
        uint64_t room = kModuleDataBudgetBytes / kPageBytes;
        // Takes the -1 of DataPageOf directly, so callers need not test whether a value points
        // into module data at all.
        const auto keep = [&](int64_t page)
        {
            if (page < 0 || room == 0)
                return;
            uint64_t& word = kept[uint64_t(page) / 64];
            const uint64_t bit = uint64_t(1) << (uint64_t(page) % 64);
            // A page asked for twice costs the budget once, however many pointers lead to it.
            if (!(word & bit))
            {
                word |= bit;
                --room;
            }
        };
        // Registers come before the stacks, so a long stack cannot use up the budget ahead of
        // them.
        for (uint32_t t = 0; t < m_threadCount; ++t)
            for (uint64_t value : m_threads[t].registers.values)
                keep(DataPageOf(value));
        for (uint32_t t = 0; t < m_threadCount && room > 0; ++t)
        {
            for (uint64_t at = m_threads[t].stackStart; at < m_threads[t].stackEnd && room > 0;)
            {
                const uint64_t left = m_threads[t].stackEnd - at;
                // A window holds 8192 words, 64 KiB. Each word read is treated as a possible
                // pointer, and the scan ends as soon as the budget is spent.
                const size_t want = left < kStackWindowWords * 8 ? size_t(left) : kStackWindowWords * 8;
                const size_t got = ReadMemory(at, words, want);
                for (size_t i = 0; i < got / 8; ++i)
                    keep(DataPageOf(words[i]));
                // When nothing could be read the whole window is skipped; advancing by got alone
                // would then loop forever.
                at += got ? got : want;
            }
        }
        // Indices are sorted rather than the segments themselves, because DataPageOf and the page
        // numbers depend on the segments' address order.
        for (uint32_t i = 0; i < m_dataCount; ++i)
            order[i] = i;
        const auto size = [&](uint32_t i) { return m_data[i].end - m_data[i].start; };
        for (uint32_t gap = m_dataCount / 2; gap > 0; gap = gap == 2 ? 1 : gap * 5 / 11)
            for (uint32_t i = gap; i < m_dataCount; ++i)
            {
                const uint32_t segment = order[i];
                uint32_t j = i;
                // Comparing with > leaves equal sizes where they are; the gaps shrink as in
                // FindMemory, down to a last pass of 1.
                for (; j >= gap && size(order[j - gap]) > size(segment); j -= gap)
                    order[j] = order[j - gap];
                order[j] = segment;
            }
        for (uint32_t i = 0; i < m_dataCount && room > 0; ++i)
        {
            const SDataSegment& segment = m_data[order[i]];
            // The segment that meets the end of the budget keeps its lowest pages. Pages already
            // kept for a pointer are passed over at no cost.
            for (uint64_t page = 0; page < size(order[i]) / kPageBytes && room > 0; ++page)
                keep(int64_t(segment.firstPage + page));
        }
        // Runs of kept pages become ranges.
        for (uint32_t i = 0; i < m_dataCount; ++i)
        {
            const SDataSegment& segment = m_data[i];
            const uint64_t pages = size(i) / kPageBytes;
            for (uint64_t page = 0; page < pages;)
            {
                // Splits the segment into alternating runs: pages kept, kept, left out, kept give
                // two ranges, of 2 pages and of 1, and add 4096 bytes to the count left out.
                const auto isKept = [&](uint64_t p)
                {
                    const uint64_t at = segment.firstPage + p;
                    return (kept[at / 64] >> (at % 64)) & 1;
                };
                const bool run = isKept(page);
                uint64_t end = page;
                // The first test compares the page with itself, so each run is at least one page
                // long and the outer loop moves on.
                while (end < pages && isKept(end) == run)
                    ++end;
                if (run)
                    AddRange(segment.start + page * kPageBytes, segment.start + end * kPageBytes);
                else
                    m_dataBytesLeftOut += (end - page) * kPageBytes;
                page = end;
            }
        }
    }

    void WriteThreads()
    {
        // The list is reserved whole before the contexts, as its records must lie next to each
        // other while each context is appended behind them.
        const uint32_t listAt = m_image.Reserve(4 + kMinidumpThreadSize * m_threadCount);
        m_image.Put32(listAt, m_threadCount);
        for (uint32_t i = 0; i < m_threadCount; ++i)
        {
            SThread& thread = m_threads[i];
            const uint32_t contextAt = m_image.Reserve(kMinidumpAmd64ContextSize);
            // A thread whose registers could not be read keeps an empty context: listed by its id.
            if (thread.hasRegisters)
                PutContext(m_image, contextAt, thread.registers);
            // Kept for WriteException, which points at this same context instead of storing a
            // second one.
            if (thread.id == m_job.threads.crashThread)
                m_crashContextAt = contextAt;
            // The stack's place in the file is not known yet. WriteMemoryList comes back to this
            // record to fill it in at offset 36.
            thread.recordAt = listAt + 4 + kMinidumpThreadSize * i;
            m_image.Put32(thread.recordAt, thread.id);
            m_image.Put64(thread.recordAt + 24, thread.stackStart);
            m_image.Put32(thread.recordAt + 32, uint32_t(thread.stackEnd - thread.stackStart));
            m_image.Put32(thread.recordAt + 40, kMinidumpAmd64ContextSize);
            m_image.Put32(thread.recordAt + 44, contextAt);
        }
        AddStream(MINIDUMP_THREAD_LIST_STREAM, 4 + kMinidumpThreadSize * m_threadCount, listAt);
    }

    // Size and GNU build id of the ELF image mapped at the base, from its headers in memory; false
    // when no ELF image starts there (a data file mapped whole).
    bool ReadElfModule(SModule& module)
    {
        Elf64_Ehdr header;
        // The entry size must match because the table is read as an array of Elf64_Phdr, and the
        // number of entries must fit the buffer taken for it.
        if (ReadMemory(module.base, &header, sizeof(header)) != sizeof(header) ||
            memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
            header.e_phnum > kMaxProgramHeaders)
            return false;
        Elf64_Phdr* headers = m_programHeaders;
        const size_t headersSize = sizeof(Elf64_Phdr) * header.e_phnum;
        if (ReadMemory(module.base + header.e_phoff, headers, headersSize) != headersSize)
            return false;
        // first starts at the largest value and last at 0, so an image without a loadable segment
        // leaves first above last and is refused.
        uint64_t first = ~uint64_t(0), last = 0;
        for (uint32_t i = 0; i < header.e_phnum; ++i)
        {
            const Elf64_Phdr& segment = headers[i];
            if (segment.p_type != PT_LOAD)
                continue;
            first = segment.p_vaddr < first ? segment.p_vaddr : first;
            last = segment.p_vaddr + segment.p_memsz > last ? segment.p_vaddr + segment.p_memsz : last;
        }
        if (first > last)
            return false;
        // Addresses from 0x400 to 0x5234 span the pages from 0 to 0x6000, so size becomes 0x6000.
        first &= ~(kPageBytes - 1);
        module.size = ((last + kPageBytes - 1) & ~(kPageBytes - 1)) - first;
        // What the loader added to the file's addresses: the whole base for a library linked at 0,
        // and 0 for a program mapped at the address it was linked for.
        const uint64_t bias = module.base - first;
        unsigned char* notes = m_notes;
        for (uint32_t i = 0; i < header.e_phnum && !module.buildIdLength; ++i)
        {
            if (headers[i].p_type != PT_NOTE)
                continue;
            const uint32_t align = headers[i].p_align == 8 ? 8 : 4;
            // At most 4096 bytes of a note segment are read. A failed or short read only shortens
            // the walk below, which goes by the bytes that arrived.
            const size_t size =
                ReadMemory(bias + headers[i].p_vaddr, notes,
                           headers[i].p_filesz < kMaxNoteBytes ? headers[i].p_filesz : kMaxNoteBytes);
            for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= size;)
            {
                Elf64_Nhdr note;
                memcpy(&note, notes + at, sizeof(note));
                // Name and description are each padded to the alignment. A build id of 20 bytes
                // with the name "GNU" and its terminator has its name at 12, its description at 16
                // and the next note at 36.
                const size_t name = at + sizeof(note);
                const size_t description = name + ((note.n_namesz + align - 1) & ~(align - 1));
                const size_t next = description + ((note.n_descsz + align - 1) & ~(align - 1));
                // A note that reaches beyond the bytes read ends the search in this segment.
                if (next > size)
                    break;
                // The type number alone is not enough, as each note name has its own numbering.
                // The length test keeps the copy within buildId.
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    memcmp(notes + name, "GNU", 4) == 0 && note.n_descsz <= kMaxBuildIdBytes)
                {
                    memcpy(module.buildId, notes + description, note.n_descsz);
                    module.buildIdLength = note.n_descsz;
                    break;
                }
                at = next;
            }
        }
        return true;
    }

    // One module per ELF file mapped from its start, with its writable segments (its data).
    void FindModules()
    {
        for (uint32_t i = 0; i < m_mappingCount && m_moduleCount < kMaxModules; ++i)
        {
            const SMapping& mapping = m_mappings[i];
            // An ELF header lies at offset 0 of its file, and the leading slash leaves out the
            // kernel's bracketed names such as [stack].
            if (mapping.offset != 0 || !mapping.readable || mapping.pathLength == 0 ||
                PathOf(mapping.pathAt)[0] != '/')
                continue;
            SModule& module = m_modules[m_moduleCount];
            module.base = mapping.start;
            module.pathAt = mapping.pathAt;
            module.pathLength = mapping.pathLength;
            if (!ReadElfModule(module))
            {
                // The slot is used again for the next candidate, and ReadElfModule needs
                // buildIdLength to be 0 at its start.
                module = SModule();
                continue;
            }
            ++m_moduleCount;
            // Begins with the module's own first mapping and stops at the first one that ends past
            // the image's size. Going upwards also gives AddDataSegment its segments in address
            // order.
            for (uint32_t j = i; j < m_mappingCount && m_mappings[j].end <= module.base + module.size; ++j)
            {
                SMapping& segment = m_mappings[j];
                // Lengths are compared first, so that one path being the beginning of another does
                // not count as a match.
                segment.image =
                    segment.pathLength == mapping.pathLength &&
                    memcmp(PathOf(segment.pathAt), PathOf(mapping.pathAt), mapping.pathLength) == 0;
                // The data beyond the file's (its zeroed part) is an anonymous mapping of its own.
                if (segment.readable && segment.writable && (segment.image || segment.pathLength == 0))
                    AddDataSegment(segment.start, segment.end);
            }
        }
    }

    void WriteModules()
    {
        // Names and build ids are appended after the list, and each record points to them by
        // offset.
        const uint32_t listAt = m_image.Reserve(4 + kMinidumpModuleSize * m_moduleCount);
        m_image.Put32(listAt, m_moduleCount);
        for (uint32_t i = 0; i < m_moduleCount; ++i)
        {
            const SModule& module = m_modules[i];
            const uint32_t record = listAt + 4 + kMinidumpModuleSize * i;
            m_image.Put64(record, module.base);
            m_image.Put32(record + 8, uint32_t(module.size));
            // The path is read from the map's text in this same image and stored again as UTF-16,
            // the form the format uses for names.
            m_image.Put32(record + 20, m_image.PutString(PathOf(module.pathAt), module.pathLength));
            if (module.buildIdLength)
            {
                // The signature takes 4 bytes, so a build id of 20 bytes makes a record of 24.
                // Without a build id the module's two fields for it are left unwritten.
                const uint32_t codeView = m_image.Reserve(4 + module.buildIdLength);
                m_image.Put32(codeView, kCodeViewElfBuildIdSignature);
                m_image.Put(codeView + 4, module.buildId, module.buildIdLength);
                m_image.Put32(record + kMinidumpModuleCvRecordOffset, 4 + module.buildIdLength);
                m_image.Put32(record + kMinidumpModuleCvRecordOffset + 4, codeView);
            }
        }
        AddStream(MINIDUMP_MODULE_LIST_STREAM, 4 + kMinidumpModuleSize * m_moduleCount, listAt);
    }

    // Lists each mapping, whether or not its contents are kept. It relies on FindModules having
    // marked the image mappings.
    void WriteMemoryInfo()
    {
        const uint32_t size = kMinidumpMemoryInfoListHeaderSize + kMinidumpMemoryInfoSize * m_mappingCount;
        const uint32_t at = m_image.Reserve(size);
        m_image.Put32(at, kMinidumpMemoryInfoListHeaderSize);
        m_image.Put32(at + 4, kMinidumpMemoryInfoSize);
        m_image.Put64(at + 8, m_mappingCount);
        for (uint32_t i = 0; i < m_mappingCount; ++i)
        {
            const SMapping& mapping = m_mappings[i];
            const uint32_t entry = at + kMinidumpMemoryInfoListHeaderSize + kMinidumpMemoryInfoSize * i;
            m_image.Put64(entry, mapping.start);
            // The map does not tell how mappings were made, so each is given as an allocation of
            // its own, with its start as base and its present rights as the original ones.
            m_image.Put64(entry + 8, mapping.start);
            m_image.Put32(entry + 16, MemoryProtection(mapping));
            m_image.Put64(entry + 24, mapping.end - mapping.start);
            m_image.Put32(entry + 32, kMemCommit);
            m_image.Put32(entry + 36, MemoryProtection(mapping));
            // Image goes first, since a module's mapping has a path too and would otherwise count
            // as merely mapped.
            m_image.Put32(entry + 40, mapping.image                              ? kMemImage
                                      : mapping.shared || mapping.pathLength > 0 ? kMemMapped
                                                                                 : kMemPrivate);
        }
        AddStream(MINIDUMP_MEMORY_INFO_LIST_STREAM, size, at);
    }

    // A Linux reader takes the signal number as the code and its si_code as the flags.
    void WriteException()
    {
        const SExceptionRecord* record = m_job.record;
        if (!record)
            return;
        const uint32_t at = m_image.Reserve(kMinidumpExceptionStreamSize);
        m_image.Put32(at, m_job.threads.crashThread);
        // The signal that arrived is preferred; the code is translated only for a record that
        // carries no signal.
        m_image.Put32(at + 8, uint32_t(record->signal ? record->signal : SignalOfException(record->code)));
        m_image.Put32(at + 12, uint32_t(record->signalCode));
        m_image.Put64(at + 24, uint64_t(uintptr_t(record->faultAddress)));
        // 0 means that the crashed thread is not in the thread list, as offset 0 is the header's.
        // The exception is then written without registers.
        if (m_crashContextAt)
        {
            m_image.Put32(at + 160, kMinidumpAmd64ContextSize);
            m_image.Put32(at + 164, m_crashContextAt);
        }
        AddStream(MINIDUMP_EXCEPTION_STREAM, kMinidumpExceptionStreamSize, at);
    }

    // Last of the records: the memory contents follow it in the file, so their places are known.
    void WriteMemoryList()
    {
        // Reserved for every range before any is dropped, because the first range's place is the
        // image's size after this record. Nothing may be appended later, or the offsets given out
        // here would be wrong; ranges dropped leave unused bytes at the end.
        const uint32_t at = m_image.Reserve(4 + kMinidumpMemoryDescriptorSize * m_rangeCount);
        m_rangeCount = KeepRangesWithin(m_ranges, m_rangeCount, m_threads, m_threadCount, m_image.Size(),
                                        kFileOffsetLimit);
        const uint32_t size = 4 + kMinidumpMemoryDescriptorSize * m_rangeCount;
        for (uint32_t i = 0; i < m_rangeCount; ++i)
        {
            const SRange& range = m_ranges[i];
            const uint32_t descriptor = at + 4 + kMinidumpMemoryDescriptorSize * i;
            m_image.Put64(descriptor, range.start);
            m_image.Put32(descriptor + 8, uint32_t(range.end - range.start));
            m_image.Put32(descriptor + 12, range.rva);
        }
        m_image.Put32(at, m_rangeCount);
        for (uint32_t t = 0; t < m_threadCount; ++t)
        {
            const SThread& thread = m_threads[t];
            // A joined range may begin below the stack, so the distance is added: a stack at
            // 0x1200 in a range from 0x1000 placed at 500 lies at 500 + 512 = 1012.
            for (uint32_t i = 0; i < m_rangeCount && thread.stackEnd > thread.stackStart; ++i)
                if (thread.stackStart >= m_ranges[i].start && thread.stackEnd <= m_ranges[i].end)
                    m_image.Put32(thread.recordAt + 36,
                                  m_ranges[i].rva + uint32_t(thread.stackStart - m_ranges[i].start));
        }
        AddStream(MINIDUMP_MEMORY_LIST_STREAM, size, at);
    }

    // Runs after the last AddStream, as the stream count goes in here; directory slots beyond that
    // count are not read. It writes only into the space reserved at offset 0 and so leaves the
    // image's size alone.
    void WriteHeader()
    {
        timespec now = {};
        Sys(SYS_clock_gettime, CLOCK_REALTIME, long(&now));
        m_image.Put32(0, kMinidumpSignature);
        m_image.Put32(4, kMinidumpVersion);
        m_image.Put32(8, m_streamCount);
        m_image.Put32(12, m_directoryAt);
        m_image.Put32(20, uint32_t(now.tv_sec));
        m_image.Put64(24, m_job.dumpType);
    }

    const SDumpJob& m_job;
    CArena* m_arena = nullptr;
    CImage m_image;
    uint32_t m_directoryAt = 0;
    uint32_t m_streamCount = 0;
    SThread* m_threads = nullptr;
    uint32_t m_threadCount = 0;
    SMapping* m_mappings = nullptr;
    uint32_t m_mappingCount = 0;
    SModule* m_modules = nullptr;
    uint32_t m_moduleCount = 0;
    SRange* m_ranges = nullptr;
    uint32_t m_rangeCount = 0;
    SDataSegment* m_data = nullptr;
    uint32_t m_dataCount = 0;
    // Pages in all data segments together, which is also the number the next segment's first page
    // gets.
    uint64_t m_dataPages = 0;
    uint64_t m_dataBytesLeftOut = 0;
    // Both bounds stay 0 when the stat text gives no range; the file writer blanks whatever lies
    // between them.
    uint64_t m_environmentStart = 0;
    uint64_t m_environmentEnd = 0;
    uint32_t m_cpuInfoAt = 0;
    uint32_t m_cpuInfoSize = 0;
    uint32_t m_crashContextAt = 0;
    Elf64_Phdr* m_programHeaders = nullptr;
    unsigned char* m_notes = nullptr;
};
} // namespace

// Stores UTF-8 text as UTF-16 behind a byte count and gives its offset. Two passes with the same
// decoder make the space reserved match the units written.
uint32_t CImage::PutString(const char* text, uint32_t length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32_t units = 0;
    for (uint32_t i = 0; i < length;)
        units += DecodeUtf8(bytes, length, i) > 0xFFFF ? 2 : 1;
    // The count leaves out the final 2 bytes. They hold the terminator, which is not written here,
    // so reserved space has to be zero already.
    const uint32_t at = Reserve(4 + 2 * units + 2);
    Put32(at, 2 * units);
    uint32_t unit = at + 4;
    for (uint32_t i = 0; i < length;)
    {
        const uint32_t value = DecodeUtf8(bytes, length, i);
        if (value > 0xFFFF)
        {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits give 0xD83D and its lower ten
            // 0xDE00.
            Put16(unit, uint16_t(0xD800 + ((value - 0x10000) >> 10)));
            Put16(unit + 2, uint16_t(0xDC00 + ((value - 0x10000) & 0x3FF)));
            unit += 4;
        }
        else
        {
            Put16(unit, uint16_t(value));
            unit += 2;
        }
    }
    return at;
}

// Reads the file straight into the image's free end, so its size need not be known beforehand. The
// start is rounded up to 4: a size of 13 gives 16. On failure the size stays unchanged, and 0 is
// returned for an empty file as well.
uint32_t CImage::AppendFile(const char* path, uint32_t& at)
{
    at = (m_size + 3) & ~3u;
    if (at > m_capacity)
        return 0;
    const long read = ReadFileBare(path, reinterpret_cast<char*>(m_bytes + at), m_capacity - at);
    if (read < 0)
        return 0;
    m_size = at + uint32_t(read);
    return uint32_t(read);
}

// Drops the ranges that do not fit below the limit and gives the others consecutive places from
// firstRva. The ranges must be sorted and joined, and the file writer must copy them in this order
// without gaps, or the places would not match.
uint32_t KeepRangesWithin(SRange* ranges, uint32_t count, const SThread* threads, uint32_t threadCount,
                          uint64_t firstRva, uint64_t limit)
{
    auto holdsStack = [&](const SRange& range)
    {
        for (uint32_t t = 0; t < threadCount; ++t)
            if (threads[t].stackEnd > threads[t].stackStart && threads[t].stackStart >= range.start &&
                threads[t].stackEnd <= range.end)
                return true;
        return false;
    };
    // What the stacks take is set aside first; the rest goes to the other ranges in address order.
    uint64_t stackBytes = 0;
    // The whole joined range counts, not just the stack's share of it, since a range is kept or
    // dropped as one.
    for (uint32_t i = 0; i < count; ++i)
        if (holdsStack(ranges[i]))
            stackBytes += ranges[i].end - ranges[i].start;
    uint64_t room = limit > firstRva ? limit - firstRva : 0;
    const bool stacksFit = stackBytes <= room;
    // With room for 100 bytes and stacks of 60, other ranges of 50 and 30 compete for 40: the 50
    // is dropped and the 30 kept. If the stacks together do not fit, nothing is set aside and they
    // compete in address order like the rest.
    room = stacksFit ? room - stackBytes : room;
    uint64_t rva = firstRva;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        SRange range = ranges[i];
        const uint64_t size = range.end - range.start;
        if (stacksFit && holdsStack(range))
        {
            // Set aside above.
        }
        else if (size <= room)
            room -= size;
        else
            continue;
        if (rva + size > limit)
            continue;
        // The cast keeps the value only while the limit fits in 32 bits, as the one
        // WriteMemoryList passes does.
        range.rva = uint32_t(rva);
        rva += size;
        // kept never passes i, so the list is compacted in place without overwriting a range still
        // to be looked at.
        ranges[kept++] = range;
    }
    return kept;
}

// The builder ends with this call, while the layout goes on pointing into the arena, which
// therefore has to stay mapped until the file is written.
bool BuildDumpStreams(const SDumpJob& job, CArena& arena, SThread* threads, uint32_t threadCount,
                      SDumpLayout& layout)
{
    CDumpStreams streams(job);
    return streams.Build(arena, threads, threadCount, layout);
}
} // namespace Minidump

#endif
