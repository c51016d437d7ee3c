// The GUI context: GUI scale from the screen size, layers, widget ids, hover and focus, callback
// lists run by widgets, and destruction of widgets that are in use.
#include <cmath>

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_callback.h"

namespace
{

using namespace VlmGui;

// Exercises the context that the widgets share: scale, layers, ids, hover, focus and deletion.
// Tests drive it by direct calls and compare journal entries written as widget name, event number
// and sometimes a bracketed value. Destroying a widget takes it out of use at once, but its memory
// is freed only by a later deletion pass, so several tests look at the state between the two.
class GuiContext : public CGuiTest
{
};

// The maximum is the smaller of width / 480 and height / 320, cut down to a tenth: 959 / 480 =
// 1.998 and 700 / 320 = 2.19 give 1.9. The value is lowered to that maximum but not below 0.5, so
// a 200 x 100 screen has a maximum of 0.3 and still a value of 0.5. Change callbacks run only if
// the value really changes.
TEST_F(GuiContext, ScreenSizeLimitsTheGuiScaleToWhatTheWindowHolds)
{
    struct Case
    {
        float width, height;
        float value; // before the resize
        float maximum, expected;
        int callbacks;
    };
    const Case cases[] = {
        {480.0f, 320.0f, 1.0f, 1.0f, 1.0f, 0}, {1000.0f, 320.0f, 1.0f, 1.0f, 1.0f, 0},
        {959.0f, 700.0f, 2.5f, 1.9f, 1.9f, 1}, {959.0f, 700.0f, 1.5f, 1.9f, 1.5f, 0},
        {200.0f, 100.0f, 1.0f, 0.3f, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        // The scale setting lives outside the context, so a new context alone would not undo the
        // previous case. It is reset and given the case's value before the context is made.
        DestroyGuiContext(context);
        ResetGuiScale();
        GetGuiScalingSetting().SetValue(c.value);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        SetGuiReferenceScreenSize({480.0f, 320.0f});
        int callbacks = 0;
        // Added after the starting value is set, so that only changes made by SetScreenSize are
        // counted.
        GetGuiScalingSetting().GetChangeCallbacks().Add(this, [&](CVlmSetting*) { ++callbacks; });

        context->SetScreenSize({c.width, c.height});
        CVlmFloatSetting& setting = GetGuiScalingSetting();
        EXPECT_NEAR(setting.GetMaximum(), c.maximum, 1e-6) << c.width << "x" << c.height;
        EXPECT_NEAR(setting.GetValue(), c.expected, 1e-6) << c.width << "x" << c.height;
        EXPECT_EQ(callbacks, c.callbacks) << c.width << "x" << c.height;
        EXPECT_NEAR(GetGuiScale(), c.expected, 1e-6);
        context->SetScreenSize({c.width, c.height});
        EXPECT_EQ(callbacks, c.callbacks) << "a second call with the same size does nothing";
        // The callback refers to a counter local to this round, while the setting lives on, so it
        // has to go before the round ends.
        GetGuiScalingSetting().GetChangeCallbacks().RemoveOwner(this);
    }
}

// The value 1.04 is drawn at exactly 1 and 1.06 is kept, so the snapping ends somewhere between
// them. The roots are sized in scaled units: at 1.5 the 1060 x 530 screen becomes about 706.7 x
// 353.3.
TEST_F(GuiContext, AScaleNearOneIsDrawnAtOneAndOthersShrinkTheRoots)
{
    SetGuiReferenceScreenSize({480.0f, 320.0f});
    // Large enough for the biggest value tried: 530 / 320 = 1.66 allows a maximum of 1.6, so 1.5
    // is not cut.
    context->SetScreenSize({1060.0f, 530.0f});
    struct Case
    {
        float value, scale;
    };
    for (const Case& c : {Case{1.04f, 1.0f}, Case{1.06f, 1.06f}, Case{1.5f, 1.5f}})
    {
        GetGuiScalingSetting().SetValue(c.value);
        EXPECT_FLOAT_EQ(context->GetRoot()->GetScale(), c.scale) << c.value;
        EXPECT_FLOAT_EQ(context->GetTooltipRoot()->GetScale(), c.scale) << c.value;
        EXPECT_FLOAT_EQ(GetGuiInverseScale(), 1.0f / c.scale) << c.value;
        for (CVlmGuiWidget* widget :
             {context->GetRoot(), context->GetTooltipRoot(), context->GetDefaultLayer()})
        {
            EXPECT_FLOAT_EQ(widget->GetSize().x, 1060.0f / c.scale) << c.value;
            EXPECT_FLOAT_EQ(widget->GetSize().y, 530.0f / c.scale) << c.value;
        }
    }
}

TEST_F(GuiContext, LayersStackByIndexAmongTheRootsChildren)
{
    // The number after the underscore is the child count with the new layer already included, as
    // the layer is created before the name is put together. The default layer is there first, so
    // the first one made here is layer5_2.
    for (int layer : {5, 1, 3, 3})
        context->CreateLayer(layer)->SetName("layer" + std::to_string(layer) + "_" +
                                             std::to_string(context->GetRoot()->GetChildren().GetSize()));
    std::vector<std::string> order;
    for (CVlmGuiWidget* child : context->GetRoot()->GetChildren())
        order.push_back(child->GetName() + "=" +
                        std::to_string(child->GetExtensionData().Find<SLayerData>()->layer));
    // Layers with the same index keep their order of creation: layer3_4 stands before layer3_5.
    EXPECT_EQ(order, (std::vector<std::string>{"_layer_=0", "layer1_3=1", "layer3_4=3", "layer3_5=3",
                                               "layer5_2=5"}));
    EXPECT_EQ(context->GetRoot()->GetName(), "_root_");
    EXPECT_EQ(context->GetTooltipRoot()->GetName(), "_tooltip_root_");
    EXPECT_TRUE(context->GetDefaultLayer()->IsTabFocusRoot());
    EXPECT_EQ(context->GetDefaultLayer()->GetSize(), context->GetRoot()->GetSize());
}

// Two widgets take the same id in turn, and the later one owns it. Destroying the older one must
// neither drop the newer registration nor set off the one-shot callback, which waits for the id's
// current owner to release it.
TEST_F(GuiContext, ReleasingAnIdOnlyAffectsTheWidgetItIsRegisteredTo)
{
    std::vector<std::string> oneShots;
    CRecordingWidget* older = Make("older");
    older->SetWidgetId("dialog");
    CRecordingWidget* newer = Make("newer");
    newer->SetWidgetId("dialog");
    context->AddOneShotIdCallback("dialog", this,
                                  [&](CVlmGuiWidget* widget) { oneShots.push_back(widget->GetName()); });

    CVlmGuiWidget::Destroy(older);
    EXPECT_EQ(context->FindWidgetById("dialog"), newer);
    EXPECT_TRUE(oneShots.empty());

    CVlmGuiWidget::Destroy(newer);
    EXPECT_EQ(context->FindWidgetById("dialog"), nullptr);
    EXPECT_EQ(oneShots, (std::vector<std::string>{"newer"}));
    CRecordingWidget* again = Make("again");
    again->SetWidgetId("dialog");
    // Taking another id releases "dialog" once more, which would run the callback again if it were
    // still registered.
    again->SetWidgetId("other");
    EXPECT_EQ(oneShots.size(), 1u) << "a one-shot callback runs once";
}

// Unlike a one-shot callback, this one runs when the id is taken and stays registered. The second
// widget is reported even though the first still holds the id.
TEST_F(GuiContext, IdCallbacksRunForEveryWidgetThatTakesTheIdUntilRemoved)
{
    std::vector<std::string> seen;
    context->AddIdCallback("target", this, [&](CVlmGuiWidget* widget) { seen.push_back(widget->GetName()); });
    Make("first")->SetWidgetId("target");
    Make("second")->SetWidgetId("target");
    context->RemoveIdCallbacks("target", this);
    // Removing from an id that has no callbacks must be harmless.
    context->RemoveIdCallbacks("missing", this);
    Make("third")->SetWidgetId("target");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

// Enter and leave (17 and 18) go to the widget directly under the mouse, while the hierarchy
// events (19 and 20) go to widgets that join or drop out of the chain of hovered ancestors. Moving
// from parent to child therefore sends the parent 18 but not 20, and moving between siblings sends
// it nothing.
TEST_F(GuiContext, HoverSendsLeaveEnterAndHierarchyEventsAlongBothChains)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* sibling = Make("sibling", parent);
    const std::initializer_list<int> hoverTypes = {EVENT_MOUSE_ENTER, EVENT_MOUSE_LEAVE,
                                                   EVENT_MOUSE_HIERARCHY_ENTER, EVENT_MOUSE_HIERARCHY_LEAVE};
    journal.Clear();
    context->UpdateHover(parent);
    // Drops the events of entering the parent, which only set the starting point.
    journal.Clear();

    context->UpdateHover(child);
    EXPECT_EQ(journal.Take(hoverTypes), (std::vector<std::string>{"parent:18", "child:17", "child:19"}));
    context->UpdateHover(sibling);
    EXPECT_EQ(journal.Take(hoverTypes),
              (std::vector<std::string>{"child:18", "child:20", "sibling:17", "sibling:19"}));
    context->UpdateHover(sibling);
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(GuiContext, FocusNeedsAVisibleWidgetWithTheAskedPolicy)
{
    CRecordingWidget* clickable = Make("clickable");
    clickable->SetFocusPolicy(kGuiFocusPolicyClick);
    CRecordingWidget* hidden = Make("hidden");
    hidden->SetVisible(false);
    // Null is accepted, as it stands for having no focus widget.
    EXPECT_TRUE(context->CanTakeFocus(nullptr, kGuiFocusPolicyTab));
    // A policy of 0 asks for no particular policy, but visibility is still required.
    EXPECT_FALSE(context->CanTakeFocus(hidden, 0));
    EXPECT_FALSE(context->CanTakeFocus(clickable, kGuiFocusPolicyTab));
    EXPECT_TRUE(context->CanTakeFocus(clickable, 0));

    journal.Clear();
    EXPECT_TRUE(context->SetFocus(clickable, kGuiFocusPolicyClick, FOCUS_MOUSE));
    // Focusing the current focus widget again succeeds without a second focus-in event, as the
    // journal check at the end shows.
    EXPECT_TRUE(context->SetFocus(clickable, kGuiFocusPolicyClick, FOCUS_MOUSE));
    EXPECT_FALSE(context->SetFocus(hidden, 0, FOCUS_MOUSE));
    EXPECT_EQ(context->GetFocusWidget(), clickable);
    // Hiding the focus widget clears the focus.
    clickable->SetVisible(false);
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    EXPECT_EQ(journal.Take({EVENT_FOCUS_IN, EVENT_FOCUS_OUT}),
              (std::vector<std::string>{"clickable:21(0)", "clickable:22(3)"}));
}

// The list is changed while it is being walked. A removed entry that has not had its turn is
// skipped, removing one that has already run does not disturb the walk, and an entry added during
// the run waits for the next one.
TEST_F(GuiContext, VisibilityCallbacksMayRemoveAndAddEntriesWhileTheyRun)
{
    CRecordingWidget* widget = Make("w");
    CVlmGuiWidget::WidgetCallbacks& list = widget->GetVisibilityCallbacks();
    std::vector<std::string> calls;
    // Only the addresses matter: they are the keys by which RemoveOwner finds the entries.
    int owners[5];
    AddWidgetCallback(list, &owners[0], [&](CVlmGuiWidget*) { calls.push_back("early"); });
    AddWidgetCallback(list, &owners[1],
                      [&](CVlmGuiWidget*)
                      {
                          calls.push_back("self");
                          list.RemoveOwner(&owners[1]);
                      });
    AddWidgetCallback(list, &owners[2],
                      [&](CVlmGuiWidget*)
                      {
                          calls.push_back("removes");
                          list.RemoveOwner(&owners[3]);
                          list.RemoveOwner(&owners[0]);
                          AddWidgetCallback(list, &owners[4],
                                            [&](CVlmGuiWidget*) { calls.push_back("added"); });
                      });
    AddWidgetCallback(list, &owners[3], [&](CVlmGuiWidget*) { calls.push_back("late"); });

    widget->SetVisible(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "self", "removes"}));
    calls.clear();
    // The other original entries removed themselves or were removed during the first run. With
    // this one gone too, only the added entry is left for the second.
    list.RemoveOwner(&owners[2]);
    widget->SetVisible(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

// ---- Destruction in use

TEST_F(GuiContext, AHoveredFocusedWidgetDestroyedInItsOwnHandlerIsForgottenAndFreedChildrenFirst)
{
    CRecordingWidget* panel = Make("panel");
    CRecordingWidget* child = Make("child", panel);
    panel->SetFocusPolicy(kGuiFocusPolicyClick);
    context->UpdateHover(panel);
    context->SetFocus(panel, kGuiFocusPolicyClick, FOCUS_MOUSE);
    std::vector<std::string> freed;
    for (CRecordingWidget* widget : {panel, child})
        widget->GetDeletedCallbacks().Add(this, [&](CVlmGuiWidget* w) { freed.push_back(w->GetName()); });
    // The panel is destroyed while its own key event is still being delivered, so the memory has
    // to outlast the handler.
    panel->hook = [](CRecordingWidget& widget, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_KEY_PRESS)
            CVlmGuiWidget::Destroy(&widget);
    };
    journal.Clear();

    CVlmGuiKeyEvent key(EVENT_KEY_PRESS, 'a', 4, 0);
    context->SendEventToWidget(panel, key);
    // Destroying sends the mouse leave before the focus out, and both arrive although the widget
    // is on its way out.
    EXPECT_EQ(journal.Take({EVENT_FOCUS_OUT, EVENT_MOUSE_LEAVE}),
              (std::vector<std::string>{"panel:18", "panel:22(5)"}));
    EXPECT_EQ(context->GetHoverWidget(), nullptr);
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    // Reading the panel is still valid here because the deletion pass has not run.
    EXPECT_TRUE(panel->IsDestroyed());
    EXPECT_FALSE(context->SendEventToWidget(panel, key)) << "a destroyed widget gets no events";
    // Either outcome of SetFocus is accepted, as long as the destroyed panel does not end up with
    // the focus.
    EXPECT_FALSE(context->SetFocus(panel, 0, FOCUS_MOUSE) && context->GetFocusWidget() == panel);
    context->UpdateHover(panel);
    EXPECT_EQ(context->GetHoverWidget(), nullptr);
    EXPECT_TRUE(freed.empty()) << "alive until the deletion pass";

    context->ProcessDeferredDeletions();
    // Only the panel was destroyed explicitly. Its child goes with it and is freed first.
    EXPECT_EQ(freed, (std::vector<std::string>{"child", "panel"}));
}

// Destroy is called again both from inside the first call and after it. Without a guard the
// callback would recurse, and a second pending entry would free the widget twice.
TEST_F(GuiContext, ASecondDestroyFromADestroyedCallbackIsIgnored)
{
    CRecordingWidget* widget = Make("w");
    int destroyedRuns = 0;
    widget->GetDestroyedCallbacks().Add(this,
                                        [&](CVlmGuiWidget* w)
                                        {
                                            ++destroyedRuns;
                                            CVlmGuiWidget::Destroy(w);
                                        });
    CVlmGuiWidget::Destroy(widget);
    CVlmGuiWidget::Destroy(widget);
    EXPECT_EQ(destroyedRuns, 1);
    EXPECT_EQ(context->GetPendingDeletionCount(), 1);
    context->ProcessDeferredDeletions();
}

// The second widget joins the pending deletions while the pass is already working through them, so
// the pass must go on until nothing is pending instead of stopping at the count it began with.
TEST_F(GuiContext, AWidgetDestroyedByADeletedCallbackIsFreedInTheSamePass)
{
    CRecordingWidget* first = Make("first");
    CRecordingWidget* second = Make("second");
    bool secondFreed = false;
    second->deletedFlag = &secondFreed;
    first->GetDeletedCallbacks().Add(this, [&](CVlmGuiWidget*) { CVlmGuiWidget::Destroy(second); });
    CVlmGuiWidget::Destroy(first);
    context->ProcessDeferredDeletions();
    EXPECT_TRUE(secondFreed);
    EXPECT_EQ(context->GetPendingDeletionCount(), 0);
}

TEST_F(GuiContext, DestroyingTheContextFreesALiveTreeAndThenRunsItsCallbacks)
{
    // Taken before the second context exists, so it covers the fixture's own widgets. Getting back
    // to this number means the other tree left nothing behind.
    const int before = SVlmGuiDebug<CVlmGuiWidget>::GetLiveCount();
    CVlmGuiContext* other = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    CEventJournal otherJournal;
    CRecordingWidget* deep = new CRecordingWidget(other, &otherJournal, "deep");
    deep->SetParent(other->GetDefaultLayer());
    CRecordingWidget* deeper = new CRecordingWidget(other, &otherJournal, "deeper");
    deeper->SetParent(deep);
    // Leaves a focus widget in place, so the teardown has to cope with one that is in use.
    other->SetFocus(deeper, 0, FOCUS_MOUSE);
    std::vector<std::string> order;
    deep->GetDeletedCallbacks().Add(this, [&](CVlmGuiWidget*) { order.push_back("deleted"); });
    // The count is checked inside the callback to prove that the widgets are already gone when it
    // runs. The order compared below proves that it ran at all.
    other->GetDestroyedCallbacks().Add(this,
                                       [&]()
                                       {
                                           order.push_back("context gone");
                                           EXPECT_EQ(SVlmGuiDebug<CVlmGuiWidget>::GetLiveCount(), before);
                                       });

    DestroyGuiContext(other);
    // A null context is accepted and ignored.
    DestroyGuiContext(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"deleted", "context gone"}));
}

} // namespace
