// The program's windows while a modal wait holds the main thread (a message box, a transfer): what
// the window system sends them is read, so that the desktop still hears from them, and none of it
// is acted on.
#pragma once

// Reads the window system's pending events and acts on none of them: SDL answers the desktop's
// pings (_NET_WM_PING) as it reads, so the desktop does not take the waiting program for a hung
// one. The presses among them are dropped, so that none is replayed once the wait ends, and so are
// motion and axis events, of which a fast mouse makes enough in a long wait to fill SDL's queue
// (which then drops every later event, the windows' own among them). Releases stay, so that no key
// or button is left held down, and so do the windows' own events (a close, an expose), which the
// first frame after the wait acts on. Nothing without SDL's video.
void PumpWindowsWithoutInput();

// Whether a window's close (or the program's quit) waits in SDL's queue; it stays there for the
// frame that acts on it. A wait that the player may leave ends when this turns true.
bool HasQueuedWindowClose();
