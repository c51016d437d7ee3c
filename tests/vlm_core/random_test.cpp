/*
 * Pins down exact results of RandomFloat and PickWeightedIndex, so that a change in the generator
 * or in the weighted choice shows up as a wrong number. The float tests carry a state from call to
 * call, while the pick tests pass the random value in directly and compare the index with
 * thresholds worked out by hand.
 */
#include "vlm_core/vlm_random.h"

#include <gtest/gtest.h>

namespace
{

TEST(RandomTest, FloatFromStateZeroAdvancesTwice)
{
    uint32_t state = 0;
    EXPECT_FLOAT_EQ(RandomFloat(state), 252936230.0f * 9.313226e-10f);
    // The factor is about 1/2^30, which turns the integer into a fraction.
    EXPECT_NEAR(252936230.0f * 9.313226e-10f, 0.2355652f, 1e-6f);
    EXPECT_EQ(state, 505908858u);
}

TEST(RandomTest, FloatStaysWithinZeroAndOne)
{
    uint32_t state = 12345;
    for (int i = 0; i < 10000; ++i)
    {
        const float value = RandomFloat(state);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(RandomTest, WeightedPickFollowsTheThresholds)
{
    // The running sums are 0, 2 and 5, and the random value is taken modulo the total 5: 4 stays 4
    // and gives index 2, while 5 wraps to 0 and gives index 1. A zero weight can't win, as its sum
    // exceeds no remainder.
    const int32_t weights[] = {0, 2, 3};
    struct Case
    {
        int32_t random;
        int expected;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 1}, {7, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PickWeightedIndex(3, weights, c.random, -1), c.expected) << c.random;

    // 1000 values are 200 full rounds of 5, so the counts are exact: 2 * 200 and 3 * 200.
    int counts[3] = {};
    for (int32_t random = 0; random < 1000; ++random)
        ++counts[PickWeightedIndex(3, weights, random, 0)];
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 400);
    EXPECT_EQ(counts[2], 600);
}

TEST(RandomTest, WeightedPickFallsBackToTheDefault)
{
    // Without a positive weight there is nothing to choose from.
    const int32_t none[] = {0, -4, 0};
    EXPECT_EQ(PickWeightedIndex(3, none, 1, 9), 9);
    const int32_t one[] = {5};
    EXPECT_EQ(PickWeightedIndex(0, one, 1, 9), 9);
    EXPECT_EQ(PickWeightedIndex(-1, one, 1, 9), 9);
}

TEST(RandomTest, WeightedPickScalesTotalsBeyondTheRandomRange)
{
    // Two weights whose sum passes 0x7fffffff: the random value is taken in thousandths of its range.
    const int32_t weights[] = {0x7fffffff, 0x7fffffff};
    // 0x3fffffff is 499 thousandths of the range, just inside the first weight; 0x60000000 is
    // about 750, inside the second.
    EXPECT_EQ(PickWeightedIndex(2, weights, 0, -1), 0);
    EXPECT_EQ(PickWeightedIndex(2, weights, 0x3fffffff, -1), 0);
    EXPECT_EQ(PickWeightedIndex(2, weights, 0x60000000, -1), 1);
    // The top of the range scales to the whole total, which no running sum exceeds.
    EXPECT_EQ(PickWeightedIndex(2, weights, 0x7fffffff, -1), -1);
}

} // namespace
