// The engine exception and the file exception that archive files throw.
#pragma once

#include "vlm_core/vlm_string.h"

class CException
{
public:
    CException(int line, const char* file, const CString& description)
        : m_line(line), m_file(file ? file : ""), m_description(description)
    {
    }
    virtual ~CException() = default;

    // "Exception in: <file>, line: <line>. Description: <description>"
    virtual void GetMessage(CString& out) const;

    int GetLine() const { return m_line; }
    const CString& GetFile() const { return m_file; }
    const CString& GetDescription() const { return m_description; }

private:
    int m_line;
    CString m_file;
    CString m_description;
};

class CFileException : public CException
{
public:
    using CException::CException;
};

// Throws a CFileException that names the throwing place.
#define VLM_THROW_FILE_EXCEPTION(description) throw CFileException(__LINE__, __FILE__, (description))
