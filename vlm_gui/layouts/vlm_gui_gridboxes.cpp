// The fixed grid box's periodic geometry and parent watching, and the dynamic grid box's measuring.
#include "vlm_gui/layouts/vlm_gui_gridboxes.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"

// ---- Fixed grid box

CVlmGuiFixedGridBox::CVlmGuiFixedGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiGridBox(context, debugData, true)
{
}

// While a column or row is a percentage, the parent holds this box as an event filter. It is taken
// off here, since the parent would otherwise go on calling Filter on a destroyed box.
CVlmGuiFixedGridBox::~CVlmGuiFixedGridBox()
{
    if (m_watchedParent)
        m_watchedParent->RemoveEventFilter(this, kGuiAllFilterHandles);
}

// Resolves the whole axis again, so the offsets and the period are current after every call. The
// children are not laid out here.
void CVlmGuiFixedGridBox::AddColumn(const CVlmGuiPercentValue<1>& width)
{
    m_columns.definitions.push_back(width);
    UpdateColumns();
}

void CVlmGuiFixedGridBox::AddRow(const CVlmGuiPercentValue<1>& height)
{
    m_rows.definitions.push_back(height);
    UpdateRows();
}

void CVlmGuiFixedGridBox::UpdateColumns()
{
    Resolve(m_columns, 0);
}

void CVlmGuiFixedGridBox::UpdateRows()
{
    Resolve(m_rows, 1);
}

// Turns the definitions of one axis into sizes, running offsets and the period. With definitions
// of 100 pixels and 0.5 and a parent 400 wide, the sizes become 100 and 200, the offsets 0 and
// 100, and the period 300. Without a parent a percentage resolves to 0.
void CVlmGuiFixedGridBox::Resolve(SAxis& axis, int parentAxis)
{
    const size_t count = axis.definitions.size();
    axis.offsets.resize(count);
    axis.sizes.resize(count);
    axis.period = 0.0f;
    axis.usesPercent = false;
    const float parentLength = GetParent() ? GetParent()->GetSize()[parentAxis] : 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const CVlmGuiPercentValue<1>& definition = axis.definitions[i];
        axis.offsets[i] = axis.period;
        float length = definition.values[0];
        if (definition.percent[0])
        {
            length *= parentLength;
            axis.usesPercent = true;
        }
        axis.sizes[i] = length;
        axis.period += length;
    }
    // Comes after the loop because it reads usesPercent, which has only now been settled for this
    // axis; the box may have to start or stop watching its parent.
    WatchParent();
}

void CVlmGuiFixedGridBox::WatchParent()
{
    // One filter serves both axes, so the parent is wanted as soon as either of them holds a
    // percentage, and dropped only when neither does.
    CVlmGuiWidget* wanted = m_columns.usesPercent || m_rows.usesPercent ? GetParent() : nullptr;
    // Leaves an unchanged watch alone, so repeated resolving does not add the same filter again.
    if (wanted == m_watchedParent)
        return;
    if (m_watchedParent)
        m_watchedParent->RemoveEventFilter(this, kGuiAllFilterHandles);
    m_watchedParent = wanted;
    if (wanted)
        wanted->AddEventFilter(this);
}

// A resized parent changes the length of every percentage, and with it the offsets of the columns
// after it and the period. Both axes are therefore resolved before the children are laid out once.
bool CVlmGuiFixedGridBox::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (widget == m_watchedParent && event.GetType() == VlmGui::EVENT_RESIZE)
    {
        UpdateColumns();
        UpdateRows();
        LayoutChildren();
    }
    return false;
}

bool CVlmGuiFixedGridBox::HandleEvent(CVlmGuiEvent& event)
{
    // The filter follows the box to its new parent; the definitions keep their resolved sizes.
    if (event.GetType() == VlmGui::EVENT_SET_PARENT)
        WatchParent();
    return CVlmGuiGridBox::HandleEvent(event);
}

// A float value is stored as it is, and anything else has to be readable as a percent value. When
// that fails nothing is appended and false is returned.
bool CVlmGuiFixedGridBox::AddDefinition(const SVlmGuiProperty& property, bool column)
{
    CVlmGuiPercentValue<1> value;
    if (const float* pixels = property.value.Get<float>())
        value.values[0] = *pixels;
    else if (!GetGuiPropertyValue(property, value))
        return false;
    if (column)
        AddColumn(value);
    else
        AddRow(value);
    return true;
}

// These two properties append rather than replace: setting `addcolumn` twice declares two columns.
// The tokens are looked up once, on the first call.
bool CVlmGuiFixedGridBox::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kAddColumn = LookupToken("addcolumn");
    static const int32_t kAddRow = LookupToken("addrow");
    if (property.tokenId == kAddColumn || property.tokenId == kAddRow)
        return AddDefinition(property, property.tokenId == kAddColumn);
    return CVlmGuiGridBox::SetProperty(property);
}

// Finds the cell index along a periodic axis. With sizes 100 and 200 (period 300), coordinate 450
// lies in repetition 1 with a rest of 150; taking off 100 leaves 50, taking off 200 goes below
// zero, so the index is 1 * 2 + 1 = 3.
int CVlmGuiFixedGridBox::IndexAt(const SAxis& axis, float coordinate)
{
    const int count = static_cast<int>(axis.sizes.size());
    // Without definitions, or with a period of zero, there is nothing to repeat, and the division
    // below must not be reached.
    if (count < 1 || axis.period <= 0.0f)
        return 0;
    const int repetition = static_cast<int>(std::trunc(coordinate / axis.period));
    float rest = coordinate - static_cast<float>(repetition) * axis.period;
    int index = 0;
    while (index < count)
    {
        rest -= axis.sizes[index];
        // Strictly below zero, so a coordinate exactly on a border belongs to the following cell.
        // If rounding lets the loop run to the end, index equals count, which is the first cell of
        // the next repetition.
        if (rest < 0.0f)
            break;
        ++index;
    }
    return repetition * count + index;
}

int CVlmGuiFixedGridBox::ColumnAt(const CVector2f& point)
{
    return IndexAt(m_columns, point.x);
}

int CVlmGuiFixedGridBox::RowAt(const CVector2f& point)
{
    return IndexAt(m_rows, point.y);
}

// The inverse of IndexAt for both axes. With columns of 100 and 200, cell 3 is column 1 of
// repetition 1: it starts at 1 * 300 + 100 = 400 and is 200 wide. A negative cell, or an axis
// without definitions, gives an empty rectangle.
void CVlmGuiFixedGridBox::GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size)
{
    position = {};
    size = {};
    const int columns = static_cast<int>(m_columns.sizes.size());
    const int rows = static_cast<int>(m_rows.sizes.size());
    if (columns < 1 || rows < 1 || cell.x < 0 || cell.y < 0)
        return;
    const int column = cell.x % columns;
    const int row = cell.y % rows;
    position = {static_cast<float>(cell.x / columns) * m_columns.period + m_columns.offsets[column],
                static_cast<float>(cell.y / rows) * m_rows.period + m_rows.offsets[row]};
    size = {m_columns.sizes[column], m_rows.sizes[row]};
}

// ---- Dynamic grid box

CVlmGuiDynamicGridBox::CVlmGuiDynamicGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiGridBox(context, debugData, false)
{
}

// Width and height are gathered independently. For cell (1, 0) with items of 80x20 in (1, 0),
// 120x30 in (1, 2) and 50x40 in (0, 0), the result is 120x40: the column gives the width and the
// row the height.
CVector2f CVlmGuiDynamicGridBox::MeasureCell(const CVector2i& cell, bool skipCell) const
{
    CVector2f largest;
    for (const SItem& entry : GetItems())
    {
        if (!entry.widget || (skipCell && entry.column == cell.x && entry.row == cell.y))
            continue;
        const bool counted = !m_ignoreInvisible || !entry.widget->IsHiddenBySelf();
        const CVector2f size = counted ? entry.widget->GetSize() : CVector2f();
        if (entry.column == cell.x)
            largest.x = std::max(largest.x, size.x);
        if (entry.row == cell.y)
            largest.y = std::max(largest.y, size.y);
    }
    return largest;
}

// Unlike Grow this also shrinks, and it never extends the arrays: an index outside them is passed
// over. Column and row are checked separately, so one may be stored without the other.
bool CVlmGuiDynamicGridBox::StoreCellSize(const CVector2i& cell, const CVector2f& size)
{
    bool stored = false;
    if (cell.x >= 0 && cell.x < static_cast<int>(m_columnWidths.size()) && m_columnWidths[cell.x] != size.x)
    {
        m_columnWidths[cell.x] = size.x;
        ComputeOffsets(m_columnWidths, m_columnOffsets, size_t(cell.x));
        stored = true;
    }
    if (cell.y >= 0 && cell.y < static_cast<int>(m_rowHeights.size()) && m_rowHeights[cell.y] != size.y)
    {
        m_rowHeights[cell.y] = size.y;
        ComputeOffsets(m_rowHeights, m_rowOffsets, size_t(cell.y));
        stored = true;
    }
    return stored;
}

bool CVlmGuiDynamicGridBox::Grow(std::vector<float>& sizes, std::vector<float>& offsets, int index,
                                 float size)
{
    // Refused before the index is used, as sizes[index] would otherwise reach in front of the
    // array.
    if (index < 0)
    {
        VLM_LOG_ERROR("Grid box cell %d is outside the grid", index);
        return false;
    }
    bool changed = false;
    // Only the offsets from the first new or grown size on move.
    const size_t first = std::min(sizes.size(), size_t(index));
    // Skipped indices become empty columns or rows. Sizes {50} with index 3 and size 40 become
    // {50, 0, 0, 40}, and the offsets are computed from 1 on.
    if (static_cast<int>(sizes.size()) < index + 1)
    {
        sizes.resize(index + 1, 0.0f);
        changed = true;
    }
    if (size > sizes[index])
    {
        sizes[index] = size;
        changed = true;
    }
    if (changed)
        ComputeOffsets(sizes, offsets, first);
    return changed;
}

void CVlmGuiDynamicGridBox::SetIgnoreInvisible(bool ignore)
{
    if (ignore == m_ignoreInvisible)
        return;
    // Set before measuring, because MeasureCell reads the flag to decide which items count.
    m_ignoreInvisible = ignore;
    bool changed = false;
    for (const SItem& entry : GetItems())
    {
        const CVector2i cell(entry.column, entry.row);
        // The `|=` evaluates StoreCellSize for every entry; a short-circuiting `||` would stop
        // storing sizes after the first change.
        changed |= StoreCellSize(cell, MeasureCell(cell, false));
    }
    if (changed)
        LayoutChildren();
}

void CVlmGuiDynamicGridBox::UpdateCellArrays()
{
    // The extent is used as the highest index, hence the 1 added: an extent of 2 needs three
    // entries. New entries start at 0, and offsets are computed only by Grow and StoreCellSize.
    const size_t columns = static_cast<size_t>(GetExtent().x + 1);
    const size_t rows = static_cast<size_t>(GetExtent().y + 1);
    if (columns != m_columnWidths.size())
    {
        m_columnWidths.resize(columns, 0.0f);
        m_columnOffsets.resize(columns, 0.0f);
    }
    if (rows != m_rowHeights.size())
    {
        m_rowHeights.resize(rows, 0.0f);
        m_rowOffsets.resize(rows, 0.0f);
    }
}

void CVlmGuiDynamicGridBox::OnItemAdded(int index, bool& changed)
{
    const SItem& entry = GetItems()[index];
    // Taken as they are, shown or not: a hidden item is measured again when it is shown or hidden.
    const CVector2f size = entry.widget ? entry.widget->GetSize() : CVector2f();
    // Two separate calls, so the row still grows when the column has already reported a change.
    const bool column = Grow(m_columnWidths, m_columnOffsets, entry.column, size.x);
    const bool row = Grow(m_rowHeights, m_rowOffsets, entry.row, size.y);
    changed = column || row;
}

void CVlmGuiDynamicGridBox::OnItemRemoved(int index, bool& changed)
{
    const SItem& entry = GetItems()[index];
    const CVector2i cell(entry.column, entry.row);
    // The entry is still in the list here, so its cell is left out of the measuring. When a 120
    // wide item goes and the widest in the column's other cells is 80, the column shrinks to 80.
    changed = StoreCellSize(cell, MeasureCell(cell, true));
}

int CVlmGuiDynamicGridBox::ColumnAt(const CVector2f& point)
{
    return FindLastOffsetAtMost(m_columnOffsets, point.x);
}

int CVlmGuiDynamicGridBox::RowAt(const CVector2f& point)
{
    return FindLastOffsetAtMost(m_rowOffsets, point.y);
}

void CVlmGuiDynamicGridBox::GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size)
{
    position = {};
    size = {};
    if (cell.x < 0 || cell.y < 0 || cell.x >= static_cast<int>(m_columnWidths.size()) ||
        cell.y >= static_cast<int>(m_rowHeights.size()))
        return;
    position = {m_columnOffsets[cell.x], m_rowOffsets[cell.y]};
    size = {m_columnWidths[cell.x], m_rowHeights[cell.y]};
}

bool CVlmGuiDynamicGridBox::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    const int32_t type = event.GetType();
    const bool visibility = type == VlmGui::EVENT_SHOW || type == VlmGui::EVENT_HIDE;
    // Showing or hiding an item alters the measured sizes only while hidden items are ignored;
    // otherwise they count either way.
    if (type != VlmGui::EVENT_RESIZE && !(visibility && m_ignoreInvisible))
        return false;
    for (const SItem& entry : GetItems())
    {
        if (entry.widget != widget)
            continue;
        const CVector2i cell(entry.column, entry.row);
        // Lays out only when a stored size really changed. An item growing from 60 to 80 in a
        // column held at 100 by another item leaves the width as it is.
        if (StoreCellSize(cell, MeasureCell(cell, false)))
            LayoutChildren();
        break;
    }
    return false;
}

bool CVlmGuiDynamicGridBox::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kIgnoreInvisible = LookupToken("ignoreinvisible");
    if (property.tokenId != kIgnoreInvisible)
        return CVlmGuiGridBox::SetProperty(property);
    // A value that cannot be read returns false below and leaves the current setting in place.
    bool ignore = true;
    if (!GetGuiPropertyValue(property, ignore))
        return false;
    SetIgnoreInvisible(ignore);
    return true;
}

void CVlmGuiDynamicGridBox::OnChildAdded(CVlmGuiChildEvent& event)
{
    event.child->AddEventFilter(this);
}

void CVlmGuiDynamicGridBox::OnChildRemoved(CVlmGuiChildEvent& event)
{
    GetContext()->RemoveEventFilter(event.child, this, kGuiAllFilterHandles);
}
