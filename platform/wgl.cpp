/*
 * Carries WGL calls over to GLX on the X11 display of an SDL window. GetWindowDC hands out the
 * handle that the format, context, swap and capture calls start from. Both ways of making a
 * context meet in NewContext, which takes the configuration from the window's visual and leaves
 * the GLX call to CreateGlxContext; wglShareLists goes through the latter again. Requests whose X
 * errors must not end the process run inside a CXErrorTrap, one at a time. The current context is
 * recorded per thread, while the device contexts and the test switches belong to the whole
 * process.
 */
#include "platform/wgl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// GLX_ARB_create_context, declared here so no GLX extension header is needed.
#ifndef GLX_CONTEXT_FLAGS_ARB
#define GLX_CONTEXT_FLAGS_ARB 0x2094
#endif

// Borrows SDL's display connection and window and closes neither. GetWindowDC keeps one of these
// for each pair of display and window.
struct SWglDeviceContext
{
    Display* display = nullptr;
    ::Window window = 0;
};

// Keeps what wglShareLists needs to make the GLX context a second time: the display, the
// configuration and the attributes.
struct SWglRenderContext
{
    Display* display = nullptr;
    // Null when no configuration matches the window's visual; CreateGlxContext then refuses.
    GLXFBConfig config = nullptr;
    GLXContext context = nullptr;
    // Made through wglCreateContextAttribsARB with these attributes (ending in 0), else empty.
    std::vector<int> attributes;
};

namespace
{

using GlxCreateContextAttribsProc = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using GlxSwapIntervalExtProc = void (*)(Display*, GLXDrawable, int);
using GlxSwapIntervalMesaProc = int (*)(unsigned);

// Guards s_deviceContexts alone.
std::mutex s_mutex;
// Held by pointer, so that a handle given out stays valid when the vector grows.
std::vector<std::unique_ptr<SWglDeviceContext>> s_deviceContexts;
SWglTestSwitches s_switches;
std::atomic<int> s_swapIntervalCalls{0};

// What wglMakeCurrent last bound on this thread. A context made current by calling GLX directly
// does not show here.
thread_local HDC t_currentDC = nullptr;
thread_local HGLRC t_currentContext = nullptr;

// X errors of a failed creation would end the process through Xlib's default handler; while a
// creation runs they are counted instead. One creation at a time, as the handler is process-wide.
std::mutex s_errorTrapMutex;
std::atomic<int> s_trappedErrors{0};

int CountXError(Display*, XErrorEvent*)
{
    ++s_trappedErrors;
    return 0;
}

// The lock is the first member, so it is taken before the count is reset and the handler replaced,
// and released only after the destructor has put the old handler back. The mutex is not recursive:
// code that runs under a trap must not open another on the same thread.
class CXErrorTrap
{
public:
    explicit CXErrorTrap(Display* display) : m_lock(s_errorTrapMutex), m_display(display)
    {
        s_trappedErrors = 0;
        m_previous = XSetErrorHandler(&CountXError);
    }
    ~CXErrorTrap() { XSetErrorHandler(m_previous); }
    // Waits for the server's answers, then tells whether any was an error.
    bool Failed()
    {
        // Xlib sends requests in batches and errors come back later, so without this round trip a
        // failure could arrive after the trap has gone.
        XSync(m_display, False);
        return s_trappedErrors != 0;
    }

private:
    std::lock_guard<std::mutex> m_lock;
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

int GetConfigAttribute(Display* display, GLXFBConfig config, int attribute)
{
    // Stays 0 when the query fails, which callers read as "does not have it".
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// The index (from 1) of a configuration in the display's list, or 0.
int GetPixelFormatIndex(Display* display, GLXFBConfig config)
{
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    int index = 0;
    for (int i = 0; i < count && !index; ++i)
        if (configs[i] == config)
            index = i + 1;
    // Frees the array only; the configurations in it belong to the display and stay usable.
    if (configs)
        XFree(configs);
    return index;
}

// GLX sorts the matches best first, so the first one is taken and turned into its position in the
// full list, the numbering GetPixelFormat uses too. No match gives 0.
int ChooseFirstPixelFormat(Display* display, const std::vector<int>& attributes)
{
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes.data(), &count);
    const int index = count > 0 ? GetPixelFormatIndex(display, configs[0]) : 0;
    if (configs)
        XFree(configs);
    return index;
}

// The configuration of the window's own visual, preferring double buffering without multisampling.
GLXFBConfig GetWindowConfig(HDC dc)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dc->display, dc->window, &attributes) || !attributes.visual)
        return nullptr;
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dc->display, DefaultScreen(dc->display), &count);
    GLXFBConfig best = nullptr;
    // Below the lowest score, so that even a single-buffered, multisampled configuration is taken
    // when the visual offers nothing else.
    int bestScore = -1;
    for (int i = 0; i < count; ++i)
    {
        if (VisualID(GetConfigAttribute(dc->display, configs[i], GLX_VISUAL_ID)) != visual)
            continue;
        // Double buffering outweighs the absence of multisampling: both give 3, double buffering
        // alone 2, no multisampling alone 1. On a tie the earlier configuration stays.
        const int score = 2 * GetConfigAttribute(dc->display, configs[i], GLX_DOUBLEBUFFER) +
                          (GetConfigAttribute(dc->display, configs[i], GLX_SAMPLES) == 0);
        if (score > bestScore)
        {
            best = configs[i];
            bestScore = score;
        }
    }
    if (configs)
        XFree(configs);
    return best;
}

// Fills context->context from the stored configuration and attributes. An empty attribute list
// means the plain GLX call; otherwise the ARB entry point is needed, and without it the context
// stays as it was. Callers therefore pass a context whose GLX handle is null.
bool CreateGlxContext(HGLRC context, GLXContext share)
{
    if (s_switches.failContextCreation || !context->config)
        return false;
    CXErrorTrap trap(context->display);
    if (context->attributes.empty())
        context->context = glXCreateNewContext(context->display, context->config, GLX_RGBA_TYPE, share, True);
    else
    {
        auto create = reinterpret_cast<GlxCreateContextAttribsProc>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (create)
            context->context =
                create(context->display, context->config, share, True, context->attributes.data());
    }
    // A handle may come back although the server reported an error, so the handle alone does not
    // prove success.
    if (trap.Failed() && context->context)
    {
        glXDestroyContext(context->display, context->context);
        context->context = nullptr;
    }
    return context->context != nullptr;
}

// The new object is owned here until the GLX context exists, so a failure frees it. On success the
// caller owns it and gives it back through wglDeleteContext.
HGLRC NewContext(HDC dc, HGLRC share, std::vector<int> attributes)
{
    if (!dc)
        return nullptr;
    auto context = std::make_unique<SWglRenderContext>();
    context->display = dc->display;
    context->config = GetWindowConfig(dc);
    context->attributes = std::move(attributes);
    if (!CreateGlxContext(context.get(), share ? share->context : nullptr))
        return nullptr;
    return context.release();
}

// Translates the WGL attribute pairs, ended by a 0, into a GLX list. An unknown attribute or a
// pixel type other than RGBA fails the call. Finding no match does not: the result is then true
// with a count of 0, so callers must check the count. At most one format is returned, whatever
// maxFormats allows, and the float attributes are ignored.
bool ChoosePixelFormatARB(HDC dc, const int* intAttributes, const float*, unsigned maxFormats, int* formats,
                          unsigned* formatCount)
{
    if (formatCount)
        *formatCount = 0;
    if (!dc)
        return false;
    std::vector<int> glx = {GLX_RENDER_TYPE, GLX_RGBA_BIT};
    for (const int* a = intAttributes; a && a[0]; a += 2)
    {
        const int value = a[1];
        switch (a[0])
        {
        case WGL_DRAW_TO_WINDOW_ARB:
            if (value)
                glx.insert(glx.end(), {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT});
            break;
        case WGL_SUPPORT_OPENGL_ARB: // every GLX configuration does
            break;
        case WGL_DOUBLE_BUFFER_ARB:
            glx.insert(glx.end(), {GLX_DOUBLEBUFFER, value ? True : False});
            break;
        case WGL_PIXEL_TYPE_ARB:
            if (value != WGL_TYPE_RGBA_ARB)
                return false;
            break;
        case WGL_ACCELERATION_ARB:
            if (value == WGL_FULL_ACCELERATION_ARB)
                glx.insert(glx.end(), {GLX_CONFIG_CAVEAT, GLX_NONE});
            break;
        case WGL_COLOR_BITS_ARB:
            // WGL gives the color bits as a total, GLX wants them per channel: 24 asks for at
            // least 8 each.
            glx.insert(glx.end(),
                       {GLX_RED_SIZE, value / 3, GLX_GREEN_SIZE, value / 3, GLX_BLUE_SIZE, value / 3});
            break;
        case WGL_ALPHA_BITS_ARB:
            glx.insert(glx.end(), {GLX_ALPHA_SIZE, value});
            break;
        case WGL_DEPTH_BITS_ARB:
            glx.insert(glx.end(), {GLX_DEPTH_SIZE, value});
            break;
        case WGL_STENCIL_BITS_ARB:
            glx.insert(glx.end(), {GLX_STENCIL_SIZE, value});
            break;
        default:
            return false;
        }
    }
    glx.push_back(None);
    const int index = ChooseFirstPixelFormat(dc->display, glx);
    if (index && maxFormats > 0 && formats)
    {
        formats[0] = index;
        if (formatCount)
            *formatCount = 1;
    }
    return true;
}

HGLRC CreateContextAttribsARB(HDC dc, HGLRC share, const int* attributes)
{
    std::vector<int> list;
    for (const int* a = attributes; a && a[0]; a += 2)
    {
        // The ARB attribute numbers are GLX's as well.
        list.push_back(a[0] == WGL_CONTEXT_FLAGS_ARB ? GLX_CONTEXT_FLAGS_ARB : a[0]);
        list.push_back(a[1]);
    }
    // Also keeps the list from being empty when no attributes were passed, so CreateGlxContext
    // still takes the ARB path.
    list.push_back(None);
    return NewContext(dc, share, std::move(list));
}

// Tries the EXT entry point, which names the drawable and reports errors through X, then the MESA
// one, which returns 0 on success. Fails when the thread has no current drawable or the interval
// is negative.
bool SwapIntervalEXT(int interval)
{
    // Counted before any check, so refused calls are included.
    ++s_swapIntervalCalls;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable || interval < 0)
        return false;
    if (auto ext = reinterpret_cast<GlxSwapIntervalExtProc>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
    {
        CXErrorTrap trap(display);
        ext(display, drawable, interval);
        return !trap.Failed();
    }
    auto mesa = reinterpret_cast<GlxSwapIntervalMesaProc>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    return mesa && mesa(unsigned(interval)) == 0;
}

} // namespace

HDC GetWindowDC(SDL_Window* window)
{
    if (!window)
        return nullptr;
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the structure the caller was built with, so
    // it must be set before the call.
    info.version.major = 2;
    info.version.minor = 0;
    info.version.patch = 4;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    // Asking again for the same window returns the same handle.
    for (const auto& dc : s_deviceContexts)
        if (dc->display == info.info.x11.display && dc->window == info.info.x11.window)
            return dc.get();
    auto dc = std::make_unique<SWglDeviceContext>();
    dc->display = info.info.x11.display;
    dc->window = info.info.x11.window;
    s_deviceContexts.push_back(std::move(dc));
    return s_deviceContexts.back().get();
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (!dc || !descriptor || descriptor->iPixelType != PFD_TYPE_RGBA)
        return 0;
    // From 24 bits up each channel asks for 8, so a 32-bit descriptor does not ask for 10; 16 bits
    // give 5.
    const int channel = descriptor->cColorBits >= 24 ? 8 : descriptor->cColorBits / 3;
    std::vector<int> glx = {GLX_RENDER_TYPE,  GLX_RGBA_BIT,
                            GLX_RED_SIZE,     channel,
                            GLX_GREEN_SIZE,   channel,
                            GLX_BLUE_SIZE,    channel,
                            GLX_ALPHA_SIZE,   descriptor->cAlphaBits,
                            GLX_DEPTH_SIZE,   descriptor->cDepthBits,
                            GLX_STENCIL_SIZE, descriptor->cStencilBits,
                            GLX_DOUBLEBUFFER, (descriptor->dwFlags & PFD_DOUBLEBUFFER) ? True : False};
    if (descriptor->dwFlags & PFD_DRAW_TO_WINDOW)
        glx.insert(glx.end(), {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT});
    glx.push_back(None);
    return ChooseFirstPixelFormat(dc->display, glx);
}

int GetPixelFormat(HDC dc)
{
    if (!dc)
        return 0;
    GLXFBConfig config = GetWindowConfig(dc);
    return config ? GetPixelFormatIndex(dc->display, config) : 0;
}

bool SetPixelFormat(HDC dc, int, const PIXELFORMATDESCRIPTOR*)
{
    return dc && GetWindowConfig(dc) != nullptr;
}

// True says only that the swap was requested, as glXSwapBuffers returns no result.
bool SwapBuffers(HDC dc)
{
    if (!dc)
        return false;
    glXSwapBuffers(dc->display, dc->window);
    return true;
}

HGLRC wglCreateContext(HDC dc)
{
    return NewContext(dc, nullptr, {});
}

bool wglDeleteContext(HGLRC context)
{
    if (!context)
        return false;
    // Released first, so that this thread's record does not keep pointing at the deleted object.
    // Only the calling thread is looked at.
    if (t_currentContext == context)
        wglMakeCurrent(nullptr, nullptr);
    if (context->context)
        glXDestroyContext(context->display, context->context);
    delete context;
    return true;
}

bool wglMakeCurrent(HDC dc, HGLRC context)
{
    if (!context)
    {
        Display* display = glXGetCurrentDisplay();
        // Having nothing current counts as released.
        const bool released = !display || glXMakeCurrent(display, None, nullptr);
        t_currentDC = nullptr;
        t_currentContext = nullptr;
        return released;
    }
    // On failure the records keep the previous pair.
    if (!dc || !glXMakeCurrent(dc->display, dc->window, context->context))
        return false;
    t_currentDC = dc;
    t_currentContext = context;
    return true;
}

HGLRC wglGetCurrentContext()
{
    return t_currentContext;
}

HDC wglGetCurrentDC()
{
    return t_currentDC;
}

bool wglShareLists(HGLRC first, HGLRC second)
{
    if (!first || !second || s_switches.failShareLists)
        return false;
    // GLX shares only at creation: the still empty second context is made again with the partner.
    GLXContext old = second->context;
    // Cleared so that a creation that never reaches GLX cannot pass the old handle off as a new
    // one, which would then be destroyed below.
    second->context = nullptr;
    if (!CreateGlxContext(second, first->context))
    {
        // After a failure the second context works on as before, unshared.
        second->context = old;
        return false;
    }
    if (old)
        glXDestroyContext(second->display, old);
    return true;
}

bool ReadWindowPixels(HDC dc, int width, int height, uint8_t* rgba)
{
    if (!dc || width <= 0 || height <= 0 || !rgba)
        return false;
    // Flushes out errors of earlier requests before the trap is set, so that they are not taken
    // for a failed capture.
    XSync(dc->display, False);
    CXErrorTrap trap(dc->display);
    XImage* image =
        XGetImage(dc->display, dc->window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (trap.Failed() || !image)
    {
        if (image)
            XDestroyImage(image);
        return false;
    }
    // The shift of a channel mask's lowest bit, so any TrueColor layout reads as 8-bit channels.
    const auto channel = [](unsigned long pixel, unsigned long mask)
    {
        if (!mask)
            return uint8_t(0);
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        // The channel's largest value, used to stretch it to 0..255. With a red mask of 0xF800 the
        // shift is 11 and the maximum 31, so a stored 16 becomes 16 * 255 / 31 = 131.
        const unsigned long maximum = mask >> shift;
        return uint8_t(((pixel & mask) >> shift) * 255 / maximum);
    };
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = rgba + (size_t(y) * width + x) * 4;
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
            // The window's pixels are reported as opaque.
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return true;
}

// The switches act on the lookup only: a pointer fetched earlier keeps working after its name is
// hidden.
void* wglGetProcAddress(const char* name)
{
    if (!name)
        return nullptr;
    const std::string_view requested(name);
    if (requested == "wglChoosePixelFormatARB" && !s_switches.hideChoosePixelFormatARB)
        return reinterpret_cast<void*>(&ChoosePixelFormatARB);
    if (requested == "wglCreateContextAttribsARB" && !s_switches.hideCreateContextAttribsARB)
        return reinterpret_cast<void*>(&CreateContextAttribsARB);
    if (requested == "wglSwapIntervalEXT" && !s_switches.hideSwapIntervalEXT)
        return reinterpret_cast<void*>(&SwapIntervalEXT);
    return nullptr;
}

void SetWglWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Replaces the whole set, so passing a default-constructed one turns every switch off again.
void SetWglTestSwitches(const SWglTestSwitches& switches)
{
    s_switches = switches;
}

int GetWglSwapIntervalCallCount()
{
    return s_swapIntervalCalls;
}
