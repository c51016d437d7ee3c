/*
 * Makes widgets usable from the data system: promotes step from one widget to another, callbacks
 * act on a widget, and text functions return its shortcut. Each registered function receives its
 * object as an untyped pointer with an argument list, casts the pointer back to a widget, and
 * gives null or false when the object or an argument cannot be used. Small templates turn plain
 * widget operations and text getters into functions of the signatures the registration calls take.
 */
#include "vlm_gui/vlm_gui_widget_data_functions.h"

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/vlm_gui_widget_services.h"

namespace
{

// The result type of AccessParent as a value; no data type is registered under it.
struct SVlmGuiAccessParentResult;

// The cast back is only valid if the pointer was a CVlmGuiWidget pointer when it became void*; no
// type is checked here.
CVlmGuiWidget* Widget(void* object)
{
    return static_cast<CVlmGuiWidget*>(object);
}

void* AccessParent(void* object, const SVlmDataCallArguments&)
{
    return object ? Widget(object)->GetParent() : nullptr;
}

// Null when the argument is not a string or there is no object. The names cross over: this promote
// calls the widget's FindChild, while the promote registered as FindChild calls
// FindChildRecursive.
void* AccessChild(void* object, const SVlmDataCallArguments& arguments)
{
    const CString* path = arguments[0].Get<CString>();
    return path && object ? Widget(object)->FindChild(*path) : nullptr;
}

void* FindChild(void* object, const SVlmDataCallArguments& arguments)
{
    const CString* path = arguments[0].Get<CString>();
    return path && object ? Widget(object)->FindChildRecursive(*path) : nullptr;
}

// Succeeds even when the parent is null; the result then holds a null widget pointer. Only a
// missing object is a failure.
bool ParentValue(void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(Widget(object)->GetParent());
    return true;
}

// Every argument must be a string before the widget is looked at.
bool StringArguments(const SVlmDataCallArguments& arguments, int count)
{
    for (int i = 0; i < count; ++i)
        if (!arguments[i].Holds<CString>())
            return false;
    return true;
}

// True means the arguments were usable. The outcome of the name lookup is not checked, so it does
// not tell whether a state was started.
bool TriggerAnimation(void* object, void*, const SVlmDataCallArguments& arguments)
{
    if (!StringArguments(arguments, 1) || !object)
        return false;
    StartWidgetState(FindWidgetStateByName(Widget(object), *arguments[0].Get<CString>()), 1.0f);
    return true;
}

bool InterruptAnimation(void* object, void*, const SVlmDataCallArguments& arguments)
{
    if (!StringArguments(arguments, 1) || !object)
        return false;
    InterruptWidgetState(FindWidgetStateByName(Widget(object), *arguments[0].Get<CString>()));
    return true;
}

bool InterruptThenTriggerAnimation(void* object, void*, const SVlmDataCallArguments& arguments)
{
    if (!StringArguments(arguments, 2) || !object)
        return false;
    // Both are found before the first is stopped.
    const int32_t first = FindWidgetStateByName(Widget(object), *arguments[0].Get<CString>());
    const int32_t second = FindWidgetStateByName(Widget(object), *arguments[1].Get<CString>());
    // What interrupting the first state returns is handed to the second as its start argument,
    // where TriggerAnimation passes a fixed 1.0f.
    StartWidgetState(second, InterruptWidgetState(first));
    return true;
}

// The operation is a template argument, so each instantiation is a plain function with its own
// address that can be registered as a callback.
template <void (*Operation)(CVlmGuiWidget&)>
bool WidgetCallback(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    Operation(*Widget(object));
    return true;
}

void Hide(CVlmGuiWidget& widget)
{
    widget.SetVisible(false);
}

void Show(CVlmGuiWidget& widget)
{
    widget.SetVisible(true);
}

void StackTop(CVlmGuiWidget& widget)
{
    widget.StackTop();
}

void StackBottom(CVlmGuiWidget& widget)
{
    widget.StackBottom();
}

template <CUTF8String (*Text)(const CVlmGuiWidget&)>
bool TextFunction(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(Text(*static_cast<const CVlmGuiWidget*>(object)));
    return true;
}

// Needs the changeable pointer that AccessSelf gives; Self's constant one is refused.
bool DestroyWidget(void*, void*, const SVlmDataCallArguments& arguments)
{
    // Get returns the address of the stored pointer, hence the two levels; null means the argument
    // does not hold this pointer type.
    CVlmGuiWidget* const* widget = arguments[0].Get<CVlmGuiWidget*>();
    if (!widget)
        return false;
    CVlmGuiWidget::Destroy(*widget);
    return true;
}

// Owner and return type are both the widget type, so the result of one promote can be the object
// of the next.
bool RegisterWidgetPromote(const char* name, CVlmDataFactory::PromoteFunction promote, int32_t argumentCount)
{
    CVlmDataFactory::SPromote record;
    record.name = name;
    record.argumentCount = argumentCount;
    record.returnTypeId = GetDataTypeId<CVlmGuiWidget>();
    record.promote = promote;
    return CVlmDataFactory::RegisterPromote(GetDataTypeId<CVlmGuiWidget>(), record);
}

// R is only the declared result type; the callback goes into the last of the four function slots.
template <typename R>
bool RegisterWidgetCallback(const char* name, VlmDataCallback callback, int32_t argumentCount)
{
    return RegisterTypeDataFunction<CVlmGuiWidget, R>(name, nullptr, nullptr, nullptr, callback,
                                                      argumentCount);
}

} // namespace

// An id of 0 means no shortcut and is tested first, so the context is not asked. No separator is
// added: "Ctrl+" and "S" give "Ctrl+S", which GetGuiWidgetShortcut turns into "(Ctrl+S)".
CUTF8String GetGuiWidgetRawShortcut(const CVlmGuiWidget& widget)
{
    CString modifierText;
    CString keyText;
    if (widget.GetShortcutId() == 0 ||
        !GetGuiShortcutTexts(widget.GetContext(), widget.GetShortcutId(), modifierText, keyText))
        return CUTF8String();
    return CUTF8String(modifierText + keyText);
}

CUTF8String GetGuiWidgetShortcut(const CVlmGuiWidget& widget)
{
    const CUTF8String raw = GetGuiWidgetRawShortcut(widget);
    return raw.Length() > 0 ? CUTF8String("(" + raw + ")") : raw;
}

namespace
{

// Before the entry function; the data factory keeps them pending until it exists.
bool RegisterGuiWidgetDataFunctions()
{
    bool registered = RegisterDataType<CVlmGuiWidget>("VlmGuiWidget");
    // Using &= rather than && runs every registration even after one has failed.
    registered &= RegisterWidgetPromote("AccessParent", &AccessParent, 0);
    registered &= RegisterWidgetPromote("AccessChild", &AccessChild, 1);
    registered &= RegisterWidgetPromote("FindChild", &FindChild, 1);
    registered &= RegisterTypeDataFunction<CVlmGuiWidget, SVlmGuiAccessParentResult>(
        "AccessParent", nullptr, &ParentValue, nullptr, nullptr, 0);
    registered &= RegisterWidgetCallback<bool>("TriggerAnimation", &TriggerAnimation, 1);
    registered &= RegisterWidgetCallback<void>("InterruptAnimation", &InterruptAnimation, 1);
    // The count must cover the indices the callback reads: 2 here, for arguments 0 and 1.
    registered &=
        RegisterWidgetCallback<bool>("InterruptThenTriggerAnimation", &InterruptThenTriggerAnimation, 2);
    registered &= RegisterWidgetCallback<void>("Hide", &WidgetCallback<&Hide>, 0);
    registered &= RegisterWidgetCallback<void>("Show", &WidgetCallback<&Show>, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiWidget, CUTF8String>(
        "GetRawShortcut", &TextFunction<&GetGuiWidgetRawShortcut>, nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiWidget, CUTF8String>(
        "GetShortcut", &TextFunction<&GetGuiWidgetShortcut>, nullptr, nullptr, nullptr, 0);
    registered &= RegisterWidgetCallback<void>("StackTop", &WidgetCallback<&StackTop>, 0);
    registered &= RegisterWidgetCallback<void>("StackBottom", &WidgetCallback<&StackBottom>, 0);
    // Global, so the widget comes as argument 0 and not as the object.
    registered &=
        RegisterGlobalDataFunction<void>("VlmGuiDestroyWidget", nullptr, nullptr, nullptr, &DestroyWidget, 1);
    return registered;
}

// Exists so that its initialiser runs the registration.
[[maybe_unused]] const bool g_widgetDataFunctionsRegistered = RegisterGuiWidgetDataFunctions();

} // namespace
