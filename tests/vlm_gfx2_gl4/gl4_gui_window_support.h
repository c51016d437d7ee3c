// A GUI context over the OpenGL test window, driven by xdotool as a player's mouse would drive it:
// the window's SDL mouse events reach the GUI frame by frame as the program's pump hands them over,
// and what the GUI draws is read back from the window.
#pragma once

#include "tests/vlm_gfx2_gl4/gl4_test_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class Gl4GuiWindowTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        window = GetGl4TestWindowId();
        ASSERT_FALSE(window.empty());
        SDL_RaiseWindow(GetGl4TestWindow());
        ResetGuiTestScale();
        SetGuiReferenceScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(nullptr);
        context->SetDrawer(drawer);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
    }

    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
        ResetGuiTestScale();
        Gl4SwapChainTest::TearDown();
    }

    void Xdotool(const std::string& command)
    {
        const std::string line = "xdotool " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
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
    // pointer never arrived.
    bool ClickAt(int x, int y)
    {
        Xdotool("mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        if (!RunFramesUntil([&] { return mouse.position == CVector2i{x, y}; }))
            return false;
        Xdotool("click 1");
        return true;
    }

    // The GUI drawn into the window and read back.
    std::vector<SGl4Pixel> DrawAndReadWindow()
    {
        return Gl4SwapChainTest::DrawAndReadWindow([this](CGfxRenderContext*) { context->DrawAll(); });
    }

    static SGl4Pixel At(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kGl4TestWindowWidth + x];
    }

    // The test window's X11 id, as xdotool's --window takes it.
    std::string window;
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmInputList inputs;
    CVlmGuiContext* context = nullptr;
    CVlmGuiDrawer* drawer = nullptr;
};
