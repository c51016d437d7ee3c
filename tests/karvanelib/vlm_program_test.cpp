/*
 * Checks which input devices a program holds before and after initialisation, with and without
 * video. Null devices stand in at first, so the getters for mouse, keyboard and touch already
 * return objects. Initialising replaces them, except that the mouse stays null without video.
 */
#include "karvanelib/graphics/graphicssettings.h"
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
    ASSERT_NE(dynamic_cast<CVlmMouse*>(windowed.GetMouse()), nullptr);
    // The mouse is limited to the window's resolution.
    const SWindowSize size = GetCurrentResolution();
    ASSERT_GT(size.width, 0);
    windowed.GetMouse()->SetMode(MOUSE_MODE_EMULATED);
    // Far beyond the window on both axes, so the position read back must be the limit itself: the
    // full width and height, not one less.
    windowed.GetMouse()->SetPosition({100000, 100000});
    EXPECT_EQ(windowed.GetMouse()->GetPosition(), CVector2i(size.width, size.height));
}

} // namespace
