/*
 * Runs the "3dstats" console command through its registered callback and checks the result and the
 * flag after each call.
 */
#include "karvanelib/three_d_stats.h"

#include <gtest/gtest.h>

namespace
{

TEST(ThreeDStatsCommandTest, TogglesTheFlagAndRefusesArguments)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find("3dstats");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->help, "Toggles 3D Stats");

    // The rows below form one sequence that starts from off: on, still on after a refused call,
    // off, still off. Reordering them changes the expected values.
    ASSERT_FALSE(IsThreeDStatsEnabled());
    const struct
    {
        ConsoleArguments arguments;
        bool success;
        const char* output;
        bool enabledAfter;
    } cases[] = {
        {{}, true, "3D stats are now ENABLED", true},
        {{"on"}, false, "Command doesn't need any arguments", true},
        {{}, true, "3D stats are now DISABLED", false},
        {{"a", "b"}, false, "Command doesn't need any arguments", false},
    };
    for (const auto& c : cases)
    {
        const SConsoleCommandResult result = command->callback(c.arguments);
        EXPECT_EQ(result.success, c.success) << c.output;
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(IsThreeDStatsEnabled(), c.enabledAfter) << c.output;
    }
}

} // namespace
