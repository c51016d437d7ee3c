// The array over a caller's block: growth out of the block is logged once and continues on the heap,
// whose block the array frees (the leak checker of the sanitised build sees any it does not).
#include "tests/vlm_core/log_capture.h"
#include "vlm_core/vlm_preallocated_array.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* kGrowthLine = "Wrapping array growing, GetSize(): 4 GetCapacity(): 4";

TEST(PreAllocatedArray, GrowthOutOfTheBlockIsLoggedOnceAndKeepsEveryElement)
{
    CLogCapture log;
    int storage[4] = {1, 2, 3, 4};
    {
        CVlmPreAllocatedArray<int> array(storage, 4, 4);
        EXPECT_EQ(array.GetData(), storage);
        array.Add(5);
        EXPECT_NE(array.GetData(), storage);
        ASSERT_EQ(array.GetSize(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(array[i], i + 1);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, kGrowthLine), 1);

        // The second growth moves from one heap block to another, silently.
        for (int i = 6; i <= 20; ++i)
            array.Add(i);
        EXPECT_EQ(array.GetSize(), 20);
        EXPECT_EQ(array[19], 20);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Wrapping array growing"), 1);
    }
    // The caller's block is never written by the array's release.
    EXPECT_EQ(storage[0], 1);
    EXPECT_EQ(storage[3], 4);
}

TEST(PreAllocatedArray, ArrayThatNeverGrewFreesAndLogsNothing)
{
    CLogCapture log;
    float storage[8];
    {
        CVlmPreAllocatedArray<float> array(storage, 8, 0);
        for (int i = 0; i < 8; ++i)
            array.Add(static_cast<float>(i));
        EXPECT_EQ(array.GetData(), storage);
        array.Resize(3);
        EXPECT_EQ(array.GetCapacity(), 8);
    }
    EXPECT_EQ(storage[7], 7.0f);
    EXPECT_TRUE(log.GetMessages().empty());
}

} // namespace
