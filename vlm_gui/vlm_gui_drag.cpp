// Drag and drop of the GUI context: one drag at a time, started from the widget that took the drag
// query of the press, the drop target following the mouse, the cursor telling whether a drop is
// possible, and the drop delivered on the release.
#include <cstring>

#include "vlm_core/vlm_array.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

namespace
{
// The drag widget follows the mouse at the offset that the record's word holds as two float32.
void PlaceDragWidget(SVlmGuiDragData& drag, const CVector2f& mouse)
{
    if (!drag.dragWidget)
        return;
    const uint32_t bits[2] = {uint32_t(drag.word), uint32_t(drag.word >> 32)};
    CVector2f offset;
    std::memcpy(&offset.x, &bits[0], sizeof(float));
    std::memcpy(&offset.y, &bits[1], sizeof(float));
    drag.dragWidget->SetPosition(mouse + offset, drag.dragWidget->GetWidgetAnchor(), false);
}
} // namespace

bool CVlmGuiContext::SendDragEvent(CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    if (IsPendingDeletion(widget))
        return false;
    event.Accept();
    return SendEventToWidget(widget, event) && event.IsAccepted();
}

void CVlmGuiContext::StartDrag(const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    const double elapsed = GetClockTime() - m_pressTime;
    const CVector2f offset = position - m_pressPosition;
    const float distanceSquared = offset.x * offset.x + offset.y * offset.y;
    if (!(elapsed > m_dragStartDelay && distanceSquared > m_dragStartDistanceSquared))
        return;
    // One try per press: a refused start is not asked again.
    m_pressPending = false;
    CVlmGuiWidget* candidate = m_dragCandidate;
    CVlmGuiDragStartEvent event(position, buttons, modifiers, &m_dragValues);
    if (SendEvent(candidate, candidate, event) != candidate || !Live(candidate))
        return;
    SetDragSource(candidate, position, buttons, modifiers, false);
    PlaceDragWidget(m_dragState, position);
    if (m_mouse)
        m_mouse->SetCursor(kCursorDragging);
}

void CVlmGuiContext::UpdateDrag(const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    PlaceDragWidget(m_dragState, position);
    CVlmHybridArray<CVlmGuiWidget*, 16> under;
    m_root->CollectWidgetsAt(under, position, false, false);
    SetDragTarget(under.IsEmpty() ? nullptr : under[0], position, buttons, modifiers);
}

void CVlmGuiContext::SetDragTarget(CVlmGuiWidget* widget, const CVector2f& position, int32_t buttons,
                                   int32_t modifiers)
{
    CVlmGuiWidget* target = widget;
    while (target && !(target->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorDropTarget))
        target = target->GetParent();
    target = Live(target);

    if (target != m_dropTarget)
    {
        if (CVlmGuiWidget* old = m_dropTarget)
        {
            CVlmGuiDragDropEvent leave(VlmGui::EVENT_DRAG_LEAVE, position, buttons, modifiers, &m_dragValues,
                                       m_dragSource);
            SendDragEvent(old, leave);
        }
        m_dropTarget = target;
        m_dropAccepted = false;
        if (target)
        {
            CVlmGuiDragDropEvent enter(VlmGui::EVENT_DRAG_ENTER, position, buttons, modifiers, &m_dragValues,
                                       m_dragSource);
            // The enter handler may have ended the drag or changed the target already.
            m_dropAccepted = SendDragEvent(target, enter) && m_dropTarget == target;
        }
        if (m_mouse && m_dragSource)
            m_mouse->SetCursor(m_dropAccepted ? kCursorDropAccepted : kCursorDragging);
    }
    if (m_dropTarget && m_dropAccepted)
    {
        CVlmGuiDragDropEvent move(VlmGui::EVENT_DRAG_MOVE, position, buttons, modifiers, &m_dragValues,
                                  m_dragSource);
        SendDragEvent(m_dropTarget, move);
    }
}

void CVlmGuiContext::FinishDrag(const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    bool dropped = false;
    if (m_dropTarget && m_dropAccepted)
    {
        CVlmGuiDragDropEvent drop(VlmGui::EVENT_DROP, position, buttons, modifiers, &m_dragValues,
                                  m_dragSource);
        dropped = SendDragEvent(m_dropTarget, drop);
    }
    SetDragSource(nullptr, position, buttons, modifiers, dropped);
}

void CVlmGuiContext::SetDragSource(CVlmGuiWidget* widget, const CVector2f& position, int32_t buttons,
                                   int32_t modifiers, bool dropped)
{
    if (!m_dragSource)
    {
        m_dragSource = Live(widget);
        return;
    }
    // Forgotten first, so that a source destroyed by its own completion handler does not end the
    // drag a second time.
    CVlmGuiWidget* source = m_dragSource;
    m_dragSource = nullptr;
    m_dropTarget = nullptr;
    m_dropAccepted = false;
    CVlmGuiDragDropCompletedEvent completed(position, buttons, modifiers, &m_dragValues, source);
    completed.dropped = dropped;
    SendDragEvent(source, completed);
    if (m_mouse)
        m_mouse->SetCursor(kCursorNormal);
    ResetGuiDragData(m_dragState);
}
