#include "karvanelib/application_window.h"

#include "karvanelib/vlm_system.h"
#include "platform/wgl.h"

#include <SDL2/SDL.h>

void CVlmApplicationWindow::RequestClose()
{
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnCloseRequested();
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
    m_desc.width = width;
    m_desc.height = height;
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
    for (IVlmApplicationWindowListener* listener : listeners)
        listener->OnFocusChanged(focused);
}

void CVlmApplicationWindow::OnClose()
{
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
    const CVlmProgram* program = GetProgram();
    if (!program || !program->HasVideo())
        return;
    Destroy();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
    }

    Uint32 flags = SDL_WINDOW_SHOWN;
    if (m_desc.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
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
        if (m_desc.borderless && SDL_GetDesktopDisplayMode(m_desc.display, &mode) == 0)
        {
            flags |= SDL_WINDOW_BORDERLESS;
            m_desc.width = mode.w;
            m_desc.height = mode.h;
        }
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    const int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(m_desc.display));
    m_window = SDL_CreateWindow(m_desc.title.c_str(), centred, centred, m_desc.width, m_desc.height, flags);
}

void CVlmApplicationWindowSDL::Destroy()
{
    if (!m_window)
        return;
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

void CVlmWindowRunner::Tick(double)
{
    // Until the SDL event source with its input devices lands, the pump forwards only what ends
    // or resizes the window; everything else is dropped.
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (event.type != SDL_WINDOWEVENT)
            continue;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            m_window->OnClose();
        else if (event.window.event == SDL_WINDOWEVENT_RESIZED)
            m_window->OnResize(event.window.data1, event.window.data2);
    }
}
