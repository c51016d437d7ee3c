// ZIP archive writer: raw-deflated entries, the central directory and the end record, in any CFile.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CFile;

// The CRC-32 of ZIP entries (reflected polynomial 0xEDB88320). Start with 0xFFFFFFFF, feed the
// bytes, invert at the end.
uint32_t ZipCrc32Update(uint32_t crc, const void* data, size_t size);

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

    // Writes the directory and the end record at the output's position (set it to GetOffset()).
    void WriteCentralDirectory();

    // Frees the records and the work buffer; writes nothing.
    void Close();

    // Deflates the source into the output at its position. crc runs on from its value. Returns the
    // compressed byte count, 0 on failure (even an empty source yields a two-byte stream).
    uint32_t DeflateFile(CFile& source, uint8_t* buffer, size_t size, uint32_t& crc);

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

    CFile* m_output;
    uint32_t m_offset = 0;
    std::vector<SZipCentralRecord> m_entries;
    SZipEndRecord m_endRecord;
    std::vector<uint8_t> m_comment;
    std::unique_ptr<uint8_t[]> m_workBuffer;
    size_t m_workBufferSize = 0;
    bool m_directoryRead = false;
};
