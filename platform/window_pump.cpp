#include "platform/window_pump.h"

#include <SDL2/SDL.h>

#include <initializer_list>

void PumpWindowsWithoutInput()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_PumpEvents();
    for (Uint32 type : {SDL_KEYDOWN, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL,
                        SDL_JOYBUTTONDOWN, SDL_CONTROLLERBUTTONDOWN, SDL_FINGERDOWN})
        SDL_FlushEvent(type);
}
