/*
 * Checks the platform layer from the command line option to the telemetry file. The first tests
 * cover the sandbox choice and the byte layout of the parameter block without starting anything.
 * The later ones start the services into a ContextOwner, send events through the handle kept there
 * and read the result from a log in the user folder. Services that were started are shut down
 * again with that same handle.
 */
#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/platform_services.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The inserted first entry takes the place of the program name in argv, so the tested options
// start at index 1.
void ParseOptions(std::vector<const char*> options)
{
    options.insert(options.begin(), "tollbeck");
    CreateCommandLine(static_cast<int>(options.size()), const_cast<char**>(options.data()));
}

TEST(PlatformServicesTest, TheSandboxIsOnUnlessOnlyTheDisablingOptionIsGiven)
{
    struct Case
    {
        std::vector<const char*> options;
        bool sandbox;
    };
    // The enabling option wins when both are given, and with neither the sandbox is on.
    const Case cases[] = {
        {{}, true},
        {{"-vorn_sandbox_enabled"}, true},
        {{"-vorn_sandbox_disabled"}, false},
        {{"-vorn_sandbox_disabled", "-vorn_sandbox_enabled"}, true},
    };
    for (const Case& c : cases)
    {
        ParseOptions(c.options);
        EXPECT_EQ(IsVornSandboxEnabled(), c.sandbox) << c.options.size();
        // The command line is global, so each case removes its own before the next is parsed.
        DeleteCommandLine();
    }
}

TEST(PlatformServicesTest, TheParameterBlockHoldsTheTextsAndFixedValuesAtTheirOffsets)
{
    std::uint8_t block[kVornParameterBlockSize];
    // A non-zero fill exposes every byte the function leaves unwritten, because the expected block
    // is zero wherever nothing is set.
    std::memset(block, 0xcc, sizeof(block));
    ASSERT_TRUE(FillVornParameterBlock(block, "Tollbeck", "Version 0.1337", "", false));
    std::vector<std::uint8_t> expected(kVornParameterBlockSize, 0);
    std::memcpy(expected.data(), "Tollbeck", 8);
    // The version starts at offset 256, which leaves the name 255 characters and its terminator.
    std::memcpy(expected.data() + 256, "Version 0.1337", 14);
    expected[1545] = 1;
    expected[1548] = 10;
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + sizeof(block)), expected);

    ASSERT_TRUE(FillVornParameterBlock(block, "Tollbeck", "v", "", true));
    EXPECT_EQ(block[1544], 1);

    // A name that would run into the version is cut to keep its terminator.
    CLogCapture log;
    const std::string longName(300, 'n');
    EXPECT_FALSE(FillVornParameterBlock(block, longName.c_str(), "v", "", true));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "application name"));
    // Of the 300 characters 255 are kept, at offsets 0 to 254. The call reports failure but still
    // fills the block, so the version is in its place at 256.
    EXPECT_EQ(block[254], 'n');
    EXPECT_EQ(block[255], 0);
    EXPECT_EQ(block[256], 'v');
}

class PlatformServicesStartupTest : public VfsTest
{
};

TEST_F(PlatformServicesStartupTest, StartupKeepsTheHandleAndSendsTheStartupEventIntoTheRootFolder)
{
    ContextOwner owner;
    CLogCapture log;
    StartPlatformServices(owner, "Tollbeck", "Version 0.1337");
    ASSERT_NE(owner.platformServices, nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Universe: "));
    EXPECT_EQ(user.Read("vorn_filestorage.index"), "");

    // Two sends must give two lines, which shows that the log is appended to and not rewritten.
    SendStartupTelemetry(owner.platformServices, 1.5);
    SendStartupTelemetry(owner.platformServices, 0.25);
    EXPECT_EQ(user.Read("vorn_telemetry.log"),
              "startup_timer\tvariant=\tbuild_type=release\ttotal_duration=1.5\n"
              "startup_timer\tvariant=\tbuild_type=release\ttotal_duration=0.25\n");

    const std::string sent = user.Read("vorn_telemetry.log");
    void* handle = owner.platformServices;
    ShutdownPlatformServices(handle);
    // The library is gone: nothing more is written.
    SendStartupTelemetry(handle, 2.0);
    EXPECT_EQ(user.Read("vorn_telemetry.log"), sent);
}

TEST_F(PlatformServicesStartupTest, ABatchKeepsTwelvePairsOfTheLastEventWithTextsCutToTheirField)
{
    ContextOwner owner;
    StartPlatformServices(owner, "Tollbeck", "Version 0.1337");
    TelemetryBatch batch(HandleFromPlatformServices(owner.platformServices));
    // A pair belongs to the event added last, so without an event it has nowhere to go and is
    // dropped.
    batch.AddPair("dropped", "no event yet");
    batch.AddEvent("first");
    batch.AddEvent("second");
    const std::string longKey(200, 'k');
    // All fourteen pairs go to "second". Those numbered 0 to 11 fill its twelve places, and 12 and
    // 13 are dropped.
    for (int i = 0; i < 14; ++i)
        batch.AddPair(i == 0 ? longKey.c_str() : "key", std::to_string(i).c_str());
    EXPECT_EQ(batch.GetEventCount(), 2);
    batch.SendAll();
    EXPECT_EQ(batch.GetEventCount(), 0);

    // An event is one line with its pairs separated by tabs. "first" has none, and the 200
    // character key is cut to 127.
    std::string expected = "first\nsecond\t" + std::string(127, 'k') + "=0";
    for (int i = 1; i < 12; ++i)
        expected += "\tkey=" + std::to_string(i);
    EXPECT_EQ(user.Read("vorn_telemetry.log"), expected + "\n");

    // Any call, even of no events, writes the file again: the empty batch makes none.
    std::filesystem::remove(user.path + "/vorn_telemetry.log");
    batch.SendAll();
    batch.Clear();
    EXPECT_FALSE(std::filesystem::exists(user.path + "/vorn_telemetry.log"));
    ShutdownPlatformServices(owner.platformServices);
}
} // namespace
