// The node tree of a .gui file: a file read with its tree is written back with its comments, blank
// lines, script variables and order, in tabs and its own line ends, and edits to its descriptions show
// in the written text.
#include <string>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"

namespace
{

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
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The text with every line feed made a CR LF.
std::string CrLf(const std::string& text)
{
    std::string converted;
    for (const char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

class GuiFileNodes : public CGuiFileTest
{
protected:
    std::string Write(GuiFile::SFile& root, bool* written = nullptr)
    {
        COutputFile output;
        CWriter writer(output.GetFile());
        const bool result = GuiFile::WriteFileByName(*context, writer, root);
        if (written)
            *written = result;
        return output.GetText();
    }

    // The root as read; the editor changes it in place.
    SVlmGuiFileDesc& EditableRoot() { return const_cast<SVlmGuiFileDesc&>(*Root(kFile)); }

    SVlmGuiFileDesc& Window() { return *EditableRoot().properties[0].value.Get<SVlmGuiFileDesc>(); }
};

// Written in tabs, with the line ends the file had, so that a version-control diff shows edits only.
TEST_F(GuiFileNodes, AFileIsWrittenBackWithItsCommentsInTabsAndItsOwnLineEnds)
{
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
        GuiFile::SFile* root = ReadGuiTextWithNodes(context, c.source.c_str(), kFile, false);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Errors(""), 0);
        const std::string first = Write(*root);
        EXPECT_EQ(first, c.golden) << c.ends;
        EXPECT_EQ(Write(*root), first) << c.ends;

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

TEST_F(GuiFileNodes, CommentsAndScriptVariablesAreWrittenWhereTheyStood)
{
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, kVariables, kFile, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Errors(""), 0);
    EXPECT_EQ(Write(*root), kVariables);
    EXPECT_EQ(Write(*root), kVariables) << "a second write writes the same bytes";

    // The edited values are written as they now are; the others keep their variables.
    SVlmGuiFileDesc& window = Window();
    SVlmGuiFileDesc& button = *window.properties[3].value.Get<SVlmGuiFileDesc>();
    ASSERT_EQ(button.name, CString("button"));
    SetGuiPropertyValue<CString>(*FindGuiProperty(button.properties, LookupToken("shaderfile")),
                                 CString("gfx/FX/other.shader"));
    SetGuiPropertyValue<float>(*FindGuiProperty(window.properties, LookupToken("spacing")), 20.0f);
    std::string edited = kVariables;
    const std::string inner = "\t\tshaderfile = @shader";
    edited.replace(edited.find(inner), inner.size(), "\t\tshaderfile = \"gfx/FX/other.shader\"");
    const std::string spacing = "spacing = @wide";
    edited.replace(edited.find(spacing), spacing.size(), "spacing = 20");
    EXPECT_EQ(Write(*root), edited);

    // What was written reads back to the same descriptions.
    const std::string written = Write(*root);
    const std::string description = DescText(*Root(kFile));
    NewContext();
    ReadGuiTextWithNodes(context, written.c_str(), kFile, false);
    EXPECT_EQ(Errors(""), 0);
    EXPECT_EQ(DescText(*Root(kFile)), description);
}

TEST_F(GuiFileNodes, EditsShowInTheWrittenText)
{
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
    for (const SVlmGuiProperty& read :
         Root("gui/values.gui")->properties[0].value.Get<SVlmGuiFileDesc>()->properties)
    {
        SVlmGuiProperty property = read;
        property.debugData = SVlmGuiDebugData::Create(0, nullptr);
        window.properties.Add(property);
    }
    SVlmGuiProperty added;
    added.tokenId = LookupToken("button");
    SVlmGuiFileDesc child;
    child.name = "button";
    child.debugData = SVlmGuiDebugData::Create(0, nullptr);
    added.value.Set(child);
    added.debugData = child.debugData;
    window.properties.Insert(2, added);

    EXPECT_EQ(Write(*root), "window = {\n"
                            "\tframe = 1\n"
                            "\talign = left\n"
                            "\ttext = \"hello\"\n"
                            "\tbutton = {\n"
                            "\t}\n"
                            "\tbutton = {\n"
                            "\t}\n"
                            "}\n");
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: align"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: button"), 1);

    GuiFile::SFile unknown("gui/none.gui");
    bool written = true;
    EXPECT_EQ(Write(unknown, &written), "");
    EXPECT_FALSE(written);
    EXPECT_EQ(Errors("Couldn't find file description for gui/none.gui"), 1);
}

} // namespace
