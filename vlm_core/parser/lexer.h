// The script lexer: turns the bytes of a script text file into tokens, with one token of look-ahead.
#pragma once

#include <cstdint>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_string.h"

class CFile;

class CLexer
{
public:
    // Reads the whole file through the virtual file system into a memory file the lexer owns; a file
    // that cannot be opened reads as an empty text.
    explicit CLexer(const CString& path);
    // Reads from the caller's file, which stays the caller's.
    explicit CLexer(CFile& file);
    virtual ~CLexer();

    CLexer(const CLexer&) = delete;
    CLexer& operator=(const CLexer&) = delete;

    // Reads the next token into the current token; nonzero while the input continues.
    virtual int GetNextToken() = 0;
    // Fills text with the raw characters up to the stop character, which is consumed, not kept.
    virtual CString& ReadUntil(CString& text, char stop) = 0;
    virtual int GetReserved() = 0;

    // Pushes the result of the read just made back: the next GetNextToken returns it without reading.
    void PushBack(int result)
    {
        m_SavedResult = result;
        m_LookAheadPending = true;
    }
    bool IsLookAheadPending() const { return m_LookAheadPending; }

    CToken& GetCurrentToken() { return m_CurrentToken; }
    const CToken& GetCurrentToken() const { return m_CurrentToken; }
    CFile& GetFile() { return *m_File; }
    const CString& GetFileName() const;
    int GetLine() const;
    CVlmAnyArray& GetRowData() { return m_RowData; }

    // True when the quoted string of the current token held a line feed written as such in the file
    // (not one written as the escape backslash-n).
    bool HasRawLineFeed() const { return m_RawLineFeed; }

protected:
    CFile* m_File = nullptr;
    int m_SavedResult = 0;
    CToken m_CurrentToken;
    // Always 0: no caller asks for the byte-order-mark check.
    int m_EncodingCheckMode = 0;
    CVlmAnyArray m_RowData;
    bool m_LookAheadPending = false;
    bool m_OwnsFile = false;
    bool m_RawLineFeed = false;
};

class CTextLexer : public CLexer
{
public:
    // The whitespace and comments that stood between the previous token and the current one.
    struct SRowData
    {
        CString m_Text;
    };

    using CLexer::CLexer;

    int GetNextToken() override;
    CString& ReadUntil(CString& text, char stop) override;
    int GetReserved() override { return 0; }

protected:
    // The byte offset in the file of the next character to scan: a character the lexer kept back is
    // not yet scanned.
    std::int64_t GetScanPosition() const;

private:
    // Reads one byte; false at the end of input.
    bool ReadChar(char& c);
    // The lexer keeps the character that ended a token itself rather than handing it back to the
    // file: the file would step its line count back over a pushed-back line feed, and errors met
    // after a word at the end of a line would then name the line before it.
    void PushBackChar(char c);
    void StoreRowData();
    void ReadQuotedString();
    // Reads the rest of a word; false when the end of input ended it.
    bool ReadWord(char first);

    // Reused between tokens so that scanning does not allocate.
    CString m_Collected;
    CString m_Word;
    char m_Pending = 0;
    bool m_HasPending = false;
};
