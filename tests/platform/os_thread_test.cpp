#include "platform/os_thread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(SetOsThreadName, CutsToTheSystemLimitWithoutSplittingUtf8)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Main Thread", "Main Thread"},
        {"Render Thread", "Render Thread"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"Short Task Worker 12", "Short Task Work"},
        // The fifteenth byte starts a two-byte letter: the whole letter goes.
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
        // The fifteenth byte ends a two-byte letter: the letter stays.
        {"abcdefghijklm\xC3\xA9xyz", "abcdefghijklm\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        std::string seen;
        bool ok = false;
        std::thread(
            [&]()
            {
                ok = SetOsThreadName(c.in);
                seen = GetOsThreadName();
            })
            .join();
        EXPECT_TRUE(ok) << c.in;
        EXPECT_EQ(seen, c.out) << c.in;
    }
}

TEST(SetOsThreadName, RefusesNull)
{
    EXPECT_FALSE(SetOsThreadName(nullptr));
}
