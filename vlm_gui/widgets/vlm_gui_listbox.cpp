// The list box's content and scroll bar, its row measuring and its cell geometry.
#include "vlm_gui/widgets/vlm_gui_listbox.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

namespace
{

// The factory's flow container type made as a widget, or null when it has none.
CVlmGuiFlowContainer* CreateContent(CVlmGuiContext* context)
{
    const int32_t flowClass = GetWidgetTypeId<CVlmGuiFlowContainer>();
    for (const SVlmGuiWidgetRegistration& record : context->GetFactory().GetWidgetTypes())
    {
        if (record.widgetClassId != flowClass || record.create.empty())
            continue;
        CVlmGuiWidget* widget = record.create(context, nullptr);
        CVlmGuiFlowContainer* content = dynamic_cast<CVlmGuiFlowContainer*>(widget);
        if (!content)
        {
            CVlmGuiWidget::Destroy(widget);
            return nullptr;
        }
        content->SetTypeTokenId(record.key.tokenId);
        return content;
    }
    return nullptr;
}

} // namespace

CVlmGuiListbox::CVlmGuiListbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiGridBox(context, debugData, false)
{
    // The box itself takes the wheel, also over the room below its last row.
    SetTransparent(false);
    m_content = CreateContent(context);
    if (!m_content)
        return;
    m_content->SetParent(this);
    m_content->SetDirection(VlmGui::DIRECTION_VERTICAL);
    m_content->AddEventFilter(this);
    m_content->StackBottom();
    m_content->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_content = nullptr; });
}

CVlmGuiListbox::~CVlmGuiListbox()
{
    if (m_content)
        m_content->GetDestroyedCallbacks().RemoveOwner(this);
    if (m_scrollBar)
    {
        m_scrollBar->onValueChanged.RemoveOwner(this);
        m_scrollBar->GetDestroyedCallbacks().RemoveOwner(this);
    }
}

// ---- Scroll bar

void CVlmGuiListbox::SetScrollBar(CVlmGuiScrollBar* bar)
{
    if (bar == m_scrollBar)
        return;
    if (m_scrollBar)
    {
        m_scrollBar->onValueChanged.RemoveOwner(this);
        m_scrollBar->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(m_scrollBar);
    }
    m_scrollBar = bar;
    if (bar)
    {
        bar->SetParent(this);
        bar->onValueChanged.Add(this, [this](CVlmGuiScrollBar*, float) { OnScrollBarValueChanged(); });
        bar->GetDestroyedCallbacks().Add(this,
                                         [this](CVlmGuiWidget* gone)
                                         {
                                             if (m_scrollBar == gone)
                                                 m_scrollBar = nullptr;
                                         });
    }
    // The bar's width is taken from every row.
    LayoutChildren();
}

float CVlmGuiListbox::ScrollBarWidth() const
{
    return m_scrollBar ? m_scrollBar->GetSize().x : 0.0f;
}

void CVlmGuiListbox::UpdateScrollBar()
{
    if (!m_scrollBar)
        return;
    CVlmGuiScrollBar* bar = m_scrollBar;
    const float overflow = (m_content ? m_content->GetSize().y : 0.0f) - GetSize().y;
    if (overflow > 0.0f)
    {
        bar->SetEnabled(true);
        // The value follows the content's place, clamped into the bar's range as it stands.
        bar->SetValue(m_content ? -m_content->GetAnchoredPosition().y : 0.0f);
        bar->SetMax(overflow);
    }
    else
    {
        bar->SetEnabled(false);
        bar->SetMax(0.0f);
        bar->SetMin(0.0f);
    }
    // Sized first, so that an anchor other than the top left cannot move the placed bar.
    bar->Resize({bar->GetSize().x, GetSize().y}, bar->GetWidgetAnchor(), false, false);
    const float x = m_scrollBarSide == VlmGui::ALIGN_LEFT ? 0.0f : GetSize().x - bar->GetSize().x;
    bar->Move({x, 0.0f});
}

void CVlmGuiListbox::OnScrollBarValueChanged()
{
    if (!m_content || !m_scrollBar)
        return;
    m_content->SetPosition({m_content->GetAnchoredPosition().x, -m_scrollBar->GetValue()},
                           m_content->GetWidgetAnchor(), true);
}

// ---- Rows

float CVlmGuiListbox::MeasureRow(int row, const CVlmGuiWidget* leftOut) const
{
    float height = 0.0f;
    for (const SItem& entry : GetItems())
        if (entry.row == row && entry.widget && entry.widget != leftOut && !entry.widget->IsHiddenBySelf())
            height = std::max(height, entry.widget->GetSize().y);
    return height;
}

bool CVlmGuiListbox::StoreRowHeight(int row, float height)
{
    if (row < 0 || row >= static_cast<int>(m_rowHeights.size()) || m_rowHeights[row] == height)
        return false;
    m_rowHeights[row] = height;
    ComputeOffsets(m_rowHeights, m_rowOffsets);
    return true;
}

void CVlmGuiListbox::RemeasureItemRow(const CVlmGuiWidget* item)
{
    const std::vector<SItem>& items = GetItems();
    // From the end: while the list fills, the item that changes is the one just added.
    const auto entry = std::find_if(items.rbegin(), items.rend(),
                                    [item](const SItem& candidate) { return candidate.widget == item; });
    if (entry == items.rend())
        return;
    StoreRowHeight(entry->row, MeasureRow(entry->row, nullptr));
    // Also when the height stayed: the content has just stacked the items by its own rules, and the
    // rows put them back where their cells are.
    if (m_inLayout)
        m_layoutAgain = true;
    else
        LayoutChildren();
}

void CVlmGuiListbox::ForgetItem(CVlmGuiWidget* item)
{
    GetContext()->RemoveEventFilter(item, this, kGuiAllFilterHandles);
}

void CVlmGuiListbox::UpdateCellArrays()
{
    const size_t rows = static_cast<size_t>(GetExtent().y + 1);
    if (rows == m_rowHeights.size())
        return;
    m_rowHeights.resize(rows, 0.0f);
    m_rowOffsets.resize(rows, 0.0f);
}

void CVlmGuiListbox::OnItemAdded(int index, bool& changed)
{
    changed = false;
    const SItem& entry = GetItems()[index];
    if (!entry.widget)
        return;
    // By the cell's row: rows may have gaps, and a row may hold several items.
    const int row = entry.row;
    if (row < 0)
    {
        VLM_LOG_ERROR("List box item '%s' has row %d outside the list", entry.widget->GetName().c_str(), row);
        return;
    }
    const float height = entry.widget->IsHiddenBySelf() ? 0.0f : entry.widget->GetSize().y;
    const size_t oldRows = m_rowHeights.size();
    const bool appended = static_cast<size_t>(row) >= oldRows;
    if (appended)
        m_rowHeights.resize(row + 1, 0.0f);
    const bool grew = height > m_rowHeights[row];
    if (grew)
        m_rowHeights[row] = height;
    if (appended && m_rowOffsets.size() == oldRows)
    {
        // The rows before keep their offsets; only the new ones at the end get theirs.
        m_rowOffsets.resize(m_rowHeights.size());
        for (size_t r = oldRows; r < m_rowHeights.size(); ++r)
            m_rowOffsets[r] = r == 0 ? 0.0f : m_rowOffsets[r - 1] + m_rowHeights[r - 1];
        return;
    }
    changed = appended || grew;
    if (changed)
        ComputeOffsets(m_rowHeights, m_rowOffsets);
}

void CVlmGuiListbox::LayoutAddedItem(int index, bool extentChanged)
{
    if (IsLayoutSuspended() || m_inLayout)
    {
        CVlmGuiGridBox::LayoutAddedItem(index, extentChanged);
        return;
    }
    // A content that stacked every item by its own rules since has moved them off their cells.
    if (m_content && m_content->GetRestackCount() != m_placedAtRestack)
    {
        LayoutChildren();
        return;
    }
    ResizeContent();
    PositionItem(index);
    FitScrolling();
}

void CVlmGuiListbox::OnItemRemoved(int index, bool& changed)
{
    const SItem& entry = GetItems()[index];
    changed = StoreRowHeight(entry.row, MeasureRow(entry.row, entry.widget));
}

int CVlmGuiListbox::RowAt(const CVector2f& point)
{
    return FindLastOffsetAtMost(m_rowOffsets, point.y);
}

void CVlmGuiListbox::GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size)
{
    const int row = cell.y;
    position = {};
    size = {};
    if (row < 0 || row >= static_cast<int>(m_rowHeights.size()) ||
        row >= static_cast<int>(m_rowOffsets.size()))
        return;
    // The bar's width is taken here alone, once, whichever side it is on.
    const float bar = ScrollBarWidth();
    size = {GetSize().x - bar, m_rowHeights[row]};
    position = {m_scrollBarSide == VlmGui::ALIGN_LEFT ? bar : 0.0f, m_rowOffsets[row]};
}

void CVlmGuiListbox::GetVisibleCellRange(CVector2i&, CVector2i& last)
{
    float remaining = GetSize().y;
    for (int row = 0; row < static_cast<int>(m_rowHeights.size()); ++row)
    {
        remaining -= m_rowHeights[row];
        if (remaining <= 0.0f)
        {
            last.y = row;
            return;
        }
    }
}

void CVlmGuiListbox::LayoutChildren()
{
    if (IsLayoutSuspended() || m_inLayout)
        return;
    m_inLayout = true;
    // An item resized to its cell restacks the content and may change its row: the walk is made
    // again until the sizes hold.
    int walks = 0;
    do
    {
        m_layoutAgain = false;
        ResizeContent();
        for (int i = 0; i < static_cast<int>(GetItems().size()); ++i)
            PositionItem(i);
    } while (m_layoutAgain && ++walks < kMaxLayoutWalks);
    m_inLayout = false;
    if (m_content)
        m_placedAtRestack = m_content->GetRestackCount();
    FitScrolling();
}

void CVlmGuiListbox::ResizeContent()
{
    if (!m_content)
        return;
    CVector2f position;
    CVector2f size;
    GetCellRect(GetExtent(), position, size);
    m_content->Resize(position + size, m_content->GetWidgetAnchor(), false, false);
}

void CVlmGuiListbox::FitScrolling()
{
    UpdateScrollBar();
    const bool clips = m_content && m_content->GetSize().y > GetSize().y;
    if (clips != ClipsChildren())
        SetClipsChildren(clips);
}

void CVlmGuiListbox::AttachItem(CVlmGuiWidget* item)
{
    item->SetParent(m_content ? static_cast<CVlmGuiWidget*>(m_content) : this);
    // Resize events do not bubble, so the box watches each item itself.
    ForgetItem(item);
    item->AddEventFilter(this);
}

// ---- Events and properties

bool CVlmGuiListbox::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_CHILD_REMOVED:
        if (widget == m_content)
            ForgetItem(static_cast<CVlmGuiChildEvent&>(event).child);
        break;
    case VlmGui::EVENT_RESIZE:
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        if (widget != m_content)
            RemeasureItemRow(widget);
        break;
    default:
        break;
    }
    return false;
}

void CVlmGuiListbox::OnChildRemoved(CVlmGuiChildEvent& event)
{
    // Without a content the items are the box's own children.
    ForgetItem(event.child);
    CVlmGuiGridBox::OnChildRemoved(event);
}

bool CVlmGuiListbox::SetScrollBarSide(const SVlmGuiProperty& property)
{
    VlmGui::EAlign side = VlmGui::ALIGN_NONE;
    if (!GetGuiPropertyValue(property, side))
        return false;
    if (side != m_scrollBarSide && (side == VlmGui::ALIGN_LEFT || side == VlmGui::ALIGN_RIGHT))
    {
        m_scrollBarSide = side;
        LayoutChildren();
    }
    return true;
}

bool CVlmGuiListbox::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kScrollBarVertical = LookupToken("scrollbar_vertical");
    static const int32_t kScrollBarAlignVertical = LookupToken("scrollbaralign_vertical");
    if (property.tokenId == kScrollBarAlignVertical)
        return SetScrollBarSide(property);
    if (property.tokenId != kScrollBarVertical)
        return CVlmGuiGridBox::SetProperty(property);
    if (!property.value.Holds<SVlmGuiOptimizedDesc>())
    {
        VLM_GUI_ERROR(property, "property has wrong type");
        return false;
    }
    SetScrollBar(nullptr);
    // A description that makes no scroll bar is logged by the factory and leaves the box without one.
    SetScrollBar(CreateGuiPartWidget<CVlmGuiScrollBar>(this, property));
    return true;
}

void CVlmGuiListbox::OnResize(CVlmGuiResizeEvent& event)
{
    // The rows are as wide as the box, and the bar as tall.
    LayoutChildren();
    event.Ignore();
}

void CVlmGuiListbox::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    if (!m_scrollBar)
    {
        CVlmGuiGridBox::OnMouseWheel(event);
        return;
    }
    GetContext()->SendEventToWidget(m_scrollBar, event);
}
