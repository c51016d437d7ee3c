// CVlmGuiScrollBar (type `scrollbar`): a value slider made of four part widgets from its description
// (decrement and increment buttons, a slider and the track behind it), stepping by buttons with
// auto-repeat, paging on the track, dragging the slider and wheel steps.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_gui/vlm_gui_basic_timer.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

// Makes the widget of a nested part property (one child description, nothing else) under the owner;
// null when the property holds no description or the factory made nothing of type T.
template <typename T>
T* CreateGuiPartWidget(CVlmGuiWidget* owner, const SVlmGuiProperty& property)
{
    const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
    if (!description)
        return nullptr;
    return owner->GetContext()->GetFactory().CreatePropertyWidget<T>(*description, owner);
}

// A press or a double click: both start what a press starts.
inline bool IsGuiMousePress(int32_t type)
{
    return type == VlmGui::EVENT_MOUSE_PRESS || type == VlmGui::EVENT_MOUSE_DOUBLE_CLICK;
}

class CVlmGuiScrollBar : public CVlmGuiWidget
{
public:
    using ValueCallbacks = CVlmCallbackList<void(CVlmGuiScrollBar*, float)>;

    // The track part's size as created, in the widget settings of the description.
    struct STrackSize
    {
        float width = 0.0f;
        float height = 0.0f;
    };

    // What a held button, a held track or a drag repeats.
    enum EAction : int32_t
    {
        ACTION_NONE = 0,
        ACTION_STEP_UP = 1,
        ACTION_STEP_DOWN = 2,
        ACTION_PAGE_UP = 3,
        ACTION_PAGE_DOWN = 4,
        ACTION_WHEEL_UP = 5,
        ACTION_WHEEL_DOWN = 6,
        ACTION_DRAG = 7,
    };

    static constexpr uint32_t kFirstRepeatMilliseconds = 300;
    static constexpr uint32_t kRepeatMilliseconds = 60;

    explicit CVlmGuiScrollBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiScrollBar() override;

    // Clamped into [min, max]; a change repositions the slider and runs onvaluechanged with the
    // previous value.
    void SetValue(float value);
    // Each re-clamps the value.
    void SetMin(float min);
    void SetMax(float max);
    void SetStep(float step) { m_step = step; }
    void SetPage(float page) { m_page = page; }
    void SetWheelStep(float wheelStep) { m_wheelStep = wheelStep; }
    void SetDirection(VlmGui::EDirection direction) { m_direction = direction; }
    // Places the four parts along the bar; nothing unless all exist.
    void LayoutParts();

    float GetValue() const { return m_value; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    float GetStep() const { return m_step; }
    float GetPage() const { return m_page; }
    float GetWheelStep() const { return m_wheelStep; }
    VlmGui::EDirection GetDirection() const { return m_direction; }
    int32_t GetAction() const { return m_action; }
    CVlmGuiWidget* GetDecButton() const { return m_decButton; }
    CVlmGuiWidget* GetIncButton() const { return m_incButton; }
    CVlmGuiWidget* GetSlider() const { return m_slider; }
    CVlmGuiWidget* GetTrack() const { return m_track; }
    // The slider's anchored position that shows the value, and the value of a slider position, in the
    // bar's own coordinates.
    CVector2f ValueToSliderPosition() const;
    float SliderPositionToValue(const CVector2f& position) const;

    ValueCallbacks onValueChanged;
    ValueCallbacks onChangeStart;
    ValueCallbacks onChangeFinish;

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    void OnTimer(CVlmGuiTimerEvent& event) override;
    bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                               SVlmGuiWidgetSettingsList* settings) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

private:
    enum EPart : int32_t
    {
        PART_DEC = 0,
        PART_INC = 1,
        PART_SLIDER = 2,
        PART_TRACK = 3,
        PART_COUNT = 4,
    };

    void SetRangeEnd(float& end, float value);
    bool HasAllParts() const { return m_decButton && m_incButton && m_slider && m_track; }
    CVlmGuiWidget*& Part(int part);
    float Length(const CVlmGuiWidget* widget) const;
    float FreeTravel() const;
    void PositionSlider();
    void DoAction(int32_t action);
    void StartRepeat(int32_t action);
    void StopRepeat();
    // The value under the pointer of a mouse event given in root space.
    float ValueAtPointer(const CVector2f& rootPosition) const;
    void FilterTrack(CVlmGuiMouseEvent& event);
    void FilterSlider(CVlmGuiMouseEvent& event);
    void MakePart(int part, const SVlmGuiProperty& property, SVlmGuiWidgetSettingsList* settings);

    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 100.0f;
    float m_step = 1.0f;
    float m_page = 10.0f;
    float m_wheelStep = 10.0f;
    float m_trackThickness = 0.0f;
    VlmGui::EDirection m_direction = VlmGui::DIRECTION_HORIZONTAL;
    CVlmGuiWidget* m_decButton = nullptr;
    CVlmGuiWidget* m_incButton = nullptr;
    CVlmGuiWidget* m_slider = nullptr;
    CVlmGuiWidget* m_track = nullptr;
    int32_t m_action = ACTION_NONE;
    float m_target = 0.0f;
    int32_t m_pendingInterval = 0;
    CVlmGuiBasicTimer m_repeatTimer;
};
