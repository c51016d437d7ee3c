/*
 * Finds widget descriptions by node id in the factory's types and GUI files, lists their children
 * for the outliner and marks the editor's own widgets. Searches walk each tree depth first and
 * enter what they find in one shared cache, which FindDescriptionCached reads before it searches.
 * The cache holds plain pointers into the factory's descriptions, so it has to be cleared whenever
 * those are freed or moved. Resolved descriptions have a search of their own that bypasses the
 * cache.
 */
#include "vlm_guieditor/gui_editor_lookups.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{
using DescriptionCache = CVlmRobinHoodTable<uint64_t, SVlmGuiFileDesc*>;

DescriptionCache& GetCache()
{
    // Created on first use and shared by every lookup, whichever factory is passed in.
    static DescriptionCache cache;
    return cache;
}

void EnterInCache(uint64_t nodeId, const SVlmGuiFileDesc* description)
{
    DescriptionCache& cache = GetCache();
    // The editor edits the loaded descriptions in place; the factory hands them out read-only.
    SVlmGuiFileDesc* writable = const_cast<SVlmGuiFileDesc*>(description);
    auto [slot, inserted] = cache.FindOrInsert(cache.HashKey(nodeId), nodeId, writable);
    // Inserting leaves an existing entry's value alone, so a description found at a new address
    // must replace the old pointer here.
    if (!inserted)
        slot->GetValue() = writable;
}

uint64_t NodeIdOf(const SVlmGuiFileDesc& description)
{
    // 0 stands for a description without debug data, so searches need a nonzero id; 0 would match
    // the first such description.
    return description.debugData ? description.debugData->nodeId : 0;
}

// The child a property's value is, or null when it is a plain property.
const SVlmGuiFileDesc* ChildOf(const CVlmGuiFactory& factory, const SVlmGuiProperty& property)
{
    if (const SVlmGuiFileDesc* nested = property.value.Get<SVlmGuiFileDesc>())
        return nested;
    // A template reference holds only a node id; the description lives in the factory's template.
    // An id the factory does not know yields no child.
    if (const auto* reference = property.value.Get<CVlmGuiFactory::STemplateID>())
    {
        const CVlmGuiFactory::SGuiTemplate* found = factory.FindTemplateByNode(reference->nodeId);
        return found ? &found->description : nullptr;
    }
    if (const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>())
        return block;
    if (const auto* blockOverride = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
        return blockOverride;
    return nullptr;
}

SVlmGuiFileDesc* SearchRoot(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& root,
                            const SVlmGuiFileDesc** parent, TDescriptionPath* path, uint64_t nodeId)
{
    SVlmGuiFileDesc* found = FindDescriptionInTree(factory, root, parent, nodeId, path);
    if (found)
    {
        // For a match below the root, the tree search adds the path from the match upwards and
        // leaves off the root, which is added here. With c inside b inside the root a, the path
        // reads c, b, a.
        if (path)
            path->Add(&root);
        EnterInCache(nodeId, found);
    }
    return found;
}

// Tests the description itself, then goes through its children and lastly the descriptions held in
// its properties, depth first.
const SVlmGuiOptimizedDesc* FindResolvedIn(const CVlmGuiFactory& factory,
                                           const SVlmGuiOptimizedDesc& description, uint64_t nodeId)
{
    if (description.debugData && description.debugData->nodeId == nodeId)
        return &description;
    CVlmArray<const SVlmGuiOptimizedDesc*> children;
    for (const SVlmGuiOptimizedDesc& child : description.children)
        children.Add(&child);
    for (const SVlmGuiProperty& property : description.properties)
    {
        const SVlmGuiPropertyRegistration* record = factory.FindProperty(property.tokenId);
        // A nested description counts only when the property is registered as holding a widget.
        if (record && record->nestedWidget)
            if (const SVlmGuiOptimizedDesc* nested = property.value.Get<SVlmGuiOptimizedDesc>())
                children.Add(nested);
    }
    for (const SVlmGuiOptimizedDesc* child : children)
        if (const SVlmGuiOptimizedDesc* found = FindResolvedIn(factory, *child, nodeId))
            return found;
    return nullptr;
}
} // namespace

SVlmGuiFileDesc* FindDescriptionInTree(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                                       const SVlmGuiFileDesc** parent, uint64_t nodeId,
                                       TDescriptionPath* path)
{
    // Matters only for the root of a search: the loop below compares each child before descending
    // into it.
    if (NodeIdOf(description) == nodeId)
    {
        if (path)
            path->Add(&description);
        EnterInCache(nodeId, &description);
        return const_cast<SVlmGuiFileDesc*>(&description);
    }
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(factory, description, children);
    for (const SVlmGuiFileDesc* child : children)
    {
        if (NodeIdOf(*child) == nodeId)
        {
            // Only the level that directly holds the match sets the parent; the levels above pass
            // the result on and leave it as it is.
            if (parent)
                *parent = &description;
            if (path)
                path->Add(child);
            EnterInCache(nodeId, child);
            return const_cast<SVlmGuiFileDesc*>(child);
        }
        if (SVlmGuiFileDesc* found = FindDescriptionInTree(factory, *child, parent, nodeId, path))
        {
            // Added while the recursion returns, which is why the path starts at the match and
            // ends near the root.
            if (path)
                path->Add(child);
            EnterInCache(nodeId, found);
            return found;
        }
    }
    return nullptr;
}

SVlmGuiFileDesc* FindDescriptionById(const CVlmGuiFactory& factory, const SVlmGuiFileDesc** parent,
                                     TDescriptionPath* path, uint64_t nodeId, bool* underType)
{
    // Reset first, because a match on a search root sets no parent; null then tells the caller
    // that the match is itself a root.
    if (parent)
        *parent = nullptr;
    // Types are searched before files, so an id present in both yields the type's description. If
    // nothing is found, underType keeps the caller's value.
    for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
        if (SVlmGuiFileDesc* found = SearchRoot(factory, type->description, parent, path, nodeId))
        {
            if (underType)
                *underType = true;
            return found;
        }
    // A file's root only holds its widgets: they are the search roots.
    for (const CVlmGuiFactory::SGuiAsset* asset : factory.GetGuiAssets())
    {
        CVlmArray<const SVlmGuiFileDesc*> widgets;
        CollectChildDescriptions(factory, asset->root, widgets);
        for (const SVlmGuiFileDesc* widget : widgets)
            if (SVlmGuiFileDesc* found = SearchRoot(factory, *widget, parent, path, nodeId))
            {
                if (underType)
                    *underType = false;
                return found;
            }
    }
    return nullptr;
}

SVlmGuiFileDesc* FindDescriptionCached(const CVlmGuiFactory& factory, uint64_t nodeId)
{
    const DescriptionCache& cache = GetCache();
    // A hit is returned without checking that the description still exists, so it relies on the
    // cache having been cleared in time.
    if (const DescriptionCache::SEntry* entry = cache.Find(nodeId); entry != cache.End())
        return entry->GetValue();
    // The search enters a match in the cache, so the next call for it is quick; a failed search
    // leaves no entry and is repeated in full.
    return FindDescriptionById(factory, nullptr, nullptr, nodeId, nullptr);
}

void ClearDescriptionCache()
{
    GetCache().Clear();
}

int GetDescriptionCacheCount()
{
    return GetCache().GetCount();
}

void CollectChildDescriptions(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                              CVlmArray<const SVlmGuiFileDesc*>& out)
{
    // Appends in property order without clearing the output first; plain values and unknown
    // templates are skipped.
    for (const SVlmGuiProperty& property : description.properties)
        if (const SVlmGuiFileDesc* child = ChildOf(factory, property))
            out.Add(child);
}

// Adds one item for each direct child and does not descend; deeper levels need a call for the
// child's own description.
void CollectOutlineItems(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                         CVlmArray<SDescTreeItem>& out)
{
    static const int32_t nameToken = LookupToken("name");
    for (const SVlmGuiProperty& property : description.properties)
    {
        SDescTreeItem item;
        if (const SVlmGuiFileDesc* nested = property.value.Get<SVlmGuiFileDesc>())
        {
            // The first "name" property that holds a string gives the item its name; without one
            // the name stays as the item was created.
            for (const SVlmGuiProperty& own : nested->properties)
                if (const CString* name = own.tokenId == nameToken ? own.value.Get<CString>() : nullptr)
                {
                    item.Name = *name;
                    break;
                }
            item.Kind = SDescTreeItem::kNested;
            item.Id = NodeIdOf(*nested);
        }
        else if (const auto* reference = property.value.Get<CVlmGuiFactory::STemplateID>())
        {
            const CVlmGuiFactory::SGuiTemplate* found = factory.FindTemplateByNode(reference->nodeId);
            // A reference to a template the factory does not know gets no row.
            if (!found)
                continue;
            item.Name = found->name;
            item.Kind = SDescTreeItem::kTemplate;
            // The reference's id is the template's node id, so the row's id can be passed to
            // GetTemplateName.
            item.Id = reference->nodeId;
        }
        else if (const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>())
        {
            item.Name = block->blockName;
            item.Kind = SDescTreeItem::kBlock;
            item.Id = NodeIdOf(*block);
        }
        else if (const auto* blockOverride = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
        {
            item.Name = blockOverride->blockName;
            item.Kind = SDescTreeItem::kBlockOverride;
            item.Id = NodeIdOf(*blockOverride);
        }
        else
            continue;
        out.Add(item);
    }
}

const SVlmGuiFileDesc* GetTemplateName(const CVlmGuiFactory& factory, CString& name, uint64_t nodeId)
{
    const CVlmGuiFactory::SGuiTemplate* found = factory.FindTemplateByNode(nodeId);
    // When the template is unknown, the caller's name is left untouched.
    if (!found)
        return nullptr;
    name = found->name;
    return &found->description;
}

const SVlmGuiOptimizedDesc* FindResolvedDescriptionById(const CVlmGuiFactory& factory, uint64_t nodeId)
{
    // Files come before types, the reverse of FindDescriptionById, and the file's root is itself
    // tested.
    for (const CVlmGuiFactory::SGuiAsset* asset : factory.GetGuiAssets())
        if (const SVlmGuiOptimizedDesc* found = FindResolvedIn(factory, asset->optimized, nodeId))
            return found;
    for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
        if (const SVlmGuiOptimizedDesc* found = FindResolvedIn(factory, type->optimized, nodeId))
            return found;
    return nullptr;
}

void MarkEditorWidgets(CVlmGuiWidget* widget)
{
    if (!widget)
        return;
    if (!IsEditorWidget(widget))
        widget->GetExtensionData().Set(SGuiEditorWidget());
    // A copy: nothing here changes the children, but the list is not ours to hold on to.
    const CVlmArray<CVlmGuiWidget*> children = widget->GetChildren();
    // Descends even from a widget already marked, so a second call reaches children added since
    // the first.
    for (CVlmGuiWidget* child : children)
        MarkEditorWidgets(child);
}

bool IsEditorWidget(const CVlmGuiWidget* widget)
{
    // Looks at the widget alone and not at its ancestors, which is why MarkEditorWidgets has to
    // mark whole trees. Null counts as not the editor's.
    return widget && widget->GetExtensionData().Find<SGuiEditorWidget>() != nullptr;
}
