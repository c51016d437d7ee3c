// The properties of the widget base as a description applies them: geometry with anchors, limits and
// percentages, flags and tooltip settings, tab order, wrong types and unhandled names.
#include <algorithm>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_placement.h"
#include "vlm_gui/vlm_gui_tooltip.h"

namespace
{

class GuiWidgetProperties : public CGuiTest
{
protected:
    template <typename T>
    bool Set(CVlmGuiWidget* widget, const char* name, const T& value)
    {
        return widget->SetProperty(MakeGuiProperty(name, value));
    }

    template <typename T>
    void Add(SVlmGuiOptimizedDesc& description, const char* name, const T& value)
    {
        description.properties.Add(MakeGuiProperty(name, value));
    }
};

TEST_F(GuiWidgetProperties, ASingleParentAnchorAlsoAnchorsTheWidget)
{
    CRecordingWidget* parent = Make("parent", nullptr, {200.0f, 100.0f});
    CRecordingWidget* widget = Make("w", parent, {20.0f, 10.0f});
    SVlmGuiOptimizedDesc description;
    // With no widgetanchor in the description, the parent anchor is used for both. The widget then
    // ends flush with the parent's far corner: 200 - 20 = 180 and 100 - 10 = 90.
    Add(description, "parentanchor", int32_t(34));
    EXPECT_TRUE(widget->ApplyDescription(description));
    EXPECT_EQ(widget->GetWidgetAnchor(), 34u);
    EXPECT_EQ(widget->GetPosition(), CVector2f(180.0f, 90.0f));

    SVlmGuiOptimizedDesc both;
    Add(both, "parentanchor", int32_t(17));
    // When both anchors are given each keeps its own value, so 17 must not spread to the widget
    // anchor.
    Add(both, "widgetanchor", int32_t(68));
    EXPECT_TRUE(widget->ApplyDescription(both));
    EXPECT_EQ(widget->GetParentAnchor(), 17u);
    EXPECT_EQ(widget->GetWidgetAnchor(), 68u);
}

TEST_F(GuiWidgetProperties, SizeLimitsClampTheirValuesAndTheSize)
{
    CRecordingWidget* widget = Make("w", nullptr, {10.0f, 10.0f});
    journal.Clear();
    // A negative minimum is stored as 0. The width of 10 already satisfies that and stays, while
    // the height grows from 10 to the minimum of 50, and the whole change asks for one layout.
    EXPECT_TRUE(Set(widget, "minimumsize", CVector2f(-5.0f, 50.0f)));
    EXPECT_EQ(widget->GetMinimumSize(), CVector2f(0.0f, 50.0f));
    EXPECT_EQ(widget->GetSize(), CVector2f(10.0f, 50.0f));
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_LAYOUT_REQUEST}), std::vector<std::string>{"w:5"});

    CRecordingWidget* tall = Make("tall", nullptr, {30.0f, 40.0f});
    // A negative maximum stands for no limit and is stored as 16777215, so the width of 30 stays
    // and the height shrinks from 40 to 20.
    EXPECT_TRUE(Set(tall, "maximumsize", CVector2f(-1.0f, 20.0f)));
    EXPECT_EQ(tall->GetMaximumSize(), CVector2f(16777215.0f, 20.0f));
    EXPECT_EQ(tall->GetSize(), CVector2f(30.0f, 20.0f));
    // The single-axis property replaces just the horizontal limit. The vertical one stays at 20,
    // and the width drops from 30 to 8.
    EXPECT_TRUE(Set(tall, "max_width", 8.0f));
    EXPECT_EQ(tall->GetMaximumSize(), CVector2f(8.0f, 20.0f));
    EXPECT_EQ(tall->GetSize(), CVector2f(8.0f, 20.0f));

    // These three sets may cause a single layout request between them, as a set that leaves the
    // stored value as it was has no reason to ask for a new layout.
    journal.Clear();
    EXPECT_TRUE(Set(widget, "layoutpolicy_horizontal", VlmGui::LAYOUT_POLICY_EXPANDING));
    EXPECT_TRUE(Set(widget, "layoutpolicy_horizontal", VlmGui::LAYOUT_POLICY_EXPANDING));
    EXPECT_TRUE(Set(widget, "layoutstretchfactor_vertical", int32_t(-3)));
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_LAYOUT_REQUEST}).size(), 1u);
}

TEST_F(GuiWidgetProperties, PercentGeometryIsAFractionOfTheParent)
{
    CRecordingWidget* orphan = new CRecordingWidget(context, &journal, "orphan");
    // Without a parent there is nothing to take a fraction of. The set still succeeds, but the
    // size becomes zero and the widget is not marked as percent sized.
    EXPECT_TRUE(Set(orphan, "size", CVlmGuiPercentValue<2>{{0.5f, 0.5f}, {true, true}}));
    EXPECT_EQ(orphan->GetSize(), CVector2f(0.0f, 0.0f));
    EXPECT_FALSE(orphan->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentSize);
    // The parent is given after the checks, because having none is the case being tested.
    orphan->SetParent(context->GetDefaultLayer());

    CRecordingWidget* parent = Make("parent", nullptr, {200.0f, 100.0f});
    CRecordingWidget* widget = Make("w", parent);
    // Each axis has its own percent flag. The width is 0.5 * 200 = 100 and the height is the plain
    // value 20, and one percent axis is enough to set the behavior flag.
    EXPECT_TRUE(Set(widget, "size", CVlmGuiPercentValue<2>{{0.5f, 20.0f}, {true, false}}));
    EXPECT_EQ(widget->GetSize(), CVector2f(100.0f, 20.0f));
    EXPECT_TRUE(widget->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentSize);
    // Positions follow the same rule: 0.25 * 200 = 50 across, and 5 taken as it is.
    EXPECT_TRUE(Set(widget, "position", CVlmGuiPercentValue<2>{{0.25f, 5.0f}, {true, false}}));
    EXPECT_EQ(widget->GetPosition(), CVector2f(50.0f, 5.0f));
    // A plain size must also clear the percent flag, or the widget would still count as sized by
    // its parent.
    EXPECT_TRUE(Set(widget, "size", CVector2f(30.0f, 40.0f)));
    EXPECT_EQ(widget->GetSize(), CVector2f(30.0f, 40.0f));
    EXPECT_FALSE(widget->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentSize);
}

TEST_F(GuiWidgetProperties, FlagsTooltipsAndIdsAreStored)
{
    CRecordingWidget* widget = Make("w");
    EXPECT_TRUE(Set(widget, "name", CString("renamed")));
    EXPECT_TRUE(Set(widget, "alwaystransparent", false));
    EXPECT_TRUE(Set(widget, "enabled", false));
    // The immediate and the delayed text share one tooltip text record, so setting the second must
    // not lose the first.
    EXPECT_TRUE(Set(widget, "tooltip", CString("TIP")));
    EXPECT_TRUE(Set(widget, "tooltip_delayed", CString("LATER")));
    EXPECT_TRUE(Set(widget, "tooltip_widgetanchor", int32_t(34)));
    EXPECT_TRUE(Set(widget, "tooltip_offset", CVector2f(3.0f, 4.0f)));
    EXPECT_TRUE(Set(widget, "tooltip_verticalbehavior", VlmGui::ANCHOR_BEHAVIOR_MIRROR));
    // The filter is passed as a uint8_t mask of buttons. With the right bit alone, the left button
    // is not swallowed.
    EXPECT_TRUE(Set(widget, "filter_mouse", uint8_t(FILTER_MOUSE_RIGHT)));
    EXPECT_TRUE(Set(widget, "widgetid", CString("dialog_send")));
    EXPECT_TRUE(Set(widget, "focuspolicy", int32_t(3)));

    EXPECT_EQ(widget->GetName(), "renamed");
    EXPECT_FALSE(widget->IsTransparent());
    EXPECT_FALSE(widget->IsEnabled());
    ASSERT_NE(widget->GetTooltipText(), nullptr);
    EXPECT_EQ(widget->GetTooltipText()->text, "TIP");
    EXPECT_EQ(widget->GetTooltipText()->delayedText, "LATER");
    const STooltipData* tooltip = widget->GetExtensionData().Find<STooltipData>();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->widgetAnchor, 34u);
    // No property here sets the parent anchor or the horizontal behavior, so 17 and 1 are the
    // values a new tooltip record starts with. Setting one anchor or one axis leaves its
    // counterpart alone.
    EXPECT_EQ(tooltip->parentAnchor, 17u);
    EXPECT_EQ(tooltip->offset, CVector2f(3.0f, 4.0f));
    EXPECT_EQ(tooltip->verticalBehavior, 2);
    EXPECT_EQ(tooltip->horizontalBehavior, 1);
    EXPECT_TRUE(widget->SwallowsMouseButton(VlmGui::MOUSE_RIGHT));
    EXPECT_FALSE(widget->SwallowsMouseButton(VlmGui::MOUSE_LEFT));
    EXPECT_EQ(widget->GetWidgetId(), "dialog_send");
    EXPECT_EQ(widget->GetFocusPolicy(), 3);
}

TEST_F(GuiWidgetProperties, TabOrderLinksNamedChildrenInTurn)
{
    CRecordingWidget* dialog = Make("dialog");
    dialog->SetTabFocusRoot(true);
    CRecordingWidget* send = Make("send", dialog);
    CRecordingWidget* text = Make("text", dialog);
    CRecordingWidget* cancel = Make("cancel", dialog);
    CVlmArray<CString> order;
    // A name without a matching child does not fail the set. It also separates its neighbours:
    // send and text stand next to each other and are linked both ways, but cancel is not linked to
    // send across the gap, and its next stop is the dialog.
    for (const char* name : {"cancel", "missing", "send", "text"})
        order.Add(name);
    EXPECT_TRUE(Set(dialog, "taborder", order));
    EXPECT_EQ(send->GetTabNext(), text);
    EXPECT_EQ(text->GetTabPrevious(), send);
    EXPECT_EQ(cancel->GetTabNext(), dialog);
}

TEST_F(GuiWidgetProperties, WrongTypesAndUnknownNamesFailButTheRestIsApplied)
{
    CRecordingWidget* widget = Make("w");
    CLogCapture log;
    SVlmGuiOptimizedDesc description;
    // An integer is not converted to the float that alpha needs. The property is reported once for
    // its type and once as not handled, and alpha keeps its value of 1.
    Add(description, "alpha", int32_t(1));
    Add(description, "scripted_debug_id", int32_t(7));
    // This valid property stands between failing ones on purpose. It must still take effect,
    // although the description as a whole returns false.
    Add(description, "visible", false);
    // The name is a known token with a value, but the widget base has no handling for it.
    Add(description, "url", CString("x"));
    EXPECT_FALSE(widget->ApplyDescription(description));
    EXPECT_FLOAT_EQ(widget->GetAlpha(), 1.0f);
    EXPECT_FALSE(widget->IsVisible());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/t.gui:3 - Property 'alpha'(423) not handled\n"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "scripted_debug_id only valid for debugging - gui/t.gui:3"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Property 'url'(1236) not handled"));

    // Starting from a fresh description keeps the failed properties above from deciding the second
    // result, which now depends on the callbacks alone.
    description = SVlmGuiOptimizedDesc();
    // The base accepts oncreate without a report, so the false result comes from onclick.
    description.callbacks.Add(SVlmGuiCallback{LookupToken("oncreate"), {}});
    description.callbacks.Add(SVlmGuiCallback{LookupToken("onclick"), {}});
    EXPECT_FALSE(widget->ApplyDescription(description));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Callback property 'onclick'(775) not handled"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "'oncreate'"));
}

TEST_F(GuiWidgetProperties, ATooltipWidgetIsMadeFromItsDescriptionWhenFirstAsked)
{
    CRecordingWidget* widget = Make("owner");
    // The value of the property is an unnamed holder, and its one child describes the widget to be
    // made.
    SVlmGuiOptimizedDesc holder;
    SVlmGuiOptimizedDesc custom;
    custom.name = "custom_tooltip";
    custom.widgetTypeId = LookupToken("widget");
    holder.children.Add(custom);
    ASSERT_TRUE(Set(widget, "tooltipwidget", holder));

    SVlmGuiTooltipRequest request;
    CVlmGuiTooltipEvent event({}, &request);
    // The event carries a pointer to the request, and handling it fills in customWidget. The new
    // widget hangs under the tooltip root instead of its owner and stays hidden for the time
    // being.
    widget->HandleEvent(event);
    ASSERT_NE(request.customWidget, nullptr);
    EXPECT_EQ(request.customWidget->GetName(), "custom_tooltip");
    EXPECT_EQ(request.customWidget->GetParent(), context->GetTooltipRoot());
    EXPECT_FALSE(request.customWidget->IsVisible());

    // A new description drops the widget made from the old one; a value of another type drops both.
    CVlmGuiWidget* first = request.customWidget;
    ASSERT_TRUE(Set(widget, "tooltipwidget", holder));
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_FALSE(Set(widget, "tooltipwidget", CString("x")));
    EXPECT_EQ(widget->GetTooltipWidgetHolder(), nullptr);
}

TEST_F(GuiWidgetProperties, APropertyWidgetNeedsExactlyOneChildAndNothingElse)
{
    CLogCapture log;
    SVlmGuiOptimizedDesc empty;
    empty.name = "empty";
    // A holder without a child gives null and an error that names the holder.
    EXPECT_EQ(context->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(empty, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Malformed property widget empty, property widgets can only "
                                                "contain a single child and no properties"));

    SVlmGuiOptimizedDesc holder;
    SVlmGuiOptimizedDesc child;
    child.name = "plain";
    child.widgetTypeId = LookupToken("widget");
    holder.children.Add(child);
    CVlmGuiWidget* made = context->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(holder, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), "plain");
    // The template argument is also a type check. The same holder that just produced a plain
    // widget is refused when a CRecordingWidget is asked for. The holder is not used up by the
    // first call, so it can serve again.
    EXPECT_EQ(context->GetFactory().CreatePropertyWidget<CRecordingWidget>(holder, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Widget has wrong type"));
}

TEST_F(GuiWidgetProperties, AnEvaluatedDataContextBecomesTheWidgetsExplicitContext)
{
    CRecordingWidget* widget = Make("w");
    int changeable = 0;
    const int constant = 0;
    EXPECT_TRUE(Set(widget, "datacontext", SVlmGuiDataContext{&changeable, 7, false}));
    // The struct takes a pointer to changeable data, hence the cast. The last field, true here and
    // false above, is what records that the object is constant.
    EXPECT_TRUE(Set(widget, "datacontext", SVlmGuiDataContext{const_cast<int*>(&constant), 8, true}));
    ASSERT_NE(widget->GetDataProperties(), nullptr);
    // Contexts are kept per type id, so setting the one for 8 must not displace the one for 7.
    for (const int32_t typeId : {7, 8})
    {
        const SVlmGuiWidgetDataProperties::SDataContext* slot =
            widget->GetDataProperties()->FindDataContext(typeId);
        ASSERT_NE(slot, nullptr) << typeId;
        EXPECT_TRUE(slot->isExplicit) << typeId;
        // The entry starts with no object and a false flag, so the pointer in both cases and the
        // true flag for type 7 must come from Resolve.
        SVlmDataContextAndType entry{nullptr, typeId, false};
        ASSERT_TRUE(slot->value.Resolve(entry)) << typeId;
        EXPECT_EQ(static_cast<const void*>(entry.object),
                  typeId == 7 ? static_cast<const void*>(&changeable) : &constant);
        EXPECT_EQ(entry.flag, typeId == 7) << "only the writable object is changeable";
    }
    // The property takes a context that is already evaluated, so a statement still in text form is
    // refused.
    EXPECT_FALSE(Set(widget, "datacontext", CString("[Nothing]")));
}

TEST_F(GuiWidgetProperties, AStateBlockMustBeADescriptionAndBindsNoData)
{
    CRecordingWidget* widget = Make("w");
    // A bare state name is refused, since the property needs the block that describes the state.
    EXPECT_FALSE(Set(widget, "state", CString("_show")));
    SVlmGuiOptimizedDesc state;
    state.name = "_show";
    state.dataProperties.Add(SVlmGuiDataProperty{});
    CLogCapture log;
    // The result is ignored here. What counts is the message, which carries the position of the
    // state property because the empty data property brings none of its own.
    Set(widget, "state", state);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/t.gui:3 - data properties are unsupported"));
}

TEST_F(GuiWidgetProperties, SizeScaleAndAlphaReadBack)
{
    CRecordingWidget* widget = Make("w", nullptr, {30.0f, 40.0f});
    widget->SetAlpha(0.5f);
    // For reading, a property names what is wanted and its value's type says how to return it. The
    // starting values differ from the widget's, so a match proves that they were written.
    SVlmGuiProperty size = MakeGuiProperty("size", CVector2f());
    SVlmGuiProperty alpha = MakeGuiProperty("alpha", 0.0f);
    SVlmGuiProperty name = MakeGuiProperty("name", CString());
    // A value of the wrong type makes the read fail and must be left as it was.
    SVlmGuiProperty wrong = MakeGuiProperty("scale", int32_t(0));
    EXPECT_TRUE(widget->GetProperty(size));
    EXPECT_TRUE(widget->GetProperty(alpha));
    EXPECT_FALSE(widget->GetProperty(name));
    EXPECT_FALSE(widget->GetProperty(wrong));
    EXPECT_EQ(*size.value.Get<CVector2f>(), CVector2f(30.0f, 40.0f));
    EXPECT_FLOAT_EQ(*alpha.value.Get<float>(), 0.5f);
    EXPECT_EQ(*wrong.value.Get<int32_t>(), 0);
}

} // namespace

namespace
{

TEST_F(GuiWidgetProperties, SettersFromCodeDoWhatTheirPropertiesDo)
{
    // Anchors keep the anchored position, so the widget moves to the new anchor point.
    CRecordingWidget* parent = Make("parent", nullptr, {200.0f, 100.0f});
    // Both widgets start alike, at offset (5, 5). After anchoring, the position is 200 - 20 + 5 =
    // 185 and 100 - 10 + 5 = 95.
    CRecordingWidget* byCode = Make("code", parent, {20.0f, 10.0f}, {5.0f, 5.0f});
    CRecordingWidget* byFile = Make("file", parent, {20.0f, 10.0f}, {5.0f, 5.0f});
    byCode->SetParentAnchor(kGuiAnchorBottomRight);
    byCode->SetWidgetAnchor(kGuiAnchorBottomRight);
    EXPECT_TRUE(Set(byFile, "parentanchor", int32_t(kGuiAnchorBottomRight)));
    EXPECT_TRUE(Set(byFile, "widgetanchor", int32_t(kGuiAnchorBottomRight)));
    EXPECT_EQ(byCode->GetPosition(), byFile->GetPosition());
    EXPECT_EQ(byCode->GetPosition(), CVector2f(185.0f, 95.0f));

    // Limits clamp, resize and ask for a layout.
    journal.Clear();
    // The height grows from 10 to 40 while the negative width limit becomes 0.
    byCode->SetMinimumSize({-3.0f, 40.0f});
    EXPECT_EQ(byCode->GetMinimumSize(), CVector2f(0.0f, 40.0f));
    EXPECT_EQ(byCode->GetSize(), CVector2f(20.0f, 40.0f));
    // This maximum height of 30 lies below the minimum of 40 set just before. The maximum wins,
    // and the height ends at 30.
    byCode->SetMaximumSize({-1.0f, 30.0f});
    EXPECT_EQ(byCode->GetMaximumSize(), CVector2f(16777215.0f, 30.0f));
    EXPECT_EQ(byCode->GetSize(), CVector2f(20.0f, 30.0f));
    const std::vector<std::string> requests = journal.Texts({VlmGui::EVENT_LAYOUT_REQUEST});
    // The journal is shared by the fixture's widgets, so just the entries of this one are counted:
    // one request for each of the two limits.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "code:5"), 2);

    byCode->SetLayoutPolicyVertical(VlmGui::ELayoutPolicy(5));
    // A negative stretch factor is stored as 0.
    byCode->SetLayoutStretchFactorHorizontal(-2);
    byCode->SetModality(VlmGui::EModality(1));
    byCode->SetModal(true);
    byCode->SetDropTarget(true);
    byCode->SetTooltip(CString("Tip"));
    byCode->SetTooltipDelayed(CString("Later"));
    byCode->SetTooltipOffset({3.0f, 4.0f});
    // Index 1 is the vertical axis and index 0 the horizontal one.
    EXPECT_EQ(byCode->GetLayoutPolicy(1), VlmGui::ELayoutPolicy(5));
    EXPECT_EQ(byCode->GetLayoutStretchFactor(0), 0);
    EXPECT_EQ(byCode->GetModality(), 1);
    EXPECT_TRUE(byCode->IsModal());
    EXPECT_TRUE(byCode->IsDropTarget());
    EXPECT_EQ(CString(byCode->GetTooltipText()->text), CString("Tip"));
    EXPECT_EQ(CString(byCode->GetTooltipText()->delayedText), CString("Later"));
    EXPECT_EQ(byCode->GetOrCreateTooltipData().offset, CVector2f(3.0f, 4.0f));
}

TEST_F(GuiWidgetProperties, TooltipSettingsAreMadeWithTheDefaultTooltipCallback)
{
    CRecordingWidget* widget = Make("w");
    // Setting a single anchor is enough to create the tooltip record, and that record must already
    // hold the default callback. The comparison is by pointer, so an equivalent copy would not
    // pass.
    EXPECT_TRUE(Set(widget, "tooltip_widgetanchor", int32_t(kGuiAnchorBottomRight)));
    const STooltipData* data = widget->GetExtensionData().Find<STooltipData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->widgetAnchor, uint32_t(kGuiAnchorBottomRight));
    EXPECT_EQ(data->callback.Get(), GetDefaultTooltipCallback().Get());
}

} // namespace
