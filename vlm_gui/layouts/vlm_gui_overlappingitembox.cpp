// The overlapping item box's item list, stacking and layout.
#include "vlm_gui/layouts/vlm_gui_overlappingitembox.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_state_registry.h"

// Returns -1 for a widget that is not in the list, which RemoveItemAt rejects as out of range;
// RemoveItem relies on that.
int CVlmGuiOverlappingItemBox::IndexOf(const CVlmGuiWidget* widget) const
{
    const auto found = std::find(m_items.begin(), m_items.end(), widget);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

void CVlmGuiOverlappingItemBox::InsertItem(CVlmGuiWidget* widget, int index)
{
    if (!widget)
        return;
    TriggerWidgetState(this, GUI_STATE_SUB_ITEM_ADDED);
    // With three items, -5 becomes 0 and 99 becomes 3, which appends. The insertion below
    // therefore always gets a valid position.
    index = std::clamp(index, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + index, widget);
    widget->SetParent(this);
    widget->AddEventFilter(this);
    // Draw order follows the list.
    if (index + 1 < static_cast<int>(m_items.size()))
        widget->StackUnder(m_items[index + 1]);
    TriggerWidgetState(widget, GUI_STATE_ITEM_ADDED);
    LayoutItems();
}

void CVlmGuiOverlappingItemBox::RemoveItemAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    TriggerWidgetState(this, GUI_STATE_SUB_ITEM_REMOVED);
    CVlmGuiWidget* item = m_items[index];
    // Out of the list first, so that the child event finds nothing left to do.
    m_items.erase(m_items.begin() + index);
    // Taken off before the item is detached, so later events of the former item no longer lay this
    // box out.
    GetContext()->RemoveEventFilter(item, this, kGuiAllFilterHandles);
    item->SetParent(nullptr);
    LayoutItems();
}

void CVlmGuiOverlappingItemBox::RemoveItem(CVlmGuiWidget* widget)
{
    if (widget)
        RemoveItemAt(IndexOf(widget));
}

void CVlmGuiOverlappingItemBox::OnChildRemoved(CVlmGuiChildEvent& event)
{
    // A removal through RemoveItemAt has already erased the entry and ends here with -1, so the
    // list is not touched twice and that path lays out just once.
    const int index = IndexOf(event.child);
    if (index < 0)
        return;
    m_items.erase(m_items.begin() + index);
    GetContext()->RemoveEventFilter(event.child, this, kGuiAllFilterHandles);
    LayoutItems();
}

// The pointer arrives untyped and is cast unchecked, so it must really point to an
// SVlmGuiDataHandler. Null changes nothing. The callbacks keep the bare box pointer, so they must
// not be called after the box is gone.
void CVlmGuiOverlappingItemBox::SetDataHandler(void* handler)
{
    SVlmGuiDataHandler* dataHandler = static_cast<SVlmGuiDataHandler*>(handler);
    if (!dataHandler)
        return;
    // Flattens the model position into a list index: with a model 3 wide, row 2 and column 1 give
    // 2 * 3 + 1 = 7. A width below 1 counts as 1, so the rows still get different indices.
    dataHandler->attach = [this, dataHandler](CVlmGuiWidget* item, int32_t column, int32_t row)
    { InsertItem(item, row * std::max(dataHandler->modelSize.x, 1) + column); };
    dataHandler->detach = [this](CVlmGuiWidget* item) { RemoveItem(item); };
}

// Measures the counted items, lets the box take that size if it resizes itself, then places the
// items along the main axis. Three items 100 wide with spacing 10 and no margins need 320. In a
// box 220 wide each step is shortened by 50, so they start at 0, 60 and 120 and the last one ends
// at 220.
void CVlmGuiOverlappingItemBox::LayoutItems()
{
    const int main = m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
    const int cross = 1 - main;
    // Margins by side: left, right, top, bottom.
    const float lead = main == 0 ? m_margins[0] : m_margins[2];
    const float crossLead = main == 0 ? m_margins[2] : m_margins[0];
    const float crossTotal = main == 0 ? m_margins[2] + m_margins[3] : m_margins[0] + m_margins[1];
    CVector2f need;
    need[main] = main == 0 ? m_margins[0] + m_margins[1] : m_margins[2] + m_margins[3];
    need[cross] = crossTotal;
    const float available = GetSize()[main];

    // The spacing lies between neighbouring items that take room, so a hidden last item adds none.
    int counted = 0;
    for (const CVlmGuiWidget* item : m_items)
    {
        if (!Counts(*item))
            continue;
        need[main] += item->GetSize()[main] + (counted > 0 ? m_spacing : 0.0f);
        // Across the main axis the items share one line, so the largest of them decides, margins
        // included.
        need[cross] = std::max(need[cross], item->GetSize()[cross] + crossTotal);
        ++counted;
    }

    if (m_autoResize)
    {
        const CVector2f maximum = GetMaximumSize();
        const CVector2f wanted(std::min(need.x, maximum.x), std::min(need.y, maximum.y));
        const CVector2f before = GetSize();
        // The size is compared first, so the layout nested in Resize finds the size it wants and
        // goes on to placing instead of resizing again.
        if (wanted != before)
        {
            Resize(wanted, GetWidgetAnchor(), false, false);
            // The resize has laid the box out again; a size held by the minimum falls through.
            if (GetSize() != before)
                return;
        }
    }

    // Negative when the items do not fit, which makes them overlap, and positive when auto spacing
    // spreads them over spare room. Two counted items are required, since the divisor is the
    // number of gaps.
    float extra = 0.0f;
    if ((need[main] > available || m_autoSpacing) && counted >= 2)
        extra = (available - need[main]) / static_cast<float>(counted - 1);

    float position = lead;
    int placed = 0;
    const int count = static_cast<int>(m_items.size());
    for (int step = 0; step < count; ++step)
    {
        // Reversing changes only the order of placing; the list, and the draw order that follows
        // it, stay as they are.
        CVlmGuiWidget* item = m_items[m_reverse ? count - 1 - step : step];
        // A skipped hidden item keeps its old position and takes no spacing.
        if (!Counts(*item))
            continue;
        if (placed > 0)
            position += m_spacing;
        CVector2f topLeft;
        topLeft[main] = position;
        topLeft[cross] = crossLead;
        item->Move(topLeft);
        position += item->GetSize()[main] + extra;
        ++placed;
    }
}

// Keeps the layout in step with the items and raises the hovered one. LayoutItems itself only
// moves items and does not resize them, so answering an item's resize does not directly cause
// another.
bool CVlmGuiOverlappingItemBox::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_RESIZE:
        LayoutItems();
        break;
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        if (m_ignoreInvisible)
            LayoutItems();
        break;
    case VlmGui::EVENT_MOUSE_HIERARCHY_ENTER:
        widget->StackTop();
        break;
    case VlmGui::EVENT_MOUSE_HIERARCHY_LEAVE:
    {
        // Back under its successor; the last item belongs on top anyway.
        const int index = IndexOf(widget);
        // With items A, B and C, leaving B puts it back under C, which restores the order of the
        // list.
        if (index >= 0 && index + 1 < static_cast<int>(m_items.size()))
            widget->StackUnder(m_items[index + 1]);
        break;
    }
    default:
        break;
    }
    return false;
}

template <typename T>
bool CVlmGuiOverlappingItemBox::SetAndLayOut(const SVlmGuiProperty& property, T& field)
{
    return ApplyGuiPropertyValue<T>(property,
                                    [&](const T& value)
                                    {
                                        // An equal value ends here, so a property applied again
                                        // and again does not cause a layout each time.
                                        if (value == field)
                                            return;
                                        field = value;
                                        LayoutItems();
                                    });
}

bool CVlmGuiOverlappingItemBox::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kDirection = LookupToken("direction");
    static const int32_t kSpacing = LookupToken("spacing");
    static const int32_t kRightToLeft = LookupToken("righttoleft");
    static const int32_t kBottomToTop = LookupToken("bottomtotop");
    static const int32_t kIgnoreInvisible = LookupToken("ignoreinvisible");
    static const int32_t kAutoSpacing = LookupToken("autospacing");
    static const int32_t kAutoResize = LookupToken("autoresize");
    const int32_t id = property.tokenId;
    bool applied = false;
    // Margins are tried first. A margin property whose value was not applied returns false here
    // and is not passed on to the base class.
    if (ReadGuiMarginProperty(property, m_margins, applied))
    {
        if (applied)
            LayoutItems();
        return applied;
    }
    if (id == kDirection)
        return SetAndLayOut(property, m_direction);
    if (id == kSpacing)
        return SetAndLayOut(property, m_spacing);
    // Both names set the same flag; the direction decides which axis it reverses.
    if (id == kRightToLeft || id == kBottomToTop)
        return SetAndLayOut(property, m_reverse);
    if (id == kIgnoreInvisible)
        return SetAndLayOut(property, m_ignoreInvisible);
    if (id == kAutoSpacing)
        return SetAndLayOut(property, m_autoSpacing);
    if (id == kAutoResize)
        return SetAndLayOut(property, m_autoResize);
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiOverlappingItemBox::OnResize(CVlmGuiResizeEvent& event)
{
    // The overlap depends on the box's own length, so every resize places the items anew.
    LayoutItems();
    CVlmGuiWidget::OnResize(event);
}
