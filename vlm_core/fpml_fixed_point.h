// fpml::fixed_point: the data system's binary fixed-point number, a signed raw integer with F fraction bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace fpml
{

// Only what the engine uses: construction from and conversion to numbers, the raw value and
// comparison. The value is raw / 2^F.
template <typename B, unsigned char I, unsigned char F>
class fixed_point
{
    static_assert(std::is_signed_v<B> && std::is_integral_v<B>, "the raw value is a signed integer");
    static_assert(I + F + 1 == sizeof(B) * 8, "integer bits, fraction bits and the sign fill the raw value");

public:
    static constexpr int kFractionBits = F;
    static constexpr B kOne = B(1) << F;

    constexpr fixed_point() = default;
    constexpr explicit fixed_point(double value) : m_Raw(static_cast<B>(value * static_cast<double>(kOne))) {}
    constexpr explicit fixed_point(int value) : m_Raw(static_cast<B>(value) * kOne) {}

    static constexpr fixed_point FromRaw(B raw)
    {
        fixed_point result;
        result.m_Raw = raw;
        return result;
    }

    constexpr B GetRaw() const { return m_Raw; }
    constexpr double ToDouble() const { return static_cast<double>(m_Raw) / static_cast<double>(kOne); }
    constexpr explicit operator double() const { return ToDouble(); }

    friend constexpr bool operator==(fixed_point a, fixed_point b) { return a.m_Raw == b.m_Raw; }
    friend constexpr bool operator<(fixed_point a, fixed_point b) { return a.m_Raw < b.m_Raw; }

private:
    B m_Raw = 0;
};

} // namespace fpml

// The 64-bit form with 48 integer and 15 fraction bits.
using CFixedPoint64 = fpml::fixed_point<long long, 48, 15>;
