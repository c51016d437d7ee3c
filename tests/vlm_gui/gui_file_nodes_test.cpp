// The node tree of a .gui file: a file read with its tree is written back with its comments, blank
// lines, script variables and order, in tabs and its own line ends, and edits to its descriptions show
// in the written text.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_paths.h"
#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"

namespace
{

// Checks that GUI text read with a node tree and written again gives the expected bytes. A test
// reads text into the fixture's context, changes the descriptions in place through the file's
// root, and writes the file through its node tree. Many tests then read the written text into a
// new context and compare descriptions, resolved values and stored types and templates as strings.
// Those strings have to be taken before NewContext, because the helpers look things up in the
// fixture's current context. A table of source, edit and replaced text drives the single-edit
// cases, and the last test walks files on disk.
constexpr const char* kFile = "gui/nodes.gui";

// Every construct the writer knows, indented with blanks and with LF line ends.
const char* const kSource = "# The dialog's look\n"
                            "types dialog_types\n"
                            "{\n"
                            "    type ok_button = button {\n"
                            "        frame = 4\n"
                            "    }\n"
                            "}\n"
                            "\n"
                            "template shared\n"
                            "{\n"
                            "    alpha = 0.5\n"
                            "}\n"
                            "\n"
                            "texticon = {\n"
                            "  icon = \"warn\"\n"
                            "}\n"
                            "window = {\n"
                            "    # its name\n"
                            "    name = \"main\"\n"
                            "    using = shared\n"
                            "    frame = 1 alpha = 0.5\n"
                            "    text = \"say \\\"hi\\\" \\\\ there\"\n"
                            "    onclick = \"[Close]\"\n"
                            "    visible = [IsShown]\n"
                            "    addcolumn = 10\n"
                            "    # second column\n"
                            "    addcolumn = 20\n"
                            "\n"
                            "    block \"body\" {\n"
                            "        frame = 2\n"
                            "    }\n"
                            "    button = {\n"
                            "        blockoverride \"body\" {\n"
                            "            frame = 3\n"
                            "        }\n"
                            "    }\n"
                            "}\n";

// The expected text of kSource with CR LF ends. Four blanks of indentation become one tab, but the
// line inside texticon keeps its two blanks, frame and alpha stay together on one line, and the
// escaped quotes and backslashes stay escaped. A change to kSource has to be made here too.
const char* const kGolden = "# The dialog's look\r\n"
                            "types dialog_types\r\n"
                            "{\r\n"
                            "\ttype ok_button = button {\r\n"
                            "\t\tframe = 4\r\n"
                            "\t}\r\n"
                            "}\r\n"
                            "\r\n"
                            "template shared\r\n"
                            "{\r\n"
                            "\talpha = 0.5\r\n"
                            "}\r\n"
                            "\r\n"
                            "texticon = {\r\n"
                            "  icon = \"warn\"\r\n"
                            "}\r\n"
                            "window = {\r\n"
                            "\t# its name\r\n"
                            "\tname = \"main\"\r\n"
                            "\tusing = shared\r\n"
                            "\tframe = 1 alpha = 0.5\r\n"
                            "\ttext = \"say \\\"hi\\\" \\\\ there\"\r\n"
                            "\tonclick = \"[Close]\"\r\n"
                            "\tvisible = [IsShown]\r\n"
                            "\taddcolumn = 10\r\n"
                            "\t# second column\r\n"
                            "\taddcolumn = 20\r\n"
                            "\r\n"
                            "\tblock \"body\" {\r\n"
                            "\t\tframe = 2\r\n"
                            "\t}\r\n"
                            "\tbutton = {\r\n"
                            "\t\tblockoverride \"body\" {\r\n"
                            "\t\t\tframe = 3\r\n"
                            "\t\t}\r\n"
                            "\t}\r\n"
                            "}\r\n";

// The text with every CR LF made a line feed.
std::string LineFeeds(std::string text)
{
    // Erasing one character at the match removes the carriage return and leaves the line feed at
    // that same index, so the search can go on from there. For "a\r\nb" the match is at 1, the
    // text becomes "a\nb", and the next search from 1 finds nothing.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The text with every line feed made a CR LF.
std::string CrLf(const std::string& text)
{
    std::string converted;
    // Each line feed is expanded whatever stands before it, so the input must have bare LF ends,
    // as kSource has. A text already in CR LF would come out with "\r\r\n".
    for (const char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

// Adds to the base fixture what a write test needs: the written text as a string, changeable
// access to the descriptions read from kFile, and a text form of the stored types and templates
// that can be compared across contexts.
class GuiFileNodes : public CGuiFileTest
{
protected:
    std::string Write(GuiFile::SFile& root, bool* written = nullptr)
    {
        // Each call has its own output and writer, so the returned string holds one whole write.
        // The tests that write twice rely on this: a shared output would join the two texts and
        // the comparison would fail.
        COutputFile output;
        CWriter writer(output.GetFile());
        // The text is returned whether or not the write succeeds. A caller that has to tell an
        // empty file from a failed write passes a flag to receive the result.
        const bool result = GuiFile::WriteFileByName(*context, writer, root);
        if (written)
            *written = result;
        return output.GetText();
    }

    // The root as read; the editor changes it in place.
    SVlmGuiFileDesc& EditableRoot() { return const_cast<SVlmGuiFileDesc&>(*Root(kFile)); }

    // Takes the root's first property and dereferences it unchecked, so the text read must have a
    // widget as its first property. Script variables do not count: kVariables defines two before
    // its window, and the window is still property 0.
    SVlmGuiFileDesc& Window() { return *EditableRoot().properties[0].value.Get<SVlmGuiFileDesc>(); }

    // The types and the templates the files' marks name, each with its description.
    std::string StoresText(const char* fileName = kFile)
    {
        // The root description holds only marks for the templates it uses, so comparing
        // descriptions alone would miss a changed template or type body. Here the bodies are
        // spelled out next to their names.
        std::vector<std::string> lines;
        for (const CVlmGuiFactory::SGuiType* type : Factory().GetTypeRecords())
            lines.push_back("type " + type->typeName + "=" + type->baseName + " " +
                            DescText(type->description));
        // An explicit stack walks the nested descriptions, starting at the file's root. It follows
        // marks in the file's own widgets only; the body of a template found is printed but not
        // searched for further marks.
        std::vector<const SVlmGuiFileDesc*> pending = {Root(fileName)};
        while (!pending.empty())
        {
            const SVlmGuiFileDesc* description = pending.back();
            pending.pop_back();
            // Root may give null for a file that has no description, in which case the result
            // lists just the types.
            if (!description)
                continue;
            for (const SVlmGuiProperty& property : description->properties)
                if (const auto* mark = property.value.Get<CVlmGuiFactory::STemplateID>())
                {
                    // The lookup goes by the node id in the mark, not by name. An id that finds
                    // nothing becomes the line "lost template", so a broken link shows up as a
                    // text difference and not as a null dereference.
                    const CVlmGuiFactory::SGuiTemplate* found = Factory().FindTemplateByNode(mark->nodeId);
                    lines.push_back(found ? "template " + found->name + " " + DescText(found->description)
                                          : "lost template");
                }
                else if (const auto* child = property.value.Get<SVlmGuiFileDesc>())
                    pending.push_back(child);
        }
        // The stack visits the last nested widget first, and the type records come in the
        // factory's order. Sorting makes the result independent of both, while a template used
        // twice still gives two lines.
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

// Written in tabs, with the line ends the file had, so that a version-control diff shows edits only.
TEST_F(GuiFileNodes, AFileIsWrittenBackWithItsCommentsInTabsAndItsOwnLineEnds)
{
    // Both cases hold the same content and differ only in line ends, so a writer that settled on
    // one kind would fail one of them. The label in ends is used only in failure messages.
    const struct
    {
        const char* ends;
        std::string source;
        std::string golden;
    } cases[] = {
        {"LF", kSource, LineFeeds(kGolden)},
        {"CR LF", CrLf(kSource), kGolden},
    };
    for (const auto& c : cases)
    {
        NewContext();
        // The last argument is false for a file read for the first time in its context; the
        // re-read test is the one that passes true.
        GuiFile::SFile* root = ReadGuiTextWithNodes(context, c.source.c_str(), kFile, false);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Errors(""), 0);
        const std::string first = Write(*root);
        EXPECT_EQ(first, c.golden) << c.ends;
        // Writing the same tree again must give the same bytes, which shows that a write leaves
        // nothing behind in the tree that changes the next one.
        EXPECT_EQ(Write(*root), first) << c.ends;

        // These strings describe the first read and are kept for comparison after the context is
        // replaced. The type and the template are taken separately because the file's own
        // description does not spell out their bodies.
        const std::string resolved = ResolvedText(kFile);
        const std::string original = DescText(*Root(kFile));
        const std::string type = DescText(*Factory().FindType("ok_button"));
        const std::string shared = DescText(*Factory().FindTemplate("shared"));
        NewContext();
        GuiFile::SFile* again = ReadGuiTextWithNodes(context, first.c_str(), kFile, false);
        EXPECT_EQ(Errors(""), 0);
        EXPECT_EQ(DescText(*Root(kFile)), original) << c.ends;
        EXPECT_EQ(ResolvedText(kFile), resolved) << c.ends;
        EXPECT_EQ(DescText(*Factory().FindType("ok_button")), type) << c.ends;
        EXPECT_EQ(DescText(*Factory().FindTemplate("shared")), shared) << c.ends;
        // The second read starts from text that is already in tabs, so this also shows that the
        // new indentation is stable and does not shift again on each round trip.
        EXPECT_EQ(Write(*again), first) << c.ends;
    }
}

// The file's leading comment, its script variables where they stood, and the values the file gave
// by a variable written by its name while they hold the value read.
constexpr const char* kVariables = "# The reporter's dialog.\n"
                                   "@shader = \"gfx/FX/vlmgui.shader\"\n"
                                   "@gap = 4\n"
                                   "\n"
                                   "window = {\n"
                                   "\tname = \"main\"\n"
                                   "\tshaderfile = @shader\n"
                                   "\t# Between the buttons.\n"
                                   "\t@wide = 12\n"
                                   "\tspacing = @wide\n"
                                   "\tbutton = {\n"
                                   "\t\tshaderfile = @shader\n"
                                   "\t\tframe = @gap\n"
                                   "\t}\n"
                                   "}\n";

// Four values in kVariables are given by a variable. Two of them are edited, the button's
// shaderfile and the window's spacing, and the other two must keep their variable names, even
// though the window's shaderfile uses the same @shader as the edited one.
TEST_F(GuiFileNodes, CommentsAndScriptVariablesAreWrittenWhereTheyStood)
{
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, kVariables, kFile, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Errors(""), 0);
    EXPECT_EQ(Write(*root), kVariables);
    EXPECT_EQ(Write(*root), kVariables) << "a second write writes the same bytes";

    // The edited values are written as they now are; the others keep their variables.
    SVlmGuiFileDesc& window = Window();
    // The window's properties are name 0, shaderfile 1, spacing 2 and button 3, since the @wide
    // definition and the comment take no place in the list. The name check on the next line
    // catches an index that no longer fits the text.
    SVlmGuiFileDesc& button = *window.properties[3].value.Get<SVlmGuiFileDesc>();
    ASSERT_EQ(button.name, CString("button"));
    SetGuiPropertyValue<CString>(*FindGuiProperty(button.properties, LookupToken("shaderfile")),
                                 CString("gfx/FX/other.shader"));
    // The value leaves its variable here, yet the line "@wide = 12" stays in the expected text
    // although nothing else uses it.
    SetGuiPropertyValue<float>(*FindGuiProperty(window.properties, LookupToken("spacing")), 20.0f);
    std::string edited = kVariables;
    // The two tabs matter. The window's own shaderfile line has a single tab, so this search
    // passes over it and finds the button's line.
    const std::string inner = "\t\tshaderfile = @shader";
    edited.replace(edited.find(inner), inner.size(), "\t\tshaderfile = \"gfx/FX/other.shader\"");
    const std::string spacing = "spacing = @wide";
    edited.replace(edited.find(spacing), spacing.size(), "spacing = 20");
    EXPECT_EQ(Write(*root), edited);

    // What was written reads back to the same descriptions.
    const std::string written = Write(*root);
    // Taken after the edits, so the comparison below is with the edited descriptions and not with
    // those first read.
    const std::string description = DescText(*Root(kFile));
    NewContext();
    ReadGuiTextWithNodes(context, written.c_str(), kFile, false);
    EXPECT_EQ(Errors(""), 0);
    EXPECT_EQ(DescText(*Root(kFile)), description);
}

TEST_F(GuiFileNodes, EditsShowInTheWrittenText)
{
    // The starting properties are name, frame and button. The edits below erase, append and insert
    // by index, so the order of this text matters to them.
    GuiFile::SFile* root = ReadGuiTextWithNodes(context,
                                                "window = {\n"
                                                "\t# its name\n"
                                                "\tname = \"main\"\n"
                                                "\tframe = 1\n"
                                                "\tbutton = {\n"
                                                "\t}\n"
                                                "}\n",
                                                kFile, false);
    SVlmGuiFileDesc& window = Window();
    // The name goes with its comment.
    window.properties.EraseRange(0, 1);
    // The values as the reader makes them, taken from another file.
    Read("widget = { align = left text = \"hello\" }", "gui/values.gui");
    // Both values are appended, which makes the list frame, button, align, text.
    for (const SVlmGuiProperty& read :
         Root("gui/values.gui")->properties[0].value.Get<SVlmGuiFileDesc>()->properties)
    {
        SVlmGuiProperty property = read;
        // The copy came from another file's description, so it gets new debug data of its own in
        // place of the data it was read with. The writer then has to make a node for it, which the
        // log counts below confirm.
        property.debugData = SVlmGuiDebugData::Create(0, nullptr);
        window.properties.Add(property);
    }
    SVlmGuiProperty added;
    added.tokenId = LookupToken("button");
    SVlmGuiFileDesc child;
    child.name = "button";
    // The child's debug data is set before the child goes into the property's value, and the
    // property is then given that same debug data, not a second one.
    child.debugData = SVlmGuiDebugData::Create(0, nullptr);
    added.value.Set(child);
    added.debugData = child.debugData;
    // Index 2 puts the new button right after the existing one, giving frame, button, button,
    // align, text.
    window.properties.Insert(2, added);

    // The written order differs from the list's order: align and text stand behind both buttons in
    // the list but are written before them, next to the other plain value.
    EXPECT_EQ(Write(*root), "window = {\n"
                            "\tframe = 1\n"
                            "\talign = left\n"
                            "\ttext = \"hello\"\n"
                            "\tbutton = {\n"
                            "\t}\n"
                            "\tbutton = {\n"
                            "\t}\n"
                            "}\n");
    // Only what was added is logged as a new node. The count of 1 for button shows that the button
    // read from the text kept the node it had.
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: align"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: button"), 1);

    GuiFile::SFile unknown("gui/none.gui");
    // Starts as true so that the false expected below can only come from the write. The root was
    // never read from a text, so there is no description under its name.
    bool written = true;
    EXPECT_EQ(Write(unknown, &written), "");
    EXPECT_FALSE(written);
    EXPECT_EQ(Errors("Couldn't find file description for gui/none.gui"), 1);
}

// The nested widget of the description whose name is the given one, and its index there.
int ChildIndex(const SVlmGuiFileDesc& parent, const char* name)
{
    // Plain values, nested widgets without a name property and names that are not text are passed
    // over; the first match wins. In kTwoWidgets the window holds its own name at 0, so "a" is at
    // 1 and "b" at 2. The result is -1 when nothing matches.
    for (int i = 0; i < parent.properties.GetSize(); ++i)
        if (const SVlmGuiFileDesc* child = parent.properties[i].value.Get<SVlmGuiFileDesc>())
            if (const SVlmGuiProperty* named = FindGuiProperty(child->properties, LookupToken("name")))
                if (const CString* text = named->value.Get<CString>(); text && *text == name)
                    return i;
    return -1;
}

SVlmGuiFileDesc& Child(SVlmGuiFileDesc& parent, const char* name)
{
    const int at = ChildIndex(parent, name);
    // An ASSERT cannot be used in a function that returns a value, so a missing name is recorded
    // as a failure and the code goes on. The max on the next line keeps -1 from being used as an
    // index.
    EXPECT_GE(at, 0) << name;
    return *parent.properties[std::max(at, 0)].value.Get<SVlmGuiFileDesc>();
}

// The edits of the authored-file cases, on the file's root description.
void Rename(SVlmGuiFileDesc& root, const char* widget, const char* name)
{
    // The name property is sure to exist, since Child finds the widget by it. In the table, a
    // value written bare as w is expected in quotes once it holds a blank, a hash or nothing at
    // all, and a line feed typed into it is expected as the escape \n.
    SetGuiPropertyValue<CString>(*FindGuiProperty(Child(root, widget).properties, LookupToken("name")),
                                 CString(name));
}

// The cases that use this edit replace name = "w" with name = "v" in their expected text, so the
// names here and the strings in the table have to change together.
void RenameWindow(SVlmGuiFileDesc& root)
{
    Rename(root, "w", "v");
}

void RenameB(SVlmGuiFileDesc& root)
{
    Rename(Child(root, "w"), "b", "c");
}

// Definitions inside the widget go with it, and what used them later must still hold its value.
// With "@base = 4" in widget a and "@big = @base" after it, the line is expected as "@big = 4",
// while "fontsize = @big" stays as it was.
void DeleteA(SVlmGuiFileDesc& root)
{
    SVlmGuiFileDesc& window = Child(root, "w");
    const int at = ChildIndex(window, "a");
    window.properties.EraseRange(at, at + 1);
}

// Widget b put before widget a, as a drag in the tree does.
void MoveBBeforeA(SVlmGuiFileDesc& root)
{
    SVlmGuiFileDesc& window = Child(root, "w");
    const int b = ChildIndex(window, "b");
    // A copy is needed because the erase removes the element. The index of a is looked up after
    // the erase, when positions may have shifted: name, a, b becomes name, a, and inserting at 1
    // gives name, b, a.
    const SVlmGuiProperty moved = window.properties[b];
    window.properties.EraseRange(b, b + 1);
    window.properties.InsertRange(ChildIndex(window, "a"), &moved, 1);
}

// Widget a taken into widget b.
void MoveAIntoB(SVlmGuiFileDesc& root)
{
    SVlmGuiFileDesc& window = Child(root, "w");
    const int a = ChildIndex(window, "a");
    const SVlmGuiProperty moved = window.properties[a];
    window.properties.EraseRange(a, a + 1);
    // Widget b is looked up only after a is gone, because the erase moves the elements behind it.
    // The moved widget is appended, so it is expected after b's fontsize and one tab deeper.
    Child(window, "b").properties.Add(moved);
}

// A value as the reader makes it, from the file of values every case reads beside its own.
void AddAlpha(SVlmGuiFileDesc& root, const SVlmGuiFileDesc& values)
{
    SVlmGuiProperty alpha = *FindGuiProperty(values.properties, LookupToken("alpha"));
    // As a value taken from another file, alpha needs new debug data before it joins this one. Its
    // line end is chosen by majority: the case with mixed ends has four LF and three CR LF, so the
    // new line is expected to end in LF.
    alpha.debugData = SVlmGuiDebugData::Create(0, nullptr);
    Child(root, "w").properties.Add(alpha);
}

// Fits an edit that needs no outside values to the function pointer type the table holds. The edit
// is a template argument, so each use is a plain function with nothing to capture; the table's
// lambdas convert for the same reason.
template <void (*Edit)(SVlmGuiFileDesc&)>
void Only(SVlmGuiFileDesc& root, const SVlmGuiFileDesc&)
{
    Edit(root);
}

// Widget w's property of the name taken away.
void DeleteFromWindow(SVlmGuiFileDesc& root, const char* name)
{
    SVlmGuiFileDesc& window = Child(root, "w");
    // Runs from the end so that an erase does not shift the elements still to be visited. All
    // properties with the token are removed, not just the first.
    for (int i = window.properties.GetSize() - 1; i >= 0; --i)
        if (window.properties[i].tokenId == LookupToken(name))
            window.properties.EraseRange(i, i + 1);
}

// One round trip: source is read, edit changes its descriptions, and the written file must equal
// source with the first occurrence of from replaced by to. Everything outside that stretch is
// thereby required to stay byte for byte.
struct SAuthoredCase
{
    const char* name;
    std::string source;
    void (*edit)(SVlmGuiFileDesc& root, const SVlmGuiFileDesc& values);
    // The written file is the source with this text replaced.
    std::string from;
    // May be empty, which means the edit makes the text disappear. It may differ in length from
    // the text it replaces.
    std::string to;
    // The edit leaves a property after a nested widget, which the file holds before the nested widgets.
    bool layered = false;
};

// Takes its font size from @fs without defining it, so the source around it must do so earlier.
// These strings are built at start-up from top to bottom, so the widgets have to stay above the
// constants that join them.
const std::string kWidgetA = "\ttextbox = {\n"
                             "\t\tname = \"a\"\n"
                             "\t\tfontsize = @fs\n"
                             "\t}\n";

const std::string kWidgetB = "\ttextbox = {\n"
                             "\t\tname = \"b\"\n"
                             "\t\tfontsize = @fs\n"
                             "\t}\n";

// The definition belongs to the window and stands before both widgets. Deleting a or swapping the
// two must therefore leave the @fs line where it is and both uses spelled as @fs.
const std::string kTwoWidgets = "window = {\n\tname = \"w\"\n\t@fs = 14\n" + kWidgetA + kWidgetB + "}\n";

// The sources are deliberately irregular, and their blanks, tabs and line ends are part of what is
// checked. When a definition goes with its widget, later uses are written by value: with "@fs =
// 14" inside deleted widget a, b's "fontsize = @fs" is expected as "fontsize = 14".
const SAuthoredCase kAuthoredCases[] = {
    {"a comment after a value",
     "window = {\n\tname = \"w\"\n\tfontsize = 18 # the heading stands out\n\tmultiline = yes\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"a comment as the last line of a block",
     "window = {\n\tname = \"w\"\n\ttextbox = {\n\t\tname = \"b\"\n\t\t# the last word\n\t}\n"
     "\t# the window's end\n}\n",
     Only<RenameB>, "name = \"b\"", "name = \"c\""},
    {"a definition on the line of the property after it",
     "window = {\n\tname = \"w\"\n\t@lines = yes multiline = @lines\n\tfontsize = 18\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"a definition before a closing brace", "window = {\n\tname = \"w\"\n\t@x = 1 }\n", Only<RenameWindow>,
     "name = \"w\"", "name = \"v\""},
    {"a last comment without a line end", "window = {\n\tname = \"w\"\n}\n# the end", Only<RenameWindow>,
     "name = \"w\"", "name = \"v\""},
    {"a definition two widgets share, the first deleted", kTwoWidgets, Only<DeleteA>, kWidgetA, ""},
    {"a definition two widgets share, the second moved first", kTwoWidgets, Only<MoveBBeforeA>,
     kWidgetA + kWidgetB, kWidgetB + kWidgetA},
    {"a widget moved into the next one", kTwoWidgets, Only<MoveAIntoB>, kWidgetA + kWidgetB,
     "\ttextbox = {\n\t\tname = \"b\"\n\t\tfontsize = @fs\n\t\ttextbox = {\n\t\t\tname = \"a\"\n"
     "\t\t\tfontsize = @fs\n\t\t}\n\t}\n"},
    {"a definition inside a deleted widget, used after it",
     "window = {\n\tname = \"w\"\n\ttextbox = {\n\t\tname = \"a\"\n\t\t@fs = 14\n\t\tfontsize = @fs\n\t}\n" +
         kWidgetB + "}\n",
     Only<DeleteA>, "\ttextbox = {\n\t\tname = \"a\"\n\t\t@fs = 14\n\t\tfontsize = @fs\n\t}\n" + kWidgetB,
     "\ttextbox = {\n\t\tname = \"b\"\n\t\tfontsize = 14\n\t}\n"},
    {"values spelled as the author did",
     "@w = 96\nwindow = {\n\tname = \"w\"\n\tsize = { @w 20 }\n\talpha = .50\n\tfontsize\t= 14\n"
     "\tmultiline  =  yes\n\tposition = { @[w / 2] 4 }\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"braces on lines of their own",
     "types boxes\n{\n\ttype wide_box = textbox\n\t{\n\t\tfontsize = 14\n\t}\n}\nwindow =\n{\n"
     "\tname = \"w\"\n\ttextbox =\n\t{\n\t\tname = \"b\"\n\t}\n}\n",
     Only<RenameB>, "name = \"b\"", "name = \"c\""},
    {"a comment between a header and its brace",
     "window = # the main window\n{\n\tname = \"w\"\n\ttextbox =\n\t# the only child\n\t{\n\t\tname = \"b\"\n"
     "\t}\n}\n",
     Only<RenameB>, "name = \"b\"", "name = \"c\""},
    {"mixed line ends, a new line in the most common one",
     "window = {\r\n\tname = \"w\"\n\tsize = { 96\r\n\t\t20 }\n\t# a comment\r\n\tmultiline = yes\n}\n",
     AddAlpha, "\tmultiline = yes\n", "\tmultiline = yes\n\talpha = 0.5\n"},
    {"a statement whose value does not read",
     "window = {\n\tname = \"w\"\n\t# too early\n\tonclick = @later\n\t@later = \"[Close]\"\n\tmultiline = "
     "yes\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"a byte-order mark", "\xEF\xBB\xBFwindow = {\n\tname = \"w\"\n}\n", Only<RenameWindow>, "name = \"w\"",
     "name = \"v\""},
    {"names in quotes in headers",
     "types \"my types\" {\n\ttype \"wide box\" = \"textbox\" {\n\t\tfontsize = 14\n\t}\n}\n"
     "template \"dialog frame\" {\n\talpha = 0.5\n}\nwindow = {\n\tname = \"w\"\n\tusing = \"dialog frame\"\n"
     "\t\"wide box\" = {\n\t\tname = \"b\"\n\t}\n}\n",
     Only<RenameB>, "name = \"b\"", "name = \"c\""},
    {"widgets written as the template they take",
     "template shared {\n\talpha = 0.5\n}\nwindow = {\n\tname = \"w\"\n\tbutton = shared\n\t\"button\" = "
     "shared\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"local types and templates",
     "types local {\n\tlocal_type narrow = textbox {\n\t\tfontsize = 9\n\t}\n}\nlocal_template mine {\n"
     "\talpha = 0.5\n}\nwindow = {\n\tname = \"w\"\n\tusing = mine\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"headers as the author spelled them",
     "window {\n\tname = \"w\"\n\t\"textbox\" = {\n\t\tname = \"b\"\n\t}\n\tblock {\n\t\talpha = 0.5\n\t}\n"
     "\ttextbox # the last one\n\t= {\n\t\tname = \"e\"\n\t}\n}\n",
     Only<RenameB>, "name = \"b\"", "name = \"c\""},
    {"a text typed with a line feed", "window = {\n\tname = \"w\"\n\ttextbox = {\n\t\tname = \"b\"\n\t}\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { Rename(Child(root, "w"), "b", "two\nlines"); },
     "name = \"b\"", "name = \"two\\nlines\""},
    {"a text with a line feed written at its use",
     "window = {\n\tname = \"w\"\n\ttextbox = {\n\t\tname = \"a\"\n\t\t@note = \"a\\nb\"\n\t\ttext = "
     "@note\n\t}\n"
     "\ttextbox = {\n\t\tname = \"b\"\n\t\ttext = @note\n\t}\n}\n",
     Only<DeleteA>,
     "\ttextbox = {\n\t\tname = \"a\"\n\t\t@note = \"a\\nb\"\n\t\ttext = @note\n\t}\n\ttextbox = {\n\t\tname "
     "= \"b\"\n"
     "\t\ttext = @note\n",
     "\ttextbox = {\n\t\tname = \"b\"\n\t\ttext = \"a\\nb\"\n"},
    {"a bare value given blanks", "window = {\n\tname = w\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { Rename(root, "w", "main window"); }, "name = w",
     "name = \"main window\""},
    {"a bare value emptied", "window = {\n\tname = w\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { Rename(root, "w", ""); }, "name = w", "name = \"\""},
    {"a bare value given a hash", "window = {\n\tname = w\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { Rename(root, "w", "w#2"); }, "name = w",
     "name = \"w#2\""},
    {"a stray closing brace at the top level",
     "window = {\n\tname = \"w\"\n}\n}\ntextbox = {\n\tname = \"x\"\n}\n", Only<RenameWindow>, "name = \"w\"",
     "name = \"v\""},
    {"a statement the reader made nothing of",
     "window = {\n\tname = \"w\"\n\tbutton = =\n\tmultiline = yes\n}\n", Only<RenameWindow>, "name = \"w\"",
     "name = \"v\""},
    {"a last definition without a line end", "window = {\n\tname = \"w\"\n}\n@x = 1", Only<RenameWindow>,
     "name = \"w\"", "name = \"v\""},
    {"a comment after a value whose next line goes",
     "window = {\n\tname = \"w\"\n\tfontsize = 18 # the heading stands out\n\tmultiline = yes\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { DeleteFromWindow(root, "multiline"); },
     "\n\tmultiline = yes", ""},
    {"a comment after the last value of a block given a property",
     "window = {\n\tname = \"w\"\n\tmultiline = yes # it wraps\n}\n", AddAlpha, "# it wraps\n",
     "# it wraps\n\talpha = 0.5\n"},
    {"a comment after a brace whose next line goes",
     "window = { # the main one\n\tmultiline = yes\n\tname = \"w\"\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { DeleteFromWindow(root, "multiline"); },
     "\n\tmultiline = yes", ""},
    {"a widget moved past a property",
     "window = {\n\tname = \"w\"\n\t@fs = 14\n" + kWidgetA + "\tmultiline = yes\n" + kWidgetB + "}\n",
     Only<MoveBBeforeA>, kWidgetA + "\tmultiline = yes\n" + kWidgetB,
     kWidgetB + "\tmultiline = yes\n" + kWidgetA, true},
    {"a definition using one that went with a deleted widget",
     "window = {\n\tname = \"w\"\n\ttextbox = {\n\t\tname = \"a\"\n\t\t@base = 4\n\t}\n\t@big = @base\n"
     "\tfontsize = @big\n}\n",
     Only<DeleteA>, "\ttextbox = {\n\t\tname = \"a\"\n\t\t@base = 4\n\t}\n\t@big = @base\n", "\t@big = 4\n"},
    {"a refused repeat of a deleted property",
     "window = {\n\tname = \"w\"\n\tfontsize = 14\n\tfontsize = 20\n}\n",
     [](SVlmGuiFileDesc& root, const SVlmGuiFileDesc&) { DeleteFromWindow(root, "fontsize"); },
     "\tfontsize = 14\n\tfontsize = 20\n", ""},
    {"a template and a type repeated, which the stores refuse",
     "template look {\n\talpha = 0.5\n}\n# again\ntemplate look {\n\talpha = 1\n}\ntypes boxes {\n\ttype box = "
     "textbox {\n\t}\n\ttype box = textbox {\n\t\tfontsize = 9 # bigger\n\t}\n}\nwindow = {\n\tname = \"w\"\n"
     "\tusing = look\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
    {"a definition inside a text icon block",
     "texticon = {\n\t@size = 16\n\ticon = \"warn\"\n}\nwindow = {\n\tname = \"w\"\n\tfontsize = @size\n}\n",
     Only<RenameWindow>, "name = \"w\"", "name = \"v\""},
};

// A file as an author writes it, through one edit, is written back as it was but for the edited
// construct's lines, reads back to the descriptions edited, and writes the same bytes again.
TEST_F(GuiFileNodes, AnAuthoredFileIsWrittenBackAsItWasButForTheEditedLines)
{
    for (const SAuthoredCase& c : kAuthoredCases)
    {
        // Several cases define a window w in the same file name, and some define types and
        // templates, so each needs a context that holds nothing of the case before.
        NewContext();
        Read("widget = { alpha = 0.5 }", "gui/values.gui");
        // A copy, so that the edit does not depend on the other file's description while the
        // case's own file is read and changed.
        const SVlmGuiFileDesc values = *Root("gui/values.gui")->properties[0].value.Get<SVlmGuiFileDesc>();
        GuiFile::SFile* root = ReadGuiTextWithNodes(context, c.source.c_str(), kFile, false);
        ASSERT_NE(root, nullptr) << c.name;
        c.edit(EditableRoot(), values);
        std::string expected = c.source;
        // Searched in the source, not in the written text. A from that is not there is a mistake
        // in the table and ends the test at once, whereas a failed EXPECT names the case and lets
        // the others run.
        const size_t at = expected.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        expected.replace(at, c.from.size(), c.to);

        const std::string written = Write(*root);
        EXPECT_EQ(written, expected) << c.name;
        EXPECT_EQ(Write(*root), written) << c.name << ": a second write";

        // In the layered case the edited window holds name, b, a, multiline, while the file is
        // written as b, multiline, a. Comparing in plain order would fail although nothing is
        // lost, so both sides use the layered form.
        const std::string edited = c.layered ? LayeredText(*Root(kFile)) : DescText(*Root(kFile));
        const std::string resolved = ResolvedText(kFile);
        const std::string stores = StoresText();
        NewContext();
        // Only the written text is read into this context, without the file of values, so an added
        // property has to come from the text itself.
        ASSERT_NE(ReadGuiTextWithNodes(context, written.c_str(), kFile, false), nullptr) << c.name;
        EXPECT_EQ(c.layered ? LayeredText(*Root(kFile)) : DescText(*Root(kFile)), edited) << c.name;
        EXPECT_EQ(ResolvedText(kFile), resolved) << c.name;
        EXPECT_EQ(StoresText(), stores) << c.name;
    }
}

// A definition stands for its value only: the property after it on its line reads it.
TEST_F(GuiFileNodes, AVariableDefinedOnThePropertysLineIsRead)
{
    ReadGuiTextWithNodes(context, "window = {\n\t@lines = yes multiline = @lines\n}\n", kFile, false);
    // The expected description has multiline alone: the definition before it gives a value but
    // does not become a property.
    EXPECT_EQ(DescText(*Root(kFile)), "{widget=window{multiline=yes}}");
    EXPECT_EQ(Errors(""), 0);
}

// A byte-order mark is no part of the first key, read with a tree or without.
TEST_F(GuiFileNodes, AByteOrderMarkIsNoPartOfTheFirstKey)
{
    // A hex escape in a C++ string takes all the hex digits that follow it. It ends here because w
    // is not one; a key starting with a letter from a to f would need the string split after the
    // mark.
    const char* text = "\xEF\xBB\xBFwindow = {\n\tname = \"w\"\n}\n";
    ReadGuiTextWithNodes(context, text, kFile, false);
    EXPECT_EQ(DescText(*Root(kFile)), "{widget=window{name=w}}");
    Read(text, "gui/plain.gui");
    EXPECT_EQ(DescText(*Root("gui/plain.gui")), "{widget=window{name=w}}");
}

// A re-read whose top level fails keeps the descriptions it had, so it keeps the tree that matches
// them; one that reads registers the new text and its tree.
TEST_F(GuiFileNodes, AFailedReReadKeepsTheTreeOfTheDescriptionsKept)
{
    const char* first =
        "# first\ntypes boxes {\n\ttype wide_box = textbox {\n\t\tfontsize = 14\n\t}\n}\n"
        "template shared {\n\talpha = 0.5\n}\nwindow = {\n\tname = \"w\"\n\tusing = shared\n}\n";
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, first, kFile, false);
    ASSERT_NE(root, nullptr);
    // Holds the type with fontsize 14 and the template with alpha 0.5, the state that must survive
    // the failed read. The second text changes them to 20 and 1, so values let through too early
    // would show.
    const std::string stores = StoresText();
    // The types and templates before the failing statement are read too, but kept back.
    EXPECT_EQ(
        ReadGuiTextWithNodes(context,
                             "# second\ntypes boxes {\n\ttype wide_box = textbox {\n\t\tfontsize = 20\n"
                             "\t}\n}\ntemplate shared {\n\talpha = 1\n}\ntypes broken oops\nwindow = {\n}\n",
                             kFile, true),
        root);
    EXPECT_GT(Errors("Unexpected token"), 0);
    // The failed read hands back the earlier tree, and the lookup by name must agree with it.
    // Writing that tree then gives the first text, including its leading comment.
    EXPECT_EQ(GuiFile::FindFileNode(GuiFile::GetFileNodes(*context), kFile), root);
    EXPECT_EQ(Write(*root), first);
    EXPECT_EQ(StoresText(), stores);

    const char* third = "# third\ntemplate shared {\n\talpha = 1\n}\nwindow = {\n\tname = \"x\"\n}\n";
    // From here on the tests use the tree returned by this read and no longer root. The template's
    // alpha of 1 shows that a successful re-read does replace what the store held under the same
    // name.
    GuiFile::SFile* again = ReadGuiTextWithNodes(context, third, kFile, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GuiFile::FindFileNode(GuiFile::GetFileNodes(*context), kFile), again);
    EXPECT_EQ(Write(*again), third);
    EXPECT_EQ(DescText(*Factory().FindTemplate("shared")), "template{alpha=1}");
}

// A "}" that closes nothing at the top level is logged with its line and kept; the file reads on.
TEST_F(GuiFileNodes, AStrayClosingBraceIsLoggedAndTheFileReadOn)
{
    const char* text = "window = {\n\tname = \"w\"\n}\n}\ntextbox = {\n\tname = \"x\"\n}\n";
    Read(text, "gui/plain.gui");
    EXPECT_EQ(DescText(*Root("gui/plain.gui")), "{widget=window{name=w} widget=textbox{name=x}}");
    EXPECT_EQ(Errors("Unmatched '}' at line 4 in file gui/plain.gui"), 1);
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, text, kFile, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DescText(*Root(kFile)), "{widget=window{name=w} widget=textbox{name=x}}");
    EXPECT_EQ(Write(*root), text);
}

// The text with the blanks and tabs that begin its lines taken away.
std::string WithoutIndentation(const std::string& text)
{
    std::string result;
    bool lineStart = true;
    for (const char c : text)
    {
        // The flag stays set while blanks are skipped, so a whole run of them goes; blanks after
        // the first other character are kept. "\t a b\n" becomes "a b\n", and a line of blanks
        // alone becomes empty.
        if (lineStart && (c == ' ' || c == '\t'))
            continue;
        lineStart = c == '\n';
        result += c;
    }
    return result;
}

// Every GUI file the program ships and every one the tests read, read and written back untouched,
// gives its own text and reads back to the same descriptions; lines are indented by their depth, so a
// file that opens two braces on a line has its lines under them moved, and the reporter's dialog,
// indented by depth, gives its own bytes.
TEST_F(GuiFileNodes, EveryGuiFileIsWrittenBackAsItStands)
{
    // Counts the files that went through the full round trip. Without the check at the end, a
    // wrong folder or a filter that matches nothing would let the test pass having compared
    // nothing.
    int files = 0;
    for (const char* folder : {"/data", "/tests/fixtures/gui"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(folder)))
        {
            if (entry.path().extension() != ".gui")
                continue;
            // Binary mode keeps CR LF as it is on disk; text mode on Windows would turn it into LF
            // before the reader saw it.
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream source;
            source << file.rdbuf();
            const std::string text = source.str();
            // Built from the file name without its folder, so files of the same name in different
            // folders share it. They do not meet, because each file gets a new context.
            const CString name = "gui/" + entry.path().filename().string();
            NewContext();
            // The error count is measured as a difference, since it carries on through the loop
            // and through NewContext.
            const int before = Errors("");
            GuiFile::SFile* root = ReadGuiTextWithNodes(context, text.c_str(), name, false);
            const int errors = Errors("") - before;
            // The shipped files read cleanly; the tests' own may go wrong on purpose.
            if (std::string(folder) == "/data")
                EXPECT_EQ(errors, 0) << entry.path();
            // A file that registered no description has nothing to write back, so it is left out
            // and not counted. The error check on shipped files comes before this, so they cannot
            // slip past it here.
            if (!Factory().FindGuiAsset(name))
                continue;
            ASSERT_NE(root, nullptr) << entry.path();
            const std::string written = Write(*root);
            EXPECT_EQ(WithoutIndentation(written), WithoutIndentation(text)) << entry.path();
            if (name == "gui/tollbeck.gui")
                EXPECT_EQ(written, text);
            const std::string description = DescText(*Root(name.c_str()));
            const std::string stores = StoresText(name.c_str());
            NewContext();
            ReadGuiTextWithNodes(context, written.c_str(), name, false);
            ASSERT_NE(Root(name.c_str()), nullptr) << entry.path();
            EXPECT_EQ(DescText(*Root(name.c_str())), description) << entry.path();
            EXPECT_EQ(StoresText(name.c_str()), stores) << entry.path();
            // The count covers both reads, so a file with 3 errors must have 6 by now. Fewer would
            // mean the write dropped or mended a faulty statement, more that it made a new one.
            EXPECT_EQ(Errors("") - before, 2 * errors) << entry.path() << ": the same errors again";
            ++files;
        }
    EXPECT_GT(files, 5);
}

} // namespace
