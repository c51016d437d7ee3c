/*
 * Tests the mouse, its cursors and the keyboard against a real SDL running on the dummy video
 * driver. One fixture opens a window and hands it to the window holder, which hardware warps
 * depend on; its tests move SDL's pointer and check what the mouse reads, clamps and passes on to
 * observers. The other fixture writes bitmap files for the cursor tests. SDL is pumped after a
 * hardware warp and before the position is read.
 */
#include "platform/native_input.h"
#include "sdl_test_support.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_log.h"
#include "vlm_input/vlm_window.h"
#include "vlm_input/vlminput.h"

#include <gtest/gtest.h>

namespace
{

class SdlDevicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
        m_window = SDL_CreateWindow("input", 0, 0, 480, 320, 0);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        EnsureWindowHolder()->SetHandle(m_window);
    }
    void TearDown() override
    {
        // The handle is cleared before the window is destroyed, so the holder does not keep a
        // pointer to a dead window.
        EnsureWindowHolder()->SetHandle(nullptr);
        SDL_DestroyWindow(m_window);
        DeleteWindowHolder();
    }
    // Moves SDL's pointer as a motion of the real device would.
    void MovePointer(int x, int y)
    {
        SDL_WarpMouseInWindow(m_window, x, y);
        // Pumping lets SDL take in the warp. The flush then drops the events this made, leaving
        // only the new pointer position behind.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    SDL_Window* m_window = nullptr;
};

class CMovedRecorder : public CMouseMovedObserver
{
public:
    void OnMouseMoved(std::int32_t x, std::int32_t y) override { moves.push_back({x, y}); }
    std::vector<CVector2i> moves;
};

TEST_F(SdlDevicesTest, UpdateMeasuresMotionClampsToTheLimitsAndTellsMovedObservers)
{
    CVlmMouse mouse;
    CMovedRecorder recorder;
    static_cast<CMouseMovedObservable&>(mouse).AddObserver(&recorder);
    mouse.SetLimits({480, 320});
    // The first Update at 0, 0 fixes the point from which the next one measures, so the motion
    // below is exactly 100, 50. It is not itself reported as a move, since the recorder holds one
    // entry afterwards.
    MovePointer(0, 0);
    mouse.Update();

    MovePointer(100, 50);
    // Stops the test here if the pointer did not move, because the later checks would then fail
    // for that reason alone.
    ASSERT_EQ(mouse.GetPosition(), CVector2i(100, 50)) << "SDL did not take the warp";
    EXPECT_TRUE(mouse.Update());
    EXPECT_EQ(mouse.GetMotion(), CVector2i(100, 50));
    EXPECT_TRUE(mouse.HasMoved());
    EXPECT_TRUE(mouse.IsUpdated());
    ASSERT_EQ(recorder.moves.size(), 1u);
    EXPECT_EQ(recorder.moves[0], CVector2i(100, 50));

    // Nothing moved since the last Update, so it returns false and the observer is not called
    // again.
    EXPECT_FALSE(mouse.Update());
    EXPECT_FALSE(mouse.HasMoved());
    EXPECT_EQ(recorder.moves.size(), 1u);
    mouse.ClearUpdated();
    EXPECT_FALSE(mouse.IsUpdated());

    // Stored positions are clamped, the lower bound first.
    mouse.SetMode(MOUSE_MODE_EMULATED);
    // Limits are inclusive: with 480, 320 an x of 481 becomes 480 and a y of 400 becomes 320.
    // Limits of 0, 0 force the point 7, 9 to 0, 0.
    const struct
    {
        CVector2i in, out, limits;
    } cases[] = {
        {{-5, 400}, {0, 320}, {480, 320}}, {{481, -1}, {480, 0}, {480, 320}}, {{7, 9}, {0, 0}, {0, 0}}};
    for (const auto& c : cases)
    {
        mouse.SetLimits(c.limits);
        mouse.SetPosition(c.in);
        EXPECT_EQ(mouse.GetPosition(), c.out) << c.in.x << "," << c.in.y;
    }
}

TEST_F(SdlDevicesTest, WheelDeltaLastsUntilTheSecondUpdateWhileTheTotalGrows)
{
    CVlmMouse mouse;
    mouse.Update();
    EXPECT_TRUE(mouse.HandleEvent(MOUSE_EVENT_WHEEL, 0, 1));
    EXPECT_EQ(mouse.GetWheelDelta(), 1);
    // The first Update after the event keeps the delta, so code that reads it after updating still
    // sees the step; the next Update clears it.
    mouse.Update();
    EXPECT_EQ(mouse.GetWheelDelta(), 1);
    mouse.Update();
    EXPECT_EQ(mouse.GetWheelDelta(), 0);
    mouse.HandleEvent(MOUSE_EVENT_WHEEL, 0, 1);
    // The factor applies to steps already taken: two steps were counted before it was set, and
    // they now read as a total of 2 * 3 = 6, with the latest step as 3.
    mouse.SetWheelFactor(3);
    EXPECT_EQ(mouse.GetWheelTotal(), 6);
    EXPECT_EQ(mouse.GetWheelDelta(), 3);
}

TEST_F(SdlDevicesTest, ModesDecideWherePositionsComeFrom)
{
    CVlmMouse mouse;
    MovePointer(30, 40);
    EXPECT_EQ(mouse.GetPosition(), CVector2i(30, 40));

    // Switched off, the mouse answers with the fixed point -100, -100 wherever SDL's pointer is.
    // Update reports no motion, so the jump away from 30, 40 is not taken for a move.
    mouse.SetMode(MOUSE_MODE_OFF);
    MovePointer(60, 70);
    EXPECT_EQ(mouse.GetPosition(), CVector2i(-100, -100));
    EXPECT_FALSE(mouse.Update());
    EXPECT_FALSE(mouse.HasMoved());
    EXPECT_EQ(mouse.GetGlobalPosition(), CVector2i(0, 0));

    // Emulated warps only store the point, unclamped.
    mouse.SetMode(MOUSE_MODE_EMULATED);
    mouse.WarpTo({900, -3});
    EXPECT_EQ(mouse.GetPosition(), CVector2i(900, -3));

    mouse.SetMode(MOUSE_MODE_HARDWARE);
    // In hardware mode the warp goes to SDL's pointer, so the new position can be read only after
    // a pump.
    mouse.WarpTo({12, 13});
    SDL_PumpEvents();
    EXPECT_EQ(mouse.GetPosition(), CVector2i(12, 13));
}

TEST_F(SdlDevicesTest, HardwareWarpWithoutAWindowDoesNothing)
{
    CVlmMouse mouse;
    MovePointer(5, 6);
    // Only the holder loses the window. The window itself still exists, so a warp that went
    // through anyway would show up as 50, 60.
    EnsureWindowHolder()->SetHandle(nullptr);
    mouse.WarpTo({50, 60});
    SDL_PumpEvents();
    EXPECT_EQ(mouse.GetPosition(), CVector2i(5, 6));
}

// Keeps the channel next to the text, because the test checks both. The vector is held by
// reference and must outlive the logger.
class CLineLogger : public CLogger
{
public:
    explicit CLineLogger(std::vector<std::pair<std::uint32_t, CString>>& lines) : m_lines(lines) {}
    void Write(std::uint32_t channel, const CString&, std::int32_t, const CString& text) override
    {
        m_lines.push_back({channel, text});
    }
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }

private:
    std::vector<std::pair<std::uint32_t, CString>>& m_lines;
};

class CursorFilesTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        ASSERT_TRUE(StartDummySdlVideo());
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(image, nullptr);
        // SDL_SaveBMP does not create directories, so a file is written through the fixture first
        // to bring the cursors directory into being.
        user.Write("cursors/placeholder", "");
        for (const char* name : {"cursors/a.bmp", "cursors/b.bmp", "cursors/c.bmp"})
            ASSERT_EQ(SDL_SaveBMP(image, (user.path + "/" + name).c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(image);
        user.Write("cursors/broken.bmp", "not a bitmap");
    }
};

TEST_F(CursorFilesTest, ListedCursorsLoadAndEveryOtherTypeIsAnArrow)
{
    CVlmMouse mouse;
    CVlmArray<CString> paths;
    for (const char* path : {"cursors/a.bmp", "cursors/b.bmp", "cursors/c.bmp"})
        paths.Add(path);
    mouse.LoadCursors(paths);
    // Counts the types that show the arrow. A type without a listed file falls back to it, which
    // has to come to 25.
    int arrows = 0;
    for (int i = 0; i < kMouseCursorCount; ++i)
    {
        ASSERT_NE(mouse.GetCursorHandle(i), nullptr) << i;
        arrows += IsArrowCursor(mouse.GetCursorHandle(i)) ? 1 : 0;
    }
    EXPECT_EQ(arrows, 25);
    EXPECT_FALSE(IsArrowCursor(mouse.GetCursorHandle(2)));

    mouse.SetCursor(2);
    EXPECT_EQ(mouse.GetCursor(), 2);
    // An out-of-range type is ignored.
    mouse.SetCursor(kMouseCursorCount);
    EXPECT_EQ(mouse.GetCursor(), 2);
}

TEST_F(CursorFilesTest, MissingEmptyAndBrokenPathsFallBackToTheArrow)
{
    std::vector<std::pair<std::uint32_t, CString>> lines;
    SetLogger(new CLineLogger(lines));
    CVlmMouse mouse;
    CVlmArray<CString> paths;
    for (const char* path : {"", "cursors/missing.bmp", "cursors/broken.bmp"})
        paths.Add(path);
    mouse.LoadCursors(paths);
    // Takes the logger out while lines still exists; the checks below need only the vector.
    SetLogger(nullptr);
    for (int i = 0; i < kMouseCursorCount; ++i)
        EXPECT_TRUE(IsArrowCursor(mouse.GetCursorHandle(i))) << i;
    // Three bad paths give one message. Only the file that exists but is not a bitmap is logged,
    // with its full path; the empty and the missing path fall back to the arrow silently.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LOG_CHANNEL_SYSTEM);
    EXPECT_EQ(lines[0].second, CString("Error loading cursor: ") + userDir + "/cursors/broken.bmp");
}

TEST_F(SdlDevicesTest, CursorsAreNotSelectableBeforeLoading)
{
    CVlmMouse mouse;
    // LoadCursors has not run, so there is no cursor to select and the type stays at 0.
    mouse.SetCursor(3);
    EXPECT_EQ(mouse.GetCursor(), 0);
}

TEST_F(SdlDevicesTest, KeyboardAnswersFromSdlsKeyState)
{
    CVlmKeyBoard keyboard;
    // Starts with all keys up, whatever an earlier test left behind.
    SDL_ResetKeyboard();
    EXPECT_FALSE(keyboard.IsControlDown());
    // A key code without a scancode is up.
    EXPECT_FALSE(keyboard.IsKeyDown(0x7fffffff));

    // Each case holds one key. A left or a right key is enough for its modifier, and A must set
    // none of them.
    const struct
    {
        SDL_Scancode held;
        bool shift, alt, control, system;
    } cases[] = {
        {SDL_SCANCODE_RCTRL, false, false, true, false}, {SDL_SCANCODE_LSHIFT, true, false, false, false},
        {SDL_SCANCODE_RALT, false, true, false, false},  {SDL_SCANCODE_LGUI, false, false, false, true},
        {SDL_SCANCODE_A, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        // SDL's keyboard state is writable memory that its own event handling fills.
        Uint8* state = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
        state[c.held] = 1;
        EXPECT_EQ(keyboard.IsShiftDown(), c.shift) << c.held;
        EXPECT_EQ(keyboard.IsAltDown(), c.alt) << c.held;
        EXPECT_EQ(keyboard.IsControlDown(), c.control) << c.held;
        EXPECT_EQ(keyboard.IsSystemKeyDown(), c.system) << c.held;
        // IsKeyDown takes a key code while SDL's state is indexed by scancode, so the held
        // scancode is translated first.
        EXPECT_TRUE(keyboard.IsKeyDown(SDL_GetKeyFromScancode(c.held))) << c.held;
        // Lets go of the key, or it would still count as held in the next case.
        state[c.held] = 0;
    }
}

} // namespace
