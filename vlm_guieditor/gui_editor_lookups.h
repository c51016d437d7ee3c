// The GUI editor's lookups in the loaded GUI files: a description by its node id (with its parent,
// its ancestor path and a cache), the children and Outliner items of a description, the resolved
// description of an id, and the mark that tells the editor's own widgets from the edited ones.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"

class CVlmGuiFactory;
class CVlmGuiWidget;

// One row of the Outliner.
struct SDescTreeItem
{
    // Kinds of the rows the lookups make.
    static constexpr int32_t kNested = 1;
    static constexpr int32_t kTemplate = 2;
    static constexpr int32_t kBlock = 5;
    static constexpr int32_t kBlockOverride = 6;

    CString Name;
    CString Text;
    int32_t Kind = 0;
    uint64_t Id = 0;
};

// Held in the extension values of every widget of the editor's own interface.
struct SGuiEditorWidget
{
};

using TDescriptionPath = CVlmArray<const SVlmGuiFileDesc*>;

// The editor's marks on a description: modified, holding a modified descendant, and the index of
// its first unsaved change.
inline bool IsDescModified(const SVlmGuiFileDesc& description)
{
    return description.flags[1] != 0;
}
inline void SetDescModified(SVlmGuiFileDesc& description, bool on)
{
    description.flags[1] = on ? 1 : 0;
}
inline bool HasModifiedDescendant(const SVlmGuiFileDesc& description)
{
    return description.flags[2] != 0;
}
inline void SetModifiedDescendant(SVlmGuiFileDesc& description, bool on)
{
    description.flags[2] = on ? 1 : 0;
}
inline int32_t GetFirstUnsavedChange(const SVlmGuiFileDesc& description)
{
    return description.word;
}
inline void SetFirstUnsavedChange(SVlmGuiFileDesc& description, int32_t index)
{
    description.word = index;
}

// Searches the types (in table order), then the widgets of every loaded file (in table order),
// depth first in property order; the first match wins. The parent is cleared first and set to the
// description whose children held the match; underType tells where it was found; the path runs
// from the match up to its search root. A hit enters the cache.
SVlmGuiFileDesc* FindDescriptionById(const CVlmGuiFactory& factory, const SVlmGuiFileDesc** parent,
                                     TDescriptionPath* path, uint64_t nodeId, bool* underType);
// The cache, else the full search.
SVlmGuiFileDesc* FindDescriptionCached(const CVlmGuiFactory& factory, uint64_t nodeId);
SVlmGuiFileDesc* FindDescriptionInTree(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                                       const SVlmGuiFileDesc** parent, uint64_t nodeId,
                                       TDescriptionPath* path);
// Emptied wherever descriptions move: a record inserted or removed, a file read, the editor's rebuild.
void ClearDescriptionCache();
int GetDescriptionCacheCount();

// Nested descriptions, the templates named by template references (unknown ones left out), blocks
// and block overrides, in property order.
void CollectChildDescriptions(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                              CVlmArray<const SVlmGuiFileDesc*>& out);
void CollectOutlineItems(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                         CVlmArray<SDescTreeItem>& out);
// The template of the id, its name copied into name; null, name untouched, when none has it.
const SVlmGuiFileDesc* GetTemplateName(const CVlmGuiFactory& factory, CString& name, uint64_t nodeId);
// Searched in the files' resolved descriptions, then the types'.
const SVlmGuiOptimizedDesc* FindResolvedDescriptionById(const CVlmGuiFactory& factory, uint64_t nodeId);

void MarkEditorWidgets(CVlmGuiWidget* widget);
bool IsEditorWidget(const CVlmGuiWidget* widget);
