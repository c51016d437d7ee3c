/*
 * Runs the system queries against the live Linux machine: kernel data, proc files and the
 * environment.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SystemInfo, KernelAndProcessorsAnswerOnThisMachine)
{
    SKernelInfo info;
    ASSERT_TRUE(QueryKernelInfo(info));
    EXPECT_EQ(info.name, "Linux");
    EXPECT_FALSE(info.release.empty());
    EXPECT_FALSE(info.machine.empty());
    EXPECT_GE(GetOnlineProcessorCount(), 1u);
}

TEST(SystemInfo, ReadsProcFilesAndRefusesMissingOnes)
{
    std::string text;
    ASSERT_TRUE(ReadSystemTextFile("/proc/meminfo", text));
    EXPECT_NE(text.find("MemTotal:"), std::string::npos);
    // A failed read must leave the caller's string as it was, so the text holds a known value that
    // clearing or overwriting would destroy.
    text = "kept";
    EXPECT_FALSE(ReadSystemTextFile("/proc/no-such-file", text));
    EXPECT_EQ(text, "kept");
}

TEST(SystemInfo, EnvironmentValuesAreEmptyWhenUnset)
{
    setenv("TOLLBECK_SYSINFO_TEST", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetEnvironmentValue("TOLLBECK_SYSINFO_TEST"), "de_DE.UTF-8");
    unsetenv("TOLLBECK_SYSINFO_TEST");
    EXPECT_EQ(GetEnvironmentValue("TOLLBECK_SYSINFO_TEST"), "");
}
