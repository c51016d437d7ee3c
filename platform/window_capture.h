// The capture of a game window the crash handler takes: the client area's pixels and the mouse
// position over it, read from the window system as a GDI capture of the window would give them.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The client area as 32 bits a pixel, rows from the top, each pixel blue, green, red and an unused
// byte; false when the window has no client area or its pixels cannot be read.
bool CaptureWindowClientArea(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& pixels);

// The mouse position in the window's client coordinates; false when it cannot be read.
bool GetWindowClientMousePosition(SDL_Window* window, int& x, int& y);
