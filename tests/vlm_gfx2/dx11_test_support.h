// Shared set-up of the Direct3D 11 back-end tests: the stand-in reset to one adapter, a gfx system
// on the Direct3D 11 back end, and look-ups in the stand-in's call log.
#pragma once

#include "platform/d3d11/d3d11_standin.h"
#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

inline SD3D11StandInAdapter MakeAdapter(const wchar_t* name, UINT vendor, UINT deviceId = 1)
{
    SD3D11StandInAdapter adapter;
    adapter.description = name;
    adapter.vendorId = vendor;
    adapter.deviceId = deviceId;
    return adapter;
}

// The call-log lines that contain text.
inline std::vector<std::string> CallsContaining(const char* text)
{
    std::vector<std::string> lines;
    for (const std::string& line : GetD3D11CallLog())
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A hidden 480x320 window with the X11 handle a swap chain presents to; null, with the reason,
// where there is none. Run such tests under a display (ctest starts them under xvfb-run).
inline SDL_Window* CreateDX11TestWindow(std::string& reason)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        reason = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("dx11", 0, 0, 480, 320, SDL_WINDOW_HIDDEN);
    if (window && GetWindowHandle(window))
        return window;
    reason = window ? "no X11 window" : SDL_GetError();
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
}

inline void DestroyDX11TestWindow(SDL_Window* window)
{
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A gfx system on the Direct3D 11 back end over the stand-in, for the length of a test.
class DX11SystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetD3D11StandIn();
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_DX11;
        ASSERT_TRUE(CreateBackEndMasterContext(properties));
        master = CGfxDX11MasterContext::Get();
        ASSERT_NE(master, nullptr);
        ClearD3D11CallLog();
    }
    void TearDown() override
    {
        DestroyGfxSystem();
        EXPECT_EQ(CGfxDX11MasterContext::Get(), nullptr);
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
    }

    CGfxMasterContextInterface* BackEnd() const { return master; }

    CGfxDX11MasterContext* master = nullptr;
};
