// Scored fuzzy matching of a typed pattern against a text, for search fields.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_utf8_string.h"

#include <cstdint>

// The score terms, in the order callers pass them.
struct SFuzzyMatchWeights
{
    int32_t sequentialBonus;         // a match directly behind the previous match
    int32_t separatorBonus;          // a match directly behind '_', ' ', '.' or '/'
    int32_t camelBonus;              // an upper-case letter matched directly behind a lower-case letter
    int32_t firstLetterBonus;        // a match at the text's first character
    int32_t leadingLetterPenalty;    // per character of the text before the first match
    int32_t maxLeadingLetterPenalty; // the floor of the leading-letter total
    int32_t unmatchedLetterPenalty;  // per character of the text that is not matched
};

// One matched character of the text.
struct SFuzzyMatchEntry
{
    int32_t bytePosition;
    int32_t codePointIndex;
};

constexpr int kFuzzyMaxMatches = 1024;
// Shared by the whole search and never decremented, so one search does at most limit - 1 calls' work.
constexpr int kFuzzyRecursionLimit = 10;

// True when every code point of pattern occurs in text in order, compared without regard to case; then
// score and matches (one entry per pattern code point) describe the best match found. matches must be
// empty on entry; after a failure it may hold the entries of a partial match and score is not written.
bool FuzzyMatchText(const CUTF8String& pattern, const CUTF8String& text, int32_t& score,
                    CVlmArray<SFuzzyMatchEntry>& matches, const SFuzzyMatchWeights& weights);

// The recursive worker: matches from the pattern and text positions on, codePointIndex being the text
// position's code-point index. result starts as a copy of inherited at its first match (at once when
// both are the same list); each match also tries the rest of the text without it and keeps the better.
bool FuzzyMatch(int32_t codePointIndex, int32_t& score, const CUTF8String& text,
                const CVlmArray<SFuzzyMatchEntry>& inherited, CVlmArray<SFuzzyMatchEntry>& result,
                int maxMatches, int& recursionCount, int recursionLimit, const SFuzzyMatchWeights& weights,
                CUTF8String::Iterator patternIt, CUTF8String::Iterator textIt);
