// The operating system's side of mouse and keyboard input that SDL does not cover: cursor
// handles loaded from files, the double-click time and the keyboard state by virtual key.
#pragma once

#include <cstdint>

// A cursor the system can show; handles stay valid for the life of the process.
struct SNativeCursor;

// The one shared standard arrow; never null.
SNativeCursor* LoadArrowCursor();
// A cursor made from an image file (a bitmap, hot spot at its top left); null when the file
// cannot be read as one.
SNativeCursor* LoadCursorFromFile(const char* path);
bool IsArrowCursor(const SNativeCursor* cursor);
// Shows the cursor over the program's windows; an arrow where the system has none to show.
void SetNativeCursor(SNativeCursor* cursor);

// Milliseconds within which a second press counts as a double click.
std::uint32_t GetDoubleClickTime();

// Virtual keys of the modifier keys, as indices into the keyboard state.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int kKeyboardStateSize = 256;

// Fills one byte per virtual key, with the high bit set for keys held down now; false when the
// state cannot be read.
bool GetKeyboardState(std::uint8_t (&state)[kKeyboardStateSize]);
