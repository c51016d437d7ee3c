// Tooltips of the GUI context: the frame's query for the widget under the mouse that wants one, the
// stack of shown tooltips (a widget inside a shown tooltip may open another above it), the pool of
// tooltip widgets made from the GUI files, and the text handlers of formatted text.
#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_placement.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/vlm_gui_widget_services.h"
#include "vlm_input/vlminput.h"
#include "vlm_localize/localize.h"

namespace
{

constexpr const char* kTooltipTextName = "TooltipText";
constexpr const char* kTooltipDelayedTextName = "TooltipTextDelayed";
constexpr const char* kTooltipShortcutTextName = "TooltipTextShortcut";

// The widget of that name: the tooltip widget itself or any descendant. Its text goes through the
// `text` property, so any widget type that takes one can stand in a tooltip.
CVlmGuiWidget* FindTooltipTextWidget(CVlmGuiWidget* tooltip, const char* name)
{
    if (tooltip->GetName() == name)
        return tooltip;
    return tooltip->FindChild<CVlmGuiWidget>(name);
}

// Setting an unchanged text would lay it out again every frame the tooltip shows.
void SetTextIfChanged(CVlmGuiWidget* widget, const CString& text)
{
    if (!widget)
        return;
    static const int kText = LookupToken("text");
    SVlmGuiProperty property;
    property.tokenId = kText;
    property.value.Set(CString());
    if (widget->GetProperty(property) && *property.value.Get<CString>() == text)
        return;
    property.value.Set(text);
    widget->SetProperty(property);
}

bool HasAnyText(const CVlmGuiTooltipText* text)
{
    return text && (!text->text.empty() || !text->delayedText.empty());
}

// The shortcut line of the owner's tooltip; empty without a shortcut binding.
CString GetShortcutTooltipText(const CVlmGuiWidget* owner)
{
    CString modifierText;
    CString keyText;
    if (!owner || owner->GetShortcutId() == 0 ||
        !GetGuiShortcutTexts(owner->GetContext(), owner->GetShortcutId(), modifierText, keyText))
        return CString();
    if (modifierText.empty() && keyText.empty())
        return CString();
    return CVlmGuiContext::FormatShortcutTooltip(modifierText, keyText);
}

// The distance from the point to the rectangle; 0 inside.
float DistanceToRect(const CVector2f& point, const SVlmGuiRect& rect)
{
    const float dx = std::max({rect.x - point.x, 0.0f, point.x - (rect.x + rect.width)});
    const float dy = std::max({rect.y - point.y, 0.0f, point.y - (rect.y + rect.height)});
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// ---- The frame's step

CVlmGuiWidget* CVlmGuiContext::QueryTooltip(SVlmGuiTooltipRequest& request, CVlmGuiWidget* start,
                                            const CVector2f& position)
{
    CVlmHybridArray<CVlmGuiWidget*, 32> under;
    for (const std::vector<CVlmGuiWidget*>& popups : m_popupLists)
        for (CVlmGuiWidget* popup : popups)
            popup->CollectWidgetsAt(under, position, true, false);
    start->CollectWidgetsAt(under, position, true, false);
    for (CVlmGuiWidget* widget : under)
    {
        if (!widget || widget == start)
            continue;
        CVlmGuiTooltipEvent event(position, &request);
        // The widget that kept the event owns the tooltip, also when it bubbled there from a child.
        if (CVlmGuiWidget* taker = SendEvent(start, widget, event))
            return Live(taker);
        if (!widget->IsTransparent())
            return nullptr;
    }
    return nullptr;
}

void CVlmGuiContext::UpdateTooltips()
{
    const CVector2i mouse = m_mouse ? m_mouse->GetPosition() : CVector2i{};
    const CVector2f position(static_cast<float>(mouse.x), static_cast<float>(mouse.y));
    const double now = GetClockTime();
    const float elapsed = static_cast<float>(now - m_lastTooltipUpdate);
    m_lastTooltipUpdate = now;

    const int hovered = FindTooltipAt(position);
    CVlmGuiWidget* start = hovered >= 0 ? m_tooltipStack[hovered].tooltip : m_root;
    const bool hadTop = !m_tooltipStack.empty();
    const int topIndex = static_cast<int>(m_tooltipStack.size()) - 1;
    const STooltipEntry top = hadTop ? m_tooltipStack.back() : STooltipEntry{};

    SVlmGuiTooltipRequest request;
    CVlmGuiWidget* taker = QueryTooltip(request, start, position);
    const void* ownerKey = taker;
    if (!taker && !start->GetWidgetAt(start->MapFromGlobal(position), false, true))
    {
        // Copied: a handler may add or remove handlers.
        const std::vector<SOwnedHandler<TooltipHandler>> handlers = m_tooltipHandlers;
        for (const SOwnedHandler<TooltipHandler>& entry : handlers)
            if (entry.handler(request))
            {
                ownerKey = entry.owner;
                break;
            }
    }

    if (start != m_tooltipProbeWidget)
    {
        m_hoverTime = 0.0f;
        m_closeGraceElapsed = 0.0f;
        m_tooltipProbeWidget = start;
    }
    RecordMouseSample();
    if (request.text)
    {
        // Trimmed in a copy: the text belongs to the widget that gave it.
        CUTF8String text = request.text->text;
        CUTF8String delayed = request.text->delayedText;
        text.Trim();
        delayed.Trim();
        if (text != request.text->text || delayed != request.text->delayedText)
        {
            CVlmPtr<CVlmGuiTooltipText> trimmed(new CVlmGuiTooltipText);
            trimmed->text = text;
            trimmed->delayedText = delayed;
            request.text = trimmed;
        }
    }

    const bool wanted = request.customWidget || HasAnyText(request.text.Get());
    if (!wanted)
    {
        m_hoverTime = 0.0f;
        m_tooltipOwnerKey = nullptr;
    }
    else
    {
        bool immediate = m_tooltipDelay <= 0.0f;
        if (ownerKey != m_tooltipOwnerKey)
            m_hoverTime = 0.0f;
        else if (m_mouseSamples.count > 0)
        {
            // The mouse has rested over the whole ring.
            const int newest = (m_mouseSamples.head + m_mouseSamples.count - 1) % kMouseSampleCount;
            const int next =
                m_mouseSamples.count < kMouseSampleCount ? m_mouseSamples.count : m_mouseSamples.head;
            if (m_mouseSamples.samples[newest] == m_mouseSamples.samples[next])
                immediate = true;
        }
        m_hoverTime += elapsed;
        const bool timed = request.text && request.text->text.empty()
                               ? m_hoverTime >= m_delayedTooltipDelay
                               : m_hoverTime >= m_tooltipDelay || m_hoverTime >= m_delayedTooltipDelay;
        if ((immediate && timed) || !taker)
        {
            const bool keep =
                !m_tooltipStack.empty() &&
                (request.customWidget ? m_tooltipStack.back().tooltip == request.customWidget
                                      : m_tooltipStack.back().tooltip->GetName() == request.widgetName);
            if (keep)
            {
                CloseStaleTooltips(position, taker, elapsed);
                if (m_tooltipStack.empty())
                    PushTooltip(request.customWidget, taker, request.widgetName);
            }
            else
            {
                CloseTooltipsAbove(start);
                PushTooltip(request.customWidget, taker, request.widgetName);
                m_closeGraceElapsed = 0.0f;
            }
        }
        ShowTooltip(request, taker, position);
        m_tooltipOwnerKey = ownerKey;
    }

    if (!hadTop || (hovered == topIndex && top.owner))
        return;
    if (top.owner)
    {
        CloseStaleTooltips(position, taker, elapsed);
        return;
    }
    if (!wanted)
        for (int i = static_cast<int>(m_tooltipStack.size()) - 1; i >= 0; --i)
            if (m_tooltipStack[i].tooltip == top.tooltip && m_tooltipStack[i].owner == top.owner)
            {
                CloseTooltipEntry(i);
                break;
            }
}

// ---- The pool of tooltip widgets

CVlmGuiWidget* CVlmGuiContext::AcquireTooltipWidget(const CString& name)
{
    std::vector<CVlmGuiWidget*>& pool =
        m_tooltipPool.FindOrInsert(m_tooltipPool.HashKey(name), name).first->GetValue();
    if (!pool.empty())
    {
        CVlmGuiWidget* widget = pool.back();
        pool.pop_back();
        return widget;
    }

    CVlmGuiWidget* widget = nullptr;
    if (const SVlmGuiOptimizedDesc* description = m_factory->FindWidgetDesc(nullptr, name.c_str()))
        widget = m_factory->CreateWidget(*description, m_tooltipRoot);
    // compare, not !=: under C++20 clang finds CString's != and the standard one equally good.
    if (!widget && name.compare(kDefaultTooltipWidgetName) != 0)
        if (const SVlmGuiOptimizedDesc* description =
                m_factory->FindWidgetDesc(nullptr, kDefaultTooltipWidgetName))
            widget = m_factory->CreateWidget(*description, m_tooltipRoot);
    if (!widget || !FindTooltipTextWidget(widget, kTooltipTextName))
    {
        VLM_LOG_ERROR("Could not find widget 'DefaultTooltipWidget' with editbox 'TooltipText', default "
                      "tooltips will not work without this");
        CVlmGuiWidget::Destroy(widget);
        return nullptr;
    }
    widget->SetVisible(false);
    m_createdTooltipWidgets.push_back(widget);
    // Tagged with the pool, so that other services removing their own callbacks leave this one.
    widget->GetDestroyedCallbacks().Add(&m_tooltipPool, [this](CVlmGuiWidget* destroyed)
                                        { OnTooltipWidgetDestroyed(destroyed); });
    return widget;
}

void CVlmGuiContext::OnTooltipWidgetDestroyed(CVlmGuiWidget* widget)
{
    const auto created = std::find(m_createdTooltipWidgets.begin(), m_createdTooltipWidgets.end(), widget);
    if (created != m_createdTooltipWidgets.end())
    {
        *created = m_createdTooltipWidgets.back();
        m_createdTooltipWidgets.pop_back();
    }
    TooltipPool::SEntry* entry = m_tooltipPool.Find(widget->GetName());
    if (entry == m_tooltipPool.End())
        return;
    std::vector<CVlmGuiWidget*>& pool = entry->GetValue();
    pool.erase(std::remove(pool.begin(), pool.end(), widget), pool.end());
}

void CVlmGuiContext::ReleaseTooltipWidget(CVlmGuiWidget* widget)
{
    if (!widget)
        return;
    const CString& name = widget->GetName();
    std::vector<CVlmGuiWidget*>& pool =
        m_tooltipPool.FindOrInsert(m_tooltipPool.HashKey(name), name).first->GetValue();
    if (static_cast<int>(pool.size()) >= kTooltipPoolSize)
        CVlmGuiWidget::Destroy(widget);
    else
        pool.push_back(widget);
}

bool CVlmGuiContext::IsCreatedTooltipWidget(const CVlmGuiWidget* widget) const
{
    return std::find(m_createdTooltipWidgets.begin(), m_createdTooltipWidgets.end(), widget) !=
           m_createdTooltipWidgets.end();
}

void CVlmGuiContext::DestroyCreatedTooltipWidgets()
{
    // Each destruction takes the widget out of the list.
    while (!m_createdTooltipWidgets.empty())
    {
        CVlmGuiWidget* widget = m_createdTooltipWidgets.back();
        CVlmGuiWidget::Destroy(widget);
        if (!m_createdTooltipWidgets.empty() && m_createdTooltipWidgets.back() == widget)
            m_createdTooltipWidgets.pop_back();
    }
}

int CVlmGuiContext::GetIdleTooltipCount(const CString& name) const
{
    const TooltipPool::SEntry* entry = m_tooltipPool.Find(name);
    return entry == m_tooltipPool.End() ? 0 : static_cast<int>(entry->GetValue().size());
}

// ---- The stack

void CVlmGuiContext::PushTooltip(CVlmGuiWidget* customWidget, CVlmGuiWidget* owner, const CString& name)
{
    CVlmGuiWidget* tooltip = nullptr;
    if (!m_tooltipStack.empty() && m_tooltipStack.back().owner == owner)
    {
        STooltipEntry& top = m_tooltipStack.back();
        if (customWidget)
        {
            if (top.tooltip != customWidget)
            {
                CVlmGuiWidget* old = top.tooltip;
                top.tooltip = customWidget;
                HideTooltip(old);
            }
            return;
        }
        if (IsCreatedTooltipWidget(top.tooltip))
            return;
        HideTooltip(top.tooltip);
        tooltip = AcquireTooltipWidget(name);
    }
    else if (customWidget)
    {
        if (IsPendingDeletion(customWidget))
            return;
        tooltip = customWidget;
    }
    else
    {
        tooltip = AcquireTooltipWidget(name);
    }
    if (!tooltip)
        return;
    m_tooltipStack.push_back({tooltip, owner});
    m_tooltipShownListeners.Invoke(tooltip, static_cast<int>(m_tooltipStack.size()) - 1);
}

void CVlmGuiContext::ShowTooltip(SVlmGuiTooltipRequest& request, CVlmGuiWidget* owner,
                                 const CVector2f& position)
{
    if (m_tooltipStack.empty() || m_tooltipStack.back().owner != owner)
        return;
    CVlmGuiWidget* tooltip = m_tooltipStack.back().tooltip;
    if (tooltip->GetParent() != m_tooltipRoot)
        tooltip->SetParent(m_tooltipRoot);

    if (const CVlmGuiTooltipText* text = request.text.Get())
    {
        CVlmGuiWidget* main = FindTooltipTextWidget(tooltip, kTooltipTextName);
        if (!text->text.empty())
            SetTextIfChanged(main, text->text);
        if (CVlmGuiWidget* delayed = FindTooltipTextWidget(tooltip, kTooltipDelayedTextName))
        {
            if (text->text.empty())
                SetTextIfChanged(main, CString());
            const bool showDelayed = m_hoverTime > m_delayedTooltipDelay && !text->delayedText.empty();
            SetTextIfChanged(delayed, showDelayed ? CString(text->delayedText) : CString());
        }
    }
    if (CVlmGuiWidget* shortcut = FindTooltipTextWidget(tooltip, kTooltipShortcutTextName))
        SetTextIfChanged(shortcut, GetShortcutTooltipText(owner));

    const SVlmGuiTooltipPlacement placement{tooltip, &request, position, m_defaultTooltipOffset};
    if (request.callback && !request.callback->placement.empty())
        request.callback->placement(placement, request.callback.Get());
    else
        PositionTooltip(placement, request.callback.Get());
    tooltip->SetVisible(true);
}

void CVlmGuiContext::HideTooltip(CVlmGuiWidget* tooltip)
{
    if (!tooltip)
        return;
    m_tooltipHiddenListeners.Invoke(tooltip);
    tooltip->SetParent(nullptr);
    tooltip->SetVisible(false);
    if (IsCreatedTooltipWidget(tooltip))
        ReleaseTooltipWidget(tooltip);
}

void CVlmGuiContext::CloseTooltipEntry(int index)
{
    CVlmGuiWidget* tooltip = m_tooltipStack[index].tooltip;
    m_tooltipStack.erase(m_tooltipStack.begin() + index);
    HideTooltip(tooltip);
}

void CVlmGuiContext::CloseTooltipsAbove(CVlmGuiWidget* widget)
{
    int keep = 0;
    for (int i = static_cast<int>(m_tooltipStack.size()) - 1; i >= 0; --i)
        if (m_tooltipStack[i].tooltip == widget)
        {
            keep = i + 1;
            break;
        }
    while (static_cast<int>(m_tooltipStack.size()) > keep)
        CloseTooltipEntry(static_cast<int>(m_tooltipStack.size()) - 1);
    m_closeGraceElapsed = 0.0f;
}

void CVlmGuiContext::CloseStaleTooltips(const CVector2f& position, CVlmGuiWidget* currentOwner, float elapsed)
{
    while (!m_tooltipStack.empty())
    {
        const STooltipEntry entry = m_tooltipStack.back();
        if (!entry.owner || entry.owner->IsVisible())
        {
            if (entry.owner == currentOwner)
                return;
            if (entry.tooltip->GetWidgetAt(entry.tooltip->MapFromGlobal(position), false, true))
                return;
            if (IsMouseApproaching(entry.tooltip))
            {
                m_closeGraceElapsed = 0.0f;
                return;
            }
            if (m_tooltipCloseGrace > m_closeGraceElapsed)
            {
                m_closeGraceElapsed += elapsed;
                return;
            }
        }
        if (m_tooltipStack.size() == 1 && entry.owner == currentOwner)
            return;
        CloseTooltipEntry(static_cast<int>(m_tooltipStack.size()) - 1);
    }
}

void CVlmGuiContext::RemoveTooltipsOf(CVlmGuiWidget* widget)
{
    // From the top; hiding may destroy a pooled widget, which comes back here for its own entries.
    for (int i = static_cast<int>(m_tooltipStack.size()) - 1; i >= 0; --i)
    {
        if (i >= static_cast<int>(m_tooltipStack.size()))
            continue;
        if (m_tooltipStack[i].tooltip == widget || m_tooltipStack[i].owner == widget)
            CloseTooltipEntry(i);
    }
}

int CVlmGuiContext::FindTooltipAt(const CVector2f& position) const
{
    for (int i = static_cast<int>(m_tooltipStack.size()) - 1; i >= 0; --i)
    {
        CVlmGuiWidget* tooltip = m_tooltipStack[i].tooltip;
        if (!tooltip->IsTransparent() && tooltip->HitTest(tooltip->MapFromGlobal(position)))
            return i;
    }
    return -1;
}

// ---- Mouse samples

void CVlmGuiContext::RecordMouseSample()
{
    const CVector2i mouse = m_mouse ? m_mouse->GetPosition() : CVector2i{};
    const CVector2f sample(static_cast<float>(mouse.x), static_cast<float>(mouse.y));
    SMouseSamples& ring = m_mouseSamples;
    if (ring.count < kMouseSampleCount)
    {
        ring.samples[ring.count++] = sample;
        return;
    }
    ring.samples[ring.head] = sample;
    ring.head = (ring.head + 1) % kMouseSampleCount;
}

bool CVlmGuiContext::IsMouseApproaching(const CVlmGuiWidget* tooltip) const
{
    const SMouseSamples& ring = m_mouseSamples;
    if (kMouseSampleCount < 2)
        return false;
    if (ring.count < kMouseSampleCount)
        return true;
    const CVector2f oldest = ring.samples[ring.head];
    const CVector2f newest = ring.samples[(ring.head + kMouseSampleCount - 1) % kMouseSampleCount];
    CVector2f sum;
    for (int i = 1; i < kMouseSampleCount; ++i)
        sum = sum + ring.samples[(ring.head + i) % kMouseSampleCount];
    const CVector2f average = sum * (1.0f / (kMouseSampleCount - 1));
    const CVector2f predicted = newest + (average - oldest);
    const SVlmGuiRect rect = tooltip->GetGlobalRect();
    return DistanceToRect(oldest, rect) > DistanceToRect(predicted, rect);
}

// ---- Handlers

void CVlmGuiContext::AddTooltipHandler(const void* owner, const TooltipHandler& handler)
{
    m_tooltipHandlers.push_back({owner, handler});
}

void CVlmGuiContext::RemoveTooltipHandlers(const void* owner)
{
    std::erase_if(m_tooltipHandlers, [owner](const auto& entry) { return entry.owner == owner; });
}

CString CVlmGuiContext::FormatShortcutTooltip(const CString& modifierText, const CString& keyText)
{
    SLocalizeArgument arguments[2];
    arguments[0].type = LOCALIZE_ARGUMENT_STRING;
    arguments[0].name = "MODS";
    arguments[0].text = modifierText;
    arguments[1].type = LOCALIZE_ARGUMENT_STRING;
    arguments[1].name = "SHORTCUT";
    arguments[1].text = keyText;
    return Localize("VLM_TOOLTIP_SHORTCUT", arguments, 2, 0);
}

void CVlmGuiContext::AddTextClickHandler(const TextClickHandler& handler, const void* owner)
{
    m_textClickHandlers.push_back({owner, handler});
}

void CVlmGuiContext::AddTextTooltipHandler(const TextTooltipHandler& handler, const void* owner)
{
    m_textTooltipHandlers.push_back({owner, handler});
}

void CVlmGuiContext::RemoveTextHandlers(const void* owner)
{
    const auto owned = [owner](const auto& entry) { return entry.owner == owner; };
    std::erase_if(m_textClickHandlers, owned);
    std::erase_if(m_textTooltipHandlers, owned);
}

bool CVlmGuiContext::RunTextClickHandlers(CVlmGuiWidget* widget, const CString& value) const
{
    for (const SOwnedHandler<TextClickHandler>& entry : m_textClickHandlers)
        if (entry.handler(widget, value))
            return true;
    return false;
}

bool CVlmGuiContext::RunTextTooltipHandlers(CVlmGuiWidget* widget, CVlmGuiTooltipEvent& event,
                                            const CString& value) const
{
    for (const SOwnedHandler<TextTooltipHandler>& entry : m_textTooltipHandlers)
        if (entry.handler(widget, event, value))
            return true;
    return false;
}
