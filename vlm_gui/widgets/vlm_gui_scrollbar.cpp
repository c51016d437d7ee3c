/*
 * Keeps a float value within a range and shows it as the place of a slider between two buttons.
 * The parts are built from nested descriptions first, then the properties are set, then
 * ApplyWidgetSettings sizes the bar and lays the parts out. Buttons, track presses, drags and the
 * wheel all end in SetValue, which clamps, moves the slider and tells the listeners. m_action says
 * what the timer or the pointer is doing; m_target holds the pointer's value while paging and the
 * grab offset while dragging.
 */
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

// Halves away from zero.
float Nearest(float value)
{
    // The half takes the value's sign because trunc cuts towards zero: -1.6 becomes trunc(-2.1),
    // which is -2, while adding 0.5 would give trunc(-1.1), which is -1.
    return std::trunc(value < 0.0f ? value - 0.5f : value + 0.5f);
}

// Indexed by EPart, so the order must match that enum and the array in Part().
const char* const kPartNames[] = {"dec_button", "inc_button", "slider", "track"};

} // namespace

CVlmGuiScrollBar::CVlmGuiScrollBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    SetTransparent(false);
}

CVlmGuiScrollBar::~CVlmGuiScrollBar()
{
    // A part taken elsewhere outlives the bar; a destroyed one has already cleared its slot.
    for (int part = 0; part < PART_COUNT; ++part)
    {
        CVlmGuiWidget* widget = Part(part);
        if (!widget)
            continue;
        // The callbacks registered in MakePart capture this bar, so they have to go before it
        // does.
        widget->GetDestroyedCallbacks().RemoveOwner(this);
        widget->RemoveEventFilter(this, kGuiAllFilterHandles);
        if (CVlmGuiButtonBase* button = dynamic_cast<CVlmGuiButtonBase*>(widget))
        {
            button->GetPressedCallbacks().RemoveOwner(this);
            button->GetReleasedCallbacks().RemoveOwner(this);
        }
    }
    m_repeatTimer.Stop();
    onValueChanged.Clear();
    onChangeStart.Clear();
    onChangeFinish.Clear();
}

CVlmGuiWidget*& CVlmGuiScrollBar::Part(int part)
{
    CVlmGuiWidget** parts[] = {&m_decButton, &m_incButton, &m_slider, &m_track};
    return *parts[part];
}

float CVlmGuiScrollBar::Length(const CVlmGuiWidget* widget) const
{
    return widget->GetSize()[m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0];
}

// Room the slider can move in: a 200 long bar with 20 long buttons and a 40 long slider leaves
// 120. It reads three part pointers, so callers check HasAllParts first.
float CVlmGuiScrollBar::FreeTravel() const
{
    return Length(this) - Length(m_decButton) - Length(m_incButton) - Length(m_slider);
}

void CVlmGuiScrollBar::SetValue(float value)
{
    const float clamped = m_min > value ? m_min : std::min(m_max, value);
    // An unchanged value ends here, so a button held at the end of the range does not keep
    // notifying.
    if (clamped == m_value)
        return;
    const float previous = m_value;
    m_value = clamped;
    PositionSlider();
    onValueChanged.Invoke(this, previous);
}

void CVlmGuiScrollBar::SetMin(float min)
{
    SetRangeEnd(m_min, min);
}

void CVlmGuiScrollBar::SetMax(float max)
{
    SetRangeEnd(m_max, max);
}

void CVlmGuiScrollBar::SetRangeEnd(float& end, float value)
{
    if (value == end)
        return;
    end = value;
    // SetValue returns early when the value still fits, yet its share of the range has changed: 50
    // is half of 0 to 100 but a quarter of 0 to 200. Hence the separate PositionSlider call.
    SetValue(m_value);
    PositionSlider();
}

CVector2f CVlmGuiScrollBar::ValueToSliderPosition() const
{
    if (!HasAllParts())
        return {};
    // An empty range counts as its start, which avoids dividing by zero. Otherwise, with a 20 long
    // decrement button and 120 of travel, 25 in 0 to 100 gives 20 + 0.25 * 120 = 50.
    const float t = m_max == m_min ? 0.0f : (m_value - m_min) / (m_max - m_min);
    CVector2f position;
    position[m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0] = Length(m_decButton) + t * FreeTravel();
    return position;
}

float CVlmGuiScrollBar::SliderPositionToValue(const CVector2f& position) const
{
    if (!HasAllParts())
        return 0.0f;
    const float travel = FreeTravel();
    if (travel <= 0.0f)
        return 0.0f;
    const float along = position[m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0];
    // The inverse of ValueToSliderPosition: position 50 gives (50 - 20) / 120 * 100 = 25.
    // Positions beyond the travel give values outside the range; clamping is left to SetValue.
    return (along - Length(m_decButton)) / travel * (m_max - m_min) + m_min;
}

void CVlmGuiScrollBar::PositionSlider()
{
    if (HasAllParts())
        m_slider->SetPosition(ValueToSliderPosition(), m_slider->GetWidgetAnchor(), true);
}

// Only the track is resized; the buttons and the slider keep their lengths. In a 200 long bar with
// 20 long buttons the track starts at 20 and is 160 long.
void CVlmGuiScrollBar::LayoutParts()
{
    if (!HasAllParts())
        return;
    const int along = m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
    const int across = 1 - along;
    m_decButton->Move({0.0f, 0.0f});
    CVector2f incPosition;
    incPosition[along] = Length(this) - Length(m_incButton);
    m_incButton->Move(incPosition);
    CVector2f trackPosition;
    trackPosition[along] = Length(m_decButton);
    // Centres the track across the bar on a whole coordinate: 5 thick in a 20 wide bar gives 7.5,
    // rounded to 8.
    trackPosition[across] = Nearest((GetSize()[across] - m_trackThickness) * 0.5f);
    CVector2f trackSize;
    trackSize[along] = Length(this) - Length(m_decButton) - Length(m_incButton);
    trackSize[across] = m_trackThickness;
    m_track->Move(trackPosition);
    m_track->Resize(trackSize, kGuiAnchorTopLeft, true, false);
    PositionSlider();
}

void CVlmGuiScrollBar::DoAction(int32_t action)
{
    switch (action)
    {
    case ACTION_STEP_UP:
        SetValue(m_value + m_step);
        break;
    case ACTION_STEP_DOWN:
        SetValue(m_value - m_step);
        break;
    // From 10 with a page of 10 and a target of 35, the value goes to 20, then 30, and stays
    // there, since 35 is not above 40.
    case ACTION_PAGE_UP:
        // Pages stop before they would reach or pass the pointer's value.
        if (m_target > m_value + m_page)
            SetValue(m_value + m_page);
        break;
    case ACTION_PAGE_DOWN:
        if (m_value - m_page > m_target)
            SetValue(m_value - m_page);
        break;
    case ACTION_WHEEL_UP:
        SetValue(m_value + m_wheelStep);
        break;
    case ACTION_WHEEL_DOWN:
        SetValue(m_value - m_wheelStep);
        break;
    default:
        break;
    }
}

void CVlmGuiScrollBar::StartRepeat(int32_t action)
{
    m_action = action;
    m_pendingInterval = kRepeatMilliseconds;
    m_repeatTimer.Start(kFirstRepeatMilliseconds, this);
    onChangeStart.Invoke(this, m_value);
    // The first step happens at the press. For a held button only this step lies between the start
    // and finish callbacks; later ones from the timer reach onValueChanged alone.
    DoAction(action);
    onChangeFinish.Invoke(this, m_value);
}

// Also ends a drag, since FilterSlider keeps its state in the same m_action.
void CVlmGuiScrollBar::StopRepeat()
{
    m_action = ACTION_NONE;
    m_repeatTimer.Stop();
}

void CVlmGuiScrollBar::OnTimer(CVlmGuiTimerEvent& event)
{
    if (event.timerId != m_repeatTimer.GetTimerId())
    {
        CVlmGuiWidget::OnTimer(event);
        return;
    }
    // The first tick comes after 300 ms and restarts the timer at 60 ms. Clearing the field makes
    // this happen once, so a held button steps at about 0, 300, 360 and 420 ms.
    if (m_pendingInterval != 0)
    {
        m_repeatTimer.Start(static_cast<uint32_t>(m_pendingInterval), this);
        m_pendingInterval = 0;
    }
    DoAction(m_action);
}

float CVlmGuiScrollBar::ValueAtPointer(const CVector2f& rootPosition) const
{
    // Root space to bar space: with the bar's origin at 100 and a scale of 2, a pointer at 160 is
    // at local 30.
    const CVector2f local = (rootPosition - MapToGlobal({0.0f, 0.0f})) * (1.0f / GetAccumulatedScale());
    return SliderPositionToValue(local);
}

void CVlmGuiScrollBar::FilterTrack(CVlmGuiMouseEvent& event)
{
    const int32_t type = event.GetType();
    if (IsGuiMousePress(type))
    {
        // The target is the value that would put the slider's leading edge at the pointer; the
        // side of the current value it lies on decides the paging direction.
        m_target = ValueAtPointer(event.position);
        if (m_value > m_target)
            m_action = ACTION_PAGE_DOWN;
        else if (m_target > m_value)
            m_action = ACTION_PAGE_UP;
        m_pendingInterval = kRepeatMilliseconds;
        m_repeatTimer.Start(kFirstRepeatMilliseconds, this);
        onChangeStart.Invoke(this, m_value);
        DoAction(m_action);
    }
    else if (type == VlmGui::EVENT_MOUSE_MOVE)
    {
        // While the slider is dragged the target holds the drag's offset, which a pointer passing
        // over the track must not overwrite.
        if (m_action == ACTION_PAGE_UP || m_action == ACTION_PAGE_DOWN)
            m_target = ValueAtPointer(event.position);
    }
    else if (type == VlmGui::EVENT_MOUSE_RELEASE)
    {
        StopRepeat();
        onChangeFinish.Invoke(this, m_value);
    }
}

void CVlmGuiScrollBar::FilterSlider(CVlmGuiMouseEvent& event)
{
    const int32_t type = event.GetType();
    if (IsGuiMousePress(type))
    {
        m_action = ACTION_DRAG;
        // The offset between value and pointer at the grab keeps the slider from jumping: value 40
        // with the pointer at 46 stores -6, and a move to 56 then gives 50.
        m_target = m_value - ValueAtPointer(event.position);
        onChangeStart.Invoke(this, m_value);
    }
    else if (type == VlmGui::EVENT_MOUSE_MOVE)
    {
        if (m_action != ACTION_DRAG)
            return;
        // Snapping counts from 0, not from m_min: with a step of 5, 52 becomes 10.4, then 10, then
        // 50. SetValue clamps afterwards.
        const float value = ValueAtPointer(event.position) + m_target;
        // A step of 0 or less would pin every drag at 0, so such drags are not snapped.
        SetValue(m_step > 0.0f ? Nearest(value / m_step) * m_step : value);
    }
    else if (type == VlmGui::EVENT_MOUSE_RELEASE)
    {
        StopRepeat();
        onChangeFinish.Invoke(this, m_value);
    }
}

bool CVlmGuiScrollBar::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    const int32_t type = event.GetType();
    // The range test relies on the mouse event types lying together in the enum; it is what
    // permits the cast below.
    if (!IsEnabled() || type < VlmGui::EVENT_MOUSE_MOVE || type > VlmGui::EVENT_MOUSE_DOUBLE_CLICK)
        return false;
    CVlmGuiMouseEvent& mouse = static_cast<CVlmGuiMouseEvent&>(event);
    if (widget == m_track && widget)
        FilterTrack(mouse);
    else if (widget == m_slider && widget)
        FilterSlider(mouse);
    return false;
}

void CVlmGuiScrollBar::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    if (event.wheel == 0)
    {
        CVlmGuiWidget::OnMouseWheel(event);
        return;
    }
    onChangeStart.Invoke(this, m_value);
    // A positive wheel lowers the value, and one event is one wheel step whatever its amount: 50
    // becomes 40 with the default step of 10.
    DoAction(event.wheel > 0 ? ACTION_WHEEL_DOWN : ACTION_WHEEL_UP);
    onChangeFinish.Invoke(this, m_value);
    // Taken, so that a scroll area around the bar does not step it a second time.
    event.Accept();
}

void CVlmGuiScrollBar::OnResize(CVlmGuiResizeEvent& event)
{
    LayoutParts();
    CVlmGuiWidget::OnResize(event);
}

bool CVlmGuiScrollBar::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kDirection = LookupToken("direction");
    static const int32_t kMin = LookupToken("min");
    static const int32_t kMax = LookupToken("max");
    static const int32_t kValue = LookupToken("value");
    static const int32_t kStep = LookupToken("step");
    static const int32_t kPage = LookupToken("page");
    static const int32_t kWheelStep = LookupToken("wheelstep");
    const int32_t id = property.tokenId;
    if (id == kDirection)
    {
        VlmGui::EDirection direction{};
        if (!GetGuiPropertyValue(property, direction))
            return false;
        SetDirection(direction);
        return true;
    }
    using TSetter = void (CVlmGuiScrollBar::*)(float);
    // Setters act in the order the properties arrive: with the default maximum of 100, a value of
    // 150 set before a maximum of 200 is cut to 100 and stays there.
    const std::pair<int32_t, TSetter> floats[] = {
        {kMin, &CVlmGuiScrollBar::SetMin},     {kMax, &CVlmGuiScrollBar::SetMax},
        {kValue, &CVlmGuiScrollBar::SetValue}, {kStep, &CVlmGuiScrollBar::SetStep},
        {kPage, &CVlmGuiScrollBar::SetPage},   {kWheelStep, &CVlmGuiScrollBar::SetWheelStep},
    };
    for (const auto& [token, setter] : floats)
    {
        if (id != token)
            continue;
        float value = 0.0f;
        if (!GetGuiPropertyValue(property, value))
            return false;
        (this->*setter)(value);
        return true;
    }
    // The parts are made before the properties, in BeginApplyDescription.
    for (const char* name : kPartNames)
        if (id == LookupToken(name))
            return true;
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiScrollBar::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int32_t kValueChanged = LookupToken("onvaluechanged");
    static const int32_t kChangeStart = LookupToken("onchangestart");
    static const int32_t kChangeFinish = LookupToken("onchangefinish");
    ValueCallbacks* list = callback.tokenId == kValueChanged   ? &onValueChanged
                           : callback.tokenId == kChangeStart  ? &onChangeStart
                           : callback.tokenId == kChangeFinish ? &onChangeFinish
                                                               : nullptr;
    if (!list)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    const SVlmDataStatement statement = callback.statement;
    // The statement is given the bar's value now, not the value the list passes.
    list->Add(this,
              [statement](CVlmGuiScrollBar* bar, float)
              {
                  CVlmDataValue argument;
                  argument.Set(bar->GetValue());
                  RunGuiCallback(bar, argument, statement);
              });
    return true;
}

void CVlmGuiScrollBar::MakePart(int part, const SVlmGuiProperty& property,
                                SVlmGuiWidgetSettingsList* settings)
{
    CVlmGuiWidget*& slot = Part(part);
    if (slot)
    {
        // A part described again replaces the earlier one. The slot is empty while the new one is
        // made, so if that fails HasAllParts is false and the layout methods do nothing.
        CVlmGuiWidget::Destroy(slot);
        slot = nullptr;
    }
    CVlmGuiWidget* widget = CreateGuiPartWidget<CVlmGuiWidget>(this, property);
    if (!widget)
    {
        VLM_LOG_ERROR("Could not create %s for scrollbar: '%s'", kPartNames[part], GetName().c_str());
        return;
    }
    slot = widget;
    // A part destroyed on its own leaves the bar without it.
    widget->GetDestroyedCallbacks().Add(this,
                                        [this, part](CVlmGuiWidget* gone)
                                        {
                                            if (Part(part) == gone)
                                                Part(part) = nullptr;
                                        });
    if (part == PART_DEC || part == PART_INC)
    {
        if (CVlmGuiButtonBase* button = dynamic_cast<CVlmGuiButtonBase*>(widget))
        {
            const int32_t action = part == PART_DEC ? ACTION_STEP_DOWN : ACTION_STEP_UP;
            button->GetPressedCallbacks().Add(this,
                                              [this, action](CVlmGuiButtonBase*) { StartRepeat(action); });
            button->GetReleasedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { StopRepeat(); });
        }
        return;
    }
    widget->AddEventFilter(this);
    if (part == PART_TRACK)
    {
        // Saved as created, since LayoutParts later stretches the track. Both sides are kept
        // because the direction property may not be applied yet.
        if (settings)
            SetWidgetSetting(*settings, STrackSize{widget->GetSize().x, widget->GetSize().y});
        widget->StackUnder(m_slider);
    }
}

bool CVlmGuiScrollBar::BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                             SVlmGuiWidgetSettingsList* settings)
{
    CVlmGuiWidget::BeginApplyDescription(description, settings);
    // Going by part, not by property, fixes the order whatever the description says: the slider is
    // made before the track is stacked under it. Of a part named twice, the last one stays.
    for (int part = 0; part < PART_COUNT; ++part)
    {
        const int32_t id = LookupToken(kPartNames[part]);
        for (const SVlmGuiProperty& property : description.properties)
            if (property.tokenId == id)
                MakePart(part, property, settings);
    }
    return true;
}

bool CVlmGuiScrollBar::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                           SVlmGuiWidgetSettingsList* settings)
{
    static const int32_t kSize = LookupToken("size");
    SVlmGuiWidgetSettingsList local;
    SVlmGuiWidgetSettingsList& list = settings ? *settings : local;
    const bool vertical = m_direction == VlmGui::DIRECTION_VERTICAL;
    if (const STrackSize* track = FindWidgetSetting<STrackSize>(list))
        m_trackThickness = vertical ? track->width : track->height;
    const bool sized = description.HasProperty(kSize);
    if (!sized)
    {
        // The track is not counted: it spans whatever the buttons leave.
        CVector2f sum;
        // Along the bar the lengths add up, across it the largest counts: two 20 by 20 buttons and
        // a 20 by 40 slider make a vertical bar of 20 by 80, which leaves no free travel.
        CVector2f largest;
        for (const CVlmGuiWidget* part : {m_decButton, m_incButton, m_slider})
        {
            if (!part)
                continue;
            sum += part->GetSize();
            largest.x = std::max(largest.x, part->GetSize().x);
            largest.y = std::max(largest.y, part->GetSize().y);
        }
        SetWidgetSetting(list,
                         vertical ? SPreferredSize{largest.x, sum.y} : SPreferredSize{sum.x, largest.y});
    }
    // Comes after the thickness is read above, because the track's size and centring use it.
    LayoutParts();
    const SPreferredSize* preferred = FindWidgetSetting<SPreferredSize>(list);
    if (!sized && preferred && preferred->width >= 0.0f && preferred->height >= 0.0f)
        Resize({preferred->width, preferred->height}, GetWidgetAnchor(), false, false);
    return true;
}
