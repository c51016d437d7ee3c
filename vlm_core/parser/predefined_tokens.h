// The compiled-in table of predefined keywords, generated from vlm_core/parser/tokens.txt.
#pragma once

struct SPredefinedKeyword
{
    int id;
    const char* text;
};

constexpr int kPredefinedKeywordCount = 1476;
constexpr int kFirstPredefinedTokenId = 11;
constexpr int kLastPredefinedTokenId = 1538;

// In ascending id order.
extern const SPredefinedKeyword kPredefinedKeywords[kPredefinedKeywordCount];
