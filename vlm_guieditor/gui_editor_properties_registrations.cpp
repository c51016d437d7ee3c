// The Properties panel's vocabulary: the panel, a category and a row as GUI files see them.
// Registered before the entry function runs; the data factory keeps it pending until it exists.
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_guieditor/gui_editor_properties.h"

namespace GuiEditor
{
namespace
{
using Panel = CVlmGuiEditorProperties;

// The value a callback statement passes, when it is a T.
template <typename T>
const T* CallbackValue(void* callbackWord)
{
    // The word must be null or point to a CVlmDataValue, since a void pointer cannot be checked
    // here. A null result covers both a missing value and one of another type, so a caller can try
    // several types in turn.
    const auto* value = static_cast<const CVlmDataValue*>(callbackWord);
    return value ? value->Get<T>() : nullptr;
}

bool IsShowAll(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const Panel*>(object)->IsShowAll());
    return true;
}

bool SetShowAll(void* object, void*, const SVlmDataCallArguments& arguments)
{
    // The new state comes from the statement's own argument, not from the callback value. The
    // position is checked before arguments[0] is read: with first at 2 and two values in the list
    // there is no argument, showAll stays null and the panel is left as it was.
    const bool* showAll = arguments.values && arguments.first < arguments.values->GetSize()
                              ? arguments[0].Get<bool>()
                              : nullptr;
    if (!object || !showAll)
        return false;
    static_cast<Panel*>(object)->SetShowAll(*showAll);
    return true;
}

bool CollapseCategories(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<Panel*>(object)->CollapseCategories();
    return true;
}

bool Add(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    // The value held is itself a widget pointer, hence the pointer to a pointer: the test below
    // asks whether a widget was passed, not whether the widget is null.
    CVlmGuiWidget* const* widget = CallbackValue<CVlmGuiWidget*>(callbackWord);
    if (!object || !widget)
        return false;
    // The panel's answer is handed on, so a statement run while there is no add menu reports
    // false.
    return static_cast<Panel*>(object)->OpenAddMenu(*widget);
}

// Edit boxes pass their text as a CString, which a CUTF8String filter is made from.
bool SetPropertyFilter(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    // The UTF-8 type is asked for first, its pointer converting to the base CString. An empty text
    // is still a value, so clearing the box reaches the panel.
    const CString* text = CallbackValue<CUTF8String>(callbackWord);
    if (!text)
        text = CallbackValue<CString>(callbackWord);
    if (!object || !text)
        return false;
    static_cast<Panel*>(object)->SetPropertyFilter(CUTF8String(*text));
    return true;
}

void* EditorOf(void* object, const SVlmDataCallArguments&)
{
    return object ? static_cast<Panel*>(object)->GetEditor() : nullptr;
}

// The registry takes a plain function pointer, which cannot carry a member pointer along; as a
// template argument, each method gets a function of its own.
template <void (CCategory::*Action)()>
bool CategoryAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (static_cast<CCategory*>(object)->*Action)();
    return true;
}

bool AddProperty(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    CVlmGuiWidget* const* widget = CallbackValue<CVlmGuiWidget*>(callbackWord);
    if (!object || !widget)
        return false;
    static_cast<CCategory*>(object)->OpenAddPropertySearch(*widget);
    return true;
}

void* ToolPropertyOf(void* object, const SVlmDataCallArguments&)
{
    // The pointer goes back to its real type before the step to the base class. The caller sees
    // only a void pointer, so any offset of the base must be applied here.
    return object ? static_cast<VlmTools::CVlmProperty*>(static_cast<CProperty*>(object)) : nullptr;
}

bool RemoveProperty(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CProperty*>(object)->Remove();
    return true;
}

// Registers a statement that returns nothing and fills only the callback slot. The argument count
// is 0 unless given; of the actions below, SetShowAll alone passes 1.
template <typename C>
bool Action(const char* name, VlmDataCallback callback, int32_t arguments = 0)
{
    return RegisterTypeDataFunction<C, void>(name, nullptr, nullptr, nullptr, callback, arguments);
}

bool RegisterPropertiesVocabulary()
{
    // The results are joined with &=, not &&, so a registration that fails does not keep the later
    // ones from running.
    bool registered = RegisterDataType<Panel>("GuiEditorProperties");
    registered &=
        RegisterTypeDataFunction<Panel, bool>("IsShowAll", &IsShowAll, nullptr, nullptr, nullptr, 0);
    registered &= Action<Panel>("SetShowAll", &SetShowAll, 1);
    registered &= Action<Panel>("CollapseCategories", &CollapseCategories);
    registered &= Action<Panel>("Add", &Add);
    registered &= RegisterTypeDataPromote<Panel, CGuiEditor>("GuiEditor", nullptr, &EditorOf);
    registered &= Action<Panel>("SetPropertyFilter", &SetPropertyFilter);

    registered &= RegisterDataType<CCategory>("GuiEditorCategory");
    registered &= Action<CCategory>("SelectDescription", &CategoryAction<&CCategory::SelectDescription>);
    registered &= Action<CCategory>("OpenFile", &CategoryAction<&CCategory::OpenFile>);
    registered &= Action<CCategory>("AddProperty", &AddProperty);

    registered &= RegisterDataType<CProperty>("GuiEditorProperty");
    registered &=
        RegisterTypeDataPromote<CProperty, VlmTools::CVlmProperty>("ToolProperty", nullptr, &ToolPropertyOf);
    registered &= Action<CProperty>("RemoveProperty", &RemoveProperty);
    return registered;
}

// Nothing reads the flag: initialising it is what makes the call.
[[maybe_unused]] const bool g_propertiesVocabularyRegistered = RegisterPropertiesVocabulary();
} // namespace
} // namespace GuiEditor
