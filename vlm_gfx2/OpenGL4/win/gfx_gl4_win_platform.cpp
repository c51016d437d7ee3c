#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_debug.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <mutex>
#include <vector>

const PIXELFORMATDESCRIPTOR kGfxGL4PixelFormatDescriptor = {
    sizeof(PIXELFORMATDESCRIPTOR),
    1,
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA,
    32, // colour bits
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    24, // depth bits
    8,  // stencil bits
    0,
    PFD_MAIN_PLANE,
    0,
    0,
    0,
    0,
};

namespace
{

constexpr int kDetectWindowSize = 32;

const int kPixelFormatAttributes[] = {
    WGL_DRAW_TO_WINDOW_ARB,
    1,
    WGL_SUPPORT_OPENGL_ARB,
    1,
    WGL_DOUBLE_BUFFER_ARB,
    1,
    WGL_PIXEL_TYPE_ARB,
    WGL_TYPE_RGBA_ARB,
    WGL_ACCELERATION_ARB,
    WGL_FULL_ACCELERATION_ARB,
    WGL_COLOR_BITS_ARB,
    24,
    WGL_ALPHA_BITS_ARB,
    8,
    WGL_DEPTH_BITS_ARB,
    24,
    WGL_STENCIL_BITS_ARB,
    8,
    0,
};

// Made when a thread first needs a context of its own (most runs never do), sharing with the
// master's context.
std::mutex s_shareMutex;
HGLRC s_shareContext = nullptr;
bool s_shareContextTried = false;
thread_local SGfxGL4Context* t_currentContext = nullptr;
// The thread's own context for creating resources, and the share context it shares with.
thread_local SGfxGL4Context* t_workerContext = nullptr;
thread_local HGLRC t_workerShare = nullptr;

// Contexts that live until the process ends: the share contexts and those of worker threads. Never
// destroyed, so they outlive every static destructor that could still use them.
std::mutex s_keptMutex;
std::vector<SGfxGL4Context*>* s_keptContexts = new std::vector<SGfxGL4Context*>;

void KeepContext(SGfxGL4Context* context)
{
    std::lock_guard<std::mutex> lock(s_keptMutex);
    s_keptContexts->push_back(context);
}

bool s_glewReady = false;

} // namespace

void InitGlewOnce()
{
    // GLEW's entry points belong to the process, not to one context: every context here is made on
    // the same display with the window's format, so the first successful load serves them all.
    if (s_glewReady)
        return;
    if (glewInit() != GLEW_OK)
        VLM_LOG_ERROR("GLEW init failed");
    else
        s_glewReady = true;
}

int CreateGLDetectWindow()
{
    SDL_Window* window = SDL_CreateWindow("VlmDetectWindow", 0, 0, kDetectWindowSize, kDetectWindowSize,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return -1;
    HDC dc = GetWindowDC(window);
    const int chosen = ChoosePixelFormat(dc, &kGfxGL4PixelFormatDescriptor);
    SetPixelFormat(dc, chosen, &kGfxGL4PixelFormatDescriptor);
    HGLRC context = wglCreateContext(dc);
    // The ARB entry point needs a current context; GLEW is loaded with the master's own.
    wglMakeCurrent(dc, context);

    int result = -1;
    auto choose =
        reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    if (choose)
    {
        int format = 0;
        unsigned count = 0;
        if (choose(dc, kPixelFormatAttributes, nullptr, 1, &format, &count) && count >= 1)
            result = format;
    }
    wglDeleteContext(context);
    SDL_DestroyWindow(window);
    return result;
}

HGLRC CreateGLContext(HDC deviceContext, HGLRC share)
{
    if (auto createAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            wglGetProcAddress("wglCreateContextAttribsARB")))
    {
        // No version and no profile: the driver's most capable context.
        int attributes[3] = {0, 0, 0};
        if (HasGfxDebugOption())
        {
            attributes[0] = WGL_CONTEXT_FLAGS_ARB;
            attributes[1] = WGL_CONTEXT_DEBUG_BIT_ARB;
        }
        if (HGLRC context = createAttribs(deviceContext, share, attributes))
            return context;
    }
    HGLRC context = wglCreateContext(deviceContext);
    if (context && share && !wglShareLists(share, context))
        VLM_LOG_ERROR("Failed sharing OpenGL resources");
    return context;
}

SGfxGL4Context* CreateWindowGLContext(SDL_Window* window, bool shared)
{
    HDC dc = GetWindowDC(window);
    HGLRC context = nullptr;
    if (shared)
    {
        std::lock_guard<std::mutex> lock(s_shareMutex);
        context = CreateGLContext(dc, s_shareContext);
    }
    else
    {
        // A window made for OpenGL has its format already (SDL chose it from the same attributes),
        // and a window's format is set once: the detect window is asked only for one without.
        if (!GetPixelFormat(dc))
        {
            const int format = CreateGLDetectWindow();
            if (format != -1)
                SetPixelFormat(dc, format, &kGfxGL4PixelFormatDescriptor);
        }
        context = CreateGLContext(dc, nullptr);
        {
            std::lock_guard<std::mutex> lock(s_shareMutex);
            s_shareContext = nullptr;
            s_shareContextTried = false;
        }
        wglMakeCurrent(dc, context);
        InitGlewOnce();
        wglMakeCurrent(nullptr, nullptr);
    }
    return new SGfxGL4Context{false, context, dc};
}

bool MakeGLContextCurrent(SGfxGL4Context* context)
{
    if (t_currentContext)
        t_currentContext->current = false;
    t_currentContext = context;
    if (!context)
        return wglMakeCurrent(nullptr, nullptr);
    const bool made = wglMakeCurrent(context->deviceContext, context->renderContext);
    context->current = true;
    return made;
}

SGfxGL4Context* GetCurrentGLContext()
{
    return t_currentContext;
}

void EnsureGLContextCurrent(CGfxGL4MasterContext* master)
{
    if (t_currentContext || !master)
        return;
    // One per thread and share group, so a thread that keeps letting go of its context does not
    // make a new one each time.
    HGLRC share = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_shareMutex);
        if (!s_shareContextTried && master->GetContext())
        {
            const SGfxGL4Context* main = master->GetContext();
            s_shareContext = CreateGLContext(main->deviceContext, main->renderContext);
            s_shareContextTried = true;
            if (s_shareContext)
                KeepContext(new SGfxGL4Context{false, s_shareContext, main->deviceContext});
        }
        share = s_shareContext;
    }
    if (!t_workerContext || t_workerShare != share)
    {
        t_workerContext = CreateWindowGLContext(master->GetWindow(), true);
        t_workerShare = share;
        KeepContext(t_workerContext);
        EnableGLDebugOutput(t_workerContext);
    }
    MakeGLContextCurrent(t_workerContext);
}

void SetGLSwapInterval(bool on)
{
    auto swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
    if (!swapInterval || !swapInterval(on ? 1 : 0))
        VLM_LOG_ERROR("wglSwapIntervalEXT failed");
}
