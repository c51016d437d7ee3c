// CVfsFile: the plain file object over one open file of the virtual file system.
#pragma once

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

class CVfsFile
{
public:
    CVfsFile(const char* path, int mode);
    CVfsFile(const CString& path, int mode);
    ~CVfsFile();
    CVfsFile(const CVfsFile&) = delete;
    CVfsFile& operator=(const CVfsFile&) = delete;

    // Bytes read, 0 on error.
    std::int64_t Read(void* buffer, int count);
    // count when every byte was written, else 0.
    std::int64_t Write(const void* buffer, int count);
    bool WriteString(const CString& text);
    bool Flush();
    // The whole file; a short read keeps what was read and fails.
    bool ReadAll(CVlmArray<char>& out);
    void Close();

    bool IsOpen() const { return m_handle != nullptr; }
    SVfsFileHandle* GetHandle() const { return m_handle; }
    const CString& GetPath() const { return m_path; }
    int GetMode() const { return m_mode; }

private:
    SVfsFileHandle* m_handle;
    CString m_path;
    int m_mode;
};
