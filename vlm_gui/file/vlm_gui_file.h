// The node tree of a .gui file: one node per construct read, keeping the text (comments, blank lines)
// that stood before it, so that a file edited in the running program is written back with its
// comments and order; and the writer that walks it against the current descriptions.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"

class CVlmGuiContext;
class CWriter;

namespace GuiFile
{

// The id of file roots, using entries and end-of-list nodes.
constexpr uint64_t kNoNodeId = ~uint64_t(0);

struct SNode : CVlmRefCounted
{
    // A node with an id enters the node registry, which keeps it alive to the end of the program.
    explicit SNode(uint64_t id);
    virtual ~SNode() = default;
    // The kept text, then the construct from its counterpart among the parent's current values;
    // nothing at all when the counterpart is gone.
    virtual bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) = 0;
    // Every line of the kept text trimmed and indented with one tab per level (a blank one left blank),
    // ending in CR LF.
    virtual void Reindent(int level);

    uint64_t nodeId;
    CString keptText;
};

struct SGroup : SNode
{
    using SNode::SNode;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
    void Reindent(int level) override;

    CVlmArray<CVlmPtr<SNode>> children;
    // For the headed groups (types, templates, blocks): the "{" on the line after the header, as
    // new ones are written, or after the header on its line, as the file may have it.
    bool braceOnOwnLine = true;
};

struct SFile : SGroup
{
    explicit SFile(const CString& fileName) : SGroup(kNoNodeId), fileName(fileName) {}

    CString fileName;
    // The file's lines ended in a bare line feed when read: it is written back so, that a
    // version-control diff shows the edit only.
    bool lineFeedOnly = false;
};

struct STypeCategory : SGroup
{
    explicit STypeCategory(const CString& name) : SGroup(kNoNodeId), categoryName(name) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString categoryName;
};

struct SWidgetDescription : SGroup
{
    using SGroup::SGroup;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
};

struct SType : SWidgetDescription
{
    using SWidgetDescription::SWidgetDescription;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
};

struct STemplate : SWidgetDescription
{
    using SWidgetDescription::SWidgetDescription;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
};

struct SBlock : SWidgetDescription
{
    using SWidgetDescription::SWidgetDescription;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
};

struct SBlockOverride : SWidgetDescription
{
    using SWidgetDescription::SWidgetDescription;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
};

struct SProperty : SNode
{
    SProperty(uint64_t id, int32_t tokenId, bool quoted) : SNode(id), tokenId(tokenId), quoted(quoted) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    int32_t tokenId;
    bool quoted;
    // "@name" when the file gave the value by a script variable, with the value it stood for.
    CString variable;
    CVlmAny<32> readValue;
};

struct SUsing : SNode
{
    explicit SUsing(const CString& name) : SNode(kNoNodeId), templateName(name) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString templateName;
};

struct SEndOfList : SNode
{
    explicit SEndOfList(bool close) : SNode(kNoNodeId), close(close) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
    void Reindent(int level) override;

    bool close;
};

// A `texticon`, `textformatting` or `widgetsettings` block: written back as it was read, after its
// kept text, since no description holds it.
struct SResourceBlock : SGroup
{
    explicit SResourceBlock(const CString& text) : SGroup(kNoNodeId), blockText(text) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString blockText;
};

// The roots of the files read with a node tree, by file name; the table owns them.
struct SFileTable
{
    CVlmRobinHoodTable<CString, std::unique_ptr<SFile>> files;
};

// The factory's table.
SFileTable& GetFileNodes(CVlmGuiContext& context);
// A new empty root for the file, replacing (and deleting) the file's previous one.
SFile* CreateFileNode(SFileTable& files, const CString& fileName);
void DestroyFileNodes(SFileTable& files);
SFile* FindFileNode(SFileTable& files, const CString& fileName);

// The registered node of the id, or null.
SNode* FindNode(uint64_t id);

// Writes the file of the root from the factory's loaded description of that name; false, with
// "Couldn't find file description for %s" logged, when it has none.
bool WriteFileByName(CVlmGuiContext& context, CWriter& writer, SFile& root);
void WriteChildren(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent, SGroup& group,
                   bool addMissing);
void WriteBlockNode(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& description,
                    SGroup& group, const CString& header, bool newline, bool addMissing);
// Gives the group nodes for the description's properties and nested constructs it lacks.
void AddMissingNodes(CVlmGuiContext& context, const SVlmGuiFileDesc& description, SGroup& group);
bool MatchesProperty(CVlmGuiContext& context, const SProperty& node, const SVlmGuiProperty& property);

} // namespace GuiFile

// The index of the first property whose source record carries the node id; -1 when none does.
int FindGuiPropertyIndexByNode(const CVlmArray<SVlmGuiProperty>& properties, uint64_t nodeId);

// Reads a file's text into the context's factory and builds its node tree; the new root.
GuiFile::SFile* ReadGuiTextWithNodes(CVlmGuiContext* context, const CString& text, const CString& fileName,
                                     bool reload);
