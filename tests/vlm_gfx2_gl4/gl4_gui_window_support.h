// A GUI context drawn into the OpenGL test window with the game's data mounted, and SDL's event pump
// feeding it the input that xdotool gives the window, as a player's would reach it.
#pragma once

#include "tests/vlm_gfx2_gl4/gl4_test_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_input/sdl_events.h"

#include <vector>

// Collects the pointer and key records SDL's events become.
class CGl4WheelCollector : public CInputEventHandler
{
public:
    void OnInputEvent(const SVlmInputEvent& event) override
    {
        inputs.Append(event);
        wheel |= event.mouse.button == MOUSE_BUTTON_WHEEL;
    }

    CVlmInputList inputs;
    bool wheel = false;
};

class Gl4GuiWindowTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        MountVfsDirectory(TOLLBECK_SOURCE_DIR "/data/game");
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
        ResetGuiTestScale();
        Gl4SwapChainTest::TearDown();
    }

    std::vector<SGl4Pixel> Draw()
    {
        return DrawAndReadWindow([this](CGfxRenderContext*) { context->Render(); });
    }

    static bool IsRed(const std::vector<SGl4Pixel>& window, int x, int y)
    {
        const SGl4Pixel& pixel = window[size_t(y) * kGl4TestWindowWidth + x];
        return pixel.r > 200 && pixel.g < 50 && pixel.b < 50;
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

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmGuiContext* context = nullptr;
    CVlmGuiDrawer* drawer = nullptr;
};
