#include "vlm_gui/file/vlm_gui_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_property_writers.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace GuiFile
{

namespace
{

using NodeRegistry = CVlmRobinHoodTable<uint64_t, CVlmPtr<SNode>>;

NodeRegistry& Registry()
{
    static NodeRegistry registry;
    return registry;
}

// What one file's write carries from node to node; unguarded, so only one file is written at a time.
struct SWriteState
{
    // The file's top level is depth 0.
    int depth = -1;
    // For the lines the writer adds.
    CString lineEnd = "\r\n";
    // The script variables whose definitions were written so far, in that order.
    std::vector<CString> defined;
    // Every variable the file defines anywhere: a use of another reads as its own name, written or not.
    std::vector<CString> fileDefines;
    // Per group being written, the tokens of the properties written in it so far.
    std::vector<std::vector<int32_t>> written;
    // The last character written, whether a comment ended the last line written, and whether the next
    // text is a child's first.
    char last = '\n';
    bool afterComment = false;
    bool separate = false;
};

SWriteState g_write;

CString Tabs(int level)
{
    return level > 0 ? CString(size_t(level), '\t') : CString();
}

CString NewLineAtDepth()
{
    return g_write.lineEnd + Tabs(g_write.depth);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsVariableChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDefined(const CString& name)
{
    return std::find(g_write.defined.begin(), g_write.defined.end(), name) != g_write.defined.end();
}

// A definition of the name was written: a use written after it may name it.
void Define(const CString& name)
{
    if (!IsDefined(name))
        g_write.defined.push_back(name);
}

// Every script variable the statement's text uses ("@name", and the names inside "@[...]") was
// defined before it in what is written, so that the text reads back to the same value. Quoted texts
// and comments use none.
bool UsesOnlyWrittenVariables(const CString& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            continue;
        }
        if (c == '#')
        {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c != '@')
            continue;
        const bool expression = i + 1 < text.size() && text[i + 1] == '[';
        const size_t end = expression ? std::min(text.find(']', i), text.size()) : text.size();
        for (size_t at = i + (expression ? 2 : 1); at < end;)
        {
            if (!std::isalpha(static_cast<unsigned char>(text[at])))
            {
                if (!expression)
                    break;
                ++at;
                continue;
            }
            size_t last = at;
            while (last < end && IsVariableChar(text[last]))
                ++last;
            const CString used = text.substr(at, last - at);
            const bool definedInFile = std::find(g_write.fileDefines.begin(), g_write.fileDefines.end(),
                                                 used) != g_write.fileDefines.end();
            if (definedInFile && !IsDefined(used))
                return false;
            if (!expression)
                break;
            at = last;
        }
    }
    return true;
}

bool IsWordChar(char c)
{
    return !IsBlank(c) && !std::strchr("!\"#(),;<=>{}", c);
}

void WriteRaw(CWriter& writer, const CString& text)
{
    writer.GetFile().Write(text.data(), int(text.size()));
}

// Every text of a write goes through here. The first text of a child keeps apart from what was
// written before it: a construct that now follows another than in the file (moved, added, or after one
// that went) gets a blank after a word, or a line end after a comment, so that nothing reads as one.
void Separate(CWriter& writer, const CString& text)
{
    if (!g_write.separate)
        return;
    g_write.separate = false;
    const size_t first = text.find_first_not_of(" \t");
    const bool startsLine = first != CString::npos && (text[first] == '\n' || text[first] == '\r');
    if (g_write.afterComment && !startsLine)
        WriteRaw(writer, g_write.lineEnd);
    else if (IsWordChar(g_write.last) && IsWordChar(text[0]))
        WriteRaw(writer, " ");
}

void WriteText(CWriter& writer, const CString& text)
{
    if (text.empty())
        return;
    Separate(writer, text);
    WriteRaw(writer, text);
    g_write.last = text.back();
    g_write.afterComment = false;
}

// The construct's trail after it; every node that writes its construct ends so.
bool WriteTrail(CWriter& writer, const SNode& node)
{
    WriteText(writer, node.trailText);
    const size_t first = node.trailText.find_first_not_of(" \t");
    if (first != CString::npos && (node.trailText[first] == '#' || node.trailText[first] == ';'))
        g_write.afterComment = true;
    return true;
}

// A text the lexer would read as more than one word, or as something other than itself.
bool NeedsQuotes(const CString& text)
{
    if (text.empty() || text[0] == '@')
        return true;
    for (const char c : text)
        if (std::strchr(" \t\n\v\f\r!\"#(),;<=>{}", c) || c == 0)
            return true;
    return false;
}

// The header as the file spelled it while it gives the same names, byte for byte (a line end in it may
// stand inside a quoted name), else the writer's form.
CString HeaderOf(const SGroup& group, const CString& names, const CString& form)
{
    if (!group.headerText.empty() && group.headerNames == names)
        return group.headerText;
    return form;
}

bool IsWidgetNode(const SNode* node)
{
    return dynamic_cast<const SWidgetDescription*>(node) != nullptr;
}

bool HasDebugId(const SVlmGuiProperty& property, uint64_t id)
{
    return property.debugData && property.debugData->nodeId == id;
}

template <typename T>
const T* FindHolding(const SVlmGuiFileDesc& parent, uint64_t id)
{
    for (const SVlmGuiProperty& property : parent.properties)
        if (const T* value = property.value.Get<T>())
            if (HasDebugId(property, id))
                return value;
    return nullptr;
}

bool IsBlockLike(const SVlmGuiProperty& property)
{
    return property.value.Holds<SVlmGuiFileDesc>() || property.value.Holds<CVlmGuiFactory::SBlockDesc>() ||
           property.value.Holds<CVlmGuiFactory::SBlockOverrideDesc>() ||
           property.value.Holds<CVlmGuiFactory::STemplateID>();
}

// The registered node of the id when it is a T, else a new T.
template <typename T>
T* GetOrCreateNode(uint64_t id, bool& created)
{
    created = false;
    if (T* found = dynamic_cast<T*>(FindNode(id)))
        return found;
    created = true;
    return new T(id);
}

void CollectDefines(const SGroup& group, std::vector<CString>& names)
{
    for (const CVlmPtr<SNode>& child : group.children)
        if (const auto* definition = dynamic_cast<const SDefinition*>(child.Get()))
            names.push_back(definition->name);
        else if (const auto* block = dynamic_cast<const SResourceBlock*>(child.Get()))
            names.insert(names.end(), block->definedNames.begin(), block->definedNames.end());
        else if (const auto* nested = dynamic_cast<const SGroup*>(child.Get()))
            CollectDefines(*nested, names);
}

int DefaultPlace(const SGroup& group)
{
    for (int i = 0; i < group.children.GetSize(); ++i)
        if (IsWidgetNode(group.children[i].Get()))
            return i;
    return std::max(0, group.children.GetSize() - 1);
}

// A widget the text ended in, moved: its open bodies are closed, the innermost first.
void CloseOpenBodies(SNode& node)
{
    SGroup* group = dynamic_cast<SGroup*>(&node);
    if (!group || group->children.IsEmpty())
        return;
    SEndOfList* end = dynamic_cast<SEndOfList*>(group->children[group->children.GetSize() - 1].Get());
    if (!end || end->close || !end->mayClose)
        return;
    end->closeOpenBody = true;
    for (CVlmPtr<SNode>& child : group->children)
        CloseOpenBodies(*child);
}

int IndexOfChild(const SGroup& group, uint64_t id)
{
    if (id == kNoNodeId)
        return -1;
    for (int i = 0; i < group.children.GetSize(); ++i)
        if (group.children[i]->nodeId == id)
            return i;
    return -1;
}

// The widget nodes whose counterparts stand in the description take, among the places they hold, the
// order of the description; every other node (a property, a definition, a using, an unread statement,
// a deleted widget's) keeps its place, and none keeps a move from being written.
void SortChildren(CVlmArray<CVlmPtr<SNode>>& children, const CVlmArray<SVlmGuiProperty>& properties)
{
    std::vector<int> places;
    std::vector<std::pair<int, CVlmPtr<SNode>>> widgets;
    for (int i = 0; i < children.GetSize(); ++i)
        if (IsWidgetNode(children[i].Get()))
            if (const int at = FindGuiPropertyIndexByNode(properties, children[i]->nodeId); at >= 0)
            {
                places.push_back(i);
                widgets.emplace_back(at, children[i]);
            }
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < places.size(); ++k)
    {
        const int at = places[k];
        if (children[at] == widgets[k].second)
            continue;
        children[at] = widgets[k].second;
        CloseOpenBodies(*children[at]);
    }
}

} // namespace

SNode::SNode(uint64_t id) : nodeId(id)
{
    if (id == kNoNodeId)
        return;
    Registry().Insert(id, CVlmPtr<SNode>(this));
}

SNode* FindNode(uint64_t id)
{
    NodeRegistry& registry = Registry();
    const NodeRegistry::SEntry* entry = registry.Find(id);
    return entry == registry.End() ? nullptr : entry->GetValue().Get();
}

CString ReindentText(const CString& text, int level, int tailLevel)
{
    CString result;
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != CString::npos; feed = text.find('\n', start))
    {
        size_t first = start;
        size_t last = feed;
        // The first line goes on from the construct before: what stands there after it is the
        // author's, a comment after a value with its blanks.
        if (start != 0)
            while (first < last && IsBlank(text[first]))
                ++first;
        while (last > first && IsBlank(text[last - 1]))
            --last;
        // A blank line stays blank: the indentation goes before text only.
        if (start != 0 && first < last)
            result += Tabs(level);
        result.append(text, first, last - first);
        result += feed > start && text[feed - 1] == '\r' ? "\r\n" : "\n";
        start = feed + 1;
    }
    // Without a line end the text is what parted two constructs on one line, kept as it stood; the
    // writer adds no separator of its own.
    if (start == 0)
        return text;
    size_t first = start;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    // A file's last comment without a line end, or text the reader made nothing of before a construct on
    // its line, which keeps the blanks that part them.
    if (first < last)
        return result + Tabs(level) + text.substr(first);
    return result + Tabs(tailLevel);
}

void SNode::Reindent(int level)
{
    keptText = ReindentText(keptText, level, level);
}

void SGroup::Reindent(int level)
{
    SNode::Reindent(level);
    for (CVlmPtr<SNode>& child : children)
        child->Reindent(level + 1);
}

// The closing brace lines up with its block's header; a comment before it is the block's last line.
void SEndOfList::Reindent(int level)
{
    keptText = ReindentText(keptText, level, level - 1);
}

bool SGroup::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    WriteChildren(context, writer, parent, *this, true);
    return true;
}

bool STypeCategory::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, parent, *this,
                   HeaderOf(*this, categoryName, "types " + GuiNameText(categoryName)), true, false);
    return WriteTrail(writer, *this);
}

bool SWidgetDescription::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const SVlmGuiFileDesc* description = FindHolding<SVlmGuiFileDesc>(parent, nodeId);
    if (!description)
        return false;
    WriteText(writer, keptText);
    if (!templateSource.empty())
    {
        if (description->properties.IsEmpty() && description->usingList.GetSize() == 1 &&
            description->usingList[0] == templateName && description->name == headerNames)
        {
            WriteText(writer, templateSource);
            return WriteTrail(writer, *this);
        }
        // It holds more than the template now: a body that takes the template and holds the rest.
        for (const CString& name : description->usingList)
        {
            SUsing* use = new SUsing(name);
            use->keptText = NewLineAtDepth() + '\t';
            children.Add(CVlmPtr<SNode>(use));
        }
        SEndOfList* end = new SEndOfList(true);
        end->keptText = NewLineAtDepth();
        children.Add(CVlmPtr<SNode>(end));
        templateSource.clear();
        headerText.clear();
    }
    WriteBlockNode(context, writer, *description, *this,
                   HeaderOf(*this, description->name, GuiNameText(description->name) + " ="), false, true);
    return WriteTrail(writer, *this);
}

bool SType::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc&)
{
    const CVlmGuiFactory::SGuiType* type = context.GetFactory().FindTypeByNode(nodeId);
    if (!type)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, type->description, *this,
                   HeaderOf(*this, type->typeName + "\n" + type->baseName,
                            "type " + GuiNameText(type->typeName) + " = " + GuiNameText(type->baseName)),
                   false, true);
    return WriteTrail(writer, *this);
}

bool STemplate::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::STemplateID* mark = FindHolding<CVlmGuiFactory::STemplateID>(parent, nodeId);
    const CVlmGuiFactory::SGuiTemplate* found =
        mark ? context.GetFactory().FindTemplateByNode(mark->nodeId) : nullptr;
    if (!found)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, found->description, *this,
                   HeaderOf(*this, found->name, "template " + GuiNameText(found->name)), true, true);
    return WriteTrail(writer, *this);
}

bool SBlock::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::SBlockDesc* block = FindHolding<CVlmGuiFactory::SBlockDesc>(parent, nodeId);
    if (!block)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, *block, *this,
                   HeaderOf(*this, block->blockName, "block " + QuoteGuiText(block->blockName)), true, true);
    return WriteTrail(writer, *this);
}

bool SBlockOverride::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::SBlockOverrideDesc* block =
        FindHolding<CVlmGuiFactory::SBlockOverrideDesc>(parent, nodeId);
    if (!block)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, *block, *this,
                   HeaderOf(*this, block->blockName, "blockoverride " + QuoteGuiText(block->blockName)), true,
                   true);
    return WriteTrail(writer, *this);
}

bool SUsing::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    for (const CString& name : parent.usingList)
        if (name == templateName)
        {
            WriteText(writer, keptText);
            WriteText(writer, !source.empty() && UsesOnlyWrittenVariables(source)
                                  ? source
                                  : "using = " + GuiNameText(templateName));
            return WriteTrail(writer, *this);
        }
    return false;
}

bool SEndOfList::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    if (!close && closeOpenBody)
        WriteText(writer, !keptText.empty() && keptText.back() == '\n' ? CString() : g_write.lineEnd);
    if (close || closeOpenBody)
        WriteText(writer, "}");
    return true;
}

bool SDefinition::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    // A variable its text uses may have gone with a deleted construct: then the value it gave.
    WriteText(writer, UsesOnlyWrittenVariables(text.substr(std::min(text.find('='), text.size())))
                          ? text
                          : "@" + name + " = " + (valueQuoted ? QuoteGuiText(value) : GuiNameText(value)));
    Define(name);
    return WriteTrail(writer, *this);
}

bool SResourceBlock::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    WriteText(writer, blockText);
    for (const CString& name : definedNames)
        Define(name);
    return WriteTrail(writer, *this);
}

bool SUnreadText::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    WriteText(writer, text);
    return WriteTrail(writer, *this);
}

bool MatchesProperty(CVlmGuiContext& context, const SProperty& node, const SVlmGuiProperty& property)
{
    // An unread or refused statement stands for no property: one of its name added later gets a node of
    // its own.
    if (node.unread || node.refused || property.tokenId != node.tokenId)
        return false;
    const SVlmGuiPropertyRegistration* record = context.GetFactory().FindProperty(node.tokenId);
    if (!record || !record->mayRepeat || !property.debugData)
        return true;
    return property.debugData->nodeId == node.nodeId;
}

bool SProperty::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    CVlmGuiFactory& factory = context.GetFactory();
    const SVlmGuiPropertyRegistration* record = factory.FindProperty(tokenId);
    if (!record)
        return false;
    std::vector<int32_t>& written = g_write.written.back();
    if (refused && std::find(written.begin(), written.end(), tokenId) == written.end())
        return false;
    if (unread || refused)
    {
        WriteText(writer, keptText);
        WriteText(writer, source);
        return WriteTrail(writer, *this);
    }
    const SVlmGuiProperty* property = nullptr;
    for (const SVlmGuiProperty& candidate : parent.properties)
        if (MatchesProperty(context, *this, candidate))
        {
            property = &candidate;
            break;
        }
    if (!property)
        return false;
    WriteText(writer, keptText);
    written.push_back(tokenId);
    const CString name = GetTokenText(tokenId);
    bool result = true;
    if (!source.empty() && property->value == readValue && UsesOnlyWrittenVariables(source))
        WriteText(writer, source);
    else if (const auto* statement = property->value.Get<CVlmGuiFactory::SDataProperty>())
    {
        const CString bracketed = "[" + statement->statement + "]";
        WriteText(writer, name + " = " + (quoted ? QuoteGuiText(bracketed) : GuiNameText(bracketed)));
    }
    else if (const CString* text = property->value.Get<CString>())
    {
        WriteText(writer, name + " = " + (quoted ? QuoteGuiText(*text) : GuiNameText(*text)));
        result = false;
    }
    else
    {
        Separate(writer, name);
        result = !record->write.empty() && record->write(factory, writer, *property);
        // Written past WriteText: as if a word ended it.
        g_write.last = 'x';
    }
    WriteTrail(writer, *this);
    return result;
}

void WriteBlockNode(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& description,
                    SGroup& group, const CString& header, bool newline, bool addMissing)
{
    WriteText(writer, header);
    if (group.braceRead)
        WriteText(writer, ReindentText(group.braceText, g_write.depth, g_write.depth));
    else
        WriteText(writer, newline ? NewLineAtDepth() : CString(" "));
    WriteText(writer, "{");
    WriteText(writer, group.braceTrail);
    writer.SetDepth(writer.GetDepth() + 1);
    WriteChildren(context, writer, description, group, addMissing);
    writer.SetDepth(writer.GetDepth() - 1);
}

void WriteChildren(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent, SGroup& group,
                   bool addMissing)
{
    ++g_write.depth;
    g_write.written.emplace_back();
    if (addMissing)
        AddMissingNodes(context, parent, group);
    SortChildren(group.children, parent.properties);
    // A child's write may add nodes to its own children only, never to this list.
    for (int i = 0; i < group.children.GetSize(); ++i)
    {
        const CVlmPtr<SNode> child = group.children[i];
        child->Reindent(g_write.depth);
        g_write.separate = true;
        child->Write(context, writer, parent);
        g_write.separate = false;
    }
    g_write.written.pop_back();
    --g_write.depth;
}

void AddMissingNodes(CVlmGuiContext& context, const SVlmGuiFileDesc& description, SGroup& group)
{
    int previousWidget = -1;
    for (int i = 0; i < description.properties.GetSize(); ++i)
    {
        const SVlmGuiProperty& property = description.properties[i];
        const uint64_t id = property.debugData ? property.debugData->nodeId : kNoNodeId;
        if (IsBlockLike(property))
        {
            const int precedingWidget = previousWidget;
            if (property.value.Holds<SVlmGuiFileDesc>() && property.debugData)
                previousWidget = i;
            if (!property.debugData || IndexOfChild(group, id) >= 0)
                continue;
            bool created = false;
            SGroup* node = nullptr;
            if (property.value.Holds<SVlmGuiFileDesc>())
                node = GetOrCreateNode<SWidgetDescription>(id, created);
            else if (property.value.Holds<CVlmGuiFactory::SBlockDesc>())
                node = GetOrCreateNode<SBlock>(id, created);
            else if (property.value.Holds<CVlmGuiFactory::SBlockOverrideDesc>())
                node = GetOrCreateNode<SBlockOverride>(id, created);
            else
                node = GetOrCreateNode<STemplate>(id, created);
            if (created)
            {
                node->keptText = NewLineAtDepth();
                SEndOfList* end = new SEndOfList(true);
                end->keptText = node->keptText;
                node->children.Add(CVlmPtr<SNode>(end));
            }
            int place = DefaultPlace(group);
            if (precedingWidget >= 0)
            {
                const int after =
                    IndexOfChild(group, description.properties[precedingWidget].debugData->nodeId);
                if (after >= 0)
                    place = after + 1;
            }
            group.children.Insert(place, CVlmPtr<SNode>(node));
            VLM_LOG_DEBUG("Added GuiFile node for: %s", GetTokenText(property.tokenId).c_str());
            continue;
        }
        // A child with the id already stands for the property, read or not.
        if (property.value.Holds<CVlmGuiFactory::SUsing>() || !property.debugData || id == kNoNodeId ||
            IndexOfChild(group, id) >= 0)
            continue;
        bool matched = false;
        for (const CVlmPtr<SNode>& child : group.children)
            if (const SProperty* existing = dynamic_cast<const SProperty*>(child.Get()))
                if (MatchesProperty(context, *existing, property))
                {
                    matched = true;
                    break;
                }
        if (matched)
            continue;
        SProperty* node = dynamic_cast<SProperty*>(FindNode(id));
        if (!node)
        {
            node = new SProperty(id, property.tokenId, IsQuotedGuiProperty(property.tokenId));
            node->keptText = NewLineAtDepth();
        }
        group.children.Insert(DefaultPlace(group), CVlmPtr<SNode>(node));
        VLM_LOG_DEBUG("Added GuiFile node for: %s", GetTokenText(property.tokenId).c_str());
    }
}

bool WriteFileByName(CVlmGuiContext& context, CWriter& writer, SFile& root)
{
    const CVlmGuiFactory::SGuiAsset* asset = context.GetFactory().FindGuiAsset(root.fileName);
    if (!asset)
    {
        VLM_LOG_ERROR("Couldn't find file description for %s", root.fileName.c_str());
        return false;
    }
    g_write = SWriteState();
    g_write.lineEnd = root.lineEnd;
    CollectDefines(root, g_write.fileDefines);
    if (root.byteOrderMark)
        WriteRaw(writer, kUtf8ByteOrderMark);
    WriteChildren(context, writer, asset->root, root, true);
    g_write = SWriteState();
    return true;
}

void AppendNode(SGroup& group, SNode* node, CString keptText)
{
    const size_t feed = keptText.find('\n');
    if (feed != CString::npos)
    {
        size_t end = feed;
        if (end > 0 && keptText[end - 1] == '\r')
            --end;
        size_t first = 0;
        while (first < end && IsBlank(keptText[first]))
            ++first;
        SNode* before =
            group.children.IsEmpty() ? nullptr : group.children[group.children.GetSize() - 1].Get();
        CString* rest = before ? &before->trailText : group.braceRead ? &group.braceTrail : nullptr;
        if (first < end && rest)
        {
            *rest = keptText.substr(0, end);
            keptText.erase(0, end);
        }
    }
    node->keptText = std::move(keptText);
    group.children.Add(CVlmPtr<SNode>(node));
}

CString GuiNameText(const CString& text)
{
    return NeedsQuotes(text) ? QuoteGuiText(text) : text;
}

SFileTable& GetFileNodes(CVlmGuiContext& context)
{
    return context.GetFactory().GetFileNodes();
}

void ForgetNode(SNode& node)
{
    NodeRegistry& registry = Registry();
    if (node.nodeId != kNoNodeId)
        if (NodeRegistry::SEntry* entry = registry.Find(node.nodeId);
            entry != registry.End() && entry->GetValue().Get() == &node)
            registry.Erase(entry);
    if (SGroup* group = dynamic_cast<SGroup*>(&node))
        ForgetNodes(*group);
}

void ForgetNodes(SGroup& group)
{
    for (CVlmPtr<SNode>& child : group.children)
        ForgetNode(*child);
}

SFile* InstallFileNode(SFileTable& files, std::unique_ptr<SFile> root)
{
    const CString fileName = root->fileName;
    std::unique_ptr<SFile>& slot =
        files.files.FindOrInsert(files.files.HashKey(fileName), fileName).first->GetValue();
    if (slot)
        ForgetNodes(*slot);
    slot = std::move(root);
    return slot.get();
}

void DestroyFileNodes(SFileTable& files)
{
    for (auto* entry = files.files.Begin(); entry != files.files.End(); entry = files.files.Next(entry))
        if (entry->GetValue())
            ForgetNodes(*entry->GetValue());
    files.files.Clear();
}

SFile* FindFileNode(SFileTable& files, const CString& fileName)
{
    auto* entry = files.files.Find(fileName);
    return entry == files.files.End() ? nullptr : entry->GetValue().get();
}

} // namespace GuiFile

const CVlmGuiFactory::SGuiType* CVlmGuiFactory::FindTypeByNode(uint64_t nodeId) const
{
    SStores& stores = Stores();
    for (auto* entry = stores.types.Begin(); entry != stores.types.End(); entry = stores.types.Next(entry))
    {
        const SVlmGuiDebugData* debugData = entry->GetValue()->description.debugData.Get();
        if (debugData && debugData->nodeId == nodeId)
            return entry->GetValue().get();
    }
    return nullptr;
}

const CVlmGuiFactory::SGuiTemplate* CVlmGuiFactory::FindTemplateByNode(uint64_t nodeId) const
{
    SStores& stores = Stores();
    for (auto* entry = stores.templates.Begin(); entry != stores.templates.End();
         entry = stores.templates.Next(entry))
    {
        const SVlmGuiDebugData* debugData = entry->GetValue()->description.debugData.Get();
        if (debugData && debugData->nodeId == nodeId)
            return entry->GetValue().get();
    }
    return nullptr;
}

int FindGuiPropertyIndexByNode(const CVlmArray<SVlmGuiProperty>& properties, uint64_t nodeId)
{
    for (int i = 0; i < properties.GetSize(); ++i)
        if (properties[i].debugData && properties[i].debugData->nodeId == nodeId)
            return i;
    return -1;
}
