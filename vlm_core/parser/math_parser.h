// NMathParser: the arithmetic of the script's advanced statements, in thousandths.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_string.h"

namespace NMathParser
{

enum EMathTokenKind
{
    MATH_NUMBER = 0,
    MATH_PLUS = 1,
    MATH_MINUS = 2,
    MATH_TIMES = 3,
    MATH_DIVIDE = 4,
    MATH_OPEN = 5,
    MATH_CLOSE = 6,
};

template <typename T>
struct SMathToken
{
    int m_Kind = MATH_NUMBER;
    T m_Value{};
};

// Ordinary expressions fit inline and need no heap.
constexpr int kInlineTokens = 128;
using CMathTokenList = CVlmHybridArray<SMathToken<CFixedPoint>, kInlineTokens>;

// True and the result when the expression evaluates.
bool Parse(const CString& expression, CFixedPoint& result);
bool Evaluate(const CMathTokenList& tokens, CFixedPoint& result);

} // namespace NMathParser
