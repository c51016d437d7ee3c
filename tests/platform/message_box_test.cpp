/*
 * Runs ShowMessageBox in a death test's child process without a display, where exit code 7 stands
 * for the OK answer and standard error must show caption and text.
 */
#include "platform/message_box.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MessageBox, WithoutDisplayWritesToStandardErrorAndAnswersOk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const int answer = ShowMessageBox(nullptr, "the text", "The Caption", MESSAGEBOX_ICON_ERROR);
            ExitProcessWithCode(answer == MESSAGEBOX_RESULT_OK ? 7 : 8);
        },
        testing::ExitedWithCode(7), "The Caption: the text");
}
