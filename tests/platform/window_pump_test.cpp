#include "platform/window_pump.h"

#include "tests/vlm_input/sdl_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
SDL_Event MakeEvent(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_WINDOWEVENT)
        event.window.event = SDL_WINDOWEVENT_CLOSE;
    return event;
}

TEST(WindowPump, DropsThePressesAndKeepsReleasesAndTheWindowsOwnEventsInOrder)
{
    ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const Uint32 queued[] = {SDL_MOUSEBUTTONDOWN, SDL_KEYDOWN,       SDL_TEXTINPUT, SDL_WINDOWEVENT,
                             SDL_MOUSEWHEEL,      SDL_MOUSEBUTTONUP, SDL_KEYUP,     SDL_FINGERDOWN};
    for (Uint32 type : queued)
    {
        SDL_Event event = MakeEvent(type);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    PumpWindowsWithoutInput();

    std::vector<Uint32> left;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        left.push_back(event.type);
    EXPECT_EQ(left, (std::vector<Uint32>{SDL_WINDOWEVENT, SDL_MOUSEBUTTONUP, SDL_KEYUP}));
}
} // namespace
