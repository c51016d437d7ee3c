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

// Children are sorted in runs of this many by insertion, then the runs are merged.
constexpr int kSortRun = 32;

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
            if (!IsDefined(text.substr(at, last - at)))
                return false;
            if (!expression)
                break;
            at = last;
        }
    }
    return true;
}

void WriteText(CWriter& writer, const CString& text)
{
    if (!text.empty())
        writer.GetFile().Write(text.data(), int(text.size()));
}

// Inside double quotes a backslash or a double quote takes a backslash before it, as the writer's
// quoted strings do, so the text reads back the same.
CString Quoted(const CString& text)
{
    CString quoted = "\"";
    for (const char c : text)
    {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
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

int DefaultPlace(const SGroup& group)
{
    for (int i = 0; i < group.children.GetSize(); ++i)
        if (IsWidgetNode(group.children[i].Get()))
            return i;
    return std::max(0, group.children.GetSize() - 1);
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

// The order of WriteChildren: only widget nodes whose counterparts both stand in the description are
// ordered, by their places there; every other pair keeps its order.
struct SChildOrder
{
    bool operator()(const CVlmPtr<SNode>& a, const CVlmPtr<SNode>& b) const
    {
        if (!IsWidgetNode(a.Get()) || !IsWidgetNode(b.Get()))
            return false;
        const int ia = FindGuiPropertyIndexByNode(properties, a->nodeId);
        const int ib = FindGuiPropertyIndexByNode(properties, b->nodeId);
        return ia >= 0 && ib >= 0 && ia < ib;
    }

    const CVlmArray<SVlmGuiProperty>& properties;
};

// Insertion sort of runs, then pairwise merges: stable, and defined for an order that relates only
// some pairs.
void SortChildren(CVlmArray<CVlmPtr<SNode>>& children, const SChildOrder& less)
{
    const int count = children.GetSize();
    for (int start = 0; start < count; start += kSortRun)
    {
        const int end = std::min(count, start + kSortRun);
        for (int i = start + 1; i < end; ++i)
        {
            CVlmPtr<SNode> moving = children[i];
            int j = i;
            for (; j > start && less(moving, children[j - 1]); --j)
                children[j] = children[j - 1];
            children[j] = moving;
        }
    }
    std::vector<CVlmPtr<SNode>> merged;
    for (int width = kSortRun; width < count; width *= 2)
        for (int left = 0; left + width < count; left += 2 * width)
        {
            const int middle = left + width;
            const int right = std::min(count, left + 2 * width);
            merged.clear();
            int i = left;
            int j = middle;
            while (i < middle && j < right)
                merged.push_back(less(children[j], children[i]) ? children[j++] : children[i++]);
            while (i < middle)
                merged.push_back(children[i++]);
            while (j < right)
                merged.push_back(children[j++]);
            for (int k = 0; k < int(merged.size()); ++k)
                children[left + k] = merged[size_t(k)];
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
    // A file's last comment without a line end.
    if (first < last)
        return result + Tabs(level) + text.substr(first, last - first);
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
    WriteBlockNode(context, writer, parent, *this, "types " + categoryName, true, false);
    return true;
}

bool SWidgetDescription::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const SVlmGuiFileDesc* description = FindHolding<SVlmGuiFileDesc>(parent, nodeId);
    if (!description)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, *description, *this, description->name + " =", false, true);
    return true;
}

bool SType::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc&)
{
    const CVlmGuiFactory::SGuiType* type = context.GetFactory().FindTypeByNode(nodeId);
    if (!type)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, type->description, *this,
                   "type " + type->typeName + " = " + type->baseName, false, true);
    return true;
}

bool STemplate::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::STemplateID* mark = FindHolding<CVlmGuiFactory::STemplateID>(parent, nodeId);
    const CVlmGuiFactory::SGuiTemplate* found =
        mark ? context.GetFactory().FindTemplateByNode(mark->nodeId) : nullptr;
    if (!found)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, found->description, *this, "template " + found->name, true, true);
    return true;
}

bool SBlock::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::SBlockDesc* block = FindHolding<CVlmGuiFactory::SBlockDesc>(parent, nodeId);
    if (!block)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, *block, *this, "block " + Quoted(block->blockName), true, true);
    return true;
}

bool SBlockOverride::Write(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    const CVlmGuiFactory::SBlockOverrideDesc* block =
        FindHolding<CVlmGuiFactory::SBlockOverrideDesc>(parent, nodeId);
    if (!block)
        return false;
    WriteText(writer, keptText);
    WriteBlockNode(context, writer, *block, *this, "blockoverride " + Quoted(block->blockName), true, true);
    return true;
}

bool SUsing::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc& parent)
{
    for (const CString& name : parent.usingList)
        if (name == templateName)
        {
            WriteText(writer, keptText);
            WriteText(writer, "using = " + templateName);
            return true;
        }
    return false;
}

bool SEndOfList::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    if (close)
        writer.WriteToken(TOKEN_CLOSE_BRACE);
    return true;
}

bool SDefinition::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    WriteText(writer, text);
    if (!IsDefined(name))
        g_write.defined.push_back(name);
    return true;
}

bool SResourceBlock::Write(CVlmGuiContext&, CWriter& writer, const SVlmGuiFileDesc&)
{
    WriteText(writer, keptText);
    WriteText(writer, blockText);
    return true;
}

bool MatchesProperty(CVlmGuiContext& context, const SProperty& node, const SVlmGuiProperty& property)
{
    // An unread statement stands for no property: one of its name added later gets a node of its own.
    if (node.unread || property.tokenId != node.tokenId)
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
    if (unread)
    {
        WriteText(writer, keptText);
        WriteText(writer, source);
        return true;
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
    const CString name = GetTokenText(tokenId);
    if (!source.empty() && property->value == readValue && UsesOnlyWrittenVariables(source))
    {
        WriteText(writer, source);
        return true;
    }
    if (const auto* statement = property->value.Get<CVlmGuiFactory::SDataProperty>())
    {
        const CString bracketed = "[" + statement->statement + "]";
        WriteText(writer, name + " = " + (quoted ? Quoted(bracketed) : bracketed));
        return true;
    }
    if (const CString* text = property->value.Get<CString>())
    {
        WriteText(writer, name + " = " + (quoted ? Quoted(*text) : *text));
        return false;
    }
    return !record->write.empty() && record->write(factory, writer, *property);
}

void WriteBlockNode(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& description,
                    SGroup& group, const CString& header, bool newline, bool addMissing)
{
    WriteText(writer, header);
    if (group.braceRead)
        WriteText(writer, ReindentText(group.braceText, g_write.depth, g_write.depth));
    else
        WriteText(writer, newline ? NewLineAtDepth() : CString(" "));
    writer.WriteToken(TOKEN_OPEN_BRACE);
    writer.SetDepth(writer.GetDepth() + 1);
    WriteChildren(context, writer, description, group, addMissing);
    writer.SetDepth(writer.GetDepth() - 1);
}

void WriteChildren(CVlmGuiContext& context, CWriter& writer, const SVlmGuiFileDesc& parent, SGroup& group,
                   bool addMissing)
{
    ++g_write.depth;
    if (addMissing)
        AddMissingNodes(context, parent, group);
    SortChildren(group.children, SChildOrder{parent.properties});
    // A child's write may add nodes to its own children only, never to this list.
    for (int i = 0; i < group.children.GetSize(); ++i)
    {
        const CVlmPtr<SNode> child = group.children[i];
        child->Reindent(g_write.depth);
        child->Write(context, writer, parent);
    }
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
    if (root.byteOrderMark)
        WriteText(writer, kUtf8ByteOrderMark);
    WriteChildren(context, writer, asset->root, root, true);
    g_write.defined.clear();
    return true;
}

SFileTable& GetFileNodes(CVlmGuiContext& context)
{
    return context.GetFactory().GetFileNodes();
}

SFile* InstallFileNode(SFileTable& files, std::unique_ptr<SFile> root)
{
    const CString fileName = root->fileName;
    std::unique_ptr<SFile>& slot =
        files.files.FindOrInsert(files.files.HashKey(fileName), fileName).first->GetValue();
    slot = std::move(root);
    return slot.get();
}

void DestroyFileNodes(SFileTable& files)
{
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
