// CReader: statements of key, operator and value from the script lexer, errors, script variables and
// the typed value readers.
#pragma once

#include <cstdint>
#include <vector>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_string.h"

class CLexer;

struct SReaderError
{
    CString m_Message;
    int32_t m_Line = 0;
    // The token text the error is about.
    CString m_Text;
};

class CReader
{
public:
    explicit CReader(CLexer& lexer);
    virtual ~CReader();

    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // Makes the lexer's current token the next token without consuming it; a peeked end of input has
    // id 19.
    void PeekToken();
    // Consumes the next token, resolving a leading "@"; returns what the lexer returned.
    int NextToken();
    // Makes the lexer's current token the value token, as if a statement had read it as its value.
    void TakeCurrentTokenAsValue();
    // Reads one statement into the key, operator and value tokens.
    // False when no statement was read: the end of input, or a variable definition closed the block.
    bool ReadNextStatement();

    void ReportUnexpectedToken();
    void ReportMalformedToken();
    // Records an error about the key token, then skips a block value.
    void AddError(const CString& message);
    // Records an error about the lexer's current token.
    void AddTokenError(const CString& message);
    CString GetErrorText() const;
    void ClearErrors();
    bool HasErrors() const { return !m_Errors.empty(); }

    // Skips a block value whose "{" is the current token.
    void SkipValue();
    // Skips everything up to and including the "}" closing the block whose "{" was read.
    void SkipBlock();
    // Skips up to the "}" of the current block, which stays unconsumed.
    void SkipToBlockEnd();

    // " file: <name> line: <line>", the place in messages.
    CString GetLocationText() const;

    // Script variables and advanced statements.
    void DefineScriptVariable();
    CToken ReadValueWithVariables();
    // The statement read last ends the text without a value: nothing but a comment follows its key or its
    // operator (without an operator the lexer's current token is still the key).
    bool KeyEndsText() const { return m_KeyEndsText; }
    // The value a script variable of this name was defined to; null when none was.
    const CToken* FindVariableValue(const CString& name) const;

    // Typed values of the value token. Malformed values are recorded as errors and leave the target
    // unchanged (ReadChar sets 0, ReadString "Unreadable String").
    void ReadString(CString& out);
    void ReadBool(bool& out);
    void ReadInt(int32_t& out);
    void ReadChar(char& out);
    void ReadUint(uint32_t& out);
    void ReadFloat(float& out);
    // A colour that starts at the lexer's current token (already consumed): { r g b a }, rgb { ... },
    // hsv { ... } or hex { ... }.
    void ReadColor(float& red, float& green, float& blue, float& alpha);

    // A braced list of up to N numbers ("%i" for ints, "%f" for floats) whose "{" is the lexer's
    // current token; missing numbers keep their values. Records "expected { after "key", got" for a
    // value that is no list, "Malformed token" for an unreadable number and "Cannot read this many
    // items into array" for a number past N, skipping to the list's end; false after any of them.
    template <typename T, int N>
    bool ReadFixedArray(T (&values)[N])
    {
        if (!BeginFixedArray())
            return false;
        bool read = true;
        for (int count = 0; NextArrayElement(); ++count)
        {
            if (count == N)
            {
                SkipExtraArrayElements();
                return false;
            }
            read &= ScanArrayElement(values[count]);
        }
        return read;
    }

    CLexer& GetLexer() { return m_Lexer; }
    const CToken& GetKeyToken() const { return m_KeyToken; }
    const CToken& GetOperatorToken() const { return m_OperatorToken; }
    const CToken& GetValueToken() const { return m_ValueToken; }

private:
    bool BeginFixedArray();
    // Takes the next element as the lexer's current token; false at the closing "}" (consumed) or the
    // end of input.
    bool NextArrayElement();
    void SkipExtraArrayElements();
    bool ScanArrayElement(int32_t& value);
    bool ScanArrayElement(float& value);
    // The element's text as it stands.
    bool ScanArrayElement(CString& value);

    struct SScriptVariable
    {
        CString m_Name;
        uint32_t m_Hash = 0;
        CToken m_Value;
    };

    const SScriptVariable* FindVariable(const char* name, int length) const;
    CToken EvaluateAdvancedStatement(const CToken& token);
    void AddRecord(const CString& message, const char* text);
    void SetValueToken(const CToken& token, bool rawLineFeed);

    std::vector<SReaderError> m_Errors;
    CLexer& m_Lexer;

public:
    // The statement read last; ReadStatement implementations read them directly.
    CToken m_KeyToken;
    CToken m_OperatorToken;
    CToken m_ValueToken;

private:
    std::vector<SScriptVariable> m_Variables;
    // The value token came from a quoted string that held a raw line feed (a sign of a lost quote).
    bool m_ValueRawLineFeed = false;
    bool m_KeyEndsText = false;
};
