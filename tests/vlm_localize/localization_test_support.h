// Test helpers: a fresh localisation state per test and the logged lines of a channel.
#pragma once

#include "tests/vlm_core/log_capture.h"
#include "vlm_localize/localize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The messages of one channel without their line feeds.
inline std::vector<std::string> LoggedLines(const CLogCapture& log, std::uint32_t channel)
{
    std::vector<std::string> lines;
    for (const CLogCapture::SMessage& message : log.GetMessages())
    {
        if (message.channel != channel)
            continue;
        std::string text = message.text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

// Every module global of the localisation back to its start.
inline void ForgetLocalization()
{
    DestroyLocalizationState();
}

class LocalizationStateTest : public testing::Test
{
protected:
    void SetUp() override { CreateLocalizationState(true); }
    void TearDown() override { ForgetLocalization(); }

    // A language made current, with the entries added and sorted.
    SLanguageTable* MakeLanguage(const char* name,
                                 std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), name);
        for (const auto& [key, text] : entries)
            AddLocalizationEntry(table, key, text, 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage(name);
        return table;
    }
};
