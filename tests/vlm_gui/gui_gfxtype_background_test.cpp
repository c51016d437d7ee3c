// Background looks: margins around the widget, the normal effects always, the order of blocks, and
// the effects made for each block of a description.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"

#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/file/vlm_gui_desc.h"

namespace
{

// The fixture puts backgrounds straight onto one widget and reads the results from the recording
// drawer. The widget's own size and the rectangle it is drawn into are separate inputs, and the
// ratio between them is the scale that margins follow.
class BackgroundTest : public GuiSpriteTest
{
protected:
    void SetUp() override
    {
        GuiSpriteTest::SetUp();
        MakeEffects();
        picture = MakeTexture("gfx/interface/background.dds", 16, 16);
        context->SetDrawer(drawer);
        widget = Make("panel", nullptr, {100.0f, 40.0f});
    }

    // The texture reference is dropped before the base fixture takes down its own state, the
    // reverse of the order in SetUp().
    void TearDown() override
    {
        picture.Reset();
        GuiSpriteTest::TearDown();
    }

    // Builds a background with effects and a texture, applies the test's own properties after
    // them, and appends it to the widget's list. Each property passed here must be accepted, so a
    // test that expects a refusal calls SetProperty() on the returned pointer instead.
    CVlmGuiGfxTypeBackground* Background(std::initializer_list<SVlmGuiProperty> properties)
    {
        auto* background = new CVlmGuiGfxTypeBackground(widget);
        background->SetType(LookupToken("icongfx"));
        EXPECT_TRUE(background->SetProperty(
            Property("effect", CVlmGuiGfxType::SDefaultEffects{effects, disabledEffects})));
        EXPECT_TRUE(background->SetProperty(Property("texture", picture.Get())));
        for (const SVlmGuiProperty& property : properties)
            EXPECT_TRUE(background->SetProperty(property));
        widget->GetBackgrounds().Add(background);
        return background;
    }

    void DrawBackgrounds(const SVlmGuiRect& rect)
    {
        // The lambda captures by reference and the tests read the recorded quads straight
        // afterwards, so the draw has to be finished when this call returns.
        OnRenderThread([&] { widget->DrawBackgrounds(rect); });
    }

    CVlmPtr<CGfxTexture> picture;
    CRecordingWidget* widget = nullptr;
};

TEST_F(BackgroundTest, MarginsExtendTheDrawnRectangleAtTheDrawnScale)
{
    // The 100x40 widget is drawn at 200x80, a scale of 2, so the margins of 10 and 5 become 20 and
    // 10 on each side. That gives x = 50 - 20, y = 60 - 10, width = 200 + 40 and height = 80 + 20.
    Background({Property("margin", CVector2f(10.0f, 5.0f)),
                Property("spriteType", CVlmGuiImageSprite::SPRITE_TYPE_CORNERED_STRETCHED)});
    DrawBackgrounds({50.0f, 60.0f, 200.0f, 80.0f});
    ASSERT_EQ(drawer->quads.size(), 1u);
    const CRecordingDrawer::SQuad& quad = drawer->quads[0];
    EXPECT_EQ(quad.rect, (SVlmGuiRect{30.0f, 50.0f, 240.0f, 100.0f}));
    EXPECT_EQ(quad.effect, effects.spriteEffect.Get());
    // The draw size handed to the shader stays in unscaled widget units: 100 + 2 * 10 = 120 and 40
    // + 2 * 5 = 50, although the quad itself is 240x100.
    EXPECT_EQ(quad.constants.drawSize[0], 120.0f);
    EXPECT_EQ(quad.constants.drawSize[1], 50.0f);
}

TEST_F(BackgroundTest, NegativeMarginDrawsInsideAndDisabledKeepsTheNormalEffects)
{
    // Only the left edge moves: it goes from 0 to 4 and the width falls from 100 to 96, so the
    // right edge stays at 100.
    CVlmGuiGfxTypeBackground* background = Background({Property("margin_left", -4.0f)});
    EXPECT_FALSE(background->SetProperty(Property("fontsize", uint32_t(3)))) << "unknown to a background";
    widget->SetEnabled(false);
    DrawBackgrounds({0.0f, 0.0f, 100.0f, 40.0f});
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].rect, (SVlmGuiRect{4.0f, 0.0f, 96.0f, 40.0f}));
    EXPECT_EQ(drawer->quads[0].effect, effects.defaultEffect.Get());
}

TEST_F(BackgroundTest, BlocksDrawInTheirOrderAndAZeroSizeDrawsNothing)
{
    Background({Property("margin", CVector2f(1.0f, 1.0f))});
    Background({});
    DrawBackgrounds({0.0f, 0.0f, 100.0f, 40.0f});
    ASSERT_EQ(drawer->quads.size(), 2u);
    EXPECT_EQ(drawer->quads[0].rect, (SVlmGuiRect{-1.0f, -1.0f, 102.0f, 42.0f}));
    EXPECT_EQ(drawer->quads[1].rect, (SVlmGuiRect{0.0f, 0.0f, 100.0f, 40.0f}));

    drawer->quads.clear();
    // With the widget's width and the drawn width both 0, there is no usable ratio for scaling the
    // margins. A quad that is still recorded must collapse to the rectangle's corner, with neither
    // the 1 unit margin nor the height of 80 showing.
    widget->Resize({0.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    DrawBackgrounds({7.0f, 8.0f, 0.0f, 80.0f});
    for (const CRecordingDrawer::SQuad& quad : drawer->quads)
        EXPECT_EQ(quad.rect, (SVlmGuiRect{7.0f, 8.0f, 0.0f, 0.0f}));
}

TEST_F(BackgroundTest, EveryBackgroundBlockGetsItsEffectsOrIsReported)
{
    SVlmGuiOptimizedDesc shaded;
    SVlmGuiProperty shaderFile = Property("shaderfile", CString("gfx/FX/vlmgui.shader"));
    shaded.properties.Add(shaderFile);
    SVlmGuiOptimizedDesc bare;
    bare.widgetTypeId = LookupToken("icon");
    CVlmArray<SVlmGuiProperty> properties;
    properties.Add(Property("background", shaded));
    properties.Add(Property("size", CVector2f(1.0f, 1.0f)));
    properties.Add(Property("background", bare));
    // The call succeeds even though the second block has no shader; that problem shows up only in
    // the log.
    EXPECT_TRUE(CreateBackgroundEffects(properties));

    // The block is changed in place inside the property array. Its shaderfile entry is used up and
    // an effect entry stands in its stead, so the count remains 1.
    const SVlmGuiOptimizedDesc* first = properties[0].value.Get<SVlmGuiOptimizedDesc>();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->properties.GetSize(), 1);
    EXPECT_EQ(first->properties[0].tokenId, LookupToken("effect"));
    const auto* pair = first->properties[0].value.Get<CVlmGuiGfxType::SDefaultEffects>();
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->normal.defaultEffect);
    // The block sets a widget type but no gfx type, hence 'untyped' beside 'icon'. No effect
    // property is added to such a block.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No shader specified for gfxtype 'untyped' (widget 'icon')"));
    EXPECT_TRUE(properties[2].value.Get<SVlmGuiOptimizedDesc>()->properties.IsEmpty());
}

TEST_F(BackgroundTest, ABackgroundPropertyAddsALookToTheWidget)
{
    // Here the widget builds the look itself from the nested description, so the effects travel
    // inside the block as an ordinary property. A top margin of 3 moves y to -3 and raises the
    // height from 40 to 43, leaving the bottom edge at 40.
    SVlmGuiOptimizedDesc block;
    block.properties.Add(Property("effect", CVlmGuiGfxType::SDefaultEffects{effects, disabledEffects}));
    block.properties.Add(Property("texture", picture.Get()));
    block.properties.Add(Property("margin_top", 3.0f));
    EXPECT_TRUE(widget->SetProperty(Property("background", block)));
    ASSERT_EQ(widget->GetBackgrounds().GetSize(), 1);
    DrawBackgrounds({0.0f, 0.0f, 100.0f, 40.0f});
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].rect, (SVlmGuiRect{0.0f, -3.0f, 100.0f, 43.0f}));
}

} // namespace
