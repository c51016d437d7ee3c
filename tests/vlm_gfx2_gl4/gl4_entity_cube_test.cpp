// An entity drawn by the entity view in a real window: an entity registry holds "test_cube", a
// code-built cube with a colour per face, and a GUI file places a camera-control widget showing
// it; each frame the registry renders the view, then the GUI draws it. The player turns the cube by
// a drag and brings it closer with the wheel; the same cube on a skeleton whose animation turns it
// moves by itself in a realtime view.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "karvanelib/graphics/entity_view_registrations.h"
#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/graphics/vlm_entity.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

class Gl4EntityCubeTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        const SGfxInputLayoutElement layout[3] = {
            {0, 0, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
            {0, 12, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_COLOR, 0, 0, 0},
            {1, 0, GFX_FORMAT_R16G16_UINT, GFX_SEMANTIC_TEXCOORD, 0, 1, 1},
        };
        m_effect = m_gfx->GetEffect("shaders/test_colour_mesh.shader", "TestColourMesh", layout, 3,
                                    CVlmArray<CString>());
        ASSERT_TRUE(m_effect);
        m_cube = MakeTestColouredCubeMeshType(m_effect);
        m_dummyName = GetDummy3DType().name;
        m_entities = CreateEntityRegistry();
        m_entities->AddType("test_cube")->objectType = m_cube.get();
        // As the context set-up does.
        g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
        EnableMeshSubPass(g_meshSubPassOpaque);
        EnableMeshSubPass(g_meshSubPassTransparent);
        RegisterEntityViewGuiTypes(context->GetFactory());
        ASSERT_NO_FATAL_FAILURE(LoadEntityView(context, "gui_entity_cube", "gui_entity_cube/entity_cube.gui",
                                               m_root, m_widget, m_view));
    }

    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
        delete g_guiUpdatableRegistry;
        g_guiUpdatableRegistry = nullptr;
        EndMeshCollectionFrames();
        Release3DDrawResources();
        DestroyEntityRegistry(m_entities);
        GetDummy3DType().name = m_dummyName;
        m_cube.reset();
        m_effect.Reset();
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
        Gl4GuiWindowTest::TearDown();
    }

    std::vector<SGl4Pixel> Frame() { return DrawEntityViewFrame(context); }

    // The face whose colour the pixel shows, or -1.
    static int FaceAt(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        const SGl4Pixel& p = At(pixels, x, y);
        for (int face = 0; face < 6; ++face)
        {
            const float* c = kTestCubeFaceColours[face];
            if (std::abs(p.r - c[0] * 255) < 40 && std::abs(p.g - c[1] * 255) < 40 &&
                std::abs(p.b - c[2] * 255) < 40)
                return face;
        }
        return -1;
    }
    static bool IsBackground(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        const SGl4Pixel& p = At(pixels, x, y);
        return p.r < 30 && p.g < 30 && p.b < 30;
    }

    // The widget spans (100, 60) to (300, 260).
    static constexpr int kCentreX = 200;
    static constexpr int kCentreY = 160;

    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    CVlmPtr<CGfxEffect> m_effect;
    std::unique_ptr<CVlmMeshType> m_cube;
    EntityRegistry* m_entities = nullptr;
    CString m_dummyName;
    CVlmGuiWidget* m_root = nullptr;
    CGuiCameraControlWidget* m_widget = nullptr;
    CGuiGfxEntityView* m_view = nullptr;
};

} // namespace

TEST_F(Gl4EntityCubeTest, TheCubeShowsItsFrontTurnsWithADragAndComesCloserWithTheWheel)
{
    CLogCapture log;
    std::vector<SGl4Pixel> pixels = Frame();
    ASSERT_NE(m_view->GetEntityInstance(), nullptr);
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_cube.png");
    EXPECT_EQ(FaceAt(pixels, kCentreX, kCentreY), 4) << "the front face, seen from -z";
    for (auto [x, y] : {std::pair{103, 63}, {297, 63}, {103, 257}, {297, 257}})
        EXPECT_TRUE(IsBackground(pixels, x, y)) << "corner " << x << "," << y;
    EXPECT_TRUE(IsBackground(pixels, kCentreX + 30, kCentreY)) << "the cube is narrower at distance 4";

    // A drag of a quarter of the widget's height is a quarter turn.
    CSdlEvents events;
    events.Flush();
    Xdotool("mousemove --sync --window " + window + " " + std::to_string(kCentreX) + " " +
            std::to_string(kCentreY));
    Xdotool("mousedown 1");
    ASSERT_TRUE(
        FeedUntil(events, [&] { return m_widget->GetDragMode() == CGuiCameraControlWidget::DRAG_ROTATE; }));
    Xdotool("mousemove --sync --window " + window + " " + std::to_string(kCentreX + 50) + " " +
            std::to_string(kCentreY));
    ASSERT_TRUE(
        FeedUntil(events, [&] { return std::abs(std::abs(m_widget->GetYaw()) - 1.5707964f) < 0.01f; }))
        << m_widget->GetYaw();
    Xdotool("mouseup 1");
    ASSERT_TRUE(
        FeedUntil(events, [&] { return m_widget->GetDragMode() == CGuiCameraControlWidget::DRAG_NONE; }));
    pixels = Frame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_cube_turned.png");
    const int turned = FaceAt(pixels, kCentreX, kCentreY);
    EXPECT_TRUE(turned == 0 || turned == 1) << "a side face, not " << turned;

    // Three wheel steps: the distance goes from 4 to 2.9, and the face grows past 30 pixels.
    Xdotool("click --repeat 3 4");
    ASSERT_TRUE(FeedUntil(events, [&] { return m_widget->GetDistance() < 3.0f; })) << m_widget->GetDistance();
    EXPECT_NEAR(m_widget->GetDistance(), 2.916f, 1e-3f);
    pixels = Frame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_cube_closer.png");
    EXPECT_EQ(FaceAt(pixels, kCentreX + 30, kCentreY), turned);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

namespace
{

// A quarter turn about y per second, looped over four seconds.
CQuaternion TurnAboutY(float turns)
{
    const float half = turns * 3.14159265f;
    return CQuaternion{0.0f, std::sin(half), 0.0f, std::cos(half)};
}

} // namespace

TEST_F(Gl4EntityCubeTest, ARealtimeViewTurnsASkinnedAnimatedCubeWithoutInput)
{
    CLogCapture log;
    const SGfxInputLayoutElement layout[3] = {
        {0, 0, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
        {0, 12, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_COLOR, 0, 0, 0},
        {1, 0, GFX_FORMAT_R16G16_UINT, GFX_SEMANTIC_TEXCOORD, 0, 1, 1},
    };
    CVlmPtr<CGfxEffect> skinned = m_gfx->GetEffect("shaders/test_colour_mesh.shader", "TestSkinnedColourMesh",
                                                   layout, 3, CVlmArray<CString>());
    ASSERT_TRUE(skinned);
    // The cube's vertices follow the skinning matrix of its one joint, which the animation turns.
    CTestSkeleton skeleton({SJointRow()});
    CTestAnimation turn(1, 5, 1.0, 4.0, "turn");
    turn.KeyRotation(
        0, {TurnAboutY(0.0f), TurnAboutY(0.25f), TurnAboutY(0.5f), TurnAboutY(0.75f), TurnAboutY(1.0f)});
    turn.Build();
    std::unique_ptr<CVlmMeshType> cube = MakeTestColouredCubeMeshType(skinned);
    cube->name = "turning_cube";
    cube->skeleton = skeleton.Get();
    cube->animations = {{"turn", 7, turn.Get(), false}};
    EntityType* type = m_entities->AddType("turning_cube");
    type->objectType = cube.get();
    SEntityAnimation animation;
    animation.id = 1;
    animation.meshAnimationId = 7;
    animation.name = "turn";
    type->animations.push_back(animation);
    type->defaultAnimation = 1;

    // Only the turning view is on the screen.
    m_root->SetVisible(false);
    CVlmGuiWidget* root =
        context->GetFactory().CreateWidgetFromFile("gui_entity_cube/turning_cube.gui", "root", nullptr);
    ASSERT_NE(root, nullptr);
    auto* view =
        dynamic_cast<CGuiGfxEntityView*>(root->FindChild<CGuiCameraControlWidget>("view")->GetGfxType());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsRealtime());
    // The instance's mesh goes before its type, whatever ends the test.
    struct SClearOnExit
    {
        ~SClearOnExit() { view->ClearEntityInstance(); }
        CGuiGfxEntityView* view;
    } clearOnExit{view};

    // The host steps the GUI's timers and draws a frame whenever it asks for one, as the reporter
    // does, and nothing feeds it input meanwhile.
    std::vector<SGl4Pixel> pixels;
    const auto drawWhenAsked = [&](double seconds)
    {
        int frames = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // The timer step of the host's update, in which a drawn realtime view asks for more.
            context->UpdateTimers();
            if (context->TakeRedrawRequest())
            {
                pixels = Frame();
                ++frames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return frames;
    };
    ASSERT_TRUE(context->TakeRedrawRequest()) << "the first frame";
    const std::vector<SGl4Pixel> first = Frame();
    ASSERT_NE(view->GetEntityInstance(), nullptr);
    // What the window shows until another frame is drawn.
    pixels = first;
    SaveGl4Screenshot(first, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_turning_cube_0.png");
    EXPECT_EQ(FaceAt(first, kCentreX, kCentreY), 4) << "the front face, seen from -z";
    EXPECT_GE(drawWhenAsked(1.0), 5) << "frames keep coming";
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_turning_cube_1.png");
    int changed = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        changed += std::abs(pixels[i].r - first[i].r) + std::abs(pixels[i].g - first[i].g) +
                       std::abs(pixels[i].b - first[i].b) >
                   60;
    EXPECT_GT(changed, 1000) << "a second later the cube has turned";

    // Not realtime: after the frame that shows the change, the dialog idles.
    view->SetRealtime(false);
    EXPECT_LE(drawWhenAsked(0.3), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}
