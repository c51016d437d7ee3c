// Script variables, advanced statements and the typed value readers of CReader.
#include <cstdio>
#include <cstring>

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/parser/color_hsv.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/math_parser.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_log.h"

namespace
{

// Keyword ids that ReadColor accepts before the opening brace.
constexpr int kTokenHsv = 513;
constexpr int kTokenRgb = 579;
constexpr int kTokenHex = 580;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || IsDigit(c) || c == '_';
}

bool IsValidVariableName(const CString& name)
{
    // A lone "@" gives the empty name, which passes.
    if (name.empty())
    {
        return true;
    }
    if (!IsAsciiLetter(name[0]))
    {
        return false;
    }
    for (char c : name)
    {
        if (!IsNameChar(c))
        {
            return false;
        }
    }
    return true;
}

// ASCII letters only, as the C locale compares them.
bool EqualsIgnoringCase(const char* text, const char* lowerCase)
{
    for (; *text != '\0' && *lowerCase != '\0'; ++text, ++lowerCase)
    {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *lowerCase)
        {
            return false;
        }
    }
    // The loop ends when either text does, so they match only if both ended: "ye" against "yes"
    // compares the terminator with 's' and fails. The second text must already be in lower case.
    return *text == *lowerCase;
}

// Definition and lookup must hash alike, so both go through here.
uint32_t HashName(const char* name, int length)
{
    return MurmurHash3(name, length);
}

} // namespace

const CReader::SScriptVariable* CReader::FindVariable(const char* name, int length) const
{
    const uint32_t hash = HashName(name, length);
    for (const SScriptVariable& variable : m_Variables)
    {
        // The hash only narrows the search: two names with the same hash are still two variables.
        if (variable.m_Hash == hash && variable.m_Name.size() == static_cast<size_t>(length) &&
            memcmp(variable.m_Name.data(), name, length) == 0)
        {
            return &variable;
        }
    }
    return nullptr;
}

// The pointer refers into the variable list, and a later definition may move that list, so copy
// the token if it must last.
const CToken* CReader::FindVariableValue(const CString& name) const
{
    const SScriptVariable* variable = FindVariable(name.data(), static_cast<int>(name.size()));
    return variable ? &variable->m_Value : nullptr;
}

// Expects "@name" as the current token. A name can be defined only once; the first value stands.
void CReader::DefineScriptVariable()
{
    // Copied because the lexer's current token changes as the definition is read.
    const CString name = m_Lexer.GetCurrentToken().GetText() + 1;
    if (!IsValidVariableName(name))
    {
        VLM_LOG_ERROR("Invalid variable name [%s]. Variable names must start with a letter and only contain "
                      "letters, numbers, or under scores. %s",
                      name.c_str(), GetLocationText().c_str());
        return;
    }
    if (FindVariable(name.data(), static_cast<int>(name.size())) != nullptr)
    {
        VLM_LOG_ERROR("Variable name %s is already taken. %s", name.c_str(), GetLocationText().c_str());
        return;
    }
    if (m_Lexer.GetNextToken() == 0 || m_Lexer.GetCurrentToken().m_Id != TOKEN_EQUALS)
    {
        return;
    }
    PeekToken();
    CToken value = m_Lexer.GetCurrentToken();
    if (value.GetText()[0] == '@')
    {
        // The value is resolved now and stored as a result: after "@a = 2", "@b = @a" stores 2.
        // The variable itself is not in the list yet, so a definition cannot see itself.
        value = ReadValueWithVariables();
    }
    // Consumes the value token, which has only been peeked so far.
    m_Lexer.GetNextToken();

    SScriptVariable& variable = m_Variables.emplace_back();
    variable.m_Name = name;
    variable.m_Hash = HashName(name.data(), static_cast<int>(name.size()));
    variable.m_Value = value;
}

// Returns a copy, so callers may assign it over the lexer's current token. An unknown name comes
// back unchanged, still with its "@".
CToken CReader::ReadValueWithVariables()
{
    const CToken& token = m_Lexer.GetCurrentToken();
    const char* text = token.GetText();
    if (token.m_Quoted || text[0] != '@')
    {
        return token;
    }
    if (text[1] == '[')
    {
        return EvaluateAdvancedStatement(token);
    }
    if (const SScriptVariable* variable = FindVariable(text + 1, static_cast<int>(strlen(text + 1))))
    {
        return variable->m_Value;
    }
    return token;
}

// Replaces each variable name by its number text and passes the plain arithmetic to NMathParser:
// with a = 5, "@[a*2]" is evaluated as "5*2" and gives 10.
CToken CReader::EvaluateAdvancedStatement(const CToken& token)
{
    // Steps over the "@[".
    CString expression = token.GetText() + 2;
    if (!expression.empty() && expression.back() == ']')
    {
        expression.pop_back();
    }
    else
    {
        // A blank ends a token, so the rest of a spaced expression is taken raw up to its "]".
        CString rest;
        m_Lexer.ReadUntil(rest, ']');
        expression += rest;
    }
    // An empty "@[]" is returned as it stands.
    if (expression.empty())
    {
        return token;
    }

    CString arithmetic;
    const size_t length = expression.size();
    for (size_t i = 0; i < length;)
    {
        const char c = expression[i];
        if (IsAsciiLetter(c))
        {
            size_t end = i + 1;
            while (end < length && IsNameChar(expression[end]))
            {
                ++end;
            }
            const CString name = expression.substr(i, end - i);
            const SScriptVariable* variable = FindVariable(name.data(), static_cast<int>(name.size()));
            // Nothing is put in for an unknown name, so "x+1" becomes "+1", which lacks an operand
            // and ends as 0 below.
            if (variable == nullptr)
            {
                VLM_LOG_ERROR("unknown variable [%s]. %s", name.c_str(), GetLocationText().c_str());
            }
            else if (variable->m_Value.m_Id == TOKEN_NUMBER || variable->m_Value.m_Id == TOKEN_DECIMAL)
            {
                // A negative value needs no parentheses: with a = -3, "2-a" becomes "2--3", where
                // the second minus is read as a sign, giving 5.
                arithmetic += variable->m_Value.GetText();
            }
            else
            {
                VLM_LOG_ERROR("Variable %s is not a number. %s", name.c_str(), GetLocationText().c_str());
                // A zero keeps the expression complete, so "x+1" with a text variable still gives
                // 1.
                arithmetic += '0';
            }
            i = end;
            continue;
        }
        if (IsDigit(c) || strchr(".()*+-/", c) != nullptr)
        {
            arithmetic += c;
        }
        else if (c != ' ' && c != '\t')
        {
            VLM_LOG_ERROR("Invalid character '%c' in advanced statement at %s", c, GetLocationText().c_str());
        }
        ++i;
    }

    CFixedPoint result;
    if (!NMathParser::Parse(arithmetic, result))
    {
        VLM_LOG_ERROR("Failed to parse advanced statement at %s", GetLocationText().c_str());
        // A failed expression still yields a number token, so a numeric reader gets 0 and not the
        // raw text.
        return CToken(TOKEN_NUMBER, "0");
    }
    return CToken(result);
}

void CReader::ReadString(CString& out)
{
    out = m_ValueToken.GetText();
    // A line feed typed inside quotes usually means a closing quote went missing; the escape
    // backslash-n is the way to store one.
    if (m_ValueRawLineFeed)
    {
        ReportMalformedToken();
        out = "Unreadable String";
    }
}

// Accepts yes and no in any mix of cases; other text is an error and keeps the old value.
void CReader::ReadBool(bool& out)
{
    const char* text = m_ValueToken.GetText();
    if (EqualsIgnoringCase(text, "yes"))
    {
        out = true;
    }
    else if (EqualsIgnoringCase(text, "no"))
    {
        out = false;
    }
    else
    {
        ReportMalformedToken();
    }
}

namespace
{

// sscanf answers EOF when there is nothing to scan (no error) and 0 when nothing converts (malformed).
template <typename T>
bool ScanValue(const char* text, const char* format, T& out)
{
    // Scans into a local so that a failed conversion leaves the target untouched. The format must
    // fit T, since sscanf cannot check it.
    T value{};
    const int converted = sscanf(text, format, &value);
    if (converted == 1)
    {
        out = value;
    }
    return converted != 0;
}

} // namespace

void CReader::ReadInt(int32_t& out)
{
    // Starts from the present value, so empty or malformed text writes the same number back.
    int value = out;
    // "%i" takes the base from the prefix: 0x1F is 31 and 010 is 8. Scanning stops at the first
    // character that does not fit, so "12abc" gives 12 without an error.
    if (!ScanValue(m_ValueToken.GetText(), "%i", value))
    {
        ReportMalformedToken();
    }
    out = value;
}

void CReader::ReadUint(uint32_t& out)
{
    unsigned value = out;
    // "%u" is always decimal, so 010 is 10 here, unlike in ReadInt.
    if (!ScanValue(m_ValueToken.GetText(), "%u", value))
    {
        ReportMalformedToken();
    }
    out = value;
}

void CReader::ReadFloat(float& out)
{
    if (!ScanValue(m_ValueToken.GetText(), "%f", out))
    {
        ReportMalformedToken();
    }
}

void CReader::ReadChar(char& out)
{
    if (!m_ValueToken.GetChar(&out))
    {
        out = 0;
        ReportMalformedToken();
    }
}

// Errors are recorded but do not stop the reading; only the end of input returns early, leaving
// the components not yet reached as they were.
void CReader::ReadColor(float& red, float& green, float& blue, float& alpha)
{
    const int form = m_Lexer.GetCurrentToken().m_Id;
    if (form != TOKEN_OPEN_BRACE && form != kTokenHsv && form != kTokenRgb && form != kTokenHex)
    {
        ReportMalformedToken();
    }
    // After a prefix word the brace is still to come; in the bare form it is the current token
    // already.
    if (form == kTokenHsv || form == kTokenRgb || form == kTokenHex)
    {
        if (NextToken() == 0)
        {
            return;
        }
        if (m_Lexer.GetCurrentToken().m_Id != TOKEN_OPEN_BRACE)
        {
            ReportMalformedToken();
        }
    }

    if (form == kTokenHex)
    {
        if (NextToken() == 0)
        {
            return;
        }
        const CToken& token = m_Lexer.GetCurrentToken();
        if (token.m_Id != TOKEN_NUMBER)
        {
            ReportMalformedToken();
        }
        unsigned packed = 0;
        if (sscanf(token.GetText(), "%x", &packed) != 1)
        {
            packed = 0;
            ReportMalformedToken();
        }
        // The bytes run alpha, red, green, blue from the top: 80FF4000 gives alpha 128/255, red 1,
        // green 64/255 and blue 0. With six digits the top byte is empty and alpha is 0.
        alpha = static_cast<float>((packed >> 24) & 0xFF) / 255.0f;
        red = static_cast<float>((packed >> 16) & 0xFF) / 255.0f;
        green = static_cast<float>((packed >> 8) & 0xFF) / 255.0f;
        blue = static_cast<float>(packed & 0xFF) / 255.0f;
    }
    else
    {
        // The pointers write straight into the caller's variables, in the order of the text; all
        // four numbers are expected.
        float* components[4] = {&red, &green, &blue, &alpha};
        for (float* component : components)
        {
            if (NextToken() == 0)
            {
                return;
            }
            const CToken& token = m_Lexer.GetCurrentToken();
            if (token.m_Id != TOKEN_NUMBER)
            {
                ReportMalformedToken();
            }
            token.GetFloat(component);
        }
        if (form == kTokenHsv)
        {
            // Until here the three outputs hold hue, saturation and value. Alpha is not converted.
            HsvToRgb(red, green, blue, red, green, blue);
        }
        else if (form == kTokenRgb)
        {
            // The rgb form counts to 255, alpha included, so 255 becomes 1. The bare form is kept
            // as written.
            for (float* component : components)
            {
                *component /= 255.0f;
            }
        }
    }

    // The closing brace is consumed here. The end of input in its place is not reported.
    if (NextToken() != 0 && m_Lexer.GetCurrentToken().m_Id != TOKEN_CLOSE_BRACE)
    {
        ReportMalformedToken();
    }
}
