#include "vlm_core/vlm_unicode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

struct SCaseRow
{
    uint32_t codePoint;
    uint32_t upper;
    uint32_t lower;
};

void ExpectRows(const SCaseRow* begin, const SCaseRow* end)
{
    for (const SCaseRow* row = begin; row != end; ++row)
    {
        EXPECT_EQ(UnicodeToUpper(row->codePoint), row->upper) << std::hex << "U+" << row->codePoint;
        EXPECT_EQ(ToLowerCodePoint(row->codePoint), row->lower) << std::hex << "U+" << row->codePoint;
    }
}

} // namespace

TEST(UnicodeCase, CountsAndRangeAreThoseOfUnicode8)
{
    int upperCount = 0;
    int lowerCount = 0;
    uint32_t first = kMaxCodePoint;
    uint32_t last = 0;
    for (uint32_t cp = 0; cp <= kMaxCodePoint; ++cp)
    {
        const bool hasUpper = UnicodeToUpper(cp) != cp;
        const bool hasLower = ToLowerCodePoint(cp) != cp;
        upperCount += hasUpper;
        lowerCount += hasLower;
        if (hasUpper || hasLower)
        {
            first = std::min(first, cp);
            last = std::max(last, cp);
        }
    }
    EXPECT_EQ(upperCount, 1241);
    EXPECT_EQ(lowerCount, 1233);
    EXPECT_EQ(first, 0x41u);
    EXPECT_EQ(last, 0x118DFu);
}

TEST(UnicodeCase, TellingMappingsHoldBothWays)
{
    const SCaseRow rows[] = {
        {'a', 'A', 'a'},
        {'Z', 'Z', 'z'},
        {0x00FF, 0x0178, 0x00FF}, // y with diaeresis
        {0x0178, 0x0178, 0x00FF},
        {0x00B5, 0x039C, 0x00B5}, // micro sign
        {0x03C2, 0x03A3, 0x03C2}, // final sigma
        {0x03A3, 0x03A3, 0x03C3},
        {0x0345, 0x0399, 0x0345}, // combining ypogegrammeni
        {0x1FBE, 0x0399, 0x1FBE},
        // Titlecase digraphs go up to their uppercase and down to their lowercase forms.
        {0x01C5, 0x01C4, 0x01C6},
        {0x01C8, 0x01C7, 0x01C9},
        {0x01CB, 0x01CA, 0x01CC},
        {0x01F2, 0x01F1, 0x01F3},
        {0x01C6, 0x01C4, 0x01C6},
        // Greek letters with ypogegrammeni go up to their titlecase forms.
        {0x1F80, 0x1F88, 0x1F80},
        {0x1F88, 0x1F88, 0x1F80},
        {0x1FB3, 0x1FBC, 0x1FB3},
        {0x1FBC, 0x1FBC, 0x1FB3},
        // Ohm, Kelvin and Angstrom signs map down but nothing maps up to them.
        {0x2126, 0x2126, 0x03C9},
        {0x03C9, 0x03A9, 0x03C9},
        {0x212A, 0x212A, 0x006B},
        {0x212B, 0x212B, 0x00E5},
        // Turkish dotted and dotless i.
        {0x0130, 0x0130, 0x0069},
        {0x0131, 0x0049, 0x0131},
        {0x0069, 0x0049, 0x0069},
        // Cherokee capitals and small letters.
        {0x13A0, 0x13A0, 0xAB70},
        {0xAB70, 0x13A0, 0xAB70},
        {0x13EF, 0x13EF, 0xABBF},
        {0xABBF, 0x13EF, 0xABBF},
        {0x13F0, 0x13F0, 0x13F8},
        {0x13F8, 0x13F0, 0x13F8},
        {0x13F5, 0x13F5, 0x13FD},
        {0x13FD, 0x13F5, 0x13FD},
        // Capital sharp s maps down to sharp s, which has no single-character uppercase.
        {0x1E9E, 0x1E9E, 0x00DF},
        {0x118C0, 0x118A0, 0x118C0}, // Warang Citi, the last cased block of Unicode 8.0
        {0x118DF, 0x118BF, 0x118DF},
    };
    ExpectRows(std::begin(rows), std::end(rows));
}

TEST(UnicodeCase, LettersWithoutSingleCharacterMappingsMapToThemselves)
{
    const uint32_t selves[] = {0x00DF, 0x0149, 0x01F0, 0xFB00, 0xFB06, 0xFB13, 0xFB17, '1', ' ', 0x4E2D};
    for (uint32_t cp : selves)
    {
        EXPECT_EQ(UnicodeToUpper(cp), cp) << std::hex << "U+" << cp;
        EXPECT_EQ(ToLowerCodePoint(cp), cp) << std::hex << "U+" << cp;
    }
}

TEST(UnicodeCase, MappingsAddedAfterUnicode8AreAbsent)
{
    const uint32_t later[] = {
        0x10D0,   0x10FF,      // Georgian Mkhedruli (uppercase Mtavruli came in 11.0)
        0x1C90,   0x1CBF,      // Georgian Mtavruli
        0x104B0,  0x104D8,     // Osage
        0x1E900,  0x1E922,     // Adlam
        0x1C80,                // Cyrillic rounded ve (9.0)
        0x026A,   0xA7AE,      // small capital I and its capital (9.0)
        0x0282,   0xA7C5,      // s with hook and its capital (12.0)
        0xA794,   0xA7C4,      // c with palatal hook (12.0)
        0x1D8E,   0xA7C6,      // z with palatal hook (12.0)
        0x16E40,  0x16E60,     // Medefaidrin (11.0)
        0x110000, 0xFFFFFFFFu, // past the code space
    };
    for (uint32_t cp : later)
    {
        EXPECT_EQ(UnicodeToUpper(cp), cp) << std::hex << "U+" << cp;
        EXPECT_EQ(ToLowerCodePoint(cp), cp) << std::hex << "U+" << cp;
    }
}
