// The scroll bar: its range, its parts made from a description and laid out, stepping with the
// buttons' auto-repeat on the context's timers, paging on the track, dragging and the wheel.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_scroll_support.h"

using namespace VlmGui;

namespace
{

// Each test makes a bar, mostly from a .gui text, moves its value by calls, mouse input or timers,
// and compares the result with the notifications collected as short texts. MakeVertical's bar
// covers screen x 100 to 120 and y 50 to 250: the dec button ends at 70, the inc button starts at
// 230, and the slider of 30 travels 130 between them. Repeats are driven by passing explicit times
// to UpdateTimersAt, so no test waits. The lists `changes` and `marks` grow until Take or clear
// empties them.
class GuiScrollBar : public CScrollTest
{
protected:
    // A vertical bar 200 long at (100, 50) of the default layer.
    CVlmGuiScrollBar* MakeVertical(const std::string& extra = "")
    {
        CVlmGuiScrollBar* bar = MakeFromText<CVlmGuiScrollBar>(
            ScrollBarText("bar", true, 200, " position = { 100 50 }\n" + extra), "bar");
        // Recording starts after the bar is made, so values set by the description do not show up
        // in `changes`. A bar that could not be made is returned as null for the caller's ASSERT.
        if (bar)
            Record(bar);
        return bar;
    }

    void Record(CVlmGuiScrollBar* bar)
    {
        // The text pairs the reported previous value with the one read from the bar, so "0>1" also
        // proves that the bar already holds the new value when it notifies.
        bar->onValueChanged.Add(this,
                                [this](CVlmGuiScrollBar* b, float previous) {
                                    changes.push_back(NumberText(previous) + ">" + NumberText(b->GetValue()));
                                });
        bar->onChangeStart.Add(this, [this](CVlmGuiScrollBar*, float value)
                               { marks.push_back("start " + NumberText(value)); });
        bar->onChangeFinish.Add(this, [this](CVlmGuiScrollBar*, float value)
                                { marks.push_back("finish " + NumberText(value)); });
    }

    // Returns the entries so far and leaves the list empty, so the next check sees just what
    // happened since.
    template <typename T>
    static std::vector<T> Take(std::vector<T>& list)
    {
        std::vector<T> taken;
        taken.swap(list);
        return taken;
    }

    std::vector<std::string> changes;
    std::vector<std::string> marks;
};

} // namespace

TEST_F(GuiScrollBar, TheValueStaysInItsRangeAndEachChangeReportsThePreviousValue)
{
    CVlmGuiScrollBar* bar = new CVlmGuiScrollBar(context);
    bar->SetParent(context->GetDefaultLayer());
    Record(bar);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_EQ(bar->GetMin(), 0.0f);
    EXPECT_EQ(bar->GetMax(), 100.0f);
    EXPECT_FALSE(bar->IsTransparent());

    struct Case
    {
        const char* operation;
        float argument;
        float value;
        std::vector<std::string> changes;
    };
    // The rows act on one bar in sequence. Lowering max to 50 pulls the value down and reports it;
    // setting what is already set reports nothing. With min 60 and max 50 the lower bound is
    // tested first: 10 and 55 are below 60 and give 60, while 70 is not and gives max, 50.
    const Case cases[] = {
        {"value", 150, 100, {"0>100"}},
        {"max", 50, 50, {"100>50"}},
        {"value", 50, 50, {}},
        {"max", 50, 50, {}},
        // With min above max, values below min give min and every other value gives max.
        {"min", 60, 60, {"50>60"}},
        {"value", 10, 60, {}},
        {"value", 70, 50, {"60>50"}},
        {"value", 55, 60, {"50>60"}},
    };
    for (const Case& c : cases)
    {
        const std::string operation = c.operation;
        if (operation == "value")
            bar->SetValue(c.argument);
        else if (operation == "min")
            bar->SetMin(c.argument);
        else
            bar->SetMax(c.argument);
        EXPECT_EQ(bar->GetValue(), c.value) << operation << " " << c.argument;
        EXPECT_EQ(Take(changes), c.changes) << operation << " " << c.argument;
    }
}

TEST_F(GuiScrollBar, PropertiesApplyInTheirOrderEachClampedByTheRangeAtThatMoment)
{
    struct Case
    {
        const char* properties;
        float value;
        float max;
    };
    // 150 before max = 200 is cut to the default 100 and is not restored by the later max; after
    // it, 150 stays. With max = 50 last, the value goes from 100 on to 50. In the last row -30 is
    // raised to the new min of -20.
    const Case cases[] = {
        {"value = 150", 100, 100},
        {"max = 200 value = 150", 150, 200},
        {"value = 150 max = 200", 100, 200},
        {"value = 150 max = 50", 50, 50},
        {"min = -20 value = -30 step = 5 page = 25 wheelstep = 3", -20, 100},
    };
    for (const Case& c : cases)
    {
        NewContext();
        CVlmGuiScrollBar* bar = MakeVertical(std::string(c.properties) + "\n");
        ASSERT_NE(bar, nullptr) << c.properties;
        EXPECT_EQ(bar->GetValue(), c.value) << c.properties;
        EXPECT_EQ(bar->GetMax(), c.max) << c.properties;
    }
    // The context of the last row is still alive and its bar is looked up by name, so the row that
    // sets step, page and wheelstep has to remain the last one.
    EXPECT_EQ(context->GetDefaultLayer()->FindChild<CVlmGuiScrollBar>("bar")->GetStep(), 5.0f);
    EXPECT_EQ(context->GetDefaultLayer()->FindChild<CVlmGuiScrollBar>("bar")->GetPage(), 25.0f);
    EXPECT_EQ(context->GetDefaultLayer()->FindChild<CVlmGuiScrollBar>("bar")->GetWheelStep(), 3.0f);
    EXPECT_EQ(Errors("not handled"), 0);
}

TEST_F(GuiScrollBar, PartsAreLaidOutAlongTheBarAndTheSliderShowsTheValue)
{
    struct Case
    {
        bool vertical;
        float value;
        // Top-left corners of dec, inc, track and slider, then the track's size.
        std::vector<CVector2f> expected;
    };
    // 200 long with buttons 20, slider 30: a free travel of 130; the track is 10 thick, centred.
    const Case cases[] = {
        {true, 50, {{0, 0}, {0, 180}, {5, 20}, {0, 85}, {10, 160}}},
        {true, 0, {{0, 0}, {0, 180}, {5, 20}, {0, 20}, {10, 160}}},
        {true, 100, {{0, 0}, {0, 180}, {5, 20}, {0, 150}, {10, 160}}},
        {false, 50, {{0, 0}, {180, 0}, {20, 5}, {85, 0}, {160, 10}}},
    };
    for (const Case& c : cases)
    {
        NewContext();
        CVlmGuiScrollBar* bar = MakeFromText<CVlmGuiScrollBar>(
            ScrollBarText("bar", c.vertical, 200, " value = " + NumberText(c.value) + "\n"), "bar");
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->GetDecButton() && bar->GetIncButton() && bar->GetTrack() && bar->GetSlider());
        const std::vector<CVector2f> actual = {
            bar->GetDecButton()->GetPosition(), bar->GetIncButton()->GetPosition(),
            bar->GetTrack()->GetPosition(), bar->GetSlider()->GetPosition(), bar->GetTrack()->GetSize()};
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ(actual[i].x, c.expected[i].x) << c.vertical << " " << c.value << " item " << i;
            EXPECT_EQ(actual[i].y, c.expected[i].y) << c.vertical << " " << c.value << " item " << i;
        }
        // Maps the laid-out position back, so both conversions must use the same travel and
        // offset.
        EXPECT_EQ(bar->SliderPositionToValue(bar->GetSlider()->GetPosition()), c.value);
        // The track lies under the slider, so the slider is drawn over it.
        EXPECT_EQ(bar->GetChildIndex(bar->GetTrack()) + 1, bar->GetChildIndex(bar->GetSlider()));
    }
}

TEST_F(GuiScrollBar, WithoutASizeTheBarTakesThePartsSizeAndResizingLaysThePartsOutAgain)
{
    std::string text = ScrollBarText("bar", true, 200);
    // Cuts out exactly the 18 characters of the bar's own size and leaves those of the parts. The
    // bar then adds up 20 + 20 + 30 = 70 in length; counting the track's 100 would give 170.
    text.replace(text.find(" size = { 20 200 }"), 18, "");
    CVlmGuiScrollBar* bar = MakeFromText<CVlmGuiScrollBar>(text, "bar");
    ASSERT_NE(bar, nullptr);
    // The track is not counted.
    EXPECT_EQ(bar->GetSize(), CVector2f(20, 70));
    bar->Resize({20, 300}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(bar->GetIncButton()->GetPosition(), CVector2f(0, 280));
    EXPECT_EQ(bar->GetTrack()->GetSize(), CVector2f(10, 260));
}

TEST_F(GuiScrollBar, HoldingAButtonStepsAtThePressAfter300MillisecondsThenEvery60)
{
    CVlmGuiScrollBar* bar = MakeVertical();
    ASSERT_NE(bar, nullptr);
    // The inc button spans y 230 to 250 of the screen.
    Feed({ScrollMove(110, 240)});
    const double pressed = context->GetClockTime();
    // The first step belongs to the press itself, and its change is finished at once although the
    // button is still held.
    Feed({ScrollPress(110, 240)});
    EXPECT_EQ(Take(changes), (std::vector<std::string>{"0>1"}));
    EXPECT_EQ(Take(marks), (std::vector<std::string>{"start 0", "finish 1"}));

    context->UpdateTimersAt(pressed + 0.25);
    EXPECT_TRUE(changes.empty());
    context->UpdateTimersAt(pressed + 0.35);
    EXPECT_EQ(Take(changes), (std::vector<std::string>{"1>2"}));
    // The 60 ms timer counts from the step that made the first repeat.
    const double repeating = pressed + 0.35;
    context->UpdateTimersAt(repeating + 0.03);
    EXPECT_TRUE(changes.empty());
    // Each call is 0.07 seconds after the step before it, just over the 60 ms, so each makes one
    // step. The call at 0.17 comes 0.03 after the last step and makes none.
    context->UpdateTimersAt(repeating + 0.07);
    context->UpdateTimersAt(repeating + 0.14);
    EXPECT_EQ(Take(changes), (std::vector<std::string>{"2>3", "3>4"}));
    context->UpdateTimersAt(repeating + 0.17);
    EXPECT_TRUE(changes.empty());

    Feed({ScrollRelease(110, 240)});
    // Far beyond several intervals, so a timer surviving the release would show here. The empty
    // `marks` also shows that the repeats sent no start or finish of their own.
    context->UpdateTimersAt(repeating + 2.0);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(bar->GetAction(), CVlmGuiScrollBar::ACTION_NONE);

    // The dec button steps down.
    Feed({ScrollMove(110, 60), ScrollPress(110, 60), ScrollRelease(110, 60)});
    EXPECT_EQ(bar->GetValue(), 3.0f);
    // No timer may remain once both buttons are released, or it would go on stepping later.
    EXPECT_EQ(context->GetTimerCount(), 0);
}

TEST_F(GuiScrollBar, PressingTheTrackPagesTowardThePointerAndStopsBeforeReachingIt)
{
    CVlmGuiScrollBar* bar = MakeVertical("value = 20\n");
    ASSERT_NE(bar, nullptr);
    // Value 80 lies under y = 20 + 0.8 * 130 of the bar.
    const int y = 50 + 20 + 104;
    Feed({ScrollMove(110, y)});
    const double pressed = context->GetClockTime();
    // Unlike a button step, paging sends its start here and its finish only on release, so the
    // whole hold counts as one change.
    Feed({ScrollPress(110, y)});
    EXPECT_EQ(Take(marks), (std::vector<std::string>{"start 20"}));
    EXPECT_EQ(bar->GetValue(), 30.0f);
    const double repeating = pressed + 0.35;
    context->UpdateTimersAt(repeating);
    // After the press and the first repeat the value is 40, and three of these six calls take it
    // to 70. The next page would reach the 80 under the pointer, so the remaining calls change
    // nothing.
    for (int i = 1; i <= 6; ++i)
        context->UpdateTimersAt(repeating + 0.07 * i);
    EXPECT_EQ(Take(changes), (std::vector<std::string>{"20>30", "30>40", "40>50", "50>60", "60>70"}));
    Feed({ScrollRelease(110, y)});
    EXPECT_EQ(Take(marks), (std::vector<std::string>{"finish 70"}));

    // Above the slider the pages go down.
    Feed({ScrollMove(110, 75), ScrollPress(110, 75), ScrollRelease(110, 75)});
    // The press at screen y 75 is 25 into the bar, above the slider's top at 111 for value 70, so
    // one page of 10 is taken off.
    EXPECT_EQ(bar->GetValue(), 60.0f);
}

TEST_F(GuiScrollBar, DraggingTheSliderSnapsToMultiplesOfTheStepCountedFromZero)
{
    struct Case
    {
        float step;
        std::vector<int> moves;
        std::vector<float> values;
    };
    // Range [2, 100] over a travel of 130; the press lands 10 below the slider's top at value 2.
    const Case cases[] = {
        {5, {43, 60, 150, 200, 0}, {10, 25, 90, 100, 2}},
        // A step of 0 does not snap.
        {0, {43}, {11.8f}},
    };
    for (const Case& c : cases)
    {
        NewContext();
        CVlmGuiScrollBar* bar = MakeVertical("min = 2 step = " + NumberText(c.step) + "\n");
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetValue(), 2.0f);
        Feed({ScrollMove(110, 50 + 30), ScrollPress(110, 50 + 30)});
        EXPECT_EQ(bar->GetAction(), CVlmGuiScrollBar::ACTION_DRAG);
        for (size_t i = 0; i < c.moves.size(); ++i)
        {
            Feed({ScrollMove(110, 50 + c.moves[i])});
            EXPECT_NEAR(bar->GetValue(), c.values[i], 0.01f) << c.step << " move " << c.moves[i];
        }
        Feed({ScrollRelease(110, 50)});
        EXPECT_EQ(bar->GetAction(), CVlmGuiScrollBar::ACTION_NONE);
        EXPECT_EQ(marks.front(), "start 2");
        EXPECT_EQ(marks.back().rfind("finish", 0), 0u);
        // NewContext replaces the widgets but not the fixture's lists, so the marks are emptied
        // for the check of the first entry in the next row.
        marks.clear();
    }
}

TEST_F(GuiScrollBar, TheWheelStepsOppositeToItsDeltaAndADisabledBarIgnoresTheMouse)
{
    CVlmGuiScrollBar* bar = MakeVertical("value = 50\n");
    ASSERT_NE(bar, nullptr);
    struct Case
    {
        int delta;
        float value;
    };
    // The value runs on from row to row, starting at 50. One turn is a wheel step of 10 whatever
    // its size: -3 goes from 50 to 60.
    const Case cases[] = {{1, 40}, {-1, 50}, {-3, 60}, {0, 60}};
    for (const Case& c : cases)
    {
        Feed({ScrollMove(110, 140), ScrollWheel(110, 140, c.delta)});
        EXPECT_EQ(bar->GetValue(), c.value) << c.delta;
    }
    // Three turns changed the value and sent a start and a finish each; the delta of 0 sent
    // neither.
    EXPECT_EQ(marks.size(), 6u);

    bar->SetEnabled(false);
    changes.clear();
    // Tries the wheel, the inc button at y 240 and the track at y 200, below the slider, which
    // ends at 178 for value 60. Each of them would change an enabled bar.
    Feed({ScrollWheel(110, 140, 1), ScrollPress(110, 240), ScrollRelease(110, 240), ScrollPress(110, 200),
          ScrollRelease(110, 200)});
    EXPECT_TRUE(changes.empty());
}

TEST_F(GuiScrollBar, APartThatCannotBeMadeIsLoggedAndTheBarStillKeepsItsValue)
{
    std::string text = ScrollBarText("bar", true, 200);
    const size_t slider = text.find("slider = {");
    // Replaces the slider's description up to its line end with an empty block, so this one part
    // cannot be made while the others stay whole.
    text.replace(slider, text.find('\n', slider) - slider, "slider = { }");
    CVlmGuiScrollBar* bar = MakeFromText<CVlmGuiScrollBar>(text, "bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Errors("Could not create slider for scrollbar: 'bar'"), 1);
    EXPECT_EQ(bar->GetSlider(), nullptr);
    Record(bar);
    bar->SetValue(30);
    EXPECT_EQ(Take(changes), (std::vector<std::string>{"0>30"}));
    // Without a slider there is no travel to convert: the position is the zero vector and the
    // value 0, not the 30 the bar holds.
    EXPECT_EQ(bar->ValueToSliderPosition(), CVector2f());
    EXPECT_EQ(bar->SliderPositionToValue({0, 100}), 0.0f);

    // A part destroyed on its own is forgotten.
    CVlmGuiWidget::Destroy(bar->GetTrack());
    // The pointer is cleared by the time Destroy returns. The resize after it must lay out the bar
    // with both track and slider missing.
    EXPECT_EQ(bar->GetTrack(), nullptr);
    bar->Resize({20, 300}, kGuiAnchorTopLeft, false, false);

    // A part taken out of the bar outlives it and no longer reaches it.
    CVlmGuiWidget* inc = bar->GetIncButton();
    // Moving the button to the layer takes it out of the bar's children, so destroying the bar
    // leaves it alive and the test has to destroy it itself.
    inc->SetParent(context->GetDefaultLayer());
    CVlmGuiWidget::Destroy(bar);
    Feed({});
    // Confirms that the click at (10, 10) lands on the button; otherwise the next feed would test
    // nothing.
    ASSERT_EQ(inc->GetGlobalRect(), (SVlmGuiRect{0, 0, 20, 20}));
    // Pressing the button used to step its bar, which is gone by now, so this click must not call
    // into it.
    Feed({ScrollMove(10, 10), ScrollPress(10, 10), ScrollRelease(10, 10)});
    CVlmGuiWidget::Destroy(inc);
    Feed({});
}
