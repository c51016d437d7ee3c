#include "vlm_crashreport2/zip_archive.h"

#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"

#include <boost/bind/bind.hpp>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kDeflateLevel = 7;
constexpr int kDeflateWindowBits = -15; // raw deflate: no zlib header or trailer
constexpr int kDeflateMemoryLevel = 9;
constexpr uint16_t kFlagDataDescriptor = 8;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kMaxEntries = 0xFFFF; // no ZIP64: the counts are 16-bit
constexpr size_t kSyncFlushBytes = 64;
constexpr size_t kKeptTasks = 256;

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// The product of two polynomials modulo the CRC polynomial, in the CRC's reflected bit order
// (the top bit is x^0).
uint32_t MultiplyModulo(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1)
    {
        if (a & bit)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kCrcPolynomial : b >> 1;
    }
    return product;
}

// x to the power of 8 * bytes, modulo the CRC polynomial: running a CRC over that many bytes.
uint32_t BytesShift(uint64_t bytes)
{
    uint32_t result = 0x80000000u;
    uint32_t square = 0x00800000u; // x^8
    for (; bytes != 0; bytes >>= 1)
    {
        if (bytes & 1)
            result = MultiplyModulo(result, square);
        square = MultiplyModulo(square, square);
    }
    return result;
}

// Little-endian field writer and reader over a fixed byte record.
class CRecordWriter
{
public:
    explicit CRecordWriter(uint8_t* bytes) : m_bytes(bytes) {}
    CRecordWriter& U16(uint16_t v)
    {
        m_bytes[m_at++] = uint8_t(v);
        m_bytes[m_at++] = uint8_t(v >> 8);
        return *this;
    }
    CRecordWriter& U32(uint32_t v)
    {
        U16(uint16_t(v));
        return U16(uint16_t(v >> 16));
    }

private:
    uint8_t* m_bytes;
    size_t m_at = 0;
};

class CRecordReader
{
public:
    explicit CRecordReader(const uint8_t* bytes) : m_bytes(bytes) {}
    uint16_t U16()
    {
        uint16_t v = uint16_t(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    uint32_t U32()
    {
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }

private:
    const uint8_t* m_bytes;
    size_t m_at = 0;
};

void WriteBytes(CFile& out, const void* bytes, size_t size)
{
    if (size > 0)
        out.Write(bytes, int(size));
}

void EncodeFields(CRecordWriter& w, const SZipEntryFields& f)
{
    w.U16(f.versionNeeded)
        .U16(f.flags)
        .U16(f.method)
        .U16(f.time)
        .U16(f.date)
        .U32(f.crc)
        .U32(f.compressedSize)
        .U32(f.uncompressedSize)
        .U16(f.nameLength)
        .U16(f.extraLength);
}

SZipEntryFields DecodeFields(CRecordReader& r)
{
    SZipEntryFields f;
    f.versionNeeded = r.U16();
    f.flags = r.U16();
    f.method = r.U16();
    f.time = r.U16();
    f.date = r.U16();
    f.crc = r.U32();
    f.compressedSize = r.U32();
    f.uncompressedSize = r.U32();
    f.nameLength = r.U16();
    f.extraLength = r.U16();
    return f;
}

void WriteLocalHeader(CFile& out, const SZipLocalHeader& h, const CString& name)
{
    uint8_t bytes[ZipArchive::kLocalHeaderSize];
    CRecordWriter w(bytes);
    w.U32(h.signature);
    EncodeFields(w, h.fields);
    WriteBytes(out, bytes, sizeof(bytes));
    WriteBytes(out, name.data(), name.size());
}

void EncodeCentralHeader(uint8_t* bytes, const SZipCentralHeader& h)
{
    CRecordWriter w(bytes);
    w.U32(h.signature).U16(h.versionMadeBy);
    EncodeFields(w, h.fields);
    w.U16(h.commentLength)
        .U16(h.diskNumberStart)
        .U16(h.internalAttributes)
        .U32(h.externalAttributes)
        .U32(h.localHeaderOffset);
}

SZipCentralHeader DecodeCentralHeader(const uint8_t* bytes)
{
    CRecordReader r(bytes);
    SZipCentralHeader h;
    h.signature = r.U32();
    h.versionMadeBy = r.U16();
    h.fields = DecodeFields(r);
    h.commentLength = r.U16();
    h.diskNumberStart = r.U16();
    h.internalAttributes = r.U16();
    h.externalAttributes = r.U32();
    h.localHeaderOffset = r.U32();
    return h;
}

SZipEndRecord DecodeEndRecord(const uint8_t* bytes)
{
    CRecordReader r(bytes);
    SZipEndRecord e;
    e.signature = r.U32();
    e.diskNumber = r.U16();
    e.directoryDisk = r.U16();
    e.diskEntries = r.U16();
    e.totalEntries = r.U16();
    e.directorySize = r.U32();
    e.directoryOffset = r.U32();
    e.commentLength = r.U16();
    return e;
}

uint64_t RecordSize(const SZipCentralRecord& record)
{
    return ZipArchive::kCentralHeaderSize + record.name.size() + record.extra.size() + record.comment.size();
}

bool ReadField(CFile& in, std::vector<uint8_t>& out, size_t size)
{
    out.resize(size);
    return size == 0 || in.Read(out.data(), int(size));
}

// Room for one piece's deflate output: zlib's bound for a finished stream, plus the empty stored
// block that a sync flush ends with.
size_t ChunkOutputBound(size_t inputSize)
{
    return size_t(deflateBound(nullptr, uLong(inputSize))) + kSyncFlushBytes;
}
} // namespace

// A stretch of one source inside a piece: a whole small source or one slice of a large one, primed
// with the window before it. Each is deflated on its own, so its bytes do not depend on what shares
// its piece.
struct SZipSegment
{
    SZipPendingEntry* entry = nullptr;
    size_t inputOffset = 0;    // where its window starts in the piece's input
    uint64_t sourceOffset = 0; // and in its source
    size_t dictionarySize = 0;
    size_t dataSize = 0;
    bool last = false;
    size_t outputOffset = 0;
    size_t outputCapacity = 0;
    size_t produced = 0;
    uint32_t crc = 0; // finished CRC-32 of the data
    bool ok = false;
};

// A compressor and the input it reads slices into, used by one thread at a time. Its state lives in
// its own stretch of the work buffer, unless an allocator was given.
struct SZipCompressor
{
    ~SZipCompressor() { EndStream(); }
    void EndStream()
    {
        if (streamReady)
            deflateEnd(&stream);
        streamReady = false;
    }

    z_stream stream{};
    bool streamReady = false;
    SZipDeflateAllocator allocator;
    uint8_t* arena = nullptr;
    size_t arenaSize = 0;
    size_t arenaUsed = 0;
    uint8_t* input = nullptr;
};

// One piece in flight: consecutive segments of one or more sources, deflated by one thread. Small
// sources share a piece, so that one take carries many of them.
struct SZipChunk
{
    uint64_t number = 0;
    size_t inputUsed = 0;
    size_t outputUsed = 0;
    std::vector<SZipSegment> segments;
    // The input the caller read its sources into; none when the deflating thread reads them.
    uint8_t* heldInput = nullptr;
    // From the take on: the compressor, until deflated; the output, until written.
    SZipCompressor* compressor = nullptr;
    uint8_t* output = nullptr;
    bool done = false;
};

struct SZipPendingEntry
{
    SZipLocalHeader header;
    CString name;
    // The file that the deflating threads read the slices from; none when the caller reads them.
    CString path;
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    uint32_t crc = 0; // finished CRC-32 of the data written so far
    // Counted up by the caller as it reads, down by the writer; closed under the archive's lock.
    std::atomic<int> segmentsInFlight{0};
    bool closed = false;                // every segment is handed out
    std::atomic<bool> abandoned{false}; // the source could not be read; the caller was told
    // The writer's alone.
    bool headerWritten = false; // the first local header is in the output
    bool failed = false;        // a segment failed to deflate
};

namespace
{
constexpr size_t kArenaAlignment = 16;
// Outputs a thread: a piece slow to deflate holds up the writing of the pieces behind it, and with
// this many the other threads still find pieces to take meanwhile (a minidump's pages of pointers
// deflate ten times slower than those around them).
constexpr size_t kOutputsPerThread = 6;

size_t AlignUp(size_t bytes)
{
    return (bytes + kArenaAlignment - 1) & ~(kArenaAlignment - 1);
}

size_t ChunkInputSize()
{
    return AlignUp(ZipArchive::kDictionarySize + ZipArchive::kChunkSize);
}

size_t ChunkOutputSize()
{
    return AlignUp(ChunkOutputBound(ZipArchive::kChunkSize));
}

void* ArenaAllocate(void* opaque, uInt items, uInt size)
{
    SZipCompressor& compressor = *static_cast<SZipCompressor*>(opaque);
    const size_t bytes = AlignUp(size_t(items) * size);
    if (bytes > compressor.arenaSize - compressor.arenaUsed)
        return nullptr;
    void* address = compressor.arena + compressor.arenaUsed;
    compressor.arenaUsed += bytes;
    return address;
}

void ArenaRelease(void*, void*)
{
    // The arena goes with its stretch of the work buffer.
}

void* CountAllocate(void* opaque, uInt items, uInt size)
{
    *static_cast<size_t*>(opaque) += AlignUp(size_t(items) * size);
    return std::calloc(items, size);
}

void CountRelease(void*, void* address)
{
    std::free(address);
}

// What one compressor at the writer's settings allocates, asked of zlib itself once.
size_t StreamArenaSize()
{
    static const size_t size = []
    {
        size_t total = 0;
        z_stream stream{};
        stream.zalloc = &CountAllocate;
        stream.zfree = &CountRelease;
        stream.opaque = &total;
        if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return size_t(0);
        deflateEnd(&stream);
        return total;
    }();
    return size;
}

// A compressor ready for a new stream: made on first use, reset afterwards. One that cannot be made
// fails the segment it was for; the next segment tries again.
bool PrepareStream(SZipCompressor& compressor)
{
    z_stream& stream = compressor.stream;
    if (compressor.streamReady)
    {
        if (deflateReset(&stream) == Z_OK)
            return true;
        compressor.EndStream();
    }
    stream = z_stream{};
    if (compressor.allocator.allocate)
    {
        stream.zalloc = compressor.allocator.allocate;
        stream.zfree = compressor.allocator.release;
        stream.opaque = compressor.allocator.opaque;
    }
    else
    {
        compressor.arenaUsed = 0;
        stream.zalloc = &ArenaAllocate;
        stream.zfree = &ArenaRelease;
        stream.opaque = &compressor;
    }
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    compressor.streamReady = true;
    return true;
}

bool DeflateSegment(SZipCompressor& compressor, const uint8_t* input, uint8_t* output, SZipSegment& segment)
{
    if (!PrepareStream(compressor))
        return false;
    z_stream& stream = compressor.stream;
    const uint8_t* window = input + segment.inputOffset;
    const uint8_t* data = window + segment.dictionarySize;
    if (segment.dictionarySize > 0 &&
        deflateSetDictionary(&stream, window, uInt(segment.dictionarySize)) != Z_OK)
        return false;

    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(segment.dataSize);
    stream.next_out = output + segment.outputOffset;
    stream.avail_out = uInt(segment.outputCapacity);
    bool ok = false;
    if (segment.last)
    {
        // The calls of a one-pass stream, so that a source of one piece is deflated as it always was.
        ok = deflate(&stream, Z_NO_FLUSH) != Z_STREAM_ERROR && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    }
    else
    {
        // A sync flush ends the slice on a byte boundary without ending the stream, so the next
        // slice's blocks simply follow.
        ok = deflate(&stream, Z_SYNC_FLUSH) == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    }
    if (!ok)
        return false;
    segment.produced = segment.outputCapacity - stream.avail_out;
    segment.crc = ~ZipCrc32Update(0xFFFFFFFFu, data, segment.dataSize);
    return true;
}

// The file system opens and closes files under a spin lock: the zipping threads take turns here
// first, so that those waiting sleep rather than spin, above all when the holder is preempted.
std::mutex g_openMutex;

// Reads a slice of a file left to the deflating thread: its window and data, at the size listed.
bool ReadSegment(uint8_t* input, const SZipSegment& segment)
{
    const SZipPendingEntry& entry = *segment.entry;
    if (entry.path.empty())
        return true;
    const size_t bytes = segment.dictionarySize + segment.dataSize;
    std::unique_ptr<CArchiveFile> file;
    bool read = false;
    try
    {
        {
            const std::lock_guard<std::mutex> lock(g_openMutex);
            file = std::make_unique<CArchiveFile>(entry.path, 0, VFS_OPEN_READ);
        }
        // A file that changed since it was listed would make an entry of neither length.
        read = uint64_t(std::max(0, file->GetSize())) == entry.uncompressed &&
               (bytes == 0 || (file->SetPosition(int(segment.sourceOffset)) &&
                               file->Read(input + segment.inputOffset, int(bytes))));
    }
    catch (const CFileException&)
    {
        read = false;
    }
    const std::lock_guard<std::mutex> lock(g_openMutex);
    file.reset();
    return read;
}
} // namespace

uint32_t ZipCrc32Update(uint32_t crc, const void* data, size_t size)
{
    // zlib's CRC-32 is the same one, several bytes a step; it takes and gives the inverted register.
    return ~uint32_t(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), size));
}

uint32_t ZipCrc32Combine(uint32_t crcA, uint32_t crcB, uint64_t sizeB)
{
    // The CRC is affine in its data: A's CRC shifted over B's length, plus B's own.
    return MultiplyModulo(BytesShift(sizeB), crcA) ^ crcB;
}

ZipArchive::ZipArchive(CFile* output) : m_output(output)
{
    m_offset = uint32_t(std::max(0, m_output->GetSize()));
    m_workBuffer.reset(new uint8_t[kWorkBufferSize]);
    m_workBufferSize = kWorkBufferSize;
    // The pieces' buffers are fresh pages in every archive: huge ones fault in 512 times less often.
    AdviseHugePages(m_workBuffer.get(), m_workBufferSize);
    m_directoryRead = ReadCentralDirectory();
}

ZipArchive::~ZipArchive()
{
    Close();
}

bool ZipArchive::CanTakeEntry(const CString& name)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_workBuffer && name.size() <= 0xFFFF && m_entries.size() + m_queue.size() < kMaxEntries;
}

bool ZipArchive::AddFile(CFile& source, const CString& name)
{
    if (!CanTakeEntry(name))
        return false;
    // Entries queued before this one go first, so that the offset is where this one starts.
    DrainChunks();

    SZipLocalHeader header;
    header.fields.flags = kFlagDataDescriptor;
    header.fields.nameLength = uint16_t(name.size());
    m_output->SetPosition(int(m_offset));
    WriteLocalHeader(*m_output, header, name);

    uint32_t crc = 0xFFFFFFFFu;
    const uint32_t compressed = DeflateFile(source, m_workBuffer.get(), m_workBufferSize, crc);
    if (compressed == 0)
        return false;
    return CompleteEntry(header, name, crc, compressed, uint64_t(std::max(0, source.GetSize())));
}

bool ZipArchive::CompleteEntry(SZipLocalHeader& header, const CString& name, uint32_t crc,
                               uint64_t compressed, uint64_t uncompressed)
{
    SZipEntryFields& fields = header.fields;
    const uint64_t entryEnd =
        uint64_t(m_offset) + kLocalHeaderSize + fields.nameLength + fields.extraLength + compressed;
    if (compressed > 0xFFFFFFFFu || uncompressed > 0xFFFFFFFFu)
        return false;
    fields.crc = crc;
    fields.compressedSize = uint32_t(compressed);
    fields.uncompressedSize = uint32_t(uncompressed);

    uint64_t end = entryEnd;
    if (m_output->SetPosition(int(m_offset)))
    {
        fields.flags &= uint16_t(~kFlagDataDescriptor);
        WriteLocalHeader(*m_output, header, name);
        m_output->SetPosition(int(entryEnd));
    }
    else
    {
        uint8_t descriptor[kDataDescriptorSize];
        CRecordWriter(descriptor)
            .U32(kDataDescriptorSignature)
            .U32(fields.crc)
            .U32(fields.compressedSize)
            .U32(fields.uncompressedSize);
        WriteBytes(*m_output, descriptor, sizeof(descriptor));
        end += kDataDescriptorSize;
    }
    if (end > 0xFFFFFFFFu)
        return false;

    AddCentralRecord(header, name);
    m_offset = uint32_t(end);
    return true;
}

uint32_t ZipArchive::DeflateFile(CFile& source, uint8_t* buffer, size_t size, uint32_t& crc)
{
    DrainChunks();
    SZipPendingEntry entry;
    entry.headerWritten = true; // the caller writes the headers around the data
    entry.crc = ~crc;
    const bool read = LayOutChunks(buffer, size) && HandOutChunks(&source, entry);
    DrainChunks();
    // Compressors kept in a buffer of the caller's must not outlive this call.
    if (buffer != m_workBuffer.get())
        EndChunkStreams();
    crc = entry.crc;
    if (!read || entry.failed || entry.compressed > 0xFFFFFFFFu)
        return 0;
    return uint32_t(entry.compressed);
}

bool ZipArchive::QueueFile(CFile& source, const CString& name)
{
    if (!CanTakeEntry(name) || !LayOutChunks(m_workBuffer.get(), m_workBufferSize))
        return false;
    {
        // The caller would wait for room that only writing makes.
        std::unique_lock<std::mutex> lock(m_mutex);
        ReleaseWrites(lock);
    }
    SZipPendingEntry& entry = StartQueuedEntry(name);
    // An unreadable source is the caller's to report; the entry is dropped without failing the rest.
    return CloseQueuedEntry(entry, HandOutChunks(&source, entry));
}

bool ZipArchive::QueueFile(const CString& path, uint64_t size, const CString& name)
{
    // Positions in a file are ints.
    if (size > uint64_t(INT_MAX) || !CanTakeEntry(name) ||
        !LayOutChunks(m_workBuffer.get(), m_workBufferSize))
        return false;
    SZipPendingEntry& entry = StartQueuedEntry(name);
    entry.path = path;
    entry.uncompressed = size;
    return CloseQueuedEntry(entry, HandOutChunks(nullptr, entry));
}

SZipPendingEntry& ZipArchive::StartQueuedEntry(const CString& name)
{
    std::unique_ptr<SZipPendingEntry> made = std::make_unique<SZipPendingEntry>();
    SZipPendingEntry& entry = *made;
    entry.header.fields.flags = kFlagDataDescriptor;
    entry.header.fields.nameLength = uint16_t(name.size());
    entry.name = name;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(made));
    return entry;
}

bool ZipArchive::CloseQueuedEntry(SZipPendingEntry& entry, bool read)
{
    entry.abandoned.store(!read, std::memory_order_release);
    const std::lock_guard<std::mutex> lock(m_mutex);
    entry.closed = true;
    // Its last segment may be written already; a writer at work finishes it before it lets go.
    if (!m_writing)
        FinishReadyEntries();
    return read;
}

bool ZipArchive::FlushQueue(std::vector<CString>* leftOut)
{
    DrainChunks();
    const bool ok = !m_queueFailed;
    m_queueFailed = false;
    if (leftOut)
        leftOut->insert(leftOut->end(), m_leftOut.begin(), m_leftOut.end());
    m_leftOut.clear();
    return ok;
}

void ZipArchive::ReserveOutput(uint64_t sourceBytes, size_t sources, uint64_t nameBytes)
{
    CMemoryFile* memory = dynamic_cast<CMemoryFile*>(m_output);
    if (!memory)
        return;
    // Deflate's bound for every slice (stored blocks at worst, plus each slice's flush), then each
    // entry's two headers and descriptor with its name twice, then the end record.
    const uint64_t slices = sourceBytes / kChunkSize + sources;
    const uint64_t bound = sourceBytes + (sourceBytes >> 11) + slices * (kSyncFlushBytes + 64) +
                           sources * (kLocalHeaderSize + kCentralHeaderSize + kDataDescriptorSize) +
                           2 * nameBytes + kEndRecordSize;
    memory->Reserve(int(std::min<uint64_t>(uint64_t(std::max(0, memory->GetSize())) + bound, INT_MAX)));
}

bool ZipArchive::LayOutChunks(uint8_t* buffer, size_t size)
{
    if (!buffer)
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The layout only changes while nothing is in flight; the worker count is taken anew each time.
    if (!m_chunks.empty())
        return buffer == m_layoutBuffer && size == m_layoutSize;

    const size_t inputSize = ChunkInputSize();
    const size_t outputSize = ChunkOutputSize();
    const size_t arenaSize = StreamArenaSize();
    if (arenaSize == 0)
        return false;
    // Tasks would run on the calling thread: it deflates every piece itself then.
    const int workers = g_EnableTaskThreads ? std::max(0, GetLongTaskPool().GetThreadCount()) : 0;
    const size_t threads = size_t(workers) + 1;
    // A compressor with its input a thread, the caller's among them; as many inputs for sources the
    // caller reads itself; the rest outputs, for pieces deflated but not yet written.
    const size_t perThread = arenaSize + 2 * inputSize + outputSize;
    const size_t compressors = std::min(threads, size / perThread);
    if (compressors == 0)
        return false;
    const size_t outputs = std::min(kOutputsPerThread * threads,
                                    (size - compressors * (arenaSize + 2 * inputSize)) / outputSize);

    if (buffer != m_layoutBuffer || size != m_layoutSize)
        EndChunkStreams();
    // The compressors come first in the buffer, each at the same place in every layout of it, so
    // that those kept keep their streams; those no longer wanted end theirs first. The caller's
    // inputs come last: the reporter never touches them.
    m_compressors.resize(compressors);
    m_freeCompressors.clear();
    for (size_t i = compressors; i-- > 0;)
    {
        if (!m_compressors[i])
            m_compressors[i] = std::make_unique<SZipCompressor>();
        SZipCompressor& compressor = *m_compressors[i];
        compressor.arena = buffer + i * (arenaSize + inputSize);
        compressor.arenaSize = arenaSize;
        compressor.input = compressor.arena + arenaSize;
        m_freeCompressors.push_back(&compressor);
    }
    // Taken from the back: those used last are used again, so that one thread touches one of each.
    uint8_t* const outputBase = buffer + compressors * (arenaSize + inputSize);
    m_freeOutputs.clear();
    for (size_t i = outputs; i-- > 0;)
        m_freeOutputs.push_back(outputBase + i * outputSize);
    uint8_t* const heldBase = outputBase + outputs * outputSize;
    m_freeHeldInputs.clear();
    for (size_t i = compressors; i-- > 0;)
        m_freeHeldInputs.push_back(heldBase + i * inputSize);
    m_workers = workers;
    m_layoutBuffer = buffer;
    m_layoutSize = size;
    return true;
}

bool ZipArchive::HandOutChunks(CFile* source, SZipPendingEntry& entry)
{
    const int64_t sourceSize = source ? std::max(0, source->GetSize()) : int64_t(entry.uncompressed);
    entry.uncompressed = uint64_t(sourceSize);
    int64_t consumed = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    do
    {
        const size_t size = size_t(std::min<int64_t>(sourceSize - consumed, int64_t(kChunkSize)));
        // Every slice after the first reads the window before it again, to prime its compressor.
        const size_t dictionary = size_t(std::min<int64_t>(consumed, int64_t(kDictionarySize)));
        const size_t outputBound = ChunkOutputBound(size);
        const SZipChunk* open = m_openChunk;
        if (open && (open->inputUsed + dictionary + size > ChunkInputSize() ||
                     open->outputUsed + outputBound > ChunkOutputSize()))
            SubmitOpenChunk(lock);
        SZipChunk& chunk = OpenChunk();
        const int64_t windowAt = consumed - int64_t(dictionary);
        if (source && size > 0)
        {
            // The caller reads into an input of its own, free once the piece that had it last is
            // deflated; until then it deflates like the others.
            while (!chunk.heldInput && m_freeHeldInputs.empty())
                WorkOrWait(lock);
            if (!chunk.heldInput)
            {
                chunk.heldInput = m_freeHeldInputs.back();
                m_freeHeldInputs.pop_back();
            }
            lock.unlock();
            bool read = false;
            try
            {
                read = source->SetPosition(int(windowAt)) &&
                       source->Read(chunk.heldInput + chunk.inputUsed, int(dictionary + size));
            }
            catch (const CFileException&)
            {
                // A source that throws on a short read fails the entry like one that reports it.
                read = false;
            }
            lock.lock();
            if (!read)
                return false;
        }
        consumed += int64_t(size);
        SZipSegment& segment = chunk.segments.emplace_back();
        segment.entry = &entry;
        segment.inputOffset = chunk.inputUsed;
        segment.sourceOffset = uint64_t(windowAt);
        segment.dictionarySize = dictionary;
        segment.dataSize = size;
        segment.last = consumed == sourceSize;
        segment.outputOffset = chunk.outputUsed;
        segment.outputCapacity = outputBound;
        chunk.inputUsed += dictionary + size;
        chunk.outputUsed += outputBound;
        entry.segmentsInFlight++;
        // A piece goes out once it holds a slice's worth; smaller sources gather until then.
        if (chunk.inputUsed >= kChunkSize)
            SubmitOpenChunk(lock);
    } while (consumed < sourceSize);
    return true;
}

SZipChunk& ZipArchive::OpenChunk()
{
    if (m_openChunk)
        return *m_openChunk;
    std::unique_ptr<SZipChunk> chunk;
    if (m_spareChunks.empty())
        chunk = std::make_unique<SZipChunk>();
    else
    {
        chunk = std::move(m_spareChunks.back());
        m_spareChunks.pop_back();
    }
    chunk->number = m_firstChunk + m_chunks.size();
    chunk->inputUsed = 0;
    chunk->outputUsed = 0;
    chunk->segments.clear();
    chunk->heldInput = nullptr;
    chunk->compressor = nullptr;
    chunk->output = nullptr;
    chunk->done = false;
    m_openChunk = chunk.get();
    m_chunks.push_back(std::move(chunk));
    return *m_openChunk;
}

void ZipArchive::SubmitOpenChunk(std::unique_lock<std::mutex>& lock)
{
    if (!m_openChunk)
        return;
    m_submittedChunks = m_openChunk->number + 1;
    m_openChunk = nullptr;
    StartTasks(lock);
}

size_t ZipArchive::TakeableChunks() const
{
    const size_t submitted = size_t(m_submittedChunks - m_nextChunk);
    return std::min({submitted, m_freeCompressors.size(), m_freeOutputs.size()});
}

SZipChunk* ZipArchive::TakeChunk()
{
    if (TakeableChunks() == 0)
        return nullptr;
    SZipChunk& chunk = *m_chunks[size_t(m_nextChunk - m_firstChunk)];
    ++m_nextChunk;
    chunk.compressor = m_freeCompressors.back();
    m_freeCompressors.pop_back();
    chunk.compressor->allocator = m_allocator;
    chunk.output = m_freeOutputs.back();
    m_freeOutputs.pop_back();
    return &chunk;
}

void ZipArchive::RunChunk(SZipChunk& chunk)
{
    uint8_t* input = chunk.heldInput ? chunk.heldInput : chunk.compressor->input;
    // A closing archive writes nothing: its pieces are only let go.
    const bool discarding = m_discarding.load(std::memory_order_acquire);
    for (SZipSegment& segment : chunk.segments)
        segment.ok = !discarding && ReadSegment(input, segment) &&
                     DeflateSegment(*chunk.compressor, input, chunk.output, segment);
}

void ZipArchive::HoldWrites()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_holdingWrites = true;
}

void ZipArchive::ReleaseWrites(std::unique_lock<std::mutex>& lock)
{
    if (!m_holdingWrites)
        return;
    m_holdingWrites = false;
    if (!m_writing)
        WriteReadyChunks(lock);
}

void ZipArchive::FinishChunk(SZipChunk& chunk, std::unique_lock<std::mutex>& lock)
{
    chunk.done = true;
    m_freeCompressors.push_back(chunk.compressor);
    chunk.compressor = nullptr;
    if (chunk.heldInput)
        m_freeHeldInputs.push_back(chunk.heldInput);
    chunk.heldInput = nullptr;
    m_chunkDone.notify_all();
    if (!m_writing && !m_holdingWrites)
        WriteReadyChunks(lock);
}

bool ZipArchive::DeflateNextChunk(std::unique_lock<std::mutex>& lock)
{
    SZipChunk* chunk = TakeChunk();
    if (!chunk)
        return false;
    lock.unlock();
    RunChunk(*chunk);
    lock.lock();
    FinishChunk(*chunk, lock);
    return true;
}

void ZipArchive::WorkOrWait(std::unique_lock<std::mutex>& lock)
{
    if (!DeflateNextChunk(lock))
        m_chunkDone.wait(lock);
}

void ZipArchive::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (DeflateNextChunk(lock))
    {
    }
    --m_runningTasks;
    m_chunkDone.notify_all();
}

void ZipArchive::StartTasks(std::unique_lock<std::mutex>& lock)
{
    // Without a worker the pool would run a task on this thread, inside the archive's lock.
    if (!g_EnableTaskThreads || GetLongTaskPool().GetThreadCount() == 0)
        return;
    const size_t idle = size_t(std::max(0, m_workers - m_runningTasks));
    const size_t wanted = std::min(TakeableChunks(), idle);
    if (wanted == 0)
        return;
    m_runningTasks += int(wanted);
    ++m_startingTasks;
    for (size_t i = 0; i < wanted; ++i)
    {
        lock.unlock();
        CVlmPtr<CTask> task = AddLongTask(boost::bind(&ZipArchive::Work, this));
        lock.lock();
        // Those that have run are let go now and then, so that a long queue of sources keeps few.
        if (m_tasks.size() >= kKeptTasks)
            m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                         [](const CVlmPtr<CTask>& kept) { return kept->IsDone(); }),
                          m_tasks.end());
        m_tasks.push_back(std::move(task));
    }
    --m_startingTasks;
    m_chunkDone.notify_all();
}

void ZipArchive::WriteReadyChunks(std::unique_lock<std::mutex>& lock)
{
    // Whichever thread finishes the oldest piece writes every finished piece at the front, in order;
    // the others go on deflating.
    m_writing = true;
    bool freed = false;
    while (!m_chunks.empty() && m_chunks.front()->done)
    {
        SZipChunk& chunk = *m_chunks.front();
        lock.unlock();
        WriteChunk(chunk);
        lock.lock();
        m_freeOutputs.push_back(chunk.output);
        m_spareChunks.push_back(std::move(m_chunks.front()));
        m_chunks.pop_front();
        ++m_firstChunk;
        freed = true;
    }
    FinishReadyEntries();
    m_writing = false;
    m_chunkDone.notify_all();
    // Each output written is room for one more piece: idle workers are woken for them.
    if (freed)
        StartTasks(lock);
}

void ZipArchive::WriteChunk(SZipChunk& chunk)
{
    const uint8_t* output = chunk.output;
    for (const SZipSegment& segment : chunk.segments)
    {
        SZipPendingEntry& entry = *segment.entry;
        entry.failed = entry.failed || !segment.ok;
        if (!entry.failed && !entry.abandoned.load(std::memory_order_acquire) && !m_discarding)
        {
            if (!entry.headerWritten)
            {
                // The entries before it are complete, so the offset is where this one starts.
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    FinishReadyEntries();
                }
                m_output->SetPosition(int(m_offset));
                WriteLocalHeader(*m_output, entry.header, entry.name);
                entry.headerWritten = true;
            }
            WriteBytes(*m_output, output + segment.outputOffset, segment.produced);
            entry.crc = ZipCrc32Combine(entry.crc, segment.crc, segment.dataSize);
            entry.compressed += segment.produced;
        }
        entry.segmentsInFlight.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void ZipArchive::DrainChunks()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        SubmitOpenChunk(lock);
        ReleaseWrites(lock);
        while (!m_chunks.empty() || m_writing)
            WorkOrWait(lock);
    }
    WaitForTasks();
}

void ZipArchive::WaitForTasks()
{
    // Tasks hold the archive until they return, those that found nothing left to take as well.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_runningTasks > 0 || m_startingTasks > 0 || !m_tasks.empty())
    {
        std::vector<CVlmPtr<CTask>> tasks;
        tasks.swap(m_tasks);
        if (tasks.empty())
        {
            m_chunkDone.wait(lock);
            continue;
        }
        lock.unlock();
        for (const CVlmPtr<CTask>& task : tasks)
            task->Wait();
        lock.lock();
    }
}

void ZipArchive::EndChunkStreams()
{
    for (const std::unique_ptr<SZipCompressor>& compressor : m_compressors)
        compressor->EndStream();
    m_layoutBuffer = nullptr;
    m_layoutSize = 0;
}

void ZipArchive::FinishReadyEntries()
{
    // Entries complete in order: pieces are written oldest first, so an entry with none left in
    // flight has every entry before it written.
    if (m_discarding)
        return;
    while (!m_queue.empty() && m_queue.front()->closed && m_queue.front()->segmentsInFlight == 0)
    {
        SZipPendingEntry& entry = *m_queue.front();
        if (!entry.abandoned && (entry.failed || !CompleteEntry(entry.header, entry.name, entry.crc,
                                                                entry.compressed, entry.uncompressed)))
        {
            m_queueFailed = true;
            m_leftOut.push_back(entry.name);
        }
        m_queue.pop_front();
    }
}

void ZipArchive::AddCentralRecord(const SZipLocalHeader& local, const CString& name)
{
    SZipCentralRecord record;
    SZipCentralHeader& h = record.header;
    h.fields = local.fields;
    h.commentLength = 0;
    h.diskNumberStart = m_endRecord.diskNumber;
    h.localHeaderOffset = m_offset;
    record.name.assign(name.begin(), name.end());
    m_endRecord.diskEntries++;
    m_endRecord.totalEntries++;
    m_endRecord.directorySize += uint32_t(RecordSize(record));
    m_entries.push_back(std::move(record));
}

void ZipArchive::WriteCentralDirectory()
{
    for (const SZipCentralRecord& record : m_entries)
    {
        uint8_t bytes[kCentralHeaderSize];
        EncodeCentralHeader(bytes, record.header);
        WriteBytes(*m_output, bytes, sizeof(bytes));
        WriteBytes(*m_output, record.name.data(), record.name.size());
        WriteBytes(*m_output, record.extra.data(), record.extra.size());
        WriteBytes(*m_output, record.comment.data(), record.comment.size());
    }
    m_endRecord.directoryOffset = m_offset;
    uint8_t bytes[kEndRecordSize];
    CRecordWriter(bytes)
        .U32(m_endRecord.signature)
        .U16(m_endRecord.diskNumber)
        .U16(m_endRecord.directoryDisk)
        .U16(m_endRecord.diskEntries)
        .U16(m_endRecord.totalEntries)
        .U32(m_endRecord.directorySize)
        .U32(m_endRecord.directoryOffset)
        .U16(uint16_t(m_comment.size()));
    WriteBytes(*m_output, bytes, sizeof(bytes));
    WriteBytes(*m_output, m_comment.data(), m_comment.size());
}

void ZipArchive::Close()
{
    // The compressors work in the buffer: every piece handed out is waited for, and nothing more
    // written.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_discarding.store(true);
    }
    DrainChunks();
    m_discarding.store(false);
    m_queue.clear();
    m_queueFailed = false;
    m_leftOut.clear();
    m_spareChunks.clear();
    m_freeCompressors.clear();
    m_compressors.clear();
    m_freeOutputs.clear();
    m_freeHeldInputs.clear();
    m_layoutBuffer = nullptr;
    m_layoutSize = 0;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_workBuffer.reset();
    m_workBufferSize = 0;
    m_comment.clear();
}

void ZipArchive::ResetToEmpty()
{
    m_entries.clear();
    m_endRecord = SZipEndRecord();
    m_offset = uint32_t(std::max(0, m_output->GetSize()));
}

bool ZipArchive::ReadCentralDirectory()
{
    const int size = m_output->GetSize();
    if (size < int(kEndRecordSize))
        return true;

    // The directory comes from outside: every length and offset is checked against the bytes that
    // are really there before anything is read, and a directory that does not add up is refused. It
    // must end where the end record starts: what is written over it from its offset then covers the
    // old end record too, which would otherwise stay last and hide every entry written.
    bool sound = false;
    try
    {
        uint8_t bytes[kEndRecordSize];
        const uint64_t endAt = uint64_t(size) - kEndRecordSize;
        if (m_output->SetPosition(int(endAt)) && m_output->Read(bytes, int(sizeof(bytes))))
        {
            const SZipEndRecord end = DecodeEndRecord(bytes);
            sound = end.signature == 0x06054b50 && end.diskNumber == 0 && end.directoryDisk == 0 &&
                    end.diskEntries == end.totalEntries && end.commentLength == 0 &&
                    uint64_t(end.directoryOffset) + end.directorySize == endAt &&
                    uint64_t(end.totalEntries) * kCentralHeaderSize <= end.directorySize;
            if (sound)
            {
                m_endRecord = end;
                m_entries.reserve(end.totalEntries);
                sound = m_output->SetPosition(int(end.directoryOffset));
                uint64_t left = end.directorySize;
                for (int i = 0; sound && i < end.totalEntries; ++i)
                {
                    SZipCentralRecord record;
                    sound = ReadCentralHeader(record, left);
                    if (sound)
                    {
                        left -= RecordSize(record);
                        m_entries.push_back(std::move(record));
                    }
                }
                sound = sound && left == 0;
            }
        }
    }
    catch (const CFileException&)
    {
        sound = false;
    }

    if (!sound)
    {
        ResetToEmpty();
        m_output->SeekToEnd();
        return false;
    }
    m_offset = m_endRecord.directoryOffset;
    m_output->SeekToEnd();
    return true;
}

bool ZipArchive::ReadCentralHeader(SZipCentralRecord& out, uint64_t available)
{
    uint8_t bytes[kCentralHeaderSize];
    if (available < kCentralHeaderSize || !m_output->Read(bytes, int(sizeof(bytes))))
        return false;
    out.header = DecodeCentralHeader(bytes);
    if (out.header.signature != 0x02014b50)
        return false;
    const SZipEntryFields& f = out.header.fields;
    const uint64_t variable = uint64_t(f.nameLength) + f.extraLength + out.header.commentLength;
    if (variable > available - kCentralHeaderSize)
        return false;
    return ReadField(*m_output, out.name, f.nameLength) && ReadField(*m_output, out.extra, f.extraLength) &&
           ReadField(*m_output, out.comment, out.header.commentLength);
}
