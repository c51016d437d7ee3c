/*
 * Checks how paths.settings is read into the global path table and which problems are logged on
 * the way. Each test writes or removes the file in a virtual file system, installs a log capture,
 * calls ReadPathsSettings, and then compares the table and the messages. The capture must be
 * installed before the read, since it only sees what is logged during its life. The table outlives
 * a single test, so the fixture empties it on both sides.
 */
#include "vlm_core/vlm_paths.h"

#include "log_capture.h"
#include "tests/test_paths.h"
#include "vfs_fixture.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <map>

namespace
{

// Keys under which the table stores the paths for gfx_skins_path and gfx_skins_base_path.
constexpr std::uint32_t kSkinsPath = 1509;
constexpr std::uint32_t kSkinsBasePath = 1510;

class PathsFileTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        GetPathTable().Clear();
        // Writing a file makes its folder exist. Without these two, the valid cases would log that
        // their path does not exist.
        user.Write("gfx/skins2/readme.txt", "x");
        user.Write("gfx/base/readme.txt", "x");
    }
    void TearDown() override
    {
        GetPathTable().Clear();
        VfsTest::TearDown();
    }

    // Copies the table into a sorted map, so comparisons do not depend on the order in which the
    // table is walked.
    std::map<std::uint32_t, CString> Entries() const
    {
        std::map<std::uint32_t, CString> entries;
        const TTokenPathTable& table = GetPathTable();
        for (const TTokenPathTable::SEntry* e = table.Begin(); e != table.End(); e = TTokenPathTable::Next(e))
            entries[e->GetKey()] = e->GetValue();
        return entries;
    }
};

} // namespace

TEST_F(PathsFileTest, StatementsFillTheTableAndEveryProblemIsLogged)
{
    struct Case
    {
        const char* file;
        std::map<std::uint32_t, CString> entries;
        std::vector<const char*> messages;
    };
    // Names match in any letter case, but a quoted name is not recognized. The first definition of
    // a name wins, and an empty or absent value is skipped without a message. A path that does not
    // exist is logged yet still stored, and its % signs must come through unchanged. A block is
    // refused together with its contents, so the later gfx_skins_base_path is not a duplicate.
    const Case cases[] = {
        {"gfx_skins_path = \"gfx/skins2\"\n", {{kSkinsPath, "gfx/skins2"}}, {}},
        {"# folders of this game\nGFX_SKINS_PATH = gfx/skins2 ; bare word\nGfx_Skins_Base_Path=\"gfx/base\"",
         {{kSkinsPath, "gfx/skins2"}, {kSkinsBasePath, "gfx/base"}},
         {}},
        {"gfx_skins_path = \"gfx/skins2\"\ngfx_skins_path = \"gfx/base\"\n",
         {{kSkinsPath, "gfx/skins2"}},
         {"Path for \"gfx_skins_path\" defined multiple times:  file: paths.settings line: 2"}},
        {"my_folder = \"gfx/base\"\n\"gfx_skins_path\" = \"gfx/base\"\n",
         {},
         {"unrecognized token [my_folder]. Make sure to only used compile-time tokens",
          "unrecognized token [gfx_skins_path]. Make sure to only used compile-time tokens"}},
        {"gfx_skins_path = \"\"\ngfx_skins_base_path = \"gfx/base\"", {{kSkinsBasePath, "gfx/base"}}, {}},
        {"gfx_skins_path = \"gfx/100%s_done%n\"",
         {{kSkinsPath, "gfx/100%s_done%n"}},
         {"paths.settings contains a path that does not exist! [gfx_skins_path = gfx/100%s_done%n]"}},
        {"gfx_skins_path = { gfx_skins_base_path = \"gfx/base\" }\ngfx_skins_base_path = \"gfx/skins2\"",
         {{kSkinsBasePath, "gfx/skins2"}},
         {"The path for \"gfx_skins_path\" is a block, not a path"}},
        {"gfx_skins_base_path = \"gfx/base\"\ngfx_skins_path", {{kSkinsBasePath, "gfx/base"}}, {}},
    };
    for (const Case& c : cases)
    {
        // The loop runs inside one test, so SetUp does not clear the table between cases.
        GetPathTable().Clear();
        user.Write("paths.settings", c.file);
        CLogCapture log;
        ReadPathsSettings();
        EXPECT_EQ(Entries(), c.entries) << c.file;
        const std::vector<CLogCapture::SMessage> messages = log.GetMessages();
        // Stops on a different count, because the loop below indexes both lists in step.
        ASSERT_EQ(messages.size(), c.messages.size()) << c.file << (messages.empty() ? "" : messages[0].text);
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(messages[i].channel, LOG_CHANNEL_ERROR);
            EXPECT_NE(messages[i].text.find(c.messages[i]), CString::npos) << messages[i].text;
        }
    }
}

TEST_F(PathsFileTest, TheShippedFileRedirectsNothingAndLogsNothing)
{
    // Without this check, an empty table could simply mean that no file was found.
    ASSERT_TRUE(VfsFileExists(kPathsFileName));
    CLogCapture log;
    ReadPathsSettings();
    EXPECT_TRUE(Entries().empty());
    // The text after << is evaluated only if the check fails, and then there is a first message to
    // show.
    EXPECT_TRUE(log.GetMessages().empty()) << log.GetMessages()[0].text;
}

TEST_F(PathsFileTest, MissingFileLeavesTheTableEmpty)
{
    // The build lays the game's data folder, which ships one, beside the tests.
    PHYSFS_unmount(BuildPath("/game"));
    // Runs after the unmount, so that the search path no longer offers the copy in the game
    // folder.
    RefreshVfsSearchPath();
    CLogCapture log;
    ReadPathsSettings();
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Could not find \"paths.settings\". Files will fail to load."));
}

TEST_F(PathsFileTest, LongMissingPathIsCutInTheMessageButKeptWhole)
{
    const CString path = CString("gfx/") + CString(2000, 'p');
    user.Write("paths.settings", "gfx_skins_path = \"" + path + "\"");
    CLogCapture log;
    ReadPathsSettings();
    // The path has 2004 characters, and the table must hold all of them although the message
    // cannot.
    EXPECT_EQ(Entries()[kSkinsPath], path);
    ASSERT_EQ(log.GetMessages().size(), 1u);
    // The message is cut to 1023 characters, and the line feed is added after the cut.
    EXPECT_EQ(log.GetMessages()[0].text.size(), 1023u + 1u);
}
