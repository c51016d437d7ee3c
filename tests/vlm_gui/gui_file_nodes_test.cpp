// The node tree of a .gui file: a file read with its tree is written back with its comments, blank
// lines and order, in tabs and CR LF, and edits to its descriptions show in the written text.
#include <string>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"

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
                            "\t\r\n"
                            "\tblock \"body\"\r\n"
                            "\t{\r\n"
                            "\t\tframe = 2\r\n"
                            "\t}\r\n"
                            "\tbutton = {\r\n"
                            "\t\tblockoverride \"body\"\r\n"
                            "\t\t{\r\n"
                            "\t\t\tframe = 3\r\n"
                            "\t\t}\r\n"
                            "\t}\r\n"
                            "}\r\n";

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

TEST_F(GuiFileNodes, AFileIsWrittenBackWithItsCommentsInTabsAndCrLf)
{
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, kSource, kFile, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Errors(""), 0);
    const std::string first = Write(*root);
    EXPECT_EQ(first, kGolden);
    EXPECT_EQ(Write(*root), first);

    const std::string resolved = ResolvedText(kFile);
    const std::string original = DescText(*Root(kFile));
    const std::string type = DescText(*Factory().FindType("ok_button"));
    const std::string shared = DescText(*Factory().FindTemplate("shared"));
    NewContext();
    GuiFile::SFile* again = ReadGuiTextWithNodes(context, first.c_str(), kFile, false);
    EXPECT_EQ(Errors(""), 0);
    EXPECT_EQ(DescText(*Root(kFile)), original);
    EXPECT_EQ(ResolvedText(kFile), resolved);
    EXPECT_EQ(DescText(*Factory().FindType("ok_button")), type);
    EXPECT_EQ(DescText(*Factory().FindTemplate("shared")), shared);
    EXPECT_EQ(Write(*again), first);
}

TEST_F(GuiFileNodes, EditsShowInTheWrittenText)
{
    GuiFile::SFile* root = ReadGuiTextWithNodes(context, "window = {\n"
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
    for (const SVlmGuiProperty& read : Root("gui/values.gui")->properties[0].value.Get<SVlmGuiFileDesc>()->properties)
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

    EXPECT_EQ(Write(*root), "window = {\r\n"
                            "\tframe = 1\r\n"
                            "\talign = left\r\n"
                            "\ttext = \"hello\"\r\n"
                            "\tbutton = {\r\n"
                            "\t}\r\n"
                            "\tbutton = {\r\n"
                            "\t}\r\n"
                            "}\r\n");
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: align"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Added GuiFile node for: button"), 1);

    GuiFile::SFile unknown("gui/none.gui");
    bool written = true;
    EXPECT_EQ(Write(unknown, &written), "");
    EXPECT_FALSE(written);
    EXPECT_EQ(Errors("Couldn't find file description for gui/none.gui"), 1);
}

} // namespace
