/*
 * Fills SDL's event queue by hand, makes one call of the window pump or the close query, and
 * compares what is left. SDL keeps one queue for the whole process, so the fixture empties it
 * around each test. Draining the queue by type afterwards shows both which events stayed and their
 * order.
 */
#include "platform/window_pump.h"

#include "tests/vlm_input/sdl_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
SDL_Event MakeEvent(Uint32 type, Uint8 windowEvent = SDL_WINDOWEVENT_CLOSE)
{
    SDL_Event event{};
    event.type = type;
    // SDL_Event is a union, so the window subtype is written only for window events; for other
    // types the argument is ignored.
    if (type == SDL_WINDOWEVENT)
        event.window.event = windowEvent;
    return event;
}

class WindowPump : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
        // Starting video can raise events of its own; pumping first brings them into the queue,
        // where the flush then removes them.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

    static void Queue(const std::vector<SDL_Event>& events)
    {
        // Copied because SDL_PushEvent takes a non-const pointer. It returns 1 only for an event
        // that was queued, 0 for one a filter dropped.
        for (SDL_Event event : events)
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static std::vector<Uint32> TakeQueuedTypes()
    {
        std::vector<Uint32> left;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            left.push_back(event.type);
        return left;
    }
};

TEST_F(WindowPump, DropsThePressesAndKeepsReleasesAndTheWindowsOwnEventsInOrder)
{
    Queue({MakeEvent(SDL_MOUSEBUTTONDOWN), MakeEvent(SDL_KEYDOWN), MakeEvent(SDL_TEXTINPUT),
           MakeEvent(SDL_WINDOWEVENT), MakeEvent(SDL_MOUSEWHEEL), MakeEvent(SDL_MOUSEBUTTONUP),
           MakeEvent(SDL_KEYUP), MakeEvent(SDL_FINGERDOWN)});

    PumpWindowsWithoutInput();

    EXPECT_EQ(TakeQueuedTypes(), (std::vector<Uint32>{SDL_WINDOWEVENT, SDL_MOUSEBUTTONUP, SDL_KEYUP}));
}

TEST_F(WindowPump, DropsMotionAndAxesSoThatALongWaitNeverFillsTheQueue)
{
    // A fast mouse during a long wait: far more motion than SDL's queue holds, with the window's
    // own events between it.
    std::vector<SDL_Event> events;
    // Each round puts nine motion types before one exposed event: 36 events must go, and the four
    // exposed ones and the final button release stay.
    for (int round = 0; round < 4; ++round)
    {
        for (Uint32 type : {SDL_MOUSEMOTION, SDL_FINGERMOTION, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION,
                            SDL_JOYHATMOTION, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERTOUCHPADMOTION,
                            SDL_CONTROLLERSENSORUPDATE, SDL_SENSORUPDATE})
            events.push_back(MakeEvent(type));
        events.push_back(MakeEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED));
    }
    events.push_back(MakeEvent(SDL_CONTROLLERBUTTONUP));
    Queue(events);

    PumpWindowsWithoutInput();

    EXPECT_EQ(TakeQueuedTypes(), (std::vector<Uint32>{SDL_WINDOWEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT,
                                                      SDL_WINDOWEVENT, SDL_CONTROLLERBUTTONUP}));
}

TEST_F(WindowPump, TellsAQueuedCloseWithoutTakingIt)
{
    struct Case
    {
        const char* what;
        std::vector<SDL_Event> queued;
        bool close;
    };
    // A close must be found behind other events, not just at the front, and a quit counts as one
    // too.
    const Case cases[] = {
        {"nothing", {}, false},
        {"other window events",
         {MakeEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED),
          MakeEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST)},
         false},
        {"a close behind other window events",
         {MakeEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED), MakeEvent(SDL_KEYUP),
          MakeEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE)},
         true},
        {"a quit", {MakeEvent(SDL_QUIT)}, true},
    };
    for (const Case& c : cases)
    {
        // Each case starts on an empty queue because the one before it was drained by its last
        // check.
        Queue(c.queued);
        EXPECT_EQ(HasQueuedWindowClose(), c.close) << c.what;
        // The close stays for the frame that acts on it.
        EXPECT_EQ(TakeQueuedTypes().size(), c.queued.size()) << c.what;
    }
}
} // namespace
