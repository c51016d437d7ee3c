/*
 * Builds the editor widgets for the built-in setting kinds and installs their creators in the
 * settings manager's type table. An editor is filled from its setting when it is made; after that,
 * user input reaches the setting through widget callbacks, and FollowSetting carries setting
 * changes back into the text boxes. Numeric input takes one path: ReadWidgetNumber yields a
 * double, ConvertInput brings it into the setting's range and type, and ApplyFromWidget stores it
 * if it differs. The callbacks hold plain pointers to the setting, so a setting has to live at
 * least as long as its editor.
 */
#include "vlm_applicationutils/settings_view/setting_gui_factory.h"

#include "vlm_applicationutils/settings_view/settings_data_types.h"
#include "vlm_applicationutils/tool_window.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"
#include "vlm_localize/vlm_localize.h"

#include <cmath>
#include <memory>

// The limits are compared in double because converting an out-of-range double to int is undefined.
// With a range of 0 to 100 for int, 250.7 returns 100, -3 returns 0 and 42.9 reaches the cast,
// which cuts it to 42.
template <typename T>
T ClampSettingInput(double value, T minimum, T maximum)
{
    // NaN fails both comparisons below and would reach the cast. The zero that replaces it is
    // still clamped, so with a minimum of 5 the result is 5.
    if (std::isnan(value))
        value = 0.0;
    if (value < double(minimum))
        return minimum;
    if (value > double(maximum))
        return maximum;
    return static_cast<T>(value);
}

// The template body is in this source file, so other files can link just to the instantiations
// named here. Fixed-point input goes through the int one on its raw value.
template float ClampSettingInput<float>(double, float, float);
template int ClampSettingInput<int>(double, int, int);

CString FormatSettingNumber(float value)
{
    return FloatToString(value);
}

CString FormatSettingNumber(int value)
{
    return CString(std::to_string(value).c_str());
}

CString FormatSettingNumber(CFixedPoint value)
{
    return FixedPointToString(value);
}

namespace
{
// What the user gave the widget, as a number; false for a widget that gives none.
bool ReadWidgetNumber(CVlmGuiWidget* widget, double& out)
{
    // A null widget fails both casts and returns false. The out parameter is written only on the
    // paths that return true.
    if (auto* bar = dynamic_cast<CVlmGuiScrollBar*>(widget))
    {
        out = bar->GetValue();
        return true;
    }
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(widget))
    {
        // atof reads as far as the text forms a number: "12abc" gives 12 and "abc" gives 0. It
        // also accepts "inf", which the later clamp turns into the maximum.
        out = std::atof(box->GetText().c_str());
        return true;
    }
    return false;
}

template <typename T>
T ConvertInput(double value, const CVlmValueSetting<T>& setting)
{
    if constexpr (std::is_same_v<T, CFixedPoint>)
    {
        // The value is scaled to raw units first, so rounding and clamping happen on the same
        // integer scale as the limits. Adding 0.5 before floor rounds to the nearest unit with
        // halves going up: 2.5 raw units become 3 and -2.5 become -2.
        const double thousandths = std::isnan(value) ? 0.0 : std::floor(value * CFixedPoint::kOne + 0.5);
        return CFixedPoint::FromRaw(ClampSettingInput<int>(thousandths, setting.GetMinimum().GetRaw(),
                                                           setting.GetMaximum().GetRaw()));
    }
    else
        return ClampSettingInput<T>(value, setting.GetMinimum(), setting.GetMaximum());
}

// Runs the function whenever the setting changes, for as long as the widget lives; the widget keeps
// the setting alive meanwhile.
void FollowSetting(CVlmGuiWidget* widget, CVlmSetting* setting, const boost::function<void()>& follow)
{
    // The widget is the owner key of this entry, which lets the destroyed callback below find it
    // again.
    setting->GetChangeCallbacks().Add(widget, [follow](CVlmSetting*) { follow(); });
    CVlmPtr<CVlmSetting> held(setting);
    // Without this removal the setting would go on calling a function that captures a destroyed
    // widget. The captured reference makes sure the setting's callback list still exists at that
    // moment.
    widget->GetDestroyedCallbacks().Add(widget, [held](CVlmGuiWidget* gone)
                                        { held->GetChangeCallbacks().RemoveOwner(gone); });
}

// The widgets get the setting read-only and change it through the view, which owns it changeably.
CVlmSetting& Changeable(const CVlmSetting& setting)
{
    return const_cast<CVlmSetting&>(setting);
}

CVlmGuiWidget* CreateBoolEditor(const CVlmSetting& setting, CVlmGuiFactory& factory)
{
    auto* button = CreateTypedWidget<CVlmGuiCheckButton>(factory, kSettingsGuiFile, "setting_bool", nullptr);
    if (!button)
        return nullptr;
    // The cast is unchecked. It holds because the creator is stored under the type id of
    // CVlmBoolSetting and is looked up by the setting's own type id; the same goes for the other
    // editors.
    auto* bool_setting = static_cast<CVlmBoolSetting*>(&Changeable(setting));
    button->SetChecked(bool_setting->GetValue());
    // The box shows the setting through its bound `checked`, so a click flips the setting instead.
    button->GetClickedCallbacks().Add(button, [bool_setting](CVlmGuiButtonBase*)
                                      { bool_setting->SetValue(!bool_setting->GetValue()); });
    return button;
}

CVlmGuiWidget* CreateEnumEditor(const CVlmSetting& setting, CVlmGuiFactory& factory)
{
    auto* dropdown = CreateTypedWidget<CVlmGuiDropdown>(factory, kSettingsGuiFile, "setting_enum", nullptr);
    if (!dropdown)
        return nullptr;
    auto* choice = static_cast<CVlmEnumSetting*>(&Changeable(setting));
    // The model owns the option texts, so they live exactly as long as the list shows them.
    auto options = std::make_shared<CVlmArray<SGuiSettingOption>>();
    // Texts are localised once, when the editor is made, and keep the order of the display keys,
    // so a row number in the list equals the setting's index.
    for (const CString& key : choice->GetOptionDisplayKeys())
        options->Add(SGuiSettingOption{LocalizeKey(key.c_str())});
    CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
    model->size = [options] { return CVector2i(1, options->GetSize()); };
    // The model hands out addresses inside the shared array, which is not altered once filled, so
    // they stay valid. A cell outside the single column or the option count gives null.
    model->constantItem = [options](const CVector2i& cell) -> const void*
    { return cell.x == 0 && cell.y >= 0 && cell.y < options->GetSize() ? &(*options)[cell.y] : nullptr; };
    model->constantItems = true;
    model->typeId = GetDataTypeId<SGuiSettingOption>();
    dropdown->SetupItems(model.Get(), {}, {}, {});
    // The current index is shown before the selection callback is added, so filling the list
    // cannot write to the setting.
    dropdown->SetSelectedIndexQuiet(CVector2i(0, choice->GetIndex()));
    dropdown->GetSelectionCallbacks().Add(dropdown, [choice](CVlmGuiDropdown* chosen)
                                          { choice->SetIndex(chosen->GetSelectedIndex().y); });
    return dropdown;
}

CVlmGuiWidget* CreateStringEditor(const CVlmSetting& setting, CVlmGuiFactory& factory)
{
    auto* box = CreateTypedWidget<CVlmGuiEditbox>(factory, kSettingsGuiFile, "setting_string", nullptr);
    if (!box)
        return nullptr;
    auto* text = static_cast<CVlmStringSetting*>(&Changeable(setting));
    box->SetText(text->GetValue());
    box->GetEditingFinishedCallbacks().Add(box,
                                           [text, box](CVlmGuiWidget*) { text->SetValue(box->GetText()); });
    // Changes made elsewhere, such as a restore in the settings window, reach the box through
    // this.
    FollowSetting(box, text, [text, box] { box->SetText(text->GetValue()); });
    return box;
}

template <typename T>
CVlmGuiWidget* CreateValueEditor(const CVlmSetting& setting, CVlmGuiFactory& factory)
{
    CVlmGuiWidget* editor =
        CreateTypedWidget<CVlmGuiWidget>(factory, kSettingsGuiFile, "setting_value", nullptr);
    if (!editor)
        return nullptr;
    // The accessor is a static object with one instance per number type, so the callbacks can keep
    // its address without owning it.
    const SGuiValueSetting* access = &SGuiTypedValueSetting<T>::Get();
    CVlmSetting* value = &Changeable(setting);
    // The box and the bar are both optional parts of the editor; each is wired up if the GUI file
    // supplies it.
    if (auto* box = FindTypedWidget<CVlmGuiEditbox>(editor, "setting_value_eb"))
    {
        // The context is the accessor and not the setting, which is why the GUI function GetValue
        // takes the setting as an argument.
        SetWidgetDataContext(box, nullptr, access, GetDataTypeId<SGuiValueSetting>(), true);
        box->SetText(FormatSettingNumber(static_cast<CVlmValueSetting<T>*>(value)->GetValue()));
        box->GetEditingFinishedCallbacks().Add(box, [access, value](CVlmGuiWidget* edited)
                                               { access->ApplyFromWidget(*value, edited); });
        // Dragging the bar changes the setting, and this callback then brings the box's text up to
        // date.
        FollowSetting(
            box, value,
            [value, box]
            { box->SetText(FormatSettingNumber(static_cast<CVlmValueSetting<T>*>(value)->GetValue())); });
    }
    if (auto* bar = FindTypedWidget<CVlmGuiScrollBar>(editor, "setting_value_sb"))
    {
        SetWidgetDataContext(bar, nullptr, access, GetDataTypeId<SGuiValueSetting>(), true);
        bar->SetMin(access->GetMinimum(*value));
        bar->SetMax(access->GetMaximum(*value));
        bar->SetValue(access->GetValue(*value));
        // Added after the range and value are in place, so that filling the bar does not send a
        // float-rounded value back into the setting.
        bar->onValueChanged.Add(bar, [access, value](CVlmGuiScrollBar* moved, float)
                                { access->ApplyFromWidget(*value, moved); });
    }
    return editor;
}

template <typename T>
void AddFactory(CVlmSettingsManager& manager, CVlmGuiWidget* (*create)(const CVlmSetting&, CVlmGuiFactory&))
{
    CVlmArray<SVlmSettingType>& types = manager.GetSettingTypes();
    const int typeId = GetSettingTypeId<T>();
    // A type without a valid id is skipped, as is one that already has a factory. The latter makes
    // repeated calls harmless, and the settings window does call this whenever it builds its
    // categories.
    if (typeId < 0 || typeId >= types.GetSize() || types[typeId].data.Find<SVlmSettingGuiFactory>())
        return;
    types[typeId].data.Set(SVlmSettingGuiFactory{create});
}
} // namespace

// A raw fixed-point value equal to kOne gives 1.0. A float has 24 significant bits, so larger
// integers are rounded: 16777217 comes out as 16777216.
template <typename T>
float SGuiTypedValueSetting<T>::ToFloat(T value)
{
    if constexpr (std::is_same_v<T, CFixedPoint>)
        return float(value.GetRaw()) / float(CFixedPoint::kOne);
    else
        return float(value);
}

template <typename T>
void SGuiTypedValueSetting<T>::ApplyFromWidget(CVlmSetting& setting, CVlmGuiWidget* widget) const
{
    double input = 0.0;
    if (!ReadWidgetNumber(widget, input))
        return;
    auto& typed = static_cast<CVlmValueSetting<T>&>(setting);
    const T value = ConvertInput(input, typed);
    // An equal value is not set again, so leaving a box without editing it does not count as a
    // change.
    if (!(value == typed.GetValue()))
        typed.SetValue(value);
    // Needed even when nothing was set. With a maximum of 10 and a value of 10, typing 50 clamps
    // to 10, SetValue is skipped and no change callback runs, so this line is what replaces the
    // "50".
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(widget))
        box->SetText(FormatSettingNumber(typed.GetValue()));
}

// ApplyFromWidget and ToFloat are defined in this source file, so a further number type needs its
// own line here.
template struct SGuiTypedValueSetting<float>;
template struct SGuiTypedValueSetting<int>;
template struct SGuiTypedValueSetting<CFixedPoint>;

void AddDefaultSettingGuiFactories(CVlmSettingsManager& manager)
{
    AddFactory<CVlmBoolSetting>(manager, &CreateBoolEditor);
    AddFactory<CVlmEnumSetting>(manager, &CreateEnumEditor);
    AddFactory<CVlmStringSetting>(manager, &CreateStringEditor);
    AddFactory<CVlmFloatSetting>(manager, &CreateValueEditor<float>);
    AddFactory<CVlmIntSetting>(manager, &CreateValueEditor<int>);
    AddFactory<CVlmFixedPointSetting>(manager, &CreateValueEditor<CFixedPoint>);
}
