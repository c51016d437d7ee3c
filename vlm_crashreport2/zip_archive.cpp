#include "vlm_crashreport2/zip_archive.h"

#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr int kDeflateLevel = 7;
constexpr int kDeflateWindowBits = -15; // raw deflate: no zlib header or trailer
constexpr int kDeflateMemoryLevel = 9;
constexpr uint16_t kFlagDataDescriptor = 8;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kMaxEntries = 0xFFFF; // no ZIP64: the counts are 16-bit

std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

const std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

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
} // namespace

uint32_t ZipCrc32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

ZipArchive::ZipArchive(CFile* output) : m_output(output)
{
    m_offset = uint32_t(std::max(0, m_output->GetSize()));
    m_workBuffer.reset(new uint8_t[kWorkBufferSize]);
    m_workBufferSize = kWorkBufferSize;
    m_directoryRead = ReadCentralDirectory();
}

ZipArchive::~ZipArchive()
{
    Close();
}

bool ZipArchive::AddFile(CFile& source, const CString& name)
{
    if (!m_workBuffer || name.size() > 0xFFFF || m_entries.size() >= kMaxEntries)
        return false;

    SZipLocalHeader header;
    SZipEntryFields& fields = header.fields;
    fields.flags = kFlagDataDescriptor;
    fields.nameLength = uint16_t(name.size());

    m_output->SetPosition(int(m_offset));
    WriteLocalHeader(*m_output, header, name);

    uint32_t crc = 0xFFFFFFFFu;
    const uint32_t compressed = DeflateFile(source, m_workBuffer.get(), m_workBufferSize, crc);
    if (compressed == 0)
        return false;

    const uint64_t entryEnd =
        uint64_t(m_offset) + kLocalHeaderSize + fields.nameLength + fields.extraLength + compressed;
    fields.crc = crc;
    fields.compressedSize = compressed;
    fields.uncompressedSize = uint32_t(std::max(0, source.GetSize()));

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
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return 0;

    uint8_t* input = buffer;
    const size_t inputSize = size / 2;
    uint8_t* output = buffer + inputSize;
    const size_t outputSize = size - inputSize;

    const int64_t sourceSize = std::max(0, source.GetSize());
    int64_t consumed = 0;
    uint64_t written = 0;
    bool ok = true;
    try
    {
        while (ok && consumed < sourceSize)
        {
            const size_t chunk = size_t(std::min<int64_t>(sourceSize - consumed, int64_t(inputSize)));
            if (!source.SetPosition(int(consumed)) || !source.Read(input, int(chunk)))
            {
                ok = false;
                break;
            }
            stream.next_in = input;
            stream.avail_in = uInt(chunk);
            stream.next_out = output;
            stream.avail_out = uInt(outputSize);
            if (deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR)
            {
                ok = false;
                break;
            }
            const size_t used = chunk - stream.avail_in;
            crc = ZipCrc32Update(crc, input, used);
            consumed += int64_t(used);
            const size_t produced = outputSize - stream.avail_out;
            WriteBytes(*m_output, output, produced);
            written += produced;
        }
        int result = Z_OK;
        while (ok && result == Z_OK)
        {
            stream.next_in = nullptr;
            stream.avail_in = 0;
            stream.next_out = output;
            stream.avail_out = uInt(outputSize);
            result = deflate(&stream, Z_FINISH);
            const size_t produced = outputSize - stream.avail_out;
            WriteBytes(*m_output, output, produced);
            written += produced;
        }
        ok = ok && result == Z_STREAM_END;
    }
    catch (const CFileException&)
    {
        // A source that throws on a short read fails the entry like one that reports it.
        ok = false;
    }
    deflateEnd(&stream);
    crc = ~crc;
    if (!ok || written > 0xFFFFFFFFu)
        return 0;
    return uint32_t(written);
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
    // are really there before anything is read, and a directory that does not add up is refused.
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
                    uint64_t(end.directoryOffset) + end.directorySize <= endAt &&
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
