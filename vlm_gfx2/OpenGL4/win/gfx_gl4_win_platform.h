// The OpenGL back end's window-system layer: SGfxGL4Context, the detect window, context creation on
// a window with the one-time set-up of the master, the share context, the thread-local current
// context and the swap interval.
#pragma once

#include "platform/wgl.h"

class CGfxGL4MasterContext;

struct SGfxGL4Context
{
    // True while the context is current on some thread; written only by that thread.
    bool current = false;
    HGLRC renderContext = nullptr;
    HDC deviceContext = nullptr;
};

// The pixel format the ARB query chose for the back end's attributes, or -1.
int CreateGLDetectWindow();
// A context on the device context sharing with share (may be null); null when both ways fail.
HGLRC CreateGLContext(HDC deviceContext, HGLRC share);
// Not shared: the master's context, with the one-time set-up (pixel format, GLEW).
// Shared: a context sharing with the share context. The caller owns the record.
SGfxGL4Context* CreateWindowGLContext(SDL_Window* window, bool shared);
// The WGL result; null releases the thread's context.
bool MakeGLContextCurrent(SGfxGL4Context* context);
SGfxGL4Context* GetCurrentGLContext();
// Gives a thread without a current context one of its own on the master's window, sharing with
// every other (the first one makes the share context); it lives until the process ends.
void EnsureGLContextCurrent(CGfxGL4MasterContext* master);
void SetGLSwapInterval(bool on);
// Loads GLEW's entry points with the calling thread's current context, once per process.
void InitGlewOnce();

// The fixed descriptor pixel formats are chosen and set with.
extern const PIXELFORMATDESCRIPTOR kGfxGL4PixelFormatDescriptor;
