// The GUI editor's selection: the selected widget and description, the lines around them, the anchor
// points, and the history of selected descriptions.
#include <cmath>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_guieditor/gui_editor.h"

namespace
{
// Both a null widget and one without debug data give 0, the id that SelectDescription takes as
// nothing selected.
uint64_t NodeIdOf(const CVlmGuiWidget* widget)
{
    const SVlmGuiDebugData* debugData = widget ? widget->GetDebugData() : nullptr;
    return debugData ? debugData->nodeId : 0;
}

// The size as drawn: the widget's own scale, times the inherited one under a parent.
CVector2f ScaledSize(const CVlmGuiWidget* widget)
{
    const float scale =
        widget->GetParent() ? widget->GetScale() * widget->GetInheritedScale() : widget->GetScale();
    // A 100 by 40 widget with scale 0.5 and inherited scale 3 comes out as 150 by 60 under a
    // parent and as 50 by 20 without one.
    return widget->GetSize() * scale;
}

// Colours and outsets of the rectangles around the selection.
const CVector4f kChildColor(0.7f, 0.0f, 0.0f, 1.0f);
const CVector4f kParentColor(0.0f, 0.0f, 0.7f, 1.0f);
const CVector4f kAncestorColor(0.75f, 0.75f, 0.75f, 1.0f);
const CVector4f kParentAgainColor(0.0f, 1.0f, 0.0f, 1.0f);
const CVector4f kSiblingColor(0.0f, 0.5f, 1.0f, 1.0f);
const CVector4f kSelectedColor(0.0f, 1.0f, 1.0f, 1.0f);

// The offset along one axis: the first of the near edge, far edge and centre flags decides. The near
// edge is one pixel in, so that the mark is drawn inside the widget.
float AnchorOffset(uint32_t flags, uint32_t nearEdge, uint32_t farEdge, uint32_t centre, float extent)
{
    if (flags & nearEdge)
        return 1.0f;
    if (flags & farEdge)
        return extent;
    // Rounded down to keep the mark on a whole pixel: an extent of 25 gives 12.
    if (flags & centre)
        return std::floor(extent * 0.5f);
    return 0.0f;
}

// Program-wide: every line made takes the next id.
uint64_t g_lineCounter = 0;
} // namespace

// Works like a browser history: what lies after the current entry is dropped before the new one
// goes in. With ids {5, 7, 9} and index 0, pushing 4 leaves {5, 4} and index 1.
int CGuiEditor::CSelectionHistory::Push(uint64_t nodeId)
{
    if (index < ids.GetSize() - 1)
        ids.EraseRange(index + 1, ids.GetSize());
    ids.Add(nodeId);
    index = ids.GetSize() - 1;
    return index;
}

void CGuiEditor::ForgetSelectedWidget()
{
    if (m_selectedWidget)
    {
        // The callbacks go before the pointer does. Left in place, the old widget would still call
        // this editor when hidden or destroyed and would clear a later selection. The selected id
        // and description stay as they are.
        m_selectedWidget->GetDestroyedCallbacks().RemoveOwner(this);
        m_selectedWidget->GetVisibilityCallbacks().RemoveOwner(this);
    }
    m_selectedWidget = nullptr;
    m_lines.Clear();
    // Frames are drawn on request only, and the lines are about to change.
    m_guiContext->RequestRedraw();
}

// Drops the old widget, hooks the new one, computes its lines and anchors, then selects its
// description. The last argument of that call is false: SelectDescription may itself have called
// this method, and the two must not go round in circles.
void CGuiEditor::SelectWidget(CVlmGuiWidget* widget)
{
    ForgetSelectedWidget();
    m_selectedWidget = widget;
    if (!widget)
        return;
    widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { DeselectWidget(); });
    widget->GetVisibilityCallbacks().Add(this, [this](CVlmGuiWidget* w) { OnSelectedWidgetVisibility(w); });
    RebuildSelectionLines(widget, m_lines, m_enableHierarchy);
    GetAnchorPoint(widget, widget->GetWidgetAnchor(), m_selectedAnchor);
    if (const CVlmGuiWidget* parent = widget->GetParent())
        GetAnchorPoint(parent, widget->GetParentAnchor(), m_selectedParentAnchor);
    SelectDescription(NodeIdOf(widget), true, true, false);
}

void CGuiEditor::DeselectWidget()
{
    ForgetSelectedWidget();
}

void CGuiEditor::OnSelectedWidgetVisibility(CVlmGuiWidget* widget)
{
    // A widget that becomes visible needs nothing done; hiding it ends the selection and takes it
    // off the pick candidates.
    if (widget && !widget->IsVisible())
    {
        DeselectWidget();
        RemovePickCandidate(widget);
    }
}

void CGuiEditor::SelectDescription(uint64_t nodeId, bool inOutliner, bool toHistory, bool selectWidget)
{
    const uint64_t previous = m_selectedId;
    // Set before SelectWidget runs below. That call comes back here asking for a history entry,
    // and for the same id the comparison with the previous one then finds no change, so stepping
    // through the history adds nothing to it.
    m_selectedId = nodeId;
    m_selectedDescription = nodeId ? FindDescriptionCached(m_guiContext->GetFactory(), nodeId) : nullptr;
    // Id 0 clears the description and stops here, without touching the panel, the history or the
    // outliner.
    if (!nodeId)
        return;
    if (selectWidget)
    {
        CVlmArray<CVlmGuiWidget*> widgets;
        GetWidgetsOfDescription(nodeId, widgets);
        // With no widget for this description, the old widget is let go, so that the lines do not
        // outline something that belongs to another description. With several, the first one is
        // taken.
        if (widgets.GetSize() == 0)
        {
            if (m_selectedWidget)
                DeselectWidget();
        }
        else
            SelectWidget(widgets[0]);
    }
    if (m_propertiesPanel)
        m_propertiesPanel->ShowDescription(m_selectedDescription);
    if (toHistory && nodeId != previous)
        m_history.Push(nodeId);
    if (inOutliner && m_outliner)
        m_outliner->SelectDescription(nodeId);
}

// Moves the index, then selects without writing to the history, since a Push from the middle would
// cut off the entries still ahead. At the newest entry the index stays and that entry is selected
// again.
void CGuiEditor::SelectHistoryNext()
{
    if (m_history.HasNext())
        ++m_history.index;
    if (m_history.ids.GetSize() > 0)
        SelectDescription(m_history.ids[m_history.index], true, false, true);
}

void CGuiEditor::SelectHistoryPrevious()
{
    if (m_history.HasPrevious())
        --m_history.index;
    if (m_history.ids.GetSize() > 0)
        SelectDescription(m_history.ids[m_history.index], true, false, true);
}

// Adds four lines per rectangle. With hierarchy on, two visible children, a parent without a
// parent of its own and one visible sibling, that is 8 + 8 + 4 + 4 = 24 lines; with it off, just
// the widget's own 4. Hidden children and siblings are skipped, while the parent and ancestors are
// not tested.
void CGuiEditor::RebuildSelectionLines(const CVlmGuiWidget* widget, CVlmArray<SLine>& lines, bool hierarchy)
{
    lines.Clear();
    if (!widget)
        return;
    if (hierarchy)
    {
        for (const CVlmGuiWidget* child : widget->GetChildren())
            if (child->IsVisible())
                AddRectangleLines(child, kChildColor, -1.0f, lines);
        if (const CVlmGuiWidget* parent = widget->GetParent())
        {
            // The parent gets two frames, this one 2 pixels out and another 1 pixel out further
            // down, so they sit side by side instead of covering each other.
            AddRectangleLines(parent, kParentColor, 2.0f, lines);
            for (const CVlmGuiWidget* ancestor = parent->GetParent(); ancestor;
                 ancestor = ancestor->GetParent())
                AddRectangleLines(ancestor, kAncestorColor, 0.0f, lines);
            AddRectangleLines(parent, kParentAgainColor, 1.0f, lines);
            for (const CVlmGuiWidget* sibling : parent->GetChildren())
                if (sibling != widget && sibling->IsVisible())
                    AddRectangleLines(sibling, kSiblingColor, 0.0f, lines);
        }
    }
    AddRectangleLines(widget, kSelectedColor, 0.0f, lines);
}

void CGuiEditor::AddRectangleLines(const CVlmGuiWidget* widget, const CVector4f& color, float outset,
                                   CVlmArray<SLine>& lines)
{
    const CVector2f position = widget->MapToGlobal({0.0f, 0.0f});
    // The rectangle uses the size as drawn, while the Size stored in the line is the unscaled one.
    // At (10, 20) with a drawn size of 100 by 50, an outset of 2 gives left 8, top 18, right 112
    // and bottom 72; a negative outset moves the frame inside.
    const CVector2f size = ScaledSize(widget);
    const float left = position.x - outset;
    const float top = position.y - outset;
    const float right = position.x + size.x + outset;
    const float bottom = position.y + size.y + outset;
    const CVector2f ends[4][2] = {{{left, top}, {right, top}},
                                  {{left, bottom}, {right, bottom}},
                                  {{left, top}, {left, bottom}},
                                  {{right, top}, {right, bottom}}};
    for (const auto& end : ends)
    {
        SLine line;
        line.From = end[0];
        line.To = end[1];
        line.Color = color;
        line.Position = position;
        line.Size = widget->GetSize();
        line.id = ++g_lineCounter;
        lines.Add(line);
    }
}

void CGuiEditor::GetAnchorPoint(const CVlmGuiWidget* widget, uint32_t anchorFlags, CVector2f& out)
{
    // No flags at all mean the top left corner. For a widget at (10, 20) drawn 100 by 50, right
    // with vertical centre gives (110, 45).
    const uint32_t flags = anchorFlags ? anchorFlags : TEXT_ALIGN_TOP | TEXT_ALIGN_LEFT;
    const CVector2f size = ScaledSize(widget);
    const float x = AnchorOffset(flags, TEXT_ALIGN_LEFT, TEXT_ALIGN_RIGHT, TEXT_ALIGN_HCENTER, size.x);
    const float y = AnchorOffset(flags, TEXT_ALIGN_TOP, TEXT_ALIGN_BOTTOM, TEXT_ALIGN_VCENTER, size.y);
    out = widget->MapToGlobal({0.0f, 0.0f}) + CVector2f(x, y);
}
