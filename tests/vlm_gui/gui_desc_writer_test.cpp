// Parsed descriptions written back as .gui text: what is written, and that it reads back to the same
// descriptions.
#include <string>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_templates.h"

namespace
{

using SBlock = CVlmGuiFactory::SBlockDesc;
using SBlockOverride = CVlmGuiFactory::SBlockOverrideDesc;
using STemplateMark = CVlmGuiFactory::STemplateID;

// The first difference between two parsed descriptions of two factories, or "" when they are alike.
// Source records and node ids do not count, `using` properties are carried by the using list, and a
// template mark counts as the template it marks.
std::string Difference(const CVlmGuiFactory& leftFactory, const SVlmGuiFileDesc& left,
                       const CVlmGuiFactory& rightFactory, const SVlmGuiFileDesc& right)
{
    // The checks run from the outside inwards and the first failure returns at once, so later ones
    // can rely on earlier ones. The property loop, for example, needs equal counts before it
    // indexes both lists.
    if (left.name != right.name)
        return "type " + left.name + " against " + right.name;
    if (!(left.usingList == right.usingList))
        return "using list of " + left.name;
    if (left.flags[0] != right.flags[0])
        return "recursive flag of " + left.name;
    // Using statements are dropped because the writer moves them to the front: "frame = 2 using =
    // t" comes back as "using = t frame = 2", and a comparison by position would fail. The result
    // points into the description, which must outlive it.
    const auto kept = [](const SVlmGuiFileDesc& description)
    {
        std::vector<const SVlmGuiProperty*> properties;
        for (const SVlmGuiProperty& property : description.properties)
            if (property.tokenId != GUI_KEYWORD_USING)
                properties.push_back(&property);
        return properties;
    };
    const std::vector<const SVlmGuiProperty*> a = kept(left);
    const std::vector<const SVlmGuiProperty*> b = kept(right);
    if (a.size() != b.size())
        return "property count of " + left.name + ": " + PropertiesText(left.properties) + " against " +
               PropertiesText(right.properties);
    // Properties are compared by position, so a changed order counts as a difference even when the
    // contents agree.
    for (size_t i = 0; i < a.size(); ++i)
    {
        const CString& key = GetTokenText(a[i]->tokenId);
        if (a[i]->tokenId != b[i]->tokenId)
            return "property " + key + " against " + GetTokenText(b[i]->tokenId);
        const CVlmAny<32>& x = a[i]->value;
        const CVlmAny<32>& y = b[i]->value;
        std::string nested;
        // A mark holds just a node id, which means something only in its own factory. Each side is
        // therefore looked up in the factory it came from, and names and bodies are compared
        // instead of ids.
        if (const auto* mark = x.Get<STemplateMark>())
        {
            const auto* other = y.Get<STemplateMark>();
            const CVlmGuiFactory::SGuiTemplate* t = leftFactory.FindTemplateByNode(mark->nodeId);
            const CVlmGuiFactory::SGuiTemplate* u =
                other ? rightFactory.FindTemplateByNode(other->nodeId) : nullptr;
            // A mark whose template cannot be found on either side counts as a difference, so a
            // lost template cannot pass as equal.
            if (!t || !u || t->name != u->name)
                return "template mark " + std::string(t ? t->name : "?");
            nested = Difference(leftFactory, t->description, rightFactory, u->description);
        }
        else if (const auto* block = x.Get<SBlock>())
        {
            // Get gives null when the value has another type, so a block facing something else is
            // reported here. After the names agree, the block's body is compared as an ordinary
            // description.
            const auto* other = y.Get<SBlock>();
            if (!other || block->blockName != other->blockName)
                return "block '" + block->blockName + "'";
            nested = Difference(leftFactory, *block, rightFactory, *other);
        }
        else if (const auto* block = x.Get<SBlockOverride>())
        {
            // An override is a type of its own, so a block and an override of the same name do not
            // count as alike.
            const auto* other = y.Get<SBlockOverride>();
            if (!other || block->blockName != other->blockName)
                return "blockoverride '" + block->blockName + "'";
            nested = Difference(leftFactory, *block, rightFactory, *other);
        }
        else if (const auto* child = x.Get<SVlmGuiFileDesc>())
        {
            // Nested widgets need no name check here, because the recursive call starts by
            // comparing their type names.
            const auto* other = y.Get<SVlmGuiFileDesc>();
            if (!other)
                return "widget " + key;
            nested = Difference(leftFactory, *child, rightFactory, *other);
        }
        else if (!(x == y))
            return "value of " + key + ": " + ValueText(x) + " against " + ValueText(y);
        // The text from the deepest level is passed up unchanged, so a failure names the innermost
        // difference and not the path to it.
        if (!nested.empty())
            return nested;
    }
    return "";
}

// Works with two contexts: the inherited one reads the original text, and a second one reads what
// was written. Templates known only to the first context cannot hide something missing from the
// written text.
class GuiDescWriter : public CGuiFileTest
{
protected:
    // The second context was given the inherited mouse and keyboard. They still exist while this
    // body runs, since base members are destroyed after it.
    ~GuiDescWriter() override
    {
        if (second)
            DestroyGuiContext(second);
    }

    // A description's body as a whole file writes it: every statement at the outermost level.
    CString WriteBody(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description, int textMode = 1)
    {
        COutputFile output(textMode);
        CWriter writer(output.GetFile());
        factory.WriteDescBody(writer, description);
        return output.GetText();
    }

    CString WriteFile(const char* text)
    {
        // Reads into the current context, so a test that calls this repeatedly needs NewContext in
        // between to start without the earlier templates.
        Read(text);
        const SVlmGuiFileDesc* root = Root();
        // A missing root becomes a text that no expected output equals, so the caller's comparison
        // fails instead of a null pointer being used.
        return root ? WriteBody(Factory(), *root) : CString("no file");
    }

    // Reads the text into a second context, which knows nothing of the first one's templates.
    const SVlmGuiFileDesc* ReadAgain(const CString& text)
    {
        // Only one second context lives at a time. Destroying it ends the life of the description
        // returned by the previous call, so that pointer must not be used after another call.
        if (second)
            DestroyGuiContext(second);
        second = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        ReadGuiText(second, text, "gui/again.gui", false);
        const CVlmGuiFactory::SGuiAsset* asset = second->GetFactory().FindGuiAsset("gui/again.gui");
        // The description belongs to the second context's asset and is not the caller's to delete.
        return asset ? &asset->root : nullptr;
    }

    // Owned by the fixture; null until ReadAgain is first called.
    CVlmGuiContext* second = nullptr;
};

// Each text goes through read, write, read and write. The two descriptions must agree and the two
// written texts must be identical, which also pins the layout that the comparison of descriptions
// does not see.
TEST_F(GuiDescWriter, WrittenFilesReadBackToTheSameDescriptions)
{
    const char* const cases[] = {
        // Every value kind, quoted and bare strings.
        "widget = { name = \"all\" alpha = 0.25 frame = 8 fontsize = 12 visible = no size = { 50% 200 }"
        " addcolumn = 70% minimumsize = { 1.5 -2 } spriteborder = { 3 -4 } color = { 1 0.5 0 1 }"
        " taborder = { a b } gfxtype = icongfx widgetanchor = top|left blend_mode = \"add\" }",
        "widget = { name = \"say \\\"hi\\\" \\\\o/\" }",
        // Nested widgets first and second, a template by name, a nested-widget property.
        "widget = { button = { name = \"first\" } button = { name = \"second\" frame = 1 } }",
        "widget = { frame = 1 button = { } background = { alpha = 0.5 } }",
        "template my_template { frame = 3 }\nwidget = { button = my_template }",
        // Using first, after a property and twice.
        "template a { frame = 1 }\ntemplate b { alpha = 1 }\nwidget = { using = a frame = 2 using = b }",
        "template a { frame = 1 }\nwidget = { using = a using = a }",
        // Templates, blocks and overrides inside bodies.
        "widget = { template inner { frame = 5 } button = { using = inner } }",
        "widget = { block { frame = 1 } block \"named\" { alpha = 0.5 } block { } }",
        "widget = { blockoverride \"named\" { frame = 2 button = { } } }",
        "widget = { block \"say \\\"hi\\\"\" { } blockoverride \"a\\\\b\" { } }",
        // Statements holding quotes, the recursive flag.
        "widget = { onclick = \"[Hide]\" visible = \"[IsShown('a')]\" }",
        "widget = { onclick = \"[Say(\\\"hi\\\")]\" }",
        "widget = { recursive = yes button = { frame = 1 } }",
        // A text with a line break is written with the escape, not raw.
        "widget = { text = \"two\\nlines\" tooltip = \"a\\n\\\"b\\\"\" }",
        "template r { recursive = yes using = a frame = 1 }\ntemplate a { }\nwidget = { using = r }",
    };
    for (const char* text : cases)
    {
        // The log keeps growing from case to case, so errors are counted against the number before
        // this case. Both reads and both writes must add none.
        const int errorsBefore = log.Count(LOG_CHANNEL_ERROR, "");
        const CString written = WriteFile(text);
        const SVlmGuiFileDesc* again = ReadAgain(written);
        // Stops the whole test, because the comparisons below use the pointer.
        ASSERT_NE(again, nullptr) << text;
        EXPECT_EQ(Difference(Factory(), *Root(), second->GetFactory(), *again), "") << text << "\n"
                                                                                    << written;
        EXPECT_EQ(WriteBody(second->GetFactory(), *again), written) << text;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), errorsBefore) << text << "\n" << written;
        // Several cases define a template named a with different bodies, so each starts with an
        // empty context. This has to come last, since Root() above belongs to the current one.
        NewContext();
    }
}

// Compares the exact text. Each level adds one tab, a nested widget keeps its opening brace on the
// line of its name, and blocks, overrides and templates put it on a line of its own.
TEST_F(GuiDescWriter, LayoutOfBodiesAndHeadedForms)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    // In the last case the file holds \"x\\y\" inside the quotes. Reading turns it into "x\y", and
    // writing must put both escapes back to give the same characters.
    const Case cases[] = {
        // The using line has no indentation and comes before the property.
        {"template t { }\nwidget = { frame = 2 using = t }",
         "template t\n{\n}\n\nwidget = {\nusing = t\n\tframe = 2\n}\n"},
        // A blank line before a nested widget that is not the first property.
        {"widget = { button = { } frame = 1 button = { frame = 2 } }",
         "widget = {\n\tbutton = {\n\t}\n\tframe = 1\n\n\tbutton = {\n\t\tframe = 2\n\t}\n}\n"},
        {"widget = { block { } block \"b\" { alpha = 1 } blockoverride \"o\" { } }",
         "widget = {\n\tblock\n\t{\n\t}\n\tblock \"b\"\n\t{\n\t\talpha = 1\n\t}\n\tblockoverride "
         "\"o\"\n\t{\n\t}\n}\n"},
        {"widget = { recursive = yes onclick = \"[Say(\\\"x\\\\y\\\")]\" }",
         "widget = {\n\trecursive = yes\n\tonclick = \"[Say(\\\"x\\\\y\\\")]\"\n}\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WriteFile(c.text), CString(c.written)) << c.text;
        NewContext();
    }
}

TEST_F(GuiDescWriter, AnEmptyBlockNameReadsBackEmpty)
{
    // The written text passes from the first context to the second. In the result the file's first
    // property is the widget, and the widget's first property is the block.
    const SVlmGuiFileDesc* again = ReadAgain(WriteFile("widget = { block { frame = 1 } }"));
    ASSERT_NE(again, nullptr);
    const SVlmGuiFileDesc* widget = again->properties[0].value.Get<SVlmGuiFileDesc>();
    ASSERT_NE(widget, nullptr);
    const SBlock* block = widget->properties[0].value.Get<SBlock>();
    ASSERT_NE(block, nullptr);
    // An unnamed block is written as the bare word, and reading that word must not put anything in
    // the name.
    EXPECT_EQ(block->blockName, "");
    EXPECT_EQ(DescText(*block), "block{frame=1}");
}

// The description is put together by hand to combine one writable property with entries whose
// value or key does not fit. A failed entry is reported and the writer goes on to the next, so one
// pass yields several messages.
TEST_F(GuiDescWriter, PropertiesThatCannotBeWrittenAreReported)
{
    SVlmGuiFileDesc description;
    description.name = "widget";
    description.properties.Add(MakeGuiProperty("frame", 1));
    // This property needs a nested description but holds an integer, which has a message of its
    // own.
    description.properties.Add(MakeGuiProperty("background", 3));
    description.properties.Add(MakeGuiProperty("constantbuffers", 3));
    description.properties.Add(MakeGuiProperty("alpha", CString("wrong")));
    description.properties.Add(MakeGuiProperty("no_such_property", 1));
    description.properties.Add(MakeGuiProperty("using", CVlmGuiFactory::SUsing{"t"}));
    const CString written = WriteBody(Factory(), description);
    // Only the first ten characters are compared, the exact length of "frame = 1" with its line
    // feed. What the later entries leave in the output is not pinned, apart from alpha being
    // absent.
    EXPECT_EQ(written.substr(0, 10), "frame = 1\n");
    EXPECT_EQ(written.find("alpha"), CString::npos);
    EXPECT_EQ(Errors("gui/t.gui:3 - Missing SVlmGuiMasterDesc property"), 1);
    EXPECT_EQ(Errors("Property 'constantbuffers'("), 1);
    EXPECT_EQ(Errors("Property 'alpha'("), 1);
    EXPECT_EQ(Errors("cannot be written"), 2);
}

TEST_F(GuiDescWriter, BinaryModeWritesTheUsingLineAsStrings)
{
    SVlmGuiFileDesc description;
    description.name = "widget";
    description.usingList.Add("t");
    // Builds one string as binary mode writes it: two fixed bytes, the length with the low byte
    // first, then the characters without a terminator. The explicit counts keep the zero bytes,
    // which would otherwise end the literal early. The high length byte is fixed at zero, so this
    // fits only lengths up to 255, and the length given must match the text.
    const auto piece = [](const char* text, int length)
    { return CString("\x0f\x00", 2) + CString(1, static_cast<char>(length)) + CString("\x00", 1) + text; };
    // The line goes out as four separate strings, including the equals sign with its spaces and
    // the line feed. "using" thus becomes the two fixed bytes, 5, 0 and five characters.
    EXPECT_EQ(WriteBody(Factory(), description, 0),
              piece("using", 5) + piece(" = ", 3) + piece("t", 1) + piece("\n", 1));
}

TEST_F(GuiDescWriter, ThePersistentWritesItsWidgetWithoutALeadingLineFeed)
{
    Read("widget = { button = { frame = 1 } }");
    const SVlmGuiFileDesc* widget = Root()->properties[0].value.Get<SVlmGuiFileDesc>();
    ASSERT_NE(widget, nullptr);
    // The factory hands out its widget as const while the persistent takes a pointer it could
    // write through, so it gets a copy. The copy is declared first and so outlives it.
    SVlmGuiFileDesc copy = *widget;
    SVlmGuiFileDescPersistent persistent(nullptr, context, &copy, false, 0);
    COutputFile output;
    CWriter writer(output.GetFile());
    persistent.Write(writer);
    // The widget starts at the first character and without indentation, and its body is indented
    // from there as in a whole file.
    EXPECT_EQ(output.GetText(), CString("widget = {\n\tbutton = {\n\t\tframe = 1\n\t}\n}\n"));
}

} // namespace
