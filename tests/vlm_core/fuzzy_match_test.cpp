#include "vlm_core/vlm_fuzzy_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The search widget's weights.
constexpr SFuzzyMatchWeights kSearchWeights = {30, 30, 30, 15, -5, -15, -1};

std::vector<int> CodePointIndexes(const CVlmArray<SFuzzyMatchEntry>& matches)
{
    std::vector<int> indexes;
    for (const SFuzzyMatchEntry& entry : matches)
    {
        indexes.push_back(entry.codePointIndex);
    }
    return indexes;
}

} // namespace

TEST(FuzzyMatch, ScoresAndPositionsOfMatches)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        int32_t score;
        std::vector<int> indexes;
    };
    const Case cases[] = {
        {"ab", "ab", 145, {0, 1}},
        {"AB", "ab", 145, {0, 1}},
        {"fb", "foo_bar", 140, {0, 4}},
        {"fb", "fooBar", 141, {0, 3}},
        {"b", "abc", 93, {1}},
        {"b", "xxxxb", 81, {4}}, // the leading penalty stops at -15
        {"ab", "a.b", 144, {0, 2}},
        {"ab", "a/b", 144, {0, 2}},
        {"ab", "a b", 144, {0, 2}},
        // Skipping the first a finds the sequential match, which scores better (118 against 113).
        {"ab", "axab", 118, {2, 3}},
        // Equal scores keep the match found without skipping.
        {"a", "ab_a", 112, {0}}, // against the separator match at code point 3
        // The shared recursion counter lets nine calls work: the a at code point 9 is still tried, the one
        // at code point 10 is not.
        {"ab", "xaaaaaaaaab", 106, {9, 10}},
        {"ab", "xaaaaaaaaaab", 85, {1, 11}},
    };
    for (const Case& c : cases)
    {
        int32_t score = -12345;
        CVlmArray<SFuzzyMatchEntry> matches;
        ASSERT_TRUE(
            FuzzyMatchText(CUTF8String(c.pattern), CUTF8String(c.text), score, matches, kSearchWeights))
            << c.pattern << " in " << c.text;
        EXPECT_EQ(score, c.score) << c.pattern << " in " << c.text;
        EXPECT_EQ(CodePointIndexes(matches), c.indexes) << c.pattern << " in " << c.text;
    }
}

TEST(FuzzyMatch, MultiByteTextIsMatchedByCodePointsWithoutCase)
{
    // x, E acute, underscore, b: the E acute starts a camel-case hump and b follows a separator.
    const CUTF8String text("x\xC3\x89_b");
    int32_t score = 0;
    CVlmArray<SFuzzyMatchEntry> matches;
    ASSERT_TRUE(FuzzyMatchText(CUTF8String("\xC3\xA9"
                                           "B"),
                               text, score, matches, kSearchWeights));
    ASSERT_EQ(matches.GetSize(), 2);
    EXPECT_EQ(matches[0].bytePosition, 1);
    EXPECT_EQ(matches[0].codePointIndex, 1);
    EXPECT_EQ(matches[1].bytePosition, 4);
    EXPECT_EQ(matches[1].codePointIndex, 3);
    // 100, -5 leading, -2 unmatched, +30 camel case, +30 separator.
    EXPECT_EQ(score, 153);
}

TEST(FuzzyMatch, FailuresLeaveTheScoreUnwritten)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        std::vector<int> partial;
    };
    const Case cases[] = {
        {"", "ab", {}},    {"a", "", {}},
        {"", "", {}},      {"abc", "ab", {0, 1}}, // the text ran out after two matches
        {"ba", "ab", {1}},
    };
    for (const Case& c : cases)
    {
        int32_t score = -12345;
        CVlmArray<SFuzzyMatchEntry> matches;
        EXPECT_FALSE(
            FuzzyMatchText(CUTF8String(c.pattern), CUTF8String(c.text), score, matches, kSearchWeights))
            << c.pattern << " in " << c.text;
        EXPECT_EQ(score, -12345) << c.pattern << " in " << c.text;
        EXPECT_EQ(CodePointIndexes(matches), c.partial) << c.pattern << " in " << c.text;
    }
}

TEST(FuzzyMatch, PatternsBeyondTheMatchLimitNeverMatch)
{
    const CUTF8String text(std::string(1100, 'a'));
    int32_t score = 0;
    CVlmArray<SFuzzyMatchEntry> matches;
    EXPECT_TRUE(FuzzyMatchText(CUTF8String(std::string(kFuzzyMaxMatches, 'a')), text, score, matches,
                               kSearchWeights));
    EXPECT_EQ(matches.GetSize(), kFuzzyMaxMatches);

    CVlmArray<SFuzzyMatchEntry> tooMany;
    EXPECT_FALSE(FuzzyMatchText(CUTF8String(std::string(kFuzzyMaxMatches + 1, 'a')), text, score, tooMany,
                                kSearchWeights));
}
