// CVlmGuiWindow: the window widget; what the context reads of it when a click restacks windows.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiWindow : public CVlmGuiWidget
{
public:
    // Values of reorder_on_mouse.
    static constexpr int32_t kReorderNever = 0;
    static constexpr int32_t kReorderPressTop = 1;
    static constexpr int32_t kReorderPressBottom = 2;
    static constexpr int32_t kReorderReleaseTop = 3;
    static constexpr int32_t kReorderReleaseBottom = 4;

    using CVlmGuiWidget::CVlmGuiWidget;

    int32_t GetReorderOnMouse() const { return m_reorderOnMouse; }
    void SetReorderOnMouse(int32_t value) { m_reorderOnMouse = value; }

private:
    int32_t m_reorderOnMouse = kReorderNever;
};
