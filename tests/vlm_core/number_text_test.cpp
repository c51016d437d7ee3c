/*
 * Pins down the exact text that numbers are turned into and read back from. Most formatters write
 * a zero-terminated text into the caller's buffer and return the position just after the zero, so
 * the tests check the returned pointer along with the text. Floating-point values are rounded as
 * printf rounds, while fixed-point values, stored as whole thousandths, are cut without rounding.
 * Buffers that are too small must shorten the text and never be overrun. The remaining tests cover
 * the parser, including texts it rejects.
 */
#include "vlm_core/vlm_string.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

TEST(NumberTextTest, IntegersWriteAllDigitsAndReturnTheirEnd)
{
    char buffer[kInt64TextBufferSize];
    struct Case
    {
        int32_t value;
        const char* text;
    };
    // INT_MIN is the hard case: its magnitude, 2147483648, does not fit in an int32_t, so simply
    // negating the value would overflow.
    const Case ints[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {10, "10"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : ints)
    {
        char* end = FormatInt(buffer, c.value);
        EXPECT_STREQ(buffer, c.text);
        // The returned end lies behind the terminating zero: for "-7" it is buffer + 3, not buffer
        // + 2.
        EXPECT_EQ(end, buffer + std::strlen(c.text) + 1) << c.text;
    }

    // FormatUint returns the end of the text, so the comma expression drops that result and
    // compares the buffer.
    EXPECT_STREQ((FormatUint(buffer, 0u), buffer), "0");
    EXPECT_EQ(FormatUint(buffer, UINT_MAX), buffer + 11);
    EXPECT_STREQ(buffer, "4294967295");

    // The 64-bit form returns the start of the buffer, unlike the 32-bit ones, which is why its
    // result can be compared as a text directly.
    EXPECT_EQ(FormatInt64(buffer, LLONG_MIN), buffer);
    EXPECT_STREQ(buffer, "-9223372036854775808");
    EXPECT_STREQ(FormatInt64(buffer, LLONG_MAX), "9223372036854775807");
    EXPECT_STREQ(FormatInt64(buffer, 0), "0");
    EXPECT_STREQ(FormatInt64(buffer, -1000), "-1000");
}

TEST(NumberTextTest, DefaultFloatTextCutsZeroDecimalsAndThePoint)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Precision -1 rounds to three decimals and then removes trailing zeros and a bare point. So
    // 0.9996 becomes 1.000 and then "1", and -0.0001 becomes -0.000 and then "-0", with its sign
    // kept. The zeros in 1e20 stand before the point and must stay.
    const Case cases[] = {
        {2.0, "2"},           {2.5, "2.5"},      {2.25, "2.25"},
        {0.1234, "0.123"},    {-0.0001, "-0"},   {0.0, "0"},
        {-1.5, "-1.5"},       {0.9996, "1"},     {1e20, "100000000000000000000"},
        {123.456, "123.456"}, {-40.10, "-40.1"},
    };
    char buffer[kDoubleTextBufferSize];
    for (const Case& c : cases)
    {
        char* end = FormatDouble(buffer, -1, c.value);
        EXPECT_STREQ(buffer, c.text) << c.value;
        EXPECT_EQ(end, buffer + std::strlen(buffer) + 1);
        EXPECT_EQ(DoubleToString(c.value), c.text);
    }

    // Infinity has no decimals, so the trimming must leave the word as it is.
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(DoubleToString(-std::numeric_limits<double>::infinity()), "-inf");
    // Only the beginning is compared, since C libraries may write more after "nan".
    EXPECT_EQ(DoubleToString(std::nan("")).find("nan"), 0u);
    // The widest double still fits the buffer: 309 digits, no point.
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::max()).size(), 309u);
    // The minus sign adds one character to the 309 digits.
    EXPECT_EQ(DoubleToString(-std::numeric_limits<double>::max()).size(), 310u);
}

TEST(NumberTextTest, ExplicitPrecisionRoundsLikePrintfWithoutTrimming)
{
    char buffer[kDoubleTextBufferSize];
    FormatDouble(buffer, 2, 1.0);
    EXPECT_STREQ(buffer, "1.00");
    // 2.5 is an exact tie and goes to the even neighbour, 2, in the default rounding mode.
    FormatDouble(buffer, 0, 2.5);
    EXPECT_STREQ(buffer, "2");
    FormatDouble(buffer, 0, -3.7);
    EXPECT_STREQ(buffer, "-4");
    FormatDouble(buffer, 4, 0.5);
    EXPECT_STREQ(buffer, "0.5000");
    // A precision too large for the buffer is cut to it, never written past it.
    char* end = FormatDouble(buffer, 1000, 1.0);
    // The text fills the buffer except for the last byte, which holds the zero, so the returned
    // end is exactly the end of the array.
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kDoubleTextBufferSize - 1));
    EXPECT_EQ(end, buffer + kDoubleTextBufferSize);

    // 0.1f is slightly more than 0.1 as a double, but three decimals give 0.100, which is trimmed
    // to "0.1".
    EXPECT_EQ(FloatToString(0.1f), "0.1");
    EXPECT_EQ(FloatToString(3.0f), "3");
    EXPECT_EQ(FloatToString(-0.25f), "-0.25");
    EXPECT_EQ(FloatToStringNoDecimals(3.7f), "4");
    // Rounding to zero does not drop the sign.
    EXPECT_EQ(FloatToStringNoDecimals(-0.2f), "-0");
}

TEST(NumberTextTest, FixedPointTextKeepsAtLeastOneDecimal)
{
    struct Case
    {
        int32_t raw;
        const char* text;
    };
    // The raw value counts thousandths. Zeros are trimmed from the right but one decimal always
    // stays, so 2000 gives "2.0"; the inner zero of 5050 must survive as "5.05". For -1 the whole
    // part is 0 and carries no sign, so the minus has to come from the raw value.
    const Case cases[] = {
        {1500, "1.5"},
        {-1, "-0.001"},
        {2000, "2.0"},
        {0, "0.0"},
        {5000, "5.0"},
        {5250, "5.25"},
        {5050, "5.05"},
        {1, "0.001"},
        {-250, "-0.25"},
        {1999, "1.999"},
        {-1000, "-1.0"},
        {100, "0.1"},
        {INT_MAX, "2147483.647"},
        {INT_MIN, "-2147483.648"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FixedPointToString(CFixedPoint::FromRaw(c.raw)), c.text) << c.raw;
    }
}

TEST(NumberTextTest, FixedPointPrecisionCutsDecimalsWithoutRounding)
{
    struct Case
    {
        int32_t raw;
        int precision;
        const char* text;
    };
    // Digits beyond the precision are dropped: 1999 with one decimal is "1.9", where rounding
    // would give "2.0". More than three decimals gives just the three that exist, and -1 selects
    // the trimmed form. An explicit precision keeps its zeros, as in "5.000".
    const Case cases[] = {
        {1999, 1, "1.9"},     {1999, 0, "1"}, {1999, 5, "1.999"}, {1999, 2, "1.99"}, {-1999, 0, "-1"},
        {-1500, 3, "-1.500"}, {-1, 0, "-0"},  {5000, 3, "5.000"}, {5000, -1, "5.0"},
    };
    char buffer[kFixedPointTextBufferSize];
    for (const Case& c : cases)
    {
        FormatFixedPoint(buffer, CFixedPoint::FromRaw(c.raw), c.precision);
        EXPECT_STREQ(buffer, c.text) << c.raw << " precision " << c.precision;
    }
}

TEST(NumberTextTest, SmallBuffersAreNeverWrittenPast)
{
    struct Case
    {
        size_t size;
        int precision;
        double value;
        const char* text;
    };
    // The size includes the terminating zero, so 8 leaves room for seven characters and 1 for an
    // empty text. 1234.5 is first written as 1234.500 and cut to "1234.50"; a text that was cut is
    // not trimmed afterwards, while 12.5 fits and is.
    const Case cases[] = {
        {8, 2, 123456789.0, "1234567"},
        {8, -1, 1234.5, "1234.50"},
        {8, -1, 12.5, "12.5"},
        {4, 0, -3.7, "-4"},
        {1, 3, 1.0, ""},
    };
    for (const Case& c : cases)
    {
        // Guard bytes behind the given size show any write past it.
        char bytes[16];
        std::memset(bytes, '#', sizeof(bytes));
        char* end = FormatDouble(bytes, c.size, c.precision, c.value);
        EXPECT_STREQ(bytes, c.text) << c.size << " " << c.value;
        // After a cut, the end belongs to the text really written. It is not the length that a
        // larger buffer would have held.
        EXPECT_EQ(end, bytes + std::strlen(bytes) + 1);
        EXPECT_LE(end, bytes + c.size);
        for (size_t i = c.size; i < sizeof(bytes); ++i)
            EXPECT_EQ(bytes[i], '#') << c.size << " " << c.value << " byte " << i;
    }
    // The array form takes the array's size.
    char small[5];
    // 12.50 needs six bytes with its zero, so the last digit is lost to the cut, not to trimming.
    FormatFloat(small, 2, 12.5f);
    EXPECT_STREQ(small, "12.5");
    // The raw value is 100 in units of 1/32768. The text 100.000 is cut after four characters,
    // which leaves a bare point at the end.
    FormatFixedPoint64(small, CFixedPoint64::FromRaw(32768 * 100), 3);
    EXPECT_STREQ(small, "100.");
}

// Floats are written without printf where they can be; every text must stay printf's, rounding
// ties and directed rounding modes included, and cut to small buffers as printf cuts.
TEST(NumberTextTest, FloatTextIsThePrintfTextOfTheDouble)
{
    std::vector<float> values = {
        0.0f,         -0.0f,   0.5f,     0.0625f,  -0.0625f, 0.0005f,  -0.0004f,
        2.5f,         0.9995f, 1.0005f,  123.456f, -40.1f,   1e-40f,   -1e-40f,
        16777216.0f,  9.9e14f, -9.9e14f, 1e15f,    3.4e38f,  -3.4e38f, std::numeric_limits<float>::infinity(),
        std::nanf("")};
    // Exact ties of every decimal count, and arbitrary bit patterns.
    for (int i = -4000; i <= 4000; ++i)
        values.push_back(static_cast<float>(i) / 16.0f);
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 bits(65);
    for (int i = 0; i < 6000; ++i)
    {
        const uint32_t word = bits();
        float value;
        // Copies the bits instead of converting the number, so infinities, NaNs and denormal
        // values can turn up too.
        std::memcpy(&value, &word, sizeof(value));
        values.push_back(value);
    }
    // Ties show whether the mode is respected: 0.0625 with three decimals is 0.062 to nearest and
    // 0.063 upward.
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO})
    {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const float value : values)
            for (const int precision : {-1, 0, 1, 2, 3, 4})
                for (const size_t size : {size_t(kDoubleTextBufferSize), size_t(1), size_t(3), size_t(6)})
                {
                    char expected[kDoubleTextBufferSize];
                    char written[kDoubleTextBufferSize];
                    // A float converts to double exactly, so the double overload gives the
                    // reference text for the same value.
                    const char* expectedEnd =
                        FormatDouble(expected, size, precision, static_cast<double>(value));
                    const char* writtenEnd = FormatFloat(written, size, precision, value);
                    ASSERT_STREQ(written, expected)
                        << value << " precision " << precision << " size " << size << " mode " << mode;
                    // The two texts lie in different arrays, so the lengths are compared and not
                    // the pointers.
                    ASSERT_EQ(writtenEnd - written, expectedEnd - expected);
                }
    }
    // The rounding mode belongs to the thread and would otherwise carry over into later tests.
    std::fesetround(FE_TONEAREST);
}

TEST(NumberTextTest, FixedPoint64TextIsTheDoubleText)
{
    EXPECT_EQ(FixedPoint64ToString(CFixedPoint64::FromRaw(32768)), "1");
    EXPECT_EQ(FixedPoint64ToString(CFixedPoint64::FromRaw(-49152)), "-1.5");
    // One raw unit is 1/32768, about 0.00003, which vanishes at three decimals.
    EXPECT_EQ(FixedPoint64ToString(CFixedPoint64::FromRaw(1)), "0");
    EXPECT_EQ(FixedPoint64ToString(CFixedPoint64::FromRaw(8192)), "0.25");
    char buffer[kDoubleTextBufferSize];
    FormatFixedPoint64(buffer, CFixedPoint64::FromRaw(16384), 2);
    EXPECT_STREQ(buffer, "0.50");
}

TEST(NumberTextTest, FixedPointFromTextReadsThreeDecimalsAtMost)
{
    struct Case
    {
        const char* text;
        int32_t raw;
    };
    // The whole part is read like a C integer literal, so "010" is 8 and "0x10" is 16, and leading
    // blanks are skipped. At most three decimals count and the rest is cut: "1.2345" gives 1234.
    // "-0.5" has to keep its sign although its whole part is 0. Text after the number is ignored,
    // and ".5" gives 0 because no integer comes first.
    const Case cases[] = {
        {"1.5", 1500},    {"-1.5", -1500},
        {"-0.25", -250},  {"3", 3000},
        {"1.2345", 1234}, {"2.000", 2000},
        {".5", 0},        {"abc", 0},
        {"", 0},          {"   ", 0},
        {"1.05", 1050},   {"-0.5", -500},
        {"1.0", 1000},    {"010", 8000},
        {"0x10", 16000},  {"  7.25", 7250},
        {"1.", 1000},     {"-2", -2000},
        {"0.001", 1},     {"-0.001", -1},
        {"12abc", 12000}, {"99999999999999999999", -1000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FixedPointFromString(c.text).GetRaw(), c.raw) << '"' << c.text << '"';
    }
}

TEST(NumberTextTest, FixedPointReadingReportsTextsThatDoNotStartWithAnInteger)
{
    struct Case
    {
        const char* text;
        bool read;
        int32_t raw;
    };
    // An empty or blank text counts as read and sets 0. A text that does not start with an integer
    // returns false and leaves the value as it was.
    const Case cases[] = {
        {"1.5", true, 1500}, {"", true, 0}, {" \t", true, 0}, {".5", false, 77}, {"x1", false, 77}};
    for (const Case& c : cases)
    {
        // Starts from 77, not 0, so that an untouched value can be told from one that was set to
        // zero.
        CFixedPoint value = CFixedPoint::FromRaw(77);
        EXPECT_EQ(ParseFixedPointText(c.text, &value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value.GetRaw(), c.raw) << '"' << c.text << '"';
    }
}
