// The GUI's special properties: textures, data contexts, format overrides and recursive
// descriptions.
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

using SpecialPropertiesTest = GuiSpriteTest;

TEST_F(SpecialPropertiesTest, TexturePathsBecomeGuiTexturesThroughTheRegistry)
{
    const CVlmPtr<CGfxTexture> cached = MakeTexture("gfx/interface/button.dds", 16, 16);
    SVlmGuiResolvedDesc resolved;
    for (const char* name : {"texture", "mask", "progresstexture", "noprogresstexture"})
        resolved.properties.Add(Property(name, CString("gfx/interface/button.dds")));
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(OptimizeGuiDesc(context, resolved, optimized));
    ASSERT_EQ(optimized.properties.GetSize(), 4);
    for (const SVlmGuiProperty& property : optimized.properties)
    {
        const CVlmPtr<SVlmGuiTexture>* texture = property.value.Get<CVlmPtr<SVlmGuiTexture>>();
        ASSERT_NE(texture, nullptr) << property.tokenId;
        EXPECT_EQ((*texture)->Resolve(), cached.Get());
    }

    // A path that does not load still converts: the texture cache answers for it.
    SVlmGuiOptimizedDesc missing;
    EXPECT_TRUE(
        ConvertGuiTextureProperty(context, Property("texture", CString("gfx/none.dds")), {}, missing, false));
    EXPECT_EQ((*missing.properties[0].value.Get<CVlmPtr<SVlmGuiTexture>>())->Resolve(), nullptr);
}

TEST_F(SpecialPropertiesTest, TextureConversionRefusesEmptyAndNonTextPaths)
{
    SVlmGuiOptimizedDesc optimized;
    EXPECT_FALSE(ConvertGuiTextureProperty(context, Property("texture", CString()), {}, optimized, false));
    EXPECT_FALSE(ConvertGuiTextureProperty(context, Property("texture", 3), {}, optimized, false));
    EXPECT_TRUE(optimized.properties.IsEmpty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Empty texture path"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Missing CString property for texture"), 1);
}

TEST_F(SpecialPropertiesTest, TextureReaderTakesThreeKindsAndKeepsTheOldOneOtherwise)
{
    const CVlmPtr<CGfxTexture> a = MakeTexture("gfx/a.dds", 4, 4);
    const CVlmPtr<CGfxTexture> b = MakeTexture("gfx/b.dds", 4, 4);
    CVlmPtr<SVlmGuiTexture> out;
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", a.Get()), out));
    EXPECT_EQ(out->Resolve(), a.Get());
    EXPECT_EQ(out->skinned.index, -1);
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", b), out));
    EXPECT_EQ(out->Resolve(), b.Get());
    const CVlmPtr<SVlmGuiTexture> shared(new SVlmGuiTexture(a.Get()));
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", shared), out));
    EXPECT_EQ(out, shared);
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", shared), out));
    EXPECT_EQ(shared->GetRefCount(), 2);

    EXPECT_FALSE(ReadGuiTextureProperty(Property("texture", CString("gfx/b.dds")), out));
    EXPECT_EQ(out, shared);
}

} // namespace
