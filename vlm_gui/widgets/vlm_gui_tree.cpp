/*
 * Keeps a tree of item records and lays out one row of widgets for each visible record.
 * RebuildItems has the data model fill the records, and UpdateLayout walks them depth first,
 * making a record's widgets when it first becomes visible. Items are addressed by paths of child
 * indices, since a rebuild replaces records and leaves pointers to them dangling. Keys, clicks and
 * button toggles change the selected path or the expanded flags and then lay out again. A row's
 * drag handler keeps the drop target and zone in the tree, which draws the indicator and reports
 * the move; rearranging the items is left to the callbacks.
 */
#include "vlm_gui/widgets/vlm_gui_tree.h"

#include <SDL_keycode.h>

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

using SItem = CVlmGuiTree::SItem;
using Path = CVlmGuiTree::Path;

constexpr CVector4f kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};

// Visits a parent before its children. The function may reset the item's own state, as
// ReleaseWidgets does, but must not add or remove records, because the arrays are being iterated.
template <typename TFunction>
void ForEachItem(CVlmArray<SItem>& items, const TFunction& function)
{
    for (SItem& item : items)
    {
        function(item);
        ForEachItem(item.children, function);
    }
}

bool OwnsWidget(const SVlmGuiTreeItem& item, const CVlmGuiWidget* widget)
{
    // Records whose widgets are not made yet hold null pointers, so without the null test a null
    // widget would match the first of them.
    return widget &&
           (item.itemWidget == widget || item.activeItemWidget == widget || item.expandButton == widget);
}

// Depth first from the top level; the path is left at the item found.
bool FindPath(CVlmArray<SItem>& items, const CVlmGuiWidget* widget, Path& path)
{
    for (int i = 0; i < items.GetSize(); ++i)
    {
        path.Add(i);
        if (OwnsWidget(items[i].item, widget) || FindPath(items[i].children, widget, path))
            return true;
        // Takes back the index just tried, so a failed search leaves the path as the caller passed
        // it.
        path.EraseRange(path.GetSize() - 1, path.GetSize());
    }
    return false;
}

// Compares addresses, so the target must be a record inside these arrays and not a copy of one.
bool FindPathOfItem(CVlmArray<SItem>& items, const SItem* target, Path& path)
{
    for (int i = 0; i < items.GetSize(); ++i)
    {
        path.Add(i);
        if (&items[i] == target || FindPathOfItem(items[i].children, target, path))
            return true;
        path.EraseRange(path.GetSize() - 1, path.GetSize());
    }
    return false;
}

void DropLast(Path& path)
{
    path.EraseRange(path.GetSize() - 1, path.GetSize());
}

// Also makes the widget visible. LayoutItem hides all widgets of an item first, so just the ones
// placed here remain on screen.
void Place(CVlmGuiWidget* widget, float x, float y)
{
    widget->SetWidgetAnchor(kGuiAnchorTopLeft);
    widget->SetPosition(CVector2f(x, y), kGuiAnchorTopLeft, false);
    widget->SetVisible(true);
}

} // namespace

CVlmGuiTree::CVlmGuiTree(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    SetFocusPolicy(kGuiFocusPolicyClick);
    GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { OnDestroyed(); });
}

// The rows are children and went with the tree; OnDestroyed took the pools.
CVlmGuiTree::~CVlmGuiTree()
{
    m_itemClickedCallbacks.Clear();
    m_selectionChangedCallbacks.Clear();
    m_itemMovedCallbacks.Clear();
}

void CVlmGuiTree::OnDestroyed()
{
    // Detached, the pooled widgets belong to nobody else.
    for (int pool = 0; pool < 3; ++pool)
        DiscardPool(pool);
    m_dropTarget = nullptr;
}

void CVlmGuiTree::DiscardPool(int pool)
{
    // The widgets are moved out and the pool emptied first, so the pool holds no pointer to a
    // widget that is being destroyed.
    CVlmArray<CVlmGuiWidget*> widgets = std::move(m_pools[pool]);
    m_pools[pool].Clear();
    for (CVlmGuiWidget* widget : widgets)
        CVlmGuiWidget::Destroy(widget);
}

bool CVlmGuiTree::SetTemplateProperty(const SVlmGuiProperty& property,
                                      std::unique_ptr<SVlmGuiOptimizedDesc>& held, int pool)
{
    if (const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>())
    {
        held = std::make_unique<SVlmGuiOptimizedDesc>(*description);
        // Pooled widgets were made from the previous template and would otherwise be handed out
        // for the new one. Rows already in the tree are not touched.
        DiscardPool(pool);
    }
    // A value of another type is accepted too, but leaves the template and the pool unchanged.
    return true;
}

bool CVlmGuiTree::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kItem = LookupToken("item");
    static const int32_t kActiveItem = LookupToken("active_item");
    static const int32_t kExpandButton = LookupToken("expandButton");
    static const int32_t kIndent = LookupToken("indent");
    static const int32_t kExpanded = LookupToken("expanded");
    static const int32_t kReuseWidgets = LookupToken("reuse_widgets");
    static const int32_t kList = LookupToken("list");
    const int32_t id = property.tokenId;
    if (id == kItem)
        return SetTemplateProperty(property, m_itemTemplate, kItemPool);
    if (id == kActiveItem)
        return SetTemplateProperty(property, m_activeItemTemplate, kActiveItemPool);
    if (id == kExpandButton)
        return SetTemplateProperty(property, m_expandButtonTemplate, kExpandButtonPool);
    if (id == kIndent)
        return ApplyGuiPropertyValue<float>(property,
                                            [this](float indent)
                                            {
                                                if (indent == m_indent)
                                                    return;
                                                m_indent = indent;
                                                UpdateLayout();
                                            });
    // Read in RebuildItems, where it is passed to the model, so a change does not expand or
    // collapse the items that exist now.
    if (id == kExpanded)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_expandedByDefault = on; });
    if (id == kReuseWidgets)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_reuseWidgets = on; });
    // Accepted without any effect here, which also keeps it from reaching the base class.
    if (id == kList)
        return true;
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiTree::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int32_t kItemClicked = LookupToken("onitemclicked");
    static const int32_t kSelectionChanged = LookupToken("onselectionchanged");
    static const int32_t kItemMoved = LookupToken("onitemmoved");
    const SVlmDataStatement statement = callback.statement;
    // Captures the statement by value, since the callback outlives this call. The generic
    // parameter lets one lambda wrap each of the three argument types.
    auto run = [this, statement](const auto& data)
    {
        CVlmDataValue argument;
        argument.Set(data);
        RunGuiCallback(this, argument, statement);
    };
    if (callback.tokenId == kItemClicked)
        m_itemClickedCallbacks.Add(this, [run](const SItemClickedCallbackData& data) { run(data); });
    else if (callback.tokenId == kSelectionChanged)
        m_selectionChangedCallbacks.Add(this, [run](CVlmGuiTree* tree)
                                        { run(SSelectionChangedCallbackData{tree}); });
    else if (callback.tokenId == kItemMoved)
        m_itemMovedCallbacks.Add(this, [run](const SItemMovedCallbackData& data) { run(data); });
    else
        return CVlmGuiWidget::SetCallbackProperty(callback);
    return true;
}

void CVlmGuiTree::SetDataModel(CVlmGuiTreeDataModelBase* model)
{
    m_model = model;
}

void CVlmGuiTree::Rebuild()
{
    RebuildItems(Path());
}

// Each index selects within the children of the item before it: {1, 0} is the first child of the
// second top level item. The pointer holds until the array containing the record is rebuilt, so
// callers keep paths and resolve them again.
SItem* CVlmGuiTree::FindItem(const Path& path)
{
    CVlmArray<SItem>* level = &m_items;
    SItem* item = nullptr;
    for (int index : path)
    {
        if (index < 0 || index >= level->GetSize())
            return nullptr;
        item = &(*level)[index];
        level = &item->children;
    }
    return item;
}

CVlmGuiWidget* CVlmGuiTree::GetItemWidget(const Path& path)
{
    SItem* item = FindItem(path);
    if (!item)
        return nullptr;
    // Compares records, not paths. The result is null as well for an item that has not been
    // visible yet, because its widgets are made by the layout.
    return item == FindItem(m_selectedPath) ? item->item.activeItemWidget : item->item.itemWidget;
}

void CVlmGuiTree::RunSelectionChanged()
{
    m_selectionChangedCallbacks.Invoke(this);
}

void CVlmGuiTree::SelectItem(const Path& path)
{
    if (!FindItem(path))
        return;
    // Ancestors are not expanded here, so an item below a collapsed parent can be selected while
    // its row stays hidden. The layout swaps the item and active widgets before the callbacks run,
    // so listeners find the new row in place.
    m_selectedPath = path;
    UpdateLayout();
    RunSelectionChanged();
}

void CVlmGuiTree::ExpandToItem(const Path& path)
{
    if (path.IsEmpty() || m_items.IsEmpty())
        return;
    CVlmArray<SItem>* level = &m_items;
    for (int i = 0; i < path.GetSize(); ++i)
    {
        const int index = path[i];
        if (index < 0 || index >= level->GetSize())
            break;
        SItem& item = (*level)[index];
        // The last item keeps its own flag: {2, 0, 1} expands {2} and {2, 0} but not {2, 0, 1}. An
        // index out of range ends the walk, and the items expanded up to there stay expanded.
        if (i + 1 < path.GetSize())
            item.item.expanded = true;
        level = &item.children;
    }
    UpdateExpandButtons();
    UpdateLayout();
}

void CVlmGuiTree::ExpandAll()
{
    // Sets the flag on leaves and on items without widgets too; the following layout makes the
    // widgets of rows that become visible for the first time.
    ForEachItem(m_items, [](SItem& item) { item.item.expanded = true; });
    UpdateExpandButtons();
    UpdateLayout();
}

void CVlmGuiTree::CollapseAll()
{
    // The selected path is kept, so a selected item below the top level stays selected with its
    // row hidden.
    ForEachItem(m_items, [](SItem& item) { item.item.expanded = false; });
    UpdateExpandButtons();
    UpdateLayout();
}

void CVlmGuiTree::UpdateLayout()
{
    SLayoutCursor cursor;
    // Resolved once per layout. It is null when the path is empty or no longer resolves, and then
    // every visible row shows its item widget.
    cursor.selected = FindItem(m_selectedPath);
    for (SItem& item : m_items)
        LayoutItem(item, 0.0f, true, cursor);
    Resize(cursor.extent, GetWidgetAnchor(), false, false);
}

void CVlmGuiTree::LayoutItem(SItem& item, float x, bool visible, SLayoutCursor& cursor)
{
    SVlmGuiTreeItem& state = item.item;
    // Widgets are made on first sight, so items under a collapsed parent cost none until it is
    // expanded. The new button is wired at once, before its checked state is set below.
    if (visible && !state.widgetsCreated)
    {
        CreateItemWidgets(item);
        UpdateExpandButtons(item);
    }
    // Hiding all three first removes rows under a collapsed parent and the widget that a change of
    // selection has replaced.
    for (CVlmGuiWidget* widget : {state.itemWidget, state.activeItemWidget, state.expandButton})
        if (widget)
            widget->SetVisible(false);
    if (visible)
    {
        CVlmGuiWidget* row = &item == cursor.selected ? state.activeItemWidget : state.itemWidget;
        auto* expander = dynamic_cast<CVlmGuiCheckButton*>(state.expandButton);
        // A leaf shows no button, and neither does an item whose button is not a check button.
        if (!item.children.IsEmpty() && expander)
        {
            Place(expander, x, cursor.y);
            expander->SetChecked(state.expanded);
        }
        if (row)
        {
            // The button's room is kept also while it is hidden, so rows of one level line up.
            const float rowX = x + (state.expandButton ? state.expandButton->GetSize().x : 0.0f);
            Place(row, rowX, cursor.y);
            const CVector2f& size = row->GetSize();
            cursor.extent.x = std::max(cursor.extent.x, rowX + size.x);
            cursor.extent.y = std::max(cursor.extent.y, cursor.y + size.y);
            cursor.y += size.y;
        }
    }
    // Hidden children are walked as well, since their widgets may still be showing from an earlier
    // layout. They leave the cursor alone and so take up no height.
    for (SItem& child : item.children)
        LayoutItem(child, x + m_indent, visible && state.expanded, cursor);
}

// The made flag is true just for a widget fresh from the factory, telling CreateItemWidgets to do
// the setup that a pooled widget already has. Null comes back when there is neither a pooled
// widget nor a template, or when the factory returns null.
CVlmGuiWidget* CVlmGuiTree::TakeWidget(int pool, const SVlmGuiOptimizedDesc* description, bool& made)
{
    made = false;
    CVlmArray<CVlmGuiWidget*>& widgets = m_pools[pool];
    if (m_reuseWidgets && !widgets.IsEmpty())
    {
        CVlmGuiWidget* widget = widgets[widgets.GetSize() - 1];
        widgets.EraseRange(widgets.GetSize() - 1, widgets.GetSize());
        return widget;
    }
    if (!description)
        return nullptr;
    CVlmGuiFactory& factory = GetContext()->GetFactory();
    CVlmGuiWidget* widget = pool == kExpandButtonPool
                                ? factory.CreatePropertyWidget<CVlmGuiCheckButton>(*description, this)
                                : factory.CreatePropertyWidget<CVlmGuiWidget>(*description, this);
    made = widget != nullptr;
    return widget;
}

void CVlmGuiTree::CreateItemWidgets(SItem& item)
{
    Path path;
    // The layout passes records without their indices, so the path the model needs is searched for
    // by address.
    FindPathOfItem(m_items, &item, path);
    SVlmGuiTreeItem& state = item.item;
    bool madeItem = false;
    bool madeActive = false;
    if (m_model && m_model->CreatesItemWidgets())
    {
        m_model->CreateItemWidgets(path, state);
        madeItem = state.itemWidget != nullptr;
        madeActive = state.activeItemWidget != nullptr;
    }
    else
    {
        state.itemWidget = TakeWidget(kItemPool, m_itemTemplate.get(), madeItem);
        // Without a template of its own, the active row is built from the plain item template, so
        // a selected row does not vanish.
        const SVlmGuiOptimizedDesc* active =
            m_activeItemTemplate ? m_activeItemTemplate.get() : m_itemTemplate.get();
        state.activeItemWidget = TakeWidget(kActiveItemPool, active, madeActive);
    }
    bool madeButton = false;
    state.expandButton = TakeWidget(kExpandButtonPool, m_expandButtonTemplate.get(), madeButton);
    // The cast holds because a newly made button was requested from the factory as a check button.
    if (madeButton)
        static_cast<CVlmGuiCheckButton*>(state.expandButton)->SetTrigger(VlmGui::BUTTON_TRIGGER_PRESS);
    if (m_model)
        m_model->FillItemWidgets(path, state);
    for (CVlmGuiWidget* widget : {state.itemWidget, state.activeItemWidget, state.expandButton})
        if (widget)
            widget->SetParent(this);
    // A reused row still has the handler it was given when it was made.
    CVlmGuiWidget* active = state.activeItemWidget;
    // The active widget's flag decides for both row widgets, so an item without an active widget
    // gets no drag handler on its plain row either.
    if (active && (active->GetBehaviorFlags() & kBehaviorDropTarget))
    {
        if (madeActive)
            active->AddDragDropProxy(new CVlmGuiTreeDragDrop(active, this));
        if (state.itemWidget && madeItem)
            state.itemWidget->AddDragDropProxy(new CVlmGuiTreeDragDrop(state.itemWidget, this));
    }
    state.widgetsCreated = true;
}

void CVlmGuiTree::UpdateExpandButtons()
{
    for (SItem& item : m_items)
        UpdateExpandButtons(item);
}

void CVlmGuiTree::UpdateExpandButtons(SItem& item)
{
    if (auto* button = dynamic_cast<CVlmGuiCheckButton*>(item.item.expandButton))
    {
        // Removing the old handler first keeps SetChecked from triggering it and leaves one
        // handler per button however often this runs.
        button->GetToggledCallbacks().RemoveOwner(button);
        button->SetChecked(item.item.expanded);
        // Found again at each toggle: rebuilds move the item records. The flag follows the button,
        // so the layout's own SetChecked of a flag set elsewhere neither flips it back nor lays out
        // again in the middle of a layout.
        button->GetToggledCallbacks().Add(button,
                                          [this](CVlmGuiCheckButton* toggled)
                                          {
                                              SItem* owner = FindItemOfWidget(toggled);
                                              if (!owner || owner->item.expanded == toggled->IsChecked())
                                                  return;
                                              owner->item.expanded = toggled->IsChecked();
                                              UpdateLayout();
                                          });
    }
    for (SItem& child : item.children)
        UpdateExpandButtons(child);
}

void CVlmGuiTree::ReleaseWidgets(CVlmArray<SItem>& items)
{
    ForEachItem(
        items,
        [this](SItem& item)
        {
            SVlmGuiTreeItem& state = item.item;
            // The order must match the pool constants, button 0, item 1 and active item 2, because
            // the index also picks the pool.
            CVlmGuiWidget* widgets[3] = {state.expandButton, state.itemWidget, state.activeItemWidget};
            for (int pool = 0; pool < 3; ++pool)
            {
                CVlmGuiWidget* widget = widgets[pool];
                if (!widget)
                    continue;
                if (!m_reuseWidgets)
                {
                    CVlmGuiWidget::Destroy(widget);
                    continue;
                }
                // A pooled button must not flip an item that is gone.
                if (auto* button = dynamic_cast<CVlmGuiCheckButton*>(widget))
                    button->GetToggledCallbacks().RemoveOwner(button);
                // Detached so that the widget no longer counts as a child of the tree while it
                // waits in the pool.
                widget->SetParent(nullptr);
                m_pools[pool].Add(widget);
            }
            // Keeps Draw and the drag handler from using a row that has just left the tree.
            if (m_dropTarget && OwnsWidget(state, m_dropTarget))
                m_dropTarget = nullptr;
            // Clears the id and the expanded flag along with the pointers, so anything worth
            // keeping must be read before the release.
            state = SVlmGuiTreeItem();
        });
}

void CVlmGuiTree::RebuildItems(const Path& path)
{
    SItem* target = FindItem(path);
    CVlmArray<SItem>& children = target ? target->children : m_items;
    ExpansionMap expansion;
    // Gathered from the whole tree even for a partial rebuild, and before ReleaseWidgets resets
    // the ids and flags. The model looks up the old state by id, so an item keeps its expansion
    // when its position changes.
    ForEachItem(m_items, [&expansion](SItem& item) { expansion.Insert(item.item.id, item.item.expanded); });
    ReleaseWidgets(children);
    children.Clear();
    // Without a model the level simply stays empty.
    if (m_model)
        m_model->BuildItems(path, children, expansion, m_expandedByDefault);
    UpdateLayout();
    UpdateExpandButtons();
    // The selection is kept by position, so the same path may now name another item or none.
    // Listeners are told whenever the path is not empty, even if it reads as before.
    if (!m_selectedPath.IsEmpty())
        RunSelectionChanged();
}

bool CVlmGuiTree::FindPathOfWidget(const CVlmGuiWidget* widget, Path& path)
{
    path.Clear();
    return FindPath(m_items, widget, path);
}

SItem* CVlmGuiTree::FindItemOfWidget(const CVlmGuiWidget* widget)
{
    Path path;
    return FindPathOfWidget(widget, path) ? FindItem(path) : nullptr;
}

void CVlmGuiTree::OnMousePress(CVlmGuiMouseEvent& event)
{
    // A press is just accepted; selecting and reporting the click wait for the release.
    event.Accept();
}

void CVlmGuiTree::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    event.Accept();
}

void CVlmGuiTree::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    event.Accept();
    const CVlmGuiWidget* row = event.hit;
    // The hit may be a widget nested inside a row, so this climbs to the direct child of the tree.
    // A hit on the tree itself climbs past it and ends at null.
    while (row && row->GetParent() != this)
        row = row->GetParent();
    Path path;
    // A release on the expand button is left to the button's own toggle handler and does not
    // select the item.
    if (!row || !FindPathOfWidget(row, path) || row == FindItem(path)->item.expandButton)
        return;
    SelectItem(path);
    // Runs after the selection callbacks, and points at the member path, so it gives the selection
    // as those callbacks left it.
    m_itemClickedCallbacks.Invoke(SItemClickedCallbackData{this, &m_selectedPath, &event});
}

void CVlmGuiTree::OnKeyPress(CVlmGuiKeyEvent& event)
{
    switch (event.keyCode)
    {
    case SDLK_UP:
        SelectPrevious();
        break;
    case SDLK_DOWN:
        SelectNext();
        break;
    case SDLK_LEFT:
        CollapseOrSelectParent();
        break;
    case SDLK_RIGHT:
        ExpandOrSelectChild();
        break;
    default:
        CVlmGuiWidget::OnKeyPress(event);
        return;
    }
    event.Accept();
}

void CVlmGuiTree::SelectPrevious()
{
    if (m_selectedPath.IsEmpty())
        return;
    Path path = m_selectedPath;
    int& last = path[path.GetSize() - 1];
    if (last == 0)
    {
        // A first child moves to its parent, {2, 0} to {2}; the first top level item has nothing
        // above it and stays selected.
        if (path.GetSize() > 1)
        {
            DropLast(path);
            SelectItem(path);
        }
        return;
    }
    --last;
    // The row above is the last visible row of the previous sibling's subtree.
    for (SItem* item = FindItem(path); item && item->item.expanded && !item->children.IsEmpty();
         item = &item->children[item->children.GetSize() - 1])
        path.Add(item->children.GetSize() - 1);
    SelectItem(path);
}

void CVlmGuiTree::SelectNext()
{
    SItem* item = FindItem(m_selectedPath);
    if (!item)
        return;
    Path path = m_selectedPath;
    if (item->item.expanded && !item->children.IsEmpty())
    {
        path.Add(0);
        SelectItem(path);
        return;
    }
    ++path[path.GetSize() - 1];
    // Past the last sibling, the next row is the following sibling of the nearest ancestor that
    // has one: {1, 2} becomes {1, 3}, which fails, then {2}. At the end of the tree the path stays
    // unresolvable and SelectItem ignores it.
    while (!FindItem(path) && path.GetSize() >= 2)
    {
        DropLast(path);
        ++path[path.GetSize() - 1];
    }
    SelectItem(path);
}

void CVlmGuiTree::CollapseOrSelectParent()
{
    SItem* item = FindItem(m_selectedPath);
    // The flag alone decides, so an expanded item without children is collapsed by the first
    // press, and its parent is selected by the next.
    if (item && item->item.expanded)
    {
        item->item.expanded = false;
        UpdateExpandButtons();
        UpdateLayout();
        return;
    }
    if (m_selectedPath.GetSize() < 2)
        return;
    Path parent = m_selectedPath;
    DropLast(parent);
    SelectItem(parent);
}

void CVlmGuiTree::ExpandOrSelectChild()
{
    SItem* item = FindItem(m_selectedPath);
    if (item && !item->item.expanded)
    {
        item->item.expanded = true;
        UpdateExpandButtons();
        UpdateLayout();
        return;
    }
    // With nothing selected the path becomes {0}, so the key picks the first top level item; in an
    // empty tree SelectItem rejects that path.
    if ((item && !item->children.IsEmpty()) || m_selectedPath.IsEmpty())
    {
        Path path = m_selectedPath;
        path.Add(0);
        SelectItem(path);
    }
    // Opens the ancestors of the selected item, so its row is visible even if one of them was
    // collapsed.
    ExpandToItem(m_selectedPath);
}

void CVlmGuiTree::SetDropTarget(CVlmGuiWidget* target)
{
    m_dropTarget = target;
}

void CVlmGuiTree::Draw(const SVlmGuiRect&)
{
    CVlmGuiDrawer* drawer = GetContext()->GetDrawer();
    if (!m_dropTarget || !drawer)
        return;
    const SVlmGuiRect rect = m_dropTarget->GetGlobalRect();
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    CGfxEffect* effect = drawer->GetDefaultEffect();
    const CColor& color = m_dropIndicatorColor;
    if (m_dropZone == Onto)
    {
        drawer->DrawQuad(effect, x, y + 1.0f, 1.0f, h - 1.0f, kWholeTexture, color, 0);
        drawer->DrawQuad(effect, x + w - 1.0f, y + 1.0f, 1.0f, h - 1.0f, kWholeTexture, color, 0);
    }
    // Above draws the top edge and Below the bottom edge, while Onto draws both, which closes the
    // frame begun by the two side lines.
    if (m_dropZone != Below)
        drawer->DrawQuad(effect, x, y, w, 1.0f, kWholeTexture, color, 0);
    if (m_dropZone != Above)
        drawer->DrawQuad(effect, x, y + h - 1.0f, w, 1.0f, kWholeTexture, color, 0);
}

// ---- CVlmGuiTreeDragDrop

void CVlmGuiTreeDragDrop::OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event)
{
    // No drag widget: the row stays where it is while the mouse moves.
    event.dragData->Set(STreeDrop{m_widget});
}

void CVlmGuiTreeDragDrop::OnDragEnter(CVlmGuiWidget* widget, CVlmGuiDragDropEvent&)
{
    m_tree->SetDropTarget(widget);
}

void CVlmGuiTreeDragDrop::OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent&)
{
    m_tree->SetDropTarget(nullptr);
}

void CVlmGuiTreeDragDrop::OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent& event)
{
    CVlmGuiWidget* target = m_tree->m_dropTarget;
    if (!target)
        return;
    // The pointer offset is in global units, but the widget's size is not scaled. At scale 2, a
    // pointer 18 below the row's top gives 9.
    const float localY = (event.position.y - target->GetGlobalRect().y) / target->GetAccumulatedScale();
    const float height = target->GetSize().y;
    // For a height of 30, 9 is Above, 21 is Below, and everything from 10 to 20 inclusive is Onto.
    m_tree->m_dropZone = localY < height / 3.0f          ? CVlmGuiTree::Above
                         : localY > 2.0f * height / 3.0f ? CVlmGuiTree::Below
                                                         : CVlmGuiTree::Onto;
}

void CVlmGuiTreeDragDrop::OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event)
{
    // Held in a local because a callback may rebuild the tree and release the row this handler is
    // attached to, and the tree is still needed afterwards.
    CVlmGuiTree* tree = m_tree;
    const STreeDrop* payload = event.dragData ? event.dragData->Find<STreeDrop>() : nullptr;
    if (payload)
    {
        // Copies: the callbacks may rebuild the tree under them.
        CVlmGuiTree::Path from;
        CVlmGuiTree::Path to;
        // Both widgets must belong to this tree, so a row dragged in from another tree is not
        // reported, nor is a drop without a target. Dropping a row on itself is reported, with
        // equal paths.
        if (tree->FindPathOfWidget(payload->widget, from) && tree->FindPathOfWidget(tree->m_dropTarget, to))
            tree->m_itemMovedCallbacks.Invoke(
                CVlmGuiTree::SItemMovedCallbackData{tree, &from, &to, tree->m_dropZone});
    }
    tree->SetDropTarget(nullptr);
}

void CVlmGuiTreeDragDrop::OnDropCompleted(CVlmGuiWidget*, CVlmGuiDragDropCompletedEvent&)
{
    m_tree->SetDropTarget(nullptr);
}
