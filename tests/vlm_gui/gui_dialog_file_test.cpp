#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_resolve.h"
#include "vlm_gui/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_intersection_mask.h"

namespace
{

class GuiDialogFileTest : public GuiSpriteTest
{
protected:
    void SetUp() override
    {
        GuiSpriteTest::SetUp();
        MountVfsDirectory(TOLLBECK_SOURCE_DIR "/data/game");
    }

    static const SVlmGuiOptimizedDesc* FindNamed(const SVlmGuiOptimizedDesc& description, const char* name)
    {
        if (description.name == name)
            return &description;
        for (const SVlmGuiOptimizedDesc& child : description.children)
            if (const SVlmGuiOptimizedDesc* found = FindNamed(child, name))
                return found;
        return nullptr;
    }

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
    std::ifstream file(TOLLBECK_SOURCE_DIR "/data/game/gui/tollbeck.gui", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ReadGuiText(context, text.str().c_str(), "gui/tollbeck.gui", false);
    const CVlmGuiFactory::SGuiAsset* asset = context->GetFactory().FindGuiAsset("gui/tollbeck.gui");
    ASSERT_NE(asset, nullptr);
    SVlmGuiOptimizedDesc optimized;
    context->GetFactory().ResolveDesc(asset->root, optimized);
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
        EXPECT_TRUE(mask->HitTest(0.0f, 0.5f)) << name;
    }
}
