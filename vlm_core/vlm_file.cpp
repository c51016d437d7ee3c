/*
 * Gives byte-wise and block-wise file access, once over virtual file system handles and once over
 * a byte array. The base class keeps the push-back and the line count, which both GetChar versions
 * consult through TakePendingChar before they fetch a byte and record it with StoreLastChar. The
 * archive file throws when Read or a write falls short, while the memory file answers with its
 * return value or its error flag. In both, IsGood turns false once GetChar has run past the end.
 */
#include "vlm_core/vlm_file.h"

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_exception.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// ForEachBlock of a file that is not in memory reads through a buffer of this size.
constexpr int kFileBlockSize = 65536;
// Stored as the last byte at the end, so that a pushed-back end comes out of TakePendingChar as -1
// again.
constexpr unsigned char kEndOfFileChar = 0xFF;
} // namespace

void AccumulateFileChecksum(const unsigned char* bytes, std::int64_t count, std::uint32_t& a,
                            std::uint32_t& b)
{
    // Both sums must come in at 65535 or less; then one subtraction is enough, as a grows by at
    // most 255 and b by at most 65535. With a at 65530, a byte of 10 gives 65540 and then 5; a sum
    // of exactly 65535 stays.
    for (std::int64_t i = 0; i < count; ++i)
    {
        a += bytes[i];
        if (a > 65535)
            a -= 65535;
        b += a;
        if (b > 65535)
            b -= 65535;
    }
}

// ---- CFile

CFile::~CFile()
{
    m_name.clear();
}

void CFile::UngetChar()
{
    m_ungetPending = true;
    if (m_lastChar == '\n')
        --m_line;
}

bool CFile::TakePendingChar(signed char& out)
{
    // Looks at the previous byte, so GetChar must call this before it stores a new one.
    if (m_lastChar == '\n')
        ++m_line;
    if (!m_ungetPending)
        return false;
    m_ungetPending = false;
    out = static_cast<signed char>(m_lastChar);
    return true;
}

void CFile::ResetForOpen(int textMode, int mode)
{
    m_textMode = textMode;
    m_mode = mode;
    m_lastChar = 0;
    m_ungetPending = false;
    m_line = 1;
}

int CFile::SetTextMode(int textMode)
{
    m_textMode = textMode;
    return textMode;
}

bool CFile::SetPosition(int)
{
    return false;
}

void CFile::SeekToEnd()
{
}

bool CFile::Rewind()
{
    return false;
}

bool CFile::Flush()
{
    return false;
}

int CFile::GetReservedValue() const
{
    return 0;
}

std::uint32_t CFile::GetChecksum(int)
{
    return 0;
}

bool CFile::ForEachBlock(int start, int end, TFileBlockCallback callback, void* context)
{
    if (end < 0)
        end = GetSize();
    if (!SetPosition(start))
        return false;
    char block[kFileBlockSize];
    for (int handled = 0; handled < end - start;)
    {
        // The last block carries the remainder: 100000 bytes arrive as 65536 and then 34464.
        const int n = std::min(end - start - handled, kFileBlockSize);
        if (!Read(block, n))
            return false;
        if (callback)
            callback(context, block, n);
        handled += n;
    }
    return true;
}

std::int64_t CFile::GetLastModifiedTime() const
{
    return 0;
}

// ---- CArchiveFile

CArchiveFile::CArchiveFile(const CString& name, int textMode, int mode) : CFile(name, textMode, mode)
{
    m_handle = OpenVfsFile(name.c_str(), mode);
    if (!m_handle)
        VLM_THROW_FILE_EXCEPTION(CString("Could not open file: ") + name);
}

CArchiveFile::~CArchiveFile()
{
    CloseVfsFile(m_handle);
}

signed char CArchiveFile::GetChar()
{
    signed char pending;
    if (TakePendingChar(pending))
        return pending;
    unsigned char c;
    if (ReadVfsFile(m_handle, &c, 1) == 1)
    {
        StoreLastChar(c);
        return static_cast<signed char>(c);
    }
    // Reaching the end counts as an error for IsGood until SetPosition, Rewind or Open clears it.
    m_error = true;
    StoreLastChar(kEndOfFileChar);
    return -1;
}

bool CArchiveFile::ReadAll(CVlmArray<char>& out)
{
    return ReadVfsFileToEnd(m_handle, out);
}

bool CArchiveFile::Open(int textMode, int mode)
{
    // A failed reopening leaves the handle null, after which every later Open returns false too;
    // unlike the constructor, this does not throw.
    if (!m_handle)
        return false;
    CloseVfsFile(m_handle);
    ResetForOpen(textMode, mode);
    m_handle = OpenVfsFile(GetName().c_str(), mode);
    m_error = false;
    return m_handle != nullptr;
}

bool CArchiveFile::Read(void* buffer, int count)
{
    if (ReadVfsFile(m_handle, buffer, count) != count)
        VLM_THROW_FILE_EXCEPTION("Failed to read from file");
    return true;
}

void CArchiveFile::WriteBytes(const void* buffer, std::int64_t count)
{
    if (WriteVfsFile(m_handle, buffer, count) != count)
        VLM_THROW_FILE_EXCEPTION("Failed writing file");
}

void CArchiveFile::WriteString(const char* text)
{
    if (!text)
        return;
    if (!GetTextMode())
    {
        WriteBytes(text, static_cast<std::int64_t>(std::strlen(text)));
        return;
    }
    // Text mode puts a carriage return before each line feed, so the three bytes a, line feed, b
    // go out as four; twice the length covers a text of nothing but line feeds.
    std::string translated;
    translated.reserve(std::strlen(text) * 2);
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\n')
            translated.push_back('\r');
        translated.push_back(*p);
    }
    WriteBytes(translated.data(), static_cast<std::int64_t>(translated.size()));
}

void CArchiveFile::WriteInt32(std::uint32_t value)
{
    // Shifts rather than a memory copy keep the order the same on any machine: 0x01020304 goes out
    // as 04 03 02 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    WriteBytes(bytes, 4);
}

void CArchiveFile::WriteByte(std::uint8_t value)
{
    WriteBytes(&value, 1);
}

void CArchiveFile::Write(const void* buffer, int count)
{
    WriteBytes(buffer, count);
}

bool CArchiveFile::IsGood() const
{
    return m_handle && !m_error;
}

bool CArchiveFile::SetPosition(int position)
{
    if (!m_handle)
        return false;
    const bool moved = SeekVfsFile(m_handle, VFS_SEEK_START, position);
    if (moved)
        m_error = false;
    return moved;
}

void CArchiveFile::SeekToEnd()
{
    if (m_handle)
        SeekVfsFile(m_handle, VFS_SEEK_END, 0);
}

bool CArchiveFile::Rewind()
{
    if (!m_handle)
        return false;
    m_error = false;
    return SeekVfsFile(m_handle, VFS_SEEK_START, 0);
}

bool CArchiveFile::Flush()
{
    return m_handle && FlushVfsFile(m_handle);
}

std::int64_t CArchiveFile::GetPosition() const
{
    return TellVfsFile(m_handle);
}

int CArchiveFile::GetSize() const
{
    return static_cast<int>(GetVfsFileLength(m_handle));
}

std::uint32_t CArchiveFile::GetChecksum(int length)
{
    return VfsFileChecksum(m_handle, length);
}

std::int64_t CArchiveFile::GetLastModifiedTime() const
{
    return GetVfsLastModifiedTime(GetName().c_str());
}

CString CArchiveFile::GetRealDirectory() const
{
    return GetVfsRealDirectory(GetName());
}

// ---- CMemoryFile

CMemoryFile::CMemoryFile(CVlmArray<char>* array, int textMode, int mode, bool ownsArray)
    : CFile(CString(), textMode, mode), m_array(array), m_ownsArray(ownsArray)
{
}

CMemoryFile::~CMemoryFile()
{
    if (m_ownsArray)
        delete m_array;
}

int CMemoryFile::GetSize() const
{
    return m_array ? m_array->GetSize() : 0;
}

signed char CMemoryFile::GetChar()
{
    signed char pending;
    if (TakePendingChar(pending))
        return pending;
    if (m_position >= GetSize())
    {
        // Stepping past the size is what marks the end for IsGood: with 3 bytes the third read
        // leaves position 3, still good, and the fourth makes it 4.
        ++m_position;
        StoreLastChar(kEndOfFileChar);
        return -1;
    }
    const unsigned char c = static_cast<unsigned char>((*m_array)[m_position++]);
    StoreLastChar(c);
    return static_cast<signed char>(c);
}

bool CMemoryFile::ReadAll(CVlmArray<char>& out)
{
    // Copies the array from its first byte, whatever the position. The caller's array must not be
    // the file's own, which this would empty.
    out.Clear();
    const int n = GetSize();
    if (n > 0)
    {
        out.Resize(n);
        std::memcpy(out.GetData(), m_array->GetData(), n);
    }
    m_position += n;
    return true;
}

bool CMemoryFile::Open(int textMode, int mode)
{
    ResetForOpen(textMode, mode);
    // Mode 0 starts over on the present bytes, 1 empties the array, and 2 continues at its end;
    // another mode leaves the position where it was.
    switch (mode)
    {
    case 0:
        m_position = 0;
        break;
    case 1:
        if (m_array)
            m_array->Clear();
        m_position = 0;
        break;
    case 2:
        m_position = GetSize();
        break;
    default:
        break;
    }
    return true;
}

bool CMemoryFile::Read(void* buffer, int count)
{
    // The sum is made in 64 bits, so a large count cannot wrap past the check. A refused read
    // copies nothing and leaves the position alone.
    if (count < 0 || static_cast<std::int64_t>(m_position) + count > GetSize())
        return false;
    if (count > 0)
        std::memcpy(buffer, m_array->GetData() + m_position, count);
    m_position += count;
    return true;
}

void CMemoryFile::WriteString(const char* text)
{
    if (text)
        Write(text, static_cast<int>(std::strlen(text)));
}

void CMemoryFile::WriteInt32(std::uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    Write(bytes, 4);
}

void CMemoryFile::WriteByte(std::uint8_t value)
{
    Write(&value, 1);
}

void CMemoryFile::Write(const void* buffer, int count)
{
    if (!m_array)
    {
        m_error = true;
        return;
    }
    if (count <= 0)
        return;
    const int size = m_array->GetSize();
    // A read at the end leaves the position one past the size; writing then appends.
    m_position = std::min(m_position, size);
    // The part that falls on existing bytes: at position 8 of 10, a write of 5 overwrites 2,
    // appends 3 and ends at position 13.
    const int inPlace = std::min(m_position + count, size) - m_position;
    const char* bytes = static_cast<const char*>(buffer);
    if (inPlace > 0)
        std::memcpy(m_array->GetData() + m_position, bytes, inPlace);
    // Appended by copy: zeroing the new bytes first would touch them twice.
    if (count > inPlace)
        m_array->InsertRange(size, bytes + inPlace, count - inPlace);
    m_position += count;
}

void CMemoryFile::Reserve(int size)
{
    if (!m_array || size <= m_array->GetCapacity())
        return;
    m_array->Reserve(size);
    AdviseHugePages(m_array->GetData(), size_t(m_array->GetCapacity()));
}

bool CMemoryFile::IsGood() const
{
    return !m_error && m_position <= GetSize();
}

bool CMemoryFile::SetPosition(int position)
{
    if (position < 0 || position > GetSize())
        return false;
    m_position = position;
    return true;
}

void CMemoryFile::SeekToEnd()
{
    m_position = GetSize();
}

bool CMemoryFile::Rewind()
{
    m_error = false;
    m_position = 0;
    return true;
}

std::uint32_t CMemoryFile::GetChecksum(int length)
{
    const int size = GetSize();
    if (length < 0 || length > size)
        length = size;
    m_error = false;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (length > 0)
        AccumulateFileChecksum(reinterpret_cast<const unsigned char*>(m_array->GetData()), length, a, b);
    // Leaves the position after the summed bytes, not where it was. Bytes 1 and 2 give a = 3 and b
    // = 1 + 3 = 4, so the result is 3 * 65536 + 4 = 196612.
    m_position = length;
    return a * 65536u + b;
}

bool CMemoryFile::ForEachBlock(int start, int end, TFileBlockCallback callback, void* context)
{
    const int size = GetSize();
    if (end < 0)
        end = size;
    if (start < 0 || start > end || end > size)
        return false;
    // The whole range goes out as one block that points into the array, without the base class's
    // buffer. An empty range still calls back, with size 0, which the base version does not do.
    if (callback)
        callback(context, m_array ? m_array->GetData() + start : nullptr, end - start);
    m_position = end;
    return true;
}
