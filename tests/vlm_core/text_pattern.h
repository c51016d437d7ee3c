// Test helper: compares a text with a pattern in which '#' stands for any one decimal digit.
#pragma once

#include <string>

inline bool MatchesDigitPattern(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool digitWanted = pattern[i] == '#';
        if (digitWanted ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i])
            return false;
    }
    return true;
}
