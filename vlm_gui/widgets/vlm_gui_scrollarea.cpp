/*
 * Shows a content widget that may be larger than the area and is moved by two optional scroll
 * bars. Changes of parts, alignment or size lead to UpdateScrollBars, which lays out the viewport,
 * decides which bars show, gives them range and value from the content's position and places them
 * last. The way back runs through OnBarValueChanged, which turns a bar's value into a content
 * position; wheel and drag input go to the bars, not to the content. An event filter on content
 * and viewport brings in resizes, layout requests and drags.
 */
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

CVlmGuiScrollArea::CVlmGuiScrollArea(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    SetTransparent(false);
}

// Makes the widget a child of parent and starts watching it. Release undoes the filter, the
// callback and the parent, so anything registered here needs its counterpart there.
void CVlmGuiScrollArea::Adopt(CVlmGuiWidget* widget, CVlmGuiWidget* parent)
{
    widget->SetParent(parent);
    widget->AddEventFilter(this);
    widget->StackBottom();
    // Clears whichever member still points at the widget, so that a part destroyed from outside
    // leaves no dangling pointer. It is registered with this as the owner, the key by which
    // Release removes it.
    widget->GetDestroyedCallbacks().Add(this,
                                        [this](CVlmGuiWidget* gone)
                                        {
                                            if (m_scrollWidget == gone)
                                                m_scrollWidget = nullptr;
                                            if (m_viewport == gone)
                                                m_viewport = nullptr;
                                        });
}

// Detaches the widget without destroying it, so it ends up with no parent and lives on. Null is
// accepted, which lets the setters pass an empty member.
void CVlmGuiScrollArea::Release(CVlmGuiWidget* widget)
{
    if (!widget)
        return;
    widget->RemoveEventFilter(this, kGuiAllFilterHandles);
    widget->GetDestroyedCallbacks().RemoveOwner(this);
    widget->SetParent(nullptr);
}

void CVlmGuiScrollArea::SetScrollWidget(CVlmGuiWidget* widget)
{
    if (widget == m_scrollWidget)
        return;
    Release(m_scrollWidget);
    m_scrollWidget = widget;
    if (widget)
        Adopt(widget, GetView());
    UpdateScrollBars();
}

void CVlmGuiScrollArea::SetViewportWidget(CVlmGuiWidget* widget)
{
    if (widget == m_viewport)
        return;
    Release(m_viewport);
    m_viewport = widget;
    if (widget)
        Adopt(widget, this);
    // The content moves to the view that GetView returns now that m_viewport has changed. Its
    // filter and destroyed callback are still in place from Adopt, so just the parent and the
    // stacking are redone.
    if (m_scrollWidget)
    {
        m_scrollWidget->SetParent(GetView());
        m_scrollWidget->StackBottom();
    }
    UpdateScrollBars();
}

void CVlmGuiScrollArea::SetScrollBar(EBarSlot slot, CVlmGuiScrollBar* bar)
{
    CVlmGuiScrollBar*& held = Bar(slot);
    if (held == bar)
        return;
    if (held)
    {
        // Both subscriptions go before Destroy, so the dying bar can't call back into this area
        // through them. Unlike the content and the viewport, a replaced bar is destroyed, so
        // callers mustn't keep using it.
        held->onValueChanged.RemoveOwner(this);
        held->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(held);
    }
    held = bar;
    if (bar)
    {
        bar->onValueChanged.Add(this, [this, slot](CVlmGuiScrollBar*, float) { OnBarValueChanged(slot); });
        bar->GetDestroyedCallbacks().Add(this,
                                         [this, slot](CVlmGuiWidget* gone)
                                         {
                                             if (Bar(slot) == gone)
                                                 Bar(slot) = nullptr;
                                         });
        // Hidden until UpdateScrollBars decides on it; while the area itself is hidden that call
        // returns early, and the bar waits for a later update.
        bar->SetVisible(false);
    }
    UpdateScrollBars();
}

// Works out from the area's full size which bars the content calls for, before the viewport has
// its final size. Needs a scroll widget, which LayoutViewport checks first.
void CVlmGuiScrollArea::NeededBars(bool (&needed)[2])
{
    const CVector2f& size = GetSize();
    const CVector2f& content = m_scrollWidget->GetSize();
    // 1 needed, 0 not, -1 undecided.
    int decided[2];
    // Take an area of 100 x 100, content of 95 x 150 and a vertical bar 10 wide, neither bar
    // forced on or off. The vertical axis is settled at once and the horizontal one stays at -1;
    // since 95 > 90, the horizontal bar then becomes needed too.
    for (int axis = 0; axis < 2; ++axis)
    {
        const EBarSlot slot = axis == 0 ? BAR_HORIZONTAL : BAR_VERTICAL;
        if (!Bar(slot) || Policy(slot) == VlmGui::SCROLLBAR_ALWAYS_OFF)
            decided[axis] = 0;
        else if (Policy(slot) == VlmGui::SCROLLBAR_ALWAYS_ON || content[axis] > size[axis])
            decided[axis] = 1;
        else
            decided[axis] = -1;
    }
    // A bar taking room on one axis can make the other needed.
    if (decided[0] < 0 && decided[1] == 1)
        decided[0] = content.x > size.x - m_vertical->GetSize().x;
    else if (decided[1] < 0 && decided[0] == 1)
        decided[1] = content.y > size.y - m_horizontal->GetSize().y;
    needed[0] = decided[0] == 1;
    needed[1] = decided[1] == 1;
}

void CVlmGuiScrollArea::LayoutViewport()
{
    if (!m_viewport || !m_scrollWidget || !m_autoResizeViewport)
        return;
    bool needed[2];
    NeededBars(needed);
    // A needed bar is known to exist, because NeededBars gives 0 for an empty slot.
    const float barWidth = needed[1] ? m_vertical->GetSize().x : 0.0f;
    const float barHeight = needed[0] ? m_horizontal->GetSize().y : 0.0f;
    m_viewport->Resize({GetSize().x - barWidth, GetSize().y - barHeight}, m_viewport->GetWidgetAnchor(),
                       false, false);
    // A bar on the left or top pushes the viewport away from that side. In an area of 200 x 100, a
    // left bar 10 wide gives a viewport of 190 x 100 at (10, 0).
    const CVector2f position(m_verticalAlign == VlmGui::ALIGN_LEFT ? barWidth : 0.0f,
                             m_horizontalAlign == VlmGui::ALIGN_TOP ? barHeight : 0.0f);
    m_viewport->SetPosition(position, m_viewport->GetWidgetAnchor(), true);
}

// Gives a bar its range from how far the content exceeds the view. Content of 300 in a view of 100
// overflows by 200, which gives 0 to 200, or -200 to 0 when far is set. The slot must hold a bar.
void CVlmGuiScrollArea::ConfigureBar(EBarSlot slot, bool far, float overflow, float value)
{
    CVlmGuiScrollBar* bar = Bar(slot);
    if (overflow > 0.0f)
    {
        bar->SetEnabled(true);
        bar->SetValue(value);
        // The other end is 0, so content anchored at the far side cannot scroll into empty space.
        if (far)
        {
            bar->SetMin(-overflow);
            bar->SetMax(0.0f);
        }
        else
        {
            bar->SetMax(overflow);
            bar->SetMin(0.0f);
        }
        return;
    }
    // Such a bar stays on screen with nothing to scroll, so it is disabled; the branch above
    // enables it again once the content overflows.
    if (Policy(slot) == VlmGui::SCROLLBAR_ALWAYS_ON)
        bar->SetEnabled(false);
    bar->SetMin(0.0f);
    bar->SetMax(0.0f);
}

// Puts the visible bars along their aligned sides and shortens them so they don't overlap in the
// corner. It relies on the visibility that UpdateScrollBars has just set.
void CVlmGuiScrollArea::PlaceBars()
{
    const CVector2f& size = GetSize();
    const bool horizontalShown = m_horizontal && m_horizontal->IsVisible();
    const bool verticalShown = m_vertical && m_vertical->IsVisible();
    if (horizontalShown && m_horizontalAlign != VlmGui::ALIGN_NONE)
    {
        // In an area 200 wide with a vertical bar of 10 on the left, the horizontal bar starts at
        // x 10 and is 190 wide. A vertical bar with ALIGN_NONE isn't placed here and takes nothing
        // off.
        const float x =
            verticalShown && m_verticalAlign == VlmGui::ALIGN_LEFT ? m_vertical->GetSize().x : 0.0f;
        const float y = m_horizontalAlign == VlmGui::ALIGN_BOTTOM ? size.y - m_horizontal->GetSize().y : 0.0f;
        m_horizontal->Move({x, y});
        const float width =
            size.x -
            (verticalShown && m_verticalAlign != VlmGui::ALIGN_NONE ? m_vertical->GetSize().x : 0.0f);
        m_horizontal->Resize({width, m_horizontal->GetSize().y}, kGuiAnchorTopLeft, false, false);
    }
    if (verticalShown && m_verticalAlign != VlmGui::ALIGN_NONE)
    {
        const float x = m_verticalAlign == VlmGui::ALIGN_LEFT ? 0.0f : size.x - m_vertical->GetSize().x;
        const float y =
            horizontalShown && m_horizontalAlign == VlmGui::ALIGN_TOP ? m_horizontal->GetSize().y : 0.0f;
        m_vertical->Move({x, y});
        const float height =
            size.y -
            (horizontalShown && m_horizontalAlign != VlmGui::ALIGN_NONE ? m_horizontal->GetSize().y : 0.0f);
        m_vertical->Resize({m_vertical->GetSize().x, height}, kGuiAnchorTopLeft, false, false);
    }
}

void CVlmGuiScrollArea::UpdateScrollBars()
{
    // OnShow calls this again, so changes made while hidden are picked up then.
    if (!IsVisible())
        return;
    LayoutViewport();
    // Read after LayoutViewport, which may just have resized the viewport; an earlier reading
    // could give the wrong overflow.
    const CVector2f viewSize = GetView()->GetSize();
    for (int axis = 0; axis < 2; ++axis)
    {
        const EBarSlot slot = axis == 0 ? BAR_HORIZONTAL : BAR_VERTICAL;
        CVlmGuiScrollBar* bar = Bar(slot);
        if (!bar)
            continue;
        switch (Policy(slot))
        {
        case VlmGui::SCROLLBAR_ALWAYS_OFF:
            bar->SetVisible(false);
            break;
        case VlmGui::SCROLLBAR_ALWAYS_ON:
            bar->SetVisible(true);
            break;
        default:
            bar->SetVisible(m_scrollWidget && m_scrollWidget->GetSize()[axis] > viewSize[axis]);
            break;
        }
    }
    if (!m_scrollWidget)
        return;
    // Bars may be set from inside the loop through the scroll reaction, so each is read afresh.
    const uint32_t anchor = m_scrollWidget->GetParentAnchor();
    // The bar's value is the negated content position: content shifted to -40 puts the bar at 40.
    if (m_horizontal)
        ConfigureBar(BAR_HORIZONTAL, anchor & kGuiAnchorRight, m_scrollWidget->GetSize().x - viewSize.x,
                     -m_scrollWidget->GetAnchoredPosition().x);
    if (m_vertical)
        ConfigureBar(BAR_VERTICAL, anchor & kGuiAnchorBottom, m_scrollWidget->GetSize().y - viewSize.y,
                     -m_scrollWidget->GetAnchoredPosition().y);
    PlaceBars();
}

// The inverse of what UpdateScrollBars computes: a bar value of 40 puts the content at -40. The
// other axis keeps its position, as the whole vector is read first and one component replaced.
void CVlmGuiScrollArea::OnBarValueChanged(EBarSlot slot)
{
    if (!m_scrollWidget)
        return;
    CVector2f anchored = m_scrollWidget->GetAnchoredPosition();
    anchored[slot == BAR_HORIZONTAL ? 0 : 1] = -Bar(slot)->GetValue();
    m_scrollWidget->SetPosition(anchored, m_scrollWidget->GetWidgetAnchor(), true);
}

// The rect is in the scroll widget's coordinates. The margins are signed offsets of the edges:
// left = -5 and right = 5 widen it by 5 on both sides.
void CVlmGuiScrollArea::EnsureRectVisible(const SVlmGuiRect& rect, float left, float right, float top,
                                          float bottom)
{
    if (!m_scrollWidget)
        return;
    const CVector2f viewSize = GetView()->GetSize();
    const CVector2f& content = m_scrollWidget->GetPosition();
    const float starts[2] = {content.x + rect.x + left, content.y + rect.y + top};
    const float spans[2] = {rect.width + right - left, rect.height + bottom - top};
    CVector2f delta;
    // In a view of 100, an item from 120 to 150 moves by 100 - 150 = -50 and ends flush with the
    // far edge. One 140 long that starts at 10 moves by -(20 + 10) = -30, which leaves 20 outside
    // on either side.
    for (int axis = 0; axis < 2; ++axis)
    {
        const float start = starts[axis];
        const float span = spans[axis];
        const float view = viewSize[axis];
        if (span > view)
            delta[axis] = -((span - view) * 0.5f + start); // centred
        else if (start < 0.0f)
            delta[axis] = -start;
        else if (start + span > view)
            delta[axis] = view - (start + span);
    }
    m_scrollWidget->Move(content + delta);
    // The bars clamp the content back into the scrollable range.
    UpdateScrollBars();
}

// Converts the widget's global rectangle into scroll widget coordinates, so the widget needn't be
// a direct child of the content. With the origin at 100 and a scale of 2, a widget at 140 that is
// 60 wide becomes one at 20 that is 30 wide.
void CVlmGuiScrollArea::EnsureWidgetVisible(const CVlmGuiWidget* widget, float left, float right, float top,
                                            float bottom)
{
    if (!widget || !m_scrollWidget)
        return;
    const SVlmGuiRect global = widget->GetGlobalRect();
    const CVector2f origin = m_scrollWidget->MapToGlobal({0.0f, 0.0f});
    const float scale = m_scrollWidget->GetAccumulatedScale();
    const SVlmGuiRect rect{(global.x - origin.x) / scale, (global.y - origin.y) / scale, global.width / scale,
                           global.height / scale};
    EnsureRectVisible(rect, left, right, top, bottom);
}

bool CVlmGuiScrollArea::FilterDrag(CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    const int32_t type = event.GetType();
    if (IsGuiMousePress(type))
    {
        // Moves are measured from the press, not from the previous event, so rounding doesn't add
        // up over a long drag.
        m_dragStart = static_cast<CVlmGuiMouseEvent&>(event).position;
        m_dragStartValues = {m_horizontal ? m_horizontal->GetValue() : 0.0f,
                             m_vertical ? m_vertical->GetValue() : 0.0f};
        m_dragging = true;
        return true;
    }
    if (type == VlmGui::EVENT_MOUSE_MOVE)
    {
        if (!m_dragging)
            return false;
        const CVector2f moved = static_cast<CVlmGuiMouseEvent&>(event).position - m_dragStart;
        CVlmGuiScrollBar* bars[2] = {m_horizontal, m_vertical};
        for (int axis = 0; axis < 2; ++axis)
        {
            // A missing bar leaves its axis alone.
            const float range = std::max(0.0f, widget->GetSize()[axis] - GetSize()[axis]);
            // A range of 0 is skipped because it is the divisor. The bar runs against the mouse:
            // with content of 500 in an area of 100, a bar of 0 to 400 that started at 30 goes to
            // 30 - 400 * -50 / 400 = 80 after a move of -50.
            if (range != 0.0f && bars[axis])
                bars[axis]->SetValue(m_dragStartValues[axis] -
                                     (bars[axis]->GetMax() - bars[axis]->GetMin()) * moved[axis] / range);
        }
        return true;
    }
    if (type == VlmGui::EVENT_MOUSE_RELEASE)
    {
        m_dragging = false;
        return true;
    }
    return false;
}

bool CVlmGuiScrollArea::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (!widget || (widget != m_scrollWidget && widget != m_viewport))
        return false;
    if (widget == m_scrollWidget)
    {
        if (event.GetType() == VlmGui::EVENT_LAYOUT_REQUEST)
        {
            CVlmGuiEvent request(VlmGui::EVENT_LAYOUT_REQUEST);
            GetContext()->SendEventToWidget(this, request);
        }
        else if (event.GetType() == VlmGui::EVENT_RESIZE)
        {
            // The area takes on the content's size first, so the bars are judged against the new
            // size.
            if (m_autoResizeScrollArea)
                Resize(widget->GetSize(), GetWidgetAnchor(), false, false);
            UpdateScrollBars();
        }
    }
    return m_draggable && FilterDrag(widget, event);
}

CVector2f CVlmGuiScrollArea::GetSizeHint()
{
    if (!m_scrollWidget)
        return CVlmGuiWidget::GetSizeHint();
    CVector2f hint = m_preferScrollWidgetSize ? m_scrollWidget->GetSize() : CVlmGuiWidget::GetSizeHint();
    // Content of 300 x 200 with an always-on vertical bar 10 wide asks for 310 x 200 when the
    // content's size is preferred, which makes up for the room the bar takes from the viewport.
    // Bars that come and go with the overflow aren't counted.
    if (m_viewport && m_autoResizeViewport)
    {
        if (m_vertical && m_verticalPolicy == VlmGui::SCROLLBAR_ALWAYS_ON)
            hint.x += m_vertical->GetSize().x;
        if (m_horizontal && m_horizontalPolicy == VlmGui::SCROLLBAR_ALWAYS_ON)
            hint.y += m_horizontal->GetSize().y;
    }
    return hint;
}

void CVlmGuiScrollArea::OnResize(CVlmGuiResizeEvent& event)
{
    UpdateScrollBars();
    event.Ignore();
}

void CVlmGuiScrollArea::OnShow(CVlmGuiShowEvent& event)
{
    UpdateScrollBars();
    event.Ignore();
}

void CVlmGuiScrollArea::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    // Alt turns the wheel to the horizontal bar. A missing or hidden bar leaves the event to the
    // base class.
    CVlmGuiScrollBar* bar = event.modifiers & VlmGui::MODIFIER_ALT ? m_horizontal : m_vertical;
    if (!bar || !bar->IsVisible())
    {
        CVlmGuiWidget::OnMouseWheel(event);
        return;
    }
    GetContext()->SendEventToWidget(bar, event);
}

// Builds a child widget from a nested description and hands it to the matching setter. A value
// that isn't a description returns false, while a failed creation is logged and returns true.
bool CVlmGuiScrollArea::SetPart(const SVlmGuiProperty& property, const char* what)
{
    static const int32_t kScrollWidget = LookupToken("scrollwidget");
    static const int32_t kViewport = LookupToken("viewportwidget");
    if (!property.value.Holds<SVlmGuiOptimizedDesc>())
    {
        VLM_GUI_ERROR(property, "property has wrong type");
        return false;
    }
    // Bars are created as CVlmGuiScrollBar, which the static_cast below depends on.
    const bool bar = property.tokenId != kScrollWidget && property.tokenId != kViewport;
    CVlmGuiWidget* widget = bar ? CreateGuiPartWidget<CVlmGuiScrollBar>(this, property)
                                : CreateGuiPartWidget<CVlmGuiWidget>(this, property);
    if (!widget)
    {
        VLM_LOG_ERROR("Could not create %s for scrollarea: '%s'", what, GetName().c_str());
        return true;
    }
    if (property.tokenId == kScrollWidget)
        SetScrollWidget(widget);
    else if (property.tokenId == kViewport)
        SetViewportWidget(widget);
    else
        SetScrollBar(property.tokenId == LookupToken("scrollbar_vertical") ? BAR_VERTICAL : BAR_HORIZONTAL,
                     static_cast<CVlmGuiScrollBar*>(widget));
    return true;
}

bool CVlmGuiScrollArea::SetProperty(const SVlmGuiProperty& property)
{
    struct SPart
    {
        int32_t token;
        const char* what;
    };
    static const SPart kParts[] = {
        {LookupToken("scrollwidget"), "scrollwidget"},
        {LookupToken("viewportwidget"), "viewportwidget"},
        {LookupToken("scrollbar_vertical"), "vertical scrollbar"},
        {LookupToken("scrollbar_horizontal"), "horizontal scrollbar"},
    };
    for (const SPart& part : kParts)
        if (property.tokenId == part.token)
            return SetPart(property, part.what);

    static const int32_t kPolicyVertical = LookupToken("scrollbarpolicy_vertical");
    static const int32_t kPolicyHorizontal = LookupToken("scrollbarpolicy_horizontal");
    if (property.tokenId == kPolicyVertical || property.tokenId == kPolicyHorizontal)
    {
        VlmGui::EScrollBarPolicy policy{};
        if (!GetGuiPropertyValue(property, policy))
            return false;
        SetPolicy(property.tokenId == kPolicyVertical ? BAR_VERTICAL : BAR_HORIZONTAL, policy);
        return true;
    }

    static const int32_t kAlignHorizontal = LookupToken("scrollbaralign_horizontal");
    static const int32_t kAlignVertical = LookupToken("scrollbaralign_vertical");
    if (property.tokenId == kAlignHorizontal || property.tokenId == kAlignVertical)
    {
        VlmGui::EAlign align{};
        if (!GetGuiPropertyValue(property, align))
            return false;
        const bool horizontal = property.tokenId == kAlignHorizontal;
        // Each axis takes its own sides only.
        const bool accepted = align == VlmGui::ALIGN_NONE ||
                              (horizontal ? align == VlmGui::ALIGN_TOP || align == VlmGui::ALIGN_BOTTOM
                                          : align == VlmGui::ALIGN_LEFT || align == VlmGui::ALIGN_RIGHT);
        VlmGui::EAlign& held = horizontal ? m_horizontalAlign : m_verticalAlign;
        // A side that belongs to the other axis changes nothing but still returns true, and an
        // unchanged one saves the update.
        if (accepted && held != align)
        {
            held = align;
            UpdateScrollBars();
        }
        return true;
    }

    static const std::pair<int32_t, bool CVlmGuiScrollArea::*> kFlags[] = {
        {LookupToken("autoresizeviewport"), &CVlmGuiScrollArea::m_autoResizeViewport},
        {LookupToken("autoresizescrollarea"), &CVlmGuiScrollArea::m_autoResizeScrollArea},
        {LookupToken("preferscrollwidgetsize"), &CVlmGuiScrollArea::m_preferScrollWidgetSize},
        {LookupToken("draggable"), &CVlmGuiScrollArea::m_draggable},
    };
    // Writes through the member pointer and stops there: unlike an alignment, a flag doesn't
    // trigger UpdateScrollBars and takes effect when the code that reads it next runs.
    for (const auto& [token, flag] : kFlags)
        if (property.tokenId == token)
            return GetGuiPropertyValue(property, this->*flag);
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiScrollArea::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                            SVlmGuiWidgetSettingsList* settings)
{
    static const int32_t kSize = LookupToken("size");
    if (!m_vertical && m_verticalPolicy != VlmGui::SCROLLBAR_ALWAYS_OFF)
        VLM_LOG_ERROR("No vertical scrollbar found for scrollarea '%s'", GetName().c_str());
    if (!m_horizontal && m_horizontalPolicy != VlmGui::SCROLLBAR_ALWAYS_OFF)
        VLM_LOG_ERROR("No horizontal scrollbar found for scrollarea '%s'", GetName().c_str());
    const SPreferredSize* preferred = settings ? FindWidgetSetting<SPreferredSize>(*settings) : nullptr;
    // A preferred size counts when both sides are zero or more and the description gives no `size`
    // of its own.
    if (!description.HasProperty(kSize) && preferred && preferred->width >= 0.0f && preferred->height >= 0.0f)
        Resize({preferred->width, preferred->height}, GetWidgetAnchor(), false, false);
    return true;
}
