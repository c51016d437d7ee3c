#include "platform/message_box.h"

#include "platform/process.h"
#include "platform/window_pump.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

const char* ToZenityKind(unsigned flags)
{
    switch (flags & MESSAGEBOX_ICON_MASK)
    {
    case MESSAGEBOX_ICON_ERROR:
        return "--error";
    case MESSAGEBOX_ICON_WARNING:
        return "--warning";
    default:
        // A question box here has only OK, which zenity's question dialog does not offer.
        return "--info";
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

// The desktop's own dialog, through zenity; false when zenity cannot be started. The text is
// passed as written: no markup is read from it. zenity's GTK warnings stay off the terminal.
bool ShowZenityBox(const char* text, const char* caption, unsigned flags)
{
    SProcess process;
    if (!StartProcess({"zenity", ToZenityKind(flags), "--no-markup", std::string("--title=") + caption,
                       std::string("--text=") + text},
                      &process, PROCESS_OUTPUT_DISCARDED))
        return false;
    // Closed by OK, Escape or the window's close button alike: the box has only OK.
    WaitForProcess(process);
    return true;
}
} // namespace

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned flags)
{
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "";
    const bool shown = HasDisplay() && (ShowZenityBox(safeText, safeCaption, flags) ||
                                        SDL_ShowSimpleMessageBox(ToSdlFlags(flags), safeCaption, safeText,
                                                                 static_cast<SDL_Window*>(owner)) == 0);
    if (shown)
    {
        // The program's windows take no input while its box is open: the presses made meanwhile
        // are dropped.
        PumpWindowsWithoutInput();
    }
    else
    {
        std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
        std::fflush(stderr);
    }
    return MESSAGEBOX_RESULT_OK;
}
