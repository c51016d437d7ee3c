/*
 * Producers queue lines in their own sources, and a flush merges them by sequence number into one
 * ring buffer that grows as needed. AddLine only copies text and records offsets; nothing reaches
 * the ring until Flush runs or SetFlags clears the hold bit. The flush then writes each line
 * through Append, which asks Reserve for room first. Sources, ring, flags and pair table share one
 * mutex, so the private helpers expect the caller to hold it.
 */
#include "karvanelib/deferred_text_log.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "vlm_core/vlm_log.h"

void DeferredTextLog::SSource::Reset()
{
    // The context lasts for one batch: lines queued after the flush pair with 0 unless the
    // producer sets it again.
    context = 0;
    word = -1;
    records.Clear();
    writtenCount = 0;
}

uint32_t DeferredTextLog::SRingBuffer::GetStored() const
{
    if (capacity == 0)
        return 0;
    // Once write has wrapped behind read, the two stretches add up: capacity 16, read 12 and write
    // 3 give 4 + 3 = 7. Equal positions mean empty.
    return write >= read ? write - read : capacity - read + write;
}

DeferredTextLog& DeferredTextLog::Get()
{
    static DeferredTextLog instance;
    return instance;
}

DeferredTextLog::SSource* DeferredTextLog::AddSource()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Each source has its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    m_Sources.push_back(std::make_unique<SSource>());
    return m_Sources.back().get();
}

bool DeferredTextLog::AddLine(SSource* source, int32_t sequence, const CString& prefix, int32_t tag,
                              const CString& text)
{
    if (source == nullptr)
    {
        VLM_LOG_ERROR("Deferred text log: a line was given without a source.");
        return false;
    }
    // Sequence numbers count up from 0; a negative one would never be reached by a flush.
    if (sequence < 0)
    {
        VLM_LOG_ERROR("Deferred text log: line with sequence number %d dropped.", sequence);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The initial flags, 12, leave bit 0 clear, so lines are refused until SetFlags sets it.
    if ((m_Flags & kFlagEnabled) == 0)
        return false;
    // Records keep 32-bit offsets into the source's text, so the total must stay within that
    // range.
    if (source->text.size() + prefix.size() + text.size() > UINT32_MAX)
    {
        VLM_LOG_ERROR("Deferred text log: a source's text buffer is full, line dropped.");
        return false;
    }
    SLineRecord record;
    record.sequence = sequence;
    record.prefixOffset = static_cast<uint32_t>(source->text.size());
    record.prefixLength = static_cast<uint32_t>(prefix.size());
    source->text += prefix;
    record.tag = tag;
    record.textOffset = static_cast<uint32_t>(source->text.size());
    record.textLength = static_cast<uint32_t>(text.size());
    source->text += text;
    source->records.Add(record);
    return true;
}

void DeferredTextLog::Flush()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    FlushLocked();
}

void DeferredTextLog::FlushLocked()
{
    std::vector<SSource*> working;
    working.reserve(m_Sources.size());
    for (const std::unique_ptr<SSource>& source : m_Sources)
        working.push_back(source.get());

    // 64 bits leave room for the step past the last line, even when that line is numbered
    // INT32_MAX.
    int64_t sequence = 0;
    while (!working.empty())
    {
        size_t index = 0;
        while (index < working.size())
        {
            SSource& source = *working[index];
            if (source.writtenCount >= source.records.GetSize())
            {
                source.Reset();
                // The last source fills the freed slot, and index stays put so that this one is
                // examined too.
                working[index] = working.back();
                working.pop_back();
                continue;
            }
            for (SLineRecord& record : source.records)
            {
                if (!record.written && record.sequence == sequence)
                {
                    WriteRecord(source, record);
                    record.written = true;
                    ++source.writtenCount;
                }
            }
            ++index;
        }
        // Sequence numbers no source holds would only make empty passes: go to the next one held.
        int64_t next = INT64_MAX;
        for (const SSource* source : working)
            for (const SLineRecord& record : source->records)
                if (!record.written)
                    next = std::min<int64_t>(next, record.sequence);
        sequence = next == INT64_MAX ? sequence + 1 : next;
    }
}

void DeferredTextLog::WriteRecord(const SSource& source, const SLineRecord& record)
{
    Append(source.text.data() + record.prefixOffset, record.prefixLength);
    if (record.tag != -1)
    {
        char index[16];
        // The context is read at flush time, so it applies to all of the source's pending tagged
        // lines.
        const int length =
            std::snprintf(index, sizeof(index), "[%d]", FindPairIndex(record.tag, source.context));
        Append(index, static_cast<uint32_t>(length));
    }
    Append(source.text.data() + record.textOffset, record.textLength);
    Append("\n", 1);
}

// Numbers a pair by its first appearance, from 0. Pairs are never removed, so a number stays the
// same across flushes.
int DeferredTextLog::FindPairIndex(int32_t tag, uint32_t context)
{
    const std::pair<uint32_t, uint32_t> pair(static_cast<uint32_t>(tag), context);
    const int index = m_Pairs.Find(pair);
    if (index >= 0)
        return index;
    m_Pairs.Add(pair);
    return m_Pairs.GetSize() - 1;
}

bool DeferredTextLog::Reserve(uint32_t count)
{
    const uint64_t stored = m_Buffer.GetStored();
    // One byte always stays free, because a full ring would have write equal to read and count as
    // empty.
    const uint64_t needed = stored + count + 1;
    if (needed <= m_Buffer.capacity)
        return true;
    if (needed > kMaxCapacity)
    {
        VLM_LOG_ERROR("Deferred text log: %u more bytes do not fit beside %u stored ones, dropped.", count,
                      static_cast<uint32_t>(stored));
        return false;
    }
    // A first append larger than the initial size doubles on from it as well.
    uint64_t capacity = m_Buffer.capacity != 0 ? m_Buffer.capacity : kInitialCapacity;
    // A first append of 1,500,000 bytes needs 1,500,001 and gets 2,097,152. Doubling from 2^20
    // lands exactly on kMaxCapacity at most.
    while (capacity < needed)
        capacity *= 2;

    std::unique_ptr<char[]> data(new char[capacity]);
    // The stored bytes are unrolled to start at 0: first those from read to the old end, then any
    // that had wrapped. This needs the old capacity and read, so the fields change only after the
    // copies.
    const uint32_t firstPart =
        std::min<uint32_t>(static_cast<uint32_t>(stored), m_Buffer.capacity - m_Buffer.read);
    if (firstPart != 0)
        std::memcpy(data.get(), m_Buffer.data.get() + m_Buffer.read, firstPart);
    if (stored > firstPart)
        std::memcpy(data.get() + firstPart, m_Buffer.data.get(), stored - firstPart);
    m_Buffer.data = std::move(data);
    m_Buffer.capacity = static_cast<uint32_t>(capacity);
    m_Buffer.read = 0;
    m_Buffer.write = static_cast<uint32_t>(stored);
    return true;
}

void DeferredTextLog::Append(const char* bytes, uint32_t count)
{
    if (count == 0 || !Reserve(count))
        return;
    // Splits the bytes at the ring's end. With capacity 16, write 14 and count 5, two go to the
    // end, three to the front, and write becomes 3.
    const uint32_t untilEnd = std::min(count, m_Buffer.capacity - m_Buffer.write);
    std::memcpy(m_Buffer.data.get() + m_Buffer.write, bytes, untilEnd);
    std::memcpy(m_Buffer.data.get(), bytes + untilEnd, count - untilEnd);
    m_Buffer.write = static_cast<uint32_t>((uint64_t(m_Buffer.write) + count) % m_Buffer.capacity);
    m_BytesWritten += count;
}

uint32_t DeferredTextLog::GetFlags() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Flags;
}

void DeferredTextLog::SetFlags(uint32_t flags)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The old hold bit must be read before the flags are replaced, since only the change from set
    // to clear flushes: 3 to 1 does, 1 to 1 does not.
    const bool flushHeld = (m_Flags & kFlagHoldFlush) != 0;
    m_Flags = flags;
    // Calling Flush here would lock the mutex a second time.
    if (flushHeld && (flags & kFlagHoldFlush) == 0)
        FlushLocked();
}

CString DeferredTextLog::GetBufferedText() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint32_t stored = m_Buffer.GetStored();
    CString text;
    text.reserve(stored);
    // Reading leaves the read position alone, so a later call returns the same text again with
    // whatever was appended since.
    for (uint32_t i = 0; i < stored; ++i)
        text += m_Buffer.data[(uint64_t(m_Buffer.read) + i) % m_Buffer.capacity];
    return text;
}

uint32_t DeferredTextLog::GetBytesWritten() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_BytesWritten;
}

uint32_t DeferredTextLog::GetBufferCapacity() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Buffer.capacity;
}
