/*
 * Checks what a ContextOwner sets up and takes down: the online platform chosen from the command
 * line, the asset folder listings prepared on the long task pool, and the game controller group.
 * Each part needs its surroundings first. The command line must exist before the owner is
 * constructed, a pool thread must run before listings are requested, and SDL's joystick subsystem
 * must be up with a virtual pad attached before the game context is made.
 */
#include "karvanelib/contextowner.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_input/vlm_game_controller.h"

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
        // The first entry stands for the program name, so the options begin at index 1 as in a
        // real start. The last case puts -vlmmp second to show that precedence is fixed and does
        // not follow the order of the options.
        std::vector<const char*> argv = {"tollbeck"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        CreateCommandLine(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
        ContextOwner owner;
        EXPECT_EQ(owner.onlinePlatform, c.platform) << c.options.size();
        // The command line is global. Deleting it lets the next case create its own and leaves
        // none for the owner built after the loop.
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
    // A single worker takes the listings one at a time, so the order compared below does not
    // depend on threads racing each other.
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
    // The worker is stopped before the messages are read, so nothing can be appended to the log
    // during the loop.
    StopTaskThreads(GetLongTaskPool(), 1);

    std::vector<std::string> seen;
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.text.find("Starting pre-enumerating") == 0)
            seen.push_back(std::string(message.text.c_str(), message.text.find('\n')));
    EXPECT_EQ(seen, started);
    TVfsFileList fonts;
    // Looks for one entry instead of comparing the whole list, since the mounted data folders add
    // fonts of their own.
    GetPreEnumeratedFiles("fonts", fonts, ".font");
    // The program's own data folders are mounted too.
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "sub/default.font"), fonts.end());
}

class GameContextTest : public VfsTest
{
};

TEST_F(GameContextTest, TheGameStartUpMakesTheControllerGroupOnceAndTheTeardownClosesIt)
{
    ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    CVirtualPad pad("game pad");
    ASSERT_GE(pad.GetDeviceIndex(), 0) << SDL_GetError();

    ContextOwner owner;
    owner.InitGameContext();
    CVlmGameControllerGroup* group = owner.gameControllers;
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->GetSlots()[0].open);
    EXPECT_EQ(group->GetSlots()[0].instanceId, pad.GetInstanceId());
    // A second start-up has to keep the existing group; a new one would leave the pad opened by
    // the first without an owner.
    owner.InitGameContext();
    EXPECT_EQ(owner.gameControllers, group);

    owner.TeardownContext();
    EXPECT_EQ(owner.gameControllers, nullptr);
    // SDL returns null for an instance id without an opened controller, so this shows that the pad
    // was closed as well as the pointer cleared. The second teardown then has to cope with no
    // group.
    EXPECT_EQ(SDL_GameControllerFromInstanceID(pad.GetInstanceId()), nullptr);
    owner.TeardownContext();

    pad.Detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
} // namespace
