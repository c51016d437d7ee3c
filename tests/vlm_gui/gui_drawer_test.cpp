/*
 * Runs gui frames against a recording render context and compares the calls, buffer maps,
 * bindings, draws and memory it kept with exact numbers. A quad becomes one 36-byte instance
 * record in a vertex buffer used as a ring, and text is drawn as runs over an array of such
 * records. The expectations see just what the frame's body caused, because the calls made by Begin
 * are dropped before the body runs. Offsets can be written as plain numbers because a frame's
 * first upload lands at zero. Recorder, drawer and log are shared by the fixture, so a later frame
 * replaces what an earlier one recorded.
 */
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gui/text/vlm_text_formatter.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <cmath>
#include <limits>

namespace
{

constexpr uint32_t kErrorChannel = LOG_CHANNEL_ERROR;

const CVector4f kWholeTexture = {0.0f, 0.0f, 1.0f, 1.0f};
const CColor kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// Matches a whole recorded call name, not a part of it, so "ShaderState" is not found inside a
// longer name.
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(GuiColorTest, ChannelsAreClampedThenScaledAndTruncated)
{
    // NaN compares false with everything, so a clamp can let it through, and converting it to an
    // integer is undefined in C++. The expected byte for it is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // 0.5 gives 0.5 * 255 = 127.5, which is cut to 127 and not rounded to 128. 1.01 and 1e30
        // are clamped to 1 first; without that they would spill into the neighbouring channel.
        float value;
        uint32_t byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {1.01f, 255}, {-0.01f, 0}, {nan, 0}, {0.0f, 0}, {1e30f, 255}};
    for (const auto& c : cases)
    {
        // The first channel lands in bits 16 to 23 and the last in bits 24 to 31. Comparing the
        // whole word also shows that the other channels stay zero.
        EXPECT_EQ(PackGuiColor({c.value, 0.0f, 0.0f, 0.0f}), c.byte << 16) << c.value;
        EXPECT_EQ(PackGuiColor({0.0f, 0.0f, 0.0f, c.value}), c.byte << 24) << c.value;
    }
}

TEST_F(GuiDrawTest, QuadIsOneInstancedDrawOfOneRecord)
{
    CGfxEffect* effect = drawer->GetTextureEffect();
    DrawFrame(
        [&] {
            // The last two colour channels lie just outside 0 to 1 on purpose, so the bytes
            // checked below also cover the clamping on the way into the buffer.
            drawer->DrawQuad(effect, 10, 20, 30, 40, {0.1f, 0.2f, 0.3f, 0.4f}, {1.0f, 0.5f, 1.01f, -0.01f},
                             0);
        });

    // The effect's shader, blend and depth states, but the rasterizer state stays the drawer's.
    EXPECT_TRUE(Contains(recorder->calls, "ShaderState"));
    EXPECT_TRUE(Contains(recorder->calls, "BlendState"));
    EXPECT_TRUE(Contains(recorder->calls, "DepthStencilState"));
    EXPECT_FALSE(Contains(recorder->calls, "RasterizerState"));
    EXPECT_EQ(recorder->topology, GFX_TOPOLOGY_TRIANGLE_LIST);

    ASSERT_EQ(recorder->maps.size(), 1u);
    EXPECT_EQ(recorder->maps[0].offset, 0u);
    // A record is eight floats, the rectangle and the texture rectangle, which take 32 bytes, plus
    // the colour packed into 4 bytes.
    EXPECT_EQ(recorder->maps[0].size, 36u);
    EXPECT_EQ(recorder->maps[0].mode, GFX_MAP_WRITE_DISCARD);
    // Slot 0 steps 8 bytes at a time and slot 1 one 36-byte record at a time. The tests below find
    // the instance buffer through the second binding.
    ASSERT_EQ(recorder->bindings.size(), 2u);
    EXPECT_EQ(recorder->bindings[0].slot, 0u);
    EXPECT_EQ(recorder->bindings[0].offset, 0u);
    EXPECT_EQ(recorder->bindings[0].stride, 8u);
    EXPECT_EQ(recorder->bindings[1].slot, 1u);
    EXPECT_EQ(recorder->bindings[1].offset, 0u);
    EXPECT_EQ(recorder->bindings[1].stride, 36u);
    CGfxVertexBuffer* instances = recorder->bindings[1].buffer;
    ASSERT_NE(instances, nullptr);

    const std::vector<uint8_t>& memory = recorder->memories[instances];
    const float expected[8] = {10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(std::memcmp(memory.data(), expected, sizeof(expected)), 0);
    // B, G, R, A in memory: 1.01 stays 255 and -0.01 is 0.
    const uint8_t color[4] = {255, 127, 255, 0};
    // The colour follows the eight floats, hence byte 32.
    EXPECT_EQ(std::memcmp(memory.data() + 32, color, 4), 0);

    const std::vector<float> widget =
        recorder->Floats(recorder->boundConstantBuffers[g_namedConstantBufferVlmGuiWidgetConstants]);
    // Colour and offset shared by a whole draw. A plain quad needs the neutral values, white and
    // (0, 0), or it would inherit those of a text drawn before it.
    EXPECT_EQ(widget, (std::vector<float>{1, 1, 1, 1, 0, 0}));

    ASSERT_EQ(recorder->draws.size(), 1u);
    const CGuiRecordingRenderContext::SDraw& draw = recorder->draws[0];
    // Six indices are the two triangles of one quad; the number of quads goes into the instance
    // count.
    EXPECT_EQ(draw.indices, 6u);
    EXPECT_EQ(draw.instances, 1u);
    EXPECT_EQ(draw.firstIndex, 0u);
    EXPECT_EQ(draw.baseVertex, 0);
    // The first instance stays 0 even when the record lies further back in the ring, because the
    // offset of the buffer binding selects the record.
    EXPECT_EQ(draw.firstInstance, 0u);
    EXPECT_EQ(drawer->GetRingOffset(), 36u);
}

TEST_F(GuiDrawTest, BeginWritesTheScreenSizeAndEmptiesTheTextureSlots)
{
    CVlmPtr<CGfxTexture> texture = new CGfxNullTexture(nullptr, {});
    // Both start as the opposite of what is expected, so the test cannot pass if the code on the
    // render thread never ran.
    bool changed[2] = {false, true};
    OnRenderThread(
        [&]
        {
            CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
            // Puts a texture straight into one of the gui slots, as earlier rendering could have
            // left it. The first BindTextures has to clear it and report a change; the second
            // finds nothing left to do and returns false.
            context->m_textures[g_namedTextureVlmTexture + 3] = texture.Get();
            changed[0] = drawer->BindTextures();
            changed[1] = drawer->BindTextures();
            EXPECT_EQ(context->m_textures[g_namedTextureVlmTexture + 3], nullptr);
        });
    EXPECT_TRUE(changed[0]);
    EXPECT_FALSE(changed[1]);
    DrawFrame([&] { drawer->DrawQuad(drawer->GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0); });
    const std::vector<float> screen =
        recorder->Floats(recorder->boundConstantBuffers[g_namedConstantBufferVlmGuiConstants]);
    EXPECT_EQ(screen, (std::vector<float>{640, 480}));
}

TEST_F(GuiDrawTest, LinesOutlinesAndMirroredQuads)
{
    DrawFrame(
        [&]
        {
            // The line's four numbers go through the same record as a quad. The third stays 3 and
            // is not turned into the difference 3 - 1 = 2.
            drawer->DrawLine(drawer->GetDefaultEffect(), {1, 2, 3, 4}, kWholeTexture, kWhite);
            drawer->DrawRectOutline({5, 6, 7, 8}, kWhite);
        });
    ASSERT_EQ(recorder->draws.size(), 2u);
    EXPECT_EQ(recorder->draws[0].indices, 2u);
    // An outline is four edges of two indices each in the line list, so it is still one draw of
    // one record.
    EXPECT_EQ(recorder->draws[1].indices, 8u);
    EXPECT_EQ(recorder->topology, GFX_TOPOLOGY_LINE_LIST);
    // Kept for the mirrored frames below as well, which write their records into the same buffer.
    CGfxVertexBuffer* instances = recorder->bindings[1].buffer;
    const SVlmGuiQuadInstance line = recorder->InstanceAt(instances, 0);
    EXPECT_EQ(line.rect[2], 3.0f);
    // The outline is the second upload of the frame, so its record starts 36 bytes in, right
    // behind the line's.
    const SVlmGuiQuadInstance outline = recorder->InstanceAt(instances, 36);
    EXPECT_EQ(outline.rect[0], 5.0f);
    for (float value : outline.texRect)
        EXPECT_EQ(value, 0.0f);

    // Mirroring moves the origin to the opposite edge and negates the extent. Bit 1 does it in x:
    // 10 + 30 = 40 with width -30. Bit 2 does it in y: 20 + 40 = 60 with height -40. The value 3
    // does both. The covered area stays the same.
    const struct
    {
        uint32_t mirror;
        float rect[4];
    } cases[] = {{1, {40, 20, -30, 40}}, {2, {10, 60, 30, -40}}, {3, {40, 60, -30, -40}}};
    for (const auto& c : cases)
    {
        DrawFrame(
            [&] {
                drawer->DrawQuad(drawer->GetDefaultEffect(), 10, 20, 30, 40, kWholeTexture, kWhite, c.mirror);
            });
        // Offset 0 is right for each of the three frames because a new frame starts its ring from
        // the beginning.
        const SVlmGuiQuadInstance quad = recorder->InstanceAt(instances, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(quad.rect[i], c.rect[i]) << "mirror " << c.mirror << " component " << i;
    }
}

TEST_F(GuiDrawTest, QuadsOfAFrameFollowEachOtherInTheRing)
{
    DrawFrame(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                drawer->DrawQuad(drawer->GetDefaultEffect(), float(i), 0, 1, 1, kWholeTexture, kWhite, 0);
        });
    ASSERT_EQ(recorder->maps.size(), 3u);
    // The first upload of a frame discards the old contents. Those after it must not, since the
    // draws already issued in this frame still read their records; they promise not to overwrite
    // and append behind them.
    const EGfxMapMode modes[3] = {GFX_MAP_WRITE_DISCARD, GFX_MAP_WRITE_NO_OVERWRITE,
                                  GFX_MAP_WRITE_NO_OVERWRITE};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(recorder->maps[i].offset, 36u * i);
        EXPECT_EQ(recorder->maps[i].mode, modes[i]);
        EXPECT_EQ(recorder->draws[i].instanceOffset, 36u * i);
        // The x of a quad is its index, so a record written to the wrong place shows up here.
        EXPECT_EQ(recorder->InstanceAt(recorder->bindings[1].buffer, 36 * i).rect[0], float(i));
    }
    // Three records of 36 bytes are 108 bytes; the statistics count the mapped ranges, not the
    // size of the buffer.
    EXPECT_EQ(CGfxMasterContext::Get()->GetRenderContext()->GetStatistics().mappedBytes, 108u);
}

TEST_F(GuiDrawTest, AnUploadReachingTheRingsEndStartsAgainAtZero)
{
    // The buffer holds 1048576 bytes and an upload has to end before its last byte. After 1048539
    // bytes a record ends at 1048575 and is appended. After 1048540 it would end exactly at
    // 1048576, which already starts again at zero, as does the last case where it plainly does not
    // fit.
    const struct
    {
        uint32_t before;
        uint32_t offset;
        EGfxMapMode mode;
    } cases[] = {
        {kGuiInstanceBufferBytes - 37, kGuiInstanceBufferBytes - 37, GFX_MAP_WRITE_NO_OVERWRITE},
        {kGuiInstanceBufferBytes - 36, 0, GFX_MAP_WRITE_DISCARD},
        {kGuiInstanceBufferBytes - 10, 0, GFX_MAP_WRITE_DISCARD},
    };
    std::vector<uint8_t> filler(kGuiInstanceBufferBytes, 0);
    for (const auto& c : cases)
    {
        SVlmGuiVertexAllocation allocation;
        DrawFrame(
            [&]
            {
                // One upload of the chosen size moves the ring to the position under test. The
                // offset is not rounded up, so the odd position 1048539 is used as it is.
                drawer->AllocateVertexData(allocation, CGfxRenderContext::GetThreadRenderContext(),
                                           filler.data(), c.before);
                drawer->DrawQuad(drawer->GetDefaultEffect(), 7, 0, 1, 1, kWholeTexture, kWhite, 0);
            });
        EXPECT_EQ(allocation.byteOffset, 0u);
        EXPECT_EQ(allocation.byteSize, c.before);
        // Two maps in each round, the filler and the quad, so maps[1] and draws[0] both belong to
        // the quad.
        ASSERT_EQ(recorder->maps.size(), 2u);
        EXPECT_EQ(recorder->maps[1].offset, c.offset) << c.before;
        EXPECT_EQ(recorder->maps[1].mode, c.mode) << c.before;
        // The quad is bound where it was written, also after the wrap.
        EXPECT_EQ(recorder->draws[0].instanceOffset, c.offset) << c.before;
        EXPECT_EQ(recorder->InstanceAt(allocation.buffer.Get(), c.offset).rect[0], 7.0f);
        // After a wrap the ring goes on behind the new record, at 36, and not at its former
        // position.
        EXPECT_EQ(drawer->GetRingOffset(), c.offset + 36);
    }
}

TEST_F(GuiDrawTest, WithoutTheRingEveryUploadDiscardsAndWritesAtZero)
{
    // With the ring off, both quads share offset 0. That works because a discard hands out fresh
    // memory, so the first draw keeps reading its own record.
    g_guiUseRingbuffer = false;
    DrawFrame(
        [&]
        {
            drawer->DrawQuad(drawer->GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0);
            drawer->DrawQuad(drawer->GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0);
        });
    // The flag is global. It is set back before the first ASSERT, which would leave the function
    // on failure and let the following tests run without the ring.
    g_guiUseRingbuffer = true;
    ASSERT_EQ(recorder->maps.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(recorder->maps[i].offset, 0u);
        EXPECT_EQ(recorder->maps[i].mode, GFX_MAP_WRITE_DISCARD);
        EXPECT_EQ(recorder->draws[i].instanceOffset, 0u);
    }
}

TEST_F(GuiDrawTest, VertexDataLargerThanTheBufferIsRefused)
{
    // One byte more than the buffer holds, 1048577, the number the message is expected to name.
    std::vector<uint8_t> data(kGuiInstanceBufferBytes + 1, 1);
    SVlmGuiVertexAllocation whole;
    SVlmGuiVertexAllocation tooLarge;
    DrawFrame(
        [&]
        {
            CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
            // The refused request leaves its allocation empty, with no buffer and a size of 0, and
            // is turned down before mapping: the single map counted below belongs to the second
            // request.
            drawer->AllocateVertexData(tooLarge, context, data.data(), kGuiInstanceBufferBytes + 1);
            // Exactly the whole buffer is still accepted. It reaches the end of the ring, but
            // starting again at zero leaves it where it already was.
            drawer->AllocateVertexData(whole, context, data.data(), kGuiInstanceBufferBytes);
        });
    EXPECT_FALSE(tooLarge.buffer);
    EXPECT_EQ(tooLarge.byteSize, 0u);
    EXPECT_TRUE(log.Contains(kErrorChannel, "Cannot place 1048577 bytes of gui vertex data"));
    ASSERT_EQ(recorder->maps.size(), 1u);
    EXPECT_EQ(whole.byteOffset, 0u);
    EXPECT_EQ(whole.byteSize, kGuiInstanceBufferBytes);
    EXPECT_TRUE(whole.buffer);
}

TEST_F(GuiDrawTest, AFailedMapStillDraws)
{
    // The refused map is still recorded as one attempt, and the draw follows it: a failed upload
    // costs the contents of the quad but does not stop the frame.
    recorder->refuseMaps = true;
    DrawFrame([&] { drawer->DrawQuad(drawer->GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0); });
    EXPECT_EQ(recorder->maps.size(), 1u);
    EXPECT_EQ(recorder->draws.size(), 1u);
}

// Adds the two arrays DrawText works on. A batch names a texture, an effect, its first quad and
// its number of quads; the quads of all batches lie in one array.
class GuiTextDrawTest : public GuiDrawTest
{
protected:
    // Gives each quad its index as x, so a record found in the buffer tells which quad it came
    // from. The array has to be resized first, as the loop assigns to existing elements.
    void Fill(int count)
    {
        quads.Resize(count);
        for (int i = 0; i < count; ++i)
            quads[i].x = float(i);
    }

    CVlmArray<SVlmTextBatch> batches;
    CVlmArray<SVlmTextQuad> quads;
};

TEST_F(GuiTextDrawTest, ARunLongerThanOneUploadIsDrawnInTwo)
{
    // A window is as many whole records as the buffer holds: 1048576 / 36 gives 29127, which take
    // 1048572 bytes. One quad more forces a second upload.
    Fill(kGuiInstanceWindow + 1);
    batches.Add({nullptr, drawer->GetTextEffect(), 0, quads.GetSize()});
    DrawFrame([&] { drawer->DrawText(batches, quads, {3, 4}, {0.25f, 0.5f, 0.75f, 1.0f}); });

    ASSERT_EQ(recorder->draws.size(), 2u);
    EXPECT_EQ(recorder->draws[0].instances, 29127u);
    EXPECT_EQ(recorder->draws[1].instances, 1u);
    ASSERT_EQ(recorder->maps.size(), 2u);
    EXPECT_EQ(recorder->maps[0].size, 29127u * 36);
    EXPECT_EQ(recorder->maps[1].size, 36u);
    // The second window does not fit behind the first and starts the ring again.
    EXPECT_EQ(recorder->draws[1].instanceOffset, 0u);
    CGfxVertexBuffer* instances = recorder->bindings.back().buffer;
    // The second upload overwrote the start of the buffer, so the record there is now the last
    // quad, number 29127. Its x does not include the text position 3.
    EXPECT_EQ(recorder->InstanceAt(instances, 0).rect[0], 29127.0f);
    const std::vector<float> widget =
        recorder->Floats(recorder->boundConstantBuffers[g_namedConstantBufferVlmGuiWidgetConstants]);
    // The colour and position of the text travel in the widget constants. The records stay as they
    // were formatted, and moving or tinting the text does not touch them.
    EXPECT_EQ(widget, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 3, 4}));
}

TEST_F(GuiTextDrawTest, RunsSwitchEffectsAndTexturesAndBindTheirOwnQuads)
{
    CVlmPtr<CGfxTexture> page = new CGfxNullTexture(nullptr, {});
    Fill(5);
    batches.Add({page, drawer->GetTextEffect(), 0, 2});
    batches.Add({nullptr, drawer->GetTextIconEffect(), 2, 3});
    DrawFrame(
        [&]
        {
            // Leaves another effect bound and the ring at 36, so the text has to switch effects
            // and append. Clearing the recorder then drops the calls of this quad.
            drawer->DrawQuad(drawer->GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0);
            recorder->Clear();
            drawer->DrawText(batches, quads, {0, 0}, kWhite);
        });
    ASSERT_EQ(recorder->draws.size(), 2u);
    EXPECT_EQ(recorder->draws[0].instances, 2u);
    EXPECT_EQ(recorder->draws[0].instanceOffset, 36u);
    EXPECT_EQ(recorder->draws[0].texture, page.Get());
    EXPECT_EQ(recorder->draws[1].instances, 3u);
    // The quad before the text takes one record and the first run two, so the second run starts at
    // 36 + 72 = 108.
    EXPECT_EQ(recorder->draws[1].instanceOffset, 36u + 2 * 36);
    // A run without a texture must take the previous run's page out of the slot again.
    EXPECT_EQ(recorder->draws[1].texture, nullptr);
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "ShaderState"), 2);
    // One quad and five text quads make six records, 216 bytes; the switch of run adds no gap.
    EXPECT_EQ(drawer->GetRingOffset(), 36u * 6);
}

TEST_F(GuiTextDrawTest, TextWithoutRunsOrQuadsDrawsNothing)
{
    // Quads without a batch first, then a batch without quads. Either way DrawText has to leave
    // before it touches any state or takes space in the ring.
    Fill(3);
    DrawFrame([&] { drawer->DrawText(batches, quads, {0, 0}, kWhite); });
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(drawer->GetRingOffset(), 0u);

    quads.Clear();
    batches.Add({nullptr, drawer->GetTextEffect(), 0, 3});
    DrawFrame([&] { drawer->DrawText(batches, quads, {0, 0}, kWhite); });
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(drawer->GetRingOffset(), 0u);
}

TEST_F(GuiTextDrawTest, ARunPastTheQuadsIsCutWithAMessage)
{
    Fill(3);
    // The run asks for quads 1 to 6, the end not included, but the array ends at 3. Quads 1 and 2
    // are still drawn and the rest is dropped.
    batches.Add({nullptr, drawer->GetTextEffect(), 1, 5});
    DrawFrame([&] { drawer->DrawText(batches, quads, {0, 0}, kWhite); });
    ASSERT_EQ(recorder->draws.size(), 1u);
    EXPECT_EQ(recorder->draws[0].instances, 2u);
    // Quad 1 sits one record behind the start of the text's quads, so cutting the run shortens it
    // at its end and does not move its start.
    EXPECT_EQ(recorder->draws[0].instanceOffset, 36u);
    EXPECT_TRUE(log.Contains(kErrorChannel, "Text batch of quads 1 to 6 lies outside the text's 3 quads"));
}

TEST_F(GuiDrawTest, ScissorSendsOnlyChanges)
{
    // Begin already selected the state without scissor.
    DrawFrame([&] { drawer->ClearScissor(); });
    EXPECT_TRUE(recorder->calls.empty());

    const SGfxScissorRect rect = {1, 2, 3, 4};
    DrawFrame(
        [&]
        {
            drawer->SetScissor(rect);
            // Setting the same rectangle again must send nothing, so the list below holds one
            // rasterizer state and one scissor call.
            drawer->SetScissor(rect);
        });
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"RasterizerState", "Scissor"}));
    // The scissor outlasts the body of the frame, and it is the next Begin that resets it.
    EXPECT_TRUE(drawer->IsScissorActive());
    EXPECT_EQ(recorder->scissor.width, 3);
    // Begin turned the scissor off again.
    DrawFrame([] {});
    EXPECT_FALSE(drawer->IsScissorActive());
}

TEST_F(GuiDrawTest, TexturedAndSpriteQuadsBindTheirSpriteConstants)
{
    uint8_t block[kGuiSpriteConstantsBytes];
    // Counting bytes make a shifted or shortened copy of the block visible in the comparison
    // below.
    for (uint32_t i = 0; i < kGuiSpriteConstantsBytes; ++i)
        block[i] = uint8_t(i);
    DrawFrame(
        [&] {
            drawer->DrawTexturedRect(drawer->GetTextureEffect(), {0, 0, 4, 4}, kWholeTexture, kWhite, 0);
        });
    CGfxConstantBuffer* defaults = recorder->boundConstantBuffers[g_namedConstantBufferVlmGuiSpriteConstants];
    ASSERT_NE(defaults, nullptr);

    DrawFrame(
        [&]
        {
            drawer->DrawSpriteRect(drawer->GetTextureEffect(), {0, 0, 4, 4},
                                   reinterpret_cast<const SVlmGuiSpriteConstants&>(block), kWhite, 1);
        });
    CGfxConstantBuffer* sprite = recorder->boundConstantBuffers[g_namedConstantBufferVlmGuiSpriteConstants];
    // Sprite constants go into another buffer than the defaults. Sharing one would leave the
    // sprite's values behind for the next plain textured quad.
    EXPECT_NE(sprite, defaults);
    EXPECT_EQ(recorder->constantBuffers[sprite], std::vector<uint8_t>(block, block + sizeof(block)));
    const SVlmGuiQuadInstance quad = recorder->InstanceAt(recorder->bindings[1].buffer, 0);
    // Mirror 1 moves the origin of the 4 wide quad from 0 to 4. DrawSpriteRect takes no texture
    // rectangle and records the whole texture.
    EXPECT_EQ(quad.rect[0], 4.0f);
    EXPECT_EQ(quad.texRect[2], 1.0f);
}

TEST_F(GuiDrawTest, DefaultEffectsComeFromTheGuiShaderAndReachTheFormatter)
{
    // Runs in step with the names below; an effect added to one list has to be added to the other
    // and to the loop's count.
    const CGfxEffect* effects[] = {drawer->GetDefaultEffect(),       drawer->GetTextureEffect(),
                                   drawer->GetTextEffect(),          drawer->GetTextIconEffect(),
                                   drawer->GetTextUnderlineEffect(), drawer->GetTextGlowEffect(),
                                   drawer->GetDebugEffect()};
    const char* names[] = {"VlmDefaultGUI",         "VlmDefaultGUITexture",       "VlmDefaultGUIText",
                           "VlmDefaultGUITextIcon", "VlmDefaultGUITextUnderline", "VlmDefaultGUITextGlow",
                           "VlmDefaultGUIDebug"};
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_NE(effects[i], nullptr) << names[i];
        EXPECT_EQ(effects[i]->m_properties.effect, names[i]);
        EXPECT_EQ(effects[i]->m_properties.shaderFile, "gfx/FX/vlmgui.shader");
        EXPECT_EQ(effects[i]->m_properties.inputLayout.GetSize(), kGuiVertexElementCount);
    }
    CVlmTextFormatter* formatter = drawer->GetTextFormatter();
    // The formatter has to hold the very same effect objects, since the runs it builds are drawn
    // with them.
    EXPECT_EQ(formatter->GetTextEffect(), drawer->GetTextEffect());
    EXPECT_EQ(formatter->GetTextIconEffect(), drawer->GetTextIconEffect());
    EXPECT_EQ(formatter->GetTextUnderlineEffect(), drawer->GetTextUnderlineEffect());
    EXPECT_EQ(formatter->GetTextGlowEffect(), drawer->GetTextGlowEffect());
    EXPECT_EQ(log.Count(kErrorChannel, ""), 0);
}

TEST_F(GuiDrawTest, EffectSetsAddTheSpriteAndFrameBlendDefines)
{
    CVlmArray<CString> defines;
    defines.Add("GIVEN");
    SVlmGuiEffects effects;
    // The effect name is put together from the name and the suffix, here VlmGuiDefaultDisabled.
    CVlmGuiDrawer::CreateEffects(effects, "gfx/FX/vlmgui.shader", "VlmGuiDefault", "Disabled", defines);
    ASSERT_TRUE(effects.defaultEffect && effects.spriteEffect && effects.frameBlendEffect);
    EXPECT_EQ(effects.defaultEffect->m_properties.effect, "VlmGuiDefaultDisabled");
    // The lists build on each other: the caller's defines come first, then the sprite limit, then
    // the sprite define, and the frame blend effect has both extra defines. The order is compared
    // too.
    const std::vector<std::string> a = {"GIVEN", "VLM_GUI_MAX_NUM_SPRITES 4"};
    std::vector<std::string> b = a;
    b.push_back("VLM_GUI_SPRITE_EFFECT");
    std::vector<std::string> c = b;
    c.push_back("VLM_GUI_FRAME_BLEND_EFFECT");
    const auto list = [](const CGfxEffect* effect)
    {
        return std::vector<std::string>(effect->m_properties.defines.begin(),
                                        effect->m_properties.defines.end());
    };
    EXPECT_EQ(list(effects.defaultEffect.Get()), a);
    EXPECT_EQ(list(effects.spriteEffect.Get()), b);
    EXPECT_EQ(list(effects.frameBlendEffect.Get()), c);

    // A copy refers to the same effects and creates none.
    SVlmGuiEffects copy = effects;
    EXPECT_EQ(copy.spriteEffect, effects.spriteEffect);
    SVlmGuiEffects moved = std::move(copy);
    // Reading the source after the move is intended: it has to have given up its references.
    EXPECT_FALSE(copy.defaultEffect);
    EXPECT_EQ(moved.frameBlendEffect, effects.frameBlendEffect);

    // The set is already filled. A failed creation has to empty all three members and not leave
    // the former effects in place, and it logs one message for each kind.
    CVlmGuiDrawer::CreateEffects(effects, "gfx/FX/vlmgui.shader", "NoSuchEffect", "", {});
    EXPECT_FALSE(effects.defaultEffect || effects.spriteEffect || effects.frameBlendEffect);
    for (const char* kind : {"default", "sprite", "frame blend"})
        EXPECT_TRUE(log.Contains(kErrorChannel, (std::string("Failed creating ") + kind +
                                                 " effect 'gfx/FX/vlmgui.shader:NoSuchEffect' for gui")
                                                    .c_str()))
            << kind;
}

TEST_F(GuiDrawTest, MissingEffectsAreLoggedAndReported)
{
    // The cached effects go with the drawer that holds them.
    delete drawer;
    // Deleting a null pointer does nothing, so a later delete of this member stays harmless.
    drawer = nullptr;
    OnRenderThread([] { CGfxMasterContext::Get()->EndFrame(); });
    // Set only after the old drawer is gone; an effect still held from before could be handed out
    // without creating a shader state.
    backEnd.refuseShaderStates = true;
    CVlmGuiDrawer other(nullptr);
    EXPECT_FALSE(other.CreateDefaultEffects());
    EXPECT_TRUE(log.Contains(kErrorChannel, "Failed creating effect 'VlmDefaultGUIText' for gui"));
    EXPECT_EQ(other.GetTextEffect(), nullptr);
    // The formatter exists even though its effects could not be created, so callers can use the
    // pointer after a failed start.
    EXPECT_NE(other.GetTextFormatter(), nullptr);
    // The buffers are there and it still draws.
    OnRenderThread(
        [&]
        {
            other.Begin(10, 10);
            // Drops what Begin sent, so the one draw counted below is the quad's.
            recorder->Clear();
            other.DrawQuad(other.GetDefaultEffect(), 0, 0, 1, 1, kWholeTexture, kWhite, 0);
        });
    EXPECT_EQ(recorder->draws.size(), 1u);
}

} // namespace

// The frame digest a presenter compares with the frame last shown.
TEST_F(GuiDrawTest, TheFrameDigestTellsEqualFramesAndDistrustsWorkItDidNotSee)
{
    CGfxEffect* effect = drawer->GetDefaultEffect();
    struct SFrame
    {
        bool known = false;
        uint64_t digest = 0;
    };
    enum EForeign
    {
        NO_FOREIGN_WORK,
        FOREIGN_DRAW_INSIDE,
        FOREIGN_DRAW_BEFORE,
    };
    // Draws one frame of two quads and returns its digest. Colour and scissor vary what the drawer
    // itself sends, and foreign decides where a draw goes past it on the same context.
    const auto frame = [&](const CColor& color, bool scissor, EForeign foreign)
    {
        SFrame result;
        OnRenderThread(
            [&]
            {
                CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
                if (foreign == FOREIGN_DRAW_BEFORE)
                    context->DrawIndexedInstanced(6, 1, 0, 0, 0);
                drawer->Begin(640.0f, 480.0f);
                if (scissor)
                    drawer->SetScissor({0, 0, 20, 20});
                drawer->DrawQuad(effect, 10, 20, 30, 40, kWholeTexture, color, 0);
                if (foreign == FOREIGN_DRAW_INSIDE)
                    context->DrawIndexedInstanced(6, 1, 0, 0, 0);
                drawer->DrawQuad(effect, 50, 20, 30, 40, kWholeTexture, kWhite, 0);
                // Read after the last quad, while the frame is still current on the render thread,
                // so it covers both quads.
                result.known = drawer->GetFrameDigest(result.digest);
            });
        return result;
    };
    const CColor red = {1.0f, 0.0f, 0.0f, 1.0f};
    // The result of this frame is not used. The reference is the next one, which directly follows
    // a frame made by the drawer alone.
    frame(kWhite, false, NO_FOREIGN_WORK);
    const SFrame first = frame(kWhite, false, NO_FOREIGN_WORK);
    ASSERT_TRUE(first.known);

    // The order matters, since a frame is also judged by what happened since the one before it.
    // The fifth row follows the foreign draw of the fourth and shows that the doubt ends with that
    // frame. In rows that are not known the last column is not looked at.
    const struct
    {
        const char* what;
        CColor color;
        bool scissor;
        EForeign foreign;
        bool known;
        bool same;
    } cases[] = {
        {"the same frame again", kWhite, false, NO_FOREIGN_WORK, true, true},
        {"another colour", red, false, NO_FOREIGN_WORK, true, false},
        {"a scissor", kWhite, true, NO_FOREIGN_WORK, true, false},
        {"a draw the drawer did not make", kWhite, false, FOREIGN_DRAW_INSIDE, false, false},
        {"the same frame after that", kWhite, false, NO_FOREIGN_WORK, true, true},
        {"a draw by others since the last frame", kWhite, false, FOREIGN_DRAW_BEFORE, false, false},
    };
    for (const auto& c : cases)
    {
        const SFrame next = frame(c.color, c.scissor, c.foreign);
        EXPECT_EQ(next.known, c.known) << c.what;
        // Without a known result the digest carries no meaning, so it is compared only here.
        if (c.known)
        {
            EXPECT_EQ(next.digest == first.digest, c.same) << c.what;
        }
    }
}
