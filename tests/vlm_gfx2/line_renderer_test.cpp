#include "vlm_gfx2/vlm_line_renderer.h"

#include "platform/d3d11/d3d11_standin.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace
{

// A gfx system on the recording null back end with the engine's shader files mounted.
class LineRendererTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The shader folder is mounted and the search path refreshed before the gfx system exists,
        // so a renderer built in a test can find its effects.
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

    // The reference points into the fixture's back end and must not outlive m_gfx.
    CRecordingRenderContext& Recorder() { return *m_gfx->backEnd.recorder; }

    static void OnRenderThread(const std::function<void()>& work)
    {
        // Waiting for the task lets callers capture locals by reference, and lets the test thread
        // read the recorder afterwards without racing the draw.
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

// All four values differ, so any two swapped channels show up in the byte checks.
const uint8_t kRed[4] = {200, 10, 20, 255};

// The projection rows as uploaded, times (x, y, 0, 1).
void Project(const std::vector<uint8_t>& constants, float x, float y, float& outX, float& outY)
{
    // On a size mismatch this returns early and leaves the outputs as the caller set them. The
    // point is a row vector, so the offsets sit in elements 12 and 13. The last column has to give
    // 1, which is why x and y need no division by w.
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
    // 16384 slots of two 16-byte vertices: 16384 * 32 = 524288.
    EXPECT_EQ(buffer.byteSize, 524288u);
    EXPECT_EQ(buffer.stride, 16u);
    EXPECT_EQ(buffer.access, 0u);
    EXPECT_EQ(buffer.processorAccess, 3u);
    // The colour follows the position directly: after two floats, at byte 8, for 2D lines, and
    // after three floats, at byte 12, for 3D lines.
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
        // Depth writes stay on in both passes of the loop; the constructor's flag switches only
        // the test.
        EXPECT_TRUE(depth.depthWrite);
        EXPECT_EQ(depth.depthFunction, uint32_t(GFX_COMPARISON_LESS));
        EXPECT_FALSE(depth.stencilEnabled);
        // The recorder sees the state only when something is drawn, so one line is drawn before
        // the comparison.
        Draw(renderer, 0, 0, 1, 1, kRed);
        EXPECT_EQ(Recorder().lastDepthStencilState, renderer.GetDepthStencilState()) << depthTest;
    }
}

TEST_F(LineRendererTest, ProjectsWindowPixelsIntoClipSpace)
{
    CVlmLineRenderer renderer(true);
    // A draw is needed to get the projection uploaded. The default 1920 x 1080 window is the one
    // the cases below assume.
    Draw(renderer, 960, 540, 0, 0, kRed);
    struct Case
    {
        float x, y, clipX, clipY;
    };
    // Clip x is 2x / 1920 - 1 and clip y is 1 - 2y / 1080, as window y grows downwards. For (480,
    // 810) that gives 0.5 - 1 = -0.5 and 1 - 1.5 = -0.5.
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
    // Two vertices of 12 bytes, each two floats and a four-byte colour, so the second vertex
    // starts at byte 12.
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
        // The colours sit at bytes 8 and 20. The caller passes red first, 200, 10, 20, 255, while
        // the buffer holds blue first, so 20 comes first here.
        const uint8_t* color = bytes.data() + 12 * vertex + 8;
        EXPECT_EQ(color[0], 20) << "blue";
        EXPECT_EQ(color[1], 10) << "green";
        EXPECT_EQ(color[2], 200) << "red";
        EXPECT_EQ(color[3], 255) << "alpha";
    }
    ASSERT_EQ(Recorder().vertexBindings.size(), 1u);
    EXPECT_EQ(Recorder().vertexBindings[0].slot, 0u);
    // The 2D vertices are bound with their own packed stride of 12, although the buffer they share
    // with 3D lines was created with a stride of 16.
    EXPECT_EQ(Recorder().vertexBindings[0].stride, 12u);
    EXPECT_EQ(Recorder().lastDrawCount, 2u);
    const std::vector<std::string> calls = Recorder().Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPrimitiveTopology 3"), calls.end());
    EXPECT_EQ(calls.back(), "Draw");
}

TEST_F(LineRendererTest, FillsTheRingWithNoOverwriteMapsAndWrapsWithADiscard)
{
    CVlmLineRenderer renderer(true);
    // A copy and not a reference, because the counters keep running and only the differences are
    // compared below.
    const SGfxRenderStatistics before = Recorder().m_statistics;
    OnRenderThread(
        [&]
        {
            // The loop runs one line past the last slot, so the final draw is the one that wraps.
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
    // Only the 24 bytes in use are mapped and counted, not the whole 32-byte slot.
    EXPECT_EQ(Recorder().m_statistics.mappedBytes - before.mappedBytes, (kLineRingSlots + 1) * 24);
    // 16385 lines in 16384 slots leave the ring one past its start.
    EXPECT_EQ(renderer.GetRingPosition(), 1u);
}

TEST_F(LineRendererTest, FailedMapSkipsBindAndDrawButAdvances)
{
    CVlmLineRenderer renderer(true);
    Recorder().failMaps = true;
    Recorder().Take();
    Draw(renderer, 0, 0, 1, 1, kRed);
    // The slot is spent even though nothing was written, so a failed map cannot make the renderer
    // retry the same slot.
    EXPECT_EQ(renderer.GetRingPosition(), 1u);
    EXPECT_TRUE(Recorder().vertexBindings.empty());
    const std::vector<std::string> calls = Recorder().Take();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "Draw"), calls.end());
    // The statistics count the attempt, not its success.
    EXPECT_EQ(Recorder().m_statistics.bufferMaps, 1u);

    Recorder().failMaps = false;
    Draw(renderer, 0, 0, 1, 1, kRed);
    ASSERT_EQ(Recorder().maps.size(), 2u);
    // The line after the failure goes to slot 1, byte 32, with a no-overwrite map. It does not
    // return to the slot that failed, nor does it discard.
    EXPECT_EQ(Recorder().maps[1].byteOffset, 32u);
    EXPECT_EQ(Recorder().maps[1].mode, GFX_MAP_WRITE_NO_OVERWRITE);
    EXPECT_EQ(Recorder().Take().back(), "Draw");
}

TEST_F(LineRendererTest, LineVertexBufferTakesSixteenBytesAVertex)
{
    // The bytes after the first three are zero. The array has to cover both vertices, 2 * 16 = 32
    // bytes, as that is the size the buffer is given.
    const uint8_t data[2 * kLineVertexBytes] = {1, 2, 3};
    CVlmPtr<CGfxVertexBuffer> buffer = CreateLineVertexBuffer(*m_gfx->Gfx(), data, 2, 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetProperties().byteSize, 32u);
    EXPECT_EQ(buffer->GetProperties().stride, 16u);
    EXPECT_EQ(buffer->GetProperties().processorAccess, 0u);
}

// A line renderer on the Direct3D 11 stand-in with the engine's shaders mounted.
void WithDx11LineRenderer(const std::function<void(CVlmLineRenderer&)>& check)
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
        // This scope destroys the renderer, and with it the effects and buffers it holds, before
        // the gfx system is destroyed. The log is still open at the count, so errors from building
        // the renderer and from the check both fail the test.
        CLogCapture log;
        CVlmLineRenderer renderer(false);
        check(renderer);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    }
    DestroyGfxSystem();
    StopTestVfs();
}

// The stand-in's compiler compiles the generated HLSL of both effects for real.
TEST(LineRendererDX11Test, BothEffectsBuildAsHlsl)
{
    WithDx11LineRenderer(
        [](CVlmLineRenderer& renderer)
        {
            // Inside a lambda a failed ASSERT leaves only the lambda, so the helper still takes
            // the system down.
            ASSERT_TRUE(renderer.GetEffect3D() && renderer.GetEffect2D());
            EXPECT_TRUE(renderer.GetEffect3D()->m_shaderState);
            EXPECT_TRUE(renderer.GetEffect2D()->m_shaderState);
        });
}

// The stand-in's compiler compiles the sphere effect's HLSL too.
TEST(LineRendererDX11Test, SphereEffectBuildsAsHlsl)
{
    WithDx11LineRenderer(
        [](CVlmLineRenderer& renderer)
        {
            // The renderer's constructor does not make the sphere effect. This call creates it
            // along with the buffer, despite its name.
            renderer.CreateSphereBuffer();
            ASSERT_TRUE(renderer.GetSphereEffect());
            EXPECT_TRUE(renderer.GetSphereEffect()->m_shaderState);
        });
}

// Matches the 16-byte vertex of 3D lines, so mapped memory can be copied straight into it. It does
// not fit the 12-byte vertices of 2D lines.
struct SLineVertexRecord
{
    float position[3];
    uint32_t color;
};

// Reads the bytes of the latest map, so a test has to call it before it draws again. The count
// comes from the mapped size: 192 bytes give 12 vertices.
std::vector<SLineVertexRecord> MappedVertices(const CRecordingRenderContext& recorder)
{
    std::vector<SLineVertexRecord> vertices(recorder.mapMemory.size() / sizeof(SLineVertexRecord));
    std::memcpy(vertices.data(), recorder.mapMemory.data(), vertices.size() * sizeof(SLineVertexRecord));
    return vertices;
}

const float kIdentityRows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(LineRendererTest, LinesPastTheRingWrapWithADiscard)
{
    CVlmLineRenderer renderer(true);
    // One line more than the ring holds is the smallest count that cannot fit into a single map.
    const uint32_t count = kLineRingSlots + 1;
    // Each line takes six floats, two points of three. Their values are irrelevant here, only the
    // maps and draws are checked.
    std::vector<float> points(size_t(count) * 6, 0.0f);
    const uint8_t color[4] = {1, 2, 3, 4};
    Recorder().ClearRecords();
    OnRenderThread([&] { renderer.DrawLines3D(kIdentityRows, count, points.data(), color, 1); });
    // The call is split in two: 16384 lines as 32768 vertices, then the one left over as 2
    // vertices. Both batches start at byte 0 and so both discard; the second leaves the ring at
    // slot 1.
    ASSERT_EQ(Recorder().maps.size(), 2u);
    EXPECT_EQ(Recorder().maps[0].byteOffset, 0u);
    EXPECT_EQ(Recorder().maps[0].mode, GFX_MAP_WRITE_DISCARD);
    EXPECT_EQ(Recorder().maps[1].byteOffset, 0u);
    EXPECT_EQ(Recorder().maps[1].mode, GFX_MAP_WRITE_DISCARD);
    ASSERT_EQ(Recorder().draws.size(), 2u);
    EXPECT_EQ(Recorder().draws[0].count, 32768u);
    EXPECT_EQ(Recorder().draws[1].count, 2u);
    EXPECT_EQ(renderer.GetRingPosition(), 1u);

    // The next lines follow in the ring without discarding it.
    OnRenderThread([&] { renderer.DrawLines3D(kIdentityRows, 1, points.data(), color, 1); });
    EXPECT_EQ(Recorder().maps.back().byteOffset, 32u);
    EXPECT_EQ(Recorder().maps.back().mode, GFX_MAP_WRITE_NO_OVERWRITE);
}

TEST_F(LineRendererTest, ColoursCycleByCountOrGoOnePerLine)
{
    CVlmLineRenderer renderer(true);
    // Every float holds its own index, so vertex v must begin with 3 * v. A skipped or repeated
    // point would show at once.
    std::vector<float> points(6 * 6);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = float(i);
    // Colour i is (i, 10 + i, 20 + i, 30 + i).
    uint8_t colors[6 * 4];
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c)
            colors[4 * i + c] = uint8_t(10 * c + i);
    struct Case
    {
        uint32_t colorCount;
        int expected[6];
    };
    // A count of 3 repeats the colours every three lines, and 1 gives all lines the same one. A
    // count of 0 does not mean no colours but one for each line, so the array then needs as many
    // colours as there are lines, here six.
    const Case cases[] = {{3, {0, 1, 2, 0, 1, 2}}, {0, {0, 1, 2, 3, 4, 5}}, {1, {0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        OnRenderThread([&] { renderer.DrawLines3D(kIdentityRows, 6, points.data(), colors, c.colorCount); });
        const std::vector<SLineVertexRecord> vertices = MappedVertices(Recorder());
        ASSERT_EQ(vertices.size(), 12u);
        for (int v = 0; v < 12; ++v)
        {
            // Both vertices of a line share its colour, so v / 2 picks the line.
            const int k = c.expected[v / 2];
            // Packed with alpha on top, then red, green and blue. Colour 2 is (2, 12, 22, 32) and
            // becomes 0x20020C16.
            EXPECT_EQ(vertices[v].color,
                      uint32_t(30 + k) << 24 | uint32_t(k) << 16 | uint32_t(10 + k) << 8 | uint32_t(20 + k))
                << "count " << c.colorCount << " vertex " << v;
            EXPECT_EQ(vertices[v].position[0], float(3 * v));
        }
    }
}

TEST_F(LineRendererTest, NoLinesSetConstantsAndStateButDrawNothing)
{
    CVlmLineRenderer renderer(true);
    const uint8_t color[4] = {1, 2, 3, 4};
    Recorder().ClearRecords();
    // With a count of zero no point is read, so the null pointer is allowed.
    OnRenderThread([&] { renderer.DrawLines3D(kIdentityRows, 0, nullptr, color, 1); });
    EXPECT_TRUE(Recorder().maps.empty());
    EXPECT_TRUE(Recorder().draws.empty());
    const std::vector<std::string> calls = Recorder().Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPrimitiveTopology 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UpdateConstantBuffer"), calls.end());
}

TEST_F(LineRendererTest, FirstSphereMakesItsBufferAndEffectOnUnitCircles)
{
    CLogCapture log;
    CVlmLineRenderer renderer(true);
    // The sphere's buffer does not exist until the first sphere is drawn, so a renderer used only
    // for lines does not pay for it.
    EXPECT_FALSE(renderer.GetSphereVertexBuffer());
    CCamera camera;
    // With an identity camera the uploaded product equals the world matrix, and its x offset of 5
    // appears unchanged in element 12.
    camera.viewProjection = SMatrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    SMatrix4x4 world = camera.viewProjection;
    world.m[3][0] = 5.0f;
    const float centre[3] = {1, 2, 3};
    const uint8_t color[4] = {255, 0, 51, 255};
    Recorder().ClearRecords();
    OnRenderThread([&] { renderer.DrawSphere(camera, world, centre, 2.0f, color); });
    CGfxVertexBuffer* buffer = renderer.GetSphereVertexBuffer();
    CGfxEffect* effect = renderer.GetSphereEffect();
    // Copied right after the first sphere, while the last buffer created is still the sphere's.
    // The vertex checks at the end use this copy.
    const std::vector<uint8_t> sphereBytes = m_gfx->backEnd.lastVertexBufferData;
    ASSERT_TRUE(buffer && effect);
    EXPECT_EQ(buffer->GetProperties().byteSize, kLineSphereVertexCount * kLineVertexBytes);
    ASSERT_EQ(Recorder().draws.size(), 1u);
    // Three circles of 25 separate segments, two vertices each: 3 * 25 * 2 = 150.
    EXPECT_EQ(Recorder().draws[0].count, 150u);
    // The world matrix times the view-projection, then centre, radius and colour.
    ASSERT_GE(Recorder().constantUpdates.size(), 2u);
    // The draw uploads the matrix first and the sphere's block second, so the block is the last
    // update and the matrix the one before it.
    const std::vector<uint8_t>& block = Recorder().constantUpdates.back().bytes;
    float floats[8];
    ASSERT_EQ(block.size(), sizeof(floats));
    std::memcpy(floats, block.data(), sizeof(floats));
    // Centre, then radius 2, then the colour divided by 255: 51 becomes 0.2.
    EXPECT_EQ(std::vector<float>(floats, floats + 8), (std::vector<float>{1, 2, 3, 2, 1, 0, 0.2f, 1}));
    float matrix[16];
    std::memcpy(matrix, Recorder().constantUpdates[Recorder().constantUpdates.size() - 2].bytes.data(), 64);
    EXPECT_EQ(matrix[12], 5.0f);

    // The radius differs from the first sphere's, yet buffer and effect are reused, because the
    // vertices describe unit circles and the size travels in the constants.
    OnRenderThread([&] { renderer.DrawSphere(camera, world, centre, 1.0f, color); });
    EXPECT_EQ(renderer.GetSphereVertexBuffer(), buffer);
    EXPECT_EQ(renderer.GetSphereEffect(), effect);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // The initial vertices: circle c of 50 vertices lies in its plane at distance 1.
    const std::vector<uint8_t>& bytes = sphereBytes;
    ASSERT_EQ(bytes.size(), 150u * 16u);
    std::vector<SLineVertexRecord> vertices(150);
    std::memcpy(vertices.data(), bytes.data(), bytes.size());
    // The axis that stays zero for each circle: y for the first 50 vertices, x for the next and z
    // for the last.
    const int zeroAxis[3] = {1, 0, 2};
    for (int v = 0; v < 150; ++v)
    {
        const float* p = vertices[v].position;
        // The squared length is compared with a tolerance, as rounded coordinates need not give
        // exactly 1.
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f) << v;
        EXPECT_EQ(p[zeroAxis[v / 50]], 0.0f) << v;
    }
    // Segment k of a circle ends where segment k + 1 starts.
    for (int v = 1; v + 1 < 50; v += 2)
        EXPECT_EQ(vertices[v].position[0], vertices[v + 1].position[0]);
}

TEST_F(LineRendererTest, ASpherePointGoesThroughItsWorldMatrixThenTheCamera)
{
    CVlmLineRenderer renderer(true);
    // A camera that scales by 2 and moves by (0, 1, 0); a sphere world moved by (5, 0, 0).
    CCamera camera;
    camera.viewProjection = SMatrix4x4{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 1, 0, 1}}};
    SMatrix4x4 world = SMatrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    const float centre[3] = {1, 2, 3};
    const uint8_t color[4] = {255, 255, 255, 255};
    Recorder().ClearRecords();
    OnRenderThread([&] { renderer.DrawSphere(camera, world, centre, 1.0f, color); });
    ASSERT_GE(Recorder().constantUpdates.size(), 2u);
    SMatrix4x4 uploaded;
    std::memcpy(uploaded.m, Recorder().constantUpdates[Recorder().constantUpdates.size() - 2].bytes.data(),
                64);
    // The shader's point (x, y, z, 1) times the rows: the centre moved to (6, 2, 3), then scaled and
    // moved up, is (12, 5, 6, 1).
    const float expected[4] = {12, 5, 6, 1};
    // This order matters: with the camera applied before the world matrix, the same centre would
    // end at (7, 5, 6, 1) instead of (12, 5, 6, 1).
    for (int c = 0; c < 4; ++c)
    {
        const float clip = centre[0] * uploaded.m[0][c] + centre[1] * uploaded.m[1][c] +
                           centre[2] * uploaded.m[2][c] + uploaded.m[3][c];
        EXPECT_FLOAT_EQ(clip, expected[c]) << c;
    }
}

TEST_F(LineRendererTest, OrientedBoxDrawsTwelveEdgesBetweenItsCorners)
{
    CVlmLineRenderer renderer(true);
    CCamera camera;
    camera.viewProjection = SMatrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    SOrientedBox box;
    // Only the diagonal of the axes is set, which aligns the box with the world. The expected
    // corners count everything not set here as zero.
    box.axes[0][0] = box.axes[1][1] = box.axes[2][2] = 1.0f;
    box.halfExtents[0] = 1.0f;
    box.halfExtents[1] = 2.0f;
    box.halfExtents[2] = 3.0f;
    const uint8_t color[4] = {5, 237, 255, 255};
    OnRenderThread([&] { renderer.DrawOrientedBox(camera, color, box); });
    const std::vector<SLineVertexRecord> vertices = MappedVertices(Recorder());
    // Twelve edges of two vertices each, drawn as separate lines, so corners repeat.
    ASSERT_EQ(vertices.size(), 24u);
    // The set folds the repeated corners together: three edges meet at each corner, so 24 vertices
    // come down to 8.
    std::set<std::vector<float>> corners;
    for (const SLineVertexRecord& v : vertices)
    {
        EXPECT_EQ(std::fabs(v.position[0]), 1.0f);
        EXPECT_EQ(std::fabs(v.position[1]), 2.0f);
        EXPECT_EQ(std::fabs(v.position[2]), 3.0f);
        // Red 5, green 237 and blue 255 under full alpha: 0xFF, 0x05, 0xED, 0xFF.
        EXPECT_EQ(v.color, 0xFF05EDFFu);
        corners.insert({v.position[0], v.position[1], v.position[2]});
    }
    EXPECT_EQ(corners.size(), 8u);
    // Each edge joins corners that differ along one axis.
    for (int e = 0; e < 12; ++e)
    {
        // One differing coordinate rules out diagonals, which differ in two or three, and lines of
        // no length, which differ in none.
        int differing = 0;
        for (int c = 0; c < 3; ++c)
            differing += vertices[2 * e].position[c] != vertices[2 * e + 1].position[c];
        EXPECT_EQ(differing, 1) << e;
    }
}

} // namespace
