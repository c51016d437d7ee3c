/*
 * Splits a script text into tokens on demand, reading a file byte by byte. GetNextToken first
 * gathers whitespace and comments as row data, then lets the first other character decide between
 * an operator, a quoted string and a word. A character read too far waits in a one-character slot
 * that ReadChar empties before it turns to the file, so scanning has to go through ReadChar.
 * Separately, a result the caller pushed back makes the next GetNextToken return without scanning.
 */
#include "vlm_core/parser/lexer.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"

namespace
{

bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Has to list the same characters that ClassifyChar gives an id; one missing here would be an
// operator at the start of a token but part of a word inside it.
bool IsOperatorChar(char c)
{
    switch (c)
    {
    case '!':
    case '"':
    case '#':
    case '(':
    case ')':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

int ClassifyChar(char c)
{
    switch (c)
    {
    case '!':
        return TOKEN_NOT;
    case '"':
        return TOKEN_QUOTE;
    case '#':
    case ';':
        return TOKEN_COMMENT;
    case '(':
        return TOKEN_OPEN_PARENTHESIS;
    case ')':
        return TOKEN_CLOSE_PARENTHESIS;
    case ',':
        return TOKEN_COMMA;
    case '<':
        return TOKEN_LESS;
    case '=':
        return TOKEN_EQUALS;
    case '>':
        return TOKEN_GREATER;
    case '{':
        return TOKEN_OPEN_BRACE;
    case '}':
        return TOKEN_CLOSE_BRACE;
    default:
        return 0;
    }
}

bool IsNumberText(const CString& text)
{
    for (char c : text)
    {
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-')
        {
            return false;
        }
    }
    return true;
}

// Needs a non-empty word. A leading digit or minus settles it alone: 1936.1.1 and 10abc both
// become TOKEN_NUMBER. Yes and no share one id, and the token's text tells them apart.
int ClassifyWord(const CString& word)
{
    const char first = word[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        return TOKEN_NUMBER;
    }
    const int id = LookupToken(word.c_str());
    if (id == TOKEN_YES || id == TOKEN_NO)
    {
        return TOKEN_BOOLEAN;
    }
    if (id == TOKEN_NUMBER)
    {
        return IsNumberText(word) ? TOKEN_NUMBER : TOKEN_STRING;
    }
    return id;
}

} // namespace

CLexer::CLexer(const CString& path)
{
    auto* bytes = new CVlmArray<char>();
    {
        CVfsFile file(path.c_str(), 0);
        if (file.IsOpen())
        {
            file.ReadAll(*bytes);
        }
    }
    auto* memoryFile = new CMemoryFile(bytes, 1, 0, true);
    // Gives error messages and GetFileName the script's path although the bytes now come from
    // memory.
    memoryFile->SetName(path);
    m_File = memoryFile;
    m_OwnsFile = true;
}

CLexer::CLexer(CFile& file) : m_File(&file)
{
}

CLexer::~CLexer()
{
    if (m_OwnsFile)
    {
        delete m_File;
    }
}

const CString& CLexer::GetFileName() const
{
    return m_File->GetName();
}

int CLexer::GetLine() const
{
    return m_File->GetLine();
}

bool CTextLexer::ReadChar(char& c)
{
    if (m_HasPending)
    {
        m_HasPending = false;
        c = m_Pending;
        return true;
    }
    c = static_cast<char>(m_File->GetChar());
    // A 0xFF byte inside the file is an ordinary character; only the failed read ends the input.
    return !(static_cast<unsigned char>(c) == 0xFF && !m_File->IsGood());
}

// With 10 bytes read and one of them held back, the position is 9.
std::int64_t CTextLexer::GetScanPosition() const
{
    return m_File->GetPosition() - (m_HasPending ? 1 : 0);
}

// There is one slot only: each push-back must follow a ReadChar, which has emptied it, or the held
// character would be lost.
void CTextLexer::PushBackChar(char c)
{
    m_Pending = c;
    m_HasPending = true;
}

void CTextLexer::StoreRowData()
{
    if (SRowData* row = m_RowData.Find<SRowData>())
    {
        row->m_Text = m_Collected;
    }
    else
    {
        m_RowData.Set(SRowData{m_Collected});
    }
}

int CTextLexer::GetNextToken()
{
    // The current token and its row data still belong to the read that was pushed back, so
    // returning its result is enough.
    if (m_LookAheadPending)
    {
        m_LookAheadPending = false;
        return m_SavedResult;
    }

    m_Collected.clear();
    m_RawLineFeed = false;
    char c = 0;
    int id = 0;
    for (;;)
    {
        bool more = ReadChar(c);
        while (more && IsWhitespace(c))
        {
            m_Collected += c;
            more = ReadChar(c);
        }
        if (!more)
        {
            StoreRowData();
            return 0;
        }

        id = ClassifyChar(c);
        m_CurrentToken.m_Id = id;
        m_CurrentToken.m_Quoted = false;
        m_CurrentToken.SetText(&c, 1);
        if (id != TOKEN_COMMENT)
        {
            break;
        }

        // The comment's text belongs to the row data of the next token, so an editor can keep it.
        m_Collected += c;
        // A comment runs through its line feed; the outer loop then starts over, so several
        // comments in a row add up in the same row data.
        while (ReadChar(c))
        {
            m_Collected += c;
            if (c == '\n')
            {
                break;
            }
        }
    }
    StoreRowData();

    if (id == TOKEN_QUOTE)
    {
        ReadQuotedString();
        return 1;
    }
    if (id == TOKEN_GREATER || id == TOKEN_LESS || id == TOKEN_NOT || id == TOKEN_EQUALS)
    {
        char next = 0;
        const bool more = ReadChar(next);
        if (more && next == '=')
        {
            const char text[3] = {c, '=', 0};
            m_CurrentToken.SetText(text, 2);
            m_CurrentToken.m_Id = id == TOKEN_GREATER ? TOKEN_GREATER_EQUAL
                                  : id == TOKEN_LESS  ? TOKEN_LESS_EQUAL
                                  : id == TOKEN_NOT   ? TOKEN_NOT_EQUAL
                                                      : TOKEN_DIRECTLY_EQUAL;
            return 1;
        }
        if (more)
        {
            // In a<b the b is held here and begins the next word.
            PushBackChar(next);
        }
        return 1;
    }
    if (id != 0)
    {
        return 1;
    }

    const bool more = ReadWord(c);
    m_CurrentToken.SetText(m_Word.c_str(), static_cast<int>(m_Word.size()));
    m_CurrentToken.m_Id = ClassifyWord(m_Word);
    // A word ended by the end of input is stored as the current token although the result is 0: "a
    // = b" without a final line feed returns 1, 1, 0.
    return more ? 1 : 0;
}

bool CTextLexer::ReadWord(char first)
{
    m_Word.clear();
    m_Word += first;
    char c = 0;
    while (ReadChar(c))
    {
        if (IsWhitespace(c) || IsOperatorChar(c))
        {
            // The separator is kept for the next read, as its row data or as an operator token.
            PushBackChar(c);
            return true;
        }
        m_Word += c;
    }
    return false;
}

void CTextLexer::ReadQuotedString()
{
    m_Word.clear();
    char c = 0;
    while (ReadChar(c) && c != '"')
    {
        if (c == '\n')
        {
            m_RawLineFeed = true;
        }
        if (c != '\\')
        {
            m_Word += c;
            continue;
        }
        char next = 0;
        if (!ReadChar(next))
        {
            m_Word += c;
            break;
        }
        // Both characters are used up together, so in a string ending in two backslashes the quote
        // after them still closes it.
        if (next == '"' || next == '\\')
        {
            m_Word += next;
        }
        else if (next == 'n')
        {
            // Line feeds are written escaped so that a saved text keeps its lines through a text-mode
            // file, which would turn a raw line feed into a carriage return and a line feed.
            m_Word += '\n';
        }
        else
        {
            // An unknown escape keeps both characters and is only logged; reading goes on.
            m_Word += c;
            m_Word += next;
            VLM_LOG_ERROR(
                "Location: %s(%d): Backslash followed by neither quote nor backslash, if you meant to "
                "write a single backslash, write two backslashes.\n",
                m_File->GetName().c_str(), m_File->GetLine());
        }
    }
    // Quoted text skips ClassifyWord, so "10" in quotes is a string, not a number. A missing
    // closing quote ends the string at the end of input.
    m_CurrentToken.m_Id = TOKEN_STRING;
    m_CurrentToken.m_Quoted = true;
    m_CurrentToken.SetText(m_Word.c_str(), static_cast<int>(m_Word.size()));
}

CString& CTextLexer::ReadUntil(CString& text, char stop)
{
    // Comments and escapes mean nothing here. A held character comes first in the text, while a
    // token pushed back by the caller is not in it, its characters being already read.
    text.clear();
    char c = 0;
    while (ReadChar(c) && c != stop)
    {
        text += c;
    }
    return text;
}
