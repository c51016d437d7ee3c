// CVlmGuiContextMenu (type `contextmenu`): a popup list of commands shown as the items of a grid
// box over the owner's array of SContextMenuItem records; choosing an item runs its action and
// closes the menu, hovering an item with a sub-menu opens the sub-menu beside it, and a press
// outside the menu chain closes it. Also the data type `ContextMenuItem`.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_filter_registration.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiContextMenu;
class CVlmGuiGridBox;

struct SContextMenuItem
{
    // Each new item takes the next id of one program-wide counter, starting at 1; copies and moves
    // keep it, so the grid box reuses the item's widget wherever the array moves it.
    SContextMenuItem();
    SContextMenuItem(const CString& label, const boost::function<void()>& action);

    CString label;
    // May be empty.
    boost::function<void()> action;
    // Empty for an item without sub-menu.
    boost::function<CVlmGuiContextMenu*()> subMenuCreator;
    // Given the sub-menu when the parent closes it; runs inside the sub-menu's callbacks, so it
    // disposes of the sub-menu with CVlmGuiWidget::Destroy, which frees it later.
    boost::function<void(CVlmGuiContextMenu*)> subMenuReleaser;
    // Made on the item's first hover, forgotten when released.
    CVlmGuiContextMenu* subMenu = nullptr;
    int32_t id;
};

class CVlmGuiContextMenu : public CVlmGuiWidget
{
public:
    using ItemCreatedCallbacks = CVlmCallbackList<void(CVlmGuiWidget* item, const CVector2i& cell)>;
    using MenuCallbacks = CVlmCallbackList<void(CVlmGuiContextMenu* menu)>;
    using MenuCellCallbacks = CVlmCallbackList<void(CVlmGuiContextMenu* menu, const CVector2i& cell)>;

    explicit CVlmGuiContextMenu(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiContextMenu() override;

    // Never consumes: a press outside the chain closes the menu; a move over the grid box hovers the
    // item under the pointer; a resize of the grid box keeps the list on the screen.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    // `list` (false when no grid box results), `item` and `expand_item`.
    bool SetProperty(const SVlmGuiProperty& property) override;

    // ---- Opening and closing

    // Places the list's anchor point at the screen point, then opens the menu on the screen.
    void OpenAt(const CVector2f& point);
    void OpenMenu();
    void SetOpen(bool open);
    void Close();
    // After a choice: closes the chain below and the menu, then runs the closed callbacks.
    void CloseAndNotify();
    void CloseSubMenu();
    // The menu, its descendants and, through the open sub-menu, the whole chain below it.
    bool IsMenuWidget(const CVlmGuiWidget* widget) const;

    // ---- Functions bound to the menu

    // The id of the item at the cell, -1 for none: widgets are pooled and reused per item.
    int32_t ItemIdAtCell(int32_t column, int32_t row) const;
    CVlmGuiWidget* CreateItemWidget(int32_t column, int32_t row);
    CVlmGuiWidget* CreateFromItemDescription(int32_t column, int32_t row);
    CVlmGuiWidget* CreateFromExpandItemDescription(int32_t column, int32_t row);
    void OnItemReleased(CVlmGuiWidget* widget, const CVector2i& cell);
    void RunItemAction(CVlmGuiContextMenu* menu, const CVector2i& cell);
    void OnItemHovered(CVlmGuiContextMenu* menu, const CVector2i& cell);

    // Owners append; the grid box rebuilds its items at its next data pass.
    CVlmArray<SContextMenuItem>& GetItems() { return m_items; }
    ItemCreatedCallbacks& GetItemCreatedCallbacks() { return m_itemCreatedCallbacks; }
    MenuCallbacks& GetClosedCallbacks() { return m_closedCallbacks; }
    MenuCellCallbacks& GetItemChosenCallbacks() { return m_itemChosenCallbacks; }
    MenuCellCallbacks& GetItemHoveredCallbacks() { return m_itemHoveredCallbacks; }
    // Set by the parent menu when this one opens as its sub-menu.
    void SetReleaseFunction(const boost::function<void()>& release) { m_releaseFunction = release; }
    bool IsOpen() const { return m_open; }
    CVlmGuiWidget* GetList() const { return m_list; }
    CVlmGuiGridBox* GetGridBox() const { return m_gridBox; }
    CVlmGuiContextMenu* GetOpenSubMenu() const { return m_openSubMenu; }

private:
    // Null for a row outside the items.
    SContextMenuItem* ItemAt(int32_t row);
    SContextMenuItem* FindItem(int32_t id);
    bool SetList(const SVlmGuiProperty& property);
    CVlmGuiWidget* CreateFromDescription(const SVlmGuiOptimizedDesc* description);
    // Popup and global filter, each only when missing; then shown.
    void Show();

    ItemCreatedCallbacks m_itemCreatedCallbacks;
    MenuCallbacks m_closedCallbacks;
    MenuCellCallbacks m_itemChosenCallbacks;
    MenuCellCallbacks m_itemHoveredCallbacks;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_itemDescription;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_expandItemDescription;
    boost::function<void()> m_releaseFunction;
    CVlmArray<SContextMenuItem> m_items;
    CVlmPtr<CVlmGuiDataModel> m_model;
    CVlmGuiWidget* m_list = nullptr;
    CVlmGuiGridBox* m_gridBox = nullptr;
    CVlmGuiContextMenu* m_openSubMenu = nullptr;
    SVlmGuiFilterRegistration m_globalFilter;
    SVlmGuiFilterRegistration m_gridBoxFilter;
    bool m_open = false;
};
