/*
 * Checks the OpenGL render context against the driver itself: each test makes resources on the
 * calling thread, then runs a function on the render thread and compares what the context reports
 * with what GL queries and texture read-backs return. The device call counter shows when a
 * repeated state or draw is filtered out, and the GL queries show that the filter still agrees
 * with the real state. Work handed to the render thread is waited for, so it may use the test's
 * locals by reference. Tests that change GL directly, or leave their own objects bound, put that
 * back before they end.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_render_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_swap_chain.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <chrono>
#include <cstring>
#include <functional>

namespace
{

// The query must be one that yields a single integer, as there is room for only one. It needs a
// current GL context, so it is called from inside OnRenderThread.
GLint GetInteger(GLenum query)
{
    GLint value = 0;
    glGetIntegerv(query, &value);
    return value;
}

class Gl4FrameTest : public Gl4SwapChainTest
{
protected:
    // Runs the function on the render thread with its GL render context and waits.
    void OnRenderThread(const std::function<void(CGfxGL4RenderContext&)>& function)
    {
        // Waiting is what makes the captures by reference valid: the function and the locals it
        // uses outlive the task. A fatal assertion inside the function leaves only that function,
        // and the test goes on after the call.
        PostRenderContextTask([&](CGfxRenderContext* context)
                              { function(*static_cast<CGfxGL4RenderContext*>(context->GetBackEnd())); })
            ->Wait();
    }

    // Builds the pixel buffer first and the texture over it, with no initial data. The local
    // pointer to the pixel buffer ends here; tests reach the buffer again through the texture's
    // GetPixelBuffer.
    CVlmPtr<CGfxTexture> MakeTexture(uint32_t width, uint32_t height, uint32_t usage, uint32_t access = 0)
    {
        SGfxPixelBufferProperties properties =
            MakeTextureProperties(width, height, GFX_FORMAT_R8G8B8A8_UNORM);
        properties.usage = usage;
        properties.access = access;
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, properties, nullptr, 0);
        CVlmPtr<CGfxTexture> texture;
        m_master->CreateTexture(texture, pixelBuffer.Get(), SGfxTextureView());
        return texture;
    }
};

TEST_F(Gl4FrameTest, ASwapChainOfFormatZeroRendersIntoAnRgba8Image)
{
    CGfxGL4RenderTarget* backBuffer = static_cast<CGfxGL4RenderTarget*>(m_swapChain->GetBackBuffer());
    // Fatal, because the next line goes through the pointer.
    ASSERT_NE(backBuffer, nullptr);
    const SGfxPixelBufferProperties& image = backBuffer->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(image.format, GFX_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(image.width, uint32_t(kGl4TestWindowWidth));
    EXPECT_EQ(image.height, uint32_t(kGl4TestWindowHeight));
    EXPECT_NE(static_cast<CGfxGL4SwapChain*>(m_swapChain.Get())->GetTexture(), nullptr);
    // The current context is a property of the thread, so the comparison has to be made on the
    // render thread.
    OnRenderThread(
        [&](CGfxGL4RenderContext&) {
            EXPECT_EQ(GetCurrentGLContext(), static_cast<CGfxGL4SwapChain*>(m_swapChain.Get())->GetContext());
        });
}

TEST_F(Gl4FrameTest, AStateSetTwiceCostsNothingAndTheSwapChainForcesTheDefaults)
{
    SGfxBlendStateProperties blend;
    blend.renderTargets[0].blendEnabled = true;
    blend.renderTargets[0].sourceColor = GFX_BLEND_SRC_ALPHA;
    blend.renderTargets[0].destinationColor = GFX_BLEND_INV_SRC_ALPHA;
    SGfxRasterizerStateProperties raster;
    raster.scissor = true;
    raster.cullMode = GFX_CULL_NONE;
    CVlmPtr<CGfxBlendState> blendState = m_gfx->GetBlendState(blend);
    CVlmPtr<CGfxRasterizerState> rasterState = m_gfx->GetRasterizerState(raster);
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            // Chosen to differ from the 1.0 checked further down, so that the later read shows the
            // factor was really overwritten.
            const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            context.SetBlendState(blendState.Get(), factor, 0xffffffffu);
            context.SetRasterizerState(rasterState.Get());
            // Taken after the first setting, so any call made by the identical second one would
            // show as a difference.
            const uint32_t before = context.m_statistics.deviceCalls;
            context.SetBlendState(blendState.Get(), factor, 0xffffffffu);
            context.SetRasterizerState(rasterState.Get());
            EXPECT_EQ(context.m_statistics.deviceCalls, before);
            // Asked of the driver, not of the context, to show that the skipped calls left the
            // right state in place.
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

            // A stray state is overwritten by the defaults when a swap chain becomes current.
            context.SetCurrentSwapChain(m_swapChain.Get());
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
            EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
            EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_FALSE(glIsEnabled(GL_SAMPLE_MASK));
            GLfloat color[4] = {};
            glGetFloatv(GL_BLEND_COLOR, color);
            EXPECT_EQ(color[0], 1.0f);
            // Forcing the defaults must also update what the context remembers. Setting the
            // default blend state with a null factor then has to match and cost no call; if only
            // GL had been changed, the count would rise here.
            const uint32_t forced = context.m_statistics.deviceCalls;
            context.SetBlendState(m_master->GetDefaultBlendState(), nullptr, 0xffffffffu);
            EXPECT_EQ(context.m_statistics.deviceCalls, forced);
        });
}

TEST_F(Gl4FrameTest, AClearWritesAllChannelsThroughAPartialMaskAndTheScissor)
{
    SGfxBlendStateProperties blend;
    blend.renderTargets[0].writeMask = kGfxWriteMaskRed;
    SGfxRasterizerStateProperties raster;
    raster.scissor = true;
    CVlmPtr<CGfxBlendState> blendState = m_gfx->GetBlendState(blend);
    CVlmPtr<CGfxRasterizerState> rasterState = m_gfx->GetRasterizerState(raster);
    CVlmPtr<CGfxTexture> texture = MakeTexture(4, 4, kGfxUsageShaderResource | kGfxUsageRenderTarget);
    CVlmPtr<CGfxRenderTarget> target;
    // The target is made over the texture's own pixel buffer, so reading the texture shows what
    // the clear wrote.
    m_master->CreateRenderTarget(target, static_cast<CGfxGL4Texture*>(texture.Get())->GetPixelBuffer(),
                                 SGfxRenderTargetView());
    ASSERT_TRUE(target);
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            // GL applies both the colour mask and the scissor to clears. With these two states
            // left in force, only the red channel of a single texel out of 16 would change.
            context.SetBlendState(blendState.Get(), nullptr, 0xffffffffu);
            context.SetRasterizerState(rasterState.Get());
            SGfxScissorRect scissor;
            scissor.width = scissor.height = 1;
            context.SetScissorRects(&scissor, 1);
            // Times 255 these give 51, 102, 153 and 204, four different values, so a swapped or
            // missing channel would be noticed.
            const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
            context.ClearRenderTarget(target.Get(), color);
            const std::vector<uint8_t> pixels = ReadTexturePixels(
                static_cast<CGfxGL4Texture*>(texture.Get())->GetPixelBuffer()->m_texture, 4, 4);
            // Texel i takes bytes i * 4 to i * 4 + 3; the last one, 15, takes bytes 60 to 63.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + i * 4, pixels.begin() + i * 4 + 4),
                          (std::vector<uint8_t>{51, 102, 153, 204}))
                    << i;
            // The clear must put back the mask and the scissor it lifted. The context would
            // otherwise skip a later setting of the same state while GL held something else.
            GLboolean mask[4] = {};
            glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
            EXPECT_TRUE(mask[0]);
            EXPECT_FALSE(mask[1] || mask[2] || mask[3]);
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        });
}

TEST_F(Gl4FrameTest, EmptySamplerSlotsBindTheDefaultTextureAndNoSampler)
{
    // A state filled by hand, without a program. Entry i of the slots belongs to entry i of the
    // units: unit 3 has slot -1, meaning no texture slot, and unit 4 reads slot 7.
    CVlmPtr<CGfxGL4ShaderState> state(new CGfxGL4ShaderState);
    state->m_samplerSlots.Add(-1);
    state->m_samplerUnits.Add(3);
    state->m_samplerSlots.Add(7);
    state->m_samplerUnits.Add(4);
    CVlmPtr<CGfxTexture> texture = MakeTexture(2, 2, kGfxUsageShaderResource);
    CGfxTexture* textures[kGfxTextureSlots] = {};
    CGfxSampler* samplers[kGfxSamplerSlots] = {};
    textures[7] = texture.Get();
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            context.SetTexturesAndSamplers(state.Get(), textures, true, samplers, true);
            // The binding queries answer for the active unit, so each unit is selected before it
            // is asked about.
            glActiveTexture(GL_TEXTURE3);
            EXPECT_EQ(
                GLuint(GetInteger(GL_TEXTURE_BINDING_2D)),
                static_cast<CGfxGL4Texture*>(m_master->GetDefaultTexture())->GetPixelBuffer()->m_texture);
            EXPECT_EQ(GetInteger(GL_SAMPLER_BINDING), 0);
            glActiveTexture(GL_TEXTURE4);
            EXPECT_EQ(GLuint(GetInteger(GL_TEXTURE_BINDING_2D)),
                      static_cast<CGfxGL4Texture*>(texture.Get())->GetPixelBuffer()->m_texture);
            // The unit was switched by direct GL calls, so GL's initial selection is put back for
            // whatever runs next.
            glActiveTexture(GL_TEXTURE0);
        });
}

TEST_F(Gl4FrameTest, ANewStartInstanceRunsTheAttributeSetUpAgain)
{
    CVlmPtr<CGfxGL4ShaderState> state(new CGfxGL4ShaderState);
    // With a divisor of 1 the attribute advances once per instance, which makes it depend on the
    // start instance.
    SGfxGL4VertexAttribute perInstance;
    perInstance.location = 1;
    perInstance.divisor = 1;
    state->m_attributes.Add(perInstance);
    SGfxVertexBufferProperties properties;
    // 64 bytes at a stride of 16 hold four instances, so starting at instance 2 stays inside the
    // buffer.
    properties.byteSize = 64;
    properties.stride = 16;
    CVlmPtr<CGfxVertexBuffer> buffer;
    m_master->CreateVertexBuffer(buffer, properties, nullptr, 0);
    CGfxVertexBuffer* buffers[1] = {buffer.Get()};
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            context.SetShaderState(state.Get());
            context.SetVertexBuffers(0, buffers, 1, nullptr, nullptr);
            context.DrawInstanced(3, 1, 0, 0);
            // The first draw has paid for the attribute set-up. An equal draw must leave the count
            // as it is, which also shows that the draw itself is not counted.
            const uint32_t first = context.m_statistics.deviceCalls;
            context.DrawInstanced(3, 1, 0, 0);
            EXPECT_EQ(context.m_statistics.deviceCalls, first);
            context.DrawInstanced(3, 1, 0, 2);
            EXPECT_GT(context.m_statistics.deviceCalls, first);
            void* pointer = nullptr;
            glGetVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            // With a buffer bound, GL returns the attribute's byte offset as a pointer. Start
            // instance 2 at stride 16 gives 32, so the start is applied by moving the offset.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 2u * 16u);
            GLint divisor = 0;
            glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            EXPECT_EQ(divisor, 1);
            // The state is taken off the context, and the vertex array unbound, before the test's
            // own pointers to the state and the buffer go out of scope.
            context.SetShaderState(nullptr);
            glBindVertexArray(0);
        });
}

TEST_F(Gl4FrameTest, TextureMapsRoundTripAndASecondWriteMapGivesNothing)
{
    CVlmPtr<CGfxTexture> texture = MakeTexture(2, 2, kGfxUsageShaderResource);
    CVlmPtr<CGfxTexture> other = MakeTexture(2, 2, kGfxUsageShaderResource);
    CVlmPtr<CGfxTexture> readBack = MakeTexture(2, 2, 0, 2);
    ASSERT_TRUE(texture && other && readBack);
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Must exist before the task runs, since the refused map below is counted from it.
    CLogCapture log;
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            SGfxMappedData mapped;
            context.MapTexture(mapped, texture.Get(), GFX_MAP_WRITE_DISCARD, SGfxPixelBufferData(), 0);
            // Guards the copy below; on failure the rest of this function is skipped.
            ASSERT_NE(mapped.data, nullptr);
            // Two texels of four bytes make a row of 8 bytes, and two rows make 16.
            EXPECT_EQ(mapped.rowPitch, 8u);
            EXPECT_EQ(mapped.depthPitch, 16u);
            std::memcpy(mapped.data, texels, sizeof(texels));
            // A different texture is used on purpose: one open write map blocks the next one
            // whatever texture it is for. The refused call leaves the data null and the pitch 0,
            // so callers have to check the pointer.
            SGfxMappedData second;
            context.MapTexture(second, other.Get(), GFX_MAP_WRITE_DISCARD, SGfxPixelBufferData(), 0);
            EXPECT_EQ(second.data, nullptr);
            EXPECT_EQ(second.rowPitch, 0u);
            // The texels are checked only after the unmap, which ends the write and lets the
            // texture be read.
            context.UnmapTexture(texture.Get(), SGfxPixelBufferData());
            EXPECT_EQ(ReadTexturePixels(
                          static_cast<CGfxGL4Texture*>(texture.Get())->GetPixelBuffer()->m_texture, 2, 2),
                      std::vector<uint8_t>(texels, texels + 16));

            // Read back: copy into the pack buffer, then map it for reading.
            context.CopyTexture(readBack.Get(), texture.Get());
            SGfxMappedData read;
            context.MapTexture(read, readBack.Get(), GFX_MAP_READ, SGfxPixelBufferData(), 0);
            ASSERT_NE(read.data, nullptr);
            EXPECT_EQ(std::memcmp(read.data, texels, sizeof(texels)), 0);
            context.UnmapTexture(readBack.Get(), SGfxPixelBufferData());
        });
    // Exactly one: the refused second map. The read map came after the write map was closed and
    // must not add another.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already mapped"), 1);
}

TEST_F(Gl4FrameTest, TimeStampsCountNanoseconds)
{
    CVlmPtr<CGfxTimeStamp> first;
    CVlmPtr<CGfxTimeStamp> second;
    m_master->CreateTimeStamp(first);
    m_master->CreateTimeStamp(second);
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            context.WriteTimeStamp(first.Get());
            // Makes GL complete the first stamp and everything before it before the second is
            // issued.
            glFinish();
            context.WriteTimeStamp(second.Get());
            uint64_t start = 0;
            uint64_t end = 0;
            uint64_t frequency = 0;
            // The last argument asks the call to wait, so a result that is merely late cannot fail
            // the test.
            EXPECT_EQ(context.GetTimeStampResult(first.Get(), start, frequency, true), GFX_QUERY_READY);
            EXPECT_EQ(context.GetTimeStampResult(second.Get(), end, frequency, true), GFX_QUERY_READY);
            // One thousand million ticks per second, so one tick is a nanosecond.
            EXPECT_EQ(frequency, 1000000000u);
            // Equal stamps are accepted, as the clock may not advance between two close readings.
            EXPECT_GE(end, start);
            uint64_t samples = 0;
            // A null query or fence is answered with failure or false instead of being waited for.
            EXPECT_EQ(context.GetOcclusionQueryResult(nullptr, samples, true), GFX_QUERY_FAILED);
            EXPECT_FALSE(context.IsFenceSignalled(nullptr));
        });
}

TEST_F(Gl4FrameTest, ATimeStampNeverWrittenFailsAtOnceEvenWhenWaitedFor)
{
    CVlmPtr<CGfxTimeStamp> unwritten;
    m_master->CreateTimeStamp(unwritten);
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            // Any value other than 0 would do: it shows afterwards that a failed call leaves both
            // outputs untouched.
            uint64_t ticks = 7;
            uint64_t frequency = 7;
            const auto start = std::chrono::steady_clock::now();
            // Waiting is the case that matters: a stamp never written has no result to come, so
            // waiting for one would not end.
            for (bool wait : {false, true})
                EXPECT_EQ(context.GetTimeStampResult(unwritten.Get(), ticks, frequency, wait),
                          GFX_QUERY_FAILED)
                    << wait;
            // One limit for both calls together, wide enough for a slow machine yet short enough
            // to expose a wait.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
            EXPECT_EQ(ticks, 7u);
            EXPECT_EQ(frequency, 7u);
        });
}

TEST_F(Gl4FrameTest, VsyncIsAppliedOnceAtTheNextPresentAndAResizeRemakesTheImage)
{
    // The counter runs on across tests, so only differences from this value mean anything.
    const int before = GetWglSwapIntervalCallCount();
    EXPECT_TRUE(PresentSwapChain(m_swapChain.Get()));
    EXPECT_EQ(GetWglSwapIntervalCallCount(), before);
    // VsyncCommand is given no swap chain, so the main one is named before it is called.
    m_gfx->SetMainSwapChain(m_swapChain.Get());
    EXPECT_EQ(VsyncCommand({}).output, "VSync enabled");
    // The command only records the wish; the interval is set by the next present.
    EXPECT_EQ(GetWglSwapIntervalCallCount(), before);
    EXPECT_TRUE(PresentSwapChain(m_swapChain.Get()));
    // The second present must find nothing left to apply, which is why the total rises by 1 and
    // not by 2.
    EXPECT_TRUE(PresentSwapChain(m_swapChain.Get()));
    EXPECT_EQ(GetWglSwapIntervalCallCount(), before + 1);

    // Starts from the current properties so that only the size changes.
    SGfxSwapChainProperties resized = m_swapChain->GetProperties();
    resized.width = 640;
    resized.height = 480;
    ASSERT_TRUE(m_swapChain->Recreate(resized));
    // Fetched again after Recreate, because the image behind the swap chain has been remade.
    CGfxGL4RenderTarget* backBuffer = static_cast<CGfxGL4RenderTarget*>(m_swapChain->GetBackBuffer());
    EXPECT_EQ(backBuffer->GetPixelBuffer()->GetProperties().width, 640u);
    OnRenderThread(
        [&](CGfxGL4RenderContext& context)
        {
            EXPECT_EQ(GetCurrentGLContext(), static_cast<CGfxGL4SwapChain*>(m_swapChain.Get())->GetContext());
            CGfxRenderTarget* targets[1] = {backBuffer};
            // The remade image is bound as a target as well as cleared, so both uses are exercised
            // at the new size.
            context.SetRenderTargets(targets, 1, nullptr);
            const float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            context.ClearRenderTarget(backBuffer, color);
            const std::vector<uint8_t> pixels =
                ReadTexturePixels(backBuffer->GetPixelBuffer()->m_texture, 640, 480);
            // The red byte of the last texel, at (479 * 640 + 639) * 4 = 1228796 of 1228800 bytes.
            // It is 255 only if the clear reached the far corner of the new size.
            EXPECT_EQ(pixels[(479 * 640 + 639) * 4], 255);
        });
    EXPECT_TRUE(PresentSwapChain(m_swapChain.Get()));
    // Undoes the registration made above, so the gfx system no longer names this swap chain as the
    // main one when the fixture takes it down.
    m_gfx->SetMainSwapChain(nullptr);
}

} // namespace
