// The .gui reader: what each statement of the language leaves in the parsed descriptions and the
// stores, and how reading errors are reported and contained.
#include <string>

#include "tests/vlm_gui/gui_file_test_support.h"

namespace
{

// Feeds short texts to the .gui reader and compares what it leaves behind: the root description
// kept under the file name, the templates and types in the factory, and the entries of the error
// log. Descriptions are compared as DescText writes them, type(using names){key=value}, so order
// and repeats count as well as content. The factory and the log last through a whole test, so a
// second Read meets what the first one stored, and error counts add up.
class GuiFileReader : public CGuiFileTest
{
};

TEST_F(GuiFileReader, StatementsLandInTheRootDescription)
{
    struct Case
    {
        const char* text;
        const char* root;
    };
    // A widget statement lands under the token widget with its type name in lower case, so Button
    // gives widget=button. A name after the equals sign becomes a using entry. Repeated properties
    // stay separate and in order, and using is kept both in the list, shown as (a a), and among
    // the properties. @w is replaced by its value, 40.
    const Case cases[] = {
        {"button = { name = \"ok\" }", "{widget=button{name=ok}}"},
        {"\"button\" = { name = \"ok\" }", "{widget=button{name=ok}}"},
        {"Button = { }", "{widget=button{}}"},
        {"button { enabled = no }", "{widget=button{enabled=no}}"},
        {"button = my_template", "{widget=button(my_template){}}"},
        {"frame_widget = { }", "{widget=frame_widget{}}"},
        {"widget = { using = a using = a }", "{widget=widget(a a){using=a using=a}}"},
        {"widget = { block { frame = 1 } }", "{widget=widget{block=''block{frame=1}}}"},
        {"widget = { block \"x\" { } blockoverride \"x\" { frame = 2 } }",
         "{widget=widget{block='x'block{} blockoverride='x'blockoverride{frame=2}}}"},
        {"widget = { onclick = \"[Close]\" onclick = \"[Open]\" }",
         "{widget=widget{onclick=callback[Close] onclick=callback[Open]}}"},
        {"widget = { background = { frame = 1 } background = { frame = 2 } }",
         "{widget=widget{background=background{frame=1} background=background{frame=2}}}"},
        {"@w = 40\nwidget = { frame = @w }", "{widget=widget{frame=40}}"},
    };
    for (const Case& c : cases)
    {
        // The cases share one file name, so the reload flag is needed: a plain second read would
        // be reported as already registered.
        Read(c.text, "gui/case.gui", true);
        const SVlmGuiFileDesc* root = Root("gui/case.gui");
        ASSERT_NE(root, nullptr) << c.text;
        EXPECT_EQ(DescText(*root), c.root) << c.text;
    }
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiFileReader, TemplatesAreGlobalAndLeaveAMarkWhereTheyStand)
{
    Read("widget = {\n"
         "  name = \"outer\"\n"
         "  template inner { frame = 3 }\n"
         "}\n"
         "local_template top { alpha = 0.5 }\n");
    const SVlmGuiFileDesc* inner = Factory().FindTemplate("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(DescText(*inner), "template{frame=3}");
    // Lines count from 1, and the template statement stands on the third.
    EXPECT_EQ(inner->debugData->line, 3);
    ASSERT_NE(Factory().FindTemplate("top"), nullptr);
    // Template names are matched with their case, unlike type names, which the next test finds
    // under other spellings.
    EXPECT_EQ(Factory().FindTemplate("Inner"), nullptr);

    const SVlmGuiFileDesc& outer = *Root()->properties[0].value.Get<SVlmGuiFileDesc>();
    EXPECT_EQ(DescText(outer), "widget{name=outer template=mark}");
    // The mark carries the node id of the stored template, which ties its place in the widget to
    // the description held by the factory.
    EXPECT_EQ(outer.properties[1].value.Get<CVlmGuiFactory::STemplateID>()->nodeId, inner->debugData->nodeId);
    EXPECT_EQ(DescText(*Root()), "{widget=widget{name=outer template=mark} template=mark}");
}

TEST_F(GuiFileReader, TypesAreStoredWithTheirBaseAndGroup)
{
    Read("types outer {\n"
         "  type Big_Button = button { frame = 1 }\n"
         "  types inner {\n"
         "    local_type small button { frame = 2 }\n"
         "  }\n"
         "}\n");
    // The lookup ignores case, while the record keeps the name as it was written.
    const CVlmGuiFactory::SGuiType* big = Factory().FindTypeRecord("big_button");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->typeName, "Big_Button");
    EXPECT_EQ(big->baseName, "button");
    EXPECT_EQ(big->groupName, "outer");
    EXPECT_EQ(big->fileName, "gui/t.gui");
    EXPECT_EQ(DescText(big->description), "button{frame=1}");
    EXPECT_EQ(big->description.debugData->line, 2);

    const CVlmGuiFactory::SGuiType* small = Factory().FindTypeRecord("SMALL");
    ASSERT_NE(small, nullptr);
    // Nested groups are joined with a colon, the outer one first.
    EXPECT_EQ(small->groupName, "outer:inner");
    EXPECT_EQ(DescText(small->description), "button{frame=2}");
    // A file of types alone is still a file.
    EXPECT_NE(Root(), nullptr);
    EXPECT_TRUE(Factory().IsChanged());
}

TEST_F(GuiFileReader, ARepeatedNameKeepsTheFirstUnlessReloading)
{
    Read("template t { frame = 1 }\ntypes g { type a = button { frame = 1 } }\nwidget = { }",
         "gui/first.gui");
    Read("\n\ntemplate t { frame = 2 }\ntypes g { type a = button { frame = 2 } }\nwidget = { }",
         "gui/first.gui");
    EXPECT_EQ(Errors("gui/first.gui:3 - Template 't' already registered at 'gui/first.gui'(1)"), 1);
    EXPECT_EQ(Errors("gui/first.gui:4 - Type 'a' already registered at 'gui/first.gui'(2)"), 1);
    EXPECT_EQ(Errors("GUI asset 'gui/first.gui' already registered"), 1);
    EXPECT_EQ(DescText(*Factory().FindTemplate("t")), "template{frame=1}");
    EXPECT_EQ(DescText(*Factory().FindType("a")), "button{frame=1}");

    // The repeat still moves the type's names to the new place.
    Read("types other { type a = widget { } }", "gui/second.gui");
    EXPECT_EQ(Factory().FindTypeRecord("a")->baseName, "widget");
    EXPECT_EQ(Factory().FindTypeRecord("a")->groupName, "other");
    EXPECT_EQ(Factory().FindTypeRecord("a")->fileName, "gui/second.gui");
    // Names and content now disagree: the record has widget as its base, yet the description is
    // still the button read from first.gui.
    EXPECT_EQ(DescText(*Factory().FindType("a")), "button{frame=1}");

    // Reloading replaces; only a change of what other files may use marks the factory changed.
    Factory().SetChanged(false);
    Read("local_template t { frame = 3 }", "gui/first.gui", true);
    EXPECT_EQ(DescText(*Factory().FindTemplate("t")), "template{frame=3}");
    EXPECT_FALSE(Factory().IsChanged());
    Read("template t { frame = 4 }", "gui/first.gui", true);
    EXPECT_TRUE(Factory().IsChanged());
    // Three come from the second read of first.gui (template, type and file) and one from the type
    // in second.gui. The reloads add none.
    EXPECT_EQ(Errors("already registered"), 4);
}

TEST_F(GuiFileReader, ACallbackNeedsABracketedStatement)
{
    Read("widget = {\n"
         "  name = \"w\"\n"
         "\n"
         "  onclick = Close\n"
         "  onclick = \"[Close]\"\n"
         "}\n",
         "gui/a.gui");
    EXPECT_EQ(Errors("failed reading callback, at line 4 in file gui/a.gui"), 1);
    // The refused onclick leaves no property behind, and the one after it is read as usual.
    EXPECT_EQ(DescText(*Root("gui/a.gui")), "{widget=widget{name=w onclick=callback[Close]}}");
}

TEST_F(GuiFileReader, ATopLevelReadingErrorLeavesTheFileUnregistered)
{
    // The error in a body only marks that body; one at the top level keeps the root from the store,
    // while the templates before and after it are stored all the same.
    Read("template before { }\nwidget = { enabled = maybe }\n", "gui/body.gui");
    EXPECT_NE(Root("gui/body.gui"), nullptr);

    Read("template first { }\nenabled = maybe\ntemplate second { }\nwidget = { }\n", "gui/top.gui");
    EXPECT_EQ(Root("gui/top.gui"), nullptr);
    EXPECT_NE(Factory().FindTemplate("first"), nullptr);
    EXPECT_NE(Factory().FindTemplate("second"), nullptr);

    // One entry per failed statement, in the script format's error form.
    EXPECT_EQ(
        Errors("Error: \"Malformed token: maybe, near line: 2\n\" in file: \"gui/top.gui\" near line: 2"), 1);
    // One comes from the body in body.gui and one from the top level of top.gui: both are logged,
    // though only the second costs the file its root.
    EXPECT_EQ(Errors("Malformed token"), 2);
}

TEST_F(GuiFileReader, AFileWithNothingToCreateIsNotRegistered)
{
    // At the top level a texticon creates no widget. Inside a widget's body it does, as a case of
    // the next test shows.
    Read("# only a comment\ntexticon = { icon = x iconsize = { fontsize = 12 } }\n", "gui/empty.gui");
    EXPECT_EQ(Root("gui/empty.gui"), nullptr);
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiFileReader, MalformedStatementsAreReportedAndReadingGoesOn)
{
    struct Case
    {
        const char* text;
        const char* error;
        const char* root;
    };
    // A bad statement is dropped without taking the closing brace of the body around it. In
    // "widget = { button = }" the brace still ends the widget, so the button on the next line
    // lands in the root and not inside the widget.
    const Case cases[] = {
        {"widget = { template { } frame = 1 }", "Unexpected token", "{widget=widget{frame=1}}"},
        {"widget = { blockoverride { } frame = 1 }", "Unexpected token", "{widget=widget{frame=1}}"},
        {"widget = { block \"x\" frame }", "Unexpected token", "{widget=widget{}}"},
        {"widget = { using = { a } frame = 1 }", "Unexpected token", "{widget=widget{frame=1}}"},
        {"widget = { texticon = { } } button = { }", "",
         "{widget=widget{widget=texticon{}} widget=button{}}"},
        {"types g { frame = 1 type a = button { } } widget = { }", "Unexpected token", "{widget=widget{}}"},
        {"widget = { button = }\nbutton = { }", "Unexpected token", "{widget=widget{} widget=button{}}"},
        {"widget = { button }\nbutton = { }", "Unexpected token", "{widget=widget{} widget=button{}}"},
    };
    for (const Case& c : cases)
    {
        // A capture of its own for each case, so the count of 1 below is not raised by the cases
        // before it.
        CLogCapture caseLog;
        Read(c.text, "gui/bad.gui", true);
        if (*c.error)
        {
            EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.text;
        }
        const SVlmGuiFileDesc* root = Root("gui/bad.gui");
        ASSERT_NE(root, nullptr) << c.text;
        EXPECT_EQ(DescText(*root), c.root) << c.text;
    }
}

TEST_F(GuiFileReader, BodiesNestedPastTheLimitAreSkipped)
{
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "widget = {\n";
    text += "frame = 1\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    // This lands in the root only if the skipped part is left with its braces balanced, down to
    // the last of the 100000 closing ones.
    text += "button = { }\n";
    Read(text.c_str(), "gui/deep.gui");
    // One report covers the whole skipped part, not one per level.
    EXPECT_EQ(Errors("Nested too deeply"), 1);

    const SVlmGuiFileDesc* root = Root("gui/deep.gui");
    ASSERT_NE(root, nullptr);
    int levels = 0;
    // Follows the first property down until a description is empty. The root counts as the first
    // step and the empty innermost widget is not counted, so levels equals the number of nested
    // widgets kept. The frame = 1 lies past the limit and is not reached.
    for (const SVlmGuiFileDesc* level = root; !level->properties.IsEmpty(); ++levels)
        level = level->properties[0].value.Get<SVlmGuiFileDesc>();
    EXPECT_EQ(levels, kGuiMaxBodyDepth);
    EXPECT_EQ(GetTokenText(root->properties[1].tokenId), "widget");
    EXPECT_EQ(root->properties[1].value.Get<SVlmGuiFileDesc>()->name, "button");
    EXPECT_EQ(ResolvedText("gui/deep.gui").substr(0, 16), "{}[widget{}[widg");
}

} // namespace
