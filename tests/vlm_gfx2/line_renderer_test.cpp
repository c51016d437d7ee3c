#include "vlm_gfx2/vlm_line_renderer.h"

#include "platform/d3d11/d3d11_standin.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

// A gfx system on the recording null back end with the engine's shader files mounted.
class LineRendererTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        RefreshVfsSearchPath();
        m_gfx = new CGfxSystemFixture;
        ASSERT_TRUE(m_gfx->created);
    }
    void TearDown() override
    {
        delete m_gfx;
        VfsTest::TearDown();
    }

    CRecordingRenderContext& Recorder() { return *m_gfx->backEnd.recorder; }

    static void OnRenderThread(const std::function<void()>& work)
    {
        PostRenderContextTask([&](CGfxRenderContext*) { work(); })->Wait();
    }

    // One line on the render thread.
    static void Draw(CVlmLineRenderer& renderer, float x0, float y0, float x1, float y1,
                     const uint8_t rgba[4], int32_t width = 1920, int32_t height = 1080)
    {
        OnRenderThread([&] { renderer.DrawLines2D(width, height, x0, y0, x1, y1, rgba); });
    }

    CGfxSystemFixture* m_gfx = nullptr;
};

const uint8_t kRed[4] = {200, 10, 20, 255};

// The projection rows as uploaded, times (x, y, 0, 1).
void Project(const std::vector<uint8_t>& constants, float x, float y, float& outX, float& outY)
{
    ASSERT_EQ(constants.size(), kLineProjectionBytes);
    float rows[16];
    std::memcpy(rows, constants.data(), sizeof(rows));
    outX = x * rows[0] + y * rows[4] + rows[12];
    outY = x * rows[1] + y * rows[5] + rows[13];
    EXPECT_FLOAT_EQ(x * rows[3] + y * rows[7] + rows[15], 1.0f);
}

TEST_F(LineRendererTest, MakesItsEffectsStateAndBuffer)
{
    CLogCapture log;
    CVlmLineRenderer renderer(true);
    ASSERT_TRUE(renderer.GetEffect3D() && renderer.GetEffect2D());
    EXPECT_TRUE(renderer.GetEffect2D()->m_shaderState);
    ASSERT_TRUE(renderer.GetVertexBuffer());
    const SGfxVertexBufferProperties& buffer = renderer.GetVertexBuffer()->GetProperties();
    EXPECT_EQ(buffer.byteSize, 524288u);
    EXPECT_EQ(buffer.stride, 16u);
    EXPECT_EQ(buffer.access, 0u);
    EXPECT_EQ(buffer.processorAccess, 3u);
    const SGfxInputLayoutElement& color2D = renderer.GetEffect2D()->m_properties.inputLayout[1];
    EXPECT_EQ(color2D.byteOffset, 8u);
    EXPECT_EQ(color2D.format, uint32_t(GFX_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(renderer.GetEffect3D()->m_properties.inputLayout[1].byteOffset, 12u);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

TEST_F(LineRendererTest, DepthFlagChoosesTheTestAndKeepsWrites)
{
    for (bool depthTest : {false, true})
    {
        CVlmLineRenderer renderer(depthTest);
        ASSERT_TRUE(renderer.GetDepthStencilState());
        const SGfxDepthStencilStateProperties& depth = renderer.GetDepthStencilState()->GetProperties();
        EXPECT_EQ(depth.depthTest, depthTest);
        EXPECT_TRUE(depth.depthWrite);
        EXPECT_EQ(depth.depthFunction, uint32_t(GFX_COMPARISON_LESS));
        EXPECT_FALSE(depth.stencilEnabled);
        Draw(renderer, 0, 0, 1, 1, kRed);
        EXPECT_EQ(Recorder().lastDepthStencilState, renderer.GetDepthStencilState()) << depthTest;
    }
}

TEST_F(LineRendererTest, ProjectsWindowPixelsIntoClipSpace)
{
    CVlmLineRenderer renderer(true);
    Draw(renderer, 960, 540, 0, 0, kRed);
    struct Case
    {
        float x, y, clipX, clipY;
    };
    const Case cases[] = {{960, 540, 0, 0}, {0, 0, -1, 1}, {1920, 1080, 1, -1}, {480, 810, -0.5f, -0.5f}};
    for (const Case& c : cases)
    {
        float x = 0;
        float y = 0;
        Project(Recorder().lastConstantData, c.x, c.y, x, y);
        EXPECT_NEAR(x, c.clipX, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.clipY, 1e-6f) << c.x << "," << c.y;
    }
}

TEST_F(LineRendererTest, WritesTwoVerticesWithBlueGreenRedAlphaBytes)
{
    CVlmLineRenderer renderer(true);
    Recorder().Take();
    Draw(renderer, 1.5f, 2.5f, 30.0f, 40.0f, kRed);
    const std::vector<uint8_t>& bytes = Recorder().mapMemory;
    ASSERT_EQ(bytes.size(), 24u);
    float positions[2][2];
    std::memcpy(positions[0], bytes.data(), 8);
    std::memcpy(positions[1], bytes.data() + 12, 8);
    EXPECT_EQ(positions[0][0], 1.5f);
    EXPECT_EQ(positions[0][1], 2.5f);
    EXPECT_EQ(positions[1][0], 30.0f);
    EXPECT_EQ(positions[1][1], 40.0f);
    for (int vertex = 0; vertex < 2; ++vertex)
    {
        const uint8_t* color = bytes.data() + 12 * vertex + 8;
        EXPECT_EQ(color[0], 20) << "blue";
        EXPECT_EQ(color[1], 10) << "green";
        EXPECT_EQ(color[2], 200) << "red";
        EXPECT_EQ(color[3], 255) << "alpha";
    }
    ASSERT_EQ(Recorder().vertexBindings.size(), 1u);
    EXPECT_EQ(Recorder().vertexBindings[0].slot, 0u);
    EXPECT_EQ(Recorder().vertexBindings[0].stride, 12u);
    EXPECT_EQ(Recorder().lastDrawCount, 2u);
    const std::vector<std::string> calls = Recorder().Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPrimitiveTopology 3"), calls.end());
    EXPECT_EQ(calls.back(), "Draw");
}

TEST_F(LineRendererTest, FillsTheRingWithNoOverwriteMapsAndWrapsWithADiscard)
{
    CVlmLineRenderer renderer(true);
    const SGfxRenderStatistics before = Recorder().m_statistics;
    OnRenderThread(
        [&]
        {
            for (uint32_t line = 0; line <= kLineRingSlots; ++line)
                renderer.DrawLines2D(100, 100, 0, 0, 1, 1, kRed);
        });
    const std::vector<CRecordingRenderContext::SMap>& maps = Recorder().maps;
    ASSERT_EQ(maps.size(), size_t(kLineRingSlots) + 1);
    struct Case
    {
        size_t line;
        uint32_t offset;
        EGfxMapMode mode;
    };
    const Case cases[] = {{0, 0, GFX_MAP_WRITE_DISCARD},
                          {1, 32, GFX_MAP_WRITE_NO_OVERWRITE},
                          {2, 64, GFX_MAP_WRITE_NO_OVERWRITE},
                          {16383, 16383 * 32, GFX_MAP_WRITE_NO_OVERWRITE},
                          {16384, 0, GFX_MAP_WRITE_DISCARD}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(maps[c.line].byteOffset, c.offset) << c.line;
        EXPECT_EQ(maps[c.line].byteSize, 24u) << c.line;
        EXPECT_EQ(maps[c.line].mode, c.mode) << c.line;
        EXPECT_EQ(Recorder().vertexBindings[c.line].byteOffset, c.offset) << c.line;
    }
    EXPECT_EQ(Recorder().m_statistics.bufferMaps - before.bufferMaps, kLineRingSlots + 1);
    EXPECT_EQ(Recorder().m_statistics.mappedBytes - before.mappedBytes, (kLineRingSlots + 1) * 24);
    EXPECT_EQ(renderer.GetRingPosition(), 1u);
}

TEST_F(LineRendererTest, FailedMapSkipsBindAndDrawButAdvances)
{
    CVlmLineRenderer renderer(true);
    Recorder().failMaps = true;
    Recorder().Take();
    Draw(renderer, 0, 0, 1, 1, kRed);
    EXPECT_EQ(renderer.GetRingPosition(), 1u);
    EXPECT_TRUE(Recorder().vertexBindings.empty());
    const std::vector<std::string> calls = Recorder().Take();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "Draw"), calls.end());
    EXPECT_EQ(Recorder().m_statistics.bufferMaps, 1u);

    Recorder().failMaps = false;
    Draw(renderer, 0, 0, 1, 1, kRed);
    ASSERT_EQ(Recorder().maps.size(), 2u);
    EXPECT_EQ(Recorder().maps[1].byteOffset, 32u);
    EXPECT_EQ(Recorder().maps[1].mode, GFX_MAP_WRITE_NO_OVERWRITE);
    EXPECT_EQ(Recorder().Take().back(), "Draw");
}

TEST_F(LineRendererTest, LineVertexBufferTakesSixteenBytesAVertex)
{
    const uint8_t data[2 * kLineVertexBytes] = {1, 2, 3};
    CVlmPtr<CGfxVertexBuffer> buffer = CreateLineVertexBuffer(*m_gfx->Gfx(), data, 2, 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetProperties().byteSize, 32u);
    EXPECT_EQ(buffer->GetProperties().stride, 16u);
    EXPECT_EQ(buffer->GetProperties().processorAccess, 0u);
}

// The stand-in's compiler compiles the generated HLSL of both effects for real.
TEST(LineRendererDX11Test, BothEffectsBuildAsHlsl)
{
    CTempFolder user;
    ASSERT_FALSE(StartTestVfs(user).empty());
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    ResetD3D11StandIn();
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_DX11;
    ASSERT_TRUE(CreateBackEndMasterContext(properties));
    {
        CLogCapture log;
        CVlmLineRenderer renderer(false);
        ASSERT_TRUE(renderer.GetEffect3D() && renderer.GetEffect2D());
        EXPECT_TRUE(renderer.GetEffect3D()->m_shaderState);
        EXPECT_TRUE(renderer.GetEffect2D()->m_shaderState);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    }
    DestroyGfxSystem();
    StopTestVfs();
}

} // namespace
