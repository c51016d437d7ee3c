// CVlmGuiScrollArea (type `scrollarea`): shows a larger scroll widget through a view (an optional
// viewport widget, else the area itself) with a scroll bar per axis kept in step with the content,
// optional mouse dragging of the content, and bringing rectangles and widgets into view.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiScrollBar;

class CVlmGuiScrollArea : public CVlmGuiWidget
{
public:
    enum EBarSlot : int32_t
    {
        BAR_VERTICAL = 0,
        BAR_HORIZONTAL = 1,
    };

    explicit CVlmGuiScrollArea(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // The previous widget is unparented, not destroyed.
    void SetScrollWidget(CVlmGuiWidget* widget);
    void SetViewportWidget(CVlmGuiWidget* widget);
    // The bar in the slot is destroyed; the new one is hidden until its policy shows it.
    void SetScrollBar(EBarSlot slot, CVlmGuiScrollBar* bar);
    // Viewport size, bar visibility, ranges and bar placement from the content as it is now; nothing
    // while the area is hidden.
    void UpdateScrollBars();
    // The rectangle in the scroll widget's coordinates, widened by the edge offsets.
    void EnsureRectVisible(const SVlmGuiRect& rect, float left, float right, float top, float bottom);
    void EnsureWidgetVisible(const CVlmGuiWidget* widget, float left, float right, float top, float bottom);

    CVlmGuiWidget* GetScrollWidget() const { return m_scrollWidget; }
    CVlmGuiWidget* GetViewportWidget() const { return m_viewport; }
    CVlmGuiScrollBar* GetScrollBar(EBarSlot slot) const
    {
        return slot == BAR_VERTICAL ? m_vertical : m_horizontal;
    }
    // The viewport when there is one, else the area.
    CVlmGuiWidget* GetView() { return m_viewport ? m_viewport : this; }
    void SetPolicy(EBarSlot slot, VlmGui::EScrollBarPolicy policy) { Policy(slot) = policy; }
    void SetAutoResizeViewport(bool on) { m_autoResizeViewport = on; }
    void SetAutoResizeScrollArea(bool on) { m_autoResizeScrollArea = on; }
    void SetPreferScrollWidgetSize(bool on) { m_preferScrollWidgetSize = on; }
    void SetDraggable(bool on) { m_draggable = on; }
    bool IsDragging() const { return m_dragging; }

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    CVector2f GetSizeHint() override;
    bool ScrollsDescendant(const CVlmGuiWidget& widget) const override { return &widget == m_scrollWidget; }
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnShow(CVlmGuiShowEvent& event) override;
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

private:
    VlmGui::EScrollBarPolicy& Policy(EBarSlot slot)
    {
        return slot == BAR_VERTICAL ? m_verticalPolicy : m_horizontalPolicy;
    }
    CVlmGuiScrollBar*& Bar(EBarSlot slot) { return slot == BAR_VERTICAL ? m_vertical : m_horizontal; }
    // Whether each bar takes room from the viewport: [horizontal, vertical].
    void NeededBars(bool (&needed)[2]);
    void LayoutViewport();
    void ConfigureBar(EBarSlot slot, bool far, float overflow, float value);
    void PlaceBars();
    void OnBarValueChanged(EBarSlot slot);
    // Takes the widget in: the area filters its events and forgets it when it is destroyed.
    void Adopt(CVlmGuiWidget* widget, CVlmGuiWidget* parent);
    void Release(CVlmGuiWidget* widget);
    bool FilterDrag(CVlmGuiWidget* widget, CVlmGuiEvent& event);
    bool SetPart(const SVlmGuiProperty& property, const char* what);

    VlmGui::EScrollBarPolicy m_horizontalPolicy = VlmGui::SCROLLBAR_AS_NEEDED;
    VlmGui::EScrollBarPolicy m_verticalPolicy = VlmGui::SCROLLBAR_AS_NEEDED;
    VlmGui::EAlign m_horizontalAlign = VlmGui::ALIGN_NONE;
    VlmGui::EAlign m_verticalAlign = VlmGui::ALIGN_NONE;
    bool m_autoResizeViewport = false;
    bool m_autoResizeScrollArea = false;
    bool m_preferScrollWidgetSize = false;
    bool m_draggable = false;
    bool m_dragging = false;
    CVector2f m_dragStart;
    // The horizontal and the vertical bar's values when the drag began.
    CVector2f m_dragStartValues;
    CVlmGuiWidget* m_scrollWidget = nullptr;
    CVlmGuiWidget* m_viewport = nullptr;
    CVlmGuiScrollBar* m_vertical = nullptr;
    CVlmGuiScrollBar* m_horizontal = nullptr;
};
