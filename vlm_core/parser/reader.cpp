/*
 * Groups the lexer's tokens into statements of key, operator and value, and drives the loop that
 * feeds them to a CPersistent object. The lexer's current token is shared state: peeking sets it
 * without consuming it, and the value, array and skip methods start from whatever it holds. Errors
 * gather in the reader until ReadPersistentBlock prints and clears them after each statement, so
 * one bad statement does not stop the rest of its block. The CPersistent defaults and the block
 * writer are here too.
 */
#include "vlm_core/parser/reader.h"

#include <cstdio>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_log.h"

namespace
{

// Quoted tokens match too; ReadValueWithVariables hands those back unchanged.
bool StartsWithAt(const CToken& token)
{
    return token.GetText()[0] == '@';
}

bool IsStatementOperator(const CToken& token)
{
    return token.m_Id == TOKEN_EQUALS || token.IsComparisonOperator();
}

// The "Error:" print of the errors recorded since the last print.
void PrintErrors(CReader& reader)
{
    CLexer& lexer = reader.GetLexer();
    CLogStream stream = VLM_LOG_STREAM(LOG_CHANNEL_ERROR);
    stream << "Error: \"" << reader.GetErrorText() << "\" in file: \"" << lexer.GetFileName()
           << "\" near line: " << lexer.GetLine() << std::endl;
}

} // namespace

// Only a reference is kept, so the lexer must outlive the reader.
CReader::CReader(CLexer& lexer) : m_Lexer(lexer)
{
}

CReader::~CReader() = default;

void CReader::PeekToken()
{
    // A token already peeked is still the current one, so repeated peeks do not move through the
    // text.
    if (m_Lexer.IsLookAheadPending())
    {
        return;
    }
    const int result = m_Lexer.GetNextToken();
    if (result == 0)
    {
        // Only the id changes and the text stays, which ReadNextStatement uses to tell a bare
        // comment sign from real text.
        m_Lexer.GetCurrentToken().m_Id = TOKEN_END_OF_INPUT;
    }
    m_Lexer.PushBack(result);
}

// The result is the lexer's own, whatever the variable resolved to, so 0 still means the lexer had
// no more.
int CReader::NextToken()
{
    const int result = m_Lexer.GetNextToken();
    if (StartsWithAt(m_Lexer.GetCurrentToken()))
    {
        m_Lexer.GetCurrentToken() = ReadValueWithVariables();
    }
    return result;
}

void CReader::SetValueToken(const CToken& token, bool rawLineFeed)
{
    m_ValueToken = token;
    m_ValueRawLineFeed = rawLineFeed;
}

void CReader::TakeCurrentTokenAsValue()
{
    SetValueToken(m_Lexer.GetCurrentToken(), m_Lexer.HasRawLineFeed());
}

bool CReader::ReadNextStatement()
{
    // The flag describes the latest statement only.
    m_KeyEndsText = false;
    PeekToken();
    if (m_Lexer.GetNextToken() == 0)
    {
        return false;
    }
    // Several definitions may stand in a row; each is handled here and the first other token
    // becomes the key.
    while (StartsWithAt(m_Lexer.GetCurrentToken()))
    {
        DefineScriptVariable();
        // A definition that closes a block or the file leaves no statement; the brace stays for the
        // block loop, and no earlier statement is handed on again.
        PeekToken();
        const int next = m_Lexer.GetCurrentToken().m_Id;
        if (next == TOKEN_CLOSE_BRACE || next == TOKEN_END_OF_INPUT)
        {
            return false;
        }
        m_Lexer.GetNextToken();
    }
    m_KeyToken = m_Lexer.GetCurrentToken();

    // A word that ends the text reads as the end too; only a token left as it was tells that none came.
    m_Lexer.GetCurrentToken() = CToken(TOKEN_END_OF_INPUT, "");
    if (m_Lexer.GetNextToken() == 0)
    {
        // A comment before the end leaves its first character as the token.
        const int id = m_Lexer.GetCurrentToken().m_Id;
        m_KeyEndsText = id == TOKEN_END_OF_INPUT || id == TOKEN_COMMENT;
        if (m_KeyEndsText)
            m_Lexer.GetCurrentToken() = m_KeyToken;
        return true;
    }
    // Without an operator, the token after the key stays current, already consumed, and the
    // operator and value tokens still hold what an earlier statement left.
    if (!IsStatementOperator(m_Lexer.GetCurrentToken()))
    {
        return true;
    }
    m_OperatorToken = m_Lexer.GetCurrentToken();

    // Clears the text so that a peek finding nothing leaves it empty for the test below. A pending
    // token is the current one and must not be overwritten.
    if (!m_Lexer.IsLookAheadPending())
        m_Lexer.GetCurrentToken() = CToken(TOKEN_END_OF_INPUT, "");
    PeekToken();
    const CToken& peeked = m_Lexer.GetCurrentToken();
    // Nothing but a comment, or nothing, after the operator: the text ends without a value.
    if (peeked.m_Id == TOKEN_END_OF_INPUT && !peeked.m_Quoted &&
        (peeked.GetText()[0] == 0 ||
         ((peeked.GetText()[0] == '#' || peeked.GetText()[0] == ';') && peeked.GetText()[1] == 0)))
    {
        m_KeyEndsText = true;
        SetValueToken(CToken(TOKEN_END_OF_INPUT, ""), false);
        return true;
    }
    // In "key = }" the brace serves as the value but is only peeked, so the block loop still finds
    // it and ends the block.
    if (peeked.m_Id == TOKEN_CLOSE_BRACE)
    {
        SetValueToken(CToken(TOKEN_CLOSE_BRACE, "}"), false);
    }
    else if (StartsWithAt(peeked))
    {
        // The token must be consumed before it is resolved, because an "@[" expression may read on
        // in the lexer.
        m_Lexer.GetNextToken();
        SetValueToken(ReadValueWithVariables(), false);
    }
    else
    {
        m_Lexer.GetNextToken();
        SetValueToken(m_Lexer.GetCurrentToken(), m_Lexer.HasRawLineFeed());
    }
    return true;
}

void CReader::AddRecord(const CString& message, const char* text)
{
    SReaderError& error = m_Errors.emplace_back();
    error.m_Message = message;
    error.m_Line = m_Lexer.GetLine();
    error.m_Text = text;
}

// Skipping the value keeps the loop in step: for an unknown "a = { b = c }" one error is recorded
// and reading resumes after the closing brace.
void CReader::AddError(const CString& message)
{
    AddRecord(message, m_KeyToken.GetText());
    SkipValue();
}

// Skips nothing, so reading goes on from the current token.
void CReader::AddTokenError(const CString& message)
{
    AddRecord(message, m_Lexer.GetCurrentToken().GetText());
}

void CReader::ReportUnexpectedToken()
{
    AddError("Unexpected token");
}

void CReader::ReportMalformedToken()
{
    AddTokenError("Malformed token");
}

// Gives one line per error, in the order recorded, such as "Unexpected token: a, near line: 7".
CString CReader::GetErrorText() const
{
    CString text;
    for (const SReaderError& error : m_Errors)
    {
        text += error.m_Message;
        text += ": ";
        text += error.m_Text;
        text += ", near line: ";
        text += std::to_string(error.m_Line);
        text += '\n';
    }
    return text;
}

void CReader::ClearErrors()
{
    m_Errors.clear();
}

void CReader::SkipValue()
{
    if (m_Lexer.GetCurrentToken().m_Id != TOKEN_OPEN_BRACE)
    {
        return;
    }
    // Counted rather than recursive, so that a file of thousands of nested braces cannot exhaust the stack.
    int depth = 1;
    // For "{ a = { b } }" the depth runs 1, 2, 1, 0, and the last brace is consumed.
    while (depth > 0)
    {
        PeekToken();
        const int peeked = m_Lexer.GetCurrentToken().m_Id;
        if (peeked == TOKEN_END_OF_INPUT)
        {
            NextToken();
            return;
        }
        if (peeked == TOKEN_CLOSE_BRACE)
        {
            NextToken();
            --depth;
            continue;
        }
        if (NextToken() == 0)
        {
            return;
        }
        if (m_Lexer.GetCurrentToken().m_Id == TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
    }
}

// Differs from SkipValue in starting after the "{" and in taking tokens straight from the lexer,
// so no variable is resolved on the way.
void CReader::SkipBlock()
{
    if (m_Lexer.GetNextToken() == 0)
    {
        return;
    }
    int depth = 0;
    for (;;)
    {
        const int id = m_Lexer.GetCurrentToken().m_Id;
        if (id == TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
        else if (id == TOKEN_CLOSE_BRACE)
        {
            // A "}" at depth 0 closes the block itself; deeper ones close blocks opened during the
            // skip.
            if (depth < 1)
            {
                return;
            }
            --depth;
        }
        if (m_Lexer.GetNextToken() == 0)
        {
            return;
        }
    }
}

void CReader::SkipToBlockEnd()
{
    int depth = 0;
    for (;;)
    {
        // Peeking first lets the final brace stay for the caller, as SkipExtraArrayElements needs.
        PeekToken();
        const int id = m_Lexer.GetCurrentToken().m_Id;
        if (id == TOKEN_END_OF_INPUT || (id == TOKEN_CLOSE_BRACE && depth == 0))
        {
            return;
        }
        NextToken();
        const int consumed = m_Lexer.GetCurrentToken().m_Id;
        if (consumed == TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
        else if (consumed == TOKEN_CLOSE_BRACE)
        {
            --depth;
        }
    }
}

bool CReader::BeginFixedArray()
{
    if (m_Lexer.GetCurrentToken().m_Id == TOKEN_OPEN_BRACE)
        return true;
    // The message ends in "got" because GetErrorText appends a colon and the offending token:
    // expected { after "size", got: 5.
    CString message = "expected { after \"";
    message += m_KeyToken.GetText();
    message += "\", got";
    AddTokenError(message);
    return false;
}

bool CReader::NextArrayElement()
{
    PeekToken();
    const int peeked = m_Lexer.GetCurrentToken().m_Id;
    if (peeked == TOKEN_END_OF_INPUT)
        return false;
    // The end is judged on the peeked token, while consuming it here resolves a variable, so an
    // element may be written as "@name".
    NextToken();
    return peeked != TOKEN_CLOSE_BRACE;
}

void CReader::SkipExtraArrayElements()
{
    AddTokenError("Cannot read this many items into array");
    // Stops before the list's "}", which the next call consumes, so the enclosing block does not
    // take it for its own.
    SkipToBlockEnd();
    NextToken();
}

bool CReader::ScanArrayElement(int32_t& value)
{
    // "%i" also takes hexadecimal and octal: 0x10 is 16 and 010 is 8. A failed scan leaves the
    // element as it was.
    if (std::sscanf(m_Lexer.GetCurrentToken().GetText(), "%i", &value) == 1)
        return true;
    ReportMalformedToken();
    return false;
}

bool CReader::ScanArrayElement(float& value)
{
    if (std::sscanf(m_Lexer.GetCurrentToken().GetText(), "%f", &value) == 1)
        return true;
    ReportMalformedToken();
    return false;
}

bool CReader::ScanArrayElement(CString& value)
{
    value = m_Lexer.GetCurrentToken().GetText();
    return true;
}

CString CReader::GetLocationText() const
{
    CString text = " file: ";
    text += m_Lexer.GetFileName();
    text += " line: ";
    text += std::to_string(m_Lexer.GetLine());
    return text;
}

void CPersistent::WriteBlock(CWriter& writer)
{
    WriteBlockBody(writer, *this);
}

void CPersistent::Write(CWriter&)
{
}

void CPersistent::ReadBlock(CReader& reader)
{
    ReadPersistentBlock(reader, *this);
}

void CPersistent::ReadStatement(CReader& reader, int)
{
    reader.ReportUnexpectedToken();
}

void CPersistent::SetSourceLocation(const CString&, int, int)
{
}

void CPersistent::OnBlockRead()
{
}

bool CPersistent::ReadUnmatchedCloseBrace(CReader&)
{
    return false;
}

// Expects the block's "{" to be consumed already.
void ReadPersistentBlock(CReader& reader, CPersistent& object)
{
    CLexer& lexer = reader.GetLexer();
    const int startLine = lexer.GetLine();
    bool errorsPrinted = false;
    for (;;)
    {
        reader.PeekToken();
        const int peeked = lexer.GetCurrentToken().m_Id;
        // The brace is only peeked when the object is asked. An object that returns true must have
        // consumed it, or this loop would meet the same brace forever.
        if (peeked == TOKEN_CLOSE_BRACE && object.ReadUnmatchedCloseBrace(reader))
        {
            continue;
        }
        if (peeked == TOKEN_CLOSE_BRACE || peeked == TOKEN_END_OF_INPUT)
        {
            break;
        }
        // False after a definition that ended the block; the next pass then peeks the brace and
        // leaves.
        if (reader.ReadNextStatement())
        {
            object.ReadStatement(reader, reader.m_KeyToken.m_Id);
        }
        if (reader.HasErrors())
        {
            PrintErrors(reader);
            reader.ClearErrors();
            // Remembered because the errors are cleared: a block with a printed error gets neither
            // OnBlockRead nor a source location. A nested block read by this function clears its
            // own errors, so they do not count against the outer one.
            errorsPrinted = true;
        }
    }
    reader.NextToken();

    // Catches errors not followed by a statement, such as those recorded in
    // ReadUnmatchedCloseBrace.
    if (reader.HasErrors())
    {
        PrintErrors(reader);
        reader.ClearErrors();
    }
    else if (!errorsPrinted)
    {
        object.OnBlockRead();
        object.SetSourceLocation(lexer.GetFileName(), startLine, lexer.GetLine());
    }
}

void WriteBlockBody(CWriter& writer, CPersistent& object)
{
    const bool text = !writer.IsBinary();
    // A writer starting at depth -1 gets no outer braces, and its statements are written at depth
    // 0, so blocks nested in them do get braces.
    if (writer.GetDepth() >= 0)
    {
        writer.WriteToken(TOKEN_OPEN_BRACE);
        if (text)
        {
            writer.WriteToken(TOKEN_NEWLINE);
        }
    }
    writer.SetDepth(writer.GetDepth() + 1);
    object.Write(writer);
    // The depth is restored before the indent, so the closing brace lines up with the block and
    // not with its contents.
    writer.SetDepth(writer.GetDepth() - 1);
    writer.WriteIndent();
    if (writer.GetDepth() >= 0)
    {
        writer.WriteToken(TOKEN_CLOSE_BRACE);
        if (text)
        {
            writer.WriteToken(TOKEN_NEWLINE);
        }
    }
}
