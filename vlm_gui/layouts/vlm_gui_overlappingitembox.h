// CVlmGuiOverlappingItemBox (type `overlappingitembox`): lines its items up in one direction and,
// when they do not fit, pulls them together evenly so that they overlap; the hovered item is raised
// above the others.
#pragma once

#include <vector>

#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiOverlappingItemBox : public CVlmGuiWidget
{
public:
    explicit CVlmGuiOverlappingItemBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiWidget(context, debugData)
    {
    }

    // Makes the widget a child and the item at the index (clamped into the list); nothing for null.
    void InsertItem(CVlmGuiWidget* widget, int index);
    // Detaches the item, which is not destroyed; nothing past the end.
    void RemoveItemAt(int index);
    // The first entry of the widget; nothing for null or a widget that is no item.
    void RemoveItem(CVlmGuiWidget* widget);
    void LayoutItems();

    const std::vector<CVlmGuiWidget*>& GetItems() const { return m_items; }

    // Items' Resize, Show and Hide, and the pointer entering and leaving them.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    // An item taken away by other means than the box's own leaves the list too.
    void OnChildRemoved(CVlmGuiChildEvent& event) override;
    // A bound data handler places the items it makes through InsertItem and RemoveItem.
    void SetDataHandler(void* handler) override;

private:
    bool Counts(const CVlmGuiWidget& item) const { return !m_ignoreInvisible || !item.IsHiddenBySelf(); }
    int IndexOf(const CVlmGuiWidget* widget) const;
    // Stores the value and lays out when it changed.
    template <typename T>
    bool SetAndLayOut(const SVlmGuiProperty& property, T& field);

    std::vector<CVlmGuiWidget*> m_items;
    // Left, right, top, bottom.
    float m_margins[4] = {};
    VlmGui::EDirection m_direction = VlmGui::DIRECTION_HORIZONTAL;
    float m_spacing = 0.0f;
    bool m_reverse = false;
    bool m_ignoreInvisible = true;
    bool m_autoSpacing = false;
    bool m_autoResize = false;
};
