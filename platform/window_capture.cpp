#include "platform/window_capture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace
{
struct SX11Window
{
    Display* display = nullptr;
    Window window = 0;
};

bool GetX11Window(SDL_Window* window, SX11Window& out)
{
    if (!window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    out.display = info.info.x11.display;
    out.window = info.info.x11.window;
    return out.display && out.window;
}

std::atomic<bool> g_requestFailed{false};

// The default handler ends the process; a window that cannot be read (unmapped, gone) only fails the
// capture.
int RecordError(Display*, XErrorEvent*)
{
    g_requestFailed = true;
    return 0;
}

// Shifts a pixel's channel, given by its mask, down to 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1))
        mask >>= 1, ++shift;
    int bits = 0;
    for (unsigned long m = mask; m & 1; m >>= 1)
        ++bits;
    const unsigned long value = (pixel >> shift) & mask;
    return bits >= 8 ? uint8_t(value >> (bits - 8)) : uint8_t(value * 255 / mask);
}
} // namespace

bool CaptureWindowClientArea(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& pixels)
{
    SX11Window game;
    if (!GetX11Window(window, game))
        return false;
    // A connection of its own: the game's may be held by the code that crashed.
    Display* display = XOpenDisplay(DisplayString(game.display));
    if (!display)
        return false;
    g_requestFailed = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(&RecordError);
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, game.window, &attributes) && attributes.width > 0 &&
        attributes.height > 0)
        image = XGetImage(display, game.window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                          AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    const bool ok = image && !g_requestFailed;
    if (ok)
    {
        width = image->width;
        height = image->height;
        pixels.resize(size_t(width) * size_t(height) * 4);
        uint8_t* out = pixels.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, out += 4)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                out[0] = Channel(pixel, image->blue_mask);
                out[1] = Channel(pixel, image->green_mask);
                out[2] = Channel(pixel, image->red_mask);
                out[3] = 0;
            }
    }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return ok;
}

bool GetLastKnownMousePosition(SDL_Window* window, int& x, int& y)
{
    if (!window)
        return false;
    // SDL's record of the last motion it saw, relative to the window under the mouse.
    SDL_GetMouseState(&x, &y);
    return true;
}
