#include "karvanelib/contextowner.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
TEST(ContextOwnerTest, TheOnlinePlatformComesFromTheCommandLineWithVlmmpFirst)
{
    struct Case
    {
        std::vector<const char*> options;
        std::int32_t platform;
    };
    const Case cases[] = {
        {{}, ONLINE_PLATFORM_NONE},
        {{"-vlmmp"}, ONLINE_PLATFORM_VLMMP},
        {{"-steam"}, ONLINE_PLATFORM_STEAM},
        {{"-steam", "-vlmmp"}, ONLINE_PLATFORM_VLMMP},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> argv = {"tollbeck"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        CreateCommandLine(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
        ContextOwner owner;
        EXPECT_EQ(owner.onlinePlatform, c.platform) << c.options.size();
        DeleteCommandLine();
    }
    ContextOwner withoutCommandLine;
    EXPECT_EQ(withoutCommandLine.onlinePlatform, ONLINE_PLATFORM_NONE);
}

class AssetListingTest : public VfsTest
{
};

TEST_F(AssetListingTest, PreEnumeratesTheFiveAssetFoldersInOrder)
{
    user.Write("gui/tollbeck.gui", "");
    user.Write("fonts/sub/default.font", "");
    StartTaskThreads(GetLongTaskPool(), 1);
    CLogCapture log;
    ContextOwner::PreEnumerateAssetFolders();
    const char* const listings[][2] = {{"gfx", ".asset"},
                                       {"sound", ".audio2"},
                                       {"fonts", ".font"},
                                       {"gui", ".gui"},
                                       {"gfx/particles", ".particle"}};
    std::vector<std::string> started;
    for (const auto& listing : listings)
    {
        TVfsFileList files;
        GetPreEnumeratedFiles(listing[0], files, listing[1]);
        started.push_back(std::string("Starting pre-enumerating '") + listing[0] + "'(" + listing[1] +
                          ", (null), -1)");
    }
    StopTaskThreads(GetLongTaskPool(), 1);

    std::vector<std::string> seen;
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.text.find("Starting pre-enumerating") == 0)
            seen.push_back(std::string(message.text.c_str(), message.text.find('\n')));
    EXPECT_EQ(seen, started);
    TVfsFileList fonts;
    GetPreEnumeratedFiles("fonts", fonts, ".font");
    // The program's own data folders are mounted too.
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "sub/default.font"), fonts.end());
}
} // namespace
