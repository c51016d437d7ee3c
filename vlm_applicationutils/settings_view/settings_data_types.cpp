// The settings window's types as GUI files see them, registered before the entry function runs.
#include "vlm_applicationutils/settings_view/settings_data_types.h"
#include "vlm_applicationutils/settings_view/setting_gui_factory.h"
#include "vlm_applicationutils/settings_view/settings_window.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_datasystem/vlm_data_factory.h"

namespace
{
using SCategory = CSettingsWindow::SCategory;

// The cast is unchecked. The pointer has the type the function was registered under, so a handler
// must name precisely that type here.
template <typename T>
const T* ConstObject(const void* object)
{
    return static_cast<const T*>(object);
}

template <typename T>
T* Object(void* object)
{
    return static_cast<T*>(object);
}

// The setting a global function or GetValue is given; null when the argument holds none.
const CVlmSetting* SettingArgument(const SVlmDataCallArguments& arguments)
{
    // The argument stores a pointer, so Get returns the address of that pointer, or null if the
    // argument is of another type. A stored null pointer also comes out as null, and callers need
    // a single test. Reading index 0 relies on the function being registered with one argument.
    const CVlmSetting* const* setting = arguments[0].Get<const CVlmSetting*>();
    return setting ? *setting : nullptr;
}

// The member function is a template argument, so each flag becomes a plain function of the
// signature that registration takes, with no state to carry.
template <bool (CSettingsWindow::*Flag)() const>
bool WindowFlag(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set((ConstObject<CSettingsWindow>(object)->*Flag)());
    return true;
}

template <void (CSettingsWindow::*Action)()>
bool WindowAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (Object<CSettingsWindow>(object)->*Action)();
    // The window may be gone by now, since OnCancel closes it, so nothing after the action may
    // touch the object.
    return true;
}

bool RowTitle(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // Converted to CUTF8String because that is the result type GetTitle is registered with.
    result.Set(CUTF8String(ConstObject<CGuiSetting>(object)->GetTitle()));
    return true;
}

bool RowHasChanged(void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // HasChanged serialises the setting anew at each call, so each evaluation from a GUI file
    // costs a write of the value to memory.
    result.Set(Object<CGuiSetting>(object)->HasChanged());
    return true;
}

// A promote returns the object itself instead of a value, so a GUI expression can go on from the
// row to the functions of CVlmSetting.
const void* RowSettingPromote(const void* object, const SVlmDataCallArguments&)
{
    return object ? ConstObject<CGuiSetting>(object)->GetSetting() : nullptr;
}

bool RowSetting(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The cast selects the const pointer type, which is both the registered result type and the
    // type SettingArgument asks for.
    result.Set(static_cast<const CVlmSetting*>(ConstObject<CGuiSetting>(object)->GetSetting()));
    return true;
}

bool RowAccessSetting(void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // Here the pointer stays changeable, matching the CVlmSetting* result this function is
    // registered with.
    result.Set(Object<CGuiSetting>(object)->GetSetting());
    return true;
}

// The object is the accessor that CreateValueEditor set as context, and the setting arrives as the
// argument. The accessor casts the setting to its own number type without a check, so the two must
// belong together.
bool ValueOfSetting(const void* object, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    const CVlmSetting* setting = SettingArgument(arguments);
    if (!object || !setting)
        return false;
    result.Set(ConstObject<SGuiValueSetting>(object)->GetValue(*setting));
    return true;
}

bool SettingRequiresRestart(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(ConstObject<CVlmSetting>(object)->RequiresRestart());
    return true;
}

const void* CategoryPromote(const void* object, const SVlmDataCallArguments&)
{
    // The list's items are elements of an array of SCategory*, so the object is the address of a
    // pointer and needs one more dereference to reach the category.
    return object ? *ConstObject<SCategory*>(object) : nullptr;
}

bool CategoryName(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    const SCategory* category = ConstObject<SCategory>(object);
    // The source category starts out as null in a new SCategory, so it is tested as well as the
    // object.
    if (!category || !category->category)
        return false;
    result.Set(category->category->name);
    return true;
}

bool OptionText(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(ConstObject<SGuiSettingOption>(object)->text);
    return true;
}

bool EnumIndex(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    const CVlmSetting* setting = SettingArgument(arguments);
    if (!setting)
        return false;
    // A global function can be handed a setting of any kind, so the kind is checked at run time
    // here, unlike in the editors.
    const auto* choice = dynamic_cast<const CVlmEnumSetting*>(setting);
    // The result is a drop-down cell, column 0 and the index as row: index 3 gives (0, 3). A
    // setting of another kind gives (0, 0) and still counts as success.
    result.Set(CVector2i(0, choice ? choice->GetIndex() : 0));
    return true;
}

bool IsChecked(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    const CVlmSetting* setting = SettingArgument(arguments);
    if (!setting)
        return false;
    const auto* flag = dynamic_cast<const CVlmBoolSetting*>(setting);
    // A setting that is not a bool reads as unchecked instead of failing the call.
    result.Set(flag ? flag->GetValue() : false);
    return true;
}

bool StringSettingText(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    const CVlmSetting* setting = SettingArgument(arguments);
    if (!setting)
        return false;
    const auto* text = dynamic_cast<const CVlmStringSetting*>(setting);
    // Other kinds of setting give an empty text, so the binding still receives a value.
    result.Set(text ? text->GetValue() : CString());
    return true;
}

// Puts the handler in the first function slot, the one for const objects, and leaves the others
// null.
template <typename C, typename R>
bool ConstFunction(const char* name, VlmDataConstFunction function, int32_t arguments = 0)
{
    return RegisterTypeDataFunction<C, R>(name, function, nullptr, nullptr, nullptr, arguments);
}

// The argument count is fixed at one because the global functions here have no object and get
// their setting as the argument.
template <typename R>
bool GlobalConstFunction(const char* name, VlmDataConstFunction function)
{
    return RegisterGlobalDataFunction<R>(name, function, nullptr, nullptr, nullptr, 1);
}

// Results are gathered with &=, which does not short-circuit, so a failed registration does not
// stop those after it.
bool RegisterSettingsDataTypes()
{
    // A type is registered ahead of its own functions and promotes. The target of a promote may
    // follow later, as CVlmSetting does after the row's promote to it.
    bool ok = RegisterDataType<CSettingsWindow>("VlmSettingsWindow");
    ok &= ConstFunction<CSettingsWindow, bool>("HasChanged", &WindowFlag<&CSettingsWindow::HasChanged>);
    ok &= ConstFunction<CSettingsWindow, bool>("RequiresRestart",
                                               &WindowFlag<&CSettingsWindow::RequiresRestart>);
    // The pairs share one type, a name and a function pointer, which the braced list needs for its
    // element type to be deduced. The actions go in the last slot, which takes a changeable
    // object.
    for (const auto& [name, action] : {std::pair{"OnRestore", &WindowAction<&CSettingsWindow::OnRestore>},
                                       std::pair{"OnCancel", &WindowAction<&CSettingsWindow::OnCancel>},
                                       std::pair{"OnSave", &WindowAction<&CSettingsWindow::OnSave>}})
        ok &= RegisterTypeDataFunction<CSettingsWindow, void>(name, nullptr, nullptr, nullptr, action, 0);

    ok &= RegisterDataType<CGuiSetting>("VlmSetting");
    ok &= ConstFunction<CGuiSetting, CUTF8String>("GetTitle", &RowTitle);
    // Registered in the second slot because RowHasChanged takes a changeable object pointer; the
    // first slot takes const ones.
    ok &= RegisterTypeDataFunction<CGuiSetting, bool>("HasChanged", nullptr, &RowHasChanged, nullptr, nullptr,
                                                      0);
    ok &=
        RegisterTypeDataPromote<CGuiSetting, CVlmSetting>("GetSettingPromoted", &RowSettingPromote, nullptr);
    ok &= ConstFunction<CGuiSetting, const CVlmSetting*>("GetSetting", &RowSetting);
    ok &= RegisterTypeDataFunction<CGuiSetting, CVlmSetting*>("AccessSetting", nullptr, &RowAccessSetting,
                                                              nullptr, nullptr, 0);

    ok &= RegisterDataType<SGuiValueSetting>("VlmValueSetting");
    ok &= ConstFunction<SGuiValueSetting, float>("GetValue", &ValueOfSetting, 1);

    ok &= RegisterDataType<CVlmSetting>("VlmCoreSetting");
    ok &= ConstFunction<CVlmSetting, bool>("RequireRestart", &SettingRequiresRestart);

    // The pointer and the category are two separate types to GUI files. Drop-down rows have the
    // pointer type and reach the name by way of GetCategory.
    ok &= RegisterDataType<SCategory*>("VlmSettingsWindowScopedCategory");
    ok &= RegisterTypeDataPromote<SCategory*, SCategory>("GetCategory", &CategoryPromote, nullptr);
    ok &= RegisterDataType<SCategory>("VlmSettingsWindowCategory");
    ok &= ConstFunction<SCategory, CString>("GetName", &CategoryName);

    ok &= RegisterDataType<SGuiSettingOption>("VlmSettingOption");
    ok &= ConstFunction<SGuiSettingOption, CString>("GetText", &OptionText);

    ok &= GlobalConstFunction<CVector2i>("GetEnumIndex", &EnumIndex);
    ok &= GlobalConstFunction<bool>("GetIsChecked", &IsChecked);
    ok &= GlobalConstFunction<CString>("GetStringSettingText", &StringSettingText);
    return ok;
}

// The variable exists so that its initialiser runs the registration. The order among static
// objects of different source files is not fixed, so the registration must not depend on theirs.
[[maybe_unused]] const bool g_settingsDataTypesRegistered = RegisterSettingsDataTypes();
} // namespace
