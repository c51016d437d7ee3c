// Event handling on a widget: which events a widget takes, bubbling, mouse-button and wheel
// swallowing, Tab navigation, event filters, drag proxies and the tooltip handler.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_event_filter.h"

namespace
{

using namespace VlmGui;

class GuiDispatch : public CGuiTest
{
};

TEST_F(GuiDispatch, ADisabledWidgetGetsNoInputEventsButStillEnterFocusTimerAndTooltip)
{
    CRecordingWidget* widget = Make("w");
    widget->SetEnabled(false);
    SVlmGuiTooltipRequest request;
    for (int type = 0; type <= 36; ++type)
    {
        // Every type through the plainest class that carries it.
        CVlmGuiMouseEvent mouse(type, {}, 0, 0, 0, nullptr);
        CVlmGuiMouseWheelEvent wheel({}, 1, 0, 0);
        CVlmGuiKeyEvent key(type, 'a', 4, 0);
        CVlmGuiTooltipEvent tooltip({}, &request);
        CVlmGuiMoveEvent move(type, {}, {});
        CVlmGuiEvent plain(type);
        // Plain is the default, and the chain below switches to a class with a payload where the
        // type needs one. All the events are built anew for each type, so no accepted state
        // carries over.
        CVlmGuiEvent* event = &plain;
        if (type >= EVENT_MOUSE_MOVE && type <= EVENT_MOUSE_DOUBLE_CLICK)
            event = &mouse;
        else if (type == EVENT_MOUSE_WHEEL)
            event = &wheel;
        else if (type == EVENT_KEY_PRESS || type == EVENT_KEY_RELEASE)
            event = &key;
        else if (type == EVENT_TOOLTIP)
            event = &tooltip;
        else if (type == EVENT_MOVE || type == EVENT_PARENT_MOVED)
            event = &move;
        else if (type != EVENT_MOUSE_HIERARCHY_ENTER && type != EVENT_MOUSE_HIERARCHY_LEAVE &&
                 type != EVENT_DRAG_QUERY && type != EVENT_LAYOUT_REQUEST && type != EVENT_SHORTCUT &&
                 type != 0 && type != 1 && type != 36)
            continue; // payload classes the table below does not need
        // Types 12 to 16, 23 and 24 must be refused because the widget is disabled, and those in
        // the second list are expected to be refused as well. Type 13 is a mouse press, for
        // example, so HandleEvent must return false; a type in neither list must return true.
        const bool inputEvent = (type >= 12 && type <= 16) || type == 23 || type == 24;
        const bool ignored = type == 0 || type == 1 || type == 5 || type == 27 || type == 36;
        EXPECT_EQ(widget->HandleEvent(*event), !inputEvent && !ignored) << type;
    }
    widget->SetEnabled(true);
    CVlmGuiMouseEvent press(EVENT_MOUSE_PRESS, {}, 0, MOUSE_LEFT, 0, nullptr);
    EXPECT_TRUE(widget->HandleEvent(press));
    // The return value and the accepted flag are separate answers: the widget handled the event,
    // yet it stays unaccepted and can go on to the parent.
    EXPECT_FALSE(press.IsAccepted()) << "the default handler leaves it to the parent";
}

TEST_F(GuiDispatch, PressesBubbleUntilAWidgetSwallowsTheirButton)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    // The filter names the buttons this widget swallows. The child has none, so what it receives
    // travels on to the parent.
    parent->SetMouseFilter(MOUSE_LEFT | MOUSE_WHEEL);
    struct Case
    {
        int button;
        CVlmGuiWidget* taker;
    };
    for (const Case& c : {Case{MOUSE_LEFT, parent}, Case{MOUSE_RIGHT, nullptr}, Case{MOUSE_MIDDLE, nullptr}})
    {
        CVlmGuiMouseEvent press(EVENT_MOUSE_PRESS, {}, 0, c.button, 0, nullptr);
        // SendEvent returns the widget that took the event, or null when it passed the whole chain
        // untaken, as right and middle presses do here.
        EXPECT_EQ(context->SendEvent(context->GetRoot(), child, press), c.taker) << c.button;
    }
    CVlmGuiMouseWheelEvent wheel({}, -1, 0, 0);
    EXPECT_EQ(context->SendEvent(context->GetRoot(), child, wheel), parent);

    // A disabled child lets its clicks through to the parent.
    child->SetEnabled(false);
    // The presses sent above are in the journal too, so it is emptied to leave just the next one.
    journal.Clear();
    CVlmGuiMouseEvent press(EVENT_MOUSE_PRESS, {}, 0, MOUSE_LEFT, 0, nullptr);
    EXPECT_EQ(context->SendEvent(context->GetRoot(), child, press), parent);
    // The disabled child is still offered the press first and does not hold it back.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"child:13", "parent:13"}));
}

TEST_F(GuiDispatch, TabOnTheFocusWidgetMovesFocusUnlessCtrlOrAltIsHeld)
{
    CRecordingWidget* first = Make("first");
    CRecordingWidget* second = Make("second");
    // Both widgets need the Tab policy to be stops in the ring.
    for (CRecordingWidget* widget : {first, second})
        widget->SetFocusPolicy(kGuiFocusPolicyTab | kGuiFocusPolicyClick);
    context->SetFocus(first, 0, FOCUS_MOUSE);
    journal.Clear();

    struct Case
    {
        int modifiers;
        bool keyPressCalled; // the default OnKeyPress clears accepted
        const char* focus;
    };
    // The cases form a chain, each starting from the focus the one before it left: Tab goes from
    // first to second, Shift+Tab back to first, and the last two must leave it there. Reordering
    // them changes the expected names.
    const Case cases[] = {{0, false, "second"},
                          {MODIFIER_SHIFT, false, "first"},
                          {MODIFIER_CTRL, true, "first"},
                          {MODIFIER_ALT, true, "first"}};
    for (const Case& c : cases)
    {
        CVlmGuiKeyEvent tab(EVENT_KEY_PRESS, 9, 43, c.modifiers);
        EXPECT_TRUE(context->SendEventToWidget(context->GetFocusWidget(), tab));
        // The journal is not needed to see whether OnKeyPress ran: its default clears the accepted
        // flag, so an event still accepted means the focus move used up the key.
        EXPECT_EQ(!tab.IsAccepted(), c.keyPressCalled) << c.modifiers;
        EXPECT_EQ(context->GetFocusWidget()->GetName(), c.focus) << c.modifiers;
    }
    // Four keys make only two focus changes. The number in brackets differs between moving forward
    // with Tab and back with Shift+Tab.
    EXPECT_EQ(journal.Take({EVENT_FOCUS_IN}), (std::vector<std::string>{"second:21(1)", "first:21(2)"}));

    // Without another target in the ring the key reaches OnKeyPress.
    second->SetVisible(false);
    CVlmGuiKeyEvent tab(EVENT_KEY_PRESS, 9, 43, 0);
    context->SendEventToWidget(first, tab);
    EXPECT_FALSE(tab.IsAccepted());
}

// Records its calls, and may remove itself or another filter when it runs.
class CRecordingFilter : public CVlmGuiEventFilter
{
public:
    CRecordingFilter(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override
    {
        // Recorded before the callback runs, so a filter that removes itself still shows up in the
        // list.
        m_log->push_back(m_name);
        if (onFilter)
            onFilter(widget, handle);
        // Returning true ends the delivery. Only the chosen type is consumed, so other events pass
        // even when consume is set.
        return consume && event.GetType() == consumedType;
    }

    // Runs in the middle of a delivery, which lets a test change the filter list while it is being
    // walked.
    std::function<void(CVlmGuiWidget*, uint64_t)> onFilter;
    bool consume = false;
    int consumedType = EVENT_KEY_PRESS;

private:
    // Not owned; the vector has to outlive the filter.
    std::vector<std::string>* m_log;
    const char* m_name;
};

TEST_F(GuiDispatch, FiltersRemovedDuringADeliveryAreNeitherSkippedNorRepeatedAndGoAfterTheInputPass)
{
    std::vector<std::string> calls;
    CRecordingWidget* widget = Make("w");
    CRecordingFilter self(&calls, "self"), next(&calls, "next"), last(&calls, "last"),
        global(&calls, "global");
    // The handle identifies this one registration, and the filter receives the same value when it
    // is called.
    const uint64_t selfHandle = widget->AddEventFilter(&self);
    widget->AddEventFilter(&next);
    widget->AddEventFilter(&last);
    context->AddGlobalEventFilter(&global);
    self.onFilter = [&](CVlmGuiWidget* w, uint64_t handle)
    {
        EXPECT_EQ(handle, selfHandle);
        w->RemoveEventFilter(&self, handle);
    };
    // This removes a filter that has not had its turn yet, the opposite case to self, which
    // removes one already running. kGuiAllFilterHandles matches on the filter alone, whatever
    // handle it was given.
    next.onFilter = [&](CVlmGuiWidget* w, uint64_t) { w->RemoveEventFilter(&last, kGuiAllFilterHandles); };

    CVlmGuiEvent event(EVENT_MOUSE_HIERARCHY_ENTER);
    context->SendEventToWidget(widget, event);
    // Global filters run before the widget's own, which follow in the order they were added.
    // Removing self did not make the delivery skip next, and last was not called although it still
    // had its entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"global", "self", "next"}));
    // Removal during a delivery only disables an entry, so positions in the list do not shift
    // while it is walked.
    EXPECT_EQ(widget->GetEventFilters().size(), 3u) << "disabled, not yet dropped";

    // An empty input list is enough: the pass drops the disabled entries even when there is
    // nothing to process.
    CVlmInputList inputs;
    context->ProcessInput(inputs);
    ASSERT_EQ(widget->GetEventFilters().size(), 1u);
    EXPECT_EQ(widget->GetEventFilters()[0].filter, &next);

    // A consuming filter keeps the widget's handler from running.
    next.onFilter = nullptr;
    next.consume = true;
    calls.clear();
    journal.Clear();
    CVlmGuiKeyEvent key(EVENT_KEY_PRESS, 'a', 4, 0);
    // A consumed event counts as handled, so the result is true although the widget's handler
    // never ran; the empty journal below shows that.
    EXPECT_TRUE(context->SendEventToWidget(widget, key));
    EXPECT_EQ(calls, (std::vector<std::string>{"global", "next"}));
    EXPECT_TRUE(journal.Take().empty());
    global.consume = true;
    calls.clear();
    // When a global filter consumes the event, the widget's own filters are not asked either. The
    // widget is returned as the taker, so the event does not bubble further.
    EXPECT_EQ(context->SendEvent(context->GetRoot(), widget, key), widget);
    EXPECT_EQ(calls, (std::vector<std::string>{"global"}));
    // The filters go before the context, so they take themselves out.
    context->RemoveGlobalEventFilter(&global, kGuiAllFilterHandles);
    widget->RemoveEventFilter(&next, kGuiAllFilterHandles);
}

// Filters on widgets and global filters draw their handles from one counter, so the first two
// registrations get 0 and 1. Zero is therefore a valid handle and cannot stand for "no filter".
// The child process reports the result through its exit code, 0 for the expected pair and 1
// otherwise.
TEST(GuiFilterHandles, TheFirstHandleOfAProcessIsZero)
{
    // This style starts the program again for the checked statement. A plain fork would inherit
    // the counter as earlier tests left it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run in a fresh copy of this program, so no earlier test took a handle.
    EXPECT_EXIT(
        {
            CScriptedMouse mouse;
            CScriptedKeyboard keyboard;
            CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
            std::vector<std::string> calls;
            CRecordingFilter filter(&calls, "f");
            const uint64_t first = context->GetRoot()->AddEventFilter(&filter);
            const uint64_t second = context->AddGlobalEventFilter(&filter);
            context->RemoveGlobalEventFilter(&filter, kGuiAllFilterHandles);
            context->GetRoot()->RemoveEventFilter(&filter, kGuiAllFilterHandles);
            DestroyGuiContext(context);
            std::exit(first == 0 && second == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class CCountingHelper : public CVlmGuiWidgetAndParentEventFilterHelper
{
public:
    using CVlmGuiWidgetAndParentEventFilterHelper::CVlmGuiWidgetAndParentEventFilterHelper;
    // Only notes whose event it saw and returns false, so the delivery goes on as if it were not
    // there.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent&, uint64_t) override
    {
        seen.push_back(widget->GetName());
        return false;
    }
    std::vector<std::string> seen;
};

TEST_F(GuiDispatch, AFilterHelperFollowsItsWidgetAndParentUntilTheWrapperGoesOrTheWidgetIsDestroyed)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* widget = Make("widget", parent);
    CVlmPtr<CCountingHelper> helper(new CCountingHelper(widget));
    using Wrapper = CVlmGuiWidgetEventFilterWrapper<CCountingHelper>;
    // The wrapper holds a second reference to the helper, so the widget's extension data keeps it
    // alive alongside the test's own pointer.
    widget->GetExtensionData().Set(Wrapper{helper});
    CVlmGuiEvent event(EVENT_MOUSE_HIERARCHY_ENTER);
    context->SendEventToWidget(widget, event);
    context->SendEventToWidget(parent, event);
    EXPECT_EQ(helper->seen, (std::vector<std::string>{"widget", "parent"}));

    widget->GetExtensionData().Remove<Wrapper>();
    // Removing the wrapper gives up its reference and leaves the test's as the last one.
    EXPECT_EQ(helper->GetRefCount(), 1);
    EXPECT_EQ(helper->GetWidget(), widget) << "still held by the test";
    // Gives up that last reference before a new helper is made. The new one starts with an empty
    // list, which the check after the destruction relies on.
    helper.Reset();
    helper = new CCountingHelper(widget);
    widget->GetExtensionData().Set(Wrapper{helper});
    CVlmGuiWidget::Destroy(widget);
    // The test still holds the helper, so it outlives its widget. Both pointers are cleared, the
    // parent's too although the parent still exists, and the widget pointer must not be used from
    // here on.
    EXPECT_EQ(helper->GetWidget(), nullptr);
    EXPECT_EQ(helper->GetParent(), nullptr);
    context->SendEventToWidget(parent, event);
    // An event on the surviving parent no longer reaches the helper, even before its entry is
    // dropped.
    EXPECT_TRUE(helper->seen.empty());
    CVlmInputList inputs;
    context->ProcessInput(inputs);
    // The entry on the parent is gone after the next input pass, as with any filter removed from a
    // widget.
    EXPECT_TRUE(parent->GetEventFilters().empty());
}

// Gives the same answer to every kind of drag event and counts the calls, so a test can tell which
// proxies were asked.
class CProxy : public CVlmGuiDragDropProxy
{
public:
    explicit CProxy(bool accepts) : m_accepts(accepts) {}
    void OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event) override { Answer(event); }
    void OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { Answer(event); }
    void OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { Answer(event); }
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { Answer(event); }
    void OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { Answer(event); }
    void OnDropCompleted(CVlmGuiWidget*, CVlmGuiDragDropCompletedEvent& event) override { Answer(event); }

    int calls = 0;

private:
    void Answer(CVlmGuiEvent& event)
    {
        ++calls;
        // Sets the flag in both directions, so a refusing proxy also takes back an acceptance the
        // event arrived with.
        event.SetAccepted(m_accepts);
    }
    bool m_accepts;
};

TEST_F(GuiDispatch, DragEventsGoToTheProxiesUntilOneAccepts)
{
    CRecordingWidget* widget = Make("w");
    CVlmGuiEvent query(EVENT_DRAG_QUERY);
    widget->HandleEvent(query);
    // With no proxy on the widget, the query ends unaccepted.
    EXPECT_FALSE(query.IsAccepted());

    CProxy* refusing = new CProxy(false);
    widget->AddDragDropProxy(refusing);
    CVlmGuiDragDropEvent drop(EVENT_DROP, {}, 0, 0, &context->GetDragData(), nullptr);
    widget->HandleEvent(drop);
    EXPECT_FALSE(drop.IsAccepted());
    // The query is accepted beforehand, and the refusing proxy does not change that: having a
    // proxy at all is enough for the query to stay accepted.
    query.Accept();
    widget->HandleEvent(query);
    EXPECT_TRUE(query.IsAccepted());

    CProxy* accepting = new CProxy(true);
    CProxy* after = new CProxy(true);
    widget->AddDragDropProxy(accepting);
    widget->AddDragDropProxy(after);
    widget->HandleEvent(drop);
    EXPECT_TRUE(drop.IsAccepted());
    // The two calls are the two drops; the query in between did not ask the proxy. The second drop
    // went on from refusing to accepting and stopped there, so after was never called.
    EXPECT_EQ(refusing->calls, 2);
    EXPECT_EQ(accepting->calls, 1);
    EXPECT_EQ(after->calls, 0);
}

TEST_F(GuiDispatch, TheTooltipHandlerFillsTheRequestFromTheWidgetsTextAndSettings)
{
    CRecordingWidget* widget = Make("w");
    std::vector<std::string> calls;
    // The begin and end callbacks frame the handler, and the shared list shows their order
    // relative to the callback from the settings.
    widget->GetTooltipBeginCallbacks().Add(this, [&](CVlmGuiWidget*, CVlmGuiTooltipEvent&)
                                           { calls.push_back("begin"); });
    widget->GetTooltipEndCallbacks().Add(this, [&](CVlmGuiWidget*, CVlmGuiTooltipEvent&)
                                         { calls.push_back("end"); });

    SVlmGuiTooltipRequest empty;
    CVlmGuiTooltipEvent none({}, &empty);
    widget->HandleEvent(none);
    EXPECT_FALSE(none.IsAccepted());
    // Both callbacks run even though there is no text to show and the event stays unaccepted.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));

    CVlmPtr<CVlmGuiTooltipText> text(new CVlmGuiTooltipText);
    // Only the delayed text is set, which is enough for the tooltip to be shown.
    text->delayedText = "later";
    widget->SetTooltipText(text.Get());
    CVlmPtr<CVlmGuiTooltipCallback> callback(new CVlmGuiTooltipCallback);
    callback->function = [&](CVlmGuiWidget*, CVlmGuiTooltipEvent&) { calls.push_back("settings"); };
    STooltipData settings;
    settings.offset = {4.0f, 5.0f};
    settings.callback = callback;
    // The settings lie in the widget's extension data, where the handler finds them and copies
    // offset and callback into the request.
    widget->GetExtensionData().Set(settings);
    calls.clear();
    SVlmGuiTooltipRequest request;
    CVlmGuiTooltipEvent shown({}, &request);
    widget->HandleEvent(shown);
    EXPECT_TRUE(shown.IsAccepted());
    EXPECT_EQ(request.text.Get(), text.Get());
    EXPECT_EQ(request.callback.Get(), callback.Get());
    EXPECT_EQ(request.offset, CVector2f(4.0f, 5.0f));
    // The settings callback runs between the two others, when begin has already been called.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "settings", "end"}));

    // A request another handler already filled ends the handler early.
    calls.clear();
    // Reuses the request filled above. The handler runs begin, finds the request taken and
    // returns, so neither the settings callback nor end follows.
    CVlmGuiTooltipEvent again({}, &request);
    widget->HandleEvent(again);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin"}));

    // Text and settings are still in place, so the refusal below comes from this switch alone.
    widget->SetTooltipEnabled(false);
    SVlmGuiTooltipRequest disabled;
    CVlmGuiTooltipEvent off({}, &disabled);
    widget->HandleEvent(off);
    EXPECT_FALSE(off.IsAccepted());
    EXPECT_EQ(disabled.text.Get(), nullptr);
}

TEST_F(GuiDispatch, AFailedCustomTooltipWidgetIsLoggedAndTheTextStillShown)
{
    CLogCapture log;
    CRecordingWidget* widget = Make("custom");
    // The holder is empty, so creating the custom widget fails and the handler has to fall back on
    // the text.
    widget->SetTooltipWidgetHolder(std::make_unique<SVlmGuiTooltipWidgetHolder>());
    CVlmPtr<CVlmGuiTooltipText> text(new CVlmGuiTooltipText);
    text->text = "fallback";
    widget->SetTooltipText(text.Get());
    SVlmGuiTooltipRequest request;
    CVlmGuiTooltipEvent event({}, &request);
    widget->HandleEvent(event);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unable to create custom tooltip widget for 'custom'"), 1);
    EXPECT_EQ(request.customWidget, nullptr);
    // The failure is logged once, leaves no custom widget in the request and does not stop the
    // handler from filling in the text.
    EXPECT_EQ(request.text.Get(), text.Get());
}

} // namespace
