// CVlmGuiWindow: the panel that swallows the mouse, moves when dragged and resizes at its edges; its
// look windowgfx, which may follow an intersection mask; and what the context reads of it when a
// click restacks windows.
#pragma once

#include <cstdint>

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"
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

    // Drag modes: none, move, or edge bits.
    static constexpr uint32_t kDragNone = 0;
    static constexpr uint32_t kDragMove = 1;
    static constexpr uint32_t kDragLeft = 2;
    static constexpr uint32_t kDragRight = 4;
    static constexpr uint32_t kDragTop = 8;
    static constexpr uint32_t kDragBottom = 16;

    explicit CVlmGuiWindow(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    int32_t GetReorderOnMouse() const { return m_reorderOnMouse; }
    void SetReorderOnMouse(int32_t value) { m_reorderOnMouse = value; }
    uint32_t GetDragMode() const { return m_dragMode; }
    bool IsResizable() const { return m_resizable; }
    bool IsMovable() const { return m_movable; }
    void SetResizable(bool resizable) { m_resizable = resizable; }
    void SetMovable(bool movable) { m_movable = movable; }

    bool HitTest(const CVector2f& localPoint) override;
    bool HandleEvent(CVlmGuiEvent& event) override;
    // resizable, movable and reorder_on_mouse; every property is offered to the look as well.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool GetProperty(SVlmGuiProperty& property) override;
    // Restacks as `reorder_on_mouse` says.
    void OnPressedWithin(bool onPress) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;

private:
    // A global point in the window's own units, unscaled.
    CVector2f MapToLocal(const CVector2f& globalPoint) const;
    uint32_t GetPressZone(const CVector2f& local) const;

    CVector2f m_border{10.0f, 10.0f};
    CVector2f m_startSize;
    CVector2f m_pressPosition;
    uint32_t m_dragMode = kDragNone;
    int32_t m_reorderOnMouse = kReorderPressTop;
    bool m_resizable = false;
    bool m_movable = true;
};

// windowgfx: the sprite, with a hit test that follows the mask when it has one.
class CVlmGuiGfxTypeWindow : public CVlmGuiGfxTypeImageSprite
{
public:
    using CVlmGuiGfxTypeImageSprite::CVlmGuiGfxTypeImageSprite;

    bool SetProperty(const SVlmGuiProperty& property) override;
    bool HitTest(const CVector2f& point) override;

private:
    CVlmPtr<CVlmGuiIntersectionMask> m_mask;
};
