// The filter helpers that make one widget follow another: parents that take their child's size,
// percent sizes and positions that follow the parent, signals that forward events, and what each
// leaves behind when either side goes.
#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_event_filter.h"
#include "vlm_gui/vlm_gui_signal_event_filter.h"

#include <fstream>
#include <sstream>

namespace
{

using namespace VlmGui;

// These tests cover helpers that sit as event filters on widgets and make one widget act on what
// happens to another. Setting a property such as resizeparent, a percent size or attachto installs
// a helper, which the widget holds through a wrapper in its extension data, where HelperOf finds
// it. The tests then move, resize, reparent, restack or destroy either side and compare the
// results. LiveEntries shows whether a helper is still active on a widget, and Press uses the
// journal to show who handled a mouse press and in which order.
class GuiEventFilterHelpers : public CGuiTest
{
protected:
    // The enabled filter entries of the filter on the widget.
    static int LiveEntries(CVlmGuiWidget* widget, const CVlmGuiEventFilter* filter)
    {
        int count = 0;
        // An entry can be in the list while disabled, so it counts only if it belongs to the
        // filter and is enabled.
        for (const SVlmGuiEventFilterEntry& entry : widget->GetEventFilters())
            count += entry.filter == filter && !entry.disabled;
        return count;
    }

    // A value with its percent flag set is a fraction of the parent's size, so 0.5 is half of it;
    // without the flag it is taken as it stands.
    static CVlmGuiPercentValue<2> Percent(float x, bool xPercent, float y, bool yPercent)
    {
        CVlmGuiPercentValue<2> value;
        value.values[0] = x;
        value.values[1] = y;
        value.percent[0] = xPercent;
        value.percent[1] = yPercent;
        return value;
    }

    template <typename THelper>
    static THelper* HelperOf(CVlmGuiWidget* widget)
    {
        // The result is a borrowed pointer, and the wrapper keeps the helper alive. Once the
        // property is switched off the pointer may be stale unless the caller holds its own
        // CVlmPtr.
        auto* wrapper = widget->GetExtensionData().Find<CVlmGuiWidgetEventFilterWrapper<THelper>>();
        return wrapper ? wrapper->helper.Get() : nullptr;
    }

    // The widgets that handled the press, in order.
    std::vector<std::string> Press(CVlmGuiWidget* widget)
    {
        // The journal is shared, so it is emptied first; otherwise names from an earlier press
        // would be returned too.
        journal.Clear();
        CVlmGuiMouseEvent press(EVENT_MOUSE_PRESS, {5.0f, 5.0f}, 1, 1, 0, widget);
        context->SendEventToWidget(widget, press);
        std::vector<std::string> names;
        for (const SRecordedEvent& event : journal.GetEvents())
            if (event.type == EVENT_MOUSE_PRESS)
                names.push_back(event.widget);
        return names;
    }
};

TEST_F(GuiEventFilterHelpers, AResizeParentChildKeepsItsParentAtItsOwnSize)
{
    CRecordingWidget* parent = Make("parent", nullptr, {10.0f, 10.0f});
    CRecordingWidget* child = Make("child", parent, {200.0f, 100.0f});
    EXPECT_TRUE(child->SetProperty(MakeGuiProperty("resizeparent", true)));
    EXPECT_EQ(parent->GetSize(), CVector2f(200.0f, 100.0f));
    child->Resize({300.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(parent->GetSize(), CVector2f(300.0f, 100.0f));
    // The helper also watches the parent: a direct resize to 50 by 50 is answered by setting the
    // child's 300 by 100 again.
    parent->Resize({50.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(parent->GetSize(), CVector2f(300.0f, 100.0f));

    // A new parent takes the size; the old one keeps what it had and is free again.
    CVlmGuiWidgetResizeParentEventFilterHelper* helper =
        HelperOf<CVlmGuiWidgetResizeParentEventFilterHelper>(child);
    ASSERT_NE(helper, nullptr);
    CRecordingWidget* other = Make("other", nullptr, {20.0f, 20.0f});
    child->SetParent(other);
    EXPECT_EQ(other->GetSize(), CVector2f(300.0f, 100.0f));
    EXPECT_EQ(parent->GetSize(), CVector2f(300.0f, 100.0f));
    // The child still holds the helper, which has moved on to the new parent and must have no
    // enabled entry on the old one.
    EXPECT_EQ(LiveEntries(parent, helper), 0);
    parent->Resize({50.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(parent->GetSize(), CVector2f(50.0f, 50.0f));

    EXPECT_TRUE(child->SetProperty(MakeGuiProperty("resizeparent", false)));
    EXPECT_EQ(HelperOf<CVlmGuiWidgetResizeParentEventFilterHelper>(child), nullptr);
    // With the helper gone the parent keeps the size it is given, although the child is still 300
    // by 100.
    other->Resize({40.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(other->GetSize(), CVector2f(40.0f, 40.0f));
}

TEST_F(GuiEventFilterHelpers, PercentSizesAndPositionsFollowTheParent)
{
    CRecordingWidget* parent = Make("parent", nullptr, {400.0f, 200.0f});
    CRecordingWidget* widget = Make("w", parent, {10.0f, 10.0f});
    // Only the width is relative: half of 400 is 200, and the height stays 100. The position is a
    // quarter of 400 and half of 200, so 100 and 100.
    EXPECT_TRUE(widget->SetProperty(MakeGuiProperty("size", Percent(0.5f, true, 100.0f, false))));
    EXPECT_TRUE(widget->SetProperty(MakeGuiProperty("position", Percent(0.25f, true, 0.5f, true))));
    struct Step
    {
        const char* what;
        std::function<void()> act;
        CVector2f size;
        CVector2f position;
    };
    CRecordingWidget* narrow = Make("narrow", nullptr, {100.0f, 40.0f});
    const Step steps[] = {
        {"as given", [] {}, {200.0f, 100.0f}, {100.0f, 100.0f}},
        {"parent grows",
         [&] {
             parent->Resize({600.0f, 200.0f}, kGuiAnchorTopLeft, false, false);
         },
         {300.0f, 100.0f},
         {150.0f, 100.0f}},
        {"new parent", [&] { widget->SetParent(narrow); }, {50.0f, 100.0f}, {25.0f, 20.0f}},
        {"old parent no longer counts",
         [&] {
             parent->Resize({800.0f, 800.0f}, kGuiAnchorTopLeft, false, false);
         },
         {50.0f, 100.0f},
         {25.0f, 20.0f}},
    };
    // The steps build on each other and must run in this order. At a parent width of 600 the
    // widget is 300 wide at x 150; under the 100 by 40 parent it is 50 wide at 25, 20, and later
    // resizes of the first parent change nothing.
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(widget->GetSize(), step.size) << step.what;
        EXPECT_EQ(widget->GetPosition(), step.position) << step.what;
    }

    // A plain size ends the following.
    EXPECT_TRUE(widget->SetProperty(MakeGuiProperty("size", CVector2f(7.0f, 8.0f))));
    narrow->Resize({300.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(widget->GetSize(), CVector2f(7.0f, 8.0f));
    // Only the size stopped following. The position is still relative: a quarter of 300 is 75, and
    // half of 40 is 20.
    EXPECT_EQ(widget->GetPosition(), CVector2f(75.0f, 20.0f));
}

// The inner layout's percent size is applied when the outer one resizes it, which makes the outer
// one lay it out again, which resized it: the two used to ask each other without end until the
// stack ran out.
TEST_F(GuiEventFilterHelpers, APercentSizeUnderAFollowingLayoutIsAppliedOncePerResize)
{
    std::ifstream file(TestSourceDir() +
                           "/tests/fixtures/gui_cycles/percent_size_under_a_following_layout.gui",
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened gives an empty text, so the test stops here and not at a
    // confusing later check.
    ASSERT_FALSE(text.str().empty());
    // The capture must exist before the text is read and the widgets are made, or the expected
    // layout error would be missed.
    const CLogCapture log;
    ReadGuiText(context, CString(text.str().c_str()), "gui/layouts.gui", false);
    CVlmGuiFactory& factory = context->GetFactory();
    const CVlmGuiFactory::SGuiAsset* asset = factory.FindGuiAsset("gui/layouts.gui");
    ASSERT_NE(asset, nullptr);
    SVlmGuiOptimizedDesc optimized;
    factory.ResolveDesc(asset->root, optimized);
    ASSERT_EQ(optimized.children.GetSize(), 1);
    // The asset's root is only a container here; its single child describes the outer layout.
    // Creating that widget is the step that applies the sizes, so it has to return at all for the
    // checks below to run.
    CVlmGuiWidget* outer = factory.CreateWidget(optimized.children[0], nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetChildren().GetSize(), 2);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Widget cannot have a position in a layout"));
    CVlmGuiWidget::Destroy(outer);
}

TEST_F(GuiEventFilterHelpers, APercentSizeWithoutParentIsZeroAndInstallsNoHelper)
{
    CRecordingWidget* widget = new CRecordingWidget(context, nullptr, "orphan");
    // With no parent there is nothing to take half of, so both sides become 0, and there is no
    // widget a helper could follow.
    widget->SetPercentSize(Percent(0.5f, true, 0.5f, true));
    EXPECT_EQ(widget->GetSize(), CVector2f(0.0f, 0.0f));
    EXPECT_EQ(HelperOf<CVlmGuiSizePercentEventFilterHelper>(widget), nullptr);
    CVlmGuiWidget::Destroy(widget);
}

TEST_F(GuiEventFilterHelpers, SignalsForwardTheirEventsToTheNamedTargets)
{
    CRecordingWidget* button = Make("button");
    CRecordingWidget* panel = Make("panel");
    CRecordingWidget* quiet = Make("quiet");
    CVlmPtr<CVlmGuiSignalEventFilterHelper> signals(new CVlmGuiSignalEventFilterHelper(button));
    button->GetExtensionData().Set(CVlmGuiWidgetEventFilterWrapper<CVlmGuiSignalEventFilterHelper>{signals});
    signals->AddSignal("panel", EVENT_MOUSE_PRESS);
    // The same signal is added twice on purpose: each entry forwards on its own, so one press
    // reaches the panel twice.
    signals->AddSignal("panel", EVENT_MOUSE_PRESS);
    signals->AddSignal("panel", EVENT_MOUSE_RELEASE);
    // This name never gets a target, so its signal is passed over when the button is pressed.
    signals->AddSignal("nobody", EVENT_MOUSE_PRESS);
    signals->AddSignal("quiet", EVENT_MOUSE_PRESS);
    signals->SetSignalTarget("panel", panel);
    signals->SetSignalTarget("quiet", quiet);

    // The quiet target's own filter takes the press, so its handler never sees it.
    struct CTaker : CVlmGuiEventFilter
    {
        bool Filter(CVlmGuiWidget*, CVlmGuiEvent&, uint64_t) override { return true; }
    } taker;
    quiet->AddEventFilter(&taker);
    // Forwarding happens in the button's filter, before its own handler, which is why the button
    // comes last. The release signal does not react to a press.
    EXPECT_EQ(Press(button), (std::vector<std::string>{"panel", "panel", "button"}));

    // All three "panel" entries go at once. Gaps are filled from the end of the list, so the order
    // is not kept: "quiet" moves to the front and "nobody" follows.
    signals->RemoveSignal("panel");
    ASSERT_EQ(signals->GetSignals().GetSize(), 2);
    EXPECT_EQ(signals->GetSignals()[0].name, "quiet") << "the last signal took the first's place";
    // A destroyed target must drop out of the forwarding; only the button itself is left to handle
    // the next press.
    CVlmGuiWidget::Destroy(quiet);
    EXPECT_EQ(Press(button), std::vector<std::string>{"button"});
}

TEST_F(GuiEventFilterHelpers, AnAttachedWidgetFollowsItsTargetsMovesResizesAndRestacking)
{
    CRecordingWidget* holder = Make("holder", nullptr, {400.0f, 400.0f});
    CRecordingWidget* target = Make("target", holder, {80.0f, 40.0f}, {100.0f, 50.0f});
    target->SetWidgetId("anchor");
    CRecordingWidget* attached = Make("attached", holder, {10.0f, 10.0f});
    // The sibling gives the restacking check its meaning. With only two children, raising the
    // target would leave the attached widget right behind it even if the helper did nothing.
    Make("sibling", holder);
    SVlmGuiOptimizedDesc block;
    block.properties.Add(MakeGuiProperty("widgetid", CString("anchor")));
    block.properties.Add(MakeGuiProperty("parentanchor", int32_t(34)));
    block.properties.Add(MakeGuiProperty("stackmode", VlmGui::STACK_MODE_BEHIND));
    ASSERT_TRUE(attached->SetProperty(MakeGuiProperty("attachto", block)));
    // The attached widget sits at the target's far corner: 100 + 80 is 180, and 50 + 40 is 90.
    EXPECT_EQ(attached->GetPosition(), CVector2f(180.0f, 90.0f));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        CVector2f position;
    };
    const Step steps[] = {
        {"target moves",
         [&] {
             target->Move({0.0f, 0.0f});
         },
         {80.0f, 40.0f}},
        {"target resizes",
         [&] {
             target->Resize({20.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
         },
         {20.0f, 20.0f}},
        {"target's parent moves",
         [&] {
             holder->Move({5.0f, 5.0f});
         },
         {20.0f, 20.0f}},
    };
    for (const Step& step : steps)
    {
        step.act();
        // Both points are mapped to global coordinates and subtracted, so the result is relative
        // to the holder, and moving the holder must not change it.
        EXPECT_EQ(attached->MapToGlobal({0.0f, 0.0f}) - holder->MapToGlobal({0.0f, 0.0f}), step.position)
            << step.what;
    }
    target->StackTop();
    EXPECT_EQ(holder->GetChildIndex(attached) + 1, holder->GetChildIndex(target))
        << "behind the target again";

    CVlmGuiAttachToWidgetEventFilterHelper* helper =
        HelperOf<CVlmGuiAttachToWidgetEventFilterHelper>(attached);
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(LiveEntries(target, helper), 1);
    // The target was found by its id, so a new id ends the attachment. After this the helper
    // pointer is only compared as an address, never followed.
    target->SetWidgetId("elsewhere");
    EXPECT_EQ(HelperOf<CVlmGuiAttachToWidgetEventFilterHelper>(attached), nullptr);
    EXPECT_EQ(LiveEntries(target, helper), 0);
    const CVector2f before = attached->GetPosition();
    target->Move({60.0f, 60.0f});
    EXPECT_EQ(attached->GetPosition(), before);
}

TEST_F(GuiEventFilterHelpers, EitherDestroyOrderLeavesNoFilterEntryBehind)
{
    for (bool watchedFirst : {true, false})
    {
        CRecordingWidget* parent = Make("parent", nullptr, {10.0f, 10.0f});
        CRecordingWidget* child = Make("child", parent, {30.0f, 20.0f});
        child->SetResizeParent(true);
        CVlmGuiWidgetResizeParentEventFilterHelper* helper =
            HelperOf<CVlmGuiWidgetResizeParentEventFilterHelper>(child);
        // A second holder keeps the helper alive when the watched widget goes first.
        CVlmPtr<CVlmGuiWidgetResizeParentEventFilterHelper> held(helper);
        ASSERT_EQ(LiveEntries(child, helper), 1);
        ASSERT_EQ(LiveEntries(parent, helper), 1);
        // Taken while the helper is installed, so the count includes the callback by which it
        // learns that the child is destroyed.
        const int destroyedCallbacks = child->GetDestroyedCallbacks().GetCount();
        if (watchedFirst)
        {
            CVlmGuiWidget::Destroy(child);
            // The extra holder keeps the helper readable here. It must have cleared both pointers,
            // or it would go on pointing at a widget that is about to be deleted.
            EXPECT_EQ(helper->GetWidget(), nullptr);
            EXPECT_EQ(helper->GetParent(), nullptr);
        }
        else
        {
            // The wrapper was the last holder: the helper detaches as it goes.
            held.Reset();
            child->SetResizeParent(false);
            EXPECT_EQ(child->GetDestroyedCallbacks().GetCount(), destroyedCallbacks - 1);
        }
        // In the first round the child has already been through Destroy. It can still be asked for
        // its filters because the deferred deletions are processed only at the end of the round.
        EXPECT_EQ(LiveEntries(child, helper), 0) << watchedFirst;
        EXPECT_EQ(LiveEntries(parent, helper), 0) << watchedFirst;
        held.Reset();
        // Nothing forces the child's 30 by 20 on the parent any more, so 5 by 5 stays.
        parent->Resize({5.0f, 5.0f}, kGuiAnchorTopLeft, false, false);
        EXPECT_EQ(parent->GetSize(), CVector2f(5.0f, 5.0f));
        CVlmGuiWidget::Destroy(parent);
        context->ProcessDeferredDeletions();
    }
}

} // namespace
