// The hash-combine step of every graphics cache key and the values its fields enter it with.
#pragma once

#include <bit>
#include <cstdint>

// seed' = seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)), in 32-bit arithmetic; keys
// start from seed 0 and combine their fields in order.
inline uint32_t GfxHashCombine(uint32_t seed, uint32_t value)
{
    return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

inline uint32_t GfxHashValue(bool value)
{
    return value ? 1u : 0u;
}

inline uint32_t GfxHashValue(uint32_t value)
{
    return value;
}

inline uint32_t GfxHashValue(int32_t value)
{
    return static_cast<uint32_t>(value);
}

inline uint32_t GfxHashValue(uint8_t value)
{
    return value;
}

// 0.0 and -0.0 compare equal, so both enter as 0; any other float as its bits.
inline uint32_t GfxHashValue(float value)
{
    return value == 0.0f ? 0u : std::bit_cast<uint32_t>(value);
}

// Combines every value in order from seed.
template <typename... T>
uint32_t GfxHashFields(uint32_t seed, const T&... values)
{
    ((seed = GfxHashCombine(seed, GfxHashValue(values))), ...);
    return seed;
}
