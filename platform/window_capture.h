// The capture of a game window the crash handler takes: the client area's pixels, read from the
// window system as a GDI capture of the window would give them, and the mouse position over it.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The client area as 32 bits a pixel, rows from the top, each pixel blue, green, red and an unused
// byte, read over a connection to the window system of its own; false when the window has no
// client area or its pixels cannot be read.
bool CaptureWindowClientArea(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& pixels);

// The mouse position in the window's client coordinates as SDL last saw it: no request to the
// window system, no allocation, no lock, so a crash can ask. False without a window.
bool GetLastKnownMousePosition(SDL_Window* window, int& x, int& y);
