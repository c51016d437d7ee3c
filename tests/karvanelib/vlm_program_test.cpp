#include "karvanelib/vlm_system.h"
#include "vlm_input/vlm_touch_device.h"
#include "vlm_input/vlminput.h"

#include <gtest/gtest.h>

namespace
{

TEST(ProgramDevicesTest, NullDevicesUntilInitialisedAndTheNullMouseStaysWithoutVideo)
{
    CVlmProgram program(nullptr);
    EXPECT_NE(dynamic_cast<CNullMouse*>(program.GetMouse()), nullptr);
    EXPECT_NE(dynamic_cast<CNullKeyBoard*>(program.GetKeyBoard()), nullptr);
    EXPECT_NE(dynamic_cast<CNullTouchDevice*>(program.GetTouchDevice()), nullptr);
    EXPECT_EQ(program.GetGameControllers(), nullptr);
    EXPECT_FALSE(program.HasVideo());

    program.InitInputDevices(false);
    EXPECT_FALSE(program.HasVideo());
    EXPECT_NE(dynamic_cast<CNullMouse*>(program.GetMouse()), nullptr);
    EXPECT_NE(dynamic_cast<CVlmKeyBoard*>(program.GetKeyBoard()), nullptr);
    EXPECT_NE(dynamic_cast<CVlmTouchDevice*>(program.GetTouchDevice()), nullptr);

    CVlmProgram windowed(nullptr);
    windowed.InitInputDevices();
    EXPECT_TRUE(windowed.HasVideo());
    EXPECT_NE(dynamic_cast<CVlmMouse*>(windowed.GetMouse()), nullptr);
}

} // namespace
