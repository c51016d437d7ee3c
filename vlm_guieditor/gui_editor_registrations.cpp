// The editor's vocabulary, registered before the entry function runs (the data factory keeps it
// pending until it exists), the GUI factory's hooks it installs, and its console commands.
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_guieditor/gui_editor.h"

namespace
{
using SLine = CGuiEditor::SLine;

template <auto Field>
bool LineField(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const SLine*>(object)->*Field);
    return true;
}

template <bool (CGuiEditor::*Switch)() const>
bool EditorSwitch(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set((static_cast<const CGuiEditor*>(object)->*Switch)());
    return true;
}

template <uint8_t Flag>
bool EditorFilter(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set((static_cast<const CGuiEditor*>(object)->GetDataTypeFilterFlags() & Flag) != 0);
    return true;
}

template <void (CGuiEditor::*Action)()>
bool EditorAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (static_cast<CGuiEditor*>(object)->*Action)();
    return true;
}

const void* EditorConst(const void*, const SVlmDataCallArguments&)
{
    return GetGuiEditor();
}

void* EditorWritable(void*, const SVlmDataCallArguments&)
{
    return GetGuiEditor();
}

bool ShowEditorMessageBox(void*, void*, const SVlmDataCallArguments& arguments)
{
    const CString* text = arguments.values && arguments.first < arguments.values->GetSize()
                              ? arguments[0].Get<CString>()
                              : nullptr;
    if (!text)
        return false;
    if (CGuiEditor* editor = GetGuiEditor())
        editor->ShowMessageBox(*text);
    return true;
}

bool DumpDataTypesFunction(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(CGuiEditor::DumpDataTypes().success);
    return true;
}

SConsoleCommandResult ToggleGuiEditorCommand(const ConsoleArguments&)
{
    CGuiEditor* editor = GetGuiEditor();
    const bool enabled = editor && editor->Toggle();
    return {true, enabled ? "Enabled GUI Editor" : "Disabled GUI Editor"};
}

SConsoleCommandResult DumpDataTypesCommand(const ConsoleArguments&)
{
    return CGuiEditor::DumpDataTypes();
}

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

bool RegisterGuiEditorVocabulary()
{
    // CString itself is registered with the GUI's script types.
    bool registered = RegisterStringType<CString>();
    registered &= RegisterDataType<CUTF8String>("CUTF8String");
    registered &= RegisterStringType<CUTF8String>();
    registered &= RegisterGlobalDataFunction<void>("VlmGuiEditorMessageBox", nullptr, nullptr, nullptr,
                                                   &ShowEditorMessageBox, 1);
    registered &= RegisterGlobalDataFunction<bool>("VlmDumpDataTypes", &DumpDataTypesFunction, nullptr,
                                                   nullptr, nullptr, 0);

    GetGuiWidgetCreatedHook() = &RegisterWidgetOfDescription;
    GetGuiDescriptionsReplacedHook() = &ClearDescriptionCache;

    registered &= RegisterDataType<CGuiEditor>("GuiEditor");
    // The factory merges the two variants into one record.
    registered &= CVlmDataFactory::RegisterGlobalPromote(EditorPromote(&EditorConst, nullptr));
    registered &= CVlmDataFactory::RegisterGlobalPromote(EditorPromote(nullptr, &EditorWritable));
    const struct
    {
        const char* name;
        VlmDataConstFunction function;
    } switches[] = {
        {"IsEnableEdit", &EditorSwitch<&CGuiEditor::IsEnableEdit>},
        {"IsEnableHierarchy", &EditorSwitch<&CGuiEditor::IsEnableHierarchy>},
        {"IsEnableAutosave", &EditorSwitch<&CGuiEditor::IsEnableAutosave>},
        {"IsEnableOutsideParent", &EditorSwitch<&CGuiEditor::IsEnableOutsideParent>},
        {"IsEnableFilterFunctions", &EditorFilter<DATA_TYPES_FILTER_FUNCTIONS>},
        {"IsEnableFilterPromotes", &EditorFilter<DATA_TYPES_FILTER_PROMOTES>},
        {"IsEnableFilterTypes", &EditorFilter<DATA_TYPES_FILTER_TYPES>},
        {"IsEnableFilterOrphanTypes", &EditorFilter<DATA_TYPES_FILTER_ORPHAN_TYPES>},
    };
    for (const auto& entry : switches)
        registered &= RegisterTypeDataFunction<CGuiEditor, bool>(entry.name, entry.function, nullptr, nullptr,
                                                                 nullptr, 0);

    registered &= RegisterTypeDataFunction<CGuiEditor, void>("ToggleTypeWindow", nullptr, nullptr, nullptr,
                                                             &EditorAction<&CGuiEditor::ToggleTypeWindow>, 0);
    registered &=
        RegisterTypeDataFunction<CGuiEditor, void>("ToggleDataTypesWindow", nullptr, nullptr, nullptr,
                                                   &EditorAction<&CGuiEditor::ToggleDataTypeWindow>, 0);

    registered &= RegisterDataType<SLine>("SelectionLine");
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("From", &LineField<&SLine::From>, nullptr,
                                                             nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("To", &LineField<&SLine::To>, nullptr, nullptr,
                                                             nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("Position", &LineField<&SLine::Position>,
                                                             nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector2f>("Size", &LineField<&SLine::Size>, nullptr,
                                                             nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<SLine, CVector4f>("Color", &LineField<&SLine::Color>, nullptr,
                                                             nullptr, nullptr, 0);
    return registered;
}

[[maybe_unused]] const bool g_guiEditorVocabularyRegistered = RegisterGuiEditorVocabulary();
} // namespace

void CGuiEditor::RegisterConsoleCommands()
{
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("gui_editor", "Spawns gui editor", &ToggleGuiEditorCommand));
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("DumpDataTypes", "dumps the registered data types", &DumpDataTypesCommand));
}
