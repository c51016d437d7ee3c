// The OpenGL tests' window and gfx system: one 480x320 OpenGL window for the whole run, a gfx
// system on the OpenGL back end per test, and read-backs of GL objects.
#pragma once

#include "platform/wgl.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/quad_frame.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kGl4TestWindowWidth = 480;
constexpr int kGl4TestWindowHeight = 320;

// The run's OpenGL window, made on first use.
SDL_Window* GetGl4TestWindow();

// The test window's X11 id in decimal, as xdotool's --window takes it; empty without one.
std::string GetGl4TestWindowId();

// Parses the options (without the program path) into the process's command line.
void SetGl4TestCommandLine(const std::vector<std::string>& options);

// The pixels of a texture's level 0 as RGBA bytes, read on the calling thread's context.
std::vector<uint8_t> ReadTexturePixels(GLuint texture, int width, int height);

SGfxPixelBufferProperties MakeTextureProperties(uint32_t width, uint32_t height, EGfxFormat format);

// A 1x1 RGBA8 texture of the colour, for solid-coloured GUI looks; null when creation fails.
CVlmPtr<CGfxTexture> MakeSolidTexture(CGfxMasterContext* gfx, const uint8_t rgba[4]);

class CGfxRenderContext;
class CGuiCameraControlWidget;
class CGuiGfxEntityView;
class CVlmGuiContext;
class CVlmGuiWidget;

// Render thread: draws into the swap chain's back buffer over its whole size, cleared to the colour.
void BeginBackBufferFrame(CGfxRenderContext* context, CGfxSwapChain* swapChain, const float clear[4]);

// Runs the work on another thread while a task holds the gfx system's render thread; true when it
// finished there without the render thread (within seconds), false when it had to wait for it.
bool RunWhileRenderThreadIsHeld(const std::function<void()>& work);

// A gfx system on the OpenGL back end over the test window for the test's life, with the engine's
// data and the test fixtures mounted.
class Gl4Test : public VfsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    CGfxMasterContext* m_gfx = nullptr;
    CGfxGL4MasterContext* m_master = nullptr;
};

// One pixel of a window read back.
struct SGl4Pixel
{
    uint8_t r, g, b, a;
};

// Writes the pixels, rows from the top, as tests/<name> in the build folder, for a person to look at.
void SaveGl4Screenshot(const std::vector<SGl4Pixel>& pixels, int width, int height, const char* name);

// A swap chain on the test window, current on the render thread for the test's life.
class Gl4SwapChainTest : public Gl4Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame on black with what draw queues on the render thread, presented and read back as the
    // window shows it; width and height are the window's.
    std::vector<SGl4Pixel> DrawAndReadWindow(const std::function<void(CGfxRenderContext*)>& draw,
                                             int width = kGl4TestWindowWidth,
                                             int height = kGl4TestWindowHeight);
    // A host's frame of the entity views: the process's GUI updatable registry renders them, then
    // the back buffer is bound again and the GUI context drawn on black.
    std::vector<SGl4Pixel> DrawEntityViewFrame(CVlmGuiContext* context);
    // Reads the GUI folder and makes the file's "root", whose child "view" is a camera control
    // widget drawing an entity view; fails the test when any of them is missing.
    void LoadEntityView(CVlmGuiContext* context, const char* folder, const char* file, CVlmGuiWidget*& root,
                        CGuiCameraControlWidget*& widget, CGuiGfxEntityView*& view);

    CVlmPtr<CGfxSwapChain> m_swapChain;
};
