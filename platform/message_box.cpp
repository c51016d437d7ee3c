#include "platform/message_box.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
Uint32 ToSdlFlags(unsigned flags)
{
    switch (flags & MESSAGEBOX_ICON_MASK)
    {
    case MESSAGEBOX_ICON_ERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MESSAGEBOX_ICON_WARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

// Without a display SDL falls back to starting a helper program (zenity) with fork; in a process
// that already runs worker threads the forked child can hang before it executes anything, and the
// box would never answer. With no display there is nothing to show a box on anyway.
bool HasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
}
} // namespace

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned flags)
{
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "";
    if (!HasDisplay() || SDL_ShowSimpleMessageBox(ToSdlFlags(flags), safeCaption, safeText,
                                                  static_cast<SDL_Window*>(owner)) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
        std::fflush(stderr);
    }
    return MESSAGEBOX_RESULT_OK;
}
