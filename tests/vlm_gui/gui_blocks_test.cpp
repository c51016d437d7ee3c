// The shared-resource blocks of GUI files: text icons and formats reaching the drawer's text
// formatter, widget settings reaching the settings store, and what reading errors keep back.
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/file/vlm_gui_blocks.h"
#include "vlm_gui/text/vlm_text_formatter.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <string>
#include <vector>

namespace
{

// Feeds small GUI texts through Read() of the base fixture and checks what arrives in two places:
// the text formatter owned by the drawer, and the widget settings store of the context. The
// helpers Settings() and Icon() flatten what they find there into strings, so a test compares a
// whole block in one expectation. State builds up within a test: a later Read() adds to or
// replaces what an earlier one registered, and error counts run on across reads.
class GuiBlocksTest : public CGuiFileTest
{
protected:
    // The drawer has to be in place before a test reads or looks anything up, since Formatter()
    // dereferences GetDrawer() unchecked.
    GuiBlocksTest() { context->SetDrawer(new CVlmGuiDrawer(nullptr)); }

    // The group's entries as "name:description"; empty for an unknown group.
    std::vector<std::string> Settings(const char* group)
    {
        // An unknown group and a group without entries both give the empty list, so callers cannot
        // tell them apart.
        std::vector<std::string> texts;
        if (const SVlmGuiWidgetSettingsEntries* entries = context->GetWidgetSettings().Find(group))
            for (const SVlmGuiWidgetSettingsEntry& entry : *entries)
                texts.push_back(entry.name + ":" + DescText(entry.fileDescription));
        return texts;
    }

    CVlmTextFormatter& Formatter() { return *context->GetDrawer()->GetTextFormatter(); }

    // The icon's variants as "font size: size x, y offset x, y uv x y w h".
    std::vector<std::string> Icon(const char* name)
    {
        std::vector<std::string> texts;
        const CVlmTextFormatter::CTextIconSizes* sizes = Formatter().FindTextIcon(name);
        if (!sizes)
            return texts;
        // Variants come out in stored order, unsorted, so the expected lists also pin the order of
        // the iconsize blocks.
        for (const CVlmTextFormatter::STextIconSize& size : *sizes)
            texts.push_back(std::to_string(size.fontSize) + ": " + std::to_string(size.size[0]) + "," +
                            std::to_string(size.size[1]) + " " + std::to_string(size.offset[0]) + "," +
                            std::to_string(size.offset[1]) + " " + NumberText(size.texRect[0]) + " " +
                            NumberText(size.texRect[1]) + " " + NumberText(size.texRect[2]) + " " +
                            NumberText(size.texRect[3]));
        return texts;
    }
};

using Texts = std::vector<std::string>;

TEST_F(GuiBlocksTest, IconSizesReachTheFormatterWithTheirDefaultsAndUvRectangles)
{
    Read("texticon = {\n"
         "  icon = \"coin\"\n"
         "  iconsize = { texture = \"gfx/coin.dds\" fontsize = 14 size = { 16 12 } offset = { 1 -2 }\n"
         "               uv = { 0.25 0.5 0.75 1 } }\n"
         "  iconsize = { texture = \"gfx/coin.dds\" fontsize = 20 uv = { 0.25 0.5 } }\n"
         "  iconsize = { texture = \"gfx/coin.dds\" fontsize = 30 }\n"
         "}\n");
    // The file gives uv as two corners, the formatter holds corner and extent: 0.75 - 0.25 = 0.5
    // wide and 1 - 0.5 = 0.5 high. With only two numbers the far corner counts as 0, hence -0.25
    // and -0.5. Without uv the whole texture 0 0 1 1 is used, and a size left out is -1,-1.
    EXPECT_EQ(Icon("coin"), (Texts{"14: 16,12 1,-2 0.25 0.5 0.5 0.5", "20: -1,-1 0,0 0.25 0.5 -0.25 -0.5",
                                   "30: -1,-1 0,0 0 0 1 1"}));
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiBlocksTest, ReadingAnIconAgainReplacesAllItsVariants)
{
    Read("texticon = { icon = coin iconsize = { texture = \"a.dds\" fontsize = 10 }\n"
         "  iconsize = { texture = \"a.dds\" fontsize = 12 } }");
    // Taken between the two reads, so that only the second one can account for the rise checked
    // below.
    const uint32_t generation = Formatter().GetGeneration();
    Read("texticon = { icon = coin iconsize = { texture = \"b.dds\" fontsize = 16 } }", "gui/t.gui", true);
    // Variants 10 and 12 are both gone although the new block names neither size: the list is
    // replaced, not merged by font size.
    EXPECT_EQ(Icon("coin"), (Texts{"16: -1,-1 0,0 0 0 1 1"}));
    EXPECT_GT(Formatter().GetGeneration(), generation);
}

TEST_F(GuiBlocksTest, AnErrorInTheBlockRegistersNothingButOneInsideAVariantKeepsIt)
{
    // The unknown key stands in the block itself, so even the sound iconsize after it is not
    // registered.
    Read("texticon = { icon = lost unknown = 1 iconsize = { texture = \"a.dds\" } }");
    EXPECT_TRUE(Icon("lost").empty());
    EXPECT_EQ(Errors("Unexpected token"), 1);

    // Here the faults are inside iconsize: the unreadable fontsize stays 0, and the icon is still
    // registered.
    Read("texticon = { icon = kept iconsize = { texture = \"a.dds\" fontsize = big unknown = 1\n"
         "  size = { 1 2 3 } } }");
    // The list keeps the two numbers read before the extra one.
    EXPECT_EQ(Icon("kept"), (Texts{"0: 1,2 0,0 0 0 1 1"}));
    EXPECT_EQ(Errors("Malformed token"), 1);
    EXPECT_EQ(Errors("Cannot read this many items into array"), 1);
    // One from the block of "lost" and one from the variant of "kept".
    EXPECT_EQ(Errors("Unexpected token"), 2);
}

TEST_F(GuiBlocksTest, FormatsAreRegisteredInOrderAndOtherKeysAreIgnored)
{
    Read("textformatting = {\n"
         "  format = { name = \"warning\" format = \"color:{1,0,0}\" }\n"
         "  stray = { anything = 1 }\n"
         "  format = { name = \"loud\" format = \"warning;bold\" }\n"
         "}\n");
    EXPECT_NE(Formatter().FindTextFormat("warning"), nullptr);
    // "warning;bold" splits at the semicolon into two entries.
    const CVlmTextFormatter::SNamedFormat* loud = Formatter().FindTextFormat("loud");
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(loud->entries.GetSize(), 2);
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiBlocksTest, IconAndFormatKeysMatchWhateverTheirCase)
{
    Read("texticon = {\n"
         "  Icon = \"coin\"\n"
         "  ICONSIZE = { Texture = \"gfx/coin.dds\" FontSize = 14 Size = { 16 12 } OffSet = { 1 -2 }\n"
         "               UV = { 0.25 0.5 0.75 1 } }\n"
         "}\n"
         "textformatting = { Format = { Name = \"warning\" FORMAT = \"color:{1,0,0}\" } }\n");
    EXPECT_EQ(Icon("coin"), (Texts{"14: 16,12 1,-2 0.25 0.5 0.5 0.5"}));
    EXPECT_NE(Formatter().FindTextFormat("warning"), nullptr);
    EXPECT_EQ(Errors(""), 0);
}

TEST_F(GuiBlocksTest, WidgetSettingsReachTheStoreWithTheirTargets)
{
    // A target without a name is stored under an empty one, which is why the second text starts
    // with the colon.
    Read("widgetsettings = {\n"
         "  name = \"dark\"\n"
         "  target = { name = \"ok_button\" enabled = no }\n"
         "  target = { visible = no }\n"
         "}\n",
         "gui/t.gui", true);
    EXPECT_EQ(Settings("dark"), (Texts{"ok_button:{name=ok_button enabled=no}", ":{visible=no}"}));

    // The unknown key holds back the whole group, though its name was read before it. The target
    // matters: without one, a stored group would look just like a missing one in Settings().
    Read("widgetsettings = { name = \"broken\" colour = 1 target = { } }");
    EXPECT_EQ(Settings("broken"), Texts{});
}

} // namespace
