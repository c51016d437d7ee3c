/*
 * Shows a list of items as widgets in a grid box, which asks for them through a data model over
 * m_items. SetList has to supply the grid box before anything can appear. Releasing the mouse on
 * an item runs its action and closes the menu; hovering one that has a sub-menu opens that beside
 * it. Open sub-menus form a chain through m_openSubMenu: a choice in the deepest one closes each
 * level upwards, and closing a level takes those below it along. A global filter, present only
 * while the menu is open, closes it on a press outside the chain.
 */
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"

#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

namespace
{

constexpr int32_t kFirstContextMenuItemId = 1;

// Main thread only, like every widget.
int32_t TakeContextMenuItemId()
{
    // One counter serves every menu, so an id names one construction across all of them. It starts
    // at 1 and counts up, which keeps it clear of the -1 that ItemIdAtCell gives for no item.
    static int32_t next = kFirstContextMenuItemId;
    return next++;
}

int32_t Token(const char* name)
{
    return LookupToken(name);
}

// The object must be an SContextMenuItem, as the cast does not check. On null the result is left
// untouched and false reports that there is no label.
bool GetLabel(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const SContextMenuItem*>(object)->label);
    return true;
}

// Before the entry function; the data factory keeps them pending until it exists.
bool RegisterContextMenuDataFunctions()
{
    bool registered = RegisterDataType<SContextMenuItem>("ContextMenuItem");
    // Uses &= rather than &&, so the function is registered even when the type registration
    // reports false.
    registered &= RegisterTypeDataFunction<SContextMenuItem, CString>("GetLabel", &GetLabel, nullptr, nullptr,
                                                                      nullptr, 0);
    return registered;
}

// Exists for its initialiser, which makes the registration run during static initialisation;
// nothing needs to read the value.
[[maybe_unused]] const bool g_contextMenuDataFunctionsRegistered = RegisterContextMenuDataFunctions();

} // namespace

SContextMenuItem::SContextMenuItem() : id(TakeContextMenuItemId())
{
}

SContextMenuItem::SContextMenuItem(const CString& label, const boost::function<void()>& action)
    : label(label), action(action), id(TakeContextMenuItemId())
{
}

CVlmGuiContextMenu::CVlmGuiContextMenu(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData), m_model(MakeGuiArrayDataModel(&m_items, 1, true))
{
    // While the grid box, the sub-menu and the context are certainly there: nothing may call back
    // into this menu once it is gone.
    GetDestroyedCallbacks().Add(this,
                                [this](CVlmGuiWidget*)
                                {
                                    CloseSubMenu();
                                    m_globalFilter.RemoveGlobal(GetContext(), this);
                                    m_gridBoxFilter.RemoveFrom(m_gridBox, this);
                                    m_open = false;
                                });
}

CVlmGuiContextMenu::~CVlmGuiContextMenu()
{
    // The destroyed callback has normally taken the filter off by now; this catches one that a
    // later Show put back.
    m_globalFilter.RemoveGlobal(GetContext(), this);
}

// Returns null outside the list. The pointer leads into m_items, so it must not be held across
// code that may change the items.
SContextMenuItem* CVlmGuiContextMenu::ItemAt(int32_t row)
{
    return row >= 0 && row < m_items.GetSize() ? &m_items[row] : nullptr;
}

// Looks up by id because rows shift when items are added or removed while an id stays with its
// item.
SContextMenuItem* CVlmGuiContextMenu::FindItem(int32_t id)
{
    for (SContextMenuItem& item : m_items)
        if (item.id == id)
            return &item;
    return nullptr;
}

bool CVlmGuiContextMenu::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kList = Token("list");
    static const int32_t kItem = Token("item");
    static const int32_t kExpandItem = Token("expand_item");
    if (property.tokenId == kList)
        return SetList(property);
    if (property.tokenId != kItem && property.tokenId != kExpandItem)
        return CVlmGuiWidget::SetProperty(property);
    const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
    if (!description)
    {
        VLM_GUI_ERROR(property, "property has wrong type");
        return false;
    }
    (property.tokenId == kItem ? m_itemDescription : m_expandItemDescription) =
        std::make_unique<SVlmGuiOptimizedDesc>(*description);
    return true;
}

bool CVlmGuiContextMenu::SetList(const SVlmGuiProperty& property)
{
    m_list = CreateGuiPartWidget<CVlmGuiWidget>(this, property);
    // The list may be the grid box itself or a scroll area with the grid box inside. m_list is
    // what gets moved, shown and hidden, m_gridBox what holds the items.
    m_gridBox = dynamic_cast<CVlmGuiGridBox*>(m_list);
    if (!m_gridBox)
        if (CVlmGuiScrollArea* area = dynamic_cast<CVlmGuiScrollArea*>(m_list))
            m_gridBox = dynamic_cast<CVlmGuiGridBox*>(area->GetScrollWidget());
    if (!m_gridBox)
    {
        VLM_LOG_ERROR("Could not create gridbox for contextmenu: '%s'", GetName().c_str());
        return false;
    }
    // Starts closed: hidden, out of the popup list and without the global filter.
    SetOpen(false);
    m_gridBox->CreateDataHandler(
        m_model.Get(), [this](int32_t column, int32_t row) { return CreateItemWidget(column, row); },
        [this](int32_t column, int32_t row) { return ItemIdAtCell(column, row); }, true);
    m_gridBox->GetItemReleasedCallbacks().Add(this, [this](CVlmGuiWidget* widget, const CVector2i& cell)
                                              { OnItemReleased(widget, cell); });
    // The menu subscribes to its own hover and choice callbacks, so its behaviour and that of
    // outside subscribers hang on the same Invoke.
    m_itemHoveredCallbacks.Add(this, [this](CVlmGuiContextMenu* menu, const CVector2i& cell)
                               { OnItemHovered(menu, cell); });
    m_itemChosenCallbacks.Add(this, [this](CVlmGuiContextMenu* menu, const CVector2i& cell)
                              { RunItemAction(menu, cell); });
    m_gridBoxFilter.AddTo(m_gridBox, this);
    return true;
}

// ---- Item widgets

int32_t CVlmGuiContextMenu::ItemIdAtCell(int32_t, int32_t row) const
{
    return row >= 0 && row < m_items.GetSize() ? m_items[row].id : -1;
}

CVlmGuiWidget* CVlmGuiContextMenu::CreateItemWidget(int32_t column, int32_t row)
{
    const SContextMenuItem* item = ItemAt(row);
    if (!item)
        return nullptr;
    // The creator decides the look: an item with one gets the expanding description, any other the
    // plain one. Without a matching description there is no widget, and the created callbacks stay
    // silent.
    CVlmGuiWidget* widget = item->subMenuCreator.empty() ? CreateFromItemDescription(column, row)
                                                         : CreateFromExpandItemDescription(column, row);
    if (widget)
        m_itemCreatedCallbacks.Invoke(widget, CVector2i(column, row));
    return widget;
}

CVlmGuiWidget* CVlmGuiContextMenu::CreateFromDescription(const SVlmGuiOptimizedDesc* description)
{
    return description ? GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*description, this)
                       : nullptr;
}

CVlmGuiWidget* CVlmGuiContextMenu::CreateFromItemDescription(int32_t, int32_t)
{
    return CreateFromDescription(m_itemDescription.get());
}

CVlmGuiWidget* CVlmGuiContextMenu::CreateFromExpandItemDescription(int32_t, int32_t)
{
    return CreateFromDescription(m_expandItemDescription.get());
}

// ---- Opening and closing

void CVlmGuiContextMenu::OpenAt(const CVector2f& point)
{
    if (!m_list)
        return;
    const CVector2f origin = m_list->MapToGlobal({0.0f, 0.0f});
    const float scale = m_list->GetAccumulatedScale();
    // The point is in global units and the position in those of the list's parent, so the distance
    // is divided by the scale above the list. With an own scale of 1 and an accumulated scale of
    // 2, a point 40 to the right of the origin moves the list by 20.
    const CVector2f position = m_list->GetScaledPosition() + (point - origin) * (m_list->GetScale() / scale);
    m_list->SetPosition(position, m_list->GetWidgetAnchor(), true);
    OpenMenu();
}

void CVlmGuiContextMenu::Show()
{
    // Set even without a list, so the flag alone does not mean that something is on screen.
    m_open = true;
    if (!m_list)
        return;
    if (!m_list->IsPopup())
        GetContext()->SetPopup(m_list, true, 0);
    m_globalFilter.AddGlobal(GetContext(), this);
    m_list->SetVisible(true);
}

void CVlmGuiContextMenu::OpenMenu()
{
    // Clamped after showing; SetOpen(true) shows the menu where it stands, without the clamp.
    Show();
    if (m_list)
        m_list->ClampToScreen();
}

void CVlmGuiContextMenu::SetOpen(bool open)
{
    if (open)
    {
        Show();
        return;
    }
    m_open = false;
    if (m_list && m_list->IsPopup())
        GetContext()->SetPopup(m_list, false, 0);
    m_globalFilter.RemoveGlobal(GetContext(), this);
    CloseSubMenu();
    if (m_list)
        m_list->SetVisible(false);
}

void CVlmGuiContextMenu::Close()
{
    CloseSubMenu();
    SetOpen(false);
}

// Unlike Close it tells the subscribers, last, once this level is shut. A parent menu subscribes
// its own CloseAndNotify here, which carries the closing up the chain.
void CVlmGuiContextMenu::CloseAndNotify()
{
    CloseSubMenu();
    SetOpen(false);
    m_closedCallbacks.Invoke(this);
}

void CVlmGuiContextMenu::CloseSubMenu()
{
    CVlmGuiContextMenu* subMenu = m_openSubMenu;
    if (!subMenu)
        return;
    // Forgotten first: the release may dispose of the sub-menu and its callbacks reach back here.
    m_openSubMenu = nullptr;
    // The deepest level goes first. SetOpen does not notify, so a sub-menu closed from above does
    // not close this menu in return.
    subMenu->CloseSubMenu();
    subMenu->SetOpen(false);
    subMenu->GetClosedCallbacks().RemoveOwner(this);
    // Copied out of the sub-menu, since the call may destroy the object that holds the original.
    const boost::function<void()> release = subMenu->m_releaseFunction;
    if (!release.empty())
        release();
}

bool CVlmGuiContextMenu::IsMenuWidget(const CVlmGuiWidget* widget) const
{
    if (!widget)
        return false;
    // Follows the chain downwards, so a press in an open sub-menu counts as inside. No widget at
    // all counts as outside and closes the menu.
    return widget == this || widget->IsDescendantOf(this, true) ||
           (m_openSubMenu && m_openSubMenu->IsMenuWidget(widget));
}

// ---- Choosing and hovering

void CVlmGuiContextMenu::OnItemReleased(CVlmGuiWidget*, const CVector2i& cell)
{
    // The choice is announced before closing, while the cell still refers to the rows the user
    // saw.
    m_itemChosenCallbacks.Invoke(this, cell);
    SetOpen(false);
    CloseAndNotify();
}

void CVlmGuiContextMenu::RunItemAction(CVlmGuiContextMenu*, const CVector2i& cell)
{
    const SContextMenuItem* item = ItemAt(cell.y);
    if (!item || item->action.empty())
        return;
    // A copy: the action may change the items.
    const boost::function<void()> action = item->action;
    action();
}

void CVlmGuiContextMenu::OnItemHovered(CVlmGuiContextMenu*, const CVector2i& cell)
{
    SContextMenuItem* item = ItemAt(cell.y);
    if (!item)
        return;
    // Sub-menus are made on first hover and kept in the item until they are released.
    if (!item->subMenuCreator.empty() && !item->subMenu)
        item->subMenu = item->subMenuCreator();
    if (!item->subMenu)
    {
        CloseSubMenu();
        return;
    }
    CVlmGuiWidget* widget = m_gridBox ? m_gridBox->GetItemAtCell(cell) : nullptr;
    // Moving about within the same item leaves its sub-menu open instead of reopening it at each
    // mouse event.
    if (!widget || m_openSubMenu == item->subMenu)
        return;
    const SVlmGuiRect rect = widget->GetGlobalRect();
    CloseSubMenu();
    CVlmGuiContextMenu* subMenu = item->subMenu;
    const int32_t id = item->id;
    m_openSubMenu = subMenu;
    // The sub-menu's corner goes to the item's top right: an item at (10, 40) that is 200 wide
    // opens it at (210, 40), after which OpenMenu clamps it to the screen.
    subMenu->OpenAt({rect.x + rect.width, rect.y});
    // A choice in the sub-menu closes the whole chain and tells each level.
    subMenu->GetClosedCallbacks().Add(this, [this](CVlmGuiContextMenu*) { CloseAndNotify(); });
    // Captures the id, not the item's address, because the items may have changed by the time of
    // the release. Only sub-menus made by a creator are given up; one that was set directly stays
    // with its item. The pointer is cleared before the releaser runs, so the next hover creates a
    // new sub-menu.
    subMenu->SetReleaseFunction(
        [this, id]
        {
            SContextMenuItem* owner = FindItem(id);
            if (!owner || owner->subMenuCreator.empty())
                return;
            CVlmGuiContextMenu* released = owner->subMenu;
            owner->subMenu = nullptr;
            if (!owner->subMenuReleaser.empty())
                owner->subMenuReleaser(released);
        });
}

bool CVlmGuiContextMenu::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle)
{
    if (m_globalFilter.Is(handle))
    {
        // The press still reaches its widget.
        if (m_open && event.GetType() == VlmGui::EVENT_MOUSE_PRESS && !IsMenuWidget(widget))
            SetOpen(false);
        return false;
    }
    if (!m_gridBoxFilter.Is(handle) || !m_gridBox)
        return false;
    if (event.GetType() == VlmGui::EVENT_MOUSE_MOVE)
    {
        CVector2i cell;
        m_gridBox->GetCellAtPoint(static_cast<CVlmGuiMouseEvent&>(event).position, cell);
        // Cells without a widget raise no hover, so crossing a gap in the grid does not close the
        // open sub-menu.
        if (m_gridBox->GetItemAtCell(cell))
            m_itemHoveredCallbacks.Invoke(this, cell);
    }
    else if (event.GetType() == VlmGui::EVENT_RESIZE && m_list)
    {
        // A grid box that grows, for instance through added items, could push the list over the
        // screen's edge.
        m_list->ClampToScreen();
    }
    return false;
}
