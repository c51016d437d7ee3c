// The minidump's streams: the records before the memory contents (system and process information,
// the exception, the threads with their contexts, the modules with their build ids, the memory map
// and the process's own descriptions from /proc) laid out in the dump child's memory, and the
// memory ranges whose contents follow them in the file.
#pragma once

#include "platform/minidump_threads.h"

#include <cstdint>
#include <cstring>

namespace Minidump
{
// The part of the dump before the memory contents, laid out whole in the child's memory.
class CImage
{
public:
    void Init(unsigned char* bytes, uint32_t capacity)
    {
        m_bytes = bytes;
        m_capacity = bytes ? capacity : 0;
    }
    uint32_t Size() const { return m_size; }
    bool Full() const { return m_full; }
    const unsigned char* Bytes() const { return m_bytes; }
    unsigned char* At(uint32_t at) { return m_bytes + at; }

    // Zeroed room for a record, 4-byte aligned; offset 0 (the header, never written while full)
    // when there is no room left.
    uint32_t Reserve(uint32_t size)
    {
        const uint32_t at = (m_size + 3) & ~3u;
        if (at > m_capacity || size > m_capacity - at)
        {
            m_full = true;
            return 0;
        }
        m_size = at + size;
        return at;
    }
    void Put(uint32_t at, const void* bytes, uint32_t size)
    {
        if (at <= m_capacity && size <= m_capacity - at)
            memcpy(m_bytes + at, bytes, size);
    }
    void Put16(uint32_t at, uint16_t value) { Put(at, &value, 2); }
    void Put32(uint32_t at, uint32_t value) { Put(at, &value, 4); }
    void Put64(uint32_t at, uint64_t value) { Put(at, &value, 8); }

    // A length-prefixed UTF-16 text with its terminator, from UTF-8.
    uint32_t PutString(const char* text, uint32_t length);
    // The whole file appended; its size (0 when it cannot be read).
    uint32_t AppendFile(const char* path, uint32_t& at);

private:
    unsigned char* m_bytes = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    bool m_full = false;
};

struct SRange
{
    uint64_t start;
    uint64_t end;
    uint32_t rva;
};

struct SDumpJob
{
    const char* path;
    SThreadJob threads;
    const SExceptionRecord* record;
    uint32_t dumpType;
    // The read end of a pipe the parent writes to once the child may trace it.
    int start;
    // A page shared with the parent: the number of threads left out of the dump, and the bytes of
    // the modules' data left out of it.
    uint32_t* leftOut;
    uint64_t* dataLeftOut;
};

// The dump as the file takes it: the records, then the contents of each range in order.
struct SDumpLayout
{
    CImage image;
    const SRange* ranges;
    uint32_t rangeCount;
    // The environment's strings, blanked wherever a range holds them; empty when unknown.
    uint64_t environmentStart;
    uint64_t environmentEnd;
    // The modules' data over the budget, not in the ranges.
    uint64_t dataBytesLeftOut;
};

// Lays out the records for the threads, stopped already, in memory of the arena. False when the
// arena is too small for them.
bool BuildDumpStreams(const SDumpJob& job, CArena& arena, SThread* threads, uint32_t threadCount,
                      SDumpLayout& layout);

// Of the ranges in address order, whose offsets in the file start at firstRva, keeps those that
// fit below the limit of the format's 32-bit offsets: every range holding a thread's stack first,
// then the others in order as far as they fit. The number kept, their order kept.
uint32_t KeepRangesWithin(SRange* ranges, uint32_t count, const SThread* threads, uint32_t threadCount,
                          uint64_t firstRva, uint64_t limit);
} // namespace Minidump
