/*
 * Turns mouse input in the work area into point selection and dragging. CMoveFilter holds one drag
 * state from left press to left release, and its mode decides what moving and releasing do. It
 * edits the selection through CSelectionMutator, where pending operations are laid over the
 * committed ids and reach the widgets only through Apply, which Commit and SelectOnly also run. A
 * finished drag goes to the undo stack as an SMoveUndoFrame, which shifts the points by their
 * recorded displacement and selects them again.
 */
#include "vlm_gui/tools_gui/vlm_curve_point_tools.h"

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <cmath>

namespace
{

// Does nothing when no widget shows the point, so ids without a widget can still be selected.
void StartState(CSelectionMutator* selection, uint32_t id, const char* state)
{
    CVlmGuiWidget* widget = nullptr;
    if (selection->FindWidget(id, widget) && widget)
        StartWidgetState(FindWidgetStateByName(widget, state), 1.0f);
}

// Edges that touch count as overlapping.
bool Overlaps(const SVlmGuiRect& a, const SVlmGuiRect& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

} // namespace

// ---- CSelectionMutator

CSelectionMutator::CSelected::CSelected(uint32_t id, CSelectionMutator* selection)
    : m_id(id), m_selection(selection)
{
    StartState(selection, id, "selected");
}

CSelectionMutator::CSelected::~CSelected()
{
    if (m_selection)
        StartState(m_selection, m_id, "default");
}

CSelectionMutator::CSelectionMutator(const PointIdOf& pointIdOf, const WidgetOf& widgetOf)
    : m_pointIdOf(pointIdOf), m_widgetOf(widgetOf)
{
}

CSelectionMutator::~CSelectionMutator()
{
    ForgetMarkers();
}

void CSelectionMutator::ForgetMarkers()
{
    // The lookup has to be emptied before the markers go: each marker's destructor asks for its
    // widget to play "default", and with no lookup it finds none. Afterwards FindWidget fails for
    // every id.
    m_widgetOf = {};
    m_markers.Clear();
}

void CSelectionMutator::SetOperation(uint32_t id, bool active, bool select)
{
    // An id has at most one pending operation, so a repeated call changes the flag in place
    // instead of adding a second entry.
    for (int i = 0; i < m_pending.GetSize(); ++i)
    {
        if (m_pending[i].id != id)
            continue;
        if (active)
            m_pending[i].select = select;
        else
            m_pending.EraseRange(i, i + 1);
        return;
    }
    if (active)
        m_pending.Add({id, select});
}

void CSelectionMutator::GetEffectiveSelection(CVlmArray<uint32_t>& out) const
{
    out.Clear();
    // The committed ids come first and the operations are applied on top. With 1 and 2 committed,
    // 2 pending as deselect and 3 pending as select, the result is 1 and 3. No id appears twice.
    for (uint32_t id : m_committed)
        if (out.Find(id) < 0)
            out.Add(id);
    for (const SOperation& operation : m_pending)
    {
        if (!operation.select)
            out.Remove(operation.id);
        else if (out.Find(operation.id) < 0)
            out.Add(operation.id);
    }
}

void CSelectionMutator::Apply()
{
    CVlmArray<uint32_t> effective;
    GetEffectiveSelection(effective);
    m_current = effective;
    // Only ids without a marker get a new one, so a point that stays selected does not restart its
    // "selected" state on every call.
    for (uint32_t id : m_current)
    {
        bool marked = false;
        for (const CVlmPtr<CSelected>& marker : m_markers)
            marked |= marker->GetId() == id;
        if (!marked)
            m_markers.Add(CVlmPtr<CSelected>(new CSelected(id, this)));
    }
    // Erasing a marker drops its reference, and the last one plays "default" on the widget.
    // Walking backwards keeps the indices still to visit valid.
    for (int i = m_markers.GetSize() - 1; i >= 0; --i)
        if (m_current.Find(m_markers[i]->GetId()) < 0)
            m_markers.EraseRange(i, i + 1);
}

void CSelectionMutator::Commit(bool keep)
{
    // Into a copy first: the effective selection is read from the committed ids.
    CVlmArray<uint32_t> kept;
    if (keep)
        GetEffectiveSelection(kept);
    // Without keep the copy is still empty, so committed and pending ids both vanish and Apply
    // removes every marker.
    m_committed = kept;
    m_pending.Clear();
    Apply();
}

// The ids become pending operations over an empty base, not committed ids: a later Commit(true)
// makes them permanent and Commit(false) drops them.
void CSelectionMutator::SelectOnly(const CVlmArray<uint32_t>& ids)
{
    m_committed.Clear();
    m_pending.Clear();
    for (uint32_t id : ids)
        SetOperation(id, true, true);
    Apply();
}

// ---- CMoveFilter

CMoveFilter::CMoveFilter(VlmTools::CUndoStack* undoStack, CSelectionMutator* selection,
                         CVlmGuiWidget* selectionRect, CVlmGuiWidget* workArea, const SCallbacks& callbacks)
    : m_undoStack(undoStack), m_selection(selection), m_selectionRect(selectionRect), m_workArea(workArea),
      m_callbacks(callbacks)
{
}

bool CMoveFilter::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_PRESS:
        return OnPress(static_cast<CVlmGuiMouseEvent&>(event));
    case VlmGui::EVENT_MOUSE_MOVE:
        return OnMove(static_cast<CVlmGuiMouseEvent&>(event));
    case VlmGui::EVENT_MOUSE_RELEASE:
        return OnRelease(static_cast<CVlmGuiMouseEvent&>(event));
    default:
        return false;
    }
}

bool CMoveFilter::OnPress(CVlmGuiMouseEvent& event)
{
    // Any button gives the work area the focus; only the left one goes on to start a drag.
    if (m_workArea)
        m_workArea->GetContext()->SetFocus(m_workArea, 0, VlmGui::FOCUS_MOUSE);
    if (event.button != VlmGui::MOUSE_LEFT)
        return false;
    SDragState drag;
    drag.pressPoint = event.position;
    drag.currentPoint = event.position;
    uint32_t id = 0;
    if (event.hit && event.hit != m_workArea && m_selection->GetPointId(event.hit, id))
    {
        drag.mode = MODE_PRESSED_POINT;
        // Pending operations left by an earlier click or band become permanent first, so the
        // IsCommitted tests below see everything that is selected now.
        m_selection->Commit(true);
        if (event.modifiers & VlmGui::MODIFIER_CTRL)
        {
            m_selection->SetOperation(id, true, !m_selection->IsCommitted(id));
            m_selection->Apply();
        }
        else if (!m_selection->IsCommitted(id))
        {
            // A press on a selected point keeps the selection, so the drag moves all of it.
            m_selection->Commit(false);
            m_selection->SetOperation(id, true, true);
            m_selection->Apply();
        }
    }
    else
    {
        // The selection stays untouched here, because only the release or the first band move
        // tells whether to clear, extend or toggle it.
        drag.mode = MODE_PRESSED_EMPTY;
    }
    m_drag = drag;
    return true;
}

bool CMoveFilter::OnMove(CVlmGuiMouseEvent& event)
{
    if (!m_drag)
        return false;
    SDragState& drag = *m_drag;
    drag.currentPoint = event.position;
    const CVector2f d(drag.currentPoint.x - drag.pressPoint.x, drag.currentPoint.y - drag.pressPoint.y);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    // A move of exactly 4 pixels starts a point drag but not yet a band.
    if (drag.mode == MODE_PRESSED_POINT && distance >= kDragThreshold)
    {
        drag.mode = MODE_DRAGGING;
        // The set of dragged points is fixed when the drag starts, from the current selection;
        // points without a widget are left out and so never reach the undo frame.
        drag.points.emplace();
        for (uint32_t id : m_selection->GetCurrent())
        {
            CVlmGuiWidget* widget = nullptr;
            if (m_selection->FindWidget(id, widget) && widget)
                drag.points->Add({id, 0.0f, 0.0f});
        }
    }
    else if (drag.mode == MODE_PRESSED_EMPTY && distance > kDragThreshold)
    {
        // The modifiers are read once, as the band starts. Ctrl toggles against the kept
        // selection, Shift adds to it, and with neither the band starts from nothing.
        const bool ctrl = event.modifiers & VlmGui::MODIFIER_CTRL;
        drag.mode = ctrl ? MODE_BAND_TOGGLE : MODE_BAND_ADD;
        m_selection->Commit(ctrl || (event.modifiers & VlmGui::MODIFIER_SHIFT));
    }
    if (drag.mode == MODE_DRAGGING)
    {
        for (SDraggedPoint& point : *drag.points)
        {
            CVlmGuiWidget* widget = nullptr;
            if (!m_selection->FindWidget(point.id, widget) || !widget)
                continue;
            // Both ends are mapped into the parent's space and subtracted, so the step is in the
            // units the widget is positioned in. The sums in point.x and point.y become the
            // displacement that undo replays.
            const CVector2f to = widget->MapFromGlobalToParent(drag.currentPoint);
            const CVector2f from = widget->MapFromGlobalToParent(drag.pressPoint);
            const CVector2f step(to.x - from.x, to.y - from.y);
            point.x += step.x;
            point.y += step.y;
            const CVector2f at = m_callbacks.pointWidgetPosition(widget);
            m_callbacks.movePointWidget(widget, CVector2f(at.x + step.x, at.y + step.y));
        }
        // The next move then adds only its own step. The first step still spans the whole way from
        // the press, so the threshold distance is not lost. Bands leave pressPoint alone, as it is
        // their fixed corner.
        drag.pressPoint = drag.currentPoint;
        return true;
    }
    if (drag.mode == MODE_BAND_ADD || drag.mode == MODE_BAND_TOGGLE)
    {
        UpdateBand(drag.pressPoint, drag.currentPoint);
        return true;
    }
    return false;
}

bool CMoveFilter::OnRelease(CVlmGuiMouseEvent& event)
{
    if (event.button != VlmGui::MOUSE_LEFT || !m_drag)
        return false;
    SDragState& drag = *m_drag;
    switch (drag.mode)
    {
    case MODE_DRAGGING:
        // The widgets have already moved during the drag; the frame takes its own copy of the
        // points, so resetting them next is harmless to it.
        m_undoStack->Push(new SMoveUndoFrame(m_selection, *drag.points, m_callbacks));
        drag.points.reset();
        if (m_callbacks.update)
            m_callbacks.update();
        break;
    case MODE_PRESSED_EMPTY:
        // A click on empty space that never became a band clears the selection.
        m_selection->Commit(false);
        break;
    case MODE_BAND_ADD:
    case MODE_BAND_TOGGLE:
        // The band's operations stay pending until the next commit.
        if (m_selectionRect)
            m_selectionRect->SetVisible(false);
        break;
    default:
        break;
    }
    m_drag.reset();
    return true;
}

void CMoveFilter::UpdateBand(const CVector2f& pressPoint, const CVector2f& currentPoint)
{
    if (!m_selectionRect)
        return;
    // Corners are rounded in global pixels, then converted to the parent's space; the size is also
    // divided by the rectangle's own scale. With the parent's origin at 100 and scale 2, edges at
    // 120 and 160 become 10 and 30, giving width 20, or 10 if the rectangle's own scale is 2.
    const float left = std::round(std::min(pressPoint.x, currentPoint.x));
    const float top = std::round(std::min(pressPoint.y, currentPoint.y));
    const float right = std::round(std::max(pressPoint.x, currentPoint.x));
    const float bottom = std::round(std::max(pressPoint.y, currentPoint.y));
    CVlmGuiWidget* parent = m_selectionRect->GetParent();
    const CVector2f origin = parent ? parent->MapToGlobal({0.0f, 0.0f}) : CVector2f();
    const float scale = parent ? parent->GetAccumulatedScale() : 1.0f;
    const CVector2f topLeft((left - origin.x) / scale, (top - origin.y) / scale);
    const float ownScale = m_selectionRect->GetScale();
    const CVector2f size(((right - origin.x) / scale - topLeft.x) / ownScale,
                         ((bottom - origin.y) / scale - topLeft.y) / ownScale);
    m_selectionRect->StackTop();
    m_selectionRect->SetVisible(true);
    m_selectionRect->Move(topLeft);
    m_selectionRect->Resize(size, m_selectionRect->GetWidgetAnchor(), false, false);
    // Must follow the move and resize, since it tests the points against the rectangle's global
    // bounds.
    SelectInBand();
}

void CMoveFilter::SelectInBand()
{
    if (!m_workArea || !m_selectionRect || !m_drag)
        return;
    const SVlmGuiRect band = m_selectionRect->GetGlobalRect();
    const bool toggle = m_drag->mode == MODE_BAND_TOGGLE;
    // A copy: applying the selection may restack the children.
    const CVlmArray<CVlmGuiWidget*> children = m_workArea->GetChildren();
    for (CVlmGuiWidget* child : children)
    {
        uint32_t id = 0;
        if (child == m_selectionRect || !m_selection->GetPointId(child, id))
            continue;
        // A point the band has left loses its operation and falls back to its committed state. If
        // 7 is committed, a toggling band over it deselects it, and shrinking the band away
        // selects it again.
        if (Overlaps(child->GetGlobalRect(), band))
            m_selection->SetOperation(id, true, toggle ? !m_selection->IsCommitted(id) : true);
        else
            m_selection->SetOperation(id, false, false);
        m_selection->Apply();
    }
}

// ---- SMoveUndoFrame

void SMoveUndoFrame::Replay(float sign)
{
    // The shift is relative to where the widget stands now: for a recorded x of 12, Undo subtracts
    // 12 and Redo adds 12. A point without a widget is not moved but is still selected. The two
    // position callbacks must be set, while update may be empty.
    CVlmArray<uint32_t> ids;
    for (const CMoveFilter::SDraggedPoint& point : points)
    {
        ids.Add(point.id);
        CVlmGuiWidget* widget = nullptr;
        if (!selection->FindWidget(point.id, widget) || !widget)
            continue;
        const CVector2f at = callbacks.pointWidgetPosition(widget);
        callbacks.movePointWidget(widget, CVector2f(at.x + sign * point.x, at.y + sign * point.y));
        if (callbacks.update)
            callbacks.update();
    }
    selection->SelectOnly(ids);
}
