/*
 * Connects an array of editable properties to a list widget and exposes the typed values behind it
 * to data bindings by name. BindPropertyList gives the list a model over the array and a creator
 * that asks each row's context for its widget. Those widgets reach the values through functions
 * entered in the data type registry, which receive the object as an untyped pointer. Getters put
 * the value, or its text form, into a CVlmDataValue. Setters take a call argument or the data of a
 * widget callback, convert it and store it. Registration runs once, during static initialization,
 * and every accessor returns false for a null object.
 */
#include "vlm_gui/tools_gui/tools_property_list.h"

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_data_words.h"
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace VlmTools
{

// The model and both lambdas hold the raw rows pointer, so the array must outlive the binding.
// Without a widget or an array nothing is bound.
void BindPropertyList(CVlmGuiWidget* widget, CVlmArray<CVlmProperty>* rows, const char* prefix)
{
    if (!widget || !rows)
        return;
    // The list is the widget itself if it is named "list", otherwise a descendant of that name. If
    // neither exists, the given widget serves as the list.
    CVlmGuiWidget* list = widget;
    if (widget->GetName().compare("list") != 0)
        if (CVlmGuiWidget* found = widget->FindChildRecursive("list"))
            list = found;
    // The lambda captures this copy, so the caller's prefix string need not live past the call. A
    // null prefix becomes an empty one.
    const CString itemPrefix = prefix ? prefix : "";
    const CVlmGuiWidget::DataItemCreator creator = [rows, itemPrefix](int32_t, int32_t row) -> CVlmGuiWidget*
    {
        // The bounds are tested on each call because the array can change size after binding. A
        // row outside it, or one without a context, gets no widget.
        if (row < 0 || row >= rows->GetSize() || !(*rows)[row].GetContext())
            return nullptr;
        // The list's data handler gives the item its row as the cell's object.
        return (*rows)[row].GetContext()->CreateWidget(itemPrefix);
    };
    // A cell keeps its widget while it holds the same row.
    const CVlmGuiWidget::DataItemType itemType = [rows](int32_t, int32_t row)
    {
        // Masking off the top bit keeps the type non-negative as an int32_t. Since it comes from
        // the row's id and not its position, a different property moving into the same position
        // gives a different type.
        return row >= 0 && row < rows->GetSize() ? static_cast<int32_t>((*rows)[row].GetId() & 0x7fffffff)
                                                 : SVlmGuiDataHandler::kNoItem;
    };
    const CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(rows);
    // Grid boxes lay their items out through a data handler of their own.
    if (auto* grid = dynamic_cast<CVlmGuiGridBox*>(list))
        grid->CreateDataHandler(model.Get(), creator, itemType);
    else
        list->SetDataModel(model.Get(), creator, itemType);
    // The data context goes on the outer widget, not on the list found inside it, so bindings
    // beside the list can see the array too.
    SetWidgetDataContext(widget, rows, nullptr, GetDataTypeId<CVlmArray<CVlmProperty>>(), true);
}

namespace
{

// The largest finite float, held as a double so that a parsed value can be compared before it is
// narrowed.
constexpr double kFloatLimit = 3.4028234663852886e38;

// The standard conversion from the text's start; where it stopped goes to end.
double ConvertNumber(const char* text, const char** end)
{
    char* stop = nullptr;
    const double value = std::strtod(text, &stop);
    if (end)
        *end = stop;
    return value;
}

} // namespace

// Accepts a comma as the decimal separator and turns text without a leading number into 0.
float ParseFloatText(const CString& text)
{
    const char* end = nullptr;
    double value = ConvertNumber(text.c_str(), &end);
    // A conversion that stopped at a comma is repeated on a copy with dots. For "1,5" the first
    // pass yields 1 and stops at the comma, and the second reads "1.5" and yields 1.5.
    if (*end == ',')
    {
        std::string dotted = text;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        value = ConvertNumber(dotted.c_str(), nullptr);
    }
    // Converting a double beyond the float range is undefined, so the test comes before the cast.
    // Both "1e39" and "nan" give 0.
    if (!std::isfinite(value) || value < -kFloatLimit || value > kFloatLimit)
        return 0.0f;
    return static_cast<float>(value);
}

// Reads the leading integer and ignores what follows: "12abc" gives 12 and empty text gives 0. The
// value is parsed as 64 bits and then clamped, so "3000000000" gives 2147483647 instead of
// wrapping.
int32_t ParseDecimalText(const CString& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A trailing percent sign sets the flag and scales the number to a fraction: "50%" gives 0.5 with
// percent true, while "50" gives 50 with percent false. The sign must be the last character to
// count.
void ParsePercentText(const CString& text, float& value, bool& percent)
{
    percent = !text.empty() && text.back() == '%';
    if (percent)
        value = static_cast<float>(ConvertNumber(text.substr(0, text.size() - 1).c_str(), nullptr)) * 0.01f;
    else
        value = static_cast<float>(ConvertNumber(text.c_str(), nullptr));
}

// The reverse of ParsePercentText: 0.5 with percent set is scaled back to 50 and gets the sign,
// and without the flag the number is written unscaled.
CString FormatPercentText(float value, bool percent)
{
    return percent ? FloatToString(value * 100.0f) + "%" : FloatToString(value);
}

namespace
{

// ---- Reading receivers and arguments

template <typename T>
const CVlmValue<T>* ConstValue(const void* object)
{
    return static_cast<const CVlmValue<T>*>(object);
}

// The cast from void is unchecked. The type an accessor is registered for must therefore match its
// T, as the registrations below do; a mismatch would compile and then read the wrong object.
template <typename T>
CVlmValue<T>* Value(void* object)
{
    return static_cast<CVlmValue<T>*>(object);
}

// ---- Whole values

template <typename T, typename R = T>
bool GetWhole(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(R(ConstValue<T>(object)->Get()));
    return true;
}

// Takes the new state from the first call argument and not from the callback word, so it has to be
// registered with one argument.
bool SetEnabled(void* object, void*, const SVlmDataCallArguments& arguments)
{
    const bool* enabled = arguments[0].Get<bool>();
    if (!object || !enabled)
        return false;
    Value<bool>(object)->Set(*enabled);
    return true;
}

// There is no general definition, so using SetFromText with a type that lacks a specialization
// fails at link time. Specializations must stand before their first use.
template <typename T>
T FromText(const CString& text);
template <>
CUTF8String FromText<CUTF8String>(const CString& text)
{
    return CUTF8String(text);
}
template <>
CString FromText<CString>(const CString& text)
{
    return CString(text.c_str());
}
template <>
float FromText<float>(const CString& text)
{
    return ParseFloatText(text);
}
template <>
int32_t FromText<int32_t>(const CString& text)
{
    return ParseDecimalText(text);
}
template <>
uint32_t FromText<uint32_t>(const CString& text)
{
    return static_cast<uint32_t>(ParseDecimalText(text));
}

// The text arrives through the callback word. Only missing text is refused: numeric parsers turn
// unreadable text into 0, and that 0 is stored.
template <typename T>
bool SetFromText(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const CString* text = CallbackText(callbackWord);
    if (!object || !text)
        return false;
    Value<T>(object)->Set(FromText<T>(*text));
    return true;
}

bool SetColor(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const auto* edited = CallbackValue<CVlmGuiColorPicker::SColorEditedCallbackData>(callbackWord);
    if (!object || !edited)
        return false;
    Value<CVector4f>(object)->Set(edited->color);
    return true;
}

// Converts to a CVector4f, the form SetCColor reads back from the picker, so both colour types
// exchange the same four components.
bool GetCColor(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    const CColor color = ConstValue<CColor>(object)->Get();
    result.Set(CVector4f(color.r, color.g, color.b, color.a));
    return true;
}

bool SetCColor(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const auto* edited = CallbackValue<CVlmGuiColorPicker::SColorEditedCallbackData>(callbackWord);
    if (!object || !edited)
        return false;
    const CVector4f& c = edited->color;
    Value<CColor>(object)->Set(CColor{c.x, c.y, c.z, c.w});
    return true;
}

// ---- Components: read the value, change one component, write the value

CString ComponentText(float component)
{
    return FloatToString(component);
}
CString ComponentText(int component)
{
    return CString(std::to_string(component));
}
void ComponentFromText(const CString& text, float& component)
{
    component = ParseFloatText(text);
}
// Overload resolution on the component's type picks the parser, so an integer vector reads "2.7"
// as 2 while a float vector keeps the fraction.
void ComponentFromText(const CString& text, int& component)
{
    component = ParseDecimalText(text);
}

template <typename T, int I>
bool GetComponent(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(ComponentText(ConstValue<T>(object)->Get()[I]));
    return true;
}

// Works on a copy and stores the whole vector with a single Set, so the other components keep
// their values. With (1, 2, 3), I = 1 and the text "5", the stored value is (1, 5, 3).
template <typename T, int I>
bool SetComponent(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const CString* text = CallbackText(callbackWord);
    if (!object || !text)
        return false;
    CVlmValue<T>* value = Value<T>(object);
    T vector = value->Get();
    ComponentFromText(*text, vector[I]);
    value->Set(vector);
    return true;
}

template <typename T, int I>
bool GetPercentComponent(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    const T value = ConstValue<T>(object)->Get();
    result.Set(FormatPercentText(value.values[I], value.percent[I]));
    return true;
}

// Number and percent flag are replaced together, for this component only. Typing "50%" into X can
// thus make X relative while Y stays absolute.
template <typename T, int I>
bool SetPercentComponent(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const CString* text = CallbackText(callbackWord);
    if (!object || !text)
        return false;
    CVlmValue<T>* value = Value<T>(object);
    T percentValue = value->Get();
    ParsePercentText(*text, percentValue.values[I], percentValue.percent[I]);
    value->Set(percentValue);
    return true;
}

// ---- Search lists, rows and groups

bool GetSelectedText(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(CUTF8String(static_cast<const SSearchList*>(object)->GetSelectedText()));
    return true;
}

bool OpenSearchList(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    CVlmGuiWidget* const* widget = CallbackValue<CVlmGuiWidget*>(callbackWord);
    if (!object || !widget)
        return false;
    static_cast<SSearchList*>(object)->Open(*widget);
    return true;
}

// Hands the editor the stored value object itself, not a copy of the curve.
bool OpenCurveEditorCallback(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    OpenCurveEditor(*Value<CVlmCurve>(object));
    return true;
}

// Read is a template argument, not a runtime one, so each instantiation is a plain function with
// the signature the registry takes. That lets the small readers below work on typed references and
// leave the null test and the cast to this one place.
template <typename C, typename R, R (*Read)(const C&)>
bool Query(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Read(*static_cast<const C*>(object)));
    return true;
}

CString RowLabel(const CVlmProperty& row)
{
    return row.GetLabel();
}
CString RowTooltip(const CVlmProperty& row)
{
    return row.GetTooltip();
}
CVector4f RowColor(const CVlmProperty& row)
{
    return row.GetColor();
}
bool GroupExpanded(const CVlmCollapsableList& group)
{
    return group.expanded;
}
CString GroupLabel(const CVlmCollapsableList& group)
{
    return group.label;
}
CVector4f GroupColor(const CVlmCollapsableList& group)
{
    return group.color;
}

// Like SetEnabled this reads the first call argument, but it writes the group's field directly
// because a group is not a CVlmValue.
bool SetExpanded(void* object, void*, const SVlmDataCallArguments& arguments)
{
    const bool* expanded = arguments[0].Get<bool>();
    if (!object || !expanded)
        return false;
    static_cast<CVlmCollapsableList*>(object)->expanded = *expanded;
    return true;
}

// ---- Registration

template <typename C, typename R>
bool Getter(const char* name, VlmDataConstFunction function)
{
    // Getters fill the const function slot and take no arguments.
    return RegisterTypeDataFunction<C, R>(name, function, nullptr, nullptr, nullptr, 0);
}

// The default of zero arguments suits callbacks that read the callback word. SetEnabled and
// SetExpanded pass 1 because they read arguments[0].
template <typename C>
bool Setter(const char* name, VlmDataCallback callback, int32_t arguments = 0)
{
    return RegisterTypeDataFunction<C, void>(name, nullptr, nullptr, nullptr, callback, arguments);
}

template <typename T, int Components>
bool RegisterVectorValue(const char* typeName)
{
    using C = CVlmValue<T>;
    bool registered = RegisterDataType<C>(typeName);
    // The non-short-circuiting & makes both registrations run even if the first one fails.
    registered &= Getter<C, CString>("GetX", &GetComponent<T, 0>) & Setter<C>("SetX", &SetComponent<T, 0>);
    registered &= Getter<C, CString>("GetY", &GetComponent<T, 1>) & Setter<C>("SetY", &SetComponent<T, 1>);
    // A compile-time branch, so the accessors for index 2 are not instantiated for two-component
    // vectors.
    if constexpr (Components > 2)
        registered &=
            Getter<C, CString>("GetZ", &GetComponent<T, 2>) & Setter<C>("SetZ", &SetComponent<T, 2>);
    return registered;
}

// Each type is registered before its functions. Results are gathered with &=, so a failure does
// not stop later registrations but makes the final result false. The strings are lookup names:
// renaming one means changing every place that refers to it.
bool RegisterPropertyTypes()
{
    bool registered = RegisterDataType<CVlmCollapsableList>("ToolPropertyList");
    registered &=
        Getter<CVlmCollapsableList, bool>("IsExpanded", &Query<CVlmCollapsableList, bool, &GroupExpanded>);
    registered &=
        Getter<CVlmCollapsableList, CString>("GetLabel", &Query<CVlmCollapsableList, CString, &GroupLabel>);
    registered &= Getter<CVlmCollapsableList, CVector4f>("GetColor",
                                                         &Query<CVlmCollapsableList, CVector4f, &GroupColor>);
    registered &= Setter<CVlmCollapsableList>("SetExpanded", &SetExpanded, 1);

    registered &= RegisterDataType<CVlmProperty>("ToolProperty");
    registered &= Getter<CVlmProperty, CString>("GetLabel", &Query<CVlmProperty, CString, &RowLabel>);
    registered &= Getter<CVlmProperty, CString>("GetTooltip", &Query<CVlmProperty, CString, &RowTooltip>);
    registered &= Getter<CVlmProperty, CVector4f>("GetColor", &Query<CVlmProperty, CVector4f, &RowColor>);

    registered &= RegisterDataType<CVlmValue<bool>>("ToolPropertyBool");
    registered &= Getter<CVlmValue<bool>, bool>("IsEnabled", &GetWhole<bool>);
    registered &= Setter<CVlmValue<bool>>("SetEnabled", &SetEnabled, 1);

    registered &= RegisterDataType<CVlmValue<CUTF8String>>("ToolPropertyString");
    registered &= Getter<CVlmValue<CUTF8String>, CUTF8String>("GetString", &GetWhole<CUTF8String>);
    registered &= Setter<CVlmValue<CUTF8String>>("SetString", &SetFromText<CUTF8String>);
    registered &= RegisterDataType<CVlmValue<CString>>("ToolPropertyCString");
    registered &= Getter<CVlmValue<CString>, CString>("GetString", &GetWhole<CString>);
    registered &= Setter<CVlmValue<CString>>("SetString", &SetFromText<CString>);
    registered &= RegisterDataType<CVlmValue<float>>("ToolPropertyFloat");
    registered &= Getter<CVlmValue<float>, float>("GetFloat", &GetWhole<float>);
    registered &= Setter<CVlmValue<float>>("SetFloat", &SetFromText<float>);
    registered &= RegisterDataType<CVlmValue<int32_t>>("ToolPropertyInt");
    registered &= Getter<CVlmValue<int32_t>, int32_t>("GetInt", &GetWhole<int32_t>);
    registered &= Setter<CVlmValue<int32_t>>("SetInt", &SetFromText<int32_t>);
    registered &= RegisterDataType<CVlmValue<uint32_t>>("ToolPropertyUint");
    registered &= Getter<CVlmValue<uint32_t>, uint32_t>("GetUint", &GetWhole<uint32_t>);
    registered &= Setter<CVlmValue<uint32_t>>("SetUint", &SetFromText<uint32_t>);

    registered &= RegisterDataType<CVlmValue<CVector4f>>("ToolPropertyColor");
    registered &= Getter<CVlmValue<CVector4f>, CVector4f>("GetColor", &GetWhole<CVector4f>);
    registered &= Setter<CVlmValue<CVector4f>>("SetColor", &SetColor);
    registered &= RegisterDataType<CVlmValue<CColor>>("ToolPropertyCColor");
    registered &= Getter<CVlmValue<CColor>, CVector4f>("GetCColor", &GetCColor);
    registered &= Setter<CVlmValue<CColor>>("SetCColor", &SetCColor);
    registered &= RegisterDataType<CVlmValue<CVlmCurve>>("ToolPropertyCurve");
    // Registered through Setter because it is an action run from a callback, not because it stores
    // a value.
    registered &= Setter<CVlmValue<CVlmCurve>>("OpenCurveEditor", &OpenCurveEditorCallback);
    registered &= Getter<CVlmValue<CVlmCurve>, bool>("HasCurveEditor",
                                                     &Query<CVlmValue<CVlmCurve>, bool, &HasCurveEditor>);

    registered &= RegisterVectorValue<CVector3f, 3>("ToolPropertyVec3f");
    registered &= RegisterVectorValue<CVector2f, 2>("ToolPropertyVec2f");
    registered &= RegisterVectorValue<CVector2i, 2>("ToolPropertyVec2i");

    using C2 = CVlmValue<CPercentVec2f>;
    // Registered by hand because these accessors go through the separate values and percent
    // arrays, which RegisterVectorValue's indexed accessors do not handle.
    registered &= RegisterDataType<C2>("ToolPropertyVec2fPercent");
    registered &= Getter<C2, CString>("GetX", &GetPercentComponent<CPercentVec2f, 0>);
    registered &= Setter<C2>("SetX", &SetPercentComponent<CPercentVec2f, 0>);
    registered &= Getter<C2, CString>("GetY", &GetPercentComponent<CPercentVec2f, 1>);
    registered &= Setter<C2>("SetY", &SetPercentComponent<CPercentVec2f, 1>);
    using C1 = CVlmValue<CPercentVec1f>;
    registered &= RegisterDataType<C1>("ToolPropertyVec1fPercent");
    registered &= Getter<C1, CString>("GetX", &GetPercentComponent<CPercentVec1f, 0>);
    registered &= Setter<C1>("SetX", &SetPercentComponent<CPercentVec1f, 0>);

    // The search-list value keeps an unnamed type; its widget reads the list it holds.
    registered &= RegisterDataType<SSearchList>("ToolPropertySearchList");
    registered &= Getter<SSearchList, CUTF8String>("GetSelectedText", &GetSelectedText);
    registered &= Setter<SSearchList>("OpenSearchList", &OpenSearchList);
    return registered;
}

// The initializer is what performs the registration; the variable itself is not read. It normally
// runs before main, and its order relative to other source files' statics is unspecified, so the
// registry must be usable that early.
[[maybe_unused]] const bool g_propertyTypesRegistered = RegisterPropertyTypes();

} // namespace

} // namespace VlmTools
