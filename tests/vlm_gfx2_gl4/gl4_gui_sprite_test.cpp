// The GUI shader's sprite effect in a real OpenGL window: its constant block as GL lays it out, and a
// tiled icon's pixels against the sprite's own texture mapping.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/parser/token.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <GL/glew.h>

namespace
{

// Gives both tests a drawer and a set of GUI effects on top of the swap chain fixture. They live
// strictly between the base's SetUp and TearDown, because shader effects need the gfx system that
// the base brings up.
class Gl4GuiSpriteTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        m_drawer = new CVlmGuiDrawer(nullptr);
        CVlmGuiDrawer::CreateEffects(m_effects, "gfx/FX/vlmgui.shader", "VlmGuiDefault", nullptr, {});
    }
    void TearDown() override
    {
        // Assigning an empty set drops the effect references while the gfx system still exists.
        // Left to the member's own destructor they would go only after TearDown, when that system
        // is gone.
        m_effects = SVlmGuiEffects();
        delete m_drawer;
        Gl4SwapChainTest::TearDown();
    }

    CVlmGuiDrawer* m_drawer = nullptr;
    SVlmGuiEffects m_effects;
};

TEST_F(Gl4GuiSpriteTest, SpriteBlockMembersLieWhereTheConstantsPutThem)
{
    // Both pointers are checked before the cast below goes through them.
    ASSERT_TRUE(m_effects.spriteEffect && m_effects.spriteEffect->m_shaderState);
    auto* state = static_cast<CGfxGL4ShaderState*>(m_effects.spriteEffect->m_shaderState.Get());
    // The program is linked at its first use; the block's layout is known only then.
    bool linked = false;
    // The lambda writes to a local by reference, so Wait is needed both for the result and to keep
    // that local alive until the task has run.
    PostRenderThreadTask([&] { linked = state->Link(); })->Wait();
    ASSERT_TRUE(linked);
    const GLuint program = state->m_program;
    const char* names[] = {"VlmGuiSpriteTextureSize", "VlmGuiSpriteBorder",     "VlmGuiSpriteUvTransform",
                           "VlmGuiSpriteDrawSize",    "VlmGuiSpriteTransition", "VlmGuiSpriteFrame",
                           "VlmGuiSpriteGrid",        "VlmGuiSpriteCount"};
    // Paired with names by index. Both sides count bytes from the start of the block, so equal
    // numbers mean that the C++ struct and the shader agree on each member's place.
    const GLint expected[] = {
        GLint(offsetof(SVlmGuiSpriteConstants, textureSize)),
        GLint(offsetof(SVlmGuiSpriteConstants, borders)),
        GLint(offsetof(SVlmGuiSpriteConstants, uvTransform)),
        GLint(offsetof(SVlmGuiSpriteConstants, drawSize)),
        GLint(offsetof(SVlmGuiSpriteConstants, frameTransitionAmount)),
        GLint(offsetof(SVlmGuiSpriteConstants, frame)),
        GLint(offsetof(SVlmGuiSpriteConstants, frameGrid)),
        GLint(offsetof(SVlmGuiSpriteConstants, numSprites)),
    };
    GLuint indices[8] = {};
    GLint offsets[8] = {};
    GLint blockSize = 0;
    PostRenderThreadTask(
        [&]
        {
            // Array members are named by their first element.
            std::string arrayNames[8];
            // These pointers go into arrayNames, so each is taken only after its string is
            // finished: appending the suffix could move the characters.
            const char* queried[8];
            for (int i = 0; i < 8; ++i)
            {
                arrayNames[i] = names[i];
                // Entries 0, 1, 2, 5 and 6 are arrays, so entry 0 is asked for as
                // "VlmGuiSpriteTextureSize[0]", while entry 3 stays "VlmGuiSpriteDrawSize".
                if (i < 3 || i == 5 || i == 6)
                    arrayNames[i] += "[0]";
                queried[i] = arrayNames[i].c_str();
            }
            glGetUniformIndices(program, 8, queried, indices);
            // A name that GL does not know gets GL_INVALID_INDEX, and one such index makes this
            // whole query fail with the offsets left at zero. The loop after the task therefore
            // checks each index before its offset.
            glGetActiveUniformsiv(program, 8, indices, GL_UNIFORM_OFFSET, offsets);
            const std::string block =
                "ConstantBuffer" + std::to_string(g_namedConstantBufferVlmGuiSpriteConstants);
            const GLuint blockIndex = glGetUniformBlockIndex(program, block.c_str());
            // Without the block, blockSize stays 0 and the size check at the end fails.
            if (blockIndex != GL_INVALID_INDEX)
                glGetActiveUniformBlockiv(program, blockIndex, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
        })
        ->Wait();
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE(indices[i], GL_INVALID_INDEX) << names[i];
        EXPECT_EQ(offsets[i], expected[i]) << names[i];
    }
    // GL may pad the block beyond the struct, but a smaller block would have no room for the
    // struct's last members.
    EXPECT_GE(blockSize, GLint(sizeof(SVlmGuiSpriteConstants)));
}

TEST_F(Gl4GuiSpriteTest, TiledIconShowsTheTexelsMapToTextureNames)
{
    CLogCapture log;
    ASSERT_TRUE(m_drawer->CreateDefaultEffects());
    ASSERT_TRUE(m_effects.spriteEffect);
    // 4 x 4 blocks of 8 x 8 texels, each block its own colour.
    constexpr int kSize = 32;
    constexpr int kBlock = 8;
    // Block indices 0 to 3 give 40, 100, 160 and 220, so block (2, 1) is (160, 100, 200).
    // Neighbours differ by 60, far more than the tolerance of 3 used below, so a wrong block
    // cannot pass for the right one.
    const auto blockColor = [](int bx, int by) {
        return std::array<int, 3>{40 + 60 * bx, 40 + 60 * by, 200};
    };
    std::vector<uint8_t> texels(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const std::array<int, 3> color = blockColor(x / kBlock, y / kBlock);
            // Rows follow each other without padding, four bytes to a texel.
            uint8_t* texel = &texels[(y * kSize + x) * 4];
            texel[0] = uint8_t(color[0]);
            texel[1] = uint8_t(color[1]);
            texel[2] = uint8_t(color[2]);
            texel[3] = 255;
        }
    SGfxPixelBufferData record;
    record.width = record.height = kSize;
    record.depth = 1;
    record.byteSize = uint32_t(texels.size());
    record.data = texels.data();
    CVlmPtr<CGfxTexture> texture =
        m_gfx->CreateTexture(MakeTextureProperties(kSize, kSize, GFX_FORMAT_R8G8B8A8_UNORM), &record, 1,
                             SGfxTextureView(), CString());
    ASSERT_TRUE(texture);

    CVlmGuiImageSprite sprite;
    sprite.SetTexture(texture.Get());
    SVlmGuiProperty type;
    type.tokenId = LookupToken("spriteType");
    type.value.Set(CVlmGuiImageSprite::SPRITE_TYPE_CORNERED_TILED);
    // A refused property ends the test here, since the comparison is meant for a tiled sprite with
    // borders.
    ASSERT_TRUE(sprite.SetProperty(type));
    SVlmGuiProperty border;
    border.tokenId = LookupToken("spriteborder");
    // A border of one block leaves a middle of 16 x 16 texels, two blocks each way.
    border.value.Set(CVector2i(kBlock, kBlock));
    ASSERT_TRUE(sprite.SetProperty(border));

    // Without the 8-unit borders the middle is 96 x 72 pixels, against 16 x 16 texels in the
    // texture.
    const SVlmGuiRect rect = {20.0f, 20.0f, 112.0f, 88.0f};
    const std::vector<SGl4Pixel> window = DrawAndReadWindow(
        [&](CGfxRenderContext*)
        {
            m_drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
            sprite.Draw(*m_drawer, m_effects, {rect.width, rect.height}, rect);
        });
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    int compared = 0;
    for (int y = int(rect.y); y < int(rect.y + rect.height); ++y)
        for (int x = int(rect.x); x < int(rect.x + rect.width); ++x)
        {
            // The rasterizer samples at pixel centres, hence the half pixel. The mapping is the
            // sprite's own calculation on the CPU, which makes it an independent check of what the
            // shader drew.
            const CVector2f uv = sprite.MapToTexture({x + 0.5f, y + 0.5f}, rect);
            const float tx = uv.x * kSize;
            const float ty = uv.y * kSize;
            // Linear filtering mixes neighbouring blocks within a texel of their edge.
            const auto nearEdge = [](float t)
            {
                // For t = 8.5 this gives 0.5 and the pixel is skipped; for t = 12.5 it gives 4.5
                // and the pixel counts. A coordinate of exactly 32 gives 0 and is skipped too, so
                // it never becomes block 4, which does not exist.
                const float within = std::fmod(t, float(kBlock));
                return within < 1.0f || within > kBlock - 1.0f;
            };
            if (nearEdge(tx) || nearEdge(ty))
                continue;
            const std::array<int, 3> color = blockColor(int(tx) / kBlock, int(ty) / kBlock);
            const SGl4Pixel& pixel = window[size_t(y) * kGl4TestWindowWidth + x];
            const bool same = std::abs(pixel.r - color[0]) <= 3 && std::abs(pixel.g - color[1]) <= 3 &&
                              std::abs(pixel.b - color[2]) <= 3;
            EXPECT_TRUE(same) << "pixel " << x << "," << y << " uv " << uv.x << "," << uv.y << " shows "
                              << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
            // One wrong pixel ends the test, so a shifted image reports once and not thousands of
            // times.
            if (!same)
                return;
            ++compared;
        }
    // Keeps the test from passing because nearly everything was skipped. The rectangle has 112 x
    // 88 = 9856 pixels; at one texel per pixel 6 of 8 count in each direction, about 5500.
    EXPECT_GT(compared, 2000);
}

} // namespace
