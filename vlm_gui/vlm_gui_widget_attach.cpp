// Attach-to: a widget that follows another one found by its widget id, in placement, stacking,
// visibility and data context, with its connection to the context's id tables and its teardown.
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_event_filter.h"
#include "vlm_gui/vlm_gui_placement.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

using AttachHelperWrapper = CVlmGuiWidgetEventFilterWrapper<CVlmGuiAttachToWidgetEventFilterHelper>;

// Token ids of the properties of an `attachto` block.
enum EAttachToToken : int32_t
{
    ATTACH_PARENT_ANCHOR = 731,
    ATTACH_WIDGET_ANCHOR = 732,
    ATTACH_WIDGET_ID = 1157,
    ATTACH_STACK_MODE = 1159,
    ATTACH_INHERIT_DATA_CONTEXT = 1196,
    ATTACH_INHERIT_VISIBILITY = 1197,
    ATTACH_ANCHOR_HORIZONTAL_BEHAVIOR = 1492,
    ATTACH_ANCHOR_VERTICAL_BEHAVIOR = 1493,
};

// Stores one property in the record field chosen by its token id. A field whose property does not
// occur in the block keeps the value the record already had. False, for an unknown id or from the
// value conversion, makes the caller give up the whole block.
bool ReadAttachProperty(const SVlmGuiProperty& property, VlmGui::SAttachToWidget& record)
{
    switch (property.tokenId)
    {
    case ATTACH_WIDGET_ID:
        return GetGuiPropertyValue(property, record.widgetId);
    case ATTACH_PARENT_ANCHOR:
        return GetGuiPropertyValue(property, record.parentAnchor);
    case ATTACH_WIDGET_ANCHOR:
        return GetGuiPropertyValue(property, record.widgetAnchor);
    case ATTACH_STACK_MODE:
        return GetGuiPropertyValue(property, record.stackMode);
    case ATTACH_INHERIT_DATA_CONTEXT:
        return GetGuiPropertyValue(property, record.inheritDataContext);
    case ATTACH_INHERIT_VISIBILITY:
        return GetGuiPropertyValue(property, record.inheritVisibility);
    case ATTACH_ANCHOR_HORIZONTAL_BEHAVIOR:
        return GetGuiPropertyValue(property, record.anchorHorizontalBehavior);
    case ATTACH_ANCHOR_VERTICAL_BEHAVIOR:
        return GetGuiPropertyValue(property, record.anchorVerticalBehavior);
    default:
        VLM_GUI_ERRORF(property, "Property '%s'(%d) not handled", GetTokenText(property.tokenId).c_str(),
                       property.tokenId);
        return false;
    }
}

} // namespace

bool CVlmGuiWidget::SetAttachToProperty(const SVlmGuiProperty& property)
{
    // The property's value has to be a nested block; for any other kind the pointer is null and
    // nothing is attached.
    const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
    if (!description)
        return false;
    // Unsupported entries are reported but do not reject a block that also has ordinary
    // properties; those are still applied. A block holding nothing but unsupported entries fails.
    if (!description->dataProperties.IsEmpty() || !description->callbacks.IsEmpty())
    {
        VLM_GUI_ERROR(property, "data properties and callbacks are unsupported");
        if (description->properties.IsEmpty())
            return false;
    }
    // Filled completely before ConnectAttachTo sees it, so a property that fails to read leaves an
    // existing attachment untouched.
    VlmGui::SAttachToWidget record;
    for (const SVlmGuiProperty& attachProperty : description->properties)
        if (!ReadAttachProperty(attachProperty, record))
            return false;
    ConnectAttachTo(record);
    return true;
}

// Replaces the widget's attachment with the given record and attaches at once if the id is already
// registered; otherwise the record waits, with a null target, for the id callback.
void CVlmGuiWidget::ConnectAttachTo(const VlmGui::SAttachToWidget& record)
{
    // A record still waiting for the same id stays as it is.
    if (const VlmGui::SAttachToWidget* old = m_extensionData.Find<VlmGui::SAttachToWidget>())
        if (old->widgetId == record.widgetId && !old->target)
            return;
    // Must come before the record is overwritten: the old record holds the id its callbacks were
    // registered under and the target that still refers to this widget.
    DisconnectAttachTo();
    *m_extensionData.GetOrCreate<VlmGui::SAttachToWidget>() = record;
    // No widget can register the empty id.
    if (record.widgetId.empty())
        return;
    // The callback serves a widget that takes the id later, the lookup below one that already has
    // it. Being called twice for the same widget does no harm, since AttachTo returns when the
    // target is unchanged.
    m_context->AddIdCallback(record.widgetId, this, [this](CVlmGuiWidget* target) { AttachTo(target); });
    if (CVlmGuiWidget* target = m_context->FindWidgetById(record.widgetId))
        AttachTo(target);
}

// Makes target the followed widget and sets up everything that depends on it. Does nothing without
// a record, for the current target, for the widget itself or once this widget is destroyed.
void CVlmGuiWidget::AttachTo(CVlmGuiWidget* target)
{
    VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    if (!record || record->target == target || target == this || IsDestroyed())
        return;
    // Another widget took the id over: the former target must not call this widget any more.
    DetachFromTarget();
    // Looked up again because DetachFromTarget can remove an entry from the same m_extensionData,
    // so the earlier pointer is not relied on.
    record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    record->target = target;
    // Copied out, as the helper is later stored in m_extensionData too and the record pointer is
    // not used past that point.
    const CString widgetId = record->widgetId;
    const int32_t visibility = record->inheritVisibility;
    const bool inheritDataContext = record->inheritDataContext;
    const int32_t stackMode = record->stackMode;

    // Registered again on every attach, since a one-shot callback goes once the id is released and
    // the id may later name another widget.
    m_context->RemoveOneShotIdCallbacks(widgetId, this);
    m_context->AddOneShotIdCallback(widgetId, this,
                                    [this](CVlmGuiWidget* released)
                                    {
                                        // Compared with the current target so that the release of
                                        // some other widget does not end this attachment.
                                        // Detaching keeps the record and its id, so a later owner
                                        // of the id can be attached.
                                        if (released == GetAttachTarget())
                                            DetachFromTarget();
                                    });
    if (visibility != VlmGui::INHERIT_VISIBILITY_NONE)
        target->GetVisibilityCallbacks().Add(this,
                                             [this, visibility](CVlmGuiWidget* followed)
                                             {
                                                 // The two flags are tested separately: with only
                                                 // INHERIT_VISIBILITY_HIDDEN, hiding the target hides
                                                 // this widget, but showing the target again does not
                                                 // bring it back.
                                                 if (followed->IsVisible())
                                                 {
                                                     if (visibility & VlmGui::INHERIT_VISIBILITY_VISIBLE)
                                                         SetVisible(true);
                                                 }
                                                 else if (visibility & VlmGui::INHERIT_VISIBILITY_HIDDEN)
                                                 {
                                                     SetVisible(false);
                                                 }
                                             });
    if (inheritDataContext)
        GetOrCreateWidgetDataProperties(this)->dataContextParent = target;
    // The helper follows the target's later moves, resizes and restacking.
    m_extensionData.Set(AttachHelperWrapper{CVlmPtr<CVlmGuiAttachToWidgetEventFilterHelper>(
        new CVlmGuiAttachToWidgetEventFilterHelper(target, this))});
    // Needs record->target, set above; without it the placement returns early.
    ApplyAttachPlacement();
    ApplyAttachStackMode(stackMode, target);
}

// Undoes the links AttachTo made to the target, but keeps the record and the id callbacks.
// Position, stacking and visibility stay as they last were.
void CVlmGuiWidget::DetachFromTarget()
{
    VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    if (!record || !record->target)
        return;
    CVlmGuiWidget* target = record->target;
    // Cleared before the links are taken down, so a nested call returns at once and
    // GetAttachTarget already gives null.
    record->target = nullptr;
    target->GetVisibilityCallbacks().RemoveOwner(this);
    m_extensionData.Remove<AttachHelperWrapper>();
    // Cleared only while it still points at this target; a data context parent set from elsewhere
    // is kept.
    if (SVlmGuiWidgetDataProperties* data = GetDataProperties(); data && data->dataContextParent == target)
        data->dataContextParent = nullptr;
}

// Ends the attachment and also stops waiting for the id, unlike DetachFromTarget. The record
// itself stays, with a null target.
void CVlmGuiWidget::DisconnectAttachTo()
{
    VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    if (!record)
        return;
    // ConnectAttachTo registers no callbacks for an empty id, so there are none to remove.
    if (!record->widgetId.empty())
    {
        m_context->RemoveIdCallbacks(record->widgetId, this);
        m_context->RemoveOneShotIdCallbacks(record->widgetId, this);
    }
    DetachFromTarget();
}

// Null both when there is no record and when the record is still waiting for its id.
CVlmGuiWidget* CVlmGuiWidget::GetAttachTarget() const
{
    const VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    return record ? record->target : nullptr;
}

// Computes the position in global coordinates, then converts it to the parent's; a widget without
// a parent takes the global point.
void CVlmGuiWidget::ApplyAttachPlacement()
{
    const VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    if (!record || !record->target)
        return;
    const CVlmGuiWidget* target = record->target;
    const CVector2f size = ScaleToGlobal(m_size);
    auto place = [&](uint32_t ownAnchor, uint32_t targetAnchor)
    {
        // The requested position is an offset in the target's coordinates. If it maps to (110,
        // 50), the target anchor's offset is (200, 0) and the own anchor's is (80, 0), the result
        // is (230, 50).
        return target->MapToGlobal(m_requestedPosition) +
               GetGuiAnchorOffset(targetAnchor, target->ScaleToGlobal(target->m_size)) -
               GetGuiAnchorOffset(ownAnchor, size);
    };
    // parentAnchor is the anchor on the target, not on m_parent.
    CVector2f point = place(record->widgetAnchor, record->parentAnchor);
    // The anchor behaviours keep the widget on the screen: placed again from the anchors they
    // leave, shifted by their offset.
    if (record->anchorHorizontalBehavior != VlmGui::ANCHOR_BEHAVIOR_NONE ||
        record->anchorVerticalBehavior != VlmGui::ANCHOR_BEHAVIOR_NONE)
    {
        CVector2f offset;
        // Local copies, because the behaviours may change the anchors; the record keeps the
        // configured ones and the next placement starts from them again.
        uint32_t ownAnchor = record->widgetAnchor;
        uint32_t targetAnchor = record->parentAnchor;
        const CVector2f& screen = m_context->GetScreenSize();
        ApplyAttachBehaviours(record->anchorHorizontalBehavior, record->anchorVerticalBehavior, &offset,
                              point.x, point.y, size.x, size.y, &ownAnchor, &targetAnchor, screen.x,
                              screen.y);
        point = place(ownAnchor, targetAnchor) + offset;
    }
    // Written directly: no Move event, and the requested position stays the offset.
    m_position = m_parent ? m_parent->MapFromGlobal(point) : point;
}

// Repeats the recorded stack mode against the current target; without a target the order is left
// alone.
void CVlmGuiWidget::RestackAgainstAttachTarget()
{
    const VlmGui::SAttachToWidget* record = m_extensionData.Find<VlmGui::SAttachToWidget>();
    if (record && record->target)
        ApplyAttachStackMode(record->stackMode, record->target);
}

void CVlmGuiWidget::ApplyAttachStackMode(int32_t stackMode, CVlmGuiWidget* target)
{
    switch (stackMode)
    {
    // Top and bottom do not look at the target, so they need no common parent.
    case VlmGui::STACK_MODE_TOP:
        StackTop();
        return;
    case VlmGui::STACK_MODE_BOTTOM:
        StackBottom();
        return;
    case VlmGui::STACK_MODE_FRONT:
    case VlmGui::STACK_MODE_BEHIND:
    {
        // Only a sibling has a place to stand next to; front draws directly over the target,
        // behind directly under it, without a StackChanged event.
        if (!m_parent || target->m_parent != m_parent)
            return;
        CVlmArray<CVlmGuiWidget*>& siblings = m_parent->m_children;
        const int index = m_parent->GetChildIndex(this);
        siblings.EraseRange(index, index + 1);
        // Looked up after the erase, which may have shifted the target. With children [A, this,
        // T], erasing leaves [A, T] and T at index 1: front inserts at 2, giving [A, T, this],
        // behind at 1, giving [A, this, T]. The index from before, 2, would put front past the
        // end.
        const int targetIndex = m_parent->GetChildIndex(target);
        siblings.Insert(stackMode == VlmGui::STACK_MODE_FRONT ? targetIndex + 1 : targetIndex, this);
        return;
    }
    // Any other mode leaves the child order unchanged.
    default:
        return;
    }
}
