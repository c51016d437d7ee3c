/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32 with tables of valid, malformed and cut-off
 * input, with a round trip over the scalar values, and through the logging wrapper Utf8ToUtf32.
 * The low-level functions take source and target pointers by reference and move them forward. The
 * helpers turn the end positions into one SConversion, so a case states the result code, the units
 * read and the units written together. The wrapper tests record log lines through a logger of
 * their own.
 */
#include "vlm_core/convert_utf.h"
#include "vlm_core/vlm_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Output units of 8, 16 or 32 bits are widened to uint32_t, so that one type serves the tables of
// all three conversions.
struct SConversion
{
    EConversionResult result;
    long consumed; // source units read
    std::vector<uint32_t> produced;
};

std::vector<UTF8> Bytes(const std::string& text)
{
    return std::vector<UTF8>(text.begin(), text.end());
}

// Converts text into a target of the given capacity, with one guard unit behind it that must survive.
template <typename Unit>
SConversion FromUtf8(EConversionResult (*convert)(const UTF8*&, const UTF8*, Unit*&, Unit*),
                     const std::string& text, size_t capacity)
{
    const std::vector<UTF8> bytes = Bytes(text);
    // 0xDEAD fits both 16-bit and 32-bit units. The extra unit also keeps the buffer non-empty
    // when the capacity is 0.
    std::vector<Unit> out(capacity + 1, 0xDEAD);
    const UTF8* source = bytes.data();
    Unit* target = out.data();
    const EConversionResult result =
        convert(source, bytes.data() + bytes.size(), target, out.data() + capacity);
    EXPECT_EQ(out[capacity], 0xDEAD) << "wrote past the target";
    // By now source stands at the first byte not consumed and target behind the last unit written,
    // so their distances from the start give the byte count and the output.
    return {result, source - bytes.data(), std::vector<uint32_t>(out.data(), target)};
}

SConversion Utf8To32(const std::string& text, size_t capacity)
{
    return FromUtf8(ConvertUTF8toUTF32, text, capacity);
}

SConversion Utf8To16(const std::string& text, size_t capacity)
{
    return FromUtf8(ConvertUTF8toUTF16, text, capacity);
}

SConversion Utf32To8(const std::vector<UTF32>& text, size_t capacity)
{
    // The guard is 0xAA here because the target units are single bytes, which cannot hold 0xDEAD.
    std::vector<UTF8> out(capacity + 1, 0xAA);
    const UTF32* source = text.data();
    UTF8* target = out.data();
    const EConversionResult result =
        ConvertUTF32toUTF8(source, text.data() + text.size(), target, out.data() + capacity);
    EXPECT_EQ(out[capacity], 0xAA) << "wrote past the target";
    return {result, source - text.data(), std::vector<uint32_t>(out.data(), target)};
}

// Shows input bytes in failure messages, where malformed text would not print readably. The loop
// variable is unsigned so that the shift gives an index from 0 to 15: 0xC3 becomes "C3 ", where a
// negative char would index before the table.
std::string Hex(const std::string& text)
{
    std::string hex;
    for (unsigned char c : text)
    {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
        hex += ' ';
    }
    return hex;
}

// a, e acute, euro sign, grinning face: one to four bytes.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

struct SLogged
{
    uint32_t channel;
    std::string text;
};

class CRecordingLogger : public CLogger
{
public:
    explicit CRecordingLogger(std::vector<SLogged>& lines) : m_Lines(lines) {}
    void Write(uint32_t channel, const CString&, int32_t, const CString& text) override
    {
        m_Lines.push_back({channel, text});
    }
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }

private:
    std::vector<SLogged>& m_Lines;
};

// The logger keeps a reference to m_Logged, so TearDown takes it out of use while the fixture and
// its list still exist.
class Utf8ToUtf32Test : public testing::Test
{
protected:
    void SetUp() override { SetLogger(new CRecordingLogger(m_Logged)); }
    void TearDown() override { SetLogger(nullptr); }

    std::vector<SLogged> m_Logged;
};

} // namespace

TEST(ConvertUtf, Utf8ToUtf32Table)
{
    struct Case
    {
        std::string in;
        size_t capacity;
        SConversion expected;
    };
    // Consumed counts bytes and stops at the start of the sequence that failed: in a, C1, BF only
    // the a is read, giving 1. For the mixed text with capacity 2, the a and the two bytes C3 A9
    // are read, giving 3. C0 alone counts as cut off, although C0 80 is illegal.
    const Case cases[] = {
        {kMixed, 8, {CONVERSION_OK, 10, {0x61, 0xE9, 0x20AC, 0x1F600}}},
        {"", 0, {CONVERSION_OK, 0, {}}},
        {"\xF4\x8F\xBF\xBF", 1, {CONVERSION_OK, 4, {0x10FFFF}}},
        {"\xEF\xBF\xBF", 1, {CONVERSION_OK, 3, {0xFFFF}}},
        // Overlong forms.
        {"\xC0\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"a\xC1\xBF", 4, {SOURCE_ILLEGAL, 1, {0x61}}},
        {"\xE0\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xE0\x9F\xBF", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xF0\x8F\xBF\xBF", 4, {SOURCE_ILLEGAL, 0, {}}},
        // Surrogates encoded in UTF-8.
        {"\xED\xA0\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"a\xED\xBF\xBF", 4, {SOURCE_ILLEGAL, 1, {0x61}}},
        {"\xED\x9F\xBF", 4, {CONVERSION_OK, 3, {0xD7FF}}},
        // Past U+10FFFF, and the five- and six-byte forms.
        {"\xF4\x90\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xF5\x80\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xF8\x88\x80\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xFC\x84\x80\x80\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        // Stray or broken continuation bytes.
        {"\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"ab\xBF", 4, {SOURCE_ILLEGAL, 2, {0x61, 0x62}}},
        {"\xC3\x28", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"\xE2\x28\xA1", 4, {SOURCE_ILLEGAL, 0, {}}},
        // A sequence cut off by the end is reported before its legality.
        {"\xE2\x82", 4, {SOURCE_EXHAUSTED, 0, {}}},
        {"a\xF0\x9F\x98", 4, {SOURCE_EXHAUSTED, 1, {0x61}}},
        {"\xF8\x88", 4, {SOURCE_EXHAUSTED, 0, {}}},
        {"\xC0", 4, {SOURCE_EXHAUSTED, 0, {}}},
        // A full target leaves the source at the sequence that did not fit.
        {kMixed, 2, {TARGET_EXHAUSTED, 3, {0x61, 0xE9}}},
        {"a", 0, {TARGET_EXHAUSTED, 0, {}}},
    };
    for (const Case& c : cases)
    {
        const SConversion got = Utf8To32(c.in, c.capacity);
        EXPECT_EQ(got.result, c.expected.result) << Hex(c.in);
        EXPECT_EQ(got.consumed, c.expected.consumed) << Hex(c.in);
        EXPECT_EQ(got.produced, c.expected.produced) << Hex(c.in);
    }
}

TEST(ConvertUtf, Utf8ToUtf16Table)
{
    struct Case
    {
        std::string in;
        size_t capacity;
        SConversion expected;
    };
    // U+1F600 becomes a pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD800 +
    // 0x3D = 0xD83D and whose lower ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00. With capacity 4
    // the one free unit stays unused, so the result equals that for capacity 3.
    const Case cases[] = {
        {kMixed, 8, {CONVERSION_OK, 10, {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00}}},
        {"\xF4\x8F\xBF\xBF", 2, {CONVERSION_OK, 4, {0xDBFF, 0xDFFF}}},
        {"\xF0\x90\x80\x80", 2, {CONVERSION_OK, 4, {0xD800, 0xDC00}}},
        {"\xC0\xAF", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"a\xED\xB0\x80", 4, {SOURCE_ILLEGAL, 1, {0x61}}},
        {"\xF4\x90\x80\x80", 4, {SOURCE_ILLEGAL, 0, {}}},
        {"a\xE2\x82", 4, {SOURCE_EXHAUSTED, 1, {0x61}}},
        // A surrogate pair needs two free units; one is not enough.
        {kMixed, 4, {TARGET_EXHAUSTED, 6, {0x61, 0xE9, 0x20AC}}},
        {kMixed, 3, {TARGET_EXHAUSTED, 6, {0x61, 0xE9, 0x20AC}}},
        {kMixed, 1, {TARGET_EXHAUSTED, 1, {0x61}}},
    };
    for (const Case& c : cases)
    {
        const SConversion got = Utf8To16(c.in, c.capacity);
        EXPECT_EQ(got.result, c.expected.result) << Hex(c.in) << " capacity " << c.capacity;
        EXPECT_EQ(got.consumed, c.expected.consumed) << Hex(c.in) << " capacity " << c.capacity;
        EXPECT_EQ(got.produced, c.expected.produced) << Hex(c.in) << " capacity " << c.capacity;
    }
}

TEST(ConvertUtf, Utf32ToUtf8Table)
{
    struct Case
    {
        std::vector<UTF32> in;
        size_t capacity;
        SConversion expected;
    };
    // Consumed counts code points here, not bytes. SOURCE_ILLEGAL alone does not tell whether the
    // conversion stopped: a surrogate is left unread, while 0xFFFFFFFF is replaced by EF BF BD and
    // the 0x61 after it is still written. The replacement needs three bytes, so with capacity 2 it
    // is not started.
    const Case cases[] = {
        {{0x61, 0xE9, 0x20AC, 0x1F600},
         10,
         {CONVERSION_OK, 4, {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}}},
        {{0x7F, 0x80, 0x7FF, 0x800}, 8, {CONVERSION_OK, 4, {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80}}},
        {{0xFFFF, 0x10000, 0x10FFFF},
         11,
         {CONVERSION_OK, 3, {0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}}},
        {{0}, 1, {CONVERSION_OK, 1, {0}}},
        // A surrogate stops at that code point.
        {{0xD800}, 4, {SOURCE_ILLEGAL, 0, {}}},
        {{0x61, 0xDFFF, 0x62}, 4, {SOURCE_ILLEGAL, 1, {0x61}}},
        // Past U+10FFFF the replacement character is written and the conversion goes on.
        {{0x110000}, 4, {SOURCE_ILLEGAL, 1, {0xEF, 0xBF, 0xBD}}},
        {{0xFFFFFFFFu, 0x61}, 4, {SOURCE_ILLEGAL, 2, {0xEF, 0xBF, 0xBD, 0x61}}},
        // A code point whose bytes do not all fit is not started.
        {{0x61, 0x20AC}, 3, {TARGET_EXHAUSTED, 1, {0x61}}},
        {{0x1F600}, 3, {TARGET_EXHAUSTED, 0, {}}},
        {{0x110000}, 2, {TARGET_EXHAUSTED, 0, {}}},
    };
    for (const Case& c : cases)
    {
        const SConversion got = Utf32To8(c.in, c.capacity);
        const std::string name = testing::PrintToString(c.in) + " capacity " + std::to_string(c.capacity);
        EXPECT_EQ(got.result, c.expected.result) << name;
        EXPECT_EQ(got.consumed, c.expected.consumed) << name;
        EXPECT_EQ(got.produced, c.expected.produced) << name;
    }
}

TEST(ConvertUtf, EveryScalarValueRoundTrips)
{
    // Covers 0x110000 - 0x800 = 1112064 values. ASSERT ends the test at the first failure instead
    // of reporting each one that follows.
    for (UTF32 cp = 0; cp <= 0x10FFFF; ++cp)
    {
        if (cp == 0xD800)
        {
            cp = 0xE000; // surrogates are no scalar values
        }
        UTF8 bytes[4];
        // The converter advances this pointer, not the loop variable it points to.
        const UTF32* source32 = &cp;
        UTF8* target8 = bytes;
        ASSERT_EQ(ConvertUTF32toUTF8(source32, &cp + 1, target8, bytes + 4), CONVERSION_OK) << cp;
        const int expectedLength = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(target8 - bytes, expectedLength) << cp;

        UTF32 decoded = 0;
        const UTF8* source8 = bytes;
        UTF32* target32 = &decoded;
        // target8 now stands behind the last byte written, which makes it the end of the source
        // for the way back, so unused bytes of the buffer are not decoded.
        ASSERT_EQ(ConvertUTF8toUTF32(source8, target8, target32, &decoded + 1), CONVERSION_OK) << cp;
        ASSERT_EQ(decoded, cp);
    }
}

TEST_F(Utf8ToUtf32Test, ConvertsAndCounts)
{
    uint32_t buffer[8] = {};
    int count = -1;
    EXPECT_TRUE(Utf8ToUtf32(kMixed.data(), static_cast<int>(kMixed.size()), buffer, 8, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buffer[3], 0x1F600u);
    // The count pointer may be left out, and a target filled to its last unit is still a success.
    EXPECT_TRUE(Utf8ToUtf32("ab", 2, buffer, 2));
    EXPECT_TRUE(m_Logged.empty());
}

TEST_F(Utf8ToUtf32Test, FailuresAreLoggedWithTheInput)
{
    struct Case
    {
        std::string bytes;
        int capacity;
    };
    const Case cases[] = {
        {"\xF4\x90\x80\x80", 8}, // past U+10FFFF
        {"ab\xE2\x82", 8},       // cut off
        {"abc", 2},              // full target
    };
    for (const Case& c : cases)
    {
        // The list lives through the loop, so without this the size check would also count the
        // lines of earlier cases.
        m_Logged.clear();
        uint32_t buffer[8] = {};
        int count = -1;
        EXPECT_FALSE(
            Utf8ToUtf32(c.bytes.data(), static_cast<int>(c.bytes.size()), buffer, c.capacity, &count));
        EXPECT_EQ(count, -1) << "the count is only stored on success";
        ASSERT_EQ(m_Logged.size(), 1u) << c.bytes;
        EXPECT_EQ(m_Logged[0].channel, 4096u);
        // The message carries the whole input, including the part that is valid, such as ab before
        // the cut-off E2 82.
        EXPECT_EQ(m_Logged[0].text, "Failed conversion of utf8 string: " + c.bytes + "\n");
    }
}
