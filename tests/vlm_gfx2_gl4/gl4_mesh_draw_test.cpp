// Code-built meshes drawn through the pass entry points into the OpenGL window, with the bounding
// volume overlay and world-space debug lines, read back as the window shows them.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/vlm_line_renderer.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

// Only red, green and blue are compared with this; the corner check leaves alpha out.
const SGl4Pixel kClear{0, 0, 0, 255};

// 0.2, 0.8 and 0.3 times 255 give 51, 204 and 76.5. The last may be stored as 76 or 77, which the
// tolerance of 2 absorbs.
bool IsMeshColour(const SGl4Pixel& p)
{
    // The test shader's (0.2, 0.8, 0.3).
    return std::abs(p.r - 51) <= 2 && std::abs(p.g - 204) <= 2 && std::abs(p.b - 77) <= 2;
}

// A camera two units in front of the origin, the enable list as the entity views leave it and the
// test mesh effect.
class Gl4MeshDrawTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the effect and the constant buffer below are made through
        // m_gfx.
        Gl4SwapChainTest::SetUp();
        const SGfxInputLayoutElement layout[2] = {
            {0, 0, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
            {1, 0, GFX_FORMAT_R16G16_UINT, GFX_SEMANTIC_TEXCOORD, 0, 1, 1},
        };
        m_effect = m_gfx->GetEffect("shaders/test_mesh.shader", "TestMesh", layout, 2, CVlmArray<CString>());
        // A failure here leaves SetUp early with no mesh type or constant buffer. The test body is
        // then skipped but TearDown still runs, so it has to cope with members that were never
        // filled.
        ASSERT_TRUE(m_effect);
        m_type = MakeTestCubeMeshType(m_effect);
        m_cameraConstants = m_gfx->CreateConstantBufferOfSize(sizeof(SCameraConstants));
        EnableMeshSubPass(g_meshSubPassOpaque);
        EnableMeshSubPass(g_meshSubPassTransparent);
        LookFrom(CVector3f(0.0f, 0.0f, -2.0f));
    }
    void TearDown() override
    {
        // The flag is global and the bounding volume test turns it on, so it is cleared here or
        // the next test would draw the overlay too.
        g_meshBoundingVolumes = false;
        // Release runs from user to used: collection ends before the objects go, the objects go
        // before the type they were made from, and the type before its effect. The base, which
        // SetUp started first, comes last.
        EndMeshCollectionFrames();
        m_objects.clear();
        m_type.reset();
        m_effect.Reset();
        m_cameraConstants.Reset();
        Release3DDrawResources();
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
        Gl4SwapChainTest::TearDown();
    }

    // The view runs straight along z towards the plane z = 0, so position.z must not be 0, or
    // target and position would coincide. A test may call this again at any time before DrawScene,
    // which reads the camera only then.
    void LookFrom(const CVector3f& position)
    {
        // The vertical angle is 1 radian, so the half height of the view at distance d is d *
        // tan(0.5); the bounding volume test relies on this.
        m_camera.Init(1.0f, float(kGl4TestWindowWidth) / float(kGl4TestWindowHeight), 0.1f, 100.0f);
        m_camera.position = position;
        m_camera.target = CVector3f(position.x, position.y, 0.0f);
        m_camera.up = CVector3f(0.0f, 1.0f, 0.0f);
        m_camera.Update();
    }

    CVlmMeshObject& AddCube(float x, float y, float scale = 1.0f)
    {
        // The vector holds pointers, so the reference returned stays valid when later cubes make
        // it grow.
        m_objects.push_back(MakeTestMeshObject(*m_type, x, y, 0.0f));
        CVlmMeshObject& object = *m_objects.back();
        for (int axis = 0; axis < 3; ++axis)
            object.transform.m[axis][axis] = scale;
        return object;
    }

    // Submission, collection and the opaque pass of camera 0, then what more draws.
    std::vector<SGl4Pixel> DrawScene(const std::function<void(CGfxRenderContext*)>& more = {})
    {
        for (const std::unique_ptr<CVlmMeshObject>& object : m_objects)
        {
            object->StampFrame();
            object->Submit(0, m_camera);
        }
        // The same two sub-passes that SetUp enables and that the frame below draws.
        CVlmArray<int> passes;
        passes.Add(g_meshSubPassOpaque);
        passes.Add(g_meshSubPassTransparent);
        CFlushData& flushData = GetFlushData(0);
        flushData.StartCollect(0, passes);
        std::vector<SGl4Pixel> pixels = DrawAndReadWindow(
            [&](CGfxRenderContext* context)
            {
                SCameraConstants constants;
                m_camera.GetMatrices(constants, SMatrix4x4());
                context->GetBackEnd()->UpdateConstantBuffer(m_cameraConstants.Get(), &constants,
                                                            sizeof(constants));
                CGfxConstantBuffer* buffer = m_cameraConstants.Get();
                // The camera buffer is put straight into the context's binding table, so the dirty
                // bit must be raised by hand when SetBindingSlots reports true; otherwise the
                // draws would not learn of the new binding.
                if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers,
                                                       g_namedConstantBufferVlmCamera, 0, &buffer, 1))
                    context->m_dirtyTables |= kGfxDirtyConstantBuffers;
                // Reset just before the two passes and copied just after them, so m_statistics
                // leaves out whatever the frame did earlier and whatever the extra callback draws.
                context->GetStatistics() = SGfxRenderStatistics();
                DrawMeshOpaquePass(m_camera, SMeshScreenSize{kGl4TestWindowWidth, kGl4TestWindowHeight}, 0);
                DrawMeshTransparentPass(m_camera, 0);
                m_statistics = context->GetStatistics();
                // The default argument is an empty function, and calling that would throw.
                if (more)
                    more(context);
            });
        flushData.EndFrame();
        return pixels;
    }

    // Row 0 is the top of the window. The coordinates must lie inside it, and the reference lives
    // only as long as the vector passed in.
    static const SGl4Pixel& At(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kGl4TestWindowWidth + x];
    }

    // Made together with the fixture object, so it exists before SetUp runs; TearDown deletes it
    // by hand.
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    CVlmPtr<CGfxEffect> m_effect;
    std::unique_ptr<CVlmMeshType> m_type;
    std::vector<std::unique_ptr<CVlmMeshObject>> m_objects;
    CVlmPtr<CGfxConstantBuffer> m_cameraConstants;
    CCamera m_camera;
    SGfxRenderStatistics m_statistics;
};

TEST_F(Gl4MeshDrawTest, ACubeDrawsInTheCentreOnTheClearColour)
{
    AddCube(0.0f, 0.0f);
    const std::vector<SGl4Pixel> pixels = DrawScene();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_mesh_cube.png");
    EXPECT_TRUE(IsMeshColour(At(pixels, kGl4TestWindowWidth / 2, kGl4TestWindowHeight / 2)));
    // The front face is 1.5 units away and reaches 0.5 / (1.5 * tan(0.5)), about 0.61 of the half
    // height, so points two pixels in from the corners must still show the clear colour.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{477, 2}, std::pair{2, 317}, std::pair{477, 317}})
    {
        const SGl4Pixel& p = At(pixels, x, y);
        EXPECT_EQ(p.r, kClear.r);
        EXPECT_EQ(p.g, kClear.g);
        EXPECT_EQ(p.b, kClear.b);
    }
    EXPECT_EQ(m_statistics.drawCalls, 1u);
}

TEST_F(Gl4MeshDrawTest, AGridOfInstancesCostsOneDrawCall)
{
    // 10 x 10 cells of 0.25 seen from 3.2 units: the grid fills most of the view.
    LookFrom(CVector3f(1.125f, 1.125f, -3.2f));
    // Centres run from 0 to 2.25, whose middle is the camera's 1.125. Cubes 0.2 wide at steps of
    // 0.25 leave gaps of 0.05.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            AddCube(0.25f * float(column), 0.25f * float(row), 0.2f);
    const std::vector<SGl4Pixel> pixels = DrawScene();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_mesh_grid.png");
    EXPECT_EQ(m_statistics.drawCalls, 1u);
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
        {
            // The middle of the face turned to the camera: half of the 0.2 edge in front of z = 0.
            const float centre[3] = {0.25f * float(column), 0.25f * float(row), -0.1f};
            const SMatrix4x4& m = m_camera.viewProjection;
            // Row vector times matrix, with the translation in row 3.
            float clip[4];
            for (int c = 0; c < 4; ++c)
                clip[c] = centre[0] * m.m[0][c] + centre[1] * m.m[1][c] + centre[2] * m.m[2][c] + m.m[3][c];
            // After the division by w, -1 to 1 maps to 0 to the width. For y the sign flips, so 1
            // at the top becomes row 0.
            const int x = int(float(kGl4TestWindowWidth) * (clip[0] / clip[3] * 0.5f + 0.5f));
            const int y = int(float(kGl4TestWindowHeight) * (clip[1] / clip[3] * -0.5f + 0.5f));
            // Fatal, because At would otherwise index outside the pixels.
            ASSERT_TRUE(x >= 0 && x < kGl4TestWindowWidth && y >= 0 && y < kGl4TestWindowHeight);
            EXPECT_TRUE(IsMeshColour(At(pixels, x, y))) << row << " " << column;
        }
}

TEST_F(Gl4MeshDrawTest, BoundingVolumesDrawTheSphereInBlue)
{
    // As the console sets it.
    TweakableList& tweakables = GetTweakables();
    const int index = FindTweakableIndex(tweakables, "Mesh.BoundingVolumes");
    // Fatal, since the index is used to reach into the list next.
    ASSERT_GE(index, 0);
    tweakables[index]->SetFromText("1");
    ASSERT_TRUE(g_meshBoundingVolumes);
    LookFrom(CVector3f(0.0f, 0.0f, -4.0f));
    AddCube(0.0f, 0.0f);
    const std::vector<SGl4Pixel> pixels = DrawScene();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_mesh_bounds.png");
    int blue = 0;
    for (const SGl4Pixel& p : pixels)
        blue += std::abs(p.r - 5) <= 2 && std::abs(p.g - 13) <= 2 && p.b >= 250;
    // The three circles of the sphere around the cube.
    EXPECT_GT(blue, 100);
    // The sphere's x-y circle (the type's radius 0.5) crosses the horizontal through the centre.
    const float radius = 0.5f / (4.0f * std::tan(0.5f)) * float(kGl4TestWindowHeight) / 2.0f;
    // 0.5 / (4 * tan(0.5)) is about 0.229 of the half height; with 320 rows that makes 36.6
    // pixels, cut to 36. The search three pixels to either side allows for the cut and for where
    // the line is rasterized.
    bool onOutline = false;
    for (int dx = -3; dx <= 3; ++dx)
    {
        const SGl4Pixel& p = At(pixels, kGl4TestWindowWidth / 2 + int(radius) + dx, kGl4TestWindowHeight / 2);
        onOutline |= p.b >= 250 && p.r < 20;
    }
    EXPECT_TRUE(onOutline);
}

TEST_F(Gl4MeshDrawTest, ARedLineCrossesTheView)
{
    const std::vector<SGl4Pixel> pixels = DrawScene(
        [&](CGfxRenderContext*)
        {
            // No cube is added, so the line is the only thing the test submits. At two units the
            // view reaches about 1.09 units above and below the centre, and that times the aspect
            // ratio sideways, so ends at -10 and 10 lie well outside it.
            const float points[6] = {-10.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f};
            const uint8_t red[4] = {255, 0, 0, 255};
            GetMeshOverlayLineRenderer()->DrawLines3D(&m_camera.viewProjection.m[0][0], 1, points, red, 1);
        });
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_mesh_line.png");
    for (int x : {20, 240, 460})
    {
        bool red = false;
        // The line runs through the middle of the height, where it may land on either neighbouring
        // row, so a few rows are searched.
        for (int dy = -2; dy <= 2; ++dy)
        {
            const SGl4Pixel& p = At(pixels, x, kGl4TestWindowHeight / 2 + dy);
            red |= p.r >= 250 && p.g < 10 && p.b < 10;
        }
        EXPECT_TRUE(red) << x;
    }
}

} // namespace
