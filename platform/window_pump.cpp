/*
 * Keeps SDL's event queue usable during a modal wait: one function reads new events and discards
 * input, the other looks for a close without removing it. The second does not pump, so a waiting
 * loop calls the first before it.
 */
#include "platform/window_pump.h"

#include <SDL2/SDL.h>

#include <initializer_list>

void PumpWindowsWithoutInput()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_PumpEvents();
    // Flushing takes events out of the queue unseen; types missing here remain for the next frame.
    for (Uint32 type :
         {SDL_KEYDOWN, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL,
          SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_CONTROLLERAXISMOTION,
          SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION,
          SDL_CONTROLLERSENSORUPDATE, SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_SENSORUPDATE})
        SDL_FlushEvent(type);
}

bool HasQueuedWindowClose()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    bool found = false;
    // The filter sees every queued event and keeps each of them.
    SDL_FilterEvents(
        [](void* found, SDL_Event* event)
        {
            if (event->type == SDL_QUIT ||
                (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE))
                *static_cast<bool*>(found) = true;
            // Returning 0 would remove the event.
            return 1;
        },
        &found);
    return found;
}
