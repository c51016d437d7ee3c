/*
 * Shared set-up for the OpenGL 4 tests: one SDL window serves the whole test process, while the
 * fixtures create the graphics system anew for each test and destroy it afterwards. Gl4Test mounts
 * the data folders and creates the master context, and Gl4SwapChainTest adds a swap chain on the
 * window. Drawing is posted to the render thread and waited for, then presented, and the pixels
 * are read back from the window for comparison or for a PNG. The remaining helpers build small
 * textures, read them back and check that work does not depend on the render thread.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "tests/test_paths.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <FreeImage.h>
#include <SDL2/SDL_syswm.h>

#include <chrono>
#include <future>
#include <thread>

SDL_Window* GetGl4TestWindow()
{
    // A static initialised by a called lambda, so the window is created on first use and later
    // calls return the same one. If creation fails the null is kept as well, which the fixture's
    // SetUp checks.
    static SDL_Window* window = []
    {
        // SDL drops a click that comes within 10 ms of the window taking focus; raised at every
        // test's start, the window takes it when the server gets round to it, on a busy machine
        // just before the test's first press.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_Init(SDL_INIT_VIDEO);
        // Has to come before SDL_CreateWindow, because SDL reads the OpenGL attributes when it
        // creates the window.
        SetWglWindowAttributes();
        SDL_Window* created = SDL_CreateWindow("gl4 tests", 0, 0, kGl4TestWindowWidth, kGl4TestWindowHeight,
                                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        return created;
    }();
    return window;
}

std::string GetGl4TestWindowId()
{
    SDL_SysWMinfo info;
    // SDL compares this version with its own before filling the struct, so the query fails if it
    // is not set.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(GetGl4TestWindow(), &info))
        return {};
    // The X11 window number in decimal, a form xdotool accepts. An empty string means the query
    // failed.
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
}

void SetGl4TestCommandLine(const std::vector<std::string>& options)
{
    // The first argument stands where a program's own name goes, so the options begin at index 1.
    std::vector<std::string> arguments = {"vlm_gfx2_gl4_tests"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must not change from here until
    // the call returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    CreateCommandLine(int(argv.size()), argv.data());
}

std::vector<uint8_t> ReadTexturePixels(GLuint texture, int width, int height)
{
    // The filler makes a failed read recognisable: the pixels would come back as 0xcd and not as a
    // plausible black.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xcd);
    CGfxGL4ScopedTexture binding(GL_TEXTURE_2D, texture);
    // Rows are packed without padding, so the data fits the vector's width * height * 4 bytes
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

CVlmPtr<CGfxTexture> MakeSolidTexture(CGfxMasterContext* gfx, const uint8_t rgba[4])
{
    SGfxPixelBufferData texel;
    texel.width = texel.height = texel.depth = 1;
    texel.byteSize = 4;
    texel.data = rgba;
    return gfx->CreateTexture(
        SGfxPixelBufferProperties(1, 1, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), &texel, 1,
        SGfxTextureView(), CString());
}

SGfxPixelBufferProperties MakeTextureProperties(uint32_t width, uint32_t height, EGfxFormat format)
{
    return SGfxPixelBufferProperties(width, height, format, kGfxUsageShaderResource);
}

// Tells whether work can finish while the render thread is blocked. One task occupies that thread,
// work runs on a thread of its own, and the result is false if it has not finished within ten
// seconds. In that case it still completes after the release, before this function returns.
bool RunWhileRenderThreadIsHeld(const std::function<void()>& work)
{
    constexpr auto kPatience = std::chrono::seconds(10);
    std::promise<void> held;
    std::promise<void> release;
    // A shared_future can be copied into the task's lambda, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    CVlmPtr<CGfxTask> holder = PostRenderThreadTask(
        [&held, released]
        {
            held.set_value();
            released.wait();
        });
    // Work may start only when the render thread is really inside the holding task, or it could
    // slip in ahead of it.
    held.get_future().wait();
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread worker(
        [&]
        {
            work();
            finished.set_value();
        });
    const bool withoutRenderThread = done.wait_for(kPatience) == std::future_status::ready;
    // The release has to come before the join: a worker waiting for the render thread would
    // otherwise never end.
    release.set_value();
    worker.join();
    // The task refers to the local promise held, so it must be over before this function returns.
    holder->Wait();
    return withoutRenderThread;
}

void BeginBackBufferFrame(CGfxRenderContext* context, CGfxSwapChain* swapChain, const float clear[4])
{
    const SGfxSwapChainProperties& properties = swapChain->GetProperties();
    BeginTargetFrame(context, swapChain->GetBackBuffer(), float(properties.width), float(properties.height),
                     clear);
}

void Gl4Test::SetUp()
{
    VfsTest::SetUp();
    // Both folders are mounted and the search path refreshed before the graphics system is
    // created, so its files can be found from the start.
    MountVfsDirectory(SourcePath("/data/karvane"));
    MountVfsDirectory(SourcePath("/tests/fixtures"));
    RefreshVfsSearchPath();
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_OPENGL;
    properties.window = GetGl4TestWindow();
    ASSERT_NE(properties.window, nullptr) << SDL_GetError();
    ASSERT_TRUE(CreateBackEndMasterContext(properties));
    m_gfx = CGfxMasterContext::Get();
    m_master = CGfxGL4MasterContext::Get();
    ASSERT_NE(m_master, nullptr);
}

void Gl4Test::TearDown()
{
    DestroyGfxSystem();
    EXPECT_EQ(CGfxGL4MasterContext::Get(), nullptr);
    // Restores the default switches, so a test that changed them does not affect the next one.
    SetWglTestSwitches(SWglTestSwitches());
    VfsTest::TearDown();
}

void Gl4SwapChainTest::SetUp()
{
    Gl4Test::SetUp();
    SGfxSwapChainProperties properties;
    properties.window = GetGl4TestWindow();
    properties.width = kGl4TestWindowWidth;
    properties.height = kGl4TestWindowHeight;
    m_swapChain = m_gfx->CreateSwapChain(properties);
    ASSERT_TRUE(m_swapChain);
    // The swap chain is made current on the render thread. Waiting for the task means a test can
    // draw as soon as SetUp returns.
    CGfxSwapChain* current = m_swapChain.Get();
    PostRenderContextTask([current](CGfxRenderContext* context) { context->SetCurrentSwapChain(current); })
        ->Wait();
}

std::vector<SGl4Pixel>
Gl4SwapChainTest::DrawAndReadWindow(const std::function<void(CGfxRenderContext*)>& draw, int width,
                                    int height)
{
    CGfxSwapChain* swapChain = m_swapChain.Get();
    // The wait is needed because the task captures locals and the draw callback by reference. It
    // also puts the drawing before the present, which in turn must come before the window is read.
    PostRenderContextTask(
        [&](CGfxRenderContext* renderContext)
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            BeginBackBufferFrame(renderContext, swapChain, black);
            draw(renderContext);
        })
        ->Wait();
    EXPECT_TRUE(PresentSwapChain(swapChain));
    std::vector<SGl4Pixel> pixels(size_t(width) * height);
    EXPECT_TRUE(ReadWindowPixels(GetWindowDC(GetGl4TestWindow()), width, height,
                                 reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

void Gl4SwapChainTest::TearDown()
{
    // The render context lets go of the swap chain before the pointer is reset, and the swap chain
    // goes before the graphics system that created it.
    PostRenderContextTask([](CGfxRenderContext* context) { context->SetCurrentSwapChain(nullptr); })->Wait();
    m_swapChain.Reset();
    Gl4Test::TearDown();
}

void SaveGl4Screenshot(const std::vector<SGl4Pixel>& pixels, int width, int height, const char* name)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x)
        {
            const SGl4Pixel& p = pixels[size_t(y) * width + x];
            // The FI_RGBA constants give each channel's place within a pixel, which depends on the
            // platform. Alpha is dropped, as the bitmap has 24 bits per pixel.
            row[x * 3 + FI_RGBA_RED] = p.r;
            row[x * 3 + FI_RGBA_GREEN] = p.g;
            row[x * 3 + FI_RGBA_BLUE] = p.b;
        }
    }
    FreeImage_Save(FIF_PNG, bitmap, (std::string(BuildPath("/tests/")) + name).c_str());
    FreeImage_Unload(bitmap);
}

std::vector<SGl4Pixel> Gl4SwapChainTest::DrawEntityViewFrame(CVlmGuiContext* context)
{
    CGfxSwapChain* swapChain = m_swapChain.Get();
    return DrawAndReadWindow(
        [&](CGfxRenderContext* renderContext)
        {
            // The updates run first because they may draw into targets of their own. The back
            // buffer frame is then begun again, so that the GUI lands in the window on a cleared
            // background.
            g_guiUpdatableRegistry->UpdateAll(renderContext);
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            BeginBackBufferFrame(renderContext, swapChain, black);
            context->DrawAll();
        });
}

// Loads a GUI folder, creates the root widget from a file and hands back the camera widget and its
// entity view. A failed ASSERT leaves only this function, so the output pointers after that point
// are not set and the caller has to check for failure before using them.
void Gl4SwapChainTest::LoadEntityView(CVlmGuiContext* context, const char* folder, const char* file,
                                      CVlmGuiWidget*& root, CGuiCameraControlWidget*& widget,
                                      CGuiGfxEntityView*& view)
{
    LoadGuiFolder(context, true, folder, {});
    root = context->GetFactory().CreateWidgetFromFile(file, "root", nullptr);
    ASSERT_NE(root, nullptr);
    widget = root->FindChild<CGuiCameraControlWidget>("view");
    ASSERT_NE(widget, nullptr);
    view = dynamic_cast<CGuiGfxEntityView*>(widget->GetGfxType());
    ASSERT_NE(view, nullptr);
}
