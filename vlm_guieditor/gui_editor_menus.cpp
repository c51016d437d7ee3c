/*
 * Builds the menus that add properties to a description and carries the additions out. The two
 * menu makers load a menu widget from the editor's file and fill it with items whose callbacks run
 * later, when one is chosen. For block overrides, the items come from a walk over the selected
 * description and the types, templates, nested descriptions and blocks it reaches, with the
 * overrides met on the way down held in a scope. Every addition ends in one appended property with
 * a fresh source record, handed to the editor's SetWidgetProperty.
 */
#include "vlm_guieditor/gui_editor_menus.h"

#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_guieditor/gui_editor.h"

namespace
{
constexpr int kBlockOverrideToken = 1041;
constexpr int kAttachToToken = 1158;
constexpr int kFormatOverrideToken = 1195;

// The nested descriptions of the state menu, with their token ids.
const struct
{
    const char* keyword;
    // Becomes the tokenId of the property, while the keyword becomes the name of the description
    // inside it, so the two must stay paired.
    int tokenId;
} kNestedEntries[] = {{"state", 439},        {"animation", 64},   {"modify_texture", 1194},
                      {"start_sound", 1242}, {"end_sound", 1244}, {"soundparam", 1243}};

// A record of no file at line 0 with a node id no earlier node had.
SVlmGuiDebugData* NewSourceRecord()
{
    return SVlmGuiDebugData::Create(0, nullptr);
}

// Appends the record to the description, recorded.
template <typename T>
void AppendRecorded(CGuiEditor& editor, SVlmGuiFileDesc& description, int tokenId, const T& value,
                    SVlmGuiDebugData* debugData)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    property.debugData = debugData;
    // The index equal to the size places it after the last entry: with 3 properties it goes in at
    // index 3.
    editor.SetWidgetProperty(description, property, description.properties.GetSize(), true);
}

// A depth-first walk with a stack of the overrides in force. The scope and the block list belong
// to the caller and must outlive the collector; the scope leaves Walk with the entries it came
// with.
class CBlockCollector
{
public:
    CBlockCollector(const CVlmGuiFactory& factory,
                    CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*>& scope,
                    CVlmArray<const CVlmGuiFactory::SBlockDesc*>& blocks)
        : m_factory(factory), m_scope(scope), m_blocks(blocks)
    {
    }

    void Walk(const SVlmGuiFileDesc& description)
    {
        // All overrides of this description are pushed before anything below it is visited. An
        // override of block "a" therefore hides "a" even when the block stands earlier in the
        // properties, or in the type or a template.
        int pushed = 0;
        for (const SVlmGuiProperty& property : description.properties)
            if (const auto* blockOverride = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
            {
                m_scope.Add(blockOverride);
                ++pushed;
            }
        if (const CVlmGuiFactory::SGuiType* type = m_factory.FindTypeRecord(description.name))
            if (type->baseName != description.name)
                WalkShared(type->description);
        for (const CString& name : description.usingList)
            if (const SVlmGuiFileDesc* found = m_factory.FindTemplate(name))
                WalkShared(*found);
        for (const SVlmGuiProperty& property : description.properties)
        {
            if (const auto* nested = property.value.Get<SVlmGuiFileDesc>())
                Walk(*nested);
            else if (const auto* blockOverride = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
                Walk(*blockOverride);
            else if (const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>())
            {
                // Only the listing depends on the name. A block that is overridden or already
                // listed is still walked, since it may hold other blocks that are neither.
                if (!IsOverridden(block->blockName) && !IsListed(block->blockName))
                    m_blocks.Add(block);
                Walk(*block);
            }
        }
        // Drops just this level's overrides, so siblings of the description do not see them. With
        // 2 entries on arrival and 3 pushed here, entries 2 to 4 go and the first 2 stay.
        m_scope.EraseRange(m_scope.GetSize() - pushed, m_scope.GetSize());
    }

private:
    // A type or template that reaches itself is walked once on the way down.
    void WalkShared(const SVlmGuiFileDesc& description)
    {
        // The list holds the chain now open, not everything seen. A template used by two siblings
        // is walked for both, because a block overridden under the first may be free under the
        // second.
        if (m_walking.Find(&description) >= 0)
            return;
        m_walking.Add(&description);
        Walk(description);
        m_walking.EraseRange(m_walking.GetSize() - 1, m_walking.GetSize());
    }
    bool IsOverridden(const CString& name) const
    {
        for (const CVlmGuiFactory::SBlockOverrideDesc* blockOverride : m_scope)
            if (blockOverride->blockName == name)
                return true;
        return false;
    }
    bool IsListed(const CString& name) const
    {
        // Compared by name and not by pointer: two blocks of one name give one entry, the first
        // found.
        for (const CVlmGuiFactory::SBlockDesc* block : m_blocks)
            if (block->blockName == name)
                return true;
        return false;
    }

    const CVlmGuiFactory& m_factory;
    CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*>& m_scope;
    CVlmArray<const CVlmGuiFactory::SBlockDesc*>& m_blocks;
    CVlmArray<const SVlmGuiFileDesc*> m_walking;
};

CVlmGuiContextMenu* CreateEditorMenu(CGuiEditor& editor, const char* name)
{
    // Tested before the widget is made, so that no menu is left behind without a selection.
    if (!editor.GetSelectedDescription())
        return nullptr;
    auto* menu =
        CreateTypedWidgetFromFile<CVlmGuiContextMenu>(editor.GetGuiContext(), CGuiEditor::kEditorFile, name);
    MarkEditorWidgets(menu);
    return menu;
}
} // namespace

void GuiEditorMenusImpl::ReportMissingWidget(const char* widgetName, const char* fileName)
{
    static constexpr SLogLocation location = {"vlm_gui/vlm_gui", 79, LOG_CHANNEL_ERROR};
    WriteLogMessage(&location, "Could not find widget '%s' in file '%s'", widgetName, fileName);
}

void CollectOverridableBlocks(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                              CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*>& scope,
                              CVlmArray<const CVlmGuiFactory::SBlockDesc*>& blocks)
{
    CBlockCollector(factory, scope, blocks).Walk(description);
}

CVlmGuiContextMenu* CreateBlockOverrideContextMenu(CGuiEditor& editor)
{
    CVlmGuiContextMenu* menu = CreateEditorMenu(editor, "blockoverride_contextmenu");
    if (!menu)
        return nullptr;
    // A menu was returned, so CreateEditorMenu has found a selection.
    const SVlmGuiFileDesc& selected = *editor.GetSelectedDescription();
    CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*> scope;
    CVlmArray<const CVlmGuiFactory::SBlockDesc*> blocks;
    CollectOverridableBlocks(editor.GetGuiContext()->GetFactory(), selected, scope, blocks);
    // The item names the description by its id: a reload before the choice frees the description.
    const uint64_t id = selected.debugData ? selected.debugData->nodeId : 0;
    CGuiEditor* target = &editor;
    for (const CVlmGuiFactory::SBlockDesc* block : blocks)
    {
        // Copied into the callback, like the id, because the block pointer may no longer hold when
        // the item is chosen.
        const CString blockName = block->blockName;
        menu->GetItems().Add(SContextMenuItem(blockName, [target, id, blockName]
                                              { AddBlockOverride(*target, id, blockName); }));
    }
    return menu;
}

CVlmGuiContextMenu* CreateWidgetStateContextMenu(CGuiEditor& editor)
{
    CVlmGuiContextMenu* menu = CreateEditorMenu(editor, "widget_state_contextmenu");
    if (!menu)
        return nullptr;
    CGuiEditor* target = &editor;
    for (const auto& entry : kNestedEntries)
    {
        const CString keyword = entry.keyword;
        const int tokenId = entry.tokenId;
        menu->GetItems().Add(SContextMenuItem(keyword, [target, keyword, tokenId]
                                              { AddNestedDescription(*target, keyword, tokenId); }));
    }
    return menu;
}

void AddBlockOverride(CGuiEditor& editor, uint64_t descriptionId, const CString& blockName)
{
    SVlmGuiFileDesc* description = editor.FindDescription(descriptionId);
    if (!description)
        return;
    SVlmGuiDebugData* debugData = NewSourceRecord();
    CVlmGuiFactory::SBlockOverrideDesc blockOverride;
    blockOverride.name = "blockoverride";
    blockOverride.blockName = blockName;
    // The override and the property that holds it share one record, and so one node id.
    blockOverride.debugData = debugData;
    AppendRecorded(editor, *description, kBlockOverrideToken, blockOverride, debugData);
}

void AddNestedDescription(CGuiEditor& editor, const CString& keyword, int tokenId)
{
    // The target is whatever is selected when the item is chosen, whereas a block override goes to
    // the description its menu was opened for.
    SVlmGuiFileDesc* selected = editor.GetSelectedDescription();
    if (!selected)
        return;
    SVlmGuiDebugData* debugData = NewSourceRecord();
    SVlmGuiFileDesc nested;
    nested.name = keyword;
    nested.debugData = debugData;
    AppendRecorded(editor, *selected, tokenId, nested, debugData);
}

void AddAttachTo(CGuiEditor& editor)
{
    AddNestedDescription(editor, "attachto", kAttachToToken);
}

void AddFormatOverride(CGuiEditor& editor)
{
    SVlmGuiFileDesc* selected = editor.GetSelectedDescription();
    if (!selected)
        return;
    // A format override gets no record of its own here; the property alone carries it.
    AppendRecorded(editor, *selected, kFormatOverrideToken, VlmGui::SFormatOverride(), NewSourceRecord());
}
