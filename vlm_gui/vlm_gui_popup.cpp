// Popups and modal widgets of the GUI context: the two popup lists drawn and hit-tested above the
// trees, and the modal widgets that take the input for themselves while they are shown.
#include <algorithm>

#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

void EraseFirst(std::vector<CVlmGuiWidget*>& list, const CVlmGuiWidget* widget)
{
    const auto it = std::find(list.begin(), list.end(), widget);
    if (it != list.end())
        list.erase(it);
}

} // namespace

void CVlmGuiContext::SetPopup(CVlmGuiWidget* widget, bool on, int list)
{
    if (!widget || list < 0 || list > 1)
    {
        VLM_LOG_ERROR("Cannot make a popup of list %d; the lists are 0 and 1", list);
        return;
    }
    widget->SetPopup(on);
    // Each list tags its own callbacks: the tooltip pool and the modal list keep theirs.
    std::vector<CVlmGuiWidget*>& popups = m_popupLists[list];
    if (on)
    {
        widget->GetDestroyedCallbacks().Add(&popups, [this, list](CVlmGuiWidget* destroyed)
                                            { OnPopupDestroyed(destroyed, list); });
        popups.push_back(widget);
        return;
    }
    widget->GetDestroyedCallbacks().RemoveOwner(&popups);
    EraseFirst(popups, widget);
}

void CVlmGuiContext::OnPopupDestroyed(CVlmGuiWidget* widget, int list)
{
    SetPopup(widget, false, list);
}

void CVlmGuiContext::AddModalWidget(CVlmGuiWidget* widget)
{
    if (!widget)
        return;
    if (!widget->IsModal())
    {
        EraseFirst(m_modalWidgets, widget);
        widget->GetVisibilityCallbacks().RemoveOwner(&m_modalWidgets);
        return;
    }
    m_modalWidgets.push_back(widget);
    widget->GetVisibilityCallbacks().Add(&m_modalWidgets, [this](CVlmGuiWidget* changed)
                                         { OnModalVisibilityChanged(changed); });
    OnModalVisibilityChanged(widget);
}

void CVlmGuiContext::OnModalVisibilityChanged(CVlmGuiWidget* widget)
{
    if (!widget->IsVisible())
        return;
    // Inside means below the modal widget; the widget itself does not count.
    const auto outside = [widget](const CVlmGuiWidget* other)
    { return other && !other->IsDescendantOf(widget, true); };
    if (outside(m_hoverWidget))
        UpdateHover(nullptr);
    if (outside(m_focusWidget))
        SetFocus(nullptr, 0, VlmGui::FOCUS_MODAL);
    if (outside(m_dragSource))
        SetDragSource(nullptr, {0.0f, 0.0f}, 0, 0, false);
    if (m_dragSource && outside(m_dropTarget))
        SetDragTarget(nullptr, {0.0f, 0.0f}, 0, 0);
    if (outside(m_pressedWidget))
    {
        m_pressedWidget = nullptr;
        m_dragCandidate = nullptr;
    }
}

bool CVlmGuiContext::IsInsideTopModal(const CVlmGuiWidget* widget) const
{
    for (auto it = m_modalWidgets.rbegin(); it != m_modalWidgets.rend(); ++it)
        if ((*it)->IsVisible())
            return widget && widget->IsDescendantOf(*it, true);
    return true;
}
