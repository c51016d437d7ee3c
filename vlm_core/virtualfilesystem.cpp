/*
 * Wraps one virtual file handle in an object that opens it on construction and closes it on
 * destruction, turning the handle functions' results into simple counts and flags.
 */
#include "vlm_core/virtualfilesystem.h"

CVfsFile::CVfsFile(const char* path, int mode) : m_handle(nullptr), m_path(path ? path : ""), m_mode(mode)
{
    m_handle = OpenVfsFile(m_path.c_str(), mode);
}

CVfsFile::CVfsFile(const CString& path, int mode) : CVfsFile(path.c_str(), mode)
{
}

CVfsFile::~CVfsFile()
{
    Close();
}

std::int64_t CVfsFile::Read(void* buffer, int count)
{
    const std::int64_t got = ReadVfsFile(m_handle, buffer, count);
    return got < 0 ? 0 : got;
}

std::int64_t CVfsFile::Write(const void* buffer, int count)
{
    return WriteVfsFile(m_handle, buffer, count) == count ? count : 0;
}

bool CVfsFile::WriteString(const CString& text)
{
    // Empty text succeeds without touching the handle, even when the file is not open.
    if (text.empty())
        return true;
    const int count = static_cast<int>(text.size());
    return Write(text.data(), count) == count;
}

bool CVfsFile::Flush()
{
    return FlushVfsFile(m_handle);
}

bool CVfsFile::ReadAll(CVlmArray<char>& out)
{
    return ReadVfsFileToEnd(m_handle, out);
}

void CVfsFile::Close()
{
    CloseVfsFile(m_handle);
    // Makes IsOpen false and keeps the destructor from closing the same handle again.
    m_handle = nullptr;
    m_path.clear();
}
