// The program's windows while a modal wait holds the main thread (a message box, a transfer): what
// the window system sends them is read, so that the desktop still hears from them, and none of it
// is acted on.
#pragma once

// Reads the window system's pending events and acts on none of them: SDL answers the desktop's
// pings (_NET_WM_PING) as it reads, so the desktop does not take the waiting program for a hung
// one. The presses among them are dropped, so that none is replayed once the wait ends; releases
// stay, so that no key or button is left held down, and so do the windows' own events (a close,
// an expose), which the first frame after the wait acts on. Nothing without SDL's video.
void PumpWindowsWithoutInput();
