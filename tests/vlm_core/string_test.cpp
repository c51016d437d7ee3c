/*
 * Pins down the byte-level behaviour of CString and of the search that ignores case. Most tests
 * run a table of inputs against exact results, with the input streamed into the failure message.
 * The edge rows matter most: embedded zero bytes, bytes above 0x7f, empty texts and positions
 * outside the text each have a fixed answer.
 */
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_string_search.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Turns the pieces into std::string so that they compare directly with the expected Pieces lists.
std::vector<std::string> Plain(const std::vector<CString>& pieces)
{
    return std::vector<std::string>(pieces.begin(), pieces.end());
}
} // namespace

TEST(CStringTest, KeepsAnyByteAndCountsBytes)
{
    // The explicit length takes in the zero byte. Without one, as in the "abc\0def" check below,
    // the text ends at its first zero.
    const CString text("a\0b\xff", 4);
    EXPECT_EQ(text.size(), 4u);
    // Where char is signed, 0xff would read as -1 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(text[3]), 0xffu);
    EXPECT_EQ(CString("abc\0def"), "abc");
    EXPECT_TRUE(CString().empty());
}

TEST(CStringTest, OrdersBytesUnsignedWithPrefixFirst)
{
    EXPECT_TRUE(CString("ab") < CString("abc"));
    EXPECT_FALSE(CString("abc") < CString("ab"));
    EXPECT_TRUE(CString("z") < CString("\xc3\xa9")); // 0xc3 sorts above every ASCII byte
    EXPECT_FALSE(CString("same") < CString("same"));
    EXPECT_TRUE(CString("a") != CString("ab"));
    EXPECT_FALSE(CString("ab") != CString("ab"));

    // Each value is the rank its key should get, so walking the map spells "0123". If bytes
    // compared as signed, the key starting with 0xe2 would come before "a" and give "0312".
    std::map<CString, int> sorted = {{"b", 2}, {"\xe2\x82\xac", 3}, {"a", 1}, {"", 0}};
    std::string order;
    for (const auto& entry : sorted)
    {
        order += std::to_string(entry.second);
    }
    EXPECT_EQ(order, "0123");
}

TEST(CStringTest, TrimsNewlinesTabsReturnsAndBlanksAtBothEnds)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // The vertical tab is not among the trimmed characters, so "x\v" stays as it is, and blanks
    // inside the text are kept.
    const Case cases[] = {
        {" \ta b \r\n", "a b"}, {"   ", ""}, {"", ""}, {"abc", "abc"}, {"\n\nx", "x"}, {"x\v", "x\v"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CString(c.in).TrimCopy(), c.out) << '"' << c.in << '"';
        CString inPlace(c.in);
        inPlace.Trim();
        EXPECT_EQ(inPlace, c.out) << '"' << c.in << '"';
    }
}

TEST(CStringTest, SplitsKeepingEmptyPieces)
{
    using Pieces = std::vector<std::string>;
    // The number of pieces is the number of separators plus one: three commas give four pieces,
    // and an empty text gives one empty piece.
    EXPECT_EQ(Plain(CString("a,,b,").Split(',')), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(Plain(CString("").Split(',')), (Pieces{""}));
    EXPECT_EQ(Plain(CString("abc").Split(',')), (Pieces{"abc"}));
    EXPECT_EQ(Plain(CString(",").Split(',')), (Pieces{"", ""}));

    EXPECT_EQ(Plain(CString("a--b").SplitByString("--")), (Pieces{"a", "b"}));
    // Matches are taken from the left without overlap: the first two dashes separate, the third is
    // left as text.
    EXPECT_EQ(Plain(CString("---").SplitByString("--")), (Pieces{"", "-"}));
    EXPECT_EQ(Plain(CString("--a--").SplitByString("--")), (Pieces{"", "a", ""}));
    EXPECT_EQ(Plain(CString("").SplitByString("--")), (Pieces{""}));
    // An empty separator would match everywhere: the text stays whole rather than looping.
    EXPECT_EQ(Plain(CString("ab").SplitByString("")), (Pieces{"ab"}));
}

TEST(CStringTest, SubStringClampsItsBounds)
{
    struct Case
    {
        int begin;
        int end;
        const char* out;
    };
    // A negative begin counts as 0 and an end past the text as its length, 6. An end before begin
    // means up to the end of the text, so 4..1 gives "ef", while equal bounds give an empty text.
    const Case cases[] = {
        {-5, 3, "abc"}, {2, 100, "cdef"}, {1, 3, "bc"}, {3, 3, ""}, {4, 1, "ef"}, {6, 8, ""}, {9, 10, ""},
    };
    const CString text("abcdef");
    for (const Case& c : cases)
    {
        EXPECT_EQ(text.SubString(c.begin, c.end), c.out) << c.begin << ".." << c.end;
    }
}

TEST(CStringTest, ReplacesWithoutSearchingInsertedText)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        const char* out;
    };
    // The search goes on behind the inserted text. Otherwise "a" to "aa" would never finish, and
    // "aaaa" would shrink to "a" instead of "aa". An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"abcabc", "bc", "", "aa"}, {"x.y.z", ".", "::", "x::y::z"},
        {"none", "q", "r", "none"},   {"aaaa", "aa", "a", "aa"},  {"ab", "", "x", "ab"},
    };
    for (const Case& c : cases)
    {
        CString text(c.text);
        text.ReplaceAll(c.from, c.to);
        EXPECT_EQ(text, c.out) << c.text << " " << c.from << "->" << c.to;
    }

    // Backslashes are replaced one for one, so the double one becomes "//" and is not merged.
    CString path("C:\\games\\\\karvane/data");
    path.ReplaceBackslashes();
    EXPECT_EQ(path, "C:/games//karvane/data");
}

TEST(CStringTest, ChangesCaseOfAsciiLettersOnlyUpToTheFirstZero)
{
    // The bytes of ü, ß and À lie outside ASCII and keep their case.
    CString text("Grüße ÀB-z09");
    text.ToLower();
    EXPECT_EQ(text, "grüße Àb-z09");
    text.ToUpper();
    EXPECT_EQ(text, "GRüßE ÀB-Z09");

    CString withZero("AB\0CD", 5);
    withZero.ToLower();
    EXPECT_EQ(withZero, CString("ab\0CD", 5));
}

TEST(CStringTest, AnswersPrefixDigitAndSearchQuestions)
{
    const CString text("gui/tollbeck.gui");
    EXPECT_TRUE(text.StartsWith("gui/"));
    EXPECT_TRUE(text.StartsWith(""));
    EXPECT_FALSE(text.StartsWith("gui/tollbeck.gui2"));
    EXPECT_TRUE(text.StartsWith(CString("gui\0zzz", 7))); // the prefix counts up to its zero byte

    // An empty text has no byte that is not a digit, so it passes; code that needs a number has to
    // check for empty separately.
    EXPECT_TRUE(CString("").IsAllDigits());
    EXPECT_TRUE(CString("0123456789").IsAllDigits());
    EXPECT_FALSE(CString("12a").IsAllDigits());
    EXPECT_FALSE(CString("-1").IsAllDigits());

    EXPECT_EQ(text.Find("gui"), 0);
    // The second "gui" starts at index 13, so a search from 1 finds it and one from 14 does not. A
    // start past the end finds nothing.
    EXPECT_EQ(text.Find("gui", 1), 13);
    EXPECT_EQ(text.Find("gui", 14), -1);
    EXPECT_EQ(text.Find("xyz"), -1);
    EXPECT_EQ(text.Find("gui", 100), -1);

    EXPECT_EQ(text.FindLastChar('u'), 14);
    // The second argument is the end of the searched range and is itself left out: 14 covers
    // indexes 0 to 13 and finds the u at 1, 15 also reaches the one at 14.
    EXPECT_EQ(text.FindLastChar('u', 14), 1);
    EXPECT_EQ(text.FindLastChar('u', 15), 14);
    EXPECT_EQ(text.FindLastChar('g', 0), -1);
    EXPECT_EQ(text.FindLastChar('u', 1000), 14);
    EXPECT_EQ(text.FindLastChar('#'), -1);

    EXPECT_EQ(CString::CharToString('x'), "x");
    EXPECT_EQ(CString::CharToString('\0').size(), 1u);
}

TEST(CStringTest, FindsAPartIgnoringTheCaseOfLetters)
{
    struct SCase
    {
        const char* text;
        const char* part;
        int at; // -1: not found
    };
    // "aab" with "ab" needs a fresh start at index 1 after the match from 0 fails at its second
    // letter. Digits and the underscore have to match exactly.
    const SCase cases[] = {
        {"alpha_recursive", "ALP", 0},
        {"fontcolor", "Color", 4},
        {"alpha", "", 0},
        {"alpha", "alphas", -1},
        {"", "a", -1},
        {"position", "zzz", -1},
        {"aab", "ab", 1},
        {"a1_B", "1_b", 1},
    };
    for (const SCase& c : cases)
    {
        // The result points into the searched text, so subtracting its start gives the index.
        const char* found = FindSubstringIgnoreCase(c.text, c.part);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at) << c.text << " / " << c.part;
    }
    EXPECT_EQ(FindSubstringIgnoreCase(nullptr, "a"), nullptr);
}
