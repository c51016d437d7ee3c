// Context timers and the basic timer that turns them into timer events.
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
    const int32_t first = Add(10, [&](int32_t id) {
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
    widget->hook = [&](CRecordingWidget&, CVlmGuiEvent& event) {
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
