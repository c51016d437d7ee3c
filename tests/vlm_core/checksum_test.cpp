/*
 * Checks the short and display texts of a checksum value, its equality, and how it behaves inside
 * the type-erased CVlmAny.
 */
#include "vlm_core/vlm_checksum.h"

#include <gtest/gtest.h>

#include "vlm_core/vlm_any.h"

namespace
{

CChecksum MakeChecksum(const char* name, const char* checksum, const char* second)
{
    CChecksum value;
    value.m_Name = name;
    value.m_Checksum = checksum;
    value.m_SecondChecksum = second;
    return value;
}

TEST(ChecksumTest, DisplayShowsTheLastFourCharactersOfLongerChecksums)
{
    struct Case
    {
        const char* checksum;
        const char* shortText;
    };
    // Shortening starts at five characters: "12345" gives "2345", but "1234" gives an empty text,
    // so its display text is "game ()".
    const Case cases[] = {{"0123456789", "6789"}, {"12345", "2345"}, {"1234", ""}, {"", ""}};
    for (const Case& c : cases)
    {
        const CChecksum value = MakeChecksum("game", c.checksum, "");
        EXPECT_EQ(value.GetShortText(), c.shortText) << c.checksum;
        EXPECT_EQ(value.GetDisplayText(), CString("game (") + c.shortText + ")") << c.checksum;
    }
}

TEST(ChecksumTest, EqualOnlyWhenAllThreeTextsAre)
{
    const CChecksum base = MakeChecksum("game", "abcdef", "x1");
    EXPECT_TRUE(base == MakeChecksum("game", "abcdef", "x1"));
    EXPECT_FALSE(base == MakeChecksum("game", "abcdef", "x2"));
    // Comparison is case-sensitive, for the checksum here and for the name below.
    EXPECT_FALSE(base == MakeChecksum("game", "abcdeF", "x1"));
    EXPECT_FALSE(base == MakeChecksum("Game", "abcdef", "x1"));
}

TEST(ChecksumTest, TypeErasedValueKeepsItOnTheHeapAndComparesByItsRule)
{
    CVlmAny<32> value;
    value.Set(MakeChecksum("game", "abcdef", "x1"));
    const void* held = value.Get<CChecksum>();
    ASSERT_NE(held, nullptr);
    // The held address lies outside the bytes of the CVlmAny object itself, so the value is not
    // stored inline.
    EXPECT_FALSE(held >= static_cast<const void*>(&value) &&
                 held < static_cast<const void*>(reinterpret_cast<const char*>(&value) + sizeof(value)));

    CVlmAny<32> copy = value;
    // Copying makes a second CChecksum; sharing one would let the change below reach the original
    // too.
    EXPECT_NE(copy.Get<CChecksum>(), value.Get<CChecksum>());
    EXPECT_TRUE(copy == value);
    // Changing one text is enough to make the containers unequal, so their comparison goes by the
    // content of the held values and not by address.
    copy.Get<CChecksum>()->m_SecondChecksum = "x2";
    EXPECT_FALSE(copy == value);
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
}

} // namespace
