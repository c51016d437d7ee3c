// CVlmWindow: the process-wide holder through which any code reaches the program's one SDL window
// and its window-active flag.
#pragma once

#include "vlm_core/vlm_vector.h"

struct SDL_Window;

class CVlmWindow
{
public:
    virtual ~CVlmWindow() = default;
    virtual void SetHandle(SDL_Window* window);
    // Null until the application window records its window.
    virtual SDL_Window* GetHandle();
    // True from process start until a window event says otherwise.
    virtual bool IsActive();
    virtual void SetActive(bool active);
    // The recorded window's size; (0, 0) without one.
    virtual CVector2i GetSize();
};

// Makes the one holder when there is none; every user calls it before touching the holder.
CVlmWindow* EnsureWindowHolder();
// Deleted at shutdown after SDL has quit. The window handle and active flag are process-wide and
// outlive the holder.
void DeleteWindowHolder();
// The process-wide window's size.
void GetMainWindowSize(CVector2i& size);
