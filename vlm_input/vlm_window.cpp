/*
 * Keeps the window pointer and active flag in file-level variables, so CVlmWindow objects carry no
 * data of their own and share both. The pointer is only stored; this code never destroys the
 * window.
 */
#include "vlm_input/vlm_window.h"

#include <SDL2/SDL.h>

namespace
{
CVlmWindow* g_windowHolder = nullptr;
SDL_Window* g_window = nullptr;
bool g_windowActive = true;
} // namespace

void CVlmWindow::SetHandle(SDL_Window* window)
{
    g_window = window;
}

SDL_Window* CVlmWindow::GetHandle()
{
    return g_window;
}

bool CVlmWindow::IsActive()
{
    return g_windowActive;
}

void CVlmWindow::SetActive(bool active)
{
    g_windowActive = active;
}

CVector2i CVlmWindow::GetSize()
{
    CVector2i size;
    if (g_window)
        SDL_GetWindowSize(g_window, &size.x, &size.y);
    return size;
}

CVlmWindow* EnsureWindowHolder()
{
    if (!g_windowHolder)
        g_windowHolder = new CVlmWindow();
    return g_windowHolder;
}

void DeleteWindowHolder()
{
    delete g_windowHolder;
    // Without the reset, EnsureWindowHolder would hand out the deleted object.
    g_windowHolder = nullptr;
}

void GetMainWindowSize(CVector2i& size)
{
    size = EnsureWindowHolder()->GetSize();
}
