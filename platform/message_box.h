// Native message boxes: the error and result boxes the program shows before it ends or goes on.
#pragma once

// Style flags and answers keep the values the program's boxes were written with, so callers can
// pass the same numbers on every platform.
enum EMessageBoxFlags : unsigned
{
    MESSAGEBOX_OK = 0x0,
    MESSAGEBOX_ICON_ERROR = 0x10,
    MESSAGEBOX_ICON_QUESTION = 0x20,
    MESSAGEBOX_ICON_WARNING = 0x30,
    MESSAGEBOX_ICON_INFORMATION = 0x40,
    MESSAGEBOX_ICON_MASK = 0xF0,
};

enum EMessageBoxResult : int
{
    MESSAGEBOX_RESULT_OK = 1,
};

// Shows a modal box with one OK button and waits for it: the desktop's own dialog (zenity) where
// zenity can be started, SDL's box otherwise. The text is shown as written, never read as markup.
// owner is the native window the box belongs to (null for none); no window of the program takes
// input while the box is open. When no display can be opened the caption and text go to standard
// error and the call answers as if OK had been pressed, so the caller ends or goes on as usual.
int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned flags);
