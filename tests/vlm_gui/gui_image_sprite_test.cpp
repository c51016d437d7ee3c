// The image sprite: its frame grid, texture mapping, constant block, effect choice, bindings and
// property handling, drawn through a recording drawer on the render thread of the null back end.
#include <cmath>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"

namespace
{

using CSprite = CVlmGuiImageSprite;

// One sprite, one texture and a few helpers serve the tests below. Properties go in through
// SetProperty, Map samples the texture mapping without drawing, and Draw records quads in the
// drawer. Tests that draw or compare effects call MakeEffects first.
class ImageSpriteTest : public GuiSpriteTest
{
protected:
    // A sprite showing a texture of that size.
    CSprite& Sprite(uint32_t width, uint32_t height)
    {
        // The fixture's pointer holds the texture for the rest of the test, because the sprite is
        // handed just the raw pointer.
        texture = MakeTexture("gfx/interface/sprite_test.dds", width, height);
        sprite.SetTexture(texture.Get());
        return sprite;
    }

    void Set(const SVlmGuiProperty& property)
    {
        // A refused property fails the test but lets it run on, and the token id in the message
        // tells which one it was.
        EXPECT_TRUE(sprite.SetProperty(property)) << property.tokenId;
    }

    CVector2f Map(float x, float y, float width, float height = 10.0f)
    {
        // The rectangle starts at the origin, so x and y are offsets into it. With the default
        // height of 10, a y of 5 lies halfway down.
        return sprite.MapToTexture({x, y}, SVlmGuiRect{0.0f, 0.0f, width, height});
    }

    void Draw(const SVlmGuiRect& rect = {0.0f, 0.0f, 64.0f, 32.0f})
    {
        // The draw size is the rectangle's width and height without its offset. The tests read the
        // recorded quads right after this call, so they rely on the lambda having finished on the
        // render thread by then.
        OnRenderThread([&] { sprite.Draw(*drawer, effects, {rect.width, rect.height}, rect); });
    }

    // A modify_texture block of those properties.
    static SVlmGuiProperty Layer(std::initializer_list<SVlmGuiProperty> properties)
    {
        // An empty list is valid and gives a layer with its default values. The tests use that
        // when the mere presence of a layer matters.
        SVlmGuiOptimizedDesc description;
        for (const SVlmGuiProperty& property : properties)
            description.properties.Add(property);
        return Property("modify_texture", description);
    }

    // Declared before the sprite, so it is destroyed after it: members are destroyed in reverse
    // order.
    CVlmPtr<CGfxTexture> texture;
    CSprite sprite;
};

TEST_F(ImageSpriteTest, FrameGridNumbersFramesFromOneAndClampsOutsideTheGrid)
{
    Sprite(256, 64);
    // 256 / 64 = 4 columns and 64 / 32 = 2 rows make the 8 frames, and one frame covers 0.25 by
    // 0.5 of the texture.
    Set(Property("framesize", CVector2i(64, 32)));
    EXPECT_EQ(sprite.GetFrameCount(), 8);
    struct Case
    {
        int frame;
        SVlmGuiUvRect uv;
    };
    // Frame 6 has index 5: column 5 % 4 = 1 and row 5 / 4 = 1, which gives the corner (0.25, 0.5).
    // Frames 0 and -3 clamp to the first frame. Frame 99 clamps to frame 8, index 7, in column 3
    // and row 1.
    const Case cases[] = {
        {1, {0.0f, 0.0f, 0.25f, 0.5f}},  {6, {0.25f, 0.5f, 0.25f, 0.5f}},  {0, {0.0f, 0.0f, 0.25f, 0.5f}},
        {-3, {0.0f, 0.0f, 0.25f, 0.5f}}, {99, {0.75f, 0.5f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSprite::GetFrameRect(sprite.GetMainSprite(), c.frame), c.uv) << c.frame;

    CVector2f size;
    ASSERT_TRUE(sprite.GetFrameSize(size));
    EXPECT_EQ(size, CVector2f(64.0f, 32.0f));
    CString debug;
    sprite.GetDebugText(debug);
    // No frame was set, so the text shows the default frame 1. The count comes from the grid.
    EXPECT_EQ(debug, "Frame: 1/8\n");
}

TEST_F(ImageSpriteTest, WithoutATextureNothingIsDrawnAndCorneredPointsMapToTheOrigin)
{
    // The borders and the frame grid both need the texture's size. Setting both without a texture
    // makes the queries below take their fallbacks: the origin, false, 0 and an empty rectangle.
    Set(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_STRETCHED));
    Set(Property("framesize", CVector2i(8, 8)));
    MakeEffects();
    Draw();
    // The effects exist at this point, so it is the missing texture that stops the draw.
    EXPECT_TRUE(drawer->quads.empty());
    EXPECT_EQ(Map(3.0f, 4.0f, 20.0f), CVector2f(0.0f, 0.0f));
    CVector2f size;
    EXPECT_FALSE(sprite.GetFrameSize(size));
    EXPECT_EQ(sprite.GetFrameCount(), 0);
    EXPECT_EQ(CSprite::GetFrameRect(sprite.GetMainSprite(), 2), SVlmGuiUvRect{});
}

TEST_F(ImageSpriteTest, PlainSpriteDrawsTheWholeTextureWithTheDefaultEffect)
{
    Sprite(64, 32);
    MakeEffects();
    // Colour and tint are multiplied per component, alpha included: (0.5, 1, 1, 1) times (1, 0.5,
    // 1, 0.5) gives the (0.5, 0.5, 1, 0.5) expected below.
    Set(Property("color", CColor{0.5f, 1.0f, 1.0f, 1.0f}));
    Set(Property("tintcolor", CColor{1.0f, 0.5f, 1.0f, 0.5f}));
    Set(Property("mirror", MIRROR_VERTICAL));
    Draw({1.0f, 2.0f, 64.0f, 32.0f});
    ASSERT_EQ(drawer->quads.size(), 1u);
    const CRecordingDrawer::SQuad& quad = drawer->quads[0];
    // The plain sprite is recorded as kind 'T' with an explicit texture rectangle. A sprite with a
    // frame grid comes out as 'S', as the next test shows.
    EXPECT_EQ(quad.kind, 'T');
    EXPECT_EQ(quad.effect, effects.defaultEffect.Get());
    EXPECT_EQ(quad.texRect, CVector4f(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(quad.rect, (SVlmGuiRect{1.0f, 2.0f, 64.0f, 32.0f}));
    EXPECT_EQ(quad.color, (CColor{0.5f, 0.5f, 1.0f, 0.5f}));
    // Mirroring travels with the quad as a flag. The texture rectangle above stays 0 to 1 and is
    // not flipped.
    EXPECT_EQ(quad.mirror, uint32_t(MIRROR_VERTICAL));
    EXPECT_EQ(quad.firstTexture, texture.Get());
}

TEST_F(ImageSpriteTest, EffectFollowsTheSpriteKind)
{
    // The properties set below add up on one sprite, so their order matters: a frame grid first,
    // then frame blending, then a layer that overrides the blending.
    Sprite(64, 32);
    MakeEffects();
    EXPECT_EQ(sprite.ChooseEffect(effects), effects.defaultEffect.Get());
    // Frames of 32 by 32 split the 64 by 32 texture into two, which is enough to leave the default
    // effect.
    Set(Property("framesize", CVector2i(32, 32)));
    EXPECT_EQ(sprite.ChooseEffect(effects), effects.spriteEffect.Get());
    Set(Property("enable_frame_blend", true));
    EXPECT_EQ(sprite.ChooseEffect(effects), effects.frameBlendEffect.Get());
    Draw();
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].kind, 'S');
    EXPECT_EQ(drawer->quads[0].effect, effects.frameBlendEffect.Get());

    // With a layer the sprite effect draws, frame blending or not.
    Set(Layer({}));
    Draw();
    // The drawer keeps the quads of earlier draws, so the second draw is found at index 1.
    ASSERT_EQ(drawer->quads.size(), 2u);
    EXPECT_EQ(drawer->quads[1].effect, effects.spriteEffect.Get());

    // This sprite has neither a texture nor a frame grid, so the cornered type alone selects the
    // sprite effect.
    CSprite cornered;
    cornered.SetProperty(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_TILED));
    EXPECT_EQ(cornered.ChooseEffect(effects), effects.spriteEffect.Get());
}

TEST_F(ImageSpriteTest, BordersThatDoNotFitShareTheRectangleInProportion)
{
    Sprite(64, 64);
    Set(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_STRETCHED));
    // The borders need 10 + 30 = 40 pixels but have 20, so both shrink by 20 / 40 = 0.5. Their
    // ratio of 1 to 3 is kept.
    Set(Property("spriteborder_left", 10));
    Set(Property("spriteborder_right", 30));
    // Left 5 and right 15 on a width of 20: x 5 is the left border's inner edge, x 10 lies 10 into
    // the right border of 15 texture pixels.
    EXPECT_FLOAT_EQ(Map(5.0f, 0.0f, 20.0f).x, 5.0f / 64.0f);
    // The right border is measured back from the far edge: 20 - 10 = 10 pixels remain, so u is 1 -
    // 10 / 64 = 54 / 64.
    EXPECT_FLOAT_EQ(Map(10.0f, 0.0f, 20.0f).x, 1.0f - 10.0f / 64.0f);
}

TEST_F(ImageSpriteTest, TiledCentreRepeatsAtTexturePixelScale)
{
    Sprite(32, 32);
    Set(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_TILED));
    // On a 32 pixel texture a border of 8 ends at u = 0.25, and the centre of 16 pixels is 0.5
    // wide. These are the offset and the factor in both expected values: 0.625 tiled and 0.3125
    // stretched.
    Set(Property("spriteborder", CVector2i(8, 8)));
    // (112 - 16) / (32 - 16) = 6 repeats; x 20 is 0.125 along the centre, so fmod(0.75, 1) of it.
    EXPECT_FLOAT_EQ(Map(20.0f, 50.0f, 112.0f, 112.0f).x, 0.25f + 0.75f * 0.5f);
    // The stretched form keeps one copy of the centre.
    Set(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_STRETCHED));
    EXPECT_FLOAT_EQ(Map(20.0f, 50.0f, 112.0f, 112.0f).x, 0.25f + 0.125f * 0.5f);
}

TEST_F(ImageSpriteTest, MirroringReadsFromTheFarEdge)
{
    Sprite(64, 32);
    // 10 of 100 pixels gives u = 0.1, and 5 of the default 10 gives v = 0.5. The mirror below
    // turns u into 1 - 0.1 = 0.9 and leaves v alone.
    EXPECT_EQ(Map(10.0f, 5.0f, 100.0f), CVector2f(0.1f, 0.5f));
    Set(Property("mirror", MIRROR_HORIZONTAL));
    EXPECT_EQ(Map(10.0f, 5.0f, 100.0f), CVector2f(0.9f, 0.5f));
}

TEST_F(ImageSpriteTest, ZeroBordersMapEveryPointToAFiniteCoordinate)
{
    // No border is set here, so the border strips have zero width. Dividing by that width would
    // give infinity or NaN, most easily at x 0, where the point lies on the strip's edge.
    Sprite(32, 32);
    for (CSprite::ESpriteType type :
         {CSprite::SPRITE_TYPE_CORNERED_TILED, CSprite::SPRITE_TYPE_CORNERED_STRETCHED})
    {
        Set(Property("spriteType", type));
        // The near edge, a point inside and the far edge. The edges are where a wrong choice of
        // strip would show.
        for (float x : {0.0f, 7.0f, 40.0f})
        {
            const CVector2f uv = Map(x, 0.0f, 40.0f, 40.0f);
            EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << type << " " << x;
            // Being finite is not enough: the coordinate must also stay within the texture.
            EXPECT_GE(uv.x, 0.0f);
            EXPECT_LE(uv.x, 1.0f);
        }
        EXPECT_FLOAT_EQ(Map(0.0f, 0.0f, 40.0f, 40.0f).x, 0.0f);
        // 40 over a centre of 32 texture pixels: the tiled far edge lies a quarter into its second copy.
        EXPECT_FLOAT_EQ(Map(40.0f, 40.0f, 40.0f, 40.0f).y,
                        type == CSprite::SPRITE_TYPE_CORNERED_TILED ? 0.25f : 1.0f);
    }
}

TEST_F(ImageSpriteTest, ConstantBlockDescribesEverySprite)
{
    Sprite(256, 64);
    Set(Property("framesize", CVector2i(64, 32)));
    // Frames are set counting from 1 but stored counting from 0: frame 3 becomes 2 in the block,
    // and transition frame 5 becomes 4.
    Set(Property("frame", 3));
    Set(Property("spriteType", CSprite::SPRITE_TYPE_CORNERED_TILED));
    // Four different widths, so that two swapped sides would show in the comparison.
    Set(Property("spriteborder_left", 1));
    Set(Property("spriteborder_top", 2));
    Set(Property("spriteborder_right", 3));
    Set(Property("spriteborder_bottom", 4));
    Set(Property("alpha", 0.5f));
    Set(Property("frame_transition", VlmGui::SFrameTransition{5, 0.25f}));
    CVlmPtr<CGfxTexture> layerTexture = MakeTexture("gfx/interface/layer.dds", 32, 16);
    // The layer sets no frame size and no alpha, so the second entry also shows which defaults a
    // layer brings.
    Set(Layer({Property("texture", layerTexture.Get()), Property("blend_mode", CSprite::BLEND_MODE_MASK),
               Property("translate_uv", CVector2f(0.5f, 0.25f)), Property("rotate_uv", 2.0f)}));

    SVlmGuiSpriteConstants block;
    sprite.FillSpriteConstants(block, {100.0f, 50.0f});
    const float drawSize[4] = {100.0f, 50.0f, 0.0f, 0.0f};
    EXPECT_TRUE(std::equal(drawSize, drawSize + 4, block.drawSize));
    // The main sprite is entry 0 and the layer entry 1, so the count covers both.
    EXPECT_EQ(block.numSprites, 2);

    // The texture's size is followed by the share of one frame: 64 / 256 = 0.25 and 32 / 64 = 0.5.
    const float size0[4] = {256.0f, 64.0f, 0.25f, 0.5f};
    const float borders0[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // The main sprite has no uv motion, so the translation and rotation are 0 and the last value
    // is its alpha.
    const float uv0[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    const int32_t frame0[4] = {2, 4, CSprite::SPRITE_TYPE_CORNERED_TILED, CSprite::BLEND_MODE_ADD};
    // The frame size in pixels, then the columns, 256 / 64 = 4, and the rows, 64 / 32 = 2.
    const int32_t grid0[4] = {64, 32, 4, 2};
    EXPECT_TRUE(std::equal(size0, size0 + 4, block.textureSize[0]));
    EXPECT_TRUE(std::equal(borders0, borders0 + 4, block.borders[0]));
    EXPECT_TRUE(std::equal(uv0, uv0 + 4, block.uvTransform[0]));
    EXPECT_TRUE(std::equal(frame0, frame0 + 4, block.frame[0]));
    EXPECT_TRUE(std::equal(grid0, grid0 + 4, block.frameGrid[0]));
    EXPECT_EQ(block.frameTransitionAmount[0], 0.25f);

    // The layer has no frame grid: frame ratios, columns and rows are 0.
    const float size1[4] = {32.0f, 16.0f, 0.0f, 0.0f};
    // Translation, rotation and alpha. The layer keeps an alpha of 1: the 0.5 set on the sprite
    // does not carry over to it.
    const float uv1[4] = {0.5f, 0.25f, 2.0f, 1.0f};
    // The first value is 0 because a layer starts at frame 1, and no transition was set for the
    // second.
    const int32_t frame1[4] = {0, 0, CSprite::SPRITE_TYPE_STRETCHED, CSprite::BLEND_MODE_MASK};
    const int32_t grid1[4] = {0, 0, 0, 0};
    EXPECT_TRUE(std::equal(size1, size1 + 4, block.textureSize[1]));
    EXPECT_TRUE(std::equal(uv1, uv1 + 4, block.uvTransform[1]));
    EXPECT_TRUE(std::equal(frame1, frame1 + 4, block.frame[1]));
    EXPECT_TRUE(std::equal(grid1, grid1 + 4, block.frameGrid[1]));

    // Unused entries stay as a new block has them.
    const float unusedUv[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The last value is the alpha, which is 1 even in an entry without a sprite.
    EXPECT_TRUE(std::equal(unusedUv, unusedUv + 4, block.uvTransform[3]));
    EXPECT_EQ(block.textureSize[3][0], 0.0f);
}

TEST_F(ImageSpriteTest, TexturesListBindsOverTheMainTextureAndSkipsSlotsOutsideTheTable)
{
    Sprite(64, 32);
    MakeEffects();
    CVlmPtr<CGfxTexture> over = MakeTexture("gfx/interface/over.dds", 4, 4);
    CVlmPtr<CGfxTexture> far = MakeTexture("gfx/interface/far.dds", 4, 4);
    SVlmGuiSpriteTextures<CVlmPtr<SVlmGuiTexture>> textures;
    // Slot 0 is where the main texture is bound, so this entry replaces it for the draw. The 70 in
    // the next entry lies outside the table and must be dropped before it is used as an index.
    textures.entries.Add({CVlmPtr<SVlmGuiTexture>(new SVlmGuiTexture(over.Get())), 0});
    textures.entries.Add({CVlmPtr<SVlmGuiTexture>(new SVlmGuiTexture(far.Get())), 70});
    Set(Property("textures", textures));
    Draw();
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].firstTexture, over.Get());

    // The same bindings again change nothing, so the texture table is not marked.
    uint32_t dirty = ~0u;
    OnRenderThread(
        [&]
        {
            // The context belongs to the thread that asks for it, so it has to be fetched here, on
            // the render thread.
            CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
            for (CGfxTexture*& slot : context->m_textures)
                if (slot == far.Get())
                    dirty = 0xbad;
            // The first draw has already bound its textures. Clearing the marks now leaves those
            // of the second draw alone to be seen.
            context->m_dirtyTables = 0;
            sprite.Draw(*drawer, effects, {64.0f, 32.0f}, {0.0f, 0.0f, 64.0f, 32.0f});
            if (dirty != 0xbad)
                dirty = context->m_dirtyTables;
        });
    // The check covers the texture bit alone, since a draw can have reasons to mark other tables.
    EXPECT_EQ(dirty & kGfxDirtyTextures, 0u);
}

TEST_F(ImageSpriteTest, PropertiesTheSpriteTakesAndRefuses)
{
    // One property feeds two fields, the alpha of the colour and the alpha of the main sprite, and
    // both must change together.
    Set(Property("alpha", 0.5f));
    EXPECT_EQ(sprite.GetColor().a, 0.5f);
    EXPECT_EQ(sprite.GetMainSprite().alpha, 0.5f);

    // Blend mode, uv motion and names belong to layers only.
    for (const SVlmGuiProperty& property :
         {Property("blend_mode", CSprite::BLEND_MODE_MASK), Property("translate_uv", CVector2f(1.0f, 1.0f)),
          Property("rotate_uv", 1.0f), Property("name", CString("x"))})
        EXPECT_FALSE(sprite.SetProperty(property)) << property.tokenId;
    EXPECT_EQ(sprite.GetMainSprite().blendMode, CSprite::BLEND_MODE_ADD);

    // A value of another type is refused and the field kept.
    EXPECT_FALSE(sprite.SetProperty(Property("frame", 2.0f)));
    EXPECT_EQ(sprite.GetMainSprite().frame, 1);
    // A count of one also shows that the four layer properties refused above were not reported
    // with this message.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);
}

TEST_F(ImageSpriteTest, LayersTakeTheirBlockAndAFourthIsRefused)
{
    SVlmGuiOptimizedDesc description;
    description.name = "glow";
    description.properties.Add(Property("blend_mode", CSprite::BLEND_MODE_OVERLAY));
    // A layer does not take this property, nor the data property added below. Both are logged and
    // skipped, while the block is still accepted and its name and blend mode are kept.
    description.properties.Add(Property("widgetid", CString("nope")));
    SVlmGuiDataProperty data;
    data.tokenId = LookupToken("frame");
    description.dataProperties.Add(data);
    EXPECT_TRUE(sprite.SetProperty(Property("modify_texture", description)));
    ASSERT_EQ(sprite.GetLayers().GetSize(), 1);
    EXPECT_EQ(sprite.GetLayers()[0].name, "glow");
    EXPECT_EQ(sprite.GetLayers()[0].blendMode, CSprite::BLEND_MODE_OVERLAY);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed setting property 'widgetid'"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "modify_texture properties does not support data properties"), 1);

    // With the layer above these two make three, the limit. The fourth is refused with one error
    // and the list stays at three.
    EXPECT_TRUE(sprite.SetProperty(Layer({})));
    EXPECT_TRUE(sprite.SetProperty(Layer({})));
    EXPECT_FALSE(sprite.SetProperty(Layer({})));
    EXPECT_EQ(sprite.GetLayers().GetSize(), 3);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Too many modify_texture layers"), 1);

    EXPECT_FALSE(sprite.SetProperty(Property("modify_texture", 3)));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "modify_texture property has wrong type"), 1);
}

TEST_F(ImageSpriteTest, KeywordConvertersTrimLowerCaseAndFallBackToZero)
{
    struct Case
    {
        const char* property;
        const char* text;
        int32_t value;
        // Null when the keyword is known. For "Stretched " the value equals the fallback, so the
        // missing error is what proves the word was recognised.
        const char* error;
    };
    const Case cases[] = {
        {"spriteType", "Stretched ", CSprite::SPRITE_TYPE_STRETCHED, nullptr},
        {"spriteType", "corneredTiled", CSprite::SPRITE_TYPE_CORNERED_TILED, nullptr},
        {"spriteType", "tiled", CSprite::SPRITE_TYPE_STRETCHED, "Unknown sprite type 'tiled'"},
        {"blend_mode", " ColorDodge", CSprite::BLEND_MODE_COLOR_DODGE, nullptr},
        {"blend_mode", "screen", CSprite::BLEND_MODE_ADD, "Unknown blend mode 'screen'"},
    };
    for (const Case& c : cases)
    {
        // The log grows over all the cases, so the errors of one case are counted as a difference.
        const int unknownBefore = log.Count(LOG_CHANNEL_ERROR, "Unknown");
        SVlmGuiOptimizedDesc optimized;
        const SVlmGuiProperty property = Property(c.property, CString(c.text));
        const bool spriteType = CString(c.property) == "spriteType";
        // The converter succeeds for an unknown word too: it logs an error and stores the
        // fallback, so the property is still there to check.
        ASSERT_TRUE(spriteType ? ConvertSpriteTypeProperty(context, property, {}, optimized, false)
                               : ConvertBlendModeProperty(context, property, {}, optimized, false))
            << c.text;
        ASSERT_EQ(optimized.properties.GetSize(), 1);
        const SVlmGuiProperty& stored = optimized.properties[0];
        // A value is read back as the enum type it was stored with, and the cast to an integer
        // lets both enums share one comparison.
        const int32_t value = spriteType ? int32_t(*stored.value.Get<CSprite::ESpriteType>())
                                         : int32_t(*stored.value.Get<CSprite::EBlendMode>());
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown") - unknownBefore, c.error ? 1 : 0) << c.text;
        if (c.error)
        {
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.text;
        }
    }
    SVlmGuiOptimizedDesc optimized;
    // A value that is not a string makes the conversion fail, unlike an unknown word.
    EXPECT_FALSE(ConvertSpriteTypeProperty(context, Property("spriteType", 1), {}, optimized, false));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Missing CString property when processing enum"), 1);
}

TEST_F(ImageSpriteTest, TexturesValueReadsConvertsAndWritesBack)
{
    // Both keys, "texture" and "entry", give an entry of the list, and their order in the text is
    // kept.
    CScriptText script("textures = {\n"
                       "\ttexture = { file = \"gfx/interface/a.dds\" index = 3 }\n"
                       "\tentry = { file = \"gfx/interface/b.dds\" }\n"
                       "}\n");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    SVlmGuiWidgetDesc description;
    // This steps onto the textures statement. The property reader is then called with the key's
    // token and reads the block.
    ASSERT_TRUE(reader.ReadNextStatement());
    ASSERT_TRUE(ReadGuiSpriteTexturesProperty(description, reader, reader.GetKeyToken().m_Id, nullptr, false,
                                              nullptr));
    ASSERT_EQ(description.properties.GetSize(), 1);
    const auto* file = description.properties[0].value.Get<SVlmGuiSpriteTexturesFile>();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->textures.entries.GetSize(), 2);
    EXPECT_EQ(file->textures.entries[0].texture, "gfx/interface/a.dds");
    EXPECT_EQ(file->textures.entries[0].index, 3);
    // An entry without an index binds over the main texture.
    EXPECT_EQ(file->textures.entries[1].index, 0);

    COutputFile output;
    {
        // The inner scope ends the writer before the output is read, so text it might hold back
        // until then is included.
        CWriter writer(output.GetFile());
        ASSERT_TRUE(WriteGuiSpriteTexturesProperty(context->GetFactory(), writer, description.properties[0]));
    }
    // Writing normalises the block: "entry" comes back as "texture", and the index 0 left out in
    // the source is written out.
    EXPECT_EQ(output.GetText(), "textures = {\n"
                                "texture = { file = \"gfx/interface/a.dds\" index = 3 }\n "
                                "texture = { file = \"gfx/interface/b.dds\" index = 0 }\n "
                                "}\n");

    // Held in a local so that a texture with this path exists when entry 0 resolves its own. No
    // texture is made for b.dds, and entry 1 is not resolved.
    const CVlmPtr<CGfxTexture> cached = MakeTexture("gfx/interface/a.dds", 8, 8);
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(ConvertSpriteTexturesProperty(context, description.properties[0], {}, optimized, false));
    const auto* textures =
        optimized.properties[0].value.Get<SVlmGuiSpriteTextures<CVlmPtr<SVlmGuiTexture>>>();
    ASSERT_NE(textures, nullptr);
    ASSERT_EQ(textures->entries.GetSize(), 2);
    EXPECT_NE(textures->entries[0].texture->Resolve(), nullptr);
    EXPECT_EQ(textures->entries[0].index, 3);

    EXPECT_FALSE(ConvertSpriteTexturesProperty(context, Property("textures", 1), {}, optimized, false));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Invalid textures property"), 1);
}

} // namespace
