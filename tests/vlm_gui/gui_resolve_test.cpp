// Resolution of parsed descriptions (type chains, templates, blocks, overrides, children, recursive
// descriptions, cycles) and their optimisation through the real vocabulary.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_core/vlm_command_line.h"

namespace
{

// "type{property ...}[child, child]" of a widget description, by keyword texts.
std::string OptimizedText(const SVlmGuiOptimizedDesc& description)
{
    // One line per tree makes a whole description comparable with a single string. An icon look
    // appears as "background/icongfx", a plain widget as its type alone.
    std::string text = GetTokenText(description.widgetTypeId);
    if (description.gfxTypeId != 0)
        text += "/" + GetTokenText(description.gfxTypeId);
    // The three kinds of property are gathered in one string, so a separating space is added
    // exactly when something stands before, whichever loop added it. "[]" marks a data property
    // and "()" a callback.
    std::string properties;
    for (const SVlmGuiProperty& property : description.properties)
        properties += (properties.empty() ? "" : " ") + GetTokenText(property.tokenId);
    for (const SVlmGuiDataProperty& property : description.dataProperties)
        properties += (properties.empty() ? "" : " ") + GetTokenText(property.tokenId) + "[]";
    for (const SVlmGuiCallback& callback : description.callbacks)
        properties += (properties.empty() ? "" : " ") + GetTokenText(callback.tokenId) + "()";
    text += "'" + description.name + "'{" + properties + "}";
    if (!description.children.IsEmpty())
    {
        // An opening bracket at the end means that no child has been written yet. The text of a
        // child ends in a brace or a closing bracket, so the later ones get their comma.
        text += "[";
        for (const SVlmGuiOptimizedDesc& child : description.children)
            text += (text.back() == '[' ? "" : ", ") + OptimizedText(child);
        text += "]";
    }
    return text;
}

class GuiResolve : public CGuiFileTest
{
};

// Each case is read as a file of its own, resolved, and compared as text, with the log checked
// beside it. Expected texts show the file's root first and its widgets in brackets after it.
TEST_F(GuiResolve, MergesTypesTemplatesBlocksAndChildrenInOrder)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* resolved;
        // Null when the case must resolve without an error message.
        const char* error;
    };
    // Merging replaces a value where it first stood and appends what is new. With "a" based on "b"
    // and "b" on button, button receives frame = 2 and alpha = 3, then alpha becomes 1 in its old
    // place, and the name comes last. Repeating properties such as shortcut and using are appended
    // instead, so a template's "a" and the widget's own "b" both remain. A child with a dotted
    // name such as "a.b" is merged into the child b of a and takes the longer name, since name is
    // a property like the others.
    const Case cases[] = {
        {"a type chain applies the base first",
         "types g { type a = b { alpha = 1 } type b = button { frame = 2 alpha = 3 } }\na = { name = \"w\" }",
         "{}[button{frame=2 alpha=1 name=w}]", nullptr},
        {"a type based on the widget of its name ends the chain",
         "types g { type button = button { frame = 3 } }\nbutton = { name = \"b\" }",
         "{}[button{frame=3 name=b}]", nullptr},
        {"own properties win over a template's, repeating ones accumulate",
         "template t { frame = 1 alpha = 0.5 shortcut = \"a\" }\n"
         "widget = { using = t frame = 2 shortcut = \"b\" }",
         "{template=mark}[widget{frame=2 alpha=0.5 shortcut=a using=t shortcut=b}]", nullptr},
        {"the later template wins",
         "template t1 { frame = 1 }\ntemplate t2 { frame = 2 }\nwidget = { using = t1 using = t2 }",
         "{template=mark template=mark}[widget{frame=2 using=t1 using=t2}]", nullptr},
        {"a block of the override's name inside the override keeps its own content",
         "template t { block \"x\" { frame = 1 } }\n"
         "widget = { using = t blockoverride \"x\" { alpha = 0.5 block \"x\" { frame = 4 } } }",
         "{template=mark}[widget{alpha=0.5 frame=4 using=t}]", nullptr},
        {"an override of the type's template's block",
         "template t { block \"x\" { frame = 1 } }\ntypes g { type panel = widget { using = t } }\n"
         "panel = { blockoverride \"x\" { frame = 5 } }",
         "{template=mark}[widget{frame=5 using=t}]", nullptr},
        {"children merge by name and by dotted path",
         "template t { widget = { name = \"a\" frame = 1 widget = { name = \"b\" } } }\n"
         "widget = { using = t widget = { name = \"a\" alpha = 0.5 } widget = { name = \"a.b\" frame = 7 } }",
         "{template=mark}[widget{using=t}[widget{name=a frame=1 alpha=0.5}[widget{name=a.b frame=7}]]]",
         nullptr},
        {"an unknown template is skipped", "widget = { using = nope frame = 1 }",
         "{}[widget{using=nope frame=1}]", "gui/t.gui:1 - Could not find template 'nope'"},
        {"a child of no known type is dropped alone", "widget = { foo = { frame = 1 } button = { } }",
         "{}[widget{}[button{}]]", "gui/t.gui:1 - 'foo' is not a valid widget/property"},
        {"nested widget properties are resolved in place",
         "template t { frame = 9 }\nwidget = { background = { using = t } }",
         "{template=mark}[widget{background=background{frame=9 using=t}}]", nullptr},
    };
    for (const Case& c : cases)
    {
        // Templates and types of one case must not be found by the next, as several cases use the
        // same names.
        NewContext();
        // The capture starts before the reading, so messages from reading and from resolving both
        // count.
        CLogCapture caseLog;
        Read(c.text);
        EXPECT_EQ(ResolvedText(), c.resolved) << c.what;
        if (c.error)
            EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.what;
        else
            EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, ""), 0) << c.what;
    }
}

TEST_F(GuiResolve, ARepeatedChildNameIsReportedWhenAskedFor)
{
    Read("template t {\n"
         "  widget = {\n"
         "    name = \"x\"\n"
         "  }\n"
         "}\n"
         "widget = { using = t widget = { name = \"x\" frame = 1 } }\n");
    EXPECT_EQ(ResolvedText(), "{template=mark}[widget{using=t}[widget{name=x frame=1}]]");
    EXPECT_EQ(Errors("already exists"), 0);

    // The first entry stands for the program name, as in main's arguments; the option follows it.
    const char* arguments[] = {"tollbeck", "-gui_template_override_errors"};
    ASSERT_TRUE(CreateCommandLine(2, const_cast<char**>(arguments)));
    // Resolving the same file again is enough, because the option is looked at while resolving. It
    // adds a message and leaves the result as it was.
    EXPECT_EQ(ResolvedText(), "{template=mark}[widget{using=t}[widget{name=x frame=1}]]");
    // The command line is global, so it is removed before the last check and does not reach other
    // tests.
    DeleteCommandLine();
    EXPECT_EQ(Errors("gui/t.gui:6 - Child 'x' already exists added at gui/t.gui:2"), 1);
}

TEST_F(GuiResolve, CyclesAreReportedAndSkipped)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Three ways round: two types based on each other, a template that uses itself directly, and a
    // template whose child uses it. The error names the type or template that is met again while
    // it is still being applied.
    const Case cases[] = {
        {"types g { type a = b { } type b = a { frame = 1 } }\na = { }", "Cyclic type or template 'a'"},
        {"template s { using = s frame = 1 }\nwidget = { using = s }", "Cyclic type or template 's'"},
        {"template c { widget = { using = c } }\nwidget = { using = c }", "Cyclic type or template 'c'"},
    };
    for (const Case& c : cases)
    {
        NewContext();
        CLogCapture caseLog;
        Read(c.text);
        const SVlmGuiFileDesc* root = Root();
        ASSERT_NE(root, nullptr) << c.text;
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*root, optimized);
        // One message per cycle: the second meeting is skipped, so the resolving comes to an end
        // and does not report the same loop again.
        EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.text;
    }
}

TEST_F(GuiResolve, ARecursiveDescriptionSharesOneRecordWhereverItRecurs)
{
    // A tree item that uses the template it stands in, marked recursive as its file would mark it.
    CVlmPtr<SVlmGuiFileRecord> file(new SVlmGuiFileRecord);
    file->fileName = "gui/tree.gui";
    SVlmGuiFileDesc item;
    item.name = "widget";
    item.flags[0] = 1;
    item.usingList.Add("tree");
    item.debugData = SVlmGuiDebugData::Create(2, file.Get());
    SVlmGuiFileDesc tree;
    tree.name = "template";
    tree.debugData = SVlmGuiDebugData::Create(1, file.Get());
    // The item becomes a child of the template by being stored under the widget keyword, the way a
    // nested widget is a property of its parent in a file description.
    AddGuiProperty(tree.properties, GUI_KEYWORD_WIDGET, item, true, item.debugData.Get());
    Factory().RegisterTemplate(tree, "tree", false, false);

    Read("widget = { using = tree }");
    const SVlmGuiFileDesc* root = Root();
    ASSERT_NE(root, nullptr);
    SVlmGuiResolvedDesc resolved(*root);
    ASSERT_TRUE(Factory().ResolveInto(*root, resolved, true));
    // The widget that uses the template gets the item as its child, but the item is not unfolded:
    // it carries just a recursive_desc property that points to the shared record.
    EXPECT_EQ(DescText(resolved), "{}[widget{using=tree}[widget{recursive_desc=shared}]]");

    const SVlmGuiResolvedDesc& first = resolved.children[0].children[0];
    // The steps down are the file's root, the widget that uses the template, and the recursive
    // item, whose first property holds the record.
    SVlmGuiRecursiveDesc* shared = first.properties[0].value.Get<CVlmPtr<SVlmGuiRecursiveDesc>>()->Get();
    // The record holds the item resolved once, with the template applied. Its child is the place
    // where the item recurs.
    EXPECT_EQ(DescText(shared->resolved), "widget{}[widget{recursive_desc=shared}]");
    const SVlmGuiResolvedDesc& again = shared->resolved.children[0];
    // The pointers are compared, not the texts: the inner place has to lead back to the very same
    // record. A new record at each level would never come to an end.
    EXPECT_EQ(again.properties[0].value.Get<CVlmPtr<SVlmGuiRecursiveDesc>>()->Get(), shared);
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiResolve, AStatementThatDoesNotBuildIsNamedByItsPlaceAndQuotedShort)
{
    // 100000 opened calls go far past the 256 levels the builder accepts, so it has to stop by its
    // own count and not by the depth of the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "F(";
    // Each accented letter takes two bytes in UTF-8, so the text has 204 bytes but 104 characters.
    // That makes a cut by bytes and a cut by characters give different quotes.
    std::string accented = "Not(";
    for (int i = 0; i < 100; ++i)
        accented += "\xC3\xA9";
    struct Case
    {
        std::string text;
        // The builder's own first line, and how the follow-up quotes the statement.
        std::string first;
        // The quote is cut after 80 characters and followed by dots. For the nested calls that is
        // 80 bytes; for the accented text it is 4 plain letters and 76 accented ones, 4 + 2 * 76 =
        // 156 bytes, so no letter is split.
        std::string quoted;
    };
    const Case cases[] = {
        {"((", "gui/o.gui:3 - Failed parsing arguments from: '('. Missing parenthesis at end", "'(('"},
        {"NoSuchFunction", "gui/o.gui:3 - Could not find function for 'NoSuchFunction' in 'NoSuchFunction'",
         "'NoSuchFunction'"},
        {deep, "gui/o.gui:3 - Data statement nested deeper than 256 levels: 'F(F(",
         "'" + deep.substr(0, 80) + "'..."},
        {accented, "gui/o.gui:3 - Failed parsing arguments from: '" + accented,
         "'" + accented.substr(0, 4 + 2 * 76) + "'..."},
    };
    // Installed for the test only, also when a case stops it early.
    struct SInstalledFactory
    {
        // The factory member is complete before this body runs and still exists while the
        // destructor's body takes it out again, so the installed pointer never leads to a dead
        // object.
        SInstalledFactory() { SetDataFactory(&factory); }
        ~SInstalledFactory() { SetDataFactory(nullptr); }
        CVlmDataFactory factory;
    } installed;
    CVlmPtr<SVlmGuiFileRecord> file(new SVlmGuiFileRecord);
    file->fileName = "gui/o.gui";
    for (const Case& c : cases)
    {
        CLogCapture log;
        // The description is put together by hand and goes straight to Optimize, which is where
        // data statements are built. Reading and resolving have no part in the result.
        SVlmGuiResolvedDesc resolved;
        resolved.typeName = "widget";
        SVlmGuiProperty property;
        property.tokenId = LookupToken("visible");
        property.value = CVlmAny<32>(CVlmGuiFactory::SDataProperty{CString(c.text.c_str()), false});
        property.debugData = SVlmGuiDebugData::Create(3, file.Get());
        resolved.properties.Add(property);
        SVlmGuiOptimizedDesc optimized(resolved);
        Factory().Optimize(resolved, optimized);
        std::vector<std::string> lines;
        // Only errors are kept, without their line ends, so that the last line can be compared as
        // a whole. A message of nothing but line ends becomes an empty string, because npos + 1 is
        // 0.
        for (const CLogCapture::SMessage& message : log.GetMessages())
            if (message.channel == LOG_CHANNEL_ERROR)
                lines.push_back(message.text.substr(0, message.text.find_last_not_of('\n') + 1));
        // The builder's own message and the follow-up are both needed; stopping here also keeps
        // front and back from being called on an empty list.
        ASSERT_GE(lines.size(), 2u) << c.first;
        // A search backwards from position 0 can match at the start only, so this tests for a
        // prefix. The failure output is cut to 200 characters because the nested statement alone
        // has 200000.
        EXPECT_EQ(lines.front().rfind(c.first, 0), 0u) << lines.front().substr(0, 200);
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("gui/o.gui:3 - ", 0), 0u) << line.substr(0, 200);
        // The follow-up comes last and names the property with its token number, so the statement
        // can be found even where the builder's message quotes only an inner part of it.
        EXPECT_EQ(lines.back(), "gui/o.gui:3 - Failed parsing data statement " + c.quoted +
                                    " for property 'visible'(" + std::to_string(property.tokenId) + ")");
    }
}

TEST_F(GuiResolve, OptimizingReportsWhatItLeavesOut)
{
    struct Case
    {
        const char* property;
        CVlmAny<32> value;
        const char* typeName;
        const char* error;
    };
    const auto statement = [](const char* text) {
        return CVlmAny<32>(CVlmGuiFactory::SDataProperty{text, false});
    };
    // Each case holds a single property that cannot be carried over: one that is not registered, a
    // statement that does not build, a value that does not convert, and a widget type that is no
    // keyword.
    const Case cases[] = {
        {"id", CVlmAny<32>(1), "widget", "gui/o.gui:3 - Could not find registered property 'id'"},
        {"visible", statement("(("), "widget",
         "gui/o.gui:3 - Failed parsing data statement '((' for property 'visible'"},
        {"datamodel", CVlmAny<32>(CString("plain")), "widget",
         "gui/o.gui:3 - Failed converting property 'datamodel'"},
        {"frame", CVlmAny<32>(1), "zzz_no_keyword", "gui/o.gui:2 - zzz_no_keyword is not a valid type"},
    };
    CVlmPtr<SVlmGuiFileRecord> file(new SVlmGuiFileRecord);
    file->fileName = "gui/o.gui";
    for (const Case& c : cases)
    {
        CLogCapture caseLog;
        SVlmGuiResolvedDesc resolved;
        resolved.typeName = c.typeName;
        resolved.debugData = SVlmGuiDebugData::Create(2, file.Get());
        SVlmGuiProperty property;
        property.tokenId = LookupToken(c.property);
        property.value = c.value;
        property.debugData = SVlmGuiDebugData::Create(3, file.Get());
        resolved.properties.Add(property);
        SVlmGuiOptimizedDesc optimized(resolved);
        Factory().Optimize(resolved, optimized);
        EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.error;
    }

    CLogCapture log;
    // No debug data is set here, so the message falls back to "Unknown:0" as its place.
    SVlmGuiResolvedDesc twice;
    twice.typeName = "widget";
    // The same property is added twice with different values, so that the value left over tells
    // which one was kept.
    for (int frame : {1, 2})
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken("frame");
        property.value.Set(frame);
        twice.properties.Add(property);
    }
    SVlmGuiOptimizedDesc optimized(twice);
    Factory().Optimize(twice, optimized);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Duplicate property 'frame'"), 1);
    ASSERT_EQ(optimized.properties.GetSize(), 1);
    // The first value stays and the later duplicate is dropped. This is the reverse of merging,
    // where the later value wins, so duplicates have to be merged before this step.
    EXPECT_EQ(*optimized.properties[0].value.Get<int32_t>(), 1);
    EXPECT_EQ(optimized.widgetTypeId, LookupToken("widget"));
}

TEST_F(GuiResolve, ADialogFileGivesItsWidgetTree)
{
    // One dialog that brings the features together: a template with a look and a block, a type of
    // its own, an override of the block and a plain child.
    Read("template dialog_frame {\n"
         "  alpha = 0.9\n"
         "  background = { gfxtype = icongfx }\n"
         "  block \"buttons\" { button = { name = \"cancel\" } }\n"
         "}\n"
         "types dialog_types {\n"
         "  type send_button = button { minimumsize = { 80 24 } }\n"
         "}\n"
         "window = {\n"
         "  name = \"tollbeck_window\"\n"
         "  using = dialog_frame\n"
         "  size = { 480 320 }\n"
         "  movable = no\n"
         "  blockoverride \"buttons\" {\n"
         "    send_button = { name = \"send\" enabled = yes }\n"
         "  }\n"
         "  widget = { name = \"description\" size = { 100% 200 } }\n"
         "}\n",
         "gui/tollbeck.gui");
    const SVlmGuiFileDesc* root = Root("gui/tollbeck.gui");
    ASSERT_NE(root, nullptr);
    SVlmGuiOptimizedDesc optimized;
    Factory().ResolveDesc(*root, optimized);
    // Template properties come first, then the window's own; name has moved into the description's
    // name, and using is gone. The override puts the send button where the block with "cancel"
    // stood, ahead of the window's own child. The send_button type has become a button that
    // carries the type's minimumsize.
    EXPECT_EQ(OptimizedText(optimized), "''{}[window'tollbeck_window'{alpha background size movable}"
                                        "[button'send'{minimumsize enabled}, widget'description'{size}]]");
    // The background is the second property, after alpha, as the text above shows. Its value is a
    // whole optimised description of its own, not a child widget.
    const SVlmGuiOptimizedDesc* background =
        optimized.children[0].properties[1].value.Get<SVlmGuiOptimizedDesc>();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(OptimizedText(*background), "background/icongfx''{}");
    // The icon look's default effects and the background's each report the missing shader file, and
    // nothing else is wrong.
    EXPECT_EQ(Errors("No shader specified for gfxtype 'icongfx' (widget 'background')"), 2);
    // The total equals the count of the shader message, so no other error was logged.
    EXPECT_EQ(Errors(""), 2);
}

// The fixture files also seed the fuzz target of the reader.
// The item description is resolved after the type is applied; the type met again inside it used to
// be applied anew without end, until the stack ran out.
TEST_F(GuiResolve, ATypeMetInItsOwnNestedDescriptionIsACycle)
{
    std::ifstream file(TestSourceDir() + "/tests/fixtures/gui_cycles/type_in_its_own_item.gui",
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened also gives an empty text, so this tells a missing fixture from
    // one that resolves wrongly.
    ASSERT_FALSE(text.str().empty());
    CLogCapture caseLog;
    Read(text.str().c_str(), "gui/type_in_its_own_item.gui");
    const SVlmGuiFileDesc* root = Root("gui/type_in_its_own_item.gui");
    ASSERT_NE(root, nullptr);
    SVlmGuiOptimizedDesc optimized;
    Factory().ResolveDesc(*root, optimized);
    // Exactly one message: the nested meeting is skipped once, and the loop is not entered again
    // further down.
    EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, "Cyclic type or template 'looped'"), 1);
    // The cycle costs only the nested application of the type. The outer widget is still built,
    // with its name and its base widget type.
    ASSERT_EQ(optimized.children.GetSize(), 1);
    EXPECT_EQ(optimized.children[0].name, "top");
    EXPECT_EQ(GetTokenText(optimized.children[0].widgetTypeId), "fixedgridbox");
}

TEST_F(GuiResolve, TheFixtureFilesEndWithTheirMessages)
{
    struct Case
    {
        const char* file;
        // The errors of the whole run in the order they are logged, each given by a part of its
        // text.
        std::vector<const char*> errors;
    };
    const Case cases[] = {
        // The background's icongfx names no shader file, which its default effects report.
        {"dialog.gui",
         {"Could not find template 'my_template'",
          "No shader specified for gfxtype 'icongfx' (widget 'background')",
          "Failed parsing data statement 'Close'",
          "No shader specified for gfxtype 'icongfx' (widget 'background')"}},
        {"edges.gui",
         {"Cannot read this many items into array", "Malformed token: Yes",
          "failed reading callback, at line 15", "Cyclic type or template 'self'",
          "Cyclic type or template 'child_uses'", "Could not find template 'nope'",
          "Cyclic type or template 'a'", "'foo' is not a valid widget/property"}},
    };
    for (const Case& c : cases)
    {
        // A fresh context for each file, so that the second does not find templates or types that
        // the first one registered.
        NewContext();
        std::ifstream file(TestSourceDir() + "/tests/fixtures/gui/" + c.file, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        ASSERT_FALSE(text.str().empty()) << c.file;
        CLogCapture caseLog;
        // Reading and looking up the root have to use the same name, here "gui/dialog.gui" for the
        // first file.
        const std::string name = std::string("gui/") + c.file;
        Read(text.str().c_str(), name.c_str());
        const SVlmGuiFileDesc* root = Root(name.c_str());
        ASSERT_NE(root, nullptr) << c.file;
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*root, optimized);
        std::vector<std::string> logged;
        for (const CLogCapture::SMessage& message : caseLog.GetMessages())
            if (message.channel == LOG_CHANNEL_ERROR)
                logged.push_back(message.text);
        // The counts are compared first: an additional message fails the test even when the listed
        // ones are there, and the loop below can index both lists together.
        ASSERT_EQ(logged.size(), c.errors.size()) << c.file;
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_NE(logged[i].find(c.errors[i]), std::string::npos) << logged[i];
    }
}

} // namespace
