/*
 * Evaluates an arithmetic text in whole thousandths, so 1.5 is held as 1500. Parse hands the text
 * to Tokenise, which turns it into numbers, operators and parentheses, and passes that list to
 * Evaluate. Evaluate first reorders the tokens into postfix order with an operator stack, then
 * runs them over a stack of raw values through Apply. Tokenise reports no errors, so a bad
 * expression shows up only as a false from Evaluate, which then leaves the result untouched.
 */
#include "vlm_core/parser/math_parser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace NMathParser
{
namespace
{

using SToken = SMathToken<CFixedPoint>;

// The value a division by zero gives: -0.001.
constexpr int32_t kDivideByZeroRaw = -1;

// Parentheses get 0, below every operator, so the popping loop in Evaluate stops at an open one.
int Precedence(int kind)
{
    switch (kind)
    {
    case MATH_PLUS:
    case MATH_MINUS:
        return 2;
    case MATH_TIMES:
    case MATH_DIVIDE:
        return 3;
    default:
        return 0;
    }
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Thousandths of a number text, in float arithmetic, halves rounding up: 0.0005 gives 1, -0.0005 gives 0.
int32_t ToThousandths(const CString& text)
{
    const float value = static_cast<float>(atof(text.c_str()));
    float scaled = value * 1000.0f + 0.5f;
    // The cast below truncates toward zero, which is wrong for negatives: -1.2 scales to -1199.5,
    // and only the floor brings it to -1200.
    if (value < 0)
    {
        scaled = std::floor(scaled);
    }
    // Out-of-range results saturate rather than overflow the conversion.
    if (scaled >= 2147483648.0f)
    {
        return INT32_MAX;
    }
    // The lower bound itself fits an int32_t and a float exactly, so only values below it
    // saturate.
    if (scaled < -2147483648.0f)
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(scaled);
}

void Tokenise(const CString& text, CMathTokenList& tokens)
{
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length;)
    {
        const char c = text[i];
        int kind = -1;
        switch (c)
        {
        case '(':
            kind = MATH_OPEN;
            break;
        case ')':
            kind = MATH_CLOSE;
            break;
        case '*':
            kind = MATH_TIMES;
            break;
        case '+':
            kind = MATH_PLUS;
            break;
        case '/':
            kind = MATH_DIVIDE;
            break;
        case '-':
            // A minus is an operator only after a number or ")". Elsewhere kind stays -1 and the
            // number scan takes it as a sign: "5-3" gives three tokens, and "5*-3" gives 5, times
            // and -3.
            if (tokens.GetSize() > 0)
            {
                const int previous = tokens[tokens.GetSize() - 1].m_Kind;
                if (previous == MATH_NUMBER || previous == MATH_CLOSE)
                {
                    kind = MATH_MINUS;
                }
            }
            break;
        default:
            break;
        }
        if (kind >= 0)
        {
            SToken token;
            token.m_Kind = kind;
            tokens.Add(token);
            ++i;
            continue;
        }

        CString number;
        int end = i;
        if (text[end] == '-')
        {
            number += '-';
            ++end;
        }
        const int runStart = end;
        // The run takes every digit and dot, but atof stops at a second dot, so "1.2.3" is one
        // token worth 1.2.
        while (end < length && IsNumberChar(text[end]))
        {
            number += text[end];
            ++end;
        }
        if (end == runStart)
        {
            // Nothing numeric here: skip what was looked at.
            i = end > i ? end : i + 1;
            continue;
        }
        SToken token;
        token.m_Kind = MATH_NUMBER;
        token.m_Value = CFixedPoint::FromRaw(ToThousandths(number));
        tokens.Add(token);
        i = end;
    }
}

// Works on raw thousandths. Sums and differences go through unsigned so that overflow wraps
// instead of being undefined.
int32_t Apply(int kind, int32_t a, int32_t b)
{
    switch (kind)
    {
    case MATH_PLUS:
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    case MATH_MINUS:
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    case MATH_TIMES:
        // The product carries the factor 1000 twice, so one is divided out: 1.5 * 2 is 1500 * 2000
        // / 1000 = 3000. The 64-bit step holds any product of two int32_t values.
        return static_cast<int32_t>(static_cast<int64_t>(a) * b / 1000);
    default:
        if (b == 0)
        {
            return kDivideByZeroRaw;
        }
        // Scaling before dividing keeps the fraction: 1 / 3 is 1000 * 1000 / 3000 = 333, truncated
        // toward zero.
        return static_cast<int32_t>(static_cast<int64_t>(a) * 1000 / b);
    }
}

} // namespace

bool Evaluate(const CMathTokenList& tokens, CFixedPoint& result)
{
    CMathTokenList output;
    CMathTokenList operators;
    for (int i = 0; i < tokens.GetSize(); ++i)
    {
        const SToken& token = tokens[i];
        switch (token.m_Kind)
        {
        case MATH_NUMBER:
            output.Add(token);
            break;
        case MATH_OPEN:
            operators.Add(token);
            break;
        case MATH_CLOSE:
            while (operators.GetSize() > 0 && operators[operators.GetSize() - 1].m_Kind != MATH_OPEN)
            {
                output.Add(operators[operators.GetSize() - 1]);
                operators.Resize(operators.GetSize() - 1);
            }
            // Drops the matching "(". With none on the stack, a stray ")" has merely flushed the
            // operators.
            if (operators.GetSize() > 0)
            {
                operators.Resize(operators.GetSize() - 1);
            }
            break;
        default:
            // Popping equal precedence too makes operators group from the left: 8-3-2 becomes 8 3
            // - 2 - and gives 3, not 7.
            while (operators.GetSize() > 0 &&
                   Precedence(operators[operators.GetSize() - 1].m_Kind) >= Precedence(token.m_Kind))
            {
                output.Add(operators[operators.GetSize() - 1]);
                operators.Resize(operators.GetSize() - 1);
            }
            operators.Add(token);
            break;
        }
    }
    while (operators.GetSize() > 0)
    {
        output.Add(operators[operators.GetSize() - 1]);
        operators.Resize(operators.GetSize() - 1);
    }

    CVlmHybridArray<int32_t, kInlineTokens> values;
    for (int i = 0; i < output.GetSize(); ++i)
    {
        const SToken& token = output[i];
        if (token.m_Kind == MATH_NUMBER)
        {
            values.Add(token.m_Value.GetRaw());
            continue;
        }
        const int count = values.GetSize();
        // An operator lacks an operand here, as in "3+".
        if (count < 2)
        {
            return false;
        }
        // Only an unclosed "(" gets into the output; it discards the top value.
        if (token.m_Kind == MATH_OPEN || token.m_Kind == MATH_CLOSE)
        {
            values.Resize(count - 1);
            continue;
        }
        // The left operand lies below the right one, and the result replaces it.
        values[count - 2] = Apply(token.m_Kind, values[count - 2], values[count - 1]);
        values.Resize(count - 1);
    }
    // An empty expression leaves no value and "1 2" leaves two; both fail.
    if (values.GetSize() != 1)
    {
        return false;
    }
    result = CFixedPoint::FromRaw(values[0]);
    return true;
}

bool Parse(const CString& expression, CFixedPoint& result)
{
    CMathTokenList tokens;
    Tokenise(expression, tokens);
    return Evaluate(tokens, result);
}

} // namespace NMathParser
