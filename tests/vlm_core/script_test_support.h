// Helpers of the script-format tests: a script text in a memory file and a capture of the log.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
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

// Collects every message of the log while it lives.
class CLogCapture
{
public:
    CLogCapture() { SetLogger(new CCaptureLogger(m_Messages)); }
    ~CLogCapture() { SetLogger(nullptr); }

    const std::vector<CString>& GetMessages() const { return m_Messages; }
    int CountContaining(const char* part) const
    {
        int count = 0;
        for (const CString& message : m_Messages)
        {
            count += message.find(part) != CString::npos ? 1 : 0;
        }
        return count;
    }
    void Clear() { m_Messages.clear(); }

private:
    class CCaptureLogger : public CLogger
    {
    public:
        explicit CCaptureLogger(std::vector<CString>& messages) : m_Messages(messages) {}
        void Write(std::uint32_t, const CString&, std::int32_t, const CString& text) override
        {
            m_Messages.push_back(text);
        }
        void Flush() override {}
        int GetType() const override { return 1; }

    private:
        std::vector<CString>& m_Messages;
    };

    std::vector<CString> m_Messages;
};
