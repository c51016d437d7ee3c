// DeferredTextLog: the process-wide collector that writes lines prepared out of order by several
// sources into one ring buffer, ordered by sequence number.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class DeferredTextLog
{
public:
    // Bit 0 of the flags lets sources add lines; clearing bit 1 through SetFlags flushes.
    static constexpr uint32_t kFlagEnabled = 1u << 0;
    static constexpr uint32_t kFlagHoldFlush = 1u << 1;
    static constexpr uint32_t kInitialFlags = 12;
    // The first ring buffer; later ones double until the text fits.
    static constexpr uint32_t kInitialCapacity = 1048576;
    // Beyond this the buffer's 32-bit positions could not double any further.
    static constexpr uint32_t kMaxCapacity = 1u << 31;

    struct SLineRecord
    {
        int32_t sequence = 0;
        uint32_t prefixOffset = 0;
        uint32_t prefixLength = 0;
        int32_t tag = -1;
        uint32_t textOffset = 0;
        uint32_t textLength = 0;
        bool written = false;
    };

    // One producer's pending lines. Its first word is the context paired with each tagged line.
    struct SSource
    {
        CString text;
        uint32_t context = 0;
        int32_t word = -1;
        CVlmArray<SLineRecord> records;
        int writtenCount = 0;

        void Reset();
    };

    // The process-wide collector: made on first use, by exactly one of the threads that ask, and
    // destroyed at process exit.
    static DeferredTextLog& Get();

    // A collector of its own, apart from the process-wide one.
    DeferredTextLog() = default;
    DeferredTextLog(const DeferredTextLog&) = delete;
    DeferredTextLog& operator=(const DeferredTextLog&) = delete;

    // A new source owned by the collector, alive until the collector is destroyed.
    SSource* AddSource();
    // Queues one line of a source: the prefix, "[index]" of (tag, the source's context) unless the tag
    // is -1, the text and a line feed. False, with nothing queued, while the collector is disabled or
    // for a sequence number below 0.
    bool AddLine(SSource* source, int32_t sequence, const CString& prefix, int32_t tag, const CString& text);

    // Writes every pending line of every source, sequence number by sequence number and, within one,
    // in source order; each finished source is reset.
    void Flush();

    uint32_t GetFlags() const;
    // A change that clears kFlagHoldFlush flushes.
    void SetFlags(uint32_t flags);

    // The collected text in the order it was written.
    CString GetBufferedText() const;
    uint32_t GetBytesWritten() const;
    uint32_t GetBufferCapacity() const;

private:
    struct SRingBuffer
    {
        std::unique_ptr<char[]> data;
        uint32_t capacity = 0;
        uint32_t read = 0;
        uint32_t write = 0;

        uint32_t GetStored() const;
    };

    void FlushLocked();
    void WriteRecord(const SSource& source, const SLineRecord& record);
    void Append(const char* bytes, uint32_t count);
    bool Reserve(uint32_t count);
    int FindPairIndex(int32_t tag, uint32_t context);

    std::vector<std::unique_ptr<SSource>> m_Sources;
    SRingBuffer m_Buffer;
    uint32_t m_Flags = kInitialFlags;
    uint32_t m_BytesWritten = 0;
    CVlmArray<std::pair<uint32_t, uint32_t>> m_Pairs;
    mutable std::mutex m_Mutex;
};
