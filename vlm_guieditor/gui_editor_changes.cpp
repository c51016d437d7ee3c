// The GUI editor's edits of descriptions: the change primitives, the change list with undo and redo,
// how a change reaches the running interface, the modified marks that saving reads, and deleting.
#include "vlm_guieditor/gui_editor.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/tools_gui/vlm_gui_property_edit.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace
{
// An id of 0 stands for a description without a source record; RefreshPropertiesPanel likewise
// takes a selected id of 0 as no selection.
uint64_t NodeIdOf(const SVlmGuiFileDesc& description)
{
    return description.debugData ? description.debugData->nodeId : 0;
}

// A value that is a child node of its description: changing it changes the Outliner's tree.
bool IsStructural(const CVlmAny<32>& value)
{
    return value.Get<SVlmGuiFileDesc>() || value.Get<CVlmGuiFactory::SBlockDesc>() ||
           value.Get<CVlmGuiFactory::SBlockOverrideDesc>() || value.Get<CVlmGuiFactory::STemplateID>();
}

// The properties applied to the live widgets in place; any other change rebuilds them.
bool IsLiveApplicable(int tokenId)
{
    // The token ids come from LookupToken at run time, so the set is filled on the first call and
    // kept from then on.
    static const std::unordered_set<int> tokens = []
    {
        std::unordered_set<int> ids;
        for (const char* name :
             {"position", "color", "fontcolor", "fonttintcolor", "visible", "enabled", "alwaystransparent",
              "scissor", "parentanchor", "widgetanchor", "focuspolicy", "layoutpolicy_horizontal",
              "layoutpolicy_vertical", "layoutstretchfactor_horizontal", "layoutstretchfactor_vertical",
              "tooltip", "frame", "mirror"})
            ids.insert(LookupToken(name));
        return ids;
    }();
    return tokens.count(tokenId) != 0;
}

// "Unknown" without a source record, empty when it names no file.
CString FileNameOf(const SVlmGuiFileDesc& description)
{
    if (!description.debugData)
        return "Unknown";
    return description.debugData->file ? description.debugData->file->fileName : CString();
}

// Empty when the description has no "name" property or when its value is not a string.
CString NameOf(const SVlmGuiFileDesc& description)
{
    static const int nameToken = LookupToken("name");
    const SVlmGuiProperty* name = FindGuiProperty(description.properties, nameToken);
    const CString* text = name ? name->value.Get<CString>() : nullptr;
    return text ? *text : CString();
}

// Both values carry the same payload; the direction lies in the functions. For an added property
// undo removes and redo inserts, for a removed one it is the other way round. The payload keeps
// the source record, so a property that is put back has its old node id and later steps can still
// find it.
CGuiEditor::SPropertyUndo MakeAddRemoveChange(CGuiEditor* editor, uint64_t descriptionId,
                                              const SVlmGuiProperty& property, bool added, int index)
{
    SAddProperty payload;
    payload.tokenId = property.tokenId;
    payload.value = property.value;
    payload.debugData = property.debugData;
    payload.added = added;
    payload.index = index;
    CGuiEditor::SPropertyUndo change;
    change.editor = editor;
    change.descriptionId = descriptionId;
    // The description whose modified mark follows this change; MarkAfterPush and MarkAfterReplay
    // look it up by this id.
    change.bookkeepingId = descriptionId;
    change.tokenId = property.tokenId;
    change.oldValue.Set(payload);
    change.newValue.Set(payload);
    change.undo = added ? &CGuiEditor::ReplayRemove : &CGuiEditor::ReplayInsert;
    change.redo = added ? &CGuiEditor::ReplayInsert : &CGuiEditor::ReplayRemove;
    return change;
}
} // namespace

// ---- The change list

void CGuiEditor::PushChange(const SPropertyUndo& change)
{
    // Undone changes cannot be redone once a new one is made.
    if (m_changeIndex < m_changes.GetSize() - 1)
        m_changes.EraseRange(m_changeIndex + 1, m_changes.GetSize());
    // With five changes and m_changeIndex at 2, changes 3 and 4 have been erased by now and the
    // new one becomes number 3.
    m_changes.Add(change);
    m_changeIndex = m_changes.GetSize() - 1;
    MarkAfterPush(m_changeIndex);
}

// m_changeIndex is the last change in effect, -1 when there is none. Undo replays that change and
// then steps back, while Redo steps forward first and then replays.
void CGuiEditor::Undo()
{
    if (m_changeIndex < 0)
        return;
    // A copy: the replay may push nothing, but the list is not to be held across it.
    const SPropertyUndo change = m_changes[m_changeIndex];
    if (change.undo)
        change.undo(this, change.descriptionId, change.tokenId, change.oldValue);
    // The mark is compared with the number of the change just undone, so this comes before the
    // index steps back.
    MarkAfterReplay(m_changeIndex);
    --m_changeIndex;
}

void CGuiEditor::Redo()
{
    // This also covers the empty list, where both sides are -1.
    if (m_changeIndex >= m_changes.GetSize() - 1)
        return;
    ++m_changeIndex;
    const SPropertyUndo change = m_changes[m_changeIndex];
    if (change.redo)
        change.redo(this, change.descriptionId, change.tokenId, change.newValue);
    MarkAfterReplay(m_changeIndex);
}

void CGuiEditor::ClearChanges()
{
    m_changes.Clear();
    m_changeIndex = -1;
}

// Gives one flag per change, in the order of m_changes, for DropChanges to use by position. It
// must be called before the file is read again, since it finds each file through the description's
// id, and an id that no longer resolves counts as not of the file.
std::vector<bool> CGuiEditor::FindChangesOfFile(const CString& fileName)
{
    std::vector<bool> found;
    for (const SPropertyUndo& change : m_changes)
    {
        const SVlmGuiFileDesc* description = FindDescription(change.descriptionId);
        found.push_back(description && FileNameOf(*description) == fileName);
    }
    return found;
}

namespace
{
// The index a change or a saved mark has once the dropped changes are gone: that of the last change
// kept at or before it.
int32_t IndexAfterDrop(const std::vector<bool>& dropped, int32_t index)
{
    // For dropped flags 0, 1, 0, 1 the index 2 becomes 1, as one change before it goes, and the
    // dropped index 3 becomes 1 too, the new place of old change 2. If change 0 is dropped, index
    // 0 becomes -1, meaning no change is left before it.
    if (index < 0)
        return index;
    int32_t gone = 0;
    for (int32_t i = 0; i <= index && i < int32_t(dropped.size()); ++i)
        gone += dropped[size_t(i)] ? 1 : 0;
    return index - gone;
}

// Saved marks are positions in the change list, so each description below this one has to follow
// when the list shrinks.
void RenumberSavedMarks(const CVlmGuiFactory& factory, SVlmGuiFileDesc& description,
                        const std::vector<bool>& dropped)
{
    SetFirstUnsavedChange(description, IndexAfterDrop(dropped, GetFirstUnsavedChange(description)));
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(factory, description, children);
    for (const SVlmGuiFileDesc* child : children)
        RenumberSavedMarks(factory, const_cast<SVlmGuiFileDesc&>(*child), dropped);
}
} // namespace

void CGuiEditor::DropChanges(const std::vector<bool>& dropped)
{
    // With nothing to drop, the walk over all types and files is spared.
    if (std::find(dropped.begin(), dropped.end(), true) == dropped.end())
        return;
    CVlmArray<SPropertyUndo> kept;
    // Changes beyond the end of the flags are kept, so a list that has grown since the flags were
    // taken loses none of its newer steps.
    for (int i = 0; i < m_changes.GetSize(); ++i)
        if (size_t(i) >= dropped.size() || !dropped[size_t(i)])
        {
            kept.Add(m_changes[i]);
            // MarkAfterReplay compares this number with the saved mark, so both must be renumbered
            // by the same rule.
            kept[kept.GetSize() - 1].index = IndexAfterDrop(dropped, m_changes[i].index);
        }
    m_changes = kept;
    // With five changes, m_changeIndex at 3 and changes 1 and 3 dropped, the index becomes 1,
    // which is old change 2. Old change 4 now stands at 2 and can still be redone.
    m_changeIndex = IndexAfterDrop(dropped, m_changeIndex);
    // The change list is shared by all files, so marks shift in files that lost no change as well.
    CVlmGuiFactory& factory = m_guiContext->GetFactory();
    for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
        RenumberSavedMarks(factory, const_cast<SVlmGuiFileDesc&>(type->description), dropped);
    for (const CVlmGuiFactory::SGuiAsset* file : factory.GetGuiAssets())
        RenumberSavedMarks(factory, const_cast<SVlmGuiFileDesc&>(file->root), dropped);
}

// Takes an added property out again, or repeats a removal. The description is looked up by id at
// each replay, since a pointer would not survive its file being read again; if it is gone, nothing
// happens.
void CGuiEditor::ReplayRemove(CGuiEditor* editor, uint64_t descriptionId, int, const CVlmAny<32>& value)
{
    const SAddProperty* payload = value.Get<SAddProperty>();
    SVlmGuiFileDesc* description = payload ? editor->FindDescription(descriptionId) : nullptr;
    if (!description)
        return;
    if (payload->debugData)
    {
        // record is false, as a replay must not push a change into the list it is walking.
        editor->RemoveWidgetProperty(*description, payload->debugData->nodeId, false);
        return;
    }
    // A record without a source record is found where it stood.
    CVlmArray<SVlmGuiProperty>& properties = description->properties;
    const int at = payload->index;
    // The record must still be of the same token and without a source record, otherwise another
    // property has taken its place and is left alone.
    if (at < 0 || at >= properties.GetSize() || properties[at].tokenId != payload->tokenId ||
        properties[at].debugData)
        return;
    // Child descriptions live in property values, so changing the array can leave pointers found
    // earlier out of date. The cache is cleared before the array is touched.
    ClearDescriptionCache();
    properties.EraseRange(at, at + 1);
    editor->ApplyDescriptionChange(*description, payload->tokenId, true, false);
}

// Puts a removed property back, or repeats an addition, with its old source record and at its old
// index.
void CGuiEditor::ReplayInsert(CGuiEditor* editor, uint64_t descriptionId, int, const CVlmAny<32>& value)
{
    const SAddProperty* payload = value.Get<SAddProperty>();
    SVlmGuiFileDesc* description = payload ? editor->FindDescription(descriptionId) : nullptr;
    if (!description)
        return;
    SVlmGuiProperty property;
    property.tokenId = payload->tokenId;
    property.value = payload->value;
    property.debugData = payload->debugData;
    editor->SetWidgetProperty(*description, property, payload->index, false);
}

// ---- The primitives

void CGuiEditor::SetWidgetProperty(SVlmGuiFileDesc& description, const SVlmGuiProperty& property, int index,
                                   bool record)
{
    ClearDescriptionCache();
    const uint64_t id = NodeIdOf(description);
    const bool structural = IsStructural(property.value);
    const SVlmGuiPropertyRegistration* registration =
        m_guiContext->GetFactory().FindProperty(property.tokenId);
    // Structural values and properties that may repeat are added beside the ones already there.
    // For any other token, including an unregistered one, the new record replaces all earlier
    // ones.
    if (!structural && (!registration || !registration->mayRepeat))
    {
        // Each record the new one replaces is a change of its own, so that undo brings it back, with
        // or without a source record.
        for (int i = description.properties.GetSize() - 1; i >= 0; --i)
        {
            if (description.properties[i].tokenId != property.tokenId)
                continue;
            // Pushed before the erase, because the change copies the record that is about to go.
            if (record)
                PushChange(MakeAddRemoveChange(this, id, description.properties[i], false, i));
            description.properties.EraseRange(i, i + 1);
        }
    }
    if (record)
        PushChange(MakeAddRemoveChange(this, id, property, true, index));
    // An index taken before other records of the token went can lie past the end.
    const int at = std::clamp(index, 0, description.properties.GetSize());
    // With five records, an index of 5 and one record replaced, four are left and the new one goes
    // in at 4.
    description.properties.InsertRange(at, &property, 1);
    ApplyDescriptionChange(description, property.tokenId, true, record);
    if (structural && m_outliner)
        m_outliner->Refresh(id, false, true);
}

void CGuiEditor::RemoveWidgetProperty(SVlmGuiFileDesc& description, uint64_t nodeId, bool record)
{
    ClearDescriptionCache();
    const int index = FindGuiPropertyIndexByNode(description.properties, nodeId);
    if (index < 0)
        return;
    const uint64_t id = NodeIdOf(description);
    // A copy, because its token and value are still needed after the record has left the array.
    const SVlmGuiProperty removed = description.properties[index];
    if (record)
        PushChange(MakeAddRemoveChange(this, id, removed, false, index));
    RemovePropertiesOfNode(description.properties, nodeId);
    ApplyDescriptionChange(description, removed.tokenId, true, record);
    if (IsStructural(removed.value) && m_outliner)
        m_outliner->Refresh(id, false, true);
}

// Closes the gaps in one pass and keeps the order. Of A, X, B with X belonging to the node, B
// moves to slot 1 and the tail from slot 2 is erased. Properties without a source record stay,
// even for a node id of 0.
void RemovePropertiesOfNode(CVlmArray<SVlmGuiProperty>& properties, uint64_t nodeId)
{
    int kept = 0;
    for (int i = 0; i < properties.GetSize(); ++i)
    {
        const SVlmGuiDebugData* debugData = properties[i].debugData.Get();
        if (debugData && debugData->nodeId == nodeId)
            continue;
        // Until the first removal both indices are equal, and a property must not be moved onto
        // itself.
        if (kept != i)
            properties[kept] = std::move(properties[i]);
        ++kept;
    }
    properties.EraseRange(kept, properties.GetSize());
}

// Brings an edited description to the running interface: either the one property is set on the
// live widgets, or the resolved descriptions are renewed and reloaded. It must be called after the
// edit, since it reads the properties as they now stand.
void CGuiEditor::ApplyDescriptionChange(SVlmGuiFileDesc& description, int tokenId, bool refreshPanel,
                                        bool record)
{
    m_rebuildMode = 1;
    const uint64_t id = NodeIdOf(description);
    TDescriptionPath path;
    bool underType = false;
    FindDescriptionById(m_guiContext->GetFactory(), nullptr, &path, id, &underType);

    // Shared means below a type, or with a template, block or block override anywhere on the path.
    // The change can then show in more places than the widgets of this description.
    bool shared = underType;
    for (const SVlmGuiFileDesc* element : path)
        shared |= element->name == "template" || element->name == "block" || element->name == "blockoverride";
    const SVlmGuiProperty* first = FindGuiProperty(description.properties, tokenId);
    // A property bound to data takes the reload path even when its token is one that could be
    // applied in place.
    const bool dataBinding = first && first->value.Get<CVlmGuiFactory::SDataProperty>();

    if (!shared && !dataBinding && IsLiveApplicable(tokenId))
        ReapplyProperty(description, tokenId);
    else
    {
        // A template or block may be used by other files than its own: those are re-resolved and
        // rebuilt too.
        ReloadAfterChange(path, shared);
        refreshPanel = true;
    }
    // Replayed steps come with record false and skip this.
    if (record && m_selectedWidget && m_selectedWidget->GetDebugData() &&
        m_selectedWidget->GetDebugData()->nodeId == id)
        RebuildSelectionLines(m_selectedWidget, m_lines, m_enableHierarchy);
    if (refreshPanel)
        RefreshPropertiesPanel();
}

// Sets the property on each live widget made from this description; without such widgets there is
// nothing to do.
void CGuiEditor::ReapplyProperty(const SVlmGuiFileDesc& description, int tokenId)
{
    CVlmArray<CVlmGuiWidget*> widgets;
    if (!GetWidgetsOfDescription(NodeIdOf(description), widgets) || widgets.GetSize() == 0)
        return;
    // Resolved afresh, so that types, templates and overrides take part.
    SVlmGuiOptimizedDesc resolved;
    m_guiContext->GetFactory().ResolveDesc(description, resolved);
    const SVlmGuiProperty* property = FindGuiProperty(resolved.properties, tokenId);
    if (!property)
        return;
    for (CVlmGuiWidget* widget : widgets)
        widget->SetProperty(*property);
}

void CGuiEditor::ReloadAfterChange(const TDescriptionPath& path, bool shared)
{
    CVlmGuiFactory& factory = m_guiContext->GetFactory();
    if (shared)
    {
        // The rebuild's own notices reload the files that use it.
        factory.ValidateAll(true, true);
        return;
    }
    if (path.GetSize() == 0)
        return;
    // The path runs outwards, so its last entry is the top description.
    const SVlmGuiFileDesc& top = *path[path.GetSize() - 1];
    // Resolved into the stored object itself, so that the reload below works from the new state
    // and the object keeps its address.
    if (const SVlmGuiOptimizedDesc* resolved = FindResolvedDescriptionById(factory, NodeIdOf(top)))
        factory.ResolveDesc(top, const_cast<SVlmGuiOptimizedDesc&>(*resolved));
    CReloadManager* manager = GetReloadManager();
    if (!manager)
        return;
    // Tries the smallest part first and stops at the first reload that succeeds. For a button in a
    // window in a file that is the button, then the window; the whole file is reloaded if neither
    // could be.
    for (int i = 0; i + 1 < path.GetSize(); ++i)
    {
        CString message;
        if (manager->Reload({FileNameOf(*path[i]), NameOf(*path[i])}, message))
            return;
    }
    manager->Reload(FileNameOf(top));
}

void CGuiEditor::RefreshPropertiesPanel()
{
    // Looked up anew by id, because a change may have moved or removed the description. The panel
    // is also told when nothing is selected any more, by a null pointer.
    m_selectedDescription =
        m_selectedId ? FindDescriptionCached(m_guiContext->GetFactory(), m_selectedId) : nullptr;
    if (m_propertiesPanel)
        m_propertiesPanel->ShowDescription(m_selectedDescription);
}

// ---- Typed changes

template <typename T>
void CGuiEditor::SetProperty(SVlmGuiFileDesc& description, const T& value, int tokenId, bool record)
{
    // Passes the stored value on as the old one, or null when the property is missing or holds
    // another type.
    const SVlmGuiProperty* property = FindGuiProperty(description.properties, tokenId);
    const T* old = property ? property->value.Get<T>() : nullptr;
    // A copy: the change rewrites the record the old value lives in.
    if (old)
    {
        const T oldValue = *old;
        SetPropertyWithUndo<T>(description, &oldValue, value, tokenId, record);
    }
    else
        SetPropertyWithUndo<T>(description, nullptr, value, tokenId, record);
}

// Ends in one of three ways: a missing property is added, one of another type is removed and added
// anew, and one of the same type has its value changed in place. oldValue may differ from the
// stored value: a caller that went from 10 to 12 to 15 without recording can pass 10 as old and 15
// as new and gets a single undo step.
template <typename T>
void CGuiEditor::SetPropertyWithUndo(SVlmGuiFileDesc& description, const T* oldValue, const T& value,
                                     int tokenId, bool record)
{
    const SVlmGuiProperty* property = FindGuiProperty(description.properties, tokenId);
    if (property && !property->value.Get<T>())
    {
        // A record of another type is replaced: both steps are recorded.
        const uint64_t nodeId = property->debugData ? property->debugData->nodeId : 0;
        RemoveWidgetProperty(description, nodeId, true);
        property = nullptr;
    }
    // AddWidgetProperty records its change whatever record says, so a replay must not get here;
    // ApplyPropertyValue checks for that.
    if (!property)
    {
        AddWidgetProperty<T>(description, tokenId, value);
        return;
    }
    // Setting the same value again leaves no empty step in the change list.
    if (!oldValue || *oldValue == value)
        return;
    ChangeWidgetPropertyValue<T>(description, tokenId, *oldValue, value, record);
    ApplyDescriptionChange(description, tokenId, false, record);
}

template <typename T>
void CGuiEditor::AddWidgetProperty(SVlmGuiFileDesc& description, int tokenId, const T& value)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    // ReplayRemove finds a property by the node id of its source record, so an added one is given
    // a record as well.
    property.debugData = SVlmGuiDebugData::Create(0, nullptr);
    SetWidgetProperty(description, property, description.properties.GetSize(), true);
}

template <typename T>
bool CGuiEditor::ChangeWidgetPropertyValue(SVlmGuiFileDesc& description, int tokenId, const T& oldValue,
                                           const T& value, bool record)
{
    SVlmGuiProperty* property = FindGuiProperty(description.properties, tokenId);
    if (!property)
        return false;
    if (record)
    {
        SPropertyUndo change;
        change.editor = this;
        change.descriptionId = NodeIdOf(description);
        change.bookkeepingId = change.descriptionId;
        change.tokenId = tokenId;
        change.oldValue.Set(oldValue);
        change.newValue.Set(value);
        // One function serves both directions: Undo hands it oldValue and Redo hands it newValue.
        change.undo = &ApplyPropertyValue<T>;
        change.redo = &ApplyPropertyValue<T>;
        PushChange(change);
    }
    return SetGuiPropertyValue<T>(*property, value);
}

template <typename T>
void CGuiEditor::ApplyPropertyValue(CGuiEditor* editor, uint64_t descriptionId, int tokenId,
                                    const CVlmAny<32>& value)
{
    if constexpr (std::is_same_v<T, CVector2f>)
        ReapplyGuiVector2Property(*editor, descriptionId, tokenId, value);
    else
    {
        SVlmGuiFileDesc* description = editor->FindDescription(descriptionId);
        const T* held = value.Get<T>();
        // If the property is gone the step does nothing, because SetProperty would add it and push
        // a new change in the middle of the replay.
        if (description && held && FindGuiProperty(description->properties, tokenId))
            editor->SetProperty<T>(*description, *held, tokenId, false);
    }
}

SVlmGuiWidgetDesc* CGuiEditor::FindDescription(uint64_t descriptionId)
{
    return FindDescriptionCached(m_guiContext->GetFactory(), descriptionId);
}

CVlmArray<SVlmGuiProperty>& CGuiEditor::GetProperties(SVlmGuiWidgetDesc& description)
{
    return description.properties;
}

// Sets the value without recording it; a null value is ignored.
void CGuiEditor::SetProperty(SVlmGuiWidgetDesc& description, const CVector2f* value, int tokenId, int)
{
    if (value)
        SetProperty<CVector2f>(description, *value, tokenId, false);
}

// The templates are defined in this source file, so each value type used from another one needs
// its instantiation here, or the link fails. A new value type takes one more line below.
#define VLM_GUI_EDITOR_PROPERTY_TYPE(T)                                                                      \
    template void CGuiEditor::SetProperty<T>(SVlmGuiFileDesc&, const T&, int, bool);                         \
    template void CGuiEditor::SetPropertyWithUndo<T>(SVlmGuiFileDesc&, const T*, const T&, int, bool);       \
    template void CGuiEditor::AddWidgetProperty<T>(SVlmGuiFileDesc&, int, const T&);                         \
    template bool CGuiEditor::ChangeWidgetPropertyValue<T>(SVlmGuiFileDesc&, int, const T&, const T&, bool); \
    template void CGuiEditor::ApplyPropertyValue<T>(CGuiEditor*, uint64_t, int, const CVlmAny<32>&);

// The value types the property rows, the move tool and the menus edit.
VLM_GUI_EDITOR_PROPERTY_TYPE(float)
VLM_GUI_EDITOR_PROPERTY_TYPE(bool)
VLM_GUI_EDITOR_PROPERTY_TYPE(int)
VLM_GUI_EDITOR_PROPERTY_TYPE(unsigned int)
VLM_GUI_EDITOR_PROPERTY_TYPE(CVector2f)
VLM_GUI_EDITOR_PROPERTY_TYPE(CVector2i)
VLM_GUI_EDITOR_PROPERTY_TYPE(CColor)
VLM_GUI_EDITOR_PROPERTY_TYPE(CString)
VLM_GUI_EDITOR_PROPERTY_TYPE(CVlmGuiFactory::SDataProperty)
using PercentValue1 = CVlmGuiPercentValue<1, float>;
using PercentValue2 = CVlmGuiPercentValue<2, float>;
// The aliases are needed because the comma in the template arguments would split the macro's
// argument in two.
VLM_GUI_EDITOR_PROPERTY_TYPE(PercentValue1)
VLM_GUI_EDITOR_PROPERTY_TYPE(PercentValue2)
#undef VLM_GUI_EDITOR_PROPERTY_TYPE

// ---- Modified marks

void CGuiEditor::MarkAfterPush(int index)
{
    ++m_changeSerial;
    SPropertyUndo& change = m_changes[index];
    SVlmGuiFileDesc* description = FindDescription(change.bookkeepingId);
    // The mark stays at the first change after a save. If changes 4, 5 and 6 edit a saved
    // description it remains 4, and undoing back through 4 makes the description unmodified again.
    // The test must come before SetDescriptionModified below, which sets the flag it reads.
    if (description && !IsDescModified(*description))
        SetFirstUnsavedChange(*description, index);
    change.index = index;
    SetDescriptionModified(change.bookkeepingId, true);
}

void CGuiEditor::MarkAfterReplay(int index)
{
    ++m_changeSerial;
    SPropertyUndo& change = m_changes[index];
    SVlmGuiFileDesc* description = FindDescription(change.bookkeepingId);
    if (!description)
        return;
    if (IsDescModified(*description))
    {
        // Back at the first unsaved change: the description is as it was saved.
        SetDescriptionModified(change.bookkeepingId, GetFirstUnsavedChange(*description) != change.index);
        return;
    }
    // The step leads away from the saved state, so this change becomes the mark. After a save at
    // change 6, undoing 6 and 5 and then redoing both meets the mark at 6 again and clears the
    // modified flag.
    SetFirstUnsavedChange(*description, index);
    change.index = index;
    SetDescriptionModified(change.bookkeepingId, true);
}

void CGuiEditor::SetDescriptionModified(uint64_t nodeId, bool modified)
{
    TDescriptionPath path;
    SVlmGuiFileDesc* description =
        FindDescriptionById(m_guiContext->GetFactory(), nullptr, &path, nodeId, nullptr);
    if (!description)
        return;
    // The flags above are worked out again when this one flips, starting from the top of the path;
    // the Outliner rows along the path are updated in either case.
    if (IsDescModified(*description) != modified)
    {
        SetDescModified(*description, modified);
        if (path.GetSize() > 0)
            UpdateModifiedDescendants(const_cast<SVlmGuiFileDesc&>(*path[path.GetSize() - 1]));
    }
    if (m_outliner)
        for (const SVlmGuiFileDesc* element : path)
            m_outliner->UpdateItem(NodeIdOf(*element));
}

// Returns whether anything below the description is modified; its own flag is left to the caller.
// The loop does not stop at the first hit, so that the flags of the remaining siblings are brought
// up to date too.
bool CGuiEditor::UpdateModifiedDescendants(SVlmGuiFileDesc& description)
{
    bool modified = false;
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(m_guiContext->GetFactory(), description, children);
    for (const SVlmGuiFileDesc* child : children)
    {
        // Below a modified child nothing needs looking at.
        if (IsDescModified(*child) || UpdateModifiedDescendants(const_cast<SVlmGuiFileDesc&>(*child)))
            modified = true;
    }
    SetModifiedDescendant(description, modified);
    return modified;
}

// Clears the marks of the description and of everything below it. The number stored here holds
// until the next change or replay, which sets a new one because the description no longer counts
// as modified.
void CGuiEditor::MarkDescriptionSaved(SVlmGuiFileDesc& description)
{
    SetDescModified(description, false);
    SetModifiedDescendant(description, false);
    SetFirstUnsavedChange(description, m_changes.GetSize() - 1);
    if (m_outliner)
        m_outliner->UpdateItem(NodeIdOf(description));
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(m_guiContext->GetFactory(), description, children);
    for (const SVlmGuiFileDesc* child : children)
        MarkDescriptionSaved(const_cast<SVlmGuiFileDesc&>(*child));
}

// ---- Deleting

bool CGuiEditor::RemoveDescription(uint64_t childId, uint64_t parentId)
{
    SVlmGuiFileDesc* parent = FindDescription(parentId);
    if (!parent)
        return false;
    // A child description is the value of one of its parent's properties, so deleting it is a
    // recorded property removal and undo brings it back.
    RemoveWidgetProperty(*parent, childId, true);
    if (m_outliner)
        m_outliner->Refresh(parentId, false, true);
    return true;
}

void CGuiEditor::DeleteDescription(uint64_t nodeId)
{
    const SVlmGuiFileDesc* parent = nullptr;
    // A description without a parent, such as the root of a file, is not deleted.
    if (FindDescriptionById(m_guiContext->GetFactory(), &parent, nullptr, nodeId, nullptr) && parent)
        RemoveDescription(nodeId, NodeIdOf(*parent));
}

// Follows the base types by name until a layout container is met. A type "menu" based on "vbox"
// gives true on the second round; an unknown type or one that is its own base ends the walk with
// false.
bool CGuiEditor::IsLayoutDescription(const SVlmGuiFileDesc& description) const
{
    const CVlmGuiFactory& factory = m_guiContext->GetFactory();
    // Types are found in any case, so a cycle repeats a lower-cased name.
    std::unordered_set<std::string> walked;
    CString name = description.name;
    while (true)
    {
        if (name == "vbox" || name == "hbox" || name == "flowcontainer")
            return true;
        const CVlmGuiFactory::SGuiType* type = factory.FindTypeRecord(name);
        if (!type || type->baseName == name)
            return false;
        std::string key(name.c_str());
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        // With "A" based on "b" and "b" based on "a", the third round finds the key "a" already
        // walked and stops there.
        if (!walked.insert(key).second)
            return false;
        name = type->baseName;
    }
}
