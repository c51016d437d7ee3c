/*
 * Keeps widgets and empty entries in a list sorted by row and column and turns each entry's cell
 * into a place in the box. Callers use cells as the user sees them; columns and rows are swapped
 * on the way in and out, so the list, the extent and the slot limits hold internal cells. Adding
 * or removing entries brings the extent up to date first, then lays out the whole box or just the
 * new entry. Mirroring is applied last, against the box's own size, and undone before a point or
 * the visible area is turned back into cells.
 */
#include "vlm_gui/layouts/vlm_gui_gridbox.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_state_registry.h"

namespace
{

constexpr int32_t kLeftButton = 1;

int Token(const char* name)
{
    return LookupToken(name);
}

CVector2i Maximum(const CVector2i& a, const CVector2i& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

CVlmGuiGridBox::CVlmGuiGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData,
                               bool createOnlyVisibleItems)
    : CVlmGuiWidget(context, debugData), m_createOnlyVisibleItems(createOnlyVisibleItems)
{
}

// The data handler is not deleted here; that is left to the destroyed callback which
// CreateDataHandler registers.
CVlmGuiGridBox::~CVlmGuiGridBox()
{
    m_itemPressedCallbacks.Clear();
    m_itemReleasedCallbacks.Clear();
}

// ---- Items

void CVlmGuiGridBox::AddItem(CVlmGuiWidget* item, const CVector2i& cell)
{
    TriggerWidgetState(this, GUI_STATE_SUB_ITEM_ADDED);
    // The limits apply after the exchange: with `flipdirection` on, cell {5, 0} becomes {0, 5} and
    // is held by the row limit. Without it, a column limit of 3 puts the same cell in column 2.
    CVector2i internal = Exchanged(cell);
    const bool limitColumns = m_maxHorizontalSlots >= 1;
    const bool limitRows = m_maxVerticalSlots >= 1;
    if ((limitColumns && internal.x >= m_maxHorizontalSlots) ||
        (limitRows && internal.y >= m_maxVerticalSlots))
    {
        if (limitColumns)
            internal.x = std::min(internal.x, m_maxHorizontalSlots - 1);
        if (limitRows)
            internal.y = std::min(internal.y, m_maxVerticalSlots - 1);
    }
    // After every entry of the same cell, so the newest of a cell is its last; the entries are in
    // row order, so a search by halves finds the place, and appending a row costs no walk.
    const auto place =
        std::upper_bound(m_items.begin(), m_items.end(), internal,
                         [](const CVector2i& cell, const SItem& entry)
                         { return cell.y < entry.row || (cell.y == entry.row && cell.x < entry.column); });
    // Taken before the insert, which invalidates `place`. With entries at row 0 columns 0 and 1
    // and at row 1 column 0, another item for row 0 column 1 gets index 2.
    const int index = static_cast<int>(place - m_items.begin());
    m_items.insert(place, SItem{internal.x, internal.y, item});
    if (item)
    {
        AttachItem(item);
        TriggerWidgetState(item, GUI_STATE_ITEM_ADDED);
    }
    // The extent has to include the new entry before OnItemAdded runs. The old value tells
    // afterwards whether placing this one item is enough.
    const CVector2i oldExtent = m_extent;
    m_extent = Maximum(m_extent, internal);
    bool changed = false;
    OnItemAdded(index, changed);
    if (changed)
        LayoutChildren();
    else
        LayoutAddedItem(index, m_extent != oldExtent);
}

// A grown extent resizes the box, and cells laid out from a mirrored corner are measured from the
// far edge, so placing the new item alone would leave the others where the old size put them.
void CVlmGuiGridBox::LayoutAddedItem(int index, bool extentChanged)
{
    if (extentChanged)
        LayoutChildren();
    else
        PositionItem(index);
}

// Walks from the end, so an erase shifts only entries already visited, and a widget listed at
// several cells loses all of its entries in one call.
void CVlmGuiGridBox::RemoveItem(CVlmGuiWidget* item)
{
    if (!item)
        return;
    TriggerWidgetState(this, GUI_STATE_SUB_ITEM_REMOVED);
    bool touchesBounds = false;
    bool changed = false;
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
    {
        // The size is read again at each step, so an index beyond a list that has become shorter
        // meanwhile is passed over.
        if (i >= static_cast<int>(m_items.size()) || m_items[i].widget != item)
            continue;
        // Only an entry in the last column or row can hold the extent up: with an extent of {2,
        // 4}, removing one at column 1, row 3 cannot shrink it, and the walk in RecomputeExtent is
        // saved.
        touchesBounds = touchesBounds || m_items[i].column == m_extent.x || m_items[i].row == m_extent.y;
        OnItemRemoved(i, changed);
        item->SetParent(nullptr);
        m_items.erase(m_items.begin() + i);
    }
    // The extent is tested before `changed`, so it is brought up to date even when OnItemRemoved
    // has already asked for a layout.
    if ((touchesBounds && RecomputeExtent()) || changed)
        LayoutChildren();
}

void CVlmGuiGridBox::RemoveAllItems()
{
    if (!m_items.empty())
        TriggerWidgetState(this, GUI_STATE_SUB_ITEM_REMOVED);
    // The box's list is emptied before the first widget loses its parent, so a call that comes
    // back into the box meanwhile finds no entries. OnItemRemoved does not run here; a concrete
    // box hears of the change through UpdateCellArrays, if the extent changes.
    const std::vector<SItem> items = std::move(m_items);
    m_items.clear();
    for (auto entry = items.rbegin(); entry != items.rend(); ++entry)
        if (entry->widget)
            entry->widget->SetParent(nullptr);
    if (RecomputeExtent())
        LayoutChildren();
}

// Destroys the widgets where RemoveAllItems only detaches them, so pointers to them held elsewhere
// must not be used afterwards. It starts no widget state on the box.
void CVlmGuiGridBox::ClearItems()
{
    const std::vector<SItem> items = std::move(m_items);
    m_items.clear();
    for (auto entry = items.rbegin(); entry != items.rend(); ++entry)
        CVlmGuiWidget::Destroy(entry->widget);
    if (RecomputeExtent())
        LayoutChildren();
}

CVlmGuiWidget* CVlmGuiGridBox::GetItemAtCell(const CVector2i& cell) const
{
    const CVector2i internal = Exchanged(cell);
    // Searched from the back because AddItem puts the newest entry of a cell after the older ones.
    for (auto entry = m_items.rbegin(); entry != m_items.rend(); ++entry)
        if (entry->column == internal.x && entry->row == internal.y)
            return entry->widget;
    return nullptr;
}

bool CVlmGuiGridBox::RecomputeExtent()
{
    if (m_extentFixedByModel)
        return false;
    // A list without entries leaves -1 in both; empty entries count like those with a widget.
    CVector2i extent{-1, -1};
    for (const SItem& entry : m_items)
        extent = Maximum(extent, {entry.column, entry.row});
    if (extent == m_extent)
        return false;
    m_extent = extent;
    // The column and row data must fit the new extent before the caller's LayoutChildren asks for
    // cell rectangles.
    UpdateCellArrays();
    return true;
}

// Sizes {10, 20, 30} give offsets {0, 10, 30}; the total is not stored. If a size of 5 is appended
// and `firstChanged` is 3, the sum resumes at 30 + 30 and only the offset 60 is written. The start
// is also held to the old offset count, since an offset not yet computed cannot be kept.
void CVlmGuiGridBox::ComputeOffsets(const std::vector<float>& sizes, std::vector<float>& offsets,
                                    size_t firstChanged)
{
    const size_t first = std::min({firstChanged, offsets.size(), sizes.size()});
    offsets.resize(sizes.size());
    float sum = first > 0 ? offsets[first - 1] + sizes[first - 1] : 0.0f;
    for (size_t i = first; i < sizes.size(); ++i)
    {
        offsets[i] = sum;
        sum += sizes[i];
    }
}

// With offsets {0, 10, 30}, 9.5 gives 0, 10 gives 1 and -1 gives -1. A value far past the end
// still gives 2, because the last size is not known here. Among equal offsets, left by sizes of
// zero, the last one wins.
int CVlmGuiGridBox::FindLastOffsetAtMost(const std::vector<float>& offsets, float value)
{
    if (offsets.empty())
        return 0;
    return static_cast<int>(std::upper_bound(offsets.begin(), offsets.end(), value) - offsets.begin()) - 1;
}

void CVlmGuiGridBox::SetModelExtent(int32_t lastColumn, int32_t lastRow)
{
    if (m_flipDirection)
        std::swap(lastColumn, lastRow);
    if (lastColumn != -1 && lastRow != -1)
    {
        // A limit below 1 is no limit, as for the items themselves.
        m_extentFixedByModel = true;
        // With a column limit of 4, a last column of 9 becomes 3, the column where AddItem piles
        // up the items beyond the limit.
        m_extent = {m_maxHorizontalSlots >= 1 ? std::min(lastColumn, m_maxHorizontalSlots - 1) : lastColumn,
                    m_maxVerticalSlots >= 1 ? std::min(lastRow, m_maxVerticalSlots - 1) : lastRow};
    }
    else
    {
        // Must be cleared first, because RecomputeExtent does nothing while the flag is set.
        m_extentFixedByModel = false;
        RecomputeExtent();
    }
    LayoutChildren();
}

// ---- Layout and geometry

void CVlmGuiGridBox::LayoutChildren()
{
    if (m_layoutSuspended)
        return;
    CVector2f position;
    CVector2f size;
    // The far corner of the last cell is the size of the box: a cell at {200, 100} sized {50, 20}
    // makes it {250, 120}. The resize has to come before the items are placed, since mirrored
    // cells are measured from the box's size.
    GetCellRect(m_extent, position, size);
    Resize(position + size, GetWidgetAnchor(), false, false);
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        PositionItem(i);
}

void CVlmGuiGridBox::PositionItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()) || !m_items[index].widget)
        return;
    CVector2f position;
    CVector2f size;
    // An entry beyond the extent, as when a model fixes a smaller one, keeps its present position.
    if (!GetItemCellRect(m_items[index], position, size))
        return;
    CVlmGuiWidget* item = m_items[index].widget;
    // The cell is the item's anchored position: its own anchors say where in the box it sits.
    item->SetPosition(position, item->GetWidgetAnchor(), true);
    if (m_setItemSizeFromCell)
        item->Resize(size, item->GetWidgetAnchor(), false, false);
}

bool CVlmGuiGridBox::GetItemCellRect(const SItem& item, CVector2f& position, CVector2f& size)
{
    position = {};
    size = {};
    if (item.column > m_extent.x || item.row > m_extent.y)
        return false;
    GetCellRect({item.column, item.row}, position, size);
    // In a box 300 wide, a cell at 0 with a width of 100 moves to 200: the cell's own width is
    // subtracted too, because the position names its left edge.
    if (MirrorsColumns())
        position.x = GetSize().x - position.x - size.x;
    if (MirrorsRows())
        position.y = GetSize().y - position.y - size.y;
    return true;
}

void CVlmGuiGridBox::GetOriginAndScale(CVector2f& origin, float& scale) const
{
    origin = MapToGlobal({0.0f, 0.0f});
    scale = GetAccumulatedScale();
}

// Undoes the layout steps in reverse: origin and scale, then mirroring, then the exchange. With
// the origin at 50 and a scale of 2, a point at 250 is 100 in box units. The result is not held to
// the extent, so it need not name a cell that has an entry.
void CVlmGuiGridBox::GetCellAtPoint(const CVector2f& point, CVector2i& cell)
{
    CVector2f origin;
    float scale = 1.0f;
    GetOriginAndScale(origin, scale);
    CVector2f local = {(point.x - origin.x) / scale, (point.y - origin.y) / scale};
    if (MirrorsColumns())
        local.x = GetSize().x - local.x;
    if (MirrorsRows())
        local.y = GetSize().y - local.y;
    cell = Exchanged({ColumnAt(local), RowAt(local)});
}

void CVlmGuiGridBox::GetVisibleCellRange(CVector2i& first, CVector2i& last)
{
    const SVlmGuiRect clip = GetClippedGlobalRect();
    CVector2f origin;
    float scale = 1.0f;
    GetOriginAndScale(origin, scale);
    const float width = GetSize().x;
    const float height = GetSize().y;
    const float leftEdge = (clip.x - origin.x) / scale;
    const float topEdge = (clip.y - origin.y) / scale;
    // The clip rectangle is cut to the box, so the parts of it outside the box do not reach
    // ColumnAt and RowAt.
    float left = std::max(0.0f, leftEdge);
    float top = std::max(0.0f, topEdge);
    float right = std::min(width, leftEdge + clip.width / scale);
    float bottom = std::min(height, topEdge + clip.height / scale);
    if (MirrorsColumns())
    {
        // Mirroring swaps the roles of the edges: in a box 300 wide, a visible 0 to 120 becomes
        // 180 to 300. The new left is kept aside because the new right still needs the old one.
        const float mirroredLeft = width - right;
        right = width - left;
        left = mirroredLeft;
    }
    if (MirrorsRows())
    {
        const float mirroredTop = height - bottom;
        bottom = height - top;
        top = mirroredTop;
    }
    // The far edge can lie exactly at the end of the last cell, so both ends are held to the
    // extent. The exchange comes afterwards, as the extent is in internal cells.
    first = {std::min(ColumnAt({left, top}), m_extent.x), std::min(RowAt({left, top}), m_extent.y)};
    last = {std::min(ColumnAt({right, bottom}), m_extent.x), std::min(RowAt({right, bottom}), m_extent.y)};
    first = Exchanged(first);
    last = Exchanged(last);
}

void CVlmGuiGridBox::AttachItem(CVlmGuiWidget* item)
{
    item->SetParent(this);
}

// ---- Properties and events

bool CVlmGuiGridBox::SetProperty(const SVlmGuiProperty& property)
{
    static const int kMaxHorizontalSlots = Token("maxhorizontalslots");
    static const int kMaxVerticalSlots = Token("maxverticalslots");
    static const int kLayoutAnchor = Token("layoutanchor");
    static const int kItem = Token("item");
    static const int kFlipDirection = Token("flipdirection");
    static const int kSetItemSizeFromCell = Token("setitemsizefromcell");
    static const int kDataModelWrap = Token("datamodel_wrap");
    const int id = property.tokenId;
    bool applied = false;
    // A true return means the name belonged to the data handler, and `applied` then tells whether
    // its value was taken.
    if (SetDataHandlerProperty(property, applied))
        return applied;
    // The rows down to `datamodel_wrap` store the value without a layout. Entries keep the
    // internal cell they were given, so limits and direction belong before the items.
    if (id == kMaxHorizontalSlots)
        return GetGuiPropertyValue(property, m_maxHorizontalSlots);
    if (id == kMaxVerticalSlots)
        return GetGuiPropertyValue(property, m_maxVerticalSlots);
    if (id == kFlipDirection)
        return GetGuiPropertyValue(property, m_flipDirection);
    if (id == kSetItemSizeFromCell)
        return GetGuiPropertyValue(property, m_setItemSizeFromCell);
    if (id == kDataModelWrap)
        return GetGuiPropertyValue(property, m_dataModelWrap);
    if (id == kLayoutAnchor)
    {
        VlmGui::EAnchor anchor = VlmGui::ANCHOR_TOP_LEFT;
        if (!GetGuiPropertyValue(property, anchor))
            return false;
        if (anchor != m_layoutAnchor)
        {
            m_layoutAnchor = anchor;
            LayoutChildren();
        }
        return true;
    }
    if (id == kItem)
    {
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!description)
        {
            VLM_GUI_ERROR(property, "property has wrong type");
            return false;
        }
        // The box keeps its own copy, since CreateItem uses the description long after this call
        // has returned.
        m_itemDescription = std::make_unique<SVlmGuiOptimizedDesc>(*description);
        return true;
    }
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiGridBox::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int kPressed = Token("onitempressed");
    static const int kReleased = Token("onitemreleased");
    if (callback.tokenId != kPressed && callback.tokenId != kReleased)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    // Copied into the callback, which runs after the caller's `callback` may be gone.
    const SVlmDataStatement statement = callback.statement;
    (callback.tokenId == kPressed ? m_itemPressedCallbacks : m_itemReleasedCallbacks)
        .Add(this,
             [this, statement](CVlmGuiWidget* box, const CVector2i& cell)
             {
                 CVlmDataValue argument;
                 argument.Set(SItemPressedCallbackData{box, cell});
                 RunGuiCallback(this, argument, statement);
             });
    return true;
}

void CVlmGuiGridBox::RunItemCallbacks(ItemCallbacks& callbacks, CVlmGuiMouseEvent& event)
{
    // Other buttons are ignored rather than accepted; a left one is accepted even when no callback
    // is registered.
    if (event.button != kLeftButton)
    {
        event.Ignore();
        return;
    }
    CVector2i cell;
    GetCellAtPoint(event.position, cell);
    callbacks.Invoke(static_cast<CVlmGuiWidget*>(this), cell);
    event.Accept();
}

void CVlmGuiGridBox::OnMousePress(CVlmGuiMouseEvent& event)
{
    RunItemCallbacks(m_itemPressedCallbacks, event);
}

// The cell is the one under the release point, which can differ from the cell that was pressed.
void CVlmGuiGridBox::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    RunItemCallbacks(m_itemReleasedCallbacks, event);
}

void CVlmGuiGridBox::OnHide(CVlmGuiHideEvent& event)
{
    event.Accept();
}
