// CToken, one token of the script text format (an id with its text), the fixed token ids, value
// tokens, and the global token registry's lookups.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_string.h"

// Token ids are fixed: binary script files store them, and code refers to keywords by number.
// The comparison operators share their ids with keywords ("greater_than" is 467 and reads ">").
enum ETokenId : int
{
    TOKEN_NONE = 0,
    TOKEN_EQUALS = 1,
    TOKEN_QUOTE = 2,
    TOKEN_OPEN_BRACE = 3,
    TOKEN_CLOSE_BRACE = 4,
    TOKEN_OPEN_PARENTHESIS = 5,
    TOKEN_CLOSE_PARENTHESIS = 6,
    TOKEN_COMMA = 8,
    TOKEN_COMMENT = 9,
    TOKEN_FIRST_KEYWORD = 11,
    // Value classes. A text that is no keyword looks up as TOKEN_NUMBER.
    TOKEN_NUMBER = 12,
    TOKEN_DECIMAL = 13,
    TOKEN_BOOLEAN = 14,
    TOKEN_STRING = 15,
    TOKEN_NEWLINE = 16,
    TOKEN_TAB = 17,
    TOKEN_SPACE = 18,
    TOKEN_END_OF_INPUT = 19,
    TOKEN_UNSIGNED = 20,
    // Not a token: the binary writer's tag of a token added at run time.
    TOKEN_RUNTIME_TAG = 23,
    TOKEN_GREATER = 467,
    TOKEN_LESS = 468,
    TOKEN_GREATER_EQUAL = 971,
    TOKEN_LESS_EQUAL = 972,
    TOKEN_YES = 1038,
    TOKEN_NO = 1039,
    TOKEN_DIRECTLY_EQUAL = 1264,
    TOKEN_NOT = 1371,
    TOKEN_NOT_EQUAL = 1372,
    TOKEN_LAST_PREDEFINED = 1538,
};

// A token: id, quoted flag and a NUL-terminated text. Texts of up to 255 characters live in the
// token's inline room; the text's size counts its NUL.
class CToken
{
public:
    static constexpr int kInlineTextSize = 256;

    // The empty token: id 0, empty text.
    CToken() : CToken(TOKEN_NONE, "") {}
    CToken(int id, const char* text);
    CToken(int id, const CString& text);

    // Value tokens; their text array has the full inline size, the text at its start.
    explicit CToken(unsigned int value); // TOKEN_UNSIGNED, "%u"
    explicit CToken(int value);          // TOKEN_NUMBER, "%d"
    explicit CToken(float value);        // TOKEN_DECIMAL, "%f"
    explicit CToken(bool value);         // TOKEN_BOOLEAN, "yes" or "no"
    explicit CToken(CFixedPoint value);  // TOKEN_DECIMAL, 1.5 for 1500 and 2 for 2000

    const char* GetText() const { return m_Text.GetData(); }
    // Bytes before the terminating NUL.
    int GetTextLength() const;
    // The text array's size, NUL included.
    int GetTextSize() const { return m_Text.GetSize(); }
    void SetText(const char* text);
    void SetText(const char* text, int length);
    // Stores c at index, first growing the text to index + 1 bytes (new bytes are 0) when index is
    // at or beyond its size. The caller writes the terminating NUL.
    void SetChar(int index, char c);

    // The readers of value texts. A text with nothing to read (empty or blank) counts as read:
    // GetFloat leaves the float unchanged, GetFixedPoint gives 0, GetChar stores 0.
    bool GetFloat(float* value) const;
    bool GetFixedPoint(CFixedPoint* value) const;
    // A decimal number's low byte, or a character between single quotes.
    bool GetChar(char* value) const;

    // ">=", ">", "<=", "<", "==" and "!="; neither "!" nor "=".
    bool IsComparisonOperator() const;

    int m_Id = TOKEN_NONE;
    // Set by the lexer when the text came from a quoted string.
    bool m_Quoted = false;

private:
    void SetValueText(int id, const char* format, ...) __attribute__((format(printf, 3, 4)));

    CVlmHybridArray<char, kInlineTextSize> m_Text;
};

// The 1476 predefined keyword tokens, in ascending id order.
const CToken* GetPredefinedTokens();
// The predefined token of an id by a scan of that array; an id that has none gives the first
// entry (11, "id").
const CToken& FindPredefinedToken(int id);

// The id of the keyword that text matches without regard to ASCII case, else TOKEN_NUMBER.
int LookupToken(const char* text);
// The text of an id; ids without one give an empty text. The reference stays valid until the
// id-to-text table is rebuilt, which happens only when the number of ids changes.
const CString& GetTokenText(int id);
// Highest id of a predefined keyword, and the number of ids in use (highest id + 1).
int GetHighestPredefinedTokenId();
int GetTokenCount();
// Empties the registry at shutdown: afterwards every lookup gives TOKEN_NUMBER, while
// GetTokenText still answers.
void ClearTokenRegistry();
