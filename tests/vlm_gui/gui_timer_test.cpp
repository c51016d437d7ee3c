// Context timers and the basic timer that turns them into timer events.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_basic_timer.h"

using namespace VlmGui;

namespace
{

class GuiTimer : public CGuiTest
{
protected:
    // A timer of that interval and the clock range in which it started.
    int32_t Add(uint32_t milliseconds, const CVlmGuiContext::TimerCallback& callback)
    {
        started = context->GetClockTime();
        return context->AddTimer(milliseconds, callback);
    }

    double started = 0.0;
};

} // namespace

TEST_F(GuiTimer, ATimerRunsOncePerStepAfterEachIntervalAndIdsAreReusedLastFreedFirst)
{
    std::vector<int32_t> runs;
    const int32_t a = Add(500, [&](int32_t id) { runs.push_back(id); });
    const int32_t b = context->AddTimer(100000, [&](int32_t id) { runs.push_back(id); });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    context->UpdateTimersAt(started + 0.4);
    EXPECT_TRUE(runs.empty());
    context->UpdateTimersAt(started + 2.0);
    EXPECT_EQ(runs, (std::vector<int32_t>{a}));
    // The next interval counts from the step that ran it, lateness not carried over.
    context->UpdateTimersAt(started + 2.3);
    EXPECT_EQ(runs.size(), 1u);
    context->UpdateTimersAt(started + 2.6);
    EXPECT_EQ(runs.size(), 2u);

    context->RemoveTimer(a);
    context->RemoveTimer(b);
    context->RemoveTimer(42);
    EXPECT_EQ(context->GetTimerCount(), 0);
    EXPECT_EQ(context->AddTimer(1, [](int32_t) {}), b);
    EXPECT_EQ(context->AddTimer(1, [](int32_t) {}), a);
    EXPECT_EQ(context->AddTimer(1, [](int32_t) {}), 3);
}

TEST_F(GuiTimer, CallbacksMayAddAndRemoveTimersDuringAStep)
{
    int firstRuns = 0;
    int secondRuns = 0;
    int32_t second = 0;
    int32_t added = 0;
    const int32_t first = Add(10,
                              [&](int32_t id)
                              {
                                  ++firstRuns;
                                  context->RemoveTimer(id);
                                  context->RemoveTimer(second);
                                  added = context->AddTimer(10, [&](int32_t) { ++secondRuns; });
                              });
    second = context->AddTimer(10, [&](int32_t) { ++secondRuns; });
    context->UpdateTimersAt(started + 1.0);
    // The removed second timer was already in the step's copy; the added one waits for the next step.
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_NE(added, 0);
    EXPECT_EQ(context->GetTimerCount(), 1);
    (void)first;
}

TEST_F(GuiTimer, ABasicTimerSendsTimerEventsToItsWidgetUntilStopped)
{
    CRecordingWidget* widget = Make("widget");
    std::vector<int32_t> ids;
    widget->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_TIMER)
            ids.push_back(static_cast<CVlmGuiTimerEvent&>(event).timerId);
    };
    {
        CVlmGuiBasicTimer timer;
        started = context->GetClockTime();
        timer.Start(500, widget);
        EXPECT_TRUE(timer.IsActive());
        context->UpdateTimersAt(started + 1.0);
        EXPECT_EQ(ids, (std::vector<int32_t>{timer.GetTimerId()}));

        // A restart replaces the running timer.
        timer.Start(500, widget);
        EXPECT_EQ(context->GetTimerCount(), 1);
        timer.Start(500, nullptr);
        EXPECT_FALSE(timer.IsActive());
        EXPECT_EQ(context->GetTimerCount(), 0);
        timer.Start(500, widget);
    }
    // Going out of scope stops it.
    EXPECT_EQ(context->GetTimerCount(), 0);
}

TEST_F(GuiTimer, FramesOfATestClockRunEachTimerAsItsIntervalSays)
{
    struct SCase
    {
        const char* name;
        uint32_t milliseconds;
        // Clock times of the frames after the timer was added at 0.
        std::vector<double> frames;
        // Whether the timer ran in each frame.
        std::vector<bool> runs;
    };
    const SCase cases[] = {
        {"0 ms runs in every later frame",
         0,
         {0.0, 0.016, 0.032, 0.032, 0.05},
         {false, true, true, false, true}},
        {"1000 ms after 1.3 s runs once, then waits a full interval from that frame",
         1000,
         {0.9, 1.3, 2.2, 2.31},
         {false, true, false, true}},
    };
    for (const SCase& test : cases)
    {
        CManualClock* clock = UseManualClock(0.0);
        std::vector<bool> runs;
        bool ran = false;
        const int32_t id = context->AddTimer(test.milliseconds, [&](int32_t) { ran = true; });
        for (double frame : test.frames)
        {
            clock->now = frame;
            ran = false;
            Feed({});
            runs.push_back(ran);
        }
        EXPECT_EQ(runs, test.runs) << test.name;
        context->RemoveTimer(id);
    }
}

TEST_F(GuiTimer, ARecordRemovedByAnotherCallbackRunsOnceMoreAndIsFreedAtTheEndOfTheInputStep)
{
    CManualClock* clock = UseManualClock(0.0);
    // The removed timer's callback owns the token; its record holds the callback.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    int32_t victim = 0;
    int32_t added = 0;
    int addedRuns = 0;
    context->AddTimer(0,
                      [&](int32_t)
                      {
                          if (victim == 0)
                              return;
                          context->RemoveTimer(victim);
                          victim = 0;
                          added = context->AddTimer(0, [&](int32_t) { ++addedRuns; });
                      });
    victim = context->AddTimer(0, [token](int32_t) { ++*token; });
    token.reset();

    clock->now = 1.0;
    context->UpdateTimers();
    // Still run from the step's copy, and kept alive past the step.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*watch.lock(), 1);
    EXPECT_EQ(addedRuns, 0) << "a timer added in a callback waits for the next step";
    context->ProcessDeferredDeletions();
    EXPECT_TRUE(watch.expired());

    clock->now = 2.0;
    Feed({});
    EXPECT_EQ(addedRuns, 1);
    EXPECT_NE(added, 0);
}
