/*
 * Draws floats from a linear congruential state, either the caller's or one kept here, and turns a
 * given random integer into a weighted choice. Both float forms run through the same two-step
 * draw, so equal states give equal sequences.
 */
#include "vlm_core/vlm_random.h"

#include "vlm_core/vlm_clock.h"

namespace
{

constexpr uint32_t kRandomMultiplier = 214013;
constexpr uint32_t kRandomIncrement = 2531011;
// 2 to the power -30.
constexpr float kThirtyBitScale = 9.313226e-10f;
constexpr uint64_t kLargestRandomValue = 0x7fffffff;

// Relies on unsigned arithmetic wrapping at 32 bits; a signed state would overflow.
uint32_t NextRandom(uint32_t& state)
{
    state = state * kRandomMultiplier + kRandomIncrement;
    return state;
}

} // namespace

float RandomFloat(uint32_t& state)
{
    const uint32_t first = NextRandom(state);
    const uint32_t second = NextRandom(state);
    // Bits 16 to 30 of each draw are used, the second draw on top. From state 0 the two parts are
    // 38 and 7719, so bits is 7719 * 32768 + 38 = 252936230 and the result about 0.2356.
    const uint32_t bits = ((second >> 16) & 0x7fff) * 32768u + ((first >> 16) & 0x7fff);
    return static_cast<float>(bits) * kThirtyBitScale;
}

namespace
{

// Seeded on first use; the entities draw from it on the one thread that renders them.
bool g_coreRandomSeeded = false;
uint32_t g_coreRandomState = 0;

} // namespace

float RandomFloat()
{
    if (!g_coreRandomSeeded)
    {
        g_coreRandomState = static_cast<uint32_t>(GetPerformanceCounter());
        g_coreRandomSeeded = true;
    }
    return RandomFloat(g_coreRandomState);
}

void SetRandomFloatState(uint32_t state)
{
    g_coreRandomState = state;
    // Marked as seeded, or the first RandomFloat() would overwrite this state with the performance
    // counter.
    g_coreRandomSeeded = true;
}

int PickWeightedIndex(int count, const int32_t* weights, int32_t randomValue, int defaultIndex)
{
    if (count < 1)
        return defaultIndex;
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        if (weights[i] > 0)
            total += static_cast<uint64_t>(weights[i]);
    if (total == 0)
        return defaultIndex;

    const uint64_t random = static_cast<uint64_t>(static_cast<int64_t>(randomValue));
    // A total beyond the random range is scaled in thousandths so every index stays reachable.
    const uint64_t threshold = total <= kLargestRandomValue
                                   ? random % total
                                   : ((random * 1000) / kLargestRandomValue) * total / 1000;
    // The first index whose running sum passes the threshold wins. With weights 1, 0, 3 and random
    // value 5 the total is 4 and the threshold 1: index 0 brings the sum to 1, not above it, index
    // 1 is skipped, and index 2 brings it to 4 and is chosen.
    uint64_t running = 0;
    for (int i = 0; i < count; ++i)
    {
        if (weights[i] <= 0)
            continue;
        running += static_cast<uint64_t>(weights[i]);
        if (running > threshold)
            return i;
    }
    return defaultIndex;
}
