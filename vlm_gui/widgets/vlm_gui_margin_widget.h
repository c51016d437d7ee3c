// CVlmGuiMarginWidget: a plain parent that keeps inner margins, shifts its children by the change
// when the margins change, and shrinks children sized in percent to the inner area.
#pragma once

#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiMarginWidget : public CVlmGuiWidget
{
public:
    struct SMargins
    {
        float left = 0.0f;
        float right = 0.0f;
        float top = 0.0f;
        float bottom = 0.0f;
    };

    using CVlmGuiWidget::CVlmGuiWidget;

    const SMargins& GetMargins() const { return m_margins; }
    void SetMargins(const SMargins& margins);

    // Fits the children after any Move or Resize of one; never consumes the event.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    // margin (x for left and right, y for top and bottom), margin_left, _right, _top, _bottom.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

private:
    void FitChildren(const SMargins& margins);

    SMargins m_margins;
};
