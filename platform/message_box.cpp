#include "platform/message_box.h"

#include <SDL2/SDL.h>

#include <cstdio>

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
} // namespace

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned flags)
{
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "";
    if (SDL_ShowSimpleMessageBox(ToSdlFlags(flags), safeCaption, safeText, static_cast<SDL_Window*>(owner)) !=
        0)
    {
        std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
        std::fflush(stderr);
    }
    return MESSAGEBOX_RESULT_OK;
}
