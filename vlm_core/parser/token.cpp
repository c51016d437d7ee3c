/*
 * Gives a token its text and reads values back out of it. The constructors take one of two routes:
 * SetText sizes the array to the text plus its NUL, while SetValueText prints a number or flag
 * into an array of the full inline size. The readers parse the text again on each call, so no
 * parsed value is kept.
 */
#include "vlm_core/parser/token.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kFixedPointDecimals = 3;
constexpr long long kThousandths = 1000;
} // namespace

CToken::CToken(int id, const char* text) : m_Id(id)
{
    SetText(text);
}

CToken::CToken(int id, const CString& text) : m_Id(id)
{
    SetText(text.c_str());
}

CToken::CToken(unsigned int value)
{
    SetValueText(TOKEN_UNSIGNED, "%u", value);
}

CToken::CToken(int value)
{
    SetValueText(TOKEN_NUMBER, "%d", value);
}

CToken::CToken(float value)
{
    SetValueText(TOKEN_DECIMAL, "%f", static_cast<double>(value));
}

CToken::CToken(bool value)
{
    SetValueText(TOKEN_BOOLEAN, "%s", value ? "yes" : "no");
}

// The script text of a fixed-point number drops a zero fraction with its point and trailing
// zero decimals: 1500 is 1.5, 2000 is 2, 50 is 0.05 and -500 is -0.5.
CToken::CToken(CFixedPoint value)
{
    // Division truncates towards zero, so -500 gives whole 0 and fraction 500: the whole part has
    // lost the sign, which is why the branches below test raw.
    const long long raw = value.GetRaw();
    const long long whole = raw / kThousandths;
    const long long fraction = std::llabs(raw - whole * kThousandths);
    char decimals[kFixedPointDecimals + 1] = "";
    if (fraction != 0)
    {
        // Three digits with leading zeros, as "%03lld" writes them.
        decimals[0] = static_cast<char>('0' + fraction / 100);
        decimals[1] = static_cast<char>('0' + fraction / 10 % 10);
        decimals[2] = static_cast<char>('0' + fraction % 10);
        // 50 is "050" here and becomes "05"; 500 becomes "5". The first digit needs no test,
        // because a fraction of 0 never gets here.
        if (decimals[2] == '0')
        {
            decimals[2] = '\0';
            if (decimals[1] == '0')
                decimals[1] = '\0';
        }
    }
    if (raw < 0)
    {
        if (fraction == 0)
            SetValueText(TOKEN_DECIMAL, "-%lld", std::llabs(whole));
        else
            SetValueText(TOKEN_DECIMAL, "-%lld.%s", std::llabs(whole), decimals);
    }
    else if (fraction == 0)
        SetValueText(TOKEN_DECIMAL, "%lld", whole);
    else
        SetValueText(TOKEN_DECIMAL, "%lld.%s", whole, decimals);
}

void CToken::SetValueText(int id, const char* format, ...)
{
    m_Id = id;
    m_Quoted = false;
    // The full room is taken before printing, and vsnprintf stops at its end with a NUL. The
    // longest "%f" text of a finite float, 47 characters, fits.
    m_Text.Resize(kInlineTextSize);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(m_Text.GetData(), kInlineTextSize, format, arguments);
    va_end(arguments);
}

int CToken::GetTextLength() const
{
    return static_cast<int>(std::strlen(GetText()));
}

void CToken::SetText(const char* text)
{
    if (text == nullptr)
        text = "";
    SetText(text, static_cast<int>(std::strlen(text)));
}

void CToken::SetText(const char* text, int length)
{
    if (length < 0)
        length = 0;
    // Growing moves the array, so a text taken from this token itself is copied first.
    const char* data = m_Text.GetData();
    if (text >= data && text < data + m_Text.GetCapacity() && length + 1 > m_Text.GetCapacity())
    {
        const CString copy(text, static_cast<size_t>(length));
        SetText(copy.data(), length);
        return;
    }
    m_Text.Resize(length + 1);
    // Without growth the source may overlap the target, for example when it is the tail of this
    // token's own text; memmove allows that and memcpy does not.
    std::memmove(m_Text.GetData(), text, static_cast<size_t>(length));
    m_Text[length] = '\0';
}

void CToken::SetChar(int index, char c)
{
    if (index >= m_Text.GetSize())
        m_Text.Resize(index + 1);
    m_Text[index] = c;
}

bool CToken::GetFloat(float* value) const
{
    // sscanf gives 0 for a text that is no number, but EOF for a blank one, which passes this
    // test.
    return std::sscanf(GetText(), "%f", value) != 0;
}

bool CToken::GetFixedPoint(CFixedPoint* value) const
{
    return ParseFixedPointText(GetText(), value);
}

bool CToken::GetChar(char* value) const
{
    int number = 0;
    // Numbers are tried first: "65" gives 'A' and "300" gives 44, its low byte. A text such as
    // "'7'" fails here at the quote and is read as a character below.
    const int scanned = std::sscanf(GetText(), "%d", &number);
    if (scanned == 1)
    {
        *value = static_cast<char>(number);
        return true;
    }
    if (scanned == EOF)
    {
        *value = '\0';
        return true;
    }
    char quoted = '\0';
    if (std::sscanf(GetText(), "'%c'", &quoted) == 1)
    {
        *value = quoted;
        return true;
    }
    *value = '\0';
    return false;
}

bool CToken::IsComparisonOperator() const
{
    switch (m_Id)
    {
    case TOKEN_GREATER_EQUAL:
    case TOKEN_GREATER:
    case TOKEN_LESS_EQUAL:
    case TOKEN_LESS:
    case TOKEN_DIRECTLY_EQUAL:
    case TOKEN_NOT_EQUAL:
        return true;
    default:
        return false;
    }
}
