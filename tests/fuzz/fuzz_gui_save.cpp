// Any bytes as one .gui file read with its node tree, as the GUI editor reads a file; for each one that
// registers and reads without a logged error, the tree is written back untouched and after one edit
// chosen from the input's last bytes (a widget renamed, deleted, moved first among its siblings, or
// given a property), as the editor saves, and the written text is read again. It must register, hold
// the descriptions the edit left (each body's properties and nested constructs in their orders) and
// keep every comment that stood outside the edited construct; anything else aborts, so that libFuzzer
// reports the input.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_input/vlminput.h"

namespace
{
constexpr const char* kFile = "gui/fuzz.gui";

CVlmGuiContext* g_context = nullptr;

// Keeps quiet as the other targets' logger does, and counts the errors logged.
class CCountingLogger : public CFuzzQuietLogger
{
public:
    void Write(std::uint32_t channel, const CString&, std::int32_t, const CString&) override
    {
        errors += channel == LOG_CHANNEL_ERROR ? 1 : 0;
    }

    int errors = 0;
};

CCountingLogger* g_log = nullptr;
// A name that must be quoted and escaped, and a property as the reader makes them.
SVlmGuiProperty g_name;
SVlmGuiProperty g_alpha;

[[noreturn]] void Fail(const char* what, const std::string& written)
{
    std::fprintf(stderr, "gui save: %s\n--- written ---\n", what);
    std::fwrite(written.data(), 1, written.size(), stderr);
    std::fprintf(stderr, "\n---\n");
    std::abort();
}

bool IsNested(const SVlmGuiProperty& property)
{
    return property.value.Holds<SVlmGuiFileDesc>() || property.value.Holds<CVlmGuiFactory::SBlockDesc>() ||
           property.value.Holds<CVlmGuiFactory::SBlockOverrideDesc>() ||
           property.value.Holds<CVlmGuiFactory::STemplateID>();
}

// The description with each body's properties before its nested constructs, and template marks
// replaced by the name and layered description of the template they mark, so that two reads compare.
SVlmGuiFileDesc Layered(const SVlmGuiFileDesc& description, CVlmGuiFactory& factory, int depth = 0);

template <typename T>
void LayerInto(SVlmGuiProperty& copy, const T& nested, CVlmGuiFactory& factory, int depth)
{
    T layered = nested;
    static_cast<SVlmGuiFileDesc&>(layered) = Layered(nested, factory, depth + 1);
    copy.value.Set(std::move(layered));
}

SVlmGuiFileDesc Layered(const SVlmGuiFileDesc& description, CVlmGuiFactory& factory, int depth)
{
    SVlmGuiFileDesc result = description;
    result.properties.Clear();
    for (int pass = 0; pass < 2; ++pass)
        for (const SVlmGuiProperty& property : description.properties)
        {
            // A widget written as the template it takes and given a body takes it by a using line, whose
            // entry the using list holds already.
            if (IsNested(property) != (pass == 1) || property.value.Holds<CVlmGuiFactory::SUsing>())
                continue;
            SVlmGuiProperty copy = property;
            if (const auto* child = property.value.Get<SVlmGuiFileDesc>())
                LayerInto(copy, *child, factory, depth);
            else if (const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>())
                LayerInto(copy, *block, factory, depth);
            else if (const auto* over = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
                LayerInto(copy, *over, factory, depth);
            else if (const auto* mark = property.value.Get<CVlmGuiFactory::STemplateID>())
            {
                const CVlmGuiFactory::SGuiTemplate* found = factory.FindTemplateByNode(mark->nodeId);
                SVlmGuiFileDesc named;
                named.name = found ? "template " + found->name : CString("lost template");
                if (found && depth < kGuiMaxBodyDepth)
                    named.properties = Layered(found->description, factory, depth + 1).properties;
                copy.value.Set(std::move(named));
            }
            result.properties.Add(copy);
        }
    return result;
}

struct SRead
{
    SVlmGuiFileDesc root;
    std::vector<std::pair<std::string, SVlmGuiFileDesc>> types;
};

SRead Snapshot(CVlmGuiFactory& factory)
{
    SRead read;
    read.root = Layered(factory.FindGuiAsset(kFile)->root, factory);
    for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
        read.types.emplace_back(std::string(type->typeName) + "=" + std::string(type->baseName),
                                Layered(type->description, factory));
    std::sort(read.types.begin(), read.types.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return read;
}

bool operator==(const SRead& a, const SRead& b)
{
    if (!(a.root == b.root) || a.types.size() != b.types.size())
        return false;
    for (size_t i = 0; i < a.types.size(); ++i)
        if (a.types[i].first != b.types[i].first || !(a.types[i].second == b.types[i].second))
            return false;
    return true;
}

// The comments of a text as the lexer finds them ("#" or ";" to the line's end, outside quoted
// strings), each without the blanks that end its line, which the writer's indentation redoes; whether
// the text ends inside a quoted string or a brace it opened.
bool AddComments(const CString& text, std::vector<std::string>& comments)
{
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        depth += c == '{' ? 1 : c == '}' && depth > 0 ? -1 : 0;
        if (c == '"')
        {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            if (i >= text.size())
                return true;
            continue;
        }
        if (c != '#' && c != ';')
            continue;
        const size_t end = std::min(text.find('\n', i), text.size());
        size_t last = end;
        while (last > i && std::strchr(" \t\r\v\f", text[last - 1]))
            --last;
        comments.emplace_back(text.data() + i, last - i);
        i = end;
    }
    return depth > 0;
}

// Every text of a node and the nodes below it: what goes when the construct goes.
void AddNodeComments(const GuiFile::SNode& node, std::vector<std::string>& comments)
{
    AddComments(node.keptText, comments);
    AddComments(node.trailText, comments);
    if (const auto* property = dynamic_cast<const GuiFile::SProperty*>(&node))
        AddComments(property->source, comments);
    if (const auto* group = dynamic_cast<const GuiFile::SGroup*>(&node))
    {
        AddComments(group->headerText, comments);
        AddComments(group->braceText, comments);
        AddComments(group->braceTrail, comments);
        for (const CVlmPtr<GuiFile::SNode>& child : group->children)
            AddNodeComments(*child, comments);
    }
    if (const auto* widget = dynamic_cast<const GuiFile::SWidgetDescription*>(&node))
        AddComments(widget->templateSource, comments);
}

// Every comment of the first list is in the second, as many times.
bool Contains(std::vector<std::string> all, std::vector<std::string> part)
{
    std::sort(all.begin(), all.end());
    std::sort(part.begin(), part.end());
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

std::vector<std::string> Without(std::vector<std::string> all, std::vector<std::string> gone)
{
    for (const std::string& comment : gone)
        if (auto at = std::find(all.begin(), all.end(), comment); at != all.end())
            all.erase(at);
    return all;
}

// A widget of the file and the body that holds it.
struct SWidgetPlace
{
    SVlmGuiFileDesc* parent;
    int index;
};

void CollectWidgets(SVlmGuiFileDesc& parent, std::vector<SWidgetPlace>& places, int depth)
{
    for (int i = 0; i < parent.properties.GetSize() && depth < kGuiMaxBodyDepth; ++i)
        if (SVlmGuiFileDesc* child = parent.properties[i].value.Get<SVlmGuiFileDesc>())
        {
            places.push_back({&parent, i});
            CollectWidgets(*child, places, depth + 1);
        }
}

// Applies the edit the byte chooses to one of the widgets; the node of the construct it changes (whose
// comments may go with it), or null when nothing goes.
const GuiFile::SNode* Edit(SVlmGuiFileDesc& root, uint8_t kind, uint8_t which, bool& edited,
                           std::vector<std::string>& gone)
{
    edited = false;
    std::vector<SWidgetPlace> places;
    CollectWidgets(root, places, 0);
    if (places.empty() || kind % 5 == 0)
        return nullptr;
    const SWidgetPlace place = places[which % places.size()];
    CVlmArray<SVlmGuiProperty>& siblings = place.parent->properties;
    SVlmGuiProperty& property = siblings[place.index];
    SVlmGuiFileDesc& widget = *property.value.Get<SVlmGuiFileDesc>();
    switch (kind % 5)
    {
    case 1:
    {
        SVlmGuiProperty* name = FindGuiProperty(widget.properties, g_name.tokenId);
        if (!name || !name->value.Holds<CString>())
            return nullptr;
        name->value = g_name.value;
        edited = true;
        return name->debugData ? GuiFile::FindNode(name->debugData->nodeId) : nullptr;
    }
    case 2:
    {
        const GuiFile::SNode* node =
            property.debugData ? GuiFile::FindNode(property.debugData->nodeId) : nullptr;
        siblings.EraseRange(place.index, place.index + 1);
        edited = true;
        return node;
    }
    case 3:
    {
        int first = 0;
        while (first < place.index && !siblings[first].value.Holds<SVlmGuiFileDesc>())
            ++first;
        const SVlmGuiProperty moved = property;
        siblings.EraseRange(place.index, place.index + 1);
        siblings.InsertRange(first, &moved, 1);
        edited = true;
        return nullptr;
    }
    default:
    {
        if (FindGuiProperty(widget.properties, g_alpha.tokenId))
            return nullptr;
        widget.properties.Add(g_alpha);
        edited = true;
        // A widget written as the template it takes is given a body: its statement is written anew.
        const auto* node = dynamic_cast<const GuiFile::SWidgetDescription*>(
            property.debugData ? GuiFile::FindNode(property.debugData->nodeId) : nullptr);
        if (node && !node->templateSource.empty())
            AddComments(node->templateSource, gone);
        return nullptr;
    }
    }
}

std::string Write(GuiFile::SFile& root)
{
    CVlmArray<char> bytes;
    {
        // The text is whole once the file is closed.
        CMemoryFile memory(&bytes, 1, 1, false);
        CWriter writer(memory);
        if (!GuiFile::WriteFileByName(*g_context, writer, root))
            Fail("not written", "");
    }
    return std::string(bytes.GetData(), size_t(bytes.GetSize()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("FUZZ_LOG"))
        SetLogger(g_log = new CCountingLogger);
    SetDataFactory(new CVlmDataFactory);
    static CNullMouse mouse;
    static CNullKeyBoard keyboard;
    g_context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    CVlmGuiFactory& factory = g_context->GetFactory();
    ReadGuiText(g_context, "widget = { alpha = 0.5 name = \"fuzz \\\"name\\\"\\n# 1\" }", "gui/values.gui",
                false);
    const SVlmGuiFileDesc& values =
        *factory.FindGuiAsset("gui/values.gui")->root.properties[0].value.Get<SVlmGuiFileDesc>();
    g_alpha = values.properties[0];
    g_name = values.properties[1];
    g_alpha.debugData = SVlmGuiDebugData::Create(0, nullptr);
    g_name.debugData.Reset();
    factory.ForgetGuiFiles();
    return 0;
}

namespace
{
// The text read afresh must register and hold the descriptions expected.
void ReadBack(const std::string& written, const SRead& expected)
{
    CVlmGuiFactory& factory = g_context->GetFactory();
    ReadGuiTextWithNodes(g_context, CString(written), kFile, false);
    // An edit that took the file's last widget leaves nothing to register.
    const bool empty =
        expected.root.properties.IsEmpty() && expected.root.usingList.IsEmpty() && expected.types.empty();
    if (!factory.FindGuiAsset(kFile) && !empty)
        Fail("the written file does not register", written);
    if (empty)
    {
        factory.ForgetGuiFiles();
        return;
    }
    if (!(Snapshot(factory) == expected))
        Fail("the written file reads to other descriptions", written);
    factory.ForgetGuiFiles();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVlmGuiFactory& factory = g_context->GetFactory();
    const CString text(reinterpret_cast<const char*>(data), size);
    const int errorsBefore = g_log ? g_log->errors : 0;
    GuiFile::SFile* root = ReadGuiTextWithNodes(g_context, text, kFile, false);
    const CVlmGuiFactory::SGuiAsset* asset = factory.FindGuiAsset(kFile);
    // A file as an author writes it: one that read with errors is written back with what the reader
    // made nothing of as text, but where that text ends is the reader's guess.
    if (!root || !asset || (g_log && g_log->errors != errorsBefore))
    {
        factory.ForgetGuiFiles();
        return 0;
    }
    const std::string untouched = Write(*root);
    const SRead read = Snapshot(factory);
    std::vector<std::string> comments;
    // A text cut inside a quoted string or a braced value: nothing written after it could stand outside
    // it. A NUL byte ends a token's text, which the descriptions then hold without the rest of the word.
    if (AddComments(text, comments) || std::memchr(data, 0, size))
    {
        factory.ForgetGuiFiles();
        return 0;
    }
    bool edited = false;
    std::vector<std::string> gone;
    const GuiFile::SNode* node = Edit(const_cast<SVlmGuiFileDesc&>(asset->root), size ? data[size - 1] : 0,
                                      size > 1 ? data[size - 2] : 0, edited, gone);
    if (node)
        AddNodeComments(*node, gone);
    const std::string written = edited ? Write(*root) : untouched;
    const SRead expected = edited ? Snapshot(factory) : read;
    factory.ForgetGuiFiles();

    std::vector<std::string> kept;
    AddComments(CString(untouched), kept);
    if (!Contains(kept, comments) || !Contains(comments, kept))
        Fail("an untouched file did not keep its comments", untouched);
    std::vector<std::string> after;
    AddComments(CString(written), after);
    if (!Contains(comments, after) || !Contains(after, Without(comments, gone)))
        Fail("a comment outside the edited construct was lost", written);

    ReadBack(untouched, read);
    if (edited)
        ReadBack(written, expected);
    return 0;
}
