/*
 * Checks the editor's block override and widget state context menus, and the calls that append
 * attach and format override records, against a small gui text held in memory. A test selects a
 * named widget of that text, has a menu built for the selection and runs an item's action directly
 * instead of clicking it. The outcome is then read from the widget's property list and from the
 * editor's change list. A menu that was created belongs to the test, which destroys it at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_guieditor/gui_editor_menus.h"

namespace
{
// Two templates sharing a block name; children that override, use both, or override in one of two
// siblings.
constexpr const char* kFixture =
    "types loops {\n"
    "  type loop_a = loop_b { block \"inner\" { alpha = 1 } }\n"
    "  type loop_b = loop_a { }\n"
    "}\n"
    "widget = {\n"
    "  name = \"top\"\n"
    "  template look_a { block \"caption\" { alpha = 1 } block \"footer\" { alpha = 2 } }\n"
    "  template look_b { block \"caption\" { alpha = 3 } }\n"
    "  widget = { name = \"over\" using = look_a blockoverride \"caption\" { alpha = 9 } }\n"
    "  widget = { name = \"both\" using = look_b using = look_a }\n"
    "  widget = { name = \"pair\"\n"
    "    widget = { name = \"left\" using = look_b blockoverride \"caption\" { alpha = 4 } }\n"
    "    widget = { name = \"right\" using = look_b }\n"
    "  }\n"
    "  loop_a = { name = \"looped\" }\n"
    "}\n";

class GuiEditorMenus : public CGuiEditorFixtureTest
{
protected:
    GuiEditorMenus() : CGuiEditorFixtureTest(kFixture) {}

    // Runs the collection with an empty scope of overrides and expects it empty again afterwards,
    // so whatever is pushed on the way down has to be popped on the way up. The names keep the
    // order of collection, which the expected lists rely on.
    std::vector<std::string> Blocks(const char* name)
    {
        CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*> scope;
        CVlmArray<const CVlmGuiFactory::SBlockDesc*> blocks;
        CollectOverridableBlocks(Factory(), *Named(name), scope, blocks);
        EXPECT_TRUE(scope.IsEmpty()) << "the scope is left as it was";
        std::vector<std::string> names;
        for (const CVlmGuiFactory::SBlockDesc* block : blocks)
            names.push_back(block->blockName.c_str());
        return names;
    }
    void Select(const char* name)
    {
        // Selection goes by node id, so the name has to exist in the fixture: a missing one would
        // be dereferenced as null here.
        editor->SelectDescription(Named(name)->debugData->nodeId, false, false, false);
    }
    static std::vector<std::string> Labels(CVlmGuiContextMenu* menu)
    {
        std::vector<std::string> labels;
        for (const SContextMenuItem& item : menu->GetItems())
            labels.push_back(item.label.c_str());
        return labels;
    }
};

class GuiEditorMenusWithoutMenuFile : public GuiEditorMenus
{
protected:
    // GoogleTest runs the constructor before SetUp, so the replaced text is in place before the
    // set-up starts. It holds the editor's root box but no menu widget.
    GuiEditorMenusWithoutMenuFile() { editorGui = "hbox = { name = \"gui_editor\" }\n"; }
};
} // namespace

TEST_F(GuiEditorMenus, OverridesHideTheirBlocksBelowThemAndEachNameIsListedOnce)
{
    // look_a brings "caption" and "footer"; the widget's own override of "caption" hides the
    // first, which leaves "footer".
    EXPECT_EQ(Blocks("over"), (std::vector<std::string>{"footer"}));
    // look_b gives "caption", then look_a gives "caption" again and "footer": the repeated name is
    // dropped and the first place kept.
    EXPECT_EQ(Blocks("both"), (std::vector<std::string>{"caption", "footer"}));
    // The override in "left" must go out of scope before "right" is visited, or this list would be
    // empty.
    EXPECT_EQ(Blocks("pair"), (std::vector<std::string>{"caption"})) << "the right sibling's block";
    EXPECT_EQ(Blocks("looped"), (std::vector<std::string>{"inner"}))
        << "a type reaching itself is walked once";
}

TEST_F(GuiEditorMenus, TheBlockMenuOffersTheBlocksAndAChoiceAddsAnOverride)
{
    EXPECT_EQ(CreateBlockOverrideContextMenu(*editor), nullptr) << "nothing selected";
    Select("both");
    CVlmGuiContextMenu* menu = CreateBlockOverrideContextMenu(*editor);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsEditorWidget(menu));
    ASSERT_EQ(Labels(menu), (std::vector<std::string>{"caption", "footer"}));

    // Taken before the action, so that a larger node id proves the record got an id of its own
    // when the item was chosen.
    const uint64_t before = GetNextGuiHandle();
    menu->GetItems()[1].action();
    const SVlmGuiFileDesc& both = *Named("both");
    // The new record is expected at the end of the list, behind the properties read from the text.
    const SVlmGuiProperty& added = both.properties[both.properties.GetSize() - 1];
    const auto* blockOverride = added.value.Get<CVlmGuiFactory::SBlockOverrideDesc>();
    ASSERT_NE(blockOverride, nullptr);
    EXPECT_EQ(added.tokenId, 1041);
    EXPECT_EQ(blockOverride->blockName, CString("footer"));
    EXPECT_EQ(blockOverride->name, CString("blockoverride"));
    EXPECT_TRUE(blockOverride->properties.IsEmpty());
    EXPECT_GT(added.debugData->nodeId, before);
    EXPECT_EQ(added.debugData->line, 0);
    EXPECT_EQ(added.debugData->file.Get(), nullptr);
    EXPECT_EQ(editor->GetChanges().GetSize(), 1);
    CVlmGuiWidget::Destroy(menu);
}

TEST_F(GuiEditorMenus, AnOverrideChosenAfterItsFileWasReadAgainDoesNothing)
{
    Select("both");
    CVlmGuiContextMenu* menu = CreateBlockOverrideContextMenu(*editor);
    ASSERT_NE(menu, nullptr);
    // Reading the same text again replaces what the menu was built for. The menu is still open
    // with its old actions, and choosing one must neither touch the old description nor record a
    // change.
    ReadGuiText(context, kFixture, "gui/fixture.gui", true);
    Factory().ValidateAll(false, true);
    menu->GetItems()[0].action();
    EXPECT_TRUE(editor->GetChanges().IsEmpty());
    CVlmGuiWidget::Destroy(menu);
}

TEST_F(GuiEditorMenus, TheStateMenuAddsOneNestedEntryPerChoice)
{
    Select("right");
    CVlmGuiContextMenu* menu = CreateWidgetStateContextMenu(*editor);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"state", "animation", "modify_texture", "start_sound",
                                                      "end_sound", "soundparam"}));
    // The same item is chosen twice on purpose: the second choice has to add another entry rather
    // than replace the first.
    menu->GetItems()[0].action();
    menu->GetItems()[0].action();
    int states = 0;
    // "right" declares no child of its own, so each nested description found here has to come from
    // the two choices.
    for (const SVlmGuiProperty& property : Named("right")->properties)
        if (const SVlmGuiFileDesc* nested = property.value.Get<SVlmGuiFileDesc>())
        {
            EXPECT_EQ(property.tokenId, 439);
            EXPECT_EQ(nested->name, CString("state"));
            EXPECT_TRUE(nested->properties.IsEmpty());
            ++states;
        }
    EXPECT_EQ(states, 2);
    CVlmGuiWidget::Destroy(menu);
}

TEST_F(GuiEditorMenus, AttachAndFormatOverrideAppendTheirRecords)
{
    AddFormatOverride(*editor); // nothing selected: nothing
    EXPECT_TRUE(editor->GetChanges().IsEmpty());
    Select("right");
    AddAttachTo(*editor);
    AddFormatOverride(*editor);
    const CVlmArray<SVlmGuiProperty>& properties = Named("right")->properties;
    // Counted after both calls, so count - 2 is the attach record and count - 1 the format
    // override, in the order they were added.
    const int count = properties.GetSize();
    ASSERT_GE(count, 2);
    EXPECT_EQ(properties[count - 2].tokenId, 1158);
    EXPECT_EQ(properties[count - 2].value.Get<SVlmGuiFileDesc>()->name, CString("attachto"));
    EXPECT_EQ(properties[count - 1].tokenId, 1195);
    const auto* formatOverride = properties[count - 1].value.Get<VlmGui::SFormatOverride>();
    ASSERT_NE(formatOverride, nullptr);
    EXPECT_TRUE(formatOverride->format.empty());
    EXPECT_TRUE(formatOverride->replacement.empty());
    EXPECT_EQ(editor->GetChanges().GetSize(), 2);
}

TEST_F(GuiEditorMenusWithoutMenuFile, AMissingMenuIsLoggedAndGivesNull)
{
    Select("right");
    // A widget is selected first, so the null result comes from the missing menu and not from an
    // empty selection.
    CLogCapture log;
    EXPECT_EQ(CreateBlockOverrideContextMenu(*editor), nullptr);
    EXPECT_EQ(
        log.Count(
            LOG_CHANNEL_ERROR,
            "Could not find widget 'blockoverride_contextmenu' in file 'gui/gui_editor/gui_editor.gui'"),
        1);
}
