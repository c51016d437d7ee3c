// The editor's vocabulary, registered before the entry function runs (the data factory keeps it
// pending until it exists), the GUI factory's hooks it installs, and its console commands.
#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_guieditor/gui_editor.h"

namespace
{
using SLine = CGuiEditor::SLine;

// Field is a pointer to a member given as a template argument, so each SLine member gets its own
// plain function whose address can be registered. On a null line it returns false and leaves
// result untouched.
template <auto Field>
bool LineField(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The cast is unchecked. It holds because these functions are registered under SLine only, so
    // the receiver has to be an SLine.
    result.Set(static_cast<const SLine*>(object)->*Field);
    return true;
}

// A query of the editor: false on a null receiver, the result left as it was.
template <auto Compute>
bool EditorQuery(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Compute(*static_cast<const CGuiEditor*>(object)));
    return true;
}

// Tests one filter bit of the editor as a plain function that EditorQuery can take. For example,
// flags 0b0101 with Flag 0b0100 give 0b0100, which is not zero, so true; with Flag 0b0010 they
// give 0, so false.
template <uint8_t Flag>
bool FilterFlag(const CGuiEditor& editor)
{
    return (editor.GetDataTypeFilterFlags() & Flag) != 0;
}

// Needs all three: editing switched on, a selected description, and a name on it. A selected
// description with an empty name counts as no selection here.
bool IsDescSelected(const CGuiEditor& editor)
{
    const SVlmGuiFileDesc* selected = editor.GetSelectedDescription();
    return editor.IsEnableEdit() && selected && !selected->name.empty();
}

// Reads the value of the "name" property, not the description's own name field, which
// GetSelectedType returns. Without a selection or without that property the result is the empty
// string.
CString GetSelectedName(const CGuiEditor& editor)
{
    // Looked up at the first call and kept, so the token table is not touched while the program's
    // static objects are still being initialized.
    static const int nameToken = LookupToken("name");
    CString name;
    if (const SVlmGuiFileDesc* selected = editor.GetSelectedDescription())
        if (const SVlmGuiProperty* property = FindGuiProperty(selected->properties, nameToken))
            GetGuiPropertyValue<CString>(*property, name);
    return name;
}

// The description's name field serves as the type; the empty string stands for no selection.
CString GetSelectedType(const CGuiEditor& editor)
{
    const SVlmGuiFileDesc* selected = editor.GetSelectedDescription();
    return selected ? selected->name : CString();
}

// The widget is tested before its parent is asked for, so without a selected widget nothing is
// dereferenced and the result is false.
bool HasWidgetSelectedParent(const CGuiEditor& editor)
{
    return editor.GetSelectedWidget() && editor.GetSelectedWidget()->GetParent();
}

// Turns an editor method without parameters into a callback. True means that the method was
// called, not that it changed anything, since Action returns nothing.
template <void (CGuiEditor::*Action)()>
bool EditorAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (static_cast<CGuiEditor*>(object)->*Action)();
    return true;
}

// The counterpart of EditorQuery for the selection history. Its receiver is the pointer HistoryOf
// hands out, so the cast goes to the history and not to the editor.
template <bool (CGuiEditor::CSelectionHistory::*Step)() const>
bool HistoryQuery(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set((static_cast<const CGuiEditor::CSelectionHistory*>(object)->*Step)());
    return true;
}

// Hands on the address of the editor's own history, not a copy, so HasNext and HasPrevious see its
// current state. A null editor gives a null history, which HistoryQuery turns into false.
void* HistoryOf(void* object, const SVlmDataCallArguments&)
{
    return object ? &static_cast<CGuiEditor*>(object)->GetSelectionHistory() : nullptr;
}

// Ignores the receiver and asks for the editor at each call, so no pointer is kept here that could
// outlive it. The result may be null, which is why the callbacks test their object.
const void* EditorConst(const void*, const SVlmDataCallArguments&)
{
    return GetGuiEditor();
}

// The same lookup without const, as EditorAction casts its object to a mutable editor.
void* EditorWritable(void*, const SVlmDataCallArguments&)
{
    return GetGuiEditor();
}

// False means that the first argument is missing or is not a CString. Without an editor the text
// is dropped and the call still counts as handled.
bool ShowEditorMessageBox(void*, void*, const SVlmDataCallArguments& arguments)
{
    // The bounds are checked before arguments[0] is read, because this call's arguments start at
    // index first of values. With first 2 and two values, 2 < 2 fails and text stays null.
    const CString* text = arguments.values && arguments.first < arguments.values->GetSize()
                              ? arguments[0].Get<CString>()
                              : nullptr;
    if (!text)
        return false;
    if (CGuiEditor* editor = GetGuiEditor())
        editor->ShowMessageBox(*text);
    return true;
}

// Evaluating this runs the dump each time. Only the success flag reaches the caller;
// DumpDataTypesCommand returns the whole result instead.
bool DumpDataTypesFunction(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(CGuiEditor::DumpDataTypes().success);
    return true;
}

SConsoleCommandResult ToggleGuiEditorCommand(const ConsoleArguments&)
{
    CGuiEditor* editor = GetGuiEditor();
    // Without an editor Toggle is not called and enabled is false, so the command answers with the
    // "Disabled" text and still reports success.
    const bool enabled = editor && editor->Toggle();
    return {true, enabled ? "Enabled GUI Editor" : "Disabled GUI Editor"};
}

SConsoleCommandResult DumpDataTypesCommand(const ConsoleArguments&)
{
    return CGuiEditor::DumpDataTypes();
}

// Builds the record for both variants, so name and type ids cannot differ between them. The
// context type is the invalid id because this promote starts from no object.
CVlmDataFactory::SPromote EditorPromote(CVlmDataFactory::ConstPromoteFunction constPromote,
                                        CVlmDataFactory::PromoteFunction promote)
{
    CVlmDataFactory::SPromote record;
    record.name = "GuiEditor";
    record.returnTypeId = GetDataTypeId<CGuiEditor>();
    record.contextTypeId = GetInvalidDataTypeId();
    record.constPromote = constPromote;
    record.promote = promote;
    return record;
}

// GetString hands the string itself on, as Self does.
template <typename T>
bool RegisterStringType()
{
    return RegisterTypeDataFunction<T, SVlmDataAnyResult>("GetString", &VlmDataImpl::Self<T>, nullptr,
                                                          nullptr, nullptr, 0);
}

// The results are joined with &=, which does not short-circuit: after one failure the remaining
// registrations are still attempted. The return value tells that something failed, not what.
bool RegisterGuiEditorVocabulary()
{
    // The trailing 1 matches the one argument ShowEditorMessageBox reads; the other functions
    // registered here take none and pass 0. Actions go in the last callback slot, queries in the
    // first.
    bool registered = RegisterGlobalDataFunction<void>("VlmGuiEditorMessageBox", nullptr, nullptr, nullptr,
                                                       &ShowEditorMessageBox, 1);
    registered &= RegisterGlobalDataFunction<bool>("VlmDumpDataTypes", &DumpDataTypesFunction, nullptr,
                                                   nullptr, nullptr, 0);
    // CString itself is registered with the GUI's script types.
    registered &= RegisterStringType<CString>();
    registered &= RegisterDataType<CUTF8String>("CUTF8String");
    registered &= RegisterStringType<CUTF8String>();

    // Both hooks are single slots, so assigning replaces what was there. They are in place from
    // static initialization on, whether or not an editor exists yet.
    GetGuiWidgetCreatedHook() = &RegisterWidgetOfDescription;
    GetGuiDescriptionsReplacedHook() = &ClearDescriptionCache;

    using History = CGuiEditor::CSelectionHistory;
    registered &= RegisterDataType<CGuiEditor>("GuiEditor");
    // The factory merges the two variants into one record; the buttons' actions need the second.
    registered &= CVlmDataFactory::RegisterGlobalPromote(EditorPromote(&EditorConst, nullptr));
    registered &= CVlmDataFactory::RegisterGlobalPromote(EditorPromote(nullptr, &EditorWritable));
    // Only the second slot is filled, since HistoryOf takes a mutable editor.
    registered &= RegisterTypeDataPromote<CGuiEditor, History>("SelectionHistory", nullptr, &HistoryOf);

    // The last parameter is used for its type alone: false registers a bool, CString() a CString.
    // It must agree with what the function stores in result, as the compiler cannot check this
    // through the common callback signature.
    const auto query = [](const char* name, VlmDataConstFunction function, auto result)
    {
        return RegisterTypeDataFunction<CGuiEditor, decltype(result)>(name, function, nullptr, nullptr,
                                                                      nullptr, 0);
    };
    registered &= query("IsDescSelected", &EditorQuery<&IsDescSelected>, false);
    registered &= query("GetSelectedName", &EditorQuery<&GetSelectedName>, CString());
    registered &= query("GetSelectedType", &EditorQuery<&GetSelectedType>, CString());
    // EditorQuery calls Compute(editor), a form a member pointer does not support, so methods are
    // wrapped in lambdas. They must capture nothing to be usable as template arguments.
    registered &=
        query("IsEnableEdit", &EditorQuery<[](const CGuiEditor& e) { return e.IsEnableEdit(); }>, false);
    registered &= query("IsEnableHierarchy",
                        &EditorQuery<[](const CGuiEditor& e) { return e.IsEnableHierarchy(); }>, false);
    registered &= query("IsEnableAutosave",
                        &EditorQuery<[](const CGuiEditor& e) { return e.IsEnableAutosave(); }>, false);
    registered &= query("IsEnableOutsideParent",
                        &EditorQuery<[](const CGuiEditor& e) { return e.IsEnableOutsideParent(); }>, false);
    // The comparison makes the stored value a bool, as registered; without it the widget pointer
    // itself would be passed to Set.
    registered &=
        query("HasWidgetSelected",
              &EditorQuery<[](const CGuiEditor& e) { return e.GetSelectedWidget() != nullptr; }>, false);
    registered &= query("HasWidgetSelectedParent", &EditorQuery<&HasWidgetSelectedParent>, false);
    registered &= query("GetSelectedAnchor",
                        &EditorQuery<[](const CGuiEditor& e) { return e.GetSelectedAnchor(); }>, CVector2f());
    registered &=
        query("GetSelectedParentAnchor",
              &EditorQuery<[](const CGuiEditor& e) { return e.GetSelectedParentAnchor(); }>, CVector2f());
    registered &=
        query("IsEnableFilterFunctions", &EditorQuery<&FilterFlag<DATA_TYPES_FILTER_FUNCTIONS>>, false);
    registered &=
        query("IsEnableFilterPromotes", &EditorQuery<&FilterFlag<DATA_TYPES_FILTER_PROMOTES>>, false);
    registered &= query("IsEnableFilterTypes", &EditorQuery<&FilterFlag<DATA_TYPES_FILTER_TYPES>>, false);
    registered &=
        query("IsEnableFilterOrphanTypes", &EditorQuery<&FilterFlag<DATA_TYPES_FILTER_ORPHAN_TYPES>>, false);
    registered &=
        query("IsUndoable", &EditorQuery<[](const CGuiEditor& e) { return e.IsUndoable(); }>, false);
    registered &=
        query("IsRedoable", &EditorQuery<[](const CGuiEditor& e) { return e.IsRedoable(); }>, false);
    // The actions have a void result and need the mutable editor that EditorWritable supplies.
    registered &= RegisterTypeDataFunction<CGuiEditor, void>(
        "SelectNext", nullptr, nullptr, nullptr, &EditorAction<&CGuiEditor::SelectHistoryNext>, 0);
    registered &= RegisterTypeDataFunction<CGuiEditor, void>(
        "SelectPrevious", nullptr, nullptr, nullptr, &EditorAction<&CGuiEditor::SelectHistoryPrevious>, 0);
    registered &= RegisterTypeDataFunction<CGuiEditor, void>("ToggleAutosave", nullptr, nullptr, nullptr,
                                                             &EditorAction<&CGuiEditor::ToggleAutosave>, 0);
    registered &= RegisterTypeDataFunction<CGuiEditor, void>("ToggleTypeWindow", nullptr, nullptr, nullptr,
                                                             &EditorAction<&CGuiEditor::ToggleTypeWindow>, 0);
    registered &=
        RegisterTypeDataFunction<CGuiEditor, void>("ToggleDataTypesWindow", nullptr, nullptr, nullptr,
                                                   &EditorAction<&CGuiEditor::ToggleDataTypeWindow>, 0);

    // Each result type below must match the type of the SLine member it reads: Color has four
    // components, the others two.
    registered &= RegisterDataType<SLine>("SelectionLine");
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("From", &LineField<&SLine::From>, nullptr,
                                                             nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("To", &LineField<&SLine::To>, nullptr, nullptr,
                                                             nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector4f>("Color", &LineField<&SLine::Color>, nullptr,
                                                             nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("Position", &LineField<&SLine::Position>,
                                                             nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("Size", &LineField<&SLine::Size>, nullptr,
                                                             nullptr, nullptr, 0);

    registered &= RegisterDataType<History>("SelectionHistory");
    registered &= RegisterTypeDataFunction<History, bool>("HasNext", &HistoryQuery<&History::HasNext>,
                                                          nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<History, bool>("HasPrevious", &HistoryQuery<&History::HasPrevious>,
                                                          nullptr, nullptr, nullptr, 0);
    return registered;
}

// Its initializer is what runs the registration; the value is not read afterwards. The order of
// initialization across source files is not fixed, so the registration cannot rely on another
// file's having run first.
[[maybe_unused]] const bool g_guiEditorVocabularyRegistered = RegisterGuiEditorVocabulary();
} // namespace

// Unlike the vocabulary, the commands are registered only when this is called. Both handlers
// ignore their console arguments.
void CGuiEditor::RegisterConsoleCommands()
{
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("gui_editor", "Spawns gui editor", &ToggleGuiEditorCommand));
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("DumpDataTypes", "dumps the registered data types", &DumpDataTypesCommand));
}
