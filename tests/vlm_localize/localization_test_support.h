// Test helpers: a fresh localisation state per test, the logged lines of a channel, and a mounted
// folder that localisation files are written into.
#pragma once

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_localize/localization_reader.h"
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
    GetLocalizationFolders().clear();
    SetLocalizationListFile(CString());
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

// Localisation files live below a folder named after the test, so that the listing cache, which
// lives as long as the process, never serves one test's files to another.
class LocalizationFilesTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        folder = std::string("loc_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        listFile = folder + "/languages.yml";
    }
    void TearDown() override
    {
        ForgetLocalization();
        VfsTest::TearDown();
    }

    // Writes a file below the test's folder, with the byte-order mark unless told otherwise.
    void WriteYml(const std::string& relative, const std::string& text, bool byteOrderMark = true) const
    {
        user.Write(folder + "/" + relative, (byteOrderMark ? "\xEF\xBB\xBF" : "") + text);
    }

    std::string folder;
    std::string listFile;
};
