// ZIP archive writer: raw-deflated entries, the central directory and the end record, in any CFile.
#pragma once

#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_string.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CFile;
struct SZipChunk;
struct SZipCompressor;
struct SZipPendingEntry;

// The CRC-32 of ZIP entries (reflected polynomial 0xEDB88320). Start with 0xFFFFFFFF, feed the
// bytes, invert at the end.
uint32_t ZipCrc32Update(uint32_t crc, const void* data, size_t size);

// The finished CRC-32 of A followed by B from the finished CRC-32s of both and B's length.
uint32_t ZipCrc32Combine(uint32_t crcA, uint32_t crcB, uint64_t sizeB);

// Where the compressors' zlib state is allocated; zlib's own allocator when not set. The functions
// are called from worker threads, several at a time.
struct SZipDeflateAllocator
{
    void* (*allocate)(void* opaque, unsigned items, unsigned size) = nullptr;
    void (*release)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};

// The fields that a local header and its central directory header share, in their order on disk.
struct SZipEntryFields
{
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 8;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

// The fixed part of a local file header as it is written (30 bytes on disk).
struct SZipLocalHeader
{
    uint32_t signature = 0x04034b50;
    SZipEntryFields fields;
};

// The fixed part of a central directory header (46 bytes on disk).
struct SZipCentralHeader
{
    uint32_t signature = 0x02014b50;
    uint16_t versionMadeBy = 63;
    SZipEntryFields fields;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
};

// The end of central directory record (22 bytes on disk).
struct SZipEndRecord
{
    uint32_t signature = 0x06054b50;
    uint16_t diskNumber = 0;
    uint16_t directoryDisk = 0;
    uint16_t diskEntries = 0;
    uint16_t totalEntries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
};

// One entry of the central directory in memory: the header and its variable-length fields.
struct SZipCentralRecord
{
    SZipCentralHeader header;
    std::vector<uint8_t> name;
    std::vector<uint8_t> extra;
    std::vector<uint8_t> comment;
};

class ZipArchive
{
public:
    static constexpr size_t kLocalHeaderSize = 30;
    static constexpr size_t kCentralHeaderSize = 46;
    static constexpr size_t kEndRecordSize = 22;
    static constexpr size_t kDataDescriptorSize = 16;
    static constexpr size_t kWorkBufferSize = 50000000;
    // Sources are deflated in slices of this many bytes on the "Long Task" pool, each primed with
    // the window of input before it; a source of at most one slice is one plain deflate stream.
    // Smaller sources share a piece of work up to this size.
    static constexpr size_t kChunkSize = 1 << 19;
    static constexpr size_t kDictionarySize = 32768;

    // Opens the archive on the output (not owned): new entries go behind its current bytes, or
    // replace the central directory of an archive it already holds.
    explicit ZipArchive(CFile* output);
    ~ZipArchive();

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Compresses the whole source into a new entry. False when the source cannot be read whole,
    // deflate fails or the entry does not fit the format; the archive then holds no trace of it
    // and the next entry is written where this one started.
    bool AddFile(CFile& source, const CString& name);

    // Reads the whole source now and compresses it beside the entries queued before and after it;
    // the entry is written once they are, in the order queued, with the bytes AddFile would write.
    // False when the source cannot be read whole or the entry does not fit the format; the archive
    // then holds no trace of it.
    bool QueueFile(CFile& source, const CString& name);

    // Makes room in a memory output for the entries of sources adding up to sourceBytes, with names
    // of nameBytes in all, and their directory: the archive then never copies what it wrote to grow.
    // Room that stays unused costs no memory. Other outputs are left alone.
    void ReserveOutput(uint64_t sourceBytes, size_t sources, uint64_t nameBytes);

    // Queues the file of the virtual file system at path, listed at size bytes, without reading it:
    // the thread that deflates each slice reads it, so that reading overlaps compression on every
    // core. The bytes are those QueueFile(CFile&) writes. A file that cannot be opened or read whole
    // at that size fails in FlushQueue, like a slice that fails to deflate. False at once when the
    // entry does not fit the format.
    bool QueueFile(const CString& path, uint64_t size, const CString& name);

    // From here on the pieces of files queued by path are deflated but not written before FlushQueue,
    // so that the caller can still queue while it decides, and Close leaves the output as it was.
    // Queueing a source the caller reads, or anything that writes, ends it.
    void HoldWrites();

    // Writes every queued entry. False when one of them failed to compress, failed to be read or did
    // not fit the format: it is left out, its name added to leftOut when given, and the entries after
    // it follow where it would have started.
    bool FlushQueue(std::vector<CString>* leftOut = nullptr);

    // Writes the directory and the end record at the output's position (set it to GetOffset() after
    // FlushQueue).
    void WriteCentralDirectory();

    // Waits for the compressors and frees the records, the queue and the work buffer; writes nothing.
    void Close();

    // Deflates the source into the output at its position, using the buffer for the pieces in
    // flight. crc runs on from its value. Returns the compressed byte count, 0 on failure (even an
    // empty source yields a two-byte stream, and a buffer must hold at least a compressor with two
    // pieces' input and one piece's output).
    uint32_t DeflateFile(CFile& source, uint8_t* buffer, size_t size, uint32_t& crc);

    // Takes effect for compressors made from here on; without one, their state is kept in the work
    // buffer beside the pieces.
    void SetDeflateAllocator(const SZipDeflateAllocator& allocator) { m_allocator = allocator; }

    void AddCentralRecord(const SZipLocalHeader& local, const CString& name);

    // Reads the directory of an archive already in the output. True when there was none or it was
    // read whole; false (the archive starts empty) when the bytes do not hold a sound directory.
    bool ReadCentralDirectory();

    uint32_t GetOffset() const { return m_offset; }
    const SZipEndRecord& GetEndRecord() const { return m_endRecord; }
    const std::vector<SZipCentralRecord>& GetEntries() const { return m_entries; }
    bool WasDirectoryRead() const { return m_directoryRead; }

private:
    // Reads one central header with its fields from the output's position; at most `available`
    // bytes may be consumed.
    bool ReadCentralHeader(SZipCentralRecord& out, uint64_t available);
    void ResetToEmpty();

    // Steps after an entry's data: the final header (or a data descriptor), its central record,
    // the offset moved behind it. False when the entry does not fit the format.
    bool CompleteEntry(SZipLocalHeader& header, const CString& name, uint32_t crc, uint64_t compressed,
                       uint64_t uncompressed);
    bool CanTakeEntry(const CString& name);

    // The pieces: planned by the caller in the order queued, then taken in that order by whichever
    // thread is free, the pool's workers and the caller alike, and written in order by whichever
    // finishes the oldest.
    bool LayOutChunks(uint8_t* buffer, size_t size);
    // Lays the source's slices out in pieces; reads them now from source, or leaves them to the
    // deflating thread when it is null.
    bool HandOutChunks(CFile* source, SZipPendingEntry& entry);
    SZipPendingEntry& StartQueuedEntry(const CString& name);
    bool CloseQueuedEntry(SZipPendingEntry& entry, bool read);
    // Under the lock: the piece that gathers segments, opened when there is none.
    SZipChunk& OpenChunk();
    // Under the lock: lets the threads take the piece that gathers segments.
    void SubmitOpenChunk(std::unique_lock<std::mutex>& lock);
    // Under the lock: the oldest piece no one has taken, with a compressor and an output, when one
    // of each is free.
    SZipChunk* TakeChunk();
    size_t TakeableChunks() const;
    void RunChunk(SZipChunk& chunk);
    // Under the lock: marks the piece deflated and writes what is ready when no one else writes.
    void FinishChunk(SZipChunk& chunk, std::unique_lock<std::mutex>& lock);
    // Under the lock: takes the oldest piece free to take and deflates it outside the lock; false
    // when none was free.
    bool DeflateNextChunk(std::unique_lock<std::mutex>& lock);
    // Under the lock: deflates the oldest piece free to take, else waits until a thread finishes one.
    void WorkOrWait(std::unique_lock<std::mutex>& lock);
    // Under the lock: ends HoldWrites, writing what is ready.
    void ReleaseWrites(std::unique_lock<std::mutex>& lock);
    // A pool task: takes and deflates pieces until none is free to take.
    void Work();
    // Under the lock: enough pool tasks for the pieces free to take, up to one a worker.
    void StartTasks(std::unique_lock<std::mutex>& lock);
    void WriteReadyChunks(std::unique_lock<std::mutex>& lock);
    void WriteChunk(SZipChunk& chunk);
    void DrainChunks();
    void WaitForTasks();
    void EndChunkStreams();
    // Under the lock, by the writer or while no one writes.
    void FinishReadyEntries();

    CFile* m_output;
    uint32_t m_offset = 0;
    std::vector<SZipCentralRecord> m_entries;
    SZipEndRecord m_endRecord;
    std::vector<uint8_t> m_comment;
    std::unique_ptr<uint8_t[]> m_workBuffer;
    size_t m_workBufferSize = 0;
    bool m_directoryRead = false;
    // The lock guards the pieces, the buffer's parts and the tasks, the queue, the entries and the
    // writer's turn; the output and the offset are the writer's while it has its turn.
    std::mutex m_mutex;
    std::condition_variable m_chunkDone;
    bool m_writing = false;
    bool m_holdingWrites = false;
    std::atomic<bool> m_discarding{false};
    // Pool tasks started and not yet returned; those being handed to the pool, not yet kept.
    std::vector<CVlmPtr<CTask>> m_tasks;
    int m_runningTasks = 0;
    int m_startingTasks = 0;
    int m_workers = 0;
    // Pieces not yet written, oldest first, numbered on from m_firstChunk: those below m_nextChunk
    // are taken, those below m_submittedChunks may be taken, the last may still gather segments.
    std::deque<std::unique_ptr<SZipChunk>> m_chunks;
    std::vector<std::unique_ptr<SZipChunk>> m_spareChunks;
    uint64_t m_firstChunk = 0;
    uint64_t m_nextChunk = 0;
    uint64_t m_submittedChunks = 0;
    SZipChunk* m_openChunk = nullptr;
    // The work buffer's parts free to take: a compressor with its input a thread, each taken with a
    // piece and given back once it is deflated; more outputs, each given back once its piece is
    // written; inputs for sources the caller reads, given back once deflated.
    std::vector<std::unique_ptr<SZipCompressor>> m_compressors;
    std::vector<SZipCompressor*> m_freeCompressors;
    std::vector<uint8_t*> m_freeOutputs;
    std::vector<uint8_t*> m_freeHeldInputs;
    uint8_t* m_layoutBuffer = nullptr;
    size_t m_layoutSize = 0;
    // Queued entries not yet written, oldest first.
    std::deque<std::unique_ptr<SZipPendingEntry>> m_queue;
    bool m_queueFailed = false;
    std::vector<CString> m_leftOut;
    SZipDeflateAllocator m_allocator;
};
