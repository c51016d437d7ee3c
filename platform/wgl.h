// The WGL and GDI calls the OpenGL back end makes on a window: device contexts of SDL windows,
// pixel formats, rendering contexts and their sharing, buffer swaps, the swap interval and the WGL
// extension entry points. Carried out over GLX; the names, flags and results are WGL's.
#pragma once

#include <cstdint>

struct SDL_Window;

// Opaque handles, as on Windows.
struct SWglDeviceContext;
struct SWglRenderContext;
using HDC = SWglDeviceContext*;
using HGLRC = SWglRenderContext*;

// The GDI pixel-format descriptor, field for field (40 bytes).
struct PIXELFORMATDESCRIPTOR
{
    uint16_t nSize;
    uint16_t nVersion;
    uint32_t dwFlags;
    uint8_t iPixelType;
    uint8_t cColorBits;
    uint8_t cRedBits;
    uint8_t cRedShift;
    uint8_t cGreenBits;
    uint8_t cGreenShift;
    uint8_t cBlueBits;
    uint8_t cBlueShift;
    uint8_t cAlphaBits;
    uint8_t cAlphaShift;
    uint8_t cAccumBits;
    uint8_t cAccumRedBits;
    uint8_t cAccumGreenBits;
    uint8_t cAccumBlueBits;
    uint8_t cAccumAlphaBits;
    uint8_t cDepthBits;
    uint8_t cStencilBits;
    uint8_t cAuxBuffers;
    uint8_t iLayerType;
    uint8_t bReserved;
    uint32_t dwLayerMask;
    uint32_t dwVisibleMask;
    uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr uint32_t PFD_DOUBLEBUFFER = 0x1;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x4;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x20;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// WGL_ARB_pixel_format.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
// WGL_ARB_create_context.
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_DEBUG_BIT_ARB = 0x1;

// The device context of an SDL window (taken through SDL_GetWindowWMInfo); null when SDL gives no
// window information. Handles live as long as the process.
HDC GetWindowDC(SDL_Window* window);

// The index (from 1) of the best pixel format for the descriptor, or 0.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// A window keeps the format of the visual it was created with: this takes that format and fails
// when the visual has none. The index passed is not otherwise used.
bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
// The index (from 1) of the window's format, or 0 when its visual has none.
int GetPixelFormat(HDC dc);
bool SwapBuffers(HDC dc);

HGLRC wglCreateContext(HDC dc);
bool wglDeleteContext(HGLRC context);
// Null and null release the calling thread's context.
bool wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// Objects are shared only from creation on: second must not have made any yet.
bool wglShareLists(HGLRC first, HGLRC second);

using PFNWGLCHOOSEPIXELFORMATARBPROC = bool (*)(HDC dc, const int* intAttributes,
                                                const float* floatAttributes, unsigned maxFormats,
                                                int* formats, unsigned* formatCount);
using PFNWGLCREATECONTEXTATTRIBSARBPROC = HGLRC (*)(HDC dc, HGLRC share, const int* attributes);
// Applies to the calling thread's current drawable.
using PFNWGLSWAPINTERVALEXTPROC = bool (*)(int interval);

// What the window shows, top row first, as RGBA bytes (width * height * 4); false when it cannot be
// read (the window's own capture, as GDI would give it).
bool ReadWindowPixels(HDC dc, int width, int height, uint8_t* rgba);

// "wglChoosePixelFormatARB", "wglCreateContextAttribsARB", "wglSwapIntervalEXT"; null for any other
// name and for an entry point the switches hide.
void* wglGetProcAddress(const char* name);

// Sets SDL's OpenGL attributes to the descriptor the back end asks for (RGBA 8/8/8/8, depth 24,
// stencil 8, double buffer). Call before SDL creates an OpenGL window.
void SetWglWindowAttributes();

// For tests: hide entry points, make context creation or sharing fail.
struct SWglTestSwitches
{
    bool hideChoosePixelFormatARB = false;
    bool hideCreateContextAttribsARB = false;
    bool hideSwapIntervalEXT = false;
    bool failContextCreation = false;
    bool failShareLists = false;
};
void SetWglTestSwitches(const SWglTestSwitches& switches);
// How often the swap interval was set since the process started.
int GetWglSwapIntervalCallCount();
