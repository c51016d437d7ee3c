// A GUI context drawn into the OpenGL test window with the game's data mounted, and SDL's event pump
// feeding it the input that xdotool gives the window, as a player's would reach it.
#pragma once

#include "tests/test_paths.h"
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_input/sdl_events.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Collects the pointer and key records SDL's events become; with a scripted mouse, that mouse
// follows the pointer and its left button as the real one would.
class CGl4WheelCollector : public CInputEventHandler
{
public:
    explicit CGl4WheelCollector(CScriptedMouse* mouse = nullptr) : mouse(mouse) {}

    void OnInputEvent(const SVlmInputEvent& event) override
    {
        inputs.Append(event);
        wheel |= event.mouse.button == MOUSE_BUTTON_WHEEL;
        if (!mouse || event.kind != INPUT_EVENT_MOUSE)
            return;
        mouse->position = {event.mouse.x, event.mouse.y};
        if (event.mouse.button == MOUSE_BUTTON_LEFT && event.mouse.type == MOUSE_EVENT_TYPE_PRESSED)
            mouse->left = true;
        else if (event.mouse.button == MOUSE_BUTTON_LEFT && event.mouse.type == MOUSE_EVENT_TYPE_RELEASED)
            mouse->left = false;
    }

    CScriptedMouse* mouse;
    CVlmInputList inputs;
    bool wheel = false;
};

class Gl4GuiWindowTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        window = GetGl4TestWindowId();
        ASSERT_FALSE(window.empty());
        SDL_RaiseWindow(GetGl4TestWindow());
        ProvideGuiData();
        RefreshVfsSearchPath();
        ResetGuiTestScale();
        SetGuiReferenceScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(nullptr);
        context->SetDrawer(drawer);
    }

    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
        ResetGuiTestScale();
        Gl4SwapChainTest::TearDown();
    }

    // The data the GUI reads beside the engine's, in place before the context exists, which reads
    // some of it: the game's.
    virtual void ProvideGuiData() { MountVfsDirectory(SourcePath("/data/game")); }

    std::vector<SGl4Pixel> Draw()
    {
        return DrawAndReadWindow([this](CGfxRenderContext*) { context->Render(); });
    }

    static SGl4Pixel At(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kGl4TestWindowWidth + x];
    }

    static bool IsRed(const std::vector<SGl4Pixel>& window, int x, int y)
    {
        const SGl4Pixel& pixel = At(window, x, y);
        return pixel.r > 200 && pixel.g < 50 && pixel.b < 50;
    }

    // Pointer moves go without --sync: xdotool then waits for a motion, which never comes when the
    // pointer is there already (where the test before left it); the tests wait for the GUI to see
    // the pointer instead, and X runs a move and a click after it in order.
    void Xdotool(const std::string& command)
    {
        const std::string line = "xdotool " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    // Feeds SDL's events to the GUI until a wheel record came or the wait gives up.
    bool FeedUntilWheel(CSdlEvents& events)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            SDL_WaitEventTimeout(nullptr, 50);
            CGl4WheelCollector collector;
            events.PumpEvents(&collector, nullptr, nullptr, nullptr);
            context->ProcessInput(collector.inputs);
            if (collector.wheel)
                return true;
        }
        return false;
    }

    // Hands SDL's events through the event pump to the GUI, frame by frame, until the condition
    // holds or two seconds passed.
    bool FeedUntil(CSdlEvents& events, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            SDL_WaitEventTimeout(nullptr, 20);
            CGl4WheelCollector collector(&mouse);
            events.PumpEvents(&collector, nullptr, nullptr, nullptr);
            context->Update();
            context->ProcessInput(collector.inputs);
            if (condition())
                return true;
        }
        return false;
    }

    // Runs frames until the condition holds or two seconds passed: the window's SDL mouse events go
    // into the GUI's input step, then Update runs.
    bool RunFramesUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            inputs.Clear();
            SDL_Event event;
            while (SDL_PollEvent(&event))
            {
                if (event.type == SDL_MOUSEMOTION)
                {
                    mouse.position = {event.motion.x, event.motion.y};
                    inputs.Append(MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, event.motion.x,
                                             event.motion.y));
                }
                else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
                {
                    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                    mouse.position = {event.button.x, event.button.y};
                    mouse.left = down;
                    inputs.Append(MouseInput(down ? MOUSE_EVENT_TYPE_PRESSED : MOUSE_EVENT_TYPE_RELEASED,
                                             MOUSE_BUTTON_LEFT, event.button.x, event.button.y));
                }
            }
            context->Update();
            context->ProcessInput(inputs);
            if (condition())
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    // Moves the pointer there, lets the GUI see it arrive, then clicks the left button; false when the
    // pointer never arrived. SDL drops a click on a window that the pointer has not entered yet.
    bool ClickAt(int x, int y)
    {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        if (!RunFramesUntil([&] { return mouse.position == CVector2i{x, y}; }))
            return false;
        Xdotool("click 1");
        return true;
    }

    // The test window's X11 id, as xdotool's --window takes it.
    std::string window;
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmInputList inputs;
    CVlmGuiContext* context = nullptr;
    CVlmGuiDrawer* drawer = nullptr;
};
