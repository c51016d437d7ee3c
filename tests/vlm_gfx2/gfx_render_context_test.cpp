/*
 * Drives a render context over a back end that records the calls reaching it, and compares the
 * recorded names. The context remembers the state last set and drops repeats, while constant
 * buffers, textures, samplers and buffer textures are gathered in tables that a draw sends if they
 * changed. Taking the recorder's list also empties it, so an expectation covers just the calls
 * since the previous take. The fixture empties it once after start-up for the same reason.
 */
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "vlm_gfx2/gfx_named_index.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Calls = std::vector<std::string>;

// The fixture owns the gfx system; the gfx, context and recorder pointers are borrowed from it and
// are valid for as long as it lives.
class GfxRenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.created);
        gfx = system.Gfx();
        context = gfx->GetRenderContext();
        recorder = system.backEnd.recorder;
        // Drops the calls made while the system came up, so that a test sees its own calls from
        // the first one on.
        recorder->Take();
    }

    // An effect with every state and one sampler and texture in the pixel stage.
    CVlmPtr<CGfxEffect> MakeEffect()
    {
        CVlmPtr<CGfxEffect> effect(new CGfxEffect);
        SGfxBlendStateProperties blend;
        blend.renderTargets[0].blendEnabled = true;
        effect->m_blendState = gfx->GetBlendState(blend);
        SGfxDepthStencilStateProperties depth;
        depth.depthWrite = false;
        effect->m_depthStencilState = gfx->GetDepthStencilState(depth);
        SGfxRasterizerStateProperties raster;
        raster.cullMode = GFX_CULL_NONE;
        effect->m_rasterizerState = gfx->GetRasterizerState(raster);
        // A bare shader state is enough here, because the tests look for the forwarded call and
        // not for what the shaders do.
        effect->m_shaderState = new CGfxShaderState;
        CGfxEffect::SSampler sampler;
        // Slot 3 is the one later tests look up in the context's table; the compute test uses slot
        // 5, so the two stages can be told apart.
        sampler.index = 3;
        sampler.sampler = gfx->GetSampler(SGfxSamplerProperties());
        effect->m_samplers[GFX_SHADER_STAGE_PIXEL].Add(sampler);
        return effect;
    }

    CGfxSystemFixture system;
    CGfxMasterContext* gfx = nullptr;
    CGfxRenderContext* context = nullptr;
    CRecordingRenderContext* recorder = nullptr;
};

// Setting the same state twice must reach the back end once. ResetState then forgets what was sent
// without sending anything itself, so the same value must be forwarded again afterwards.
TEST_F(GfxRenderContextTest, AnUnchangedStateIsForwardedOnceAndAgainAfterAReset)
{
    SGfxBlendStateProperties blendProperties;
    blendProperties.alphaToCoverage = true;
    CVlmPtr<CGfxBlendState> blend = gfx->GetBlendState(blendProperties);
    CVlmPtr<CGfxRenderTarget> target = gfx->CreateRenderTargetWithBuffer(
        SGfxPixelBufferProperties(4, 4, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageRenderTarget),
        SGfxRenderTargetView());
    CVlmPtr<CGfxIndexBuffer> indices =
        gfx->CreateIndexBuffer(SGfxIndexBufferProperties{64, 0, 0, 0}, nullptr, 0);
    const float factor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    CGfxRenderTarget* targets[1] = {target.Get()};

    struct Case
    {
        // The exact text the recorder writes, which for some calls carries an argument, such as
        // the count of 1 in the render target case.
        const char* forwarded;
        std::function<void()> set;
    };
    // The null states matter here: after a reset a null must still be forwarded, so the reset
    // cannot simply record null as the current state.
    const Case cases[] = {
        {"SetBlendState", [&] { context->SetBlendState(blend.Get(), factor); }},
        {"SetBlendState", [&] { context->SetBlendState(nullptr, factor); }},
        {"SetDepthStencilState", [&] { context->SetDepthStencilState(nullptr, 3); }},
        {"SetRasterizerState", [&] { context->SetRasterizerState(nullptr); }},
        {"SetPrimitiveTopology 5", [&] { context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0); }},
        {"SetIndexBuffer", [&] { context->SetIndexBuffer(indices.Get(), 16); }},
        {"SetViewports",
         [&] {
             context->SetViewport(SGfxViewport{0, 0, 640, 480, 0, 1});
         }},
        {"SetScissorRects",
         [&] {
             context->SetScissorRect(SGfxScissorRect{1, 2, 3, 4});
         }},
        {"SetRenderTargets 1", [&] { context->SetRenderTargets(targets, 1, nullptr); }},
    };
    // The context is shared by the cases, so each starts from what the one before left set. That
    // is why the null blend state counts as a change from the blend state set just before it.
    for (const Case& c : cases)
    {
        c.set();
        c.set();
        EXPECT_EQ(recorder->Take(), Calls{c.forwarded}) << c.forwarded;
        context->ResetState();
        EXPECT_TRUE(recorder->Take().empty()) << "a reset sends nothing";
        c.set();
        EXPECT_EQ(recorder->Take(), Calls{c.forwarded}) << c.forwarded << " after the reset";
    }
}

TEST_F(GfxRenderContextTest, StateCallsAreCountedEvenWhenNotForwarded)
{
    // Measured as a difference, so calls counted before the test body do not matter.
    const uint32_t before = context->GetStatistics().stateCalls;
    context->SetRasterizerState(nullptr);
    context->SetRasterizerState(nullptr);
    EXPECT_EQ(context->GetStatistics().stateCalls, before + 2);
}

TEST_F(GfxRenderContextTest, ViewportsCompareBitForBit)
{
    context->SetViewport(SGfxViewport{0, 0, 10, 10, 0, 1});
    // Minus zero equals zero as a float but differs in the sign bit. Comparing the fields with ==
    // would drop this second call.
    context->SetViewport(SGfxViewport{-0.0f, 0, 10, 10, 0, 1});
    EXPECT_EQ(recorder->Take(), (Calls{"SetViewports", "SetViewports"}));
}

// Setting an effect again compares its states with the current ones and sends just those that
// differ, even though the effect itself is unchanged.
TEST_F(GfxRenderContextTest, TheSameEffectReappliesOnlyWhatWasSetOverIt)
{
    CVlmPtr<CGfxEffect> effect = MakeEffect();
    context->SetEffect(effect.Get(), kGfxEffectAll);
    EXPECT_EQ(recorder->Take(),
              (Calls{"SetShaderState", "SetBlendState", "SetDepthStencilState", "SetRasterizerState"}));
    context->SetEffect(effect.Get(), kGfxEffectAll);
    EXPECT_TRUE(recorder->Take().empty());

    const float one[4] = {1, 1, 1, 1};
    context->SetBlendState(nullptr, one);
    context->SetEffect(effect.Get(), kGfxEffectAll);
    // The first call is the null state set over the effect, the second is the effect putting its
    // own blend state back. The other three states were not touched and are not sent.
    EXPECT_EQ(recorder->Take(), (Calls{"SetBlendState", "SetBlendState"}));
}

// The effect still carries blend, depth and rasterizer states and a pixel sampler in slot 3. The
// compute flag alone must keep those out and bind the sampler of the compute stage in slot 5.
TEST_F(GfxRenderContextTest, AComputeEffectSetsNoFixedFunctionStateAndBindsItsOwnStage)
{
    CVlmPtr<CGfxEffect> effect = MakeEffect();
    effect->m_properties.compute = true;
    CGfxEffect::SSampler computeSampler;
    computeSampler.index = 5;
    computeSampler.sampler = effect->m_samplers[GFX_SHADER_STAGE_PIXEL][0].sampler;
    effect->m_samplers[GFX_SHADER_STAGE_COMPUTE].Add(computeSampler);
    context->SetEffect(effect.Get(), kGfxEffectAll);
    EXPECT_EQ(recorder->Take(), Calls{"SetShaderState"});
    // SetEffect has just filled the context's table at this point; no sampler call has reached the
    // back end yet.
    EXPECT_EQ(context->m_samplers[5], computeSampler.sampler.Get());
    EXPECT_EQ(context->m_samplers[3], nullptr);
}

TEST_F(GfxRenderContextTest, DrawsSendTheChangedTablesOnceAndNothingWithoutAnEffect)
{
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);
    recorder->Take();
    context->Draw(6, 0);
    // Without an effect the draw itself still goes out, but no table does. The tables stay dirty,
    // so the first draw with an effect sends them.
    EXPECT_EQ(recorder->Take(), Calls{"Draw"});
    EXPECT_EQ(context->GetDirtyTables(), kGfxDirtyAll);

    CVlmPtr<CGfxEffect> effect = MakeEffect();
    context->SetEffect(effect.Get(), kGfxEffectAll);
    EXPECT_EQ(context->m_samplers[3], effect->m_samplers[GFX_SHADER_STAGE_PIXEL][0].sampler.Get());
    recorder->Take();
    context->Draw(6, 0);
    EXPECT_EQ(recorder->Take(), (Calls{"SetConstantBuffers", "SetTexturesAndSamplers ts", "SetBufferTextures",
                                       "SetRWBufferTextures", "Draw"}));
    context->Draw(6, 0);
    EXPECT_EQ(recorder->Take(), Calls{"Draw"});

    const uint32_t data[4] = {1, 2, 3, 4};
    // New data in slot 2 puts another buffer into the constant buffer table, so the next draw
    // sends that table and leaves the others alone.
    context->SetConstantData(data, sizeof(data), 2);
    recorder->Take();
    context->Draw(3, 0);
    EXPECT_EQ(recorder->Take(), (Calls{"SetConstantBuffers", "Draw"}));
    // The three draws of 6 vertices give 2 triangles each and the draw of 3 gives 1, so 7 in 4
    // calls. The draw without an effect is counted too.
    EXPECT_EQ(context->GetStatistics().primitives, 7u);
    EXPECT_EQ(context->GetStatistics().drawCalls, 4u);
}

// Buffers are reused by slot and size together. Going from 64 bytes to 32 and back in slot 0 must
// find the first buffer again instead of making a third.
TEST_F(GfxRenderContextTest, ConstantDataKeepsOneBufferPerSlotAndSize)
{
    const unsigned char data[64] = {};
    context->SetConstantData(data, 64, 0);
    CGfxConstantBuffer* first = recorder->lastUpdated;
    ASSERT_NE(first, nullptr);
    context->SetConstantData(data, 64, 0);
    EXPECT_EQ(recorder->lastUpdated, first);
    context->SetConstantData(data, 32, 0);
    EXPECT_NE(recorder->lastUpdated, first);
    context->SetConstantData(data, 64, 0);
    EXPECT_EQ(recorder->lastUpdated, first);
    // One buffer of 64 bytes and one of 32, both for slot 0.
    EXPECT_EQ(system.backEnd.constantBuffers.load(), 2);
    EXPECT_EQ(context->m_constantBuffers[g_namedConstantBufferVlmConstantBuffer], first);

    // Another slot of the same size needs a buffer of its own; later frames reuse both.
    context->SetConstantData(data, 64, 1);
    context->SetConstantData(data, 64, 0);
    context->SetConstantData(data, 64, 1);
    // The third buffer is the one of 64 bytes for slot 1; switching back and forth between the
    // slots afterwards makes no more.
    EXPECT_EQ(system.backEnd.constantBuffers.load(), 3);
}

TEST_F(GfxRenderContextTest, BindingSlotsStayInsideTheirTable)
{
    CGfxBufferTexture* table[kGfxBufferTextureSlots] = {};
    // Made-up addresses that are never dereferenced here; they just have to differ from each other
    // and from null.
    CGfxBufferTexture* values[4] = {
        reinterpret_cast<CGfxBufferTexture*>(0x10), reinterpret_cast<CGfxBufferTexture*>(0x20),
        reinterpret_cast<CGfxBufferTexture*>(0x30), reinterpret_cast<CGfxBufferTexture*>(0x40)};
    // Base 8 plus offset 6 starts at slot 14, so four values would run on to slot 17. The values
    // that land in slots 14 and 15 are kept and the call reports a change.
    EXPECT_TRUE(CGfxRenderContext::SetBindingSlots(table, 8, 6, values, 4));
    EXPECT_EQ(table[14], values[0]);
    EXPECT_EQ(table[15], values[1]);
    // The result tells whether the table changed: writing the same two values again gives false,
    // as do a base of -1, which is what a failed name lookup returns, and a count of zero.
    EXPECT_FALSE(CGfxRenderContext::SetBindingSlots(table, 8, 6, values, 2));
    EXPECT_FALSE(CGfxRenderContext::SetBindingSlots(table, -1, 0, values, 4));
    EXPECT_FALSE(CGfxRenderContext::SetBindingSlots(table, 0, 0, values, 0));
}

TEST(GfxPrimitiveCountTest, CountsByTopology)
{
    struct Case
    {
        EGfxTopology topology;
        uint32_t count;
        uint32_t primitives;
    };
    // Lists divide, so 12 vertices make 4 triangles or 6 lines. Strips subtract, giving 10
    // triangles or 11 lines, and other topologies, even unknown values, return the count itself.
    // The short counts guard the unsigned subtraction: a triangle strip of 1 vertex must give 0
    // and not wrap around.
    const Case cases[] = {
        {GFX_TOPOLOGY_TRIANGLE_LIST, 12, 4}, {GFX_TOPOLOGY_TRIANGLE_STRIP, 12, 10},
        {GFX_TOPOLOGY_LINE_LIST, 12, 6},     {GFX_TOPOLOGY_LINE_STRIP, 12, 11},
        {GFX_TOPOLOGY_POINT_LIST, 12, 12},   {GFX_TOPOLOGY_PATCH_LIST, 12, 12},
        {GFX_TOPOLOGY_NONE, 12, 12},         {static_cast<EGfxTopology>(42), 12, 12},
        {GFX_TOPOLOGY_TRIANGLE_LIST, 2, 0},  {GFX_TOPOLOGY_TRIANGLE_STRIP, 1, 0},
        {GFX_TOPOLOGY_LINE_STRIP, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGfxRenderContext::GetPrimitiveCount(c.topology, c.count), c.primitives)
            << c.topology << " " << c.count;
}

} // namespace
