/*
 * Opens and closes the application window through SDL and passes what happens to it on to
 * listeners. Each Tick empties the window's input buffer and pumps SDL events into the window and
 * the program's input devices. Create and Destroy also keep two outside references in step with
 * the window: the crash handler's capture object and the window holder's handle. A swap chain is
 * made current by a task posted to the render context, not directly.
 */
#include "karvanelib/application_window.h"

#include "karvanelib/vlm_system.h"
#include "platform/wgl.h"
#include "platform/window_capture.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_crashreport2/vlm_crashreport.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_window.h"
#include "vlm_input/vlminput.h"

#include <SDL2/SDL.h>

#include <cstdint>

namespace
{
// Icons are read whole into this much inline room; larger files spill to the heap.
constexpr int kIconInlineBytes = 64 * 1024;
// SDL_RWFromConstMem takes the length as an int, so a file of this size or more is refused before
// it is read.
constexpr std::int64_t kMaxIconBytes = INT32_MAX;

// No program at all counts as no video, which turns Create and SetIcon into no-ops.
bool HasVideo()
{
    const CVlmProgram* program = GetProgram();
    return program && program->HasVideo();
}

// The application window as the crash handler captures it: the window made last, while it exists.
class CCrashWindow : public ICrashWindowCapture
{
public:
    bool GetClientMousePosition(int& x, int& y) override { return window && GetLastMousePosition(x, y); }
    bool CaptureClientArea(SWindowImage& image) override
    {
        return CaptureWindowClientArea(window, image.width, image.height, image.pixels);
    }
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument.
    void GiveUpDisplay() override { ::GiveUpDisplay(displaySocket); }

    SDL_Window* window = nullptr;
    int displaySocket = -1;
};

// One object shared by all windows. A later Create overwrites it, and Destroy resets it only if it
// still names the window being destroyed.
CCrashWindow g_crashWindow;
} // namespace

// Only asks: the window stays open unless a listener acts on it.
void CVlmApplicationWindow::RequestClose()
{
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnCloseRequested();
}

void CVlmApplicationWindow::OnInputEvent(const SVlmInputEvent& event)
{
    // Events gather in order of arrival until the next Tick clears them.
    m_inputEvents.Append(event);
}

void CVlmApplicationWindow::OnAltTab()
{
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnAltTab();
}

void CVlmApplicationWindow::OnMinimizeShortcut()
{
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnMinimizeShortcut();
}

void CVlmApplicationWindow::OnResize(int width, int height)
{
    // The description and the redraw flag are updated first, so listeners already see the new size
    // there.
    m_desc.width = width;
    m_desc.height = height;
    m_redrawRequested = true;
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnWindowResized(width, height);
}

void CVlmApplicationWindow::OnToggleFullscreen()
{
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnToggleFullscreen();
}

void CVlmApplicationWindow::OnFocusChanged(bool focused)
{
    m_redrawRequested = true;
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnFocusChanged(focused);
}

void CVlmApplicationWindow::OnClose()
{
    // The window goes first, so listeners must not expect a usable one when they are told.
    Destroy();
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnWindowClosed();
}

CVlmApplicationWindowSDL::~CVlmApplicationWindowSDL()
{
    Destroy();
}

void CVlmApplicationWindowSDL::Create()
{
    if (!HasVideo())
        return;
    // Calling Create again replaces the window. Destroy clears the holder only if it held this
    // window; here it is cleared in either case.
    if (m_window)
    {
        Destroy();
        EnsureWindowHolder()->SetHandle(nullptr);
    }
    SDL_Event event;
    // Throws away everything queued so far, input included, so events meant for an earlier window
    // do not reach the new one.
    while (SDL_PollEvent(&event))
    {
    }

    Uint32 flags = SDL_WINDOW_SHOWN;
    if (m_desc.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    // SDL reads GL attributes while it creates the window, so these and the stencil size below
    // must be set before SDL_CreateWindow.
    if (m_desc.opengl)
    {
        flags |= SDL_WINDOW_OPENGL;
        SetWglWindowAttributes();
    }
    if (m_desc.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    else
    {
        SDL_DisplayMode mode;
        // SDL returns 0 on success. A 1280 x 720 request on a 1920 x 1080 desktop then becomes
        // 1920 x 1080, written back to the description; if the query fails, the window keeps its
        // frame and requested size.
        if (m_desc.borderless && SDL_GetDesktopDisplayMode(m_desc.display, &mode) == 0)
        {
            flags |= SDL_WINDOW_BORDERLESS;
            m_desc.width = mode.w;
            m_desc.height = mode.h;
        }
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    // The macro packs the display index into an unsigned marker value, hence the cast; the same
    // value centres both axes.
    const int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(m_desc.display));
    m_window = SDL_CreateWindow(m_desc.title.c_str(), centred, centred, m_desc.width, m_desc.height, flags);
    SDL_GL_SetSwapInterval(1);
    // A game that crashes from here on leaves a screenshot of this window in its crash folder.
    if (m_window)
    {
        // Filled in completely before it is handed to the crash handler; Destroy withdraws it
        // before clearing the fields.
        g_crashWindow.window = m_window;
        g_crashWindow.displaySocket = GetWindowDisplaySocket(m_window);
        SetCrashWindowCapture(&g_crashWindow);
    }
}

void CVlmApplicationWindowSDL::Destroy()
{
    if (!m_window)
        return;
    // The holder must not hand out a window that is gone.
    CVlmWindow* holder = EnsureWindowHolder();
    // Another window may have taken the holder since, and its handle must stay.
    if (holder->GetHandle() == m_window)
        holder->SetHandle(nullptr);
    if (g_crashWindow.window == m_window)
    {
        SetCrashWindowCapture(nullptr);
        g_crashWindow.window = nullptr;
        g_crashWindow.displaySocket = -1;
    }
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

// Takes a BMP from the virtual file system. Whatever fails on the way, the window silently keeps
// the icon it had.
void CVlmApplicationWindowSDL::SetIcon(const CString& path)
{
    if (!HasVideo() || !m_window || path.empty() || !VfsFileExists(path))
        return;
    CVfsFile file(path, VFS_OPEN_READ);
    if (!file.IsOpen() || GetVfsFileLength(file.GetHandle()) >= kMaxIconBytes)
        return;
    CVlmHybridArray<char, kIconInlineBytes> bytes;
    if (!file.ReadAll(bytes) || bytes.IsEmpty())
        return;
    // The stream reads straight from the array, which must live until the load ends. The final 1
    // makes SDL close the stream itself, even when loading fails.
    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.GetData(), bytes.GetSize()), 1);
    if (!icon)
        return;
    SDL_SetWindowIcon(m_window, icon);
    // SDL keeps its own copy of the icon, so the surface can be freed at once.
    SDL_FreeSurface(icon);
}

void PostCurrentSwapChain(CGfxSwapChain* swapChain)
{
    // Captured by value, so the task carries its own CVlmPtr to the chain until it runs, not a
    // bare pointer.
    const CVlmPtr<CGfxSwapChain> target(swapChain);
    PostRenderContextTask(
        [target](CGfxRenderContext* context)
        {
            if (context)
                context->SetCurrentSwapChain(target.Get());
        });
}

void CVlmWindowRunner::Tick(double)
{
    // Comes before the early return, so even a tick that pumps nothing leaves no old events
    // behind. Readers must take the events before the next Tick.
    m_window->GetInputEvents().Clear();
    CVlmProgram* program = GetProgram();
    CVlmEvents* events = GetSdlEventSource();
    if (!program || !events)
        return;
    events->Pump(m_window, program->GetMouse(), program->GetKeyBoard(), program->GetTouchDevice(),
                 program->GetGameControllers());
    // Follows the pump so that the mouse update works on the events just delivered.
    if (CMouse* mouse = program->GetMouse())
    {
        mouse->ClearUpdated();
        mouse->Update();
    }
}
