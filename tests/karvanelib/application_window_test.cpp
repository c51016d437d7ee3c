/*
 * Drives the SDL application window through its runner, with events pushed onto SDL's own queue in
 * place of a user's. A tick of the runner takes the queued events: keys end up in the window's
 * input event list, while resize, focus and close reach its listeners. The fixture starts the
 * dummy video driver, then sets the current program and creates the event source, before a test
 * builds a window. The queue, the program pointer and the window holder are shared by the process,
 * so the fixture resets them after each test.
 */
#include "karvanelib/application_window.h"
#include "karvanelib/vlm_system.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the calls as text in the order they arrive. It keeps the window so that a resize can
// also note the size the window reports at that very moment, which shows whether the size was
// stored before the call.
class CRecordingListener : public IVlmApplicationWindowListener
{
public:
    explicit CRecordingListener(CVlmApplicationWindow& window) : m_window(window) {}
    void OnWindowClosed() override { calls.push_back("closed"); }
    void OnWindowResized(int width, int height) override
    {
        calls.push_back("resized " + std::to_string(width) + "x" + std::to_string(height) + " stored " +
                        std::to_string(m_window.GetWidth()) + "x" + std::to_string(m_window.GetHeight()));
    }
    void OnFocusChanged(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }

    std::vector<std::string> calls;

private:
    CVlmApplicationWindow& m_window;
};

// The program runs with video on SDL's dummy driver, with the process's event source.
class ApplicationWindowTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
        SetMainThreadName();
        // Starting video may itself queue events; they are dropped so that a test's first tick
        // sees only what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        m_program.InitInputDevices(true);
        SetProgram(&m_program);
        CreateSdlEventSource();
        desc.title = "Crash Reporter";
        desc.width = 480;
        desc.height = 320;
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The program is a member of the fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        SetProgram(nullptr);
        DeleteWindowHolder();
        VfsTest::TearDown();
    }

    static void PushKey(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        // SDL copies the event into its queue, so the local may go out of scope. It returns 1 when
        // the event was queued, 0 when a filter dropped it and a negative value on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushWindowEvent(SDL_Window* window, Uint8 kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        // Window id 0 stands for no native window, for tests that never call Create.
        event.window.windowID = window ? SDL_GetWindowID(window) : 0;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    CVlmProgram m_program{nullptr};
    SVlmApplicationWindowDesc desc;
};

TEST_F(ApplicationWindowTest, AnEventQueuedInOneFrameIsSeenInTheNextAndFreedAfterIt)
{
    CVlmApplicationWindowSDL window(desc);
    CVlmWindowRunner runner(&window);
    PushKey('a');
    runner.Tick(0.0);
    // What the reporter's tick of the next frame hands to the GUI.
    ASSERT_EQ(window.GetInputEvents().GetCount(), 1);
    EXPECT_EQ(window.GetInputEvents().GetFirst()->event.key.keyCode, 'a');
    PushKey('b');
    runner.Tick(0.0);
    ASSERT_EQ(window.GetInputEvents().GetCount(), 1) << "the first frame's event is freed";
    EXPECT_EQ(window.GetInputEvents().GetFirst()->event.key.keyCode, 'b');
    runner.Tick(0.0);
    EXPECT_TRUE(window.GetInputEvents().IsEmpty());
}

TEST_F(ApplicationWindowTest, AResizeIsStoredBeforeTheListenersHearOfIt)
{
    CVlmApplicationWindowSDL window(desc);
    CRecordingListener listener(window);
    window.listeners.Add(&listener);
    CVlmWindowRunner runner(&window);
    // Both events wait for the same tick, so the recorded order also shows that they are delivered
    // in the order they were queued.
    PushWindowEvent(nullptr, SDL_WINDOWEVENT_RESIZED, 640, 400);
    PushWindowEvent(nullptr, SDL_WINDOWEVENT_FOCUS_LOST);
    runner.Tick(0.0);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"resized 640x400 stored 640x400", "blur"}));
    // The window's own description changes too: it started with a width of 480.
    EXPECT_EQ(window.GetDesc().width, 640);
}

TEST_F(ApplicationWindowTest, ClosingDestroysTheNativeWindowOnceAndTheHolderForgetsIt)
{
    user.Write("gfx/exe_icon.bmp", "not a bitmap");
    auto* window = new CVlmApplicationWindowSDL(desc);
    CRecordingListener listener(*window);
    window->listeners.Add(&listener);
    window->Create();
    SDL_Window* native = window->GetSdlWindow();
    ASSERT_NE(native, nullptr) << SDL_GetError();
    // The id is taken while the window lives, as the native pointer may not be used after the
    // close. SDL finding no window for the id later proves that it was destroyed.
    const Uint32 id = SDL_GetWindowID(native);
    int width = 0, height = 0;
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    // The holder is given the handle so that the close has something to clear.
    EnsureWindowHolder()->SetHandle(native);
    // A broken icon file leaves the window as it is.
    window->SetIcon("gfx/exe_icon.bmp");
    window->SetIcon("gfx/missing.bmp");

    CVlmWindowRunner runner(window);
    PushWindowEvent(native, SDL_WINDOWEVENT_CLOSE);
    runner.Tick(0.0);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"closed"});
    EXPECT_EQ(window->GetSdlWindow(), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_EQ(EnsureWindowHolder()->GetHandle(), nullptr);
    // Shutdown destroys the window object again; the native window is not touched a second time.
    window->Destroy();
    delete window;
}

TEST_F(ApplicationWindowTest, WithoutVideoNoNativeWindowIsMade)
{
    CVlmProgram headless(nullptr);
    // SDL's dummy video is still running from the fixture, so it is the program's setting that
    // keeps Create from making a window.
    headless.InitInputDevices(false);
    SetProgram(&headless);
    CVlmApplicationWindowSDL window(desc);
    window.Create();
    EXPECT_EQ(window.GetSdlWindow(), nullptr);
    // The local program is about to go out of scope, so the global pointer goes back to the
    // fixture's.
    SetProgram(&m_program);
}
} // namespace
