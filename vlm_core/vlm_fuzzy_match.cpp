/*
 * Places the characters of a pattern in a text, in order and without regard to case, and keeps the
 * best-scoring placement it finds. FuzzyMatchText starts the search; FuzzyMatch walks the text
 * greedily and, at each match, calls itself to learn whether the same pattern character does
 * better further on. ScoreMatches rates a finished placement from its complete entry list,
 * inherited entries included, so the scores of different branches compare directly. The calls of
 * one search share recursionCount, which bounds their number.
 */
#include "vlm_core/vlm_fuzzy_match.h"

#include "vlm_core/vlm_unicode.h"

#include <algorithm>

namespace
{

bool IsSeparator(uint32_t codePoint)
{
    return codePoint == '_' || codePoint == ' ' || codePoint == '.' || codePoint == '/';
}

// Comparing both conversions rules out characters without case: a digit equals its own lower and
// upper form, so it is neither a lower-case nor an upper-case letter.
bool IsLowerCaseLetter(uint32_t codePoint)
{
    const uint32_t lower = ToLowerCodePoint(codePoint);
    return codePoint == lower && lower != UnicodeToUpper(codePoint);
}

bool IsUpperCaseLetter(uint32_t codePoint)
{
    const uint32_t upper = UnicodeToUpper(codePoint);
    return codePoint == upper && upper != ToLowerCodePoint(codePoint);
}

int32_t ScoreMatches(const CUTF8String& text, const CVlmArray<SFuzzyMatchEntry>& matches,
                     const SFuzzyMatchWeights& weights)
{
    // Penalty weights are expected to be negative, hence std::max as a floor: with -5 per letter
    // and a limit of -15, a first match at index 4 costs 15, not 20. matches must not be empty.
    int32_t score = 100;
    score +=
        std::max(matches[0].codePointIndex * weights.leadingLetterPenalty, weights.maxLeadingLetterPenalty);
    score += (text.Length() - matches.GetSize()) * weights.unmatchedLetterPenalty;
    for (int i = 0; i < matches.GetSize(); ++i)
    {
        const SFuzzyMatchEntry& entry = matches[i];
        if (i > 0 && entry.codePointIndex == matches[i - 1].codePointIndex + 1)
        {
            score += weights.sequentialBonus;
        }
        // The first character has no neighbour to step back to, so it leaves before Prev and earns
        // no camel or separator bonus.
        if (entry.codePointIndex == 0)
        {
            score += weights.firstLetterBonus;
            continue;
        }
        CUTF8String::Iterator at(text, entry.bytePosition);
        CUTF8String::Iterator before = at;
        before.Prev();
        const uint32_t neighbour = before.GetCodePoint();
        if (IsLowerCaseLetter(neighbour) && IsUpperCaseLetter(at.GetCodePoint()))
        {
            score += weights.camelBonus;
        }
        if (IsSeparator(neighbour))
        {
            score += weights.separatorBonus;
        }
    }
    return score;
}

} // namespace

bool FuzzyMatch(int32_t codePointIndex, int32_t& score, const CUTF8String& text,
                const CVlmArray<SFuzzyMatchEntry>& inherited, CVlmArray<SFuzzyMatchEntry>& result,
                int maxMatches, int& recursionCount, int recursionLimit, const SFuzzyMatchWeights& weights,
                CUTF8String::Iterator patternIt, CUTF8String::Iterator textIt)
{
    // With a limit of 10 the tenth call fails here; calls already running then finish greedily
    // without further alternatives.
    if (++recursionCount >= recursionLimit)
    {
        return false;
    }
    if (!patternIt.IsValid() || !textIt.IsValid())
    {
        return false;
    }

    const bool ownList = &result != &inherited;
    bool recursiveMatch = false;
    int32_t bestRecursiveScore = 0;
    CVlmArray<SFuzzyMatchEntry> bestRecursiveMatches;
    bool firstMatch = true;

    while (patternIt.IsValid() && textIt.IsValid())
    {
        if (ToLowerCodePoint(patternIt.GetCodePoint()) == ToLowerCodePoint(textIt.GetCodePoint()))
        {
            // Before its first match an own result list stands for the inherited one.
            const int held = firstMatch && ownList ? inherited.GetSize() : result.GetSize();
            if (held >= maxMatches)
            {
                return false;
            }
            if (firstMatch)
            {
                if (ownList)
                {
                    result = inherited;
                }
                firstMatch = false;
            }

            // Try the rest of the text for this same pattern character, in case a later one scores better.
            CVlmArray<SFuzzyMatchEntry> recursiveMatches;
            int32_t recursiveScore = 0;
            CUTF8String::Iterator skipped = textIt;
            skipped.Next();
            // result goes in before the current match is added, and patternIt is not advanced, so
            // the branch places this same character later. For "ab" in "aab" the branch yields
            // indices 1 and 2, while this call goes on to 0 and 2.
            if (FuzzyMatch(codePointIndex + 1, recursiveScore, text, result, recursiveMatches, maxMatches,
                           recursionCount, recursionLimit, weights, patternIt, skipped))
            {
                if (!recursiveMatch || recursiveScore > bestRecursiveScore)
                {
                    bestRecursiveMatches = std::move(recursiveMatches);
                    bestRecursiveScore = recursiveScore;
                }
                recursiveMatch = true;
            }

            result.Add({textIt.GetPosition(), codePointIndex});
            patternIt.Next();
        }
        textIt.Next();
        ++codePointIndex;
    }

    const bool matched = !patternIt.IsValid();
    // The pattern had a character left on entry, so reaching its end means at least one entry was
    // added, as ScoreMatches requires.
    const int32_t matchScore = matched ? ScoreMatches(text, result, weights) : 0;
    // On equal scores the match found without skipping wins.
    if (recursiveMatch && (!matched || bestRecursiveScore > matchScore))
    {
        result = std::move(bestRecursiveMatches);
        score = bestRecursiveScore;
        return true;
    }
    if (matched)
    {
        score = matchScore;
    }
    return matched;
}

bool FuzzyMatchText(const CUTF8String& pattern, const CUTF8String& text, int32_t& score,
                    CVlmArray<SFuzzyMatchEntry>& matches, const SFuzzyMatchWeights& weights)
{
    int recursionCount = 0;
    // Passing matches as both lists makes the outermost call append to it directly instead of
    // copying an inherited list.
    return FuzzyMatch(0, score, text, matches, matches, kFuzzyMaxMatches, recursionCount,
                      kFuzzyRecursionLimit, weights, CUTF8String::Iterator(pattern),
                      CUTF8String::Iterator(text));
}
