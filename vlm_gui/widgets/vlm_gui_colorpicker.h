// CVlmGuiColorPicker (`colorpicker`): edits one colour with alpha through the 23 sub-widgets its
// description supplies: a swatch that opens a colour window with a two-dimensional area, a slider
// whose component seven radio buttons choose, eight number and hex fields and a screen colour
// selector that picks any pixel of the rendered frame. The swatch, area and slider draw from a
// 20-byte constant buffer of the colour and mode at slot 2.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

class CGfxRenderContext;
class CVlmGuiEditbox;
class CVlmGuiIcon;
class CVlmGuiWindow;

class CVlmGuiColorPicker : public CVlmGuiWidget
{
public:
    // The component a field or radio button stands for; the slider's component is the mode.
    enum EColorPicker : int32_t
    {
        Red = 0,
        Green = 1,
        Blue = 2,
        Alpha = 3,
        Hue = 4,
        Saturation = 5,
        Value = 6,
        Hex = 7,
    };
    static constexpr int kModeCount = 7;
    static constexpr int kEditboxCount = 8;

    // The argument of the `oncoloredited` and `oneditingfinished` statements.
    struct SColorEditedCallbackData
    {
        CVlmGuiColorPicker* picker = nullptr;
        CVector4f color;

        friend bool operator==(const SColorEditedCallbackData&, const SColorEditedCallbackData&) = default;
    };

    using EditCallbacks = CVlmCallbackList<void(const SColorEditedCallbackData&)>;
    using ChangeCallbacks = CVlmCallbackList<void(const CVector4f&)>;

    // The constant buffer: red, green, blue, alpha as floats, then the mode as an int.
    static constexpr int32_t kConstantBufferSlot = 2;
    static constexpr uint32_t kConstantBufferBytes = 20;

    explicit CVlmGuiColorPicker(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiColorPicker() override;

    // A user edit while the area or slider is dragged, else a set from outside.
    void SetColor(const CVector4f& color);
    // Open: shown, in popup list 0 and centred on the picker's top-level ancestor. Closed: hidden,
    // out of the list and detached.
    void SetWindowOpen(bool open);

    const CVector4f& GetColor() const { return m_color; }
    EColorPicker GetMode() const { return m_mode; }
    bool IsWindowOpen() const { return m_windowOpen; }
    bool IsDraggingArea() const { return m_draggingArea; }
    bool IsDraggingSlider() const { return m_draggingSlider; }
    bool IsPickingScreen() const { return m_screenFilter != kNoFilter; }
    // True once every sub-widget was found and wired.
    bool IsBound() const { return m_bound; }
    // Null before binding and once the window is gone.
    CVlmGuiWindow* GetWindow() const { return m_window; }
    const SVlmGuiSpriteConstantBuffers& GetConstantBuffers() const { return m_constantBuffers; }
    EditCallbacks& GetColorEditedCallbacks() { return m_colorEditedCallbacks; }
    EditCallbacks& GetEditingFinishedCallbacks() { return m_editingFinishedCallbacks; }
    ChangeCallbacks& GetColorChangedCallbacks() { return m_colorChangedCallbacks; }

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    // "color", as the file reader's colour or as four floats.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    // Binds the sub-widgets; false when one is missing, which the factory reports.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

private:
    static constexpr uint64_t kNoFilter = ~uint64_t(0);

    bool BindSubWidgets();
    void ApplyColor(const CVector4f& color, bool edited);
    void FinishEditing();
    void OnModeSelected(CVlmGuiCheckButton* button);
    void OnEditboxTextEdited(CVlmGuiWidget* widget);
    void OnVisibilityChanged();
    // The area's two components, or the slider's one, from fractions of 0 to 1.
    void OnAreaPicked(float fx, float fy);
    void OnSliderPicked(float f);
    void UpdatePickers();
    void UpdateEditboxes();
    void UpdateConstantBuffer();
    // The press on the screen: the frame's pixel under the mouse becomes the colour.
    void PickScreenPixel(const CVector2f& position);
    bool FilterDrag(CVlmGuiWidget* surface, CVlmGuiEvent& event, bool& dragging, bool twoAxes);
    // Lets go of the filters and the window, once, when the picker is destroyed.
    void OnDestroyed();
    void OnWindowDestroyed();
    bool IsEdited() const { return m_draggingArea || m_draggingSlider; }

    EditCallbacks m_colorEditedCallbacks;
    EditCallbacks m_editingFinishedCallbacks;
    ChangeCallbacks m_colorChangedCallbacks;
    SVlmGuiSpriteConstantBuffers m_constantBuffers;
    CVlmGuiCheckButtonGroup m_modeGroup;
    CVector4f m_color;
    CVector2f m_selectorHome;
    uint64_t m_areaFilter = kNoFilter;
    uint64_t m_buttonFilter = kNoFilter;
    uint64_t m_sliderFilter = kNoFilter;
    uint64_t m_selectorFilter = kNoFilter;
    uint64_t m_screenFilter = kNoFilter;
    EColorPicker m_mode = Red;
    bool m_draggingArea = false;
    bool m_draggingSlider = false;
    bool m_windowOpen = false;
    bool m_bound = false;

    CVlmGuiWindow* m_window = nullptr;
    CVlmGuiPushButton* m_close = nullptr;
    CVlmGuiIcon* m_button = nullptr;
    CVlmGuiIcon* m_area = nullptr;
    CVlmGuiIcon* m_areaPicker = nullptr;
    CVlmGuiIcon* m_slider = nullptr;
    CVlmGuiIcon* m_sliderPicker = nullptr;
    CVlmGuiIcon* m_selector = nullptr;
    // By EColorPicker: the seven components, then the hex field.
    CVlmGuiEditbox* m_editboxes[kEditboxCount] = {};
    // By EColorPicker, Red to Value.
    CVlmGuiCheckButton* m_radios[kModeCount] = {};
};

// Render thread: the colour of the pixel at the position (whole pixels from the top left) of the
// render context's first colour target, or of the current swap chain's back buffer while none is
// bound, alpha 1; (0, 0, 0, 0) when that target is not 8-bit RGBA or cannot be read.
CVector4f ReadScreenPixel(CGfxRenderContext* context, const CVector2f& position);
