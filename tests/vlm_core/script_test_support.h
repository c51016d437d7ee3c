// Helpers of the script-format tests: a script text in a memory file and a capture of the log.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_string.h"

// A script text in a memory file, named like a file of the virtual file system.
class CScriptText
{
public:
    explicit CScriptText(const CString& text, const char* name = "test.txt", int textMode = 1)
    {
        auto* bytes = new CVlmArray<char>();
        bytes->Assign(text.data(), static_cast<int>(text.size()));
        m_File = std::make_unique<CMemoryFile>(bytes, textMode, 0, true);
        m_File->SetName(name);
    }
    CFile& GetFile() { return *m_File; }

private:
    std::unique_ptr<CMemoryFile> m_File;
};

// An empty memory file to write into; text mode 0 makes writers binary.
class COutputFile
{
public:
    explicit COutputFile(int textMode = 1) : m_File(&m_Bytes, textMode, 1, false) {}
    CFile& GetFile() { return m_File; }
    CString GetText() const { return CString(m_Bytes.GetData(), m_Bytes.GetData() + m_Bytes.GetSize()); }

private:
    CVlmArray<char> m_Bytes;
    CMemoryFile m_File;
};

// The texts of the captured messages, and how many contain a part.
inline std::vector<CString> LoggedTexts(const CLogCapture& log)
{
    std::vector<CString> texts;
    for (const CLogCapture::SMessage& message : log.GetMessages())
    {
        texts.push_back(message.text);
    }
    return texts;
}

inline int CountLogged(const CLogCapture& log, const char* part)
{
    int count = 0;
    for (const CLogCapture::SMessage& message : log.GetMessages())
    {
        count += message.text.find(part) != CString::npos ? 1 : 0;
    }
    return count;
}
