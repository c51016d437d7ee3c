/*
 * Checks a UTF-8 string class where bytes and code points meet. Lengths, substring ranges and mask
 * positions are given in code points, while byte offsets and iterator positions count bytes. Two
 * constant strings serve several tests, and the expected numbers follow from the width of their
 * characters, so changing either string means recalculating them. Tests that modify text work on
 * their own copies.
 */
#include "vlm_core/vlm_utf8_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// a (1 byte), e acute (2), euro sign (3), grinning face (4), b (1): lead bytes at 0, 1, 3, 6 and 10.
const CUTF8String kMixed("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                         "b");
// a, n tilde, b: four bytes.
const CUTF8String kSpanish("a\xC3\xB1"
                           "b");

} // namespace

TEST(Utf8String, LengthCountsCodePointsUpToTheFirstZeroByte)
{
    EXPECT_EQ(kSpanish.Length(), 3);
    EXPECT_EQ(kMixed.Length(), 5);
    EXPECT_EQ(CUTF8String().Length(), 0);
    // The explicit size of 6 keeps the zero byte and the "cd" behind it in the std::string. Length
    // stops at that zero, giving 2 instead of 5.
    EXPECT_EQ(CUTF8String(std::string("a\xC3\xA9\0cd", 6)).Length(), 2);
}

TEST(Utf8String, ByteOffsetsOfCodePoints)
{
    struct Case
    {
        // Held by reference, so the strings named in the table have to outlive it.
        const CUTF8String& text;
        int index;
        int offset;
    };
    const CUTF8String empty;
    // In kSpanish, b has index 2 and offset 3, because n tilde takes two bytes. An index at or
    // past the length gives the byte size, as with index 9 and offset 4.
    const Case cases[] = {
        {kSpanish, 0, 0}, {kSpanish, 2, 3}, {kSpanish, 3, 4}, {kSpanish, 9, 4},
        {kMixed, 1, 1},   {kMixed, 2, 3},   {kMixed, 3, 6},   {kMixed, 4, 10},
        {kMixed, 5, 11},  {empty, 0, 0},    {empty, 3, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text.GetByteOffset(c.index), c.offset) << c.text << " index " << c.index;
    }
}

TEST(Utf8String, SubStringsTakeWholeCodePoints)
{
    struct Case
    {
        const CUTF8String& text;
        uint32_t start;
        uint32_t count;
        const char* expected;
    };
    // The largest uint32_t. As a count it means up to the end, and as a start it lies past the end
    // and gives an empty string. Adding it to a start in 32 bits would wrap: 1 + kRest is 0.
    const uint32_t kRest = static_cast<uint32_t>(-1);
    const Case cases[] = {
        {kSpanish, 1, 1, "\xC3\xB1"},
        {kSpanish, 1, kRest,
         "\xC3\xB1"
         "b"},
        {kSpanish, 3, 1, ""},
        {kMixed, 0, 1, "a"},
        {kMixed, 2, 2, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {kMixed, 3, kRest,
         "\xF0\x9F\x98\x80"
         "b"},
        {kMixed, 4, 100, "b"},
        {kMixed, 0, kRest, kMixed.c_str()},
        {kMixed, 1, 0, ""},
        {kMixed, 5, 1, ""},
        {kMixed, kRest, 1, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text.SubString(c.start, c.count), CString(c.expected))
            << c.text << " from " << c.start << " count " << c.count;
    }
}

TEST(Utf8String, TrimCutsBlankBytesOnly)
{
    // Only the outer blanks go; the space between the euro signs stays, and a text of blanks alone
    // becomes empty.
    const char* const cases[][2] = {
        {" \xC3\xA9 ", "\xC3\xA9"},
        {"\t\r\n ", ""},
        {"\n\xE2\x82\xAC x\xE2\x82\xAC\r", "\xE2\x82\xAC x\xE2\x82\xAC"},
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        CUTF8String text(c[0]);
        text.Trim();
        EXPECT_EQ(text, CString(c[1])) << c[0];
    }
}

TEST(Utf8String, MaskCodePointReplacesOneWholeCharacter)
{
    CUTF8String spanish = kSpanish;
    // Masking n tilde shrinks the text from four bytes to three, but the number of code points
    // stays 3, so the later index still names b.
    for (int i = 0; i < 3; ++i)
    {
        spanish.MaskCodePoint(i);
    }
    EXPECT_EQ(spanish, CString("***"));

    CUTF8String mixed = kMixed;
    // Index 3 is the four-byte face, so one asterisk replaces four bytes and the size drops from
    // 11 to 8.
    mixed.MaskCodePoint(3);
    EXPECT_EQ(mixed, CString("a\xC3\xA9\xE2\x82\xAC*b"));
    // 5 is the first index past the last character; a negative index is ignored as well.
    for (int outside : {5, 40, -1})
    {
        mixed.MaskCodePoint(outside);
        EXPECT_EQ(mixed, CString("a\xC3\xA9\xE2\x82\xAC*b")) << outside;
    }
}

TEST(Utf8String, IteratorWalksCodePointsBothWays)
{
    const std::vector<int32_t> positions = {0, 1, 3, 6, 10};
    const std::vector<uint32_t> codePoints = {'a', 0xE9, 0x20AC, 0x1F600, 'b'};

    CUTF8String::Iterator it(kMixed);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        ASSERT_TRUE(it.IsValid());
        EXPECT_EQ(it.GetPosition(), positions[i]);
        EXPECT_EQ(it.GetCodePoint(), codePoints[i]);
        it.Next();
    }
    // 11 is the byte size, so the end position is one past the last byte.
    EXPECT_EQ(it.GetPosition(), 11);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.GetCodePoint(), 0u);
    it.Next();
    EXPECT_EQ(it.GetPosition(), 11) << "the end stays the end";

    // The unsigned counter is compared before it is decremented, so the body sees 4 down to 0 and
    // the loop ends without wrapping.
    for (size_t i = positions.size(); i-- > 0;)
    {
        it.Prev();
        EXPECT_EQ(it.GetPosition(), positions[i]);
    }
    it.Prev();
    // One step before the first character is a position of its own, -1, from which Next returns to
    // 0.
    EXPECT_EQ(it.GetPosition(), -1);
    EXPECT_EQ(it.GetCodePoint(), 0u);
    it.Prev();
    EXPECT_EQ(it.GetPosition(), -1) << "before the start stays there";
    it.Next();
    EXPECT_EQ(it.GetPosition(), 0);
}

TEST(Utf8String, IteratorReadsZeroForIllegalSequences)
{
    struct Case
    {
        std::string bytes;
        int32_t position;
    };
    const Case cases[] = {
        {"\xC3\x28", 0},         // bad continuation byte
        {"\xED\xA0\x80", 0},     // surrogate
        {"\xF4\x90\x80\x80", 0}, // past U+10FFFF
        {"\xC0\x80", 0},         // overlong
        {"a\xE2\x82", 1},        // cut off by the end
        {"\xC3\xA9", 1},         // inside a sequence
    };
    for (const Case& c : cases)
    {
        const CUTF8String text(c.bytes);
        EXPECT_EQ(CUTF8String::Iterator(text, c.position).GetCodePoint(), 0u) << c.position;
    }
}

TEST(Utf8String, AssignAndAppendUtf32)
{
    const uint32_t mixed[] = {'a', 0xE9, 0x20AC, 0x1F600, 'b', 0};
    // A valid x comes before the illegal value, so a conversion that wrote as it went would leave
    // a stray x behind.
    const uint32_t surrogate[] = {'x', 0xD800, 0};
    const uint32_t pastRange[] = {'x', 0x110000, 0};
    const uint32_t empty[] = {0};

    CUTF8String text("old");
    text.AssignUtf32(mixed);
    EXPECT_EQ(text, kMixed);
    text.AssignUtf32(surrogate);
    EXPECT_EQ(text, kMixed) << "a failed conversion keeps the content";
    text.AssignUtf32(pastRange);
    EXPECT_EQ(text, kMixed);
    text.AppendUtf32(surrogate);
    text.AppendUtf32(pastRange);
    text.AppendUtf32(nullptr);
    EXPECT_EQ(text, kMixed) << "a failed or null append adds nothing";
    text.AppendUtf32(mixed);
    EXPECT_EQ(text, kMixed + kMixed);
    // A lone terminator is a valid empty text and clears the string, unlike a failed conversion,
    // which keeps it.
    text.AssignUtf32(empty);
    EXPECT_EQ(text, CString());

    // Assigning null empties the string, whereas appending null leaves it unchanged.
    text = "old";
    text.AssignUtf32(nullptr);
    EXPECT_TRUE(text.empty());

    // Long enough that the conversion cannot use the small stack buffer.
    std::vector<uint32_t> faces(5000, 0x1F600);
    // AssignUtf32 takes no length, so the array must end with a zero.
    faces.push_back(0);
    text.AssignUtf32(faces.data());
    EXPECT_EQ(text.size(), 5000u * 4);
    EXPECT_EQ(text.Length(), 5000);
}
