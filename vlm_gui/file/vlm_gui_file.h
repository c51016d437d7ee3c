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

// The three bytes a UTF-8 text may begin with; the reader skips them and the writer gives them back.
constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct SNode : CVlmRefCounted
{
    // A node with an id enters the node registry, which keeps it alive while its file's tree lives.
    explicit SNode(uint64_t id);
    virtual ~SNode() = default;
    // The kept text, then the construct from its counterpart among the parent's current values;
    // nothing at all when the counterpart is gone.
    virtual bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) = 0;
    // Every line of the kept text but the first trimmed and indented with one tab per level (a blank one
    // left blank), each keeping its own line end; the text after the last line end is indentation, or
    // the start of a construct's line when it holds more.
    virtual void Reindent(int level);

    uint64_t nodeId;
    CString keptText;
    // The rest of the construct's last line as the file had it (a comment after a value): it goes
    // wherever the construct goes, and with it.
    CString trailText;
};

struct SGroup : SNode
{
    using SNode::SNode;
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
    void Reindent(int level) override;

    CVlmArray<CVlmPtr<SNode>> children;
    // The text between a headed group's header and its "{" as the file had it (a line end puts the brace
    // on a line of its own, comments stay); a group made by the writer has none and takes its kind's form.
    CString braceText;
    bool braceRead = false;
    // The header as the file spelled it, from its key to the text before its "{" (`button {`,
    // `"button" =`, `local_template "dialog frame"`), and the names it gave: written so while the names
    // are the same, else in the writer's form.
    CString headerText;
    CString headerNames;
    // Where the header began in the file's text.
    int64_t headerBegin = -1;
    // The rest of the line after the "{".
    CString braceTrail;
};

struct SFile : SGroup
{
    explicit SFile(const CString& fileName) : SGroup(kNoNodeId), fileName(fileName) {}

    CString fileName;
    // The line end most of the file's lines had, for the lines the writer adds; kept lines keep theirs.
    CString lineEnd = "\r\n";
    // The file began with a UTF-8 byte-order mark, which is written back before it.
    bool byteOrderMark = false;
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

    // A widget written as the template it takes (`button = shared`): the statement as it stood, written
    // so while the widget still takes only that template; given a body once it holds more.
    CString templateSource;
    CString templateName;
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
    // The statement as the file wrote it and the value it read to: written so again while the value is
    // unchanged and every script variable it uses is defined before it in what is written.
    CString source;
    CVlmAny<32> readValue;
    // The value did not read (a variable used before its definition): no description holds it, and its
    // source is written back as it stood.
    bool unread = false;
    // The value read but the description refused it as a repeat of a property it held: written only
    // after a property of its name, where it is refused again.
    bool refused = false;
};

// A script variable's definition ("@name = value"): written as it stood, since the descriptions hold
// only the values it gave; a use of the name written after it may name it.
struct SDefinition : SNode
{
    SDefinition(const CString& name, const CString& text) : SNode(kNoNodeId), name(name), text(text) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString name;
    CString text;
    // The value it gave, written in place of a text that uses a variable no longer written before it.
    CString value;
    bool valueQuoted = false;
};

struct SUsing : SNode
{
    explicit SUsing(const CString& name) : SNode(kNoNodeId), templateName(name) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString templateName;
    // The statement as it stood (`using = "dialog frame"`); empty for one the writer made.
    CString source;
};

// Text the reader made no construct of (a stray "}", a statement that did not read): written as it
// stood, so that saving loses nothing the author wrote.
struct SUnreadText : SNode
{
    explicit SUnreadText(const CString& text, uint64_t id = kNoNodeId) : SNode(id), text(text) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString text;
};

struct SEndOfList : SNode
{
    explicit SEndOfList(bool close) : SNode(kNoNodeId), close(close) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;
    void Reindent(int level) override;

    bool close;
    // A body the text ended in (no "}" closed it) may be closed, on a line of its own, once a move writes
    // it before other constructs, so that it does not take them into it; not when the text ended inside
    // a quoted string, which nothing can follow.
    bool mayClose = false;
    bool closeOpenBody = false;
};

// A `texticon`, `textformatting` or `widgetsettings` block: written back as it was read, after its
// kept text, since no description holds it.
struct SResourceBlock : SGroup
{
    explicit SResourceBlock(const CString& text) : SGroup(kNoNodeId), blockText(text) {}
    bool Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent) override;

    CString blockText;
    // The script variables its text defines, which uses after it may name.
    CVlmArray<CString> definedNames;
};

// The roots of the files read with a node tree, by file name; the table owns them.
struct SFileTable
{
    CVlmRobinHoodTable<CString, std::unique_ptr<SFile>> files;
};

// The factory's table.
SFileTable& GetFileNodes(CVlmGuiContext& context);
// The root of a file read apart, in place of the file's previous one (which is deleted).
SFile* InstallFileNode(SFileTable& files, std::unique_ptr<SFile> root);
void DestroyFileNodes(SFileTable& files);
SFile* FindFileNode(SFileTable& files, const CString& fileName);

// The registered node of the id, or null.
SNode* FindNode(uint64_t id);
// Takes the nodes of a tree that is being dropped out of the registry (those it holds still), so that
// reading a file again does not keep every earlier tree alive.
void ForgetNodes(SGroup& group);
// The same for one node and the nodes below it.
void ForgetNode(SNode& node);

// Gives the node its kept text and appends it to the group. The text up to the first line end is the
// rest of the line of the construct before (or of the group's "{"), which keeps it; the line end and
// what follows are the node's.
void AppendNode(SGroup& group, SNode* node, CString keptText);

// The text as the reader reads it back: bare when it reads so as one word, else in double quotes with
// backslash, double quote and line feed escaped as the script writer writes them.
CString GuiNameText(const CString& text);

// The kept text with its lines after the first trimmed and indented one tab per level, each keeping its
// line end; the text after the last line end becomes the indentation of the tail level, or stays, at
// the level, when it is more than blanks. Reindenting again gives the same text.
CString ReindentText(const CString& text, int level, int tailLevel);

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

// Reads a file's text into the context's factory and builds its node tree in a tree of its own, which
// replaces the file's tree only when the read registered the file: a file whose top level failed keeps
// the tree that matches the descriptions it keeps. The file's root afterwards (null when it has none).
GuiFile::SFile* ReadGuiTextWithNodes(CVlmGuiContext* context, const CString& text, const CString& fileName,
                                     bool reload);
