// The game window as a crash sees it: the client area's pixels, read from the window system as a
// GDI capture of the window would give them, and the game's display connection, given up before
// the reporter starts.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The client area as 32 bits a pixel, rows from the top, each pixel blue, green, red and an unused
// byte, read over a connection to the window system of its own; false when the window has no
// client area or its pixels cannot be read.
bool CaptureWindowClientArea(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& pixels);

// The socket of the display connection the window was made on, for GiveUpDisplay; -1 when it has
// none. From now on an X I/O error on that connection waits while a crash is handled, instead of
// ending the process before the handler is done.
int GetWindowDisplaySocket(SDL_Window* window);

// Shuts the display connection's socket down, so that the window system drops the game's windows
// and its grabs (the pointer a game in relative mouse mode holds) while the reporter runs; a write
// of another thread on it then fails instead of ending the process. For a crashing process: bare
// system calls only.
void GiveUpDisplay(int socket);
