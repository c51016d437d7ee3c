/*
 * Builds the list while the description is applied, binds a data model to the grid box inside it,
 * and keeps the open flag, the popup state and the global filter in step. Presses on the widget
 * and presses outside the open list both end in Toggle, which shows, places and scrolls the list
 * or hides it. A released grid item ends in SetSelectedIndex; the stored cell then feeds the
 * active item's data context, the scrolling and the selection callbacks. SetupItems can bind a
 * model only once the list exists.
 */
#include "vlm_gui/widgets/vlm_gui_dropdown.h"

#include <utility>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/layouts/vlm_gui_gridbox_data_handler.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

namespace
{

int32_t Token(const char* name)
{
    // Callers keep the result in function-level statics, so each name is looked up once per call
    // site.
    return LookupToken(name);
}

// The point in root coordinates hits the widget by the widget's own test; no widget is no hit.
bool HitsAtGlobal(CVlmGuiWidget* widget, const CVector2f& global)
{
    return widget && widget->HitTest(widget->MapFromGlobal(global));
}

} // namespace

// The two default creators read the stored descriptions only when they are called, so they can be
// set up here before any property has arrived.
CVlmGuiDropdown::CVlmGuiDropdown(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData),
      m_itemCreator([this](int32_t column, int32_t row) { return CreateListItem(column, row); }),
      m_activeItemCreator([this](int32_t column, int32_t row) { return CreateActiveItem(column, row); })
{
    // Takes presses like every widget a player operates; HitTest keeps it to the active item.
    SetTransparent(false);
    // The registrations go while the list and the context are certainly there.
    GetDestroyedCallbacks().Add(this,
                                [this](CVlmGuiWidget*)
                                {
                                    m_globalFilter.RemoveGlobal(GetContext(), this);
                                    m_listFilter.RemoveFrom(m_list, this);
                                    m_open = false;
                                });
}

CVlmGuiDropdown::~CVlmGuiDropdown()
{
    m_globalFilter.RemoveGlobal(GetContext(), this);
}

bool CVlmGuiDropdown::BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                            SVlmGuiWidgetSettingsList* settings)
{
    CVlmGuiWidget::BeginApplyDescription(description, settings);
    static const int32_t kList = Token("list");
    // The list is made once; applying a further description to the same widget keeps the list it
    // already has.
    if (!m_list)
    {
        for (const SVlmGuiProperty& property : description.properties)
        {
            if (property.tokenId != kList)
                continue;
            m_list = CreateGuiPartWidget<CVlmGuiScrollArea>(this, property);
            break;
        }
        if (m_list)
        {
            m_listFilter.AddTo(m_list, this);
            // PlaceList starts from this remembered position at each placement, so an earlier
            // shift by ClampToScreen does not add up.
            m_listPosition = m_list->GetAnchoredPosition();
            // A scroll area with another content widget is kept and still opens, but SetupItems
            // returns before binding a model to it.
            if (!dynamic_cast<CVlmGuiGridBox*>(m_list->GetScrollWidget()))
                VLM_LOG_ERROR("scrollareas '%s' scrollwidget not of type gridbox", m_list->GetName().c_str());
        }
    }
    // With m_open still false this hides the new list, which would otherwise show as soon as it is
    // made.
    UpdatePopupState();
    return true;
}

bool CVlmGuiDropdown::SetDescriptionProperty(const SVlmGuiProperty& property,
                                             std::unique_ptr<SVlmGuiOptimizedDesc>& slot)
{
    const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
    if (!description)
    {
        VLM_GUI_ERROR(property, "property has wrong type");
        return false;
    }
    // The slot gets its own copy, because items are created from it long after the property has
    // been applied. A value of the wrong type leaves the earlier description in place.
    slot = std::make_unique<SVlmGuiOptimizedDesc>(*description);
    return true;
}

bool CVlmGuiDropdown::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kList = Token("list");
    static const int32_t kItem = Token("item");
    static const int32_t kActiveItem = Token("active_item");
    static const int32_t kSelectedIndex = Token("selectedindex");
    static const int32_t kDataModel = Token("datamodel");
    const int32_t id = property.tokenId;
    // Made in BeginApplyDescription.
    if (id == kList)
        return property.value.Holds<SVlmGuiOptimizedDesc>();
    if (id == kItem)
        return SetDescriptionProperty(property, m_itemDescription);
    if (id == kActiveItem)
        return SetDescriptionProperty(property, m_activeItemDescription);
    if (id == kSelectedIndex)
    {
        CVector2i cell;
        if (!GetGuiPropertyValue(property, cell))
            return false;
        // Quiet: a preset selection neither closes the list nor runs the selection callbacks.
        SetSelectedIndexQuiet(cell);
        return true;
    }
    if (id == kDataModel)
    {
        SVlmGuiDataModelCreation creation;
        if (!GetGuiPropertyValue(property, creation))
            return false;
        // Empty creators keep the current ones. SetupItems makes the active item at once, so with
        // the default creator `active_item` has to be applied before `datamodel`; otherwise there
        // is no description yet and no active item results.
        if (creation.create)
            if (CVlmPtr<CVlmGuiDataModel> model = creation.create(creation, -1))
                SetupItems(model.Get(), {}, {}, {});
        return true;
    }
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiDropdown::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int32_t kSelectionChanged = Token("onselectionchanged");
    static const int32_t kExpanded = Token("onexpanded");
    // Copied into the lambdas by value, since they run long after the callback description was
    // passed in.
    const SVlmDataStatement statement = callback.statement;
    // Through the virtual table, so that subclasses may run them their way.
    if (callback.tokenId == kSelectionChanged)
        return m_selectionCallbacks.Add(this, [statement](CVlmGuiDropdown* dropdown)
                                        { dropdown->RunSelectionCallbacks(statement); });
    if (callback.tokenId == kExpanded)
        return m_expandCallbacks.Add(this, [statement](CVlmGuiDropdown* dropdown)
                                     { dropdown->RunWidgetCallbacks(statement); });
    return CVlmGuiWidget::SetCallbackProperty(callback);
}

void CVlmGuiDropdown::RunSelectionCallbacks(const SVlmDataStatement& statement)
{
    CVlmDataValue argument;
    // Only the row is passed on: a selected cell (0, 3) gives the statement 3.
    argument.Set<int32_t>(m_selectedIndex.y);
    RunGuiCallback(this, argument, statement);
}

void CVlmGuiDropdown::RunWidgetCallbacks(const SVlmDataStatement& statement)
{
    CVlmDataValue argument;
    argument.Set(this);
    RunGuiCallback(this, argument, statement);
}

void CVlmGuiDropdown::SetupItems(CVlmGuiDataModel* model, const DataItemCreator& itemCreator,
                                 const DataItemCreator& activeItemCreator, const DataItemType& itemType)
{
    // Stored ahead of the early returns below, so creators given before there is a list still
    // serve a later call.
    if (!itemCreator.empty())
        m_itemCreator = itemCreator;
    if (!activeItemCreator.empty())
        m_activeItemCreator = activeItemCreator;
    if (!m_list)
        return;
    m_listPosition = m_list->GetAnchoredPosition();
    CVlmGuiGridBox* gridBox = dynamic_cast<CVlmGuiGridBox*>(m_list->GetScrollWidget());
    if (!gridBox)
        return;
    // One registration however often the items are set up, so that one release selects once.
    if (m_gridBox)
        m_gridBox->GetItemReleasedCallbacks().RemoveOwner(this);
    m_gridBox = gridBox;
    gridBox->CreateDataHandler(model, m_itemCreator, itemType, true);
    // The old active item goes before its replacement is made; on the first call the pointer is
    // still null.
    CVlmGuiWidget::Destroy(m_activeItem);
    m_activeItem = nullptr;
    gridBox->GetItemReleasedCallbacks().Add(this, [this](CVlmGuiWidget* widget, const CVector2i& cell)
                                            { SetSelectedIndex(widget, cell); });
    // The active item is a single widget, so it is created for the fixed cell (0, 0); which
    // element it shows depends on the data context getter set below.
    m_activeItem = m_activeItemCreator(0, 0);
    if (!m_activeItem)
        return;
    m_activeItem->SetParent(this);
    if (!model)
        return;
    // The getter is bound to the drop-down and not to an object. It reads m_selectedIndex at each
    // call, so a new selection needs no new binding. The model's constness decides which of the
    // two getters is filled.
    if (model->constantItems)
        SetWidgetDataContextGetter(
            m_activeItem, {}, [this](const void*& object) { return GetSelectedConstItem(object); },
            model->typeId);
    else
        SetWidgetDataContextGetter(
            m_activeItem, [this](void*& object) { return GetSelectedItem(object); }, {}, model->typeId);
}

void CVlmGuiDropdown::Toggle()
{
    m_open = !m_open;
    if (m_open)
    {
        m_globalFilter.AddGlobal(GetContext(), this);
        // Runs before the list is shown, so a callback can still change the model's data.
        // UpdatePopupState reads m_open afterwards, so a callback that closes the drop-down again
        // leaves the list hidden.
        m_expandCallbacks.Invoke(this);
    }
    else
    {
        m_globalFilter.RemoveGlobal(GetContext(), this);
    }
    UpdatePopupState();
}

void CVlmGuiDropdown::UpdatePopupState()
{
    if (!m_list)
        return;
    if (m_open)
    {
        // Shown before it is placed and scrolled, because ScrollToSelection relies on the item
        // layout of a visible list.
        m_list->SetVisible(true);
        PlaceList();
        ScrollToSelection();
    }
    else
    {
        m_list->SetVisible(false);
    }
    // Reached on every description pass too, so the context is told only when the popup state
    // really differs.
    if (m_list->IsPopup() != m_open)
        GetContext()->SetPopup(m_list, m_open, 0);
}

void CVlmGuiDropdown::PlaceList()
{
    // Goes back to the remembered position first, so a list that was pushed inwards while large
    // returns to its own place once it is smaller.
    m_list->SetPosition(m_listPosition, m_list->GetWidgetAnchor(), false);
    m_list->ClampToScreen();
}

void CVlmGuiDropdown::ScrollToSelection()
{
    if (!m_gridBox)
        return;
    // A hidden list takes no data passes: its items are brought up to date as it is shown, so that
    // the selected cell has its place already.
    if (SGridBoxDataHandler* handler = m_gridBox->GetDataHandler())
    {
        handler->Update();
        handler->ResumeLayout();
    }
    // A flipped grid box swaps columns and rows, so the selection (0, 3) is looked up as cell (3,
    // 0).
    const CVector2i cell =
        m_gridBox->IsFlipped() ? CVector2i(m_selectedIndex.y, m_selectedIndex.x) : m_selectedIndex;
    CVector2f position;
    CVector2f size;
    // A selected cell without a rectangle, such as one beyond the items, leaves the scroll
    // position alone.
    if (m_gridBox->GetItemCellRect({cell.x, cell.y, nullptr}, position, size))
        m_list->EnsureRectVisible({position.x, position.y, size.x, size.y}, 0.0f, 0.0f, 0.0f, 0.0f);
}

void CVlmGuiDropdown::SetSelectedIndex(CVlmGuiWidget*, const CVector2i& cell)
{
    // The cell is stored and the list closed before the callbacks run, so they see the new
    // selection and a closed drop-down. Choosing the same cell again runs them too.
    m_selectedIndex = cell;
    // Toggle on a closed drop-down would open it, hence the test.
    if (m_open)
        Toggle();
    m_selectionCallbacks.Invoke(this);
}

bool CVlmGuiDropdown::GetSelectedItem(void*& object) const
{
    // Cleared first, so the caller holds null whenever the result is false: without grid box,
    // model, getter function or object.
    object = nullptr;
    CVlmGuiDataModel* model = m_gridBox ? m_gridBox->GetDataModel() : nullptr;
    if (!model || model->changeableItem.empty())
        return false;
    object = model->changeableItem(m_selectedIndex);
    return object != nullptr;
}

bool CVlmGuiDropdown::GetSelectedConstItem(const void*& object) const
{
    object = nullptr;
    CVlmGuiDataModel* model = m_gridBox ? m_gridBox->GetDataModel() : nullptr;
    // Reads the constant getter of the model; SetupItems chooses this method when the model has
    // constant items.
    if (!model || model->constantItem.empty())
        return false;
    object = model->constantItem(m_selectedIndex);
    return object != nullptr;
}

CVlmGuiWidget* CVlmGuiDropdown::CreateListItem(int32_t, int32_t)
{
    // Column and row are unused because every cell is built from the same description.
    if (!m_itemDescription)
        return nullptr;
    return GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*m_itemDescription, this);
}

CVlmGuiWidget* CVlmGuiDropdown::CreateActiveItem(int32_t, int32_t)
{
    if (!m_activeItemDescription)
        return nullptr;
    return GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*m_activeItemDescription, this);
}

bool CVlmGuiDropdown::HitTest(const CVector2f& localPoint)
{
    // The parts may have other parents than this widget, so the point goes through root
    // coordinates. While open, the grid box is tested and not the scroll area around it.
    const CVector2f global = MapToGlobal(localPoint);
    return HitsAtGlobal(m_activeItem, global) || (m_open && HitsAtGlobal(m_gridBox, global));
}

void CVlmGuiDropdown::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (event.button != VlmGui::MOUSE_LEFT)
    {
        event.Ignore();
        return;
    }
    Toggle();
    event.Accept();
}

void CVlmGuiDropdown::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    // The second press of a quick pair toggles like the first, so two fast clicks open and close
    // the list.
    OnMousePress(event);
}

void CVlmGuiDropdown::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // The press has toggled already: a left release is taken after an opening press and not after
    // a closing one.
    event.SetAccepted(event.button == VlmGui::MOUSE_LEFT && m_open);
}

bool CVlmGuiDropdown::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle)
{
    // The handle tells the two registrations apart; the global one is in place only while the list
    // is open.
    if (m_globalFilter.Is(handle) && m_open && event.GetType() == VlmGui::EVENT_MOUSE_PRESS)
    {
        // The press still reaches its widget.
        const bool inside = widget == this || widget->IsDescendantOf(this, true) ||
                            (m_list && (widget == m_list || widget->IsDescendantOf(m_list, true)));
        // A press on the drop-down itself counts as inside. Closing here would let OnMousePress,
        // which runs afterwards, open the list again.
        if (!inside)
            Toggle();
    }
    else if (m_listFilter.Is(handle) && widget == m_list && event.GetType() == VlmGui::EVENT_RESIZE)
    {
        // New items can change the list's size while it is open, so it is placed and clamped
        // again.
        PlaceList();
    }
    return false;
}
