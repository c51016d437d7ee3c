/*
 * Loads the dialog file from the source tree's data folder and checks it in two stages. The
 * fixture mounts that folder on top of the sprite fixture's setup, and its two static helpers
 * search a resolved description by name and by value type. The first test stops at the resolved
 * description, which must come out without logged errors, and probes the masks of both buttons.
 * The second goes on to real widgets, evaluates their data properties and inspects labels and edit
 * box. Both look widgets up by the names in the dialog file, so a renaming there has to be
 * repeated here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{

class GuiDialogFileTest : public GuiSpriteTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the folder must then be mounted before a test resolves
        // or creates anything from it.
        GuiSpriteTest::SetUp();
        MountVfsDirectory(SourcePath("/data/game"));
    }

    // Searches depth first, the description itself before its children, and returns the first
    // match or null. The result points into the tree passed in and is valid only as long as that
    // tree.
    static const SVlmGuiOptimizedDesc* FindNamed(const SVlmGuiOptimizedDesc& description, const char* name)
    {
        if (description.name == name)
            return &description;
        for (const SVlmGuiOptimizedDesc& child : description.children)
            if (const SVlmGuiOptimizedDesc* found = FindNamed(child, name))
                return found;
        return nullptr;
    }

    // Finds the mask by the type of the value and not by its key, and takes the first one. The
    // returned pointer is not an owner; the property keeps the mask alive.
    static CVlmGuiIntersectionMask* FindMask(const SVlmGuiOptimizedDesc& description)
    {
        for (const SVlmGuiProperty& property : description.properties)
            if (const auto* mask = property.value.Get<CVlmPtr<CVlmGuiIntersectionMask>>())
                return mask->Get();
        return nullptr;
    }
};

} // namespace

TEST_F(GuiDialogFileTest, TheReportersDialogResolvesCleanlyWithMaskedButtons)
{
    // Reads the file straight from disk, in binary so that line ends stay as they are. A missing
    // file would give an empty text, which the assertion below catches before anything is parsed.
    std::ifstream file(SourcePath("/data/game/gui/tollbeck.gui"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    // The name given here is the key under which the asset is found on the next line, so the two
    // must be the same.
    ReadGuiText(context, text.str().c_str(), "gui/tollbeck.gui", false);
    const CVlmGuiFactory::SGuiAsset* asset = context->GetFactory().FindGuiAsset("gui/tollbeck.gui");
    ASSERT_NE(asset, nullptr);
    SVlmGuiOptimizedDesc optimized;
    context->GetFactory().ResolveDesc(asset->root, optimized);
    // Covers everything logged during reading and resolving, and prints each error on its own.
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_NE(message.channel, LOG_CHANNEL_ERROR) << message.text;

    for (const char* name : {"tollbeck_window", "heading", "prompt", "description_editbox"})
        EXPECT_NE(FindNamed(optimized, name), nullptr) << name;
    for (const char* name : {"send_button", "cancel_button"})
    {
        const SVlmGuiOptimizedDesc* button = FindNamed(optimized, name);
        ASSERT_NE(button, nullptr) << name;
        CVlmGuiIntersectionMask* mask = FindMask(*button);
        ASSERT_NE(mask, nullptr) << name;
        // The rounded corners are not part of the button; its middle and edges are.
        EXPECT_FALSE(mask->HitTest(0.0f, 0.0f)) << name;
        EXPECT_FALSE(mask->HitTest(1.0f, 1.0f)) << name;
        EXPECT_TRUE(mask->HitTest(0.5f, 0.5f)) << name;
        // This is the middle of the left edge: a mask that cut off the whole border instead of
        // just the corners would fail here.
        EXPECT_TRUE(mask->HitTest(0.0f, 0.5f)) << name;
    }
}

TEST_F(GuiDialogFileTest, TheDialogsButtonsShowTheirWordsAndTypedTextStartsTopLeft)
{
    // Both data folders' GUI files, as the program reads them.
    LoadGuiFolder(context, true, "gui", {});
    CVlmGuiWidget* dialog =
        context->GetFactory().CreateWidgetFromFile("gui/tollbeck.gui", "tollbeck_window", nullptr);
    ASSERT_NE(dialog, nullptr);
    // A text held as a data property gets its value only when it is evaluated, so this pass has to
    // come before the labels are read. It starts at the root to reach the whole tree.
    UpdateDataProperties(context->GetRoot());
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_EQ(message.text.find("not handled"), std::string::npos) << message.text;

    const struct
    {
        const char* button;
        const char* word;
    } buttons[] = {{"send_button", "TOLLBECK_SEND"}, {"cancel_button", "TOLLBECK_CANCEL"}};
    for (const auto& expected : buttons)
    {
        CVlmGuiPushButton* button = dialog->FindChild<CVlmGuiPushButton>(CString(expected.button));
        ASSERT_NE(button, nullptr) << expected.button;
        CVlmGuiTextbox* label = button->GetLabel();
        ASSERT_NE(label, nullptr) << expected.button;
        EXPECT_EQ(label->GetText(), expected.word);
        EXPECT_EQ(label->GetAlignment(), 68) << "centred on the button";
        // Centred text sits in the middle of the button only because the label covers the button
        // completely.
        EXPECT_EQ(label->GetSize(), button->GetSize());
        EXPECT_NE(dynamic_cast<CVlmGuiGfxTypeTextbox*>(label->GetGfxType()), nullptr);
        EXPECT_TRUE(label->IsTransparent()) << "clicks reach the button";
    }

    CVlmGuiEditbox* description = dialog->FindChild<CVlmGuiEditbox>(CString("description_editbox"));
    ASSERT_NE(description, nullptr);
    // The mask 0x77 drops bits 3 and 7 and everything above, so further alignment flags may be set
    // without failing the test. 17 is 0x11, one bit in each of the two hex digits.
    EXPECT_EQ(description->GetAlignment() & 0x77, 17) << "left and top";
    // Checked only for being above zero, so the dialog's exact margins can be changed freely.
    EXPECT_GT(description->GetMargins()[0], 0.0f);
    EXPECT_GT(description->GetMargins()[2], 0.0f);
}
