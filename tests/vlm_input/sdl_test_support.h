// Starts SDL's video on the dummy driver once for the tests that need SDL's queue and state.
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>

inline bool StartDummySdlVideo()
{
    static const bool started = []
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }();
    return started;
}
