// The context's redraw request: what may change the frame asks for it once, and an idle frame
// does not.
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_localize/vlm_localize.h"

#include <functional>

namespace
{

// Each test starts with a clock that moves only when the test sets it and with one widget, 100 by
// 100 in size at (10, 10). Time passes only where a test says so, which keeps timers out of the
// other checks.
class GuiRedrawRequest : public CGuiTest
{
protected:
    GuiRedrawRequest()
    {
        clock = UseManualClock(1.0);
        widget = Make("widget", nullptr, {100.0f, 100.0f}, {10.0f, 10.0f});
    }

    // One frame as the program runs it: the update, then the frame's input.
    bool Frame()
    {
        context->Update();
        context->ProcessInput(inputs);
        // An event must be fed once only: left in the list, a key or mouse move would come again
        // in the next frame and that frame would not be idle.
        inputs.Clear();
        // Taking the request also clears it, so the result tells whether something asked since the
        // last take.
        return context->TakeRedrawRequest();
    }

    CManualClock* clock = nullptr;
    CRecordingWidget* widget = nullptr;
};

TEST_F(GuiRedrawRequest, ChangesAskForOneFrameAndIdleFramesDoNot)
{
    EXPECT_TRUE(Frame()) << "the first frame";
    EXPECT_FALSE(Frame()) << "nothing happened";

    // The cases share one context and run in this order: "showing" undoes "hiding", and no case
    // after "a destroyed widget" may use the widget any more. A new case that needs it has to
    // stand before that one.
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a key", [this] { inputs.Append(KeyInput('a', 0)); }},
        {"a mouse move",
         [this] { inputs.Append(MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 300, 300)); }},
        {"a resize",
         [this] {
             widget->Resize({50.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
         }},
        {"a move",
         [this] {
             widget->Move({20.0f, 20.0f});
         }},
        {"hiding", [this] { widget->SetVisible(false); }},
        {"showing", [this] { widget->SetVisible(true); }},
        {"a new widget", [this] { Make("second"); }},
        {"a destroyed widget", [this] { CVlmGuiWidget::Destroy(widget); }},
        {"a new screen size",
         [this] {
             context->SetScreenSize({800.0f, 600.0f});
         }},
        {"a language change", [] { LocalizationChangedCallbacks::GetInstance().NotifyAll(); }},
        {"a request of the program's own", [this] { context->RequestRedraw(); }},
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_TRUE(Frame()) << c.what;
        EXPECT_FALSE(Frame()) << "the frame after " << c.what;
    }
    // The same size again changes nothing.
    context->SetScreenSize({800.0f, 600.0f});
    EXPECT_FALSE(Frame());
}

TEST_F(GuiRedrawRequest, ATimerAsksAtEachStepOnly)
{
    // The first frame asks by itself. It is taken here so that the steps below see the timer's
    // requests alone.
    Frame();
    int runs = 0;
    context->AddTimer(500, [&runs](int32_t) { ++runs; });
    // The timer is added at 1.0 and is due after 500 ms, at 1.5: 1.2 is too early and 1.6 runs it.
    // The next run is seen at 2.2 and not yet at 2.0, which fits a wait counted from 1.6 (due at
    // 2.1).
    const struct
    {
        double now;
        bool asks;
    } steps[] = {{1.2, false}, {1.6, true}, {1.7, false}, {2.0, false}, {2.2, true}};
    for (const auto& step : steps)
    {
        clock->now = step.now;
        EXPECT_EQ(Frame(), step.asks) << step.now;
    }
    EXPECT_EQ(runs, 2);
}

TEST_F(GuiRedrawRequest, AreasAddUpUntilAWholeFrameIsAsked)
{
    Frame();
    // The new size asks for a frame of its own, which the next Frame takes, and it fixes what a
    // whole frame is: 800 by 600.
    context->SetScreenSize({800.0f, 600.0f});
    Frame();
    const SVlmGuiRect a = {10.0f, 20.0f, 5.0f, 5.0f};
    const SVlmGuiRect b = {100.0f, 2.0f, 10.0f, 4.0f};
    const SVlmGuiRect whole = {0.0f, 0.0f, 800.0f, 600.0f};
    // Two areas give the smallest rectangle around both: a spans x 10 to 15 and y 20 to 25, b
    // spans x 100 to 110 and y 2 to 6, so the result starts at (10, 2) and is 100 wide and 23
    // high. A request for the whole frame wins in either order.
    const struct
    {
        const char* what;
        std::function<void()> ask;
        SVlmGuiRect area;
    } cases[] = {
        {"one area", [&] { context->RequestRedraw(a); }, a},
        {"two areas",
         [&]
         {
             context->RequestRedraw(a);
             context->RequestRedraw(b);
         },
         {10.0f, 2.0f, 100.0f, 23.0f}},
        {"an area, then all",
         [&]
         {
             context->RequestRedraw(a);
             context->RequestRedraw();
         },
         whole},
        {"all, then an area",
         [&]
         {
             context->RequestRedraw();
             context->RequestRedraw(b);
         },
         whole},
    };
    for (const auto& c : cases)
    {
        c.ask();
        SVlmGuiRect area;
        EXPECT_TRUE(context->TakeRedrawRequest(&area)) << c.what;
        EXPECT_EQ(area, c.area) << c.what;
        EXPECT_FALSE(context->TakeRedrawRequest(&area)) << "taken with " << c.what;
    }
    // A timer whose callback asks for its own frame asks nothing by itself.
    bool asks = false;
    context->AddTimer(
        500,
        [&](int32_t)
        {
            if (asks)
                context->RequestRedraw(a);
        },
        true);
    for (const bool callbackAsks : {false, true})
    {
        asks = callbackAsks;
        // 0.6 s is more than the timer's 500 ms, so the callback runs in both frames and only its
        // own request makes the difference.
        clock->now += 0.6;
        EXPECT_EQ(Frame(), callbackAsks);
    }
}

TEST_F(GuiRedrawRequest, TheRepeatedMouseMoveAsksOnlyWhenTheWidgetUnderItChanges)
{
    // Hit by the mouse: widgets are transparent to it unless told otherwise.
    widget->SetTransparent(false);
    inputs.Append(MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 50, 50));
    // The harness's mouse position has to agree with the event, since the repeated move in later
    // frames is to find the mouse at the same point.
    mouse.position = {50, 50};
    EXPECT_TRUE(Frame());
    EXPECT_EQ(context->GetHoverWidget(), widget);
    EXPECT_FALSE(Frame()) << "the same widget under a still mouse";
    // The widget moves away under the still mouse: the repeated move finds none there.
    widget->Move({200.0f, 200.0f});
    EXPECT_TRUE(Frame());
    // Move asks for a frame anyway, so it is the hover widget that shows the repeated move was
    // handled.
    EXPECT_NE(context->GetHoverWidget(), widget);
    EXPECT_FALSE(Frame());
}

} // namespace
