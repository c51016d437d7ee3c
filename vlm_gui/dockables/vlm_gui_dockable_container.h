// CVlmGuiDockableContainer (`dockable_container`): a split panel that lines its children up in one
// direction, gives each a share of its length with a draggable divider after it, and keeps the
// shares while children are shown or hidden. Containers nest into the trees of dockable layouts.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiDockableContainer : public CVlmGuiWidget
{
public:
    // What a layout hands over when it adds a section.
    struct SSectionDesc
    {
        CString name;
        float initialSize = 10.0f;
        bool lock = false;
    };

    struct SSection
    {
        CString name;
        float initialSize = 0.0f;
        // A locked section has no divider.
        bool lock = false;
        // The share along the direction, divider included.
        float size = 1.0f;
        // The divider's minimum extent along the direction; 0 without a divider.
        float dividerThickness = 0.0f;
        CVlmGuiWidget* widget = nullptr;
        CVlmGuiWidget* divider = nullptr;
        // Whether the section counted as visible at the last change seen, so that a notice which
        // changes nothing (the container itself shown or hidden) hands no size around.
        bool visible = false;
    };

    // The divider widgets' file; "vdivider" serves vertical containers, "hdivider" horizontal ones.
    static constexpr const char* kDividerFile = "gui/toolslayout.gui";

    explicit CVlmGuiDockableContainer(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiDockableContainer() override;

    // Makes the widget a child and a section of its own, with a divider unless locked.
    void AddSection(CVlmGuiWidget* widget, const SSectionDesc& description);
    void RemoveSection(CVlmGuiWidget* widget);
    // Moves the widget's section to the index with the given size: a rebuilt panel takes the place
    // of the one it replaces.
    void PlaceSection(CVlmGuiWidget* widget, int index, float size);
    int FindSection(const CVlmGuiWidget* widget) const;
    const CVlmArray<SSection>& GetSections() const { return m_sections; }

    VlmGui::EDirection GetDirection() const { return m_direction; }
    // A change rebuilds the dividers and lays out at once.
    void SetDirection(VlmGui::EDirection direction);
    float GetInitialSize() const { return m_initialSize; }
    void SetInitialSize(float size) { m_initialSize = size; }

    // A section counts when its widget does not hide itself; a nested container counts while one of
    // its sections does.
    bool IsSectionVisible(const SSection& section) const;
    bool IsAllHidden() const { return m_allHidden; }
    bool IsDragging() const { return m_dragging; }

    void ResetSizes();
    void LayoutSections();
    void RecreateDividers();
    // The update hook: initial sizes once, then any layout that is due.
    void OnContextUpdate();

    // `direction` and `initial_size`; anything else goes to the widget.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool HandleEvent(CVlmGuiEvent& event) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseLeave(CVlmGuiMouseLeaveEvent& event) override;

private:
    int Axis() const { return m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0; }
    CVlmGuiDockableContainer* GetParentContainer() const;
    void CreateDivider(SSection& section);
    void DestroyDivider(SSection& section);
    void ShowDividers();
    // The next (step 1) or previous (step -1) section after index that counted as visible.
    int FindVisible(int index, int step) const;
    void OnChildVisibilityChanged(CVlmGuiWidget* child);
    // Hands every change of section visibility not yet seen on to the neighbours.
    void SyncVisibility();
    void HandOverSize(int index, bool nowVisible);
    // Recomputes all hidden and lets the parent container see the change.
    void PassVisibilityUp();
    void EndDrag();

    CVlmArray<SSection> m_sections;
    VlmGui::EDirection m_direction = VlmGui::DIRECTION_VERTICAL;
    int32_t m_dragSection = -1;
    int32_t m_dragNeighbour = -1;
    bool m_dragging = false;
    bool m_building = false;
    bool m_sizesPending = true;
    bool m_layoutPending = false;
    bool m_allHidden = false;
    float m_initialSize = 0.0f;
};
