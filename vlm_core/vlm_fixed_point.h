// CFixedPoint, the engine's decimal fixed-point number of thousandths, and the reading of its text.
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

// Reads a fixed-point text by the rules of script tokens: a whole part with automatic base ("%lli"),
// then at most three decimals after the first '.', dropped beyond the third rather than rounded.
// Returns false, leaving value untouched, when the text does not begin with an integer; a text with
// nothing to read (empty or blank) gives 0 and true. The script token's GetFixedPoint reads through
// this too.
bool ParseFixedPointText(const char* text, CFixedPoint* value);
