/*
 * Holds one RGBA colour and a mode, and keeps a set of sub-widgets, found by name, in step with
 * them. Nothing is wired until BindSubWidgets has found every sub-widget; most handlers do nothing
 * while m_bound is false. Mouse input arrives in Filter, which tells its sources apart by filter
 * handle; typed text arrives through the edit boxes' callbacks. Both become a changed copy of the
 * colour handed to ApplyColor, which stores it, runs the callbacks, then refreshes markers, fields
 * and the constant buffer. Buffer updates and screen reads run as render context tasks, and only
 * the screen read is waited for.
 */
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "vlm_core/parser/color_hsv.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_color.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/gfx_texture_saver.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_window.h"
#include "vlm_input/vlminput.h"

namespace
{

using EColorPicker = CVlmGuiColorPicker::EColorPicker;

constexpr uint32_t kCentreAnchor = kGuiAnchorHCenter | kGuiAnchorVCenter;
// The colour window and the travelling selector use different popup lists, so each is added and
// removed without touching the other's list.
constexpr int kPopupList = 0;
constexpr int kSelectorPopupList = 1;

// By EColorPicker; the radio buttons use the first seven.
constexpr const char* kComponentNames[CVlmGuiColorPicker::kEditboxCount] = {
    "red", "green", "blue", "alpha", "hue", "saturation", "value", "hex"};
// The order in which the radio buttons join the mode group.
constexpr EColorPicker kGroupOrder[CVlmGuiColorPicker::kModeCount] = {
    CVlmGuiColorPicker::Hue,  CVlmGuiColorPicker::Saturation, CVlmGuiColorPicker::Value,
    CVlmGuiColorPicker::Red,  CVlmGuiColorPicker::Green,      CVlmGuiColorPicker::Blue,
    CVlmGuiColorPicker::Alpha};

// What the constant buffer holds, byte for byte.
struct SPickerConstants
{
    float color[4];
    int32_t mode;
};
// The create and update calls copy kConstantBufferBytes from this struct: four floats and one int,
// 16 + 4 = 20. A new field or padding must fail here instead of making the copy too short or too
// long.
static_assert(sizeof(SPickerConstants) == CVlmGuiColorPicker::kConstantBufferBytes);

SPickerConstants PackConstants(const CVector4f& color, EColorPicker mode)
{
    return {{color.x, color.y, color.z, color.w}, static_cast<int32_t>(mode)};
}

// The argument order matters for a NaN: std::max keeps its first argument when the comparison
// fails, so a NaN comes out as 0.
float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// All three are fractions, the hue too: 0.5 is half way round the circle, not a number of degrees.
// UpdateEditboxes and OnEditboxTextEdited do the scaling to 359 and 100.
struct SHsv
{
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
};

SHsv ToHsv(const CVector4f& color)
{
    SHsv hsv;
    RgbToHsv(color.x, color.y, color.z, hsv.h, hsv.s, hsv.v);
    return hsv;
}

// Writes x, y and z only, so the alpha survives a trip through HSV.
void FromHsv(const SHsv& hsv, CVector4f& color)
{
    HsvToRgb(hsv.h, hsv.s, hsv.v, color.x, color.y, color.z);
}

// The colour's value of a component, 0 to 1.
float Component(const CVector4f& color, EColorPicker component)
{
    switch (component)
    {
    case CVlmGuiColorPicker::Red:
        return color.x;
    case CVlmGuiColorPicker::Green:
        return color.y;
    case CVlmGuiColorPicker::Blue:
        return color.z;
    case CVlmGuiColorPicker::Alpha:
        return color.w;
    case CVlmGuiColorPicker::Hue:
        return ToHsv(color).h;
    case CVlmGuiColorPicker::Saturation:
        return ToHsv(color).s;
    case CVlmGuiColorPicker::Value:
        return ToHsv(color).v;
    default:
        return 0.0f;
    }
}

// Sets the components in order; the HSV ones go through one conversion there and back.
void SetComponents(CVector4f& color, std::initializer_list<std::pair<EColorPicker, float>> values)
{
    // Taken once, before any value is set. Setting saturation and value in two separate calls
    // would pass through RGB in between, where a value of 0 is plain black and the hue and
    // saturation are lost. It also means that RGB values given together with HSV ones would be
    // overwritten at the end; the callers pass one kind per call.
    SHsv hsv = ToHsv(color);
    bool throughHsv = false;
    for (const auto& [component, value] : values)
    {
        switch (component)
        {
        case CVlmGuiColorPicker::Red:
            color.x = value;
            break;
        case CVlmGuiColorPicker::Green:
            color.y = value;
            break;
        case CVlmGuiColorPicker::Blue:
            color.z = value;
            break;
        case CVlmGuiColorPicker::Alpha:
            color.w = value;
            break;
        case CVlmGuiColorPicker::Hue:
            hsv.h = value, throughHsv = true;
            break;
        case CVlmGuiColorPicker::Saturation:
            hsv.s = value, throughHsv = true;
            break;
        case CVlmGuiColorPicker::Value:
            hsv.v = value, throughHsv = true;
            break;
        default:
            break;
        }
    }
    // Pure RGB or alpha changes skip the conversion, so the other components keep their exact bits
    // instead of picking up rounding.
    if (throughHsv)
        FromHsv(hsv, color);
}

// The components of the area's x and y axes in a mode; the alpha mode has no area.
struct SAreaAxes
{
    EColorPicker x;
    EColorPicker y;
};

// In each of the six area modes the axes are the two other components of the same triple, RGB or
// HSV, while the slider holds the third. For alpha and hex it returns false and leaves axes as it
// was.
bool GetAreaAxes(EColorPicker mode, SAreaAxes& axes)
{
    switch (mode)
    {
    case CVlmGuiColorPicker::Red:
        axes = {CVlmGuiColorPicker::Blue, CVlmGuiColorPicker::Green};
        return true;
    case CVlmGuiColorPicker::Green:
        axes = {CVlmGuiColorPicker::Blue, CVlmGuiColorPicker::Red};
        return true;
    case CVlmGuiColorPicker::Blue:
        axes = {CVlmGuiColorPicker::Red, CVlmGuiColorPicker::Green};
        return true;
    case CVlmGuiColorPicker::Hue:
        axes = {CVlmGuiColorPicker::Saturation, CVlmGuiColorPicker::Value};
        return true;
    case CVlmGuiColorPicker::Saturation:
        axes = {CVlmGuiColorPicker::Hue, CVlmGuiColorPicker::Value};
        return true;
    case CVlmGuiColorPicker::Value:
        axes = {CVlmGuiColorPicker::Hue, CVlmGuiColorPicker::Saturation};
        return true;
    default:
        return false;
    }
}

// The tag is the EColorPicker that BindSubWidgets stores on each radio button and edit box, so
// that one handler can serve them all. A null widget gives null, which lets callers pass on a
// failed cast.
const EColorPicker* GetTag(const CVlmGuiWidget* widget)
{
    return widget ? widget->GetExtensionData().Find<EColorPicker>() : nullptr;
}

// Cuts the fraction off rather than rounding: a component of 0.5 on the 255 scale is 127.5 and
// reads "127". The longest int, with its sign and terminator, takes 12 of the 16 bytes.
CString IntegerText(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return CString(text);
}

// The leading decimal integer (blanks, a sign, digits); 0 without digits.
long LeadingInteger(const CString& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Root-space mouse position of a move or press; an enter carries none, so the device's is taken.
bool GetMousePosition(CVlmGuiContext* context, CVlmGuiEvent& event, CVector2f& position)
{
    // The range test relies on the mouse events from move to double click having consecutive type
    // values. Only for those is the cast to CVlmGuiMouseEvent below made; an enter falls through
    // to the device, and without a mouse the result is false and position stays unset.
    const int32_t type = event.GetType();
    if (type >= VlmGui::EVENT_MOUSE_MOVE && type <= VlmGui::EVENT_MOUSE_DOUBLE_CLICK)
    {
        position = static_cast<CVlmGuiMouseEvent&>(event).position;
        return true;
    }
    CMouse* mouse = context->GetMouse();
    if (!mouse)
        return false;
    const CVector2i pixel = mouse->GetPosition();
    position = {static_cast<float>(pixel.x), static_cast<float>(pixel.y)};
    return true;
}

// Keeps the point's place in the parent, whatever the widget's anchors.
void CentreOn(CVlmGuiWidget& widget, const CVector2f& point)
{
    // Subtracting the centre anchor's offset for the widget's size puts the middle of the widget,
    // not its corner, on the point.
    widget.Move(point - GetGuiAnchorOffset(kCentreAnchor, widget.GetSize()));
}

} // namespace

// Clean-up hangs on the destroyed callback instead of the destructor, because it still needs the
// context and the other widgets. Sub-widgets are looked up later, in BindSubWidgets.
CVlmGuiColorPicker::CVlmGuiColorPicker(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { OnDestroyed(); });
}

// OnDestroyed already let go of everything outside the picker.
CVlmGuiColorPicker::~CVlmGuiColorPicker()
{
    m_colorEditedCallbacks.Clear();
    m_editingFinishedCallbacks.Clear();
    m_colorChangedCallbacks.Clear();
}

void CVlmGuiColorPicker::OnDestroyed()
{
    CVlmGuiContext* context = GetContext();
    // This filter exists only while a screen pixel is being picked. Left behind, it would go on
    // sending events to a picker that is gone.
    if (m_screenFilter != kNoFilter)
        context->RemoveGlobalEventFilter(this, m_screenFilter);
    m_screenFilter = kNoFilter;
    // Each pointer is tested because binding may have failed half way or the window may have taken
    // the widget with it. Removing by the all-handles value spares tracking which of the stored
    // handles are current.
    for (CVlmGuiIcon* icon : {m_area, m_button, m_slider, m_selector})
        if (icon)
            context->RemoveEventFilter(icon, this, kGuiAllFilterHandles);
    GetVisibilityCallbacks().RemoveOwner(this);
    // An open window belongs to the picker's top-level ancestor, which may be what is being
    // destroyed and may have taken the window already; a closed one belongs to nobody else.
    if (CVlmGuiWindow* window = m_window)
    {
        // Unsubscribed and cleared before Destroy, so that destroying the window does not come
        // back into OnWindowDestroyed while the picker itself is being torn down.
        window->GetDestroyedCallbacks().RemoveOwner(this);
        m_window = nullptr;
        CVlmGuiWidget::Destroy(window);
    }
    m_bound = false;
    m_constantBuffers.entries.Clear();
}

// Clears just the pointers to widgets under the window. A swatch or other widget elsewhere keeps
// its pointer, because OnDestroyed still has to take the picker's filter off it.
void CVlmGuiColorPicker::OnWindowDestroyed()
{
    // The sub-widgets inside the window go with it, and the picker reacts to nothing from now on.
    CVlmGuiWindow* window = m_window;
    auto forget = [window](auto*& widget)
    {
        if (widget && widget->IsDescendantOf(window, true))
            widget = nullptr;
    };
    forget(m_close);
    forget(m_button);
    forget(m_area);
    forget(m_areaPicker);
    forget(m_slider);
    forget(m_sliderPicker);
    forget(m_selector);
    for (CVlmGuiEditbox*& editbox : m_editboxes)
        forget(editbox);
    for (CVlmGuiCheckButton*& radio : m_radios)
        forget(radio);
    m_window = nullptr;
    m_bound = false;
    m_windowOpen = false;
}

// Works before binding as well: the colour is then only stored and announced, and BindSubWidgets
// shows it later. A value of another type is logged and leaves the colour alone.
bool CVlmGuiColorPicker::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kColor = LookupToken("color");
    if (property.tokenId != kColor)
        return CVlmGuiWidget::SetProperty(property);
    if (const CColor* color = property.value.Get<CColor>())
        SetColor(CVector4f(color->r, color->g, color->b, color->a));
    else if (const CVector4f* vector = property.value.Get<CVector4f>())
        SetColor(*vector);
    else
    {
        LogGuiPropertyWrongType(property);
        return false;
    }
    return true;
}

bool CVlmGuiColorPicker::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int32_t kColorChanged = LookupToken("oncolorchanged");
    static const int32_t kColorEdited = LookupToken("oncoloredited");
    static const int32_t kEditingFinished = LookupToken("oneditingfinished");
    // Copied, and captured by value below, since the callbacks run long after the reference to the
    // parsed property has ended.
    const SVlmDataStatement statement = callback.statement;
    if (callback.tokenId == kColorChanged)
    {
        m_colorChangedCallbacks.Add(this,
                                    [this, statement](const CVector4f& color)
                                    {
                                        CVlmDataValue argument;
                                        argument.Set(color);
                                        RunGuiCallback(this, argument, statement);
                                    });
        return true;
    }
    if (callback.tokenId != kColorEdited && callback.tokenId != kEditingFinished)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    EditCallbacks& list =
        callback.tokenId == kColorEdited ? m_colorEditedCallbacks : m_editingFinishedCallbacks;
    list.Add(this,
             [this, statement](const SColorEditedCallbackData& data)
             {
                 CVlmDataValue argument;
                 argument.Set(data);
                 RunGuiCallback(this, argument, statement);
             });
    return true;
}

// Binding goes first, so that anything the base call sets on the picker meets sub-widgets that are
// already wired. The settings are applied after a failed bind too; the result speaks only for the
// binding.
bool CVlmGuiColorPicker::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                             SVlmGuiWidgetSettingsList* settings)
{
    const bool bound = BindSubWidgets();
    CVlmGuiWidget::ApplyWidgetSettings(description, settings);
    return bound;
}

// Runs its wiring once; after success further calls return at once. The steps depend on their
// order: find, remember and tag, subscribe, set m_bound, close the window, create the buffer, and
// only then choose the mode and fill the widgets.
bool CVlmGuiColorPicker::BindSubWidgets()
{
    if (m_bound)
        return true;
    // Every lookup runs, so that the pointers found stay even when one is missing.
    bool found = true;
    // The widget type to search for comes from the member pointer passed in, so a child with the
    // right name but declared as another class in the header needs no extra code here.
    auto find = [this, &found](auto*& widget, const CString& name)
    {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(widget)>>;
        widget = FindChild<T>(name);
        found = found && widget;
    };
    find(m_window, "colorpicker_window");
    find(m_close, "colorpicker_close");
    find(m_button, "colorpicker_button");
    find(m_area, "color_area");
    find(m_areaPicker, "color_area_picker");
    find(m_slider, "color_slider");
    find(m_sliderPicker, "color_slider_picker");
    find(m_selector, "color_selector");
    // Names are built from the component table: index 4 gives "editbox_color_hue" and, below,
    // "radio_color_hue". Hex, index 7, has a field but no radio button.
    for (int i = 0; i < kEditboxCount; ++i)
        find(m_editboxes[i], CString("editbox_color_") + kComponentNames[i]);
    for (int i = 0; i < kModeCount; ++i)
        find(m_radios[i], CString("radio_color_") + kComponentNames[i]);
    // Leaves before any filter or callback is added, so a later attempt starts over without wiring
    // anything twice.
    if (!found)
        return false;

    // Screen picking drags the selector about, and this is where it is put back afterwards.
    m_selectorHome = m_selector->GetAnchoredPosition();
    m_areaFilter = m_area->AddEventFilter(this);
    m_buttonFilter = m_button->AddEventFilter(this);
    m_sliderFilter = m_slider->AddEventFilter(this);
    m_selectorFilter = m_selector->AddEventFilter(this);
    for (int i = 0; i < kModeCount; ++i)
        m_radios[i]->GetExtensionData().Set(static_cast<EColorPicker>(i));
    for (int i = 0; i < kEditboxCount; ++i)
    {
        m_editboxes[i]->GetExtensionData().Set(static_cast<EColorPicker>(i));
        m_editboxes[i]->GetEditedCallbacks().Add(this,
                                                 [this](CVlmGuiWidget* box) { OnEditboxTextEdited(box); });
    }
    // The order concerns only the group. The radios themselves stay indexed by EColorPicker, so
    // each entry is used directly as an index.
    for (EColorPicker mode : kGroupOrder)
        m_modeGroup.Add(m_radios[mode]);
    GetVisibilityCallbacks().Add(this, [this](CVlmGuiWidget*) { OnVisibilityChanged(); });
    m_close->GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { SetWindowOpen(false); });
    m_window->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { OnWindowDestroyed(); });
    // Must be set before SetWindowOpen below, which does nothing on an unbound picker.
    m_bound = true;

    // The picker takes on the size of its swatch, the part that stays visible once the window is
    // closed.
    Resize(m_button->GetSize(), GetWidgetAnchor(), false, false);
    // Closing detaches the window from its parent, so it has to follow the lookups by name:
    // afterwards the window is no longer below the picker.
    SetWindowOpen(false);

    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        // The buffer starts with the current colour and mode, so the icons have valid contents
        // before the first update. Without a graphics context or buffer the entry list stays empty
        // and UpdateConstantBuffer returns early.
        const SPickerConstants constants = PackConstants(m_color, m_mode);
        CVlmPtr<CGfxConstantBuffer> buffer =
            gfx->CreateConstantBuffer({kConstantBufferBytes, 0, 1}, &constants, kConstantBufferBytes);
        if (buffer)
        {
            m_constantBuffers.entries.Add({buffer, kConstantBufferSlot});
            SVlmGuiProperty property;
            property.tokenId = LookupToken("constantbuffers");
            property.value.Set(m_constantBuffers);
            for (CVlmGuiIcon* icon : {m_area, m_slider, m_button})
                icon->SetProperty(property);
        }
    }

    // Subscribed only after every radio has joined, so that joining the group cannot change the
    // mode.
    m_modeGroup.GetCheckedCallbacks().Add(this,
                                          [this](CVlmGuiCheckButton* button) { OnModeSelected(button); });
    CVlmGuiCheckButton* hue = m_radios[Hue];
    // A hue radio checked by the description joined the group checked, so no toggle would tell
    // the picker: it selects the mode itself.
    if (hue->IsChecked())
        OnModeSelected(hue);
    else
        hue->SetChecked(true);
    // ApplyColor skips a colour equal to the stored one, so a picker that keeps its first colour
    // would otherwise never have its fields filled.
    UpdatePickers();
    UpdateEditboxes();
    return true;
}

void CVlmGuiColorPicker::SetColor(const CVector4f& color)
{
    ApplyColor(color, IsEdited());
}

// Every colour change ends here. The equality test ends the loop when a callback sets the same
// colour again. The colour is stored before the callbacks run, so GetColor already gives the new
// one inside them; if a callback sets yet another colour, the nested call finishes first and the
// refresh below reads m_color, so the latest one is shown.
void CVlmGuiColorPicker::ApplyColor(const CVector4f& color, bool edited)
{
    if (color == m_color)
        return;
    m_color = color;
    m_colorChangedCallbacks.Invoke(m_color);
    if (edited)
        m_colorEditedCallbacks.Invoke(SColorEditedCallbackData{this, m_color});
    if (!m_bound)
        return;
    UpdatePickers();
    UpdateEditboxes();
    UpdateConstantBuffer();
}

// Marks the end of an interaction, not a change: pressing and releasing on the area without moving
// runs these callbacks with the colour as it was.
void CVlmGuiColorPicker::FinishEditing()
{
    m_editingFinishedCallbacks.Invoke(SColorEditedCallbackData{this, m_color});
}

// Changes which component the slider stands for and leaves the colour alone. The fields show all
// components in any mode, so only the markers and the buffer need refreshing.
void CVlmGuiColorPicker::OnModeSelected(CVlmGuiCheckButton* button)
{
    const EColorPicker* tag = GetTag(button);
    if (!tag)
        return;
    m_mode = *tag;
    UpdatePickers();
    UpdateConstantBuffer();
}

void CVlmGuiColorPicker::UpdatePickers()
{
    if (!m_bound)
        return;
    // The y axis points down while its component grows upwards, hence 1 minus the fraction. In hue
    // mode on a 200 by 100 area, saturation 0.25 and value 0.75 put the marker at (50, 25). Alpha
    // mode has no axes, so the area marker stays where it was.
    SAreaAxes axes;
    if (GetAreaAxes(m_mode, axes))
    {
        const CVector2f& size = m_area->GetSize();
        const CVector2f point(Component(m_color, axes.x) * size.x,
                              (1.0f - Component(m_color, axes.y)) * size.y);
        m_areaPicker->SetPosition(point, m_areaPicker->GetWidgetAnchor(), false);
    }
    // The slider is flipped in the same way: alpha 0.25 on a slider 200 high puts its marker at y
    // 150.
    const float f = Component(m_color, m_mode);
    m_sliderPicker->SetPosition(CVector2f(0.0f, (1.0f - f) * m_slider->GetSize().y),
                                m_sliderPicker->GetWidgetAnchor(), false);
}

void CVlmGuiColorPicker::UpdateEditboxes()
{
    if (!m_bound)
        return;
    const SHsv hsv = ToHsv(m_color);
    // Must follow the order of EColorPicker, Red to Value, since the index picks the field. Hue
    // ends at 359 so that a full turn does not read 360: 0.5 gives 179.5, shown as "179", and a
    // saturation of 0.25 shows "25". OnEditboxTextEdited divides by the same scales.
    const float values[kModeCount] = {m_color.x * 255.0f, m_color.y * 255.0f, m_color.z * 255.0f,
                                      m_color.w * 255.0f, hsv.h * 359.0f,     hsv.s * 100.0f,
                                      hsv.v * 100.0f};
    for (int i = 0; i < kModeCount; ++i)
        m_editboxes[i]->SetText(IntegerText(values[i]));
    m_editboxes[Hex]->SetText(ColorToHexString(CColor{m_color.x, m_color.y, m_color.z, m_color.w}));
}

void CVlmGuiColorPicker::UpdateConstantBuffer()
{
    if (m_constantBuffers.entries.IsEmpty())
        return;
    // The job holds its own bytes and buffer: the picker may be gone when it runs.
    const SPickerConstants constants = PackConstants(m_color, m_mode);
    const CVlmPtr<CGfxConstantBuffer> buffer = m_constantBuffers.entries[0].buffer;
    PostRenderContextTask(
        [constants, buffer](CGfxRenderContext* context)
        {
            if (context)
                context->GetBackEnd()->UpdateConstantBuffer(buffer.Get(), &constants, kConstantBufferBytes);
        });
}

void CVlmGuiColorPicker::OnAreaPicked(float fx, float fy)
{
    SAreaAxes axes;
    if (!GetAreaAxes(m_mode, axes))
        return;
    CVector4f color = m_color;
    // Both axes go in one call, so there is one conversion and one round of callbacks per pick. In
    // hue mode, fractions 0.25 and 0.75 become saturation and value, with the hue taken from the
    // current colour.
    SetComponents(color, {{axes.x, fx}, {axes.y, fy}});
    ApplyColor(color, IsEdited());
}

// The mode names the component directly: at f 0.5 in alpha mode only the alpha becomes 0.5. HSV
// modes recompute red, green and blue together.
void CVlmGuiColorPicker::OnSliderPicked(float f)
{
    CVector4f color = m_color;
    SetComponents(color, {{m_mode, f}});
    ApplyColor(color, IsEdited());
}

void CVlmGuiColorPicker::OnEditboxTextEdited(CVlmGuiWidget* widget)
{
    auto* editbox = dynamic_cast<CVlmGuiEditbox*>(widget);
    const EColorPicker* tag = GetTag(editbox);
    // The cast gives null for another kind of widget, and GetTag passes that null on, so this one
    // test covers a wrong widget, a missing tag and an unbound picker.
    if (!editbox || !tag || !m_bound)
        return;
    const CString text = editbox->GetRawText();
    CVector4f color = m_color;
    if (*tag == Hex)
    {
        const CColor parsed = HexStringToColor(text.c_str());
        // Black counts only when typed as exactly "000000". Other text that yields zero for all
        // three leaves the colour alone, so half-typed input does not turn it black. The alpha is
        // not read from the hex field and keeps its value.
        if (parsed.r == 0.0f && parsed.g == 0.0f && parsed.b == 0.0f && text != CString("000000"))
            return;
        color.x = parsed.r;
        color.y = parsed.g;
        color.z = parsed.b;
    }
    else
    {
        // An empty field means 0; any other text that reads as 0 must be exactly "0".
        const float value = static_cast<float>(LeadingInteger(text));
        // So "" sets 0, while "-" and "00" are ignored and wait for more typing.
        if (value == 0.0f && !text.empty() && text != CString("0"))
            return;
        // Hex was dealt with above, so the second test leaves just saturation and value on the 100
        // scale. It relies on the numeric order of the enum.
        const float scale = *tag == Hue ? 359.0f : *tag >= Saturation ? 100.0f : 255.0f;
        SetComponents(color, {{*tag, value / scale}});
    }
    // Brings out-of-range entries back on the finished RGBA colour: 300 typed for red is 300 /
    // 255, about 1.18, and becomes 1.
    for (int i = 0; i < 4; ++i)
        color[i] = Clamp01(color[i]);
    SetColor(color);
    FinishEditing();
}

void CVlmGuiColorPicker::SetWindowOpen(bool open)
{
    if (!m_bound)
        return;
    m_windowOpen = open;
    CVlmGuiContext* context = GetContext();
    // Out of the list first, so that opening twice does not list the window twice.
    context->SetPopup(m_window, false, kPopupList);
    if (!open)
    {
        // A closed window has no parent, so no other widget will destroy it; OnDestroyed does
        // that.
        m_window->SetVisible(false);
        m_window->SetParent(nullptr);
        return;
    }
    m_window->SetVisible(true);
    context->SetPopup(m_window, true, kPopupList);
    // Climbs to the ancestor just below the root: with root, layer, panel, picker it stops at the
    // layer. If the chain ends without reaching the root, the picker is not attached to the screen
    // and the default layer takes the window.
    CVlmGuiWidget* ancestor = this;
    while (ancestor->GetParent() && ancestor->GetParent() != context->GetRoot())
        ancestor = ancestor->GetParent();
    if (!ancestor->GetParent())
        ancestor = context->GetDefaultLayer();
    m_window->SetParent(ancestor);
    m_window->SetWidgetAnchor(kCentreAnchor);
    m_window->SetParentAnchor(kCentreAnchor);
    m_window->SetPosition(CVector2f(0.0f, 0.0f), kCentreAnchor, false);
}

// The open window is not a child of the picker, so hiding the picker would leave it on screen.
// m_windowOpen is kept, and the window returns when the picker is shown again.
void CVlmGuiColorPicker::OnVisibilityChanged()
{
    if (m_windowOpen && m_window)
        m_window->SetVisible(IsVisible());
}

// Shared by the area and the slider; dragging refers to the flag of the surface in question.
// IsEdited reads those flags, which is how picks made here come to count as user edits. A press
// only starts the drag, and the colour first changes with the next move.
bool CVlmGuiColorPicker::FilterDrag(CVlmGuiWidget* surface, CVlmGuiEvent& event, bool& dragging, bool twoAxes)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_PRESS:
        dragging = true;
        return true;
    case VlmGui::EVENT_MOUSE_RELEASE:
    case VlmGui::EVENT_MOUSE_LEAVE:
        // Only a running drag finishes an edit, so a leave that follows a release does not
        // announce it twice. The flag is still set while these callbacks run.
        if (dragging)
            FinishEditing();
        dragging = false;
        return true;
    case VlmGui::EVENT_MOUSE_MOVE:
    case VlmGui::EVENT_MOUSE_ENTER:
    {
        if (!dragging)
            return false;
        CVector2f position;
        if (!GetMousePosition(GetContext(), event, position))
            return true;
        const CVector2f size = surface->GetSize();
        const CVector2f local = surface->MapFromGlobal(position);
        // Points beyond the edge are held to it, which keeps the fractions from 0 to 1. The
        // slider's marker moves along y only.
        const float x = twoAxes ? std::min(size.x, std::max(0.0f, local.x)) : 0.0f;
        const float y = std::min(size.y, std::max(0.0f, local.y));
        CVlmGuiWidget* marker = twoAxes ? m_areaPicker : m_sliderPicker;
        // Placed under the mouse here as well as by UpdatePickers, because a pick that changes no
        // colour, as on the area in alpha mode, never gets that far.
        marker->SetPosition(CVector2f(x, y), marker->GetWidgetAnchor(), false);
        // An empty surface has no fractions to give.
        const float fy = size.y > 0.0f ? 1.0f - y / size.y : 0.0f;
        if (twoAxes)
            OnAreaPicked(size.x > 0.0f ? x / size.x : 0.0f, fy);
        else
            OnSliderPicked(fy);
        return true;
    }
    default:
        return false;
    }
}

void CVlmGuiColorPicker::PickScreenPixel(const CVector2f& position)
{
    CVector4f picked;
    // The task writes to a local variable by reference, which holds only because Wait blocks until
    // it has run. Dropping the wait would leave it writing to a dead stack frame.
    PostRenderContextTask([&picked, position](CGfxRenderContext* context)
                          { picked = ReadScreenPixel(context, position); })
        ->Wait();
    // Passed as edited outright, since no drag flag is set during a screen pick.
    ApplyColor(picked, true);
    FinishEditing();
}

bool CVlmGuiColorPicker::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle)
{
    // Filters that are not installed hold kNoFilter, so an event with that handle would match one
    // of them below, such as the screen filter while nothing is being picked.
    if (!m_bound || handle == kNoFilter)
        return CVlmGuiWidget::Filter(widget, event, handle);
    const int32_t type = event.GetType();
    CVlmGuiContext* context = GetContext();
    if (handle == m_areaFilter)
        return FilterDrag(m_area, event, m_draggingArea, true);
    if (handle == m_sliderFilter)
        return FilterDrag(m_slider, event, m_draggingSlider, false);
    if (handle == m_selectorFilter)
    {
        if (type != VlmGui::EVENT_MOUSE_PRESS)
            return false;
        // Picking mode: the global filter follows the mouse anywhere. The selector's own filter
        // comes off because the selector travels under the mouse, and the press that ends the
        // picking would otherwise reach it as the start of a new one.
        m_screenFilter = context->AddGlobalEventFilter(this);
        m_selector->RemoveEventFilter(this, m_selectorFilter);
        m_selectorFilter = kNoFilter;
        context->SetPopup(m_selector, true, kSelectorPopupList);
        return true;
    }
    if (handle == m_screenFilter)
    {
        CVector2f position;
        if (type == VlmGui::EVENT_MOUSE_MOVE && GetMousePosition(context, event, position))
        {
            if (CVlmGuiWidget* parent = m_selector->GetParent())
                CentreOn(*m_selector, parent->MapFromGlobal(position));
            return true;
        }
        // Only a press with a known position ends the picking; other events pass through and the
        // mode goes on.
        if (type != VlmGui::EVENT_MOUSE_PRESS || !GetMousePosition(context, event, position))
            return false;
        // Out of picking mode before the colour's callbacks run.
        context->RemoveGlobalEventFilter(this, m_screenFilter);
        m_screenFilter = kNoFilter;
        m_selector->SetPosition(m_selectorHome, m_selector->GetWidgetAnchor(), false);
        context->SetPopup(m_selector, false, kSelectorPopupList);
        // Adding the filter gives a new handle, which must be stored for the next press on the
        // selector to be recognised.
        m_selectorFilter = m_selector->AddEventFilter(this);
        PickScreenPixel(position);
        return true;
    }
    if (handle == m_buttonFilter)
    {
        if (type == VlmGui::EVENT_MOUSE_PRESS || type == VlmGui::EVENT_MOUSE_DOUBLE_CLICK)
            SetWindowOpen(!m_windowOpen);
        return false;
    }
    return CVlmGuiWidget::Filter(widget, event, handle);
}

CVector4f ReadScreenPixel(CGfxRenderContext* context, const CVector2f& position)
{
    if (!context)
        return {};
    // Between frames nothing is bound: the frame the GUI was drawn into is then the current swap
    // chain's back buffer, which keeps its pixels after presenting.
    CGfxRenderTarget* target = context->GetColorTarget(0);
    if (!target)
    {
        CGfxSwapChain* swapChain = context->GetBackEnd()->GetCurrentSwapChain();
        target = swapChain ? swapChain->GetBackBuffer() : nullptr;
    }
    CGfxPixelBuffer* pixelBuffer = target ? target->GetPixelBuffer() : nullptr;
    // The texel is read as four bytes in red, green, blue, alpha order, so other formats are
    // refused. The comparison is negated so that a NaN fails too; converting a NaN or a value of
    // -1 or less to uint32_t is undefined.
    if (!pixelBuffer || pixelBuffer->GetProperties().format != GFX_FORMAT_R8G8B8A8_UNORM ||
        !(position.x >= 0.0f && position.y >= 0.0f))
        return {};
    uint8_t texel[4] = {};
    // The casts drop the fraction, so (10.7, 3.2) reads the pixel at (10, 3).
    if (!ReadPixelBufferTexel(pixelBuffer, static_cast<uint32_t>(position.x),
                              static_cast<uint32_t>(position.y), texel, sizeof(texel)))
        return {};
    return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, 1.0f};
}
