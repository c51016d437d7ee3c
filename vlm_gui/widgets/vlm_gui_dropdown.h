// CVlmGuiDropdown (type `dropDown`): shows the selected element of a data model as its active item
// and, when pressed, opens a list of every element in a popup scroll area over a grid box; choosing
// an element closes the list, stores the selection and runs the `onselectionchanged` statements.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_filter_registration.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiGridBox;
class CVlmGuiScrollArea;
struct SVlmDataStatement;

class CVlmGuiDropdown : public CVlmGuiWidget
{
public:
    using DropdownCallbacks = CVlmCallbackList<void(CVlmGuiDropdown*)>;

    explicit CVlmGuiDropdown(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiDropdown() override;

    // ---- Widget operations

    // Never consumes: a press outside closes the open list, a resize of the list places it again.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool CanDrag() override { return false; }
    // Only the active item, and the grid box while open, are hit; the rest of the rectangle is not.
    bool HitTest(const CVector2f& localPoint) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseDoubleClick(CVlmGuiMouseEvent& event) override;
    // Makes the list from the `list` property before the other properties are applied.
    bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                               SVlmGuiWidgetSettingsList* settings) override;

    // ---- Operations added after the widget's, in slot order

    // Runs the statement with the selected row (int32) as its argument.
    virtual void RunSelectionCallbacks(const SVlmDataStatement& statement);
    // Runs the statement with the drop-down (CVlmGuiDropdown*) as its argument.
    virtual void RunWidgetCallbacks(const SVlmDataStatement& statement);

    // ---- Operations

    // Binds the model to the list's grid box and makes the active item anew; empty creators keep the
    // current ones. Without a list, or a list without grid box, only the creators are stored.
    void SetupItems(CVlmGuiDataModel* model, const DataItemCreator& itemCreator,
                    const DataItemCreator& activeItemCreator, const DataItemType& itemType);
    void Toggle();
    // The grid box's item released callback: stores the cell, closes, runs the selection callbacks.
    void SetSelectedIndex(CVlmGuiWidget* widget, const CVector2i& cell);
    void SetSelectedIndexQuiet(const CVector2i& cell) { m_selectedIndex = cell; }
    // The active item's data context: the model's object at the selected cell; false without one.
    bool GetSelectedItem(void*& object) const;
    bool GetSelectedConstItem(const void*& object) const;
    // From the `item` and the `active_item` description, under the drop-down; null without one.
    CVlmGuiWidget* CreateListItem(int32_t column, int32_t row);
    CVlmGuiWidget* CreateActiveItem(int32_t column, int32_t row);

    bool IsOpen() const { return m_open; }
    CVlmGuiScrollArea* GetList() const { return m_list; }
    CVlmGuiGridBox* GetGridBox() const { return m_gridBox; }
    CVlmGuiWidget* GetActiveItem() const { return m_activeItem; }
    const CVector2i& GetSelectedIndex() const { return m_selectedIndex; }
    DropdownCallbacks& GetSelectionCallbacks() { return m_selectionCallbacks; }
    DropdownCallbacks& GetExpandCallbacks() { return m_expandCallbacks; }

private:
    void UpdatePopupState();
    // At the list position, then inside the screen.
    void PlaceList();
    void ScrollToSelection();
    bool SetDescriptionProperty(const SVlmGuiProperty& property, std::unique_ptr<SVlmGuiOptimizedDesc>& slot);

    DropdownCallbacks m_selectionCallbacks;
    DropdownCallbacks m_expandCallbacks;
    CVlmGuiScrollArea* m_list = nullptr;
    CVlmGuiGridBox* m_gridBox = nullptr;
    CVlmGuiWidget* m_activeItem = nullptr;
    bool m_open = false;
    SVlmGuiFilterRegistration m_globalFilter;
    SVlmGuiFilterRegistration m_listFilter;
    CVector2i m_selectedIndex{0, 0};
    CVector2f m_listPosition;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_itemDescription;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_activeItemDescription;
    DataItemCreator m_itemCreator;
    DataItemCreator m_activeItemCreator;
};
