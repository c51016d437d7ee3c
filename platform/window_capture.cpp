#include "platform/window_capture.h"

#include "platform/exception_filter.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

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

namespace
{
int (*g_previousIOErrorHandler)(Display*) = nullptr;

// Xlib ends the process when this returns. The crash handler shuts the connection down on purpose,
// and a thread that finds it gone must not end the process before the handler has started the
// reporter: it waits for the crash to end the process.
int OnDisplayLost(Display* display)
{
    if (IsCrashBeingHandled())
        for (;;)
            pause();
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
}
} // namespace

int GetWindowDisplaySocket(SDL_Window* window)
{
    SX11Window game;
    if (!GetX11Window(window, game))
        return -1;
    int (*previous)(Display*) = XSetIOErrorHandler(&OnDisplayLost);
    if (previous != &OnDisplayLost)
        g_previousIOErrorHandler = previous;
    return ConnectionNumber(game.display);
}

void GiveUpDisplay(int socket)
{
    if (socket < 0)
        return;
    struct sigaction ignore;
    memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    shutdown(socket, SHUT_RDWR);
}
