#include "vlm_core/vlm_data_types.h"
#include "vlm_core/vlm_snprintf.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

TEST(SnprintfTest, CutsTerminatesAndReportsTheFullLength)
{
    char small[256];
    const std::string longText(300, 'x');
    EXPECT_EQ(Snprintf(small, "%s", longText.c_str()), 300);
    EXPECT_EQ(std::string(small), std::string(255, 'x'));

    char large[4096];
    large[0] = 'z';
    EXPECT_EQ(Snprintf(large, "%s", ""), 0);
    EXPECT_STREQ(large, "");
    EXPECT_EQ(Snprintf(large, "%d-%s", 42, "a"), 4);
    EXPECT_STREQ(large, "42-a");

    char exact[4];
    EXPECT_EQ(Snprintf(exact, "%s", "abcd"), 4); // a result of N means the text was cut
    EXPECT_STREQ(exact, "abc");
}

struct SWindow
{
};
TEST(DataTypesTest, TypeIdsAreFixedOnFirstUse)
{
    const int32_t first = GetDataTypeId<SWindow>();
    EXPECT_EQ(GetDataTypeId<SWindow>(), first);
    EXPECT_GE(first, 0);
    const int32_t next = GetDataTypeId<std::vector<SWindow>>();
    EXPECT_EQ(next, first + 1);
    EXPECT_EQ(GetInvalidDataTypeId(), -1);
    EXPECT_EQ(&GetInvalidDataTypeId(), &GetInvalidDataTypeId());
}

} // namespace
