// CFixedPoint, the engine's decimal fixed-point number of thousandths, the 64-bit binary fixed-point
// number of the data system, and the reading of fixed-point text.
#pragma once

#include <compare>
#include <cstdint>

class CFixedPoint
{
public:
    // The raw value counts thousandths: 1.5 is held as 1500.
    static constexpr int32_t kOne = 1000;

    constexpr CFixedPoint() = default;
    static constexpr CFixedPoint FromRaw(int32_t thousandths)
    {
        CFixedPoint value;
        value.m_Value = thousandths;
        return value;
    }
    constexpr int32_t GetRaw() const { return m_Value; }

    constexpr bool operator==(const CFixedPoint&) const = default;
    constexpr std::strong_ordering operator<=>(const CFixedPoint&) const = default;

private:
    int32_t m_Value = 0;
};

namespace fpml
{
// A binary fixed-point number of base type B with I integer and F fraction bits: value = raw / 2^F.
template <typename B, unsigned char I, unsigned char F>
class fixed_point
{
public:
    static constexpr int kFractionBits = F;

    constexpr fixed_point() = default;
    static constexpr fixed_point FromRaw(B raw)
    {
        fixed_point value;
        value.m_Raw = raw;
        return value;
    }
    constexpr B GetRaw() const { return m_Raw; }

    constexpr bool operator==(const fixed_point&) const = default;
    constexpr std::strong_ordering operator<=>(const fixed_point&) const = default;

private:
    B m_Raw = 0;
};
} // namespace fpml

// The data system's 64-bit number: 48 integer and 15 fraction bits, 32768 is 1.0.
using CFixedPoint64 = fpml::fixed_point<long long, 48, 15>;

// Reads a fixed-point text by the rules of script tokens: a whole part with automatic base ("%lli"),
// then at most three decimals after the first '.', dropped beyond the third rather than rounded.
// Returns false, leaving value untouched, when the text does not begin with an integer; a text with
// nothing to read (empty or blank) gives 0 and true. The script token's GetFixedPoint reads through
// this too.
bool ParseFixedPointText(const char* text, CFixedPoint* value);
