// The entity views' registry and the entity view look on the recording null back end: the shared
// depth-target pool, the targets and camera of a view, its properties and when it renders.
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/graphics/vlm_entity.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_graphics/vlm_3d_object.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"
#include "vlm_graphics/vlm_mesh_draw.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_gui/file/vlm_gui_desc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

// Drives entity views through the registry's frames on a back end that records calls instead of
// drawing, and compares calls, targets and lists with the expected ones. The usual path is
// MakeView, then a property or setting change, then Frame, which runs UpdateAll on the render
// thread, waits for it and returns the calls made. The registry pointer and the multisampling
// setting are process-wide, so the fixture sets them up and puts them back for each test. The
// later tests add an entity registry, meshes and an animation clock, and look at the instances a
// view makes, owns or is handed.
const CVlmUintChoiceSetting::SOption kSampleCounts[] = {{"1", 1, "ONE"}, {"4", 4, "FOUR"}};

// A gfx system on the recording back end, a GUI context and the process's registry; multisampling
// offers 1 and 4 samples, 1 selected.
class EntityViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(gfx.created);
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 2);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        // Views enter the registry as they are made, so it has to exist before the first MakeView.
        g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
    }
    void TearDown() override
    {
        // Widgets and their looks go before the registry and the gfx system they hold resources of.
        DestroyGuiContext(context);
        // A test may have deleted the registry itself and nulled the global; deleting null does
        // nothing.
        delete g_guiUpdatableRegistry;
        g_guiUpdatableRegistry = nullptr;
        // Only the first row, 1 sample, is offered again, so a test that selected 4 does not
        // affect the next one.
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 1);
    }

    // A widget of the size with an entity view as its look.
    CGuiGfxEntityView* MakeView(CVector2f size)
    {
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetParent(context->GetDefaultLayer());
        // The size is set before the view exists, because tests read the view's targets right
        // after this call, with no frame between.
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        CGuiGfxEntityView* view = new CGuiGfxEntityView(widget);
        // From here the look goes with its widget: tests destroy the widget and do not delete the
        // view.
        widget->SetGfxType(view);
        return view;
    }

    // One frame of the registry on the render thread; the back-end calls it made.
    std::vector<std::string> Frame()
    {
        // Drops whatever was recorded since the last frame, so the result holds this frame's calls
        // alone.
        Recorder()->Take();
        PostRenderContextTask(
            [this](CGfxRenderContext* renderContext)
            {
                g_guiUpdatableRegistry->UpdateAll(renderContext);
                // Copied inside the task, where the render context is at hand, so that the test's
                // thread can look at it after the wait.
                boundCamera = renderContext->m_constantBuffers[g_namedConstantBufferVlmCamera];
            })
            ->Wait();
        // The wait has ended the task, so the frame is no longer recording when its calls are
        // taken.
        return Recorder()->Take();
    }

    static int Count(const std::vector<std::string>& calls, const std::string& call)
    {
        // Whole strings are compared, so arguments count: "ClearDepthStencil" would not match the
        // recorded "ClearDepthStencil 1 0 3".
        return int(std::count(calls.begin(), calls.end(), call));
    }

    CRecordingRenderContext* Recorder() { return gfx.backEnd.recorder; }

    // The context deletes destroyed widgets at the end of its input step.
    void DeleteDestroyedWidgets()
    {
        CVlmInputList none;
        context->ProcessInput(none);
    }

    static SVlmGuiProperty Property(int tokenId, const auto& value)
    {
        SVlmGuiProperty property;
        property.tokenId = tokenId;
        // The C++ type of the argument decides the type stored: 90.0f gives a float and 2 an int.
        // The wrong-type case below relies on this.
        property.value.Set(value);
        return property;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CGfxSystemFixture gfx;
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmGuiContext* context = nullptr;
    // What the render context holds at VlmCamera after the last frame.
    CGfxConstantBuffer* boundCamera = nullptr;
};

const SGfxPixelBufferProperties& PixelsOf(CGfxRenderTarget* target)
{
    return target->GetPixelBuffer()->GetProperties();
}

} // namespace

TEST_F(EntityViewTest, DepthTargetsAreSharedBySizeAndSampleCountAndStayPooled)
{
    CGuiUpdatableRegistry& registry = *g_guiUpdatableRegistry;
    CVlmPtr<CGfxRenderTarget> first = registry.GetDepthTarget(300, 200);
    CVlmPtr<CGfxRenderTarget> second = registry.GetDepthTarget(300, 200);
    CVlmPtr<CGfxRenderTarget> taller = registry.GetDepthTarget(300, 201);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One more pixel of height is enough for a separate target: sizes are matched exactly, not by
    // whether a larger target would do.
    EXPECT_NE(taller, first);
    EXPECT_EQ(PixelsOf(first.Get()).format, GFX_FORMAT_D24_UNORM_S8_UINT);
    // Three requests, two targets: 300 by 200 was served twice from the pool.
    EXPECT_EQ(registry.GetDepthTargets().GetSize(), 2);

    g_multiSamplingSetting->SelectValue(4u);
    CVlmPtr<CGfxRenderTarget> multisampled = registry.GetDepthTarget(300, 200);
    EXPECT_NE(multisampled, first);
    EXPECT_EQ(PixelsOf(multisampled.Get()).sampleCount, 4u);
    // The two single-sample targets stay pooled after the switch, so the one with 4 samples makes
    // three.
    EXPECT_EQ(registry.GetDepthTargets().GetSize(), 3);

    // The shared camera buffer: 512 bytes, filled by copying.
    CVlmPtr<CGfxConstantBuffer> buffer = registry.GetConstantBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetProperties().byteSize, CGuiUpdatableRegistry::kConstantBufferSize);
    EXPECT_FALSE(registry.IsHooked());
}

TEST_F(EntityViewTest, ViewsEnterTheRegistryInOrderAndLeaveItExactly)
{
    CGuiGfxEntityView* a = MakeView({10, 10});
    CGuiGfxEntityView* b = MakeView({10, 10});
    CGuiGfxEntityView* c = MakeView({10, 10});
    // A reference to the registry's own list, so the sizes read below follow the views as they
    // come and go.
    const CVlmArray<CGuiUpdatable*>& list = g_guiUpdatableRegistry->GetUpdatables();
    ASSERT_EQ(list.GetSize(), 3);
    // The middle view is the one removed, which shows that its neighbours keep their order.
    CVlmGuiWidget::Destroy(b->GetWidget());
    DeleteDestroyedWidgets();
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[0], static_cast<CGuiUpdatable*>(a));
    EXPECT_EQ(list[1], static_cast<CGuiUpdatable*>(c));
}

TEST_F(EntityViewTest, ANewViewHasTargetsOfItsPixelSizeAndTheDefaultCamera)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    ASSERT_NE(view->GetRenderTarget(), nullptr);
    const SGfxPixelBufferProperties& colour = PixelsOf(view->GetRenderTarget());
    EXPECT_EQ(colour.width, 200u);
    EXPECT_EQ(colour.height, 100u);
    EXPECT_EQ(colour.sampleCount, GetMultiSamplingSampleCount());
    EXPECT_EQ(colour.format, GFX_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(colour.usage, kGfxUsageRenderTarget);
    // The view renders into a target used only as a render target, then resolves into this
    // texture, which is the one shaders can read. It has 1 sample whatever the setting says.
    ASSERT_NE(view->GetResolveTexture(), nullptr);
    const SGfxPixelBufferProperties& resolve = view->GetResolveTexture()->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(resolve.width, 200u);
    EXPECT_EQ(resolve.height, 100u);
    EXPECT_EQ(resolve.sampleCount, 1u);
    EXPECT_EQ(resolve.usage, kGfxUsageShaderResource);
    ASSERT_NE(view->GetDepthTarget(), nullptr);
    EXPECT_EQ(PixelsOf(view->GetDepthTarget()).width, 200u);

    const CCamera& camera = view->GetCamera();
    // 200 by 100 pixels gives 200 / 100 = 2.
    EXPECT_FLOAT_EQ(camera.aspectRatio, 2.0f);
    EXPECT_EQ(camera.position, CVector3f(0.0f, 0.0f, -1.0f));
    // 60 degrees in radians, pi / 3.
    EXPECT_FLOAT_EQ(camera.fieldOfView, 1.0471976f);
    EXPECT_FLOAT_EQ(camera.nearDistance, 0.01f);
    EXPECT_FLOAT_EQ(camera.farDistance, 100.0f);
    EXPECT_EQ(view->GetCameraIndex(), 0);
    EXPECT_TRUE(view->IsRealtime());
    // A new view starts dirty, so it gets its first render even if realtime is switched off before
    // any frame.
    EXPECT_TRUE(view->IsDirty());
}

TEST_F(EntityViewTest, PropertiesSetTheCameraAndTheEntity)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    // 415 is not among the view's own property ids, so the view answers false and leaves it alone.
    EXPECT_FALSE(view->SetProperty(Property(415, CString("gfx/a.dds"))));
    // The property is in degrees and the camera keeps radians: 90 becomes pi / 2, or 1.5707963.
    EXPECT_TRUE(view->SetProperty(Property(1036, 90.0f)));
    EXPECT_FLOAT_EQ(view->GetCamera().fieldOfView, 1.5707963f);
    // One pair carries both distances, near in x and far in y.
    EXPECT_TRUE(view->SetProperty(Property(1034, CVector2f(0.5f, 250.0f))));
    EXPECT_FLOAT_EQ(view->GetCamera().nearDistance, 0.5f);
    EXPECT_FLOAT_EQ(view->GetCamera().farDistance, 250.0f);
    EXPECT_TRUE(view->SetProperty(Property(1033, CVector3f(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(view->GetCamera().target, CVector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(view->SetProperty(Property(1035, false)));
    EXPECT_FALSE(view->IsRealtime());
    EXPECT_TRUE(view->SetProperty(Property(1030, true)));
    EXPECT_TRUE(view->IsEnableSound());
    EXPECT_TRUE(view->SetProperty(Property(1029, CString("crate"))));
    EXPECT_EQ(view->GetEntityTypeName(), "crate");
    EXPECT_TRUE(view->SetProperty(Property(1281, 2)));
    EXPECT_EQ(view->GetCameraIndex(), 2);

    // Wrong value types and indices outside the three camera records are refused and logged.
    CLogCapture log;
    EXPECT_FALSE(view->SetProperty(Property(1031, CString("near"))));
    EXPECT_EQ(view->GetCamera().position, CVector3f(0.0f, 0.0f, -1.0f));
    // 3 is the first index past the end and -1 the last before the start. The 2 accepted above
    // must survive each refusal.
    for (int index : {5, -1, 3})
    {
        EXPECT_FALSE(view->SetProperty(Property(1281, index))) << index;
        EXPECT_EQ(view->GetCameraIndex(), 2) << index;
    }
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "camera_index 5 is outside 0 to 2"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
}

TEST_F(EntityViewTest, SizesThatTruncateAlikeMakeNoNewTargetsAndMultisamplingRemakesAll)
{
    // Target sizes are whole pixels with the fraction cut off: 200.7 by 100.2 gives 200 by 100,
    // and so does the 200.9 by 100.9 set below.
    CGuiGfxEntityView* view = MakeView({200.7f, 100.2f});
    CGfxRenderTarget* target = view->GetRenderTarget();
    CGfxTexture* resolve = view->GetResolveTexture();
    view->GetWidget()->Resize({200.9f, 100.9f}, kGuiAnchorTopLeft, false, false);
    // Called outright, so the unchanged pointers come from a size check that has really run.
    view->UpdateRenderTargetSize();
    EXPECT_EQ(view->GetRenderTarget(), target);
    EXPECT_EQ(view->GetResolveTexture(), resolve);

    CGfxRenderTarget* depth = view->GetDepthTarget();
    // The targets are replaced during this call: no frame runs before the checks below.
    g_multiSamplingSetting->SelectValue(4u);
    EXPECT_NE(view->GetRenderTarget(), target);
    EXPECT_NE(view->GetResolveTexture(), resolve);
    EXPECT_NE(view->GetDepthTarget(), depth);
    EXPECT_EQ(PixelsOf(view->GetRenderTarget()).sampleCount, 4u);
    EXPECT_EQ(PixelsOf(view->GetDepthTarget()).sampleCount, 4u);
    EXPECT_EQ(view->GetResolveTexture()->GetPixelBuffer()->GetProperties().sampleCount, 1u);
}

TEST_F(EntityViewTest, AFrameClearsBindsAndResolvesTheView)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetClearColor(CVector4f(1.0f, 0.0f, 0.0f, 1.0f));
    const int32_t frameBefore = g_vlm3DFrameNumber;
    const std::vector<std::string> calls = Frame();
    // UpdateAll moves the frame number once per frame.
    EXPECT_EQ(g_vlm3DFrameNumber, frameBefore + 1);
    // The order matters: targets are bound and cleared before anything is drawn, and the resolve
    // comes last because it takes the finished picture. No entity is named, so nothing lies
    // between the viewport and the resolve.
    const std::vector<std::string> expected = {"SetRenderTargets 1", "ClearRenderTarget",
                                               "ClearDepthStencil 1 0 3", "SetViewports", "ResolveTexture"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Recorder()->lastClearColor, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Recorder()->lastViewport.width, 200.0f);
    EXPECT_EQ(Recorder()->lastViewport.maxDepth, 1.0f);
    EXPECT_EQ(Recorder()->lastResolveDestination, view->GetResolveTexture());
    // Rendering uses up the dirty mark; without realtime, the next render needs a new change.
    EXPECT_FALSE(view->IsDirty());
}

TEST_F(EntityViewTest, UpdatesRenderWhenRealtimeOrChangedAndNeverWhileHidden)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetRealtime(false);
    // The new view is still dirty, so it renders once; the frame after that finds nothing to do.
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);
    // Setting a property marks the view dirty again, which is good for exactly one more render.
    view->SetProperty(Property(1031, CVector3f(0.0f, 1.0f, -3.0f)));
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);

    view->SetRealtime(true);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    // Being hidden wins over realtime, which is still on here.
    view->GetWidget()->SetVisible(false);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);
}

// Drawn on the render thread, a view leaves the GUI context's redraw state (the widgets' thread's)
// alone; the next update's timer step asks for the next frame of a realtime view's area, once per
// drawn frame.
TEST_F(EntityViewTest, ADrawnRealtimeViewAsksForItsNextFrameAtTheNextUpdate)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    // Moved off the origin, so that an area given in the widget's own coordinates would not equal
    // the global rect.
    view->GetWidget()->Move({30.0f, 40.0f});
    // The test hands the timers their time itself, one second further at each step, and does not
    // wait for a real clock.
    double now = context->GetClockTime();
    for (const bool realtime : {true, false})
    {
        SCOPED_TRACE(realtime ? "realtime" : "not realtime");
        view->SetRealtime(realtime);
        // Taking the request also clears it, so requests left by the set-up and SetRealtime do not
        // count below.
        context->TakeRedrawRequest();
        const SVlmGuiRect rect = view->GetWidget()->GetGlobalRect();
        // The rect is worked out on this thread and captured by value, so the render thread need
        // not ask the widget for it.
        PostRenderThreadTask([view, rect] { view->Draw(rect); })->Wait();
        EXPECT_FALSE(context->TakeRedrawRequest()) << "asked from the render thread";
        context->UpdateTimersAt(now += 1.0);
        SVlmGuiRect area;
        ASSERT_EQ(context->TakeRedrawRequest(&area), realtime);
        if (realtime)
            EXPECT_EQ(area, rect);
        // The request was spent by the update before; without another Draw, a further update asks
        // for nothing.
        context->UpdateTimersAt(now += 1.0);
        EXPECT_FALSE(context->TakeRedrawRequest()) << "not drawn since";
    }
}

TEST_F(EntityViewTest, ATimerStepThatDestroysAViewBeforeItsTimerRunsNothingOfTheView)
{
    // The earlier timer replaces the widget's look, as a game's timer closing a 3D preview does; the
    // view's own step is already in that step's copy of the list.
    CVlmGuiWidget* widget = nullptr;
    bool destroyed = false;
    // Added before the view exists, so that it runs ahead of the view's own timer in the same
    // step. It captures widget by reference and reads it only when it runs, by which time it has
    // been filled in.
    context->AddTimer(
        0,
        [&](int32_t)
        {
            // The timer stays in the list and runs again at the second update; the flag makes it
            // act once.
            if (destroyed)
                return;
            widget->SetGfxType(nullptr);
            destroyed = true;
        },
        true);
    CGuiGfxEntityView* view = MakeView({200, 100});
    widget = view->GetWidget();
    const SVlmGuiRect rect = widget->GetGlobalRect();
    // The draw gives the view a frame to ask for, so the silence checked below is due to its
    // removal and not to having nothing pending.
    PostRenderThreadTask([view, rect] { view->Draw(rect); })->Wait();
    double now = context->GetClockTime();
    context->TakeRedrawRequest();
    context->UpdateTimersAt(now += 1.0);
    ASSERT_TRUE(destroyed);
    EXPECT_FALSE(context->TakeRedrawRequest()) << "the gone view asked for its frame";
    DeleteDestroyedWidgets();
    context->UpdateTimersAt(now += 1.0);
    // The one left is the timer added by this test; the view's own has gone with the view.
    EXPECT_EQ(context->GetTimerCount(), 1);
}

TEST_F(EntityViewTest, ATinyWidgetHasNoTargetsAndRendersNothing)
{
    // Half a pixel of width truncates to 0, and a height of 100 does not make up for that.
    CGuiGfxEntityView* view = MakeView({0.5f, 100});
    EXPECT_EQ(view->GetRenderTarget(), nullptr);
    EXPECT_EQ(view->GetResolveTexture(), nullptr);
    const std::vector<std::string> calls = Frame();
    EXPECT_EQ(Count(calls, "ClearRenderTarget"), 0);
    EXPECT_EQ(Count(calls, "ResolveTexture"), 0);
}

TEST_F(EntityViewTest, AViewWithoutARegistryIsSafe)
{
    // The fixture's registry is set aside, not deleted, and put back before TearDown, which frees
    // it through the global.
    CGuiUpdatableRegistry* registry = g_guiUpdatableRegistry;
    g_guiUpdatableRegistry = nullptr;
    CGuiGfxEntityView* view = MakeView({200, 100});
    // Depth targets come from the registry's pool, so without a registry there is none.
    EXPECT_EQ(view->GetDepthTarget(), nullptr);
    EXPECT_TRUE(view->SetProperty(Property(1031, CVector3f(0.0f, 0.0f, 4.0f))));
    g_multiSamplingSetting->SelectValue(4u);
    EXPECT_EQ(view->GetDepthTarget(), nullptr);
    CVlmGuiWidget::Destroy(view->GetWidget());
    DeleteDestroyedWidgets();
    g_guiUpdatableRegistry = registry;
    // The view was made and destroyed while the global was null, so it never entered this
    // registry.
    EXPECT_EQ(registry->GetUpdatables().GetSize(), 0);
}

namespace
{

// An entity registry with "test_cube", the code-built cube, and "marker", a dummy; an animation
// system whose clock the registry's frames move.
class EntityViewInstanceTest : public EntityViewTest
{
protected:
    void SetUp() override
    {
        EntityViewTest::SetUp();
        // The dummy type is shared by the whole process, so its name is kept here and put back in
        // TearDown.
        dummyName = GetDummy3DType().name;
        entities = CreateEntityRegistry();
        cube = MakeTestCubeMeshType(MakeTestEffect());
        // The entity type gets a bare pointer; the fixture owns the cube and frees it only after
        // TearDown has destroyed the entity registry.
        entities->AddType("test_cube")->objectType = cube.get();
        entities->AddType("marker");
        // As the context set-up leaves them.
        EnableMeshSubPass(g_meshSubPassOpaque);
        EnableMeshSubPass(g_meshSubPassTransparent);
    }
    void TearDown() override
    {
        // The base goes first: destroying the views also ends the instances they own, which needs
        // the entity registry still in place.
        EntityViewTest::TearDown();
        DestroyEntityRegistry(entities);
        GetDummy3DType().name = dummyName;
        // The designation is cleared before the system is deleted, so that it does not point at
        // freed memory.
        ClearDesignatedAnimationSystem(system);
        delete system;
    }

    // The roots of the registry's list 0: the instances alive.
    size_t Roots() const { return entities->rootLists.empty() ? 0 : entities->rootLists[0].size(); }

    VlmAnimationSystem* system = VlmAnimationSystem::Create();
    EntityRegistry* entities = nullptr;
    std::unique_ptr<CVlmMeshType> cube;
    CString dummyName;
};

// At namespace scope, so that the clock given to the registry can be a lambda that captures
// nothing.
double g_testSeconds = 0.0;

} // namespace

TEST_F(EntityViewInstanceTest, TheFirstRenderMakesTheNamedInstanceAndDrawsItWithTheCameraConstants)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetProperty(Property(1029, CString("test_cube")));
    // Setting the name only stores it; the instance is made by the first render.
    EXPECT_EQ(view->GetEntityInstance(), nullptr);
    // Cleared so that the draws and constant updates counted below belong to this frame alone.
    Recorder()->ClearRecords();
    Frame();
    EntityInstanceENTITY* instance = view->GetEntityInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->type, FindEntityType(entities, "test_cube"));
    EXPECT_EQ(Recorder()->draws.size(), 1u);
    // The camera block: 512 bytes into the shared buffer, bound at VlmCamera.
    CVlmPtr<CGfxConstantBuffer> buffer = g_guiUpdatableRegistry->GetConstantBuffer();
    // Zeroed first, because the comparison below covers all 512 bytes, including any that
    // GetMatrices might leave alone.
    SCameraConstants expected = {};
    view->GetCamera().GetMatrices(expected, SMatrix4x4());
    int cameraUploads = 0;
    // Other constant buffers may be filled in the same frame, so only updates of the shared camera
    // buffer are counted.
    for (const auto& update : Recorder()->constantUpdates)
        if (update.buffer == buffer.Get())
        {
            ++cameraUploads;
            ASSERT_EQ(update.bytes.size(), 512u);
            EXPECT_EQ(std::memcmp(update.bytes.data(), &expected, 512), 0);
        }
    EXPECT_EQ(cameraUploads, 1);
    EXPECT_EQ(boundCamera, buffer.Get());
    // The collections are ended after the draw, for the next view of the camera.
    EXPECT_FALSE(GetFlushData(0).HasJob());
    EXPECT_EQ(Roots(), 1u);

    // The same instance draws again.
    Recorder()->ClearRecords();
    Frame();
    EXPECT_EQ(view->GetEntityInstance(), instance);
    EXPECT_EQ(Recorder()->draws.size(), 1u);
}

TEST_F(EntityViewInstanceTest, ANewNameDestroysTheOwnedInstanceAndAHandedOneIsNeverDestroyed)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetProperty(Property(1029, CString("marker")));
    Frame();
    ASSERT_NE(view->GetEntityInstance(), nullptr);
    // The owned "marker" instance ends with this call, before any frame, which is why no root is
    // left; the cube appears at the next render.
    view->SetProperty(Property(1029, CString("test_cube")));
    EXPECT_EQ(Roots(), 0u);
    Frame();
    EXPECT_EQ(Roots(), 1u);
    EXPECT_EQ(view->GetEntityInstance()->type->name, "test_cube");

    EntityInstanceENTITY* handed = CreateEntityInstance(FindEntityType(entities, "marker"));
    // Sound is switched off before the instance is handed over, so the handed one takes a sound
    // factor of 0 on arrival.
    view->SetProperty(Property(1030, false));
    view->SetProperty(Property(1029, handed));
    // The cube the view owned is gone, and the one root left is the handed instance.
    EXPECT_EQ(Roots(), 1u);
    EXPECT_FLOAT_EQ(handed->soundFactor, 0.0f);
    Frame();
    // The view only lets go of an instance it was handed; the root count stays at 1.
    view->ClearEntityInstance();
    EXPECT_EQ(Roots(), 1u);
    // The test created this instance, so it also ends it, in two steps: taken out of the entity
    // registry, then freed.
    DestroyEntityInstance(handed);
    delete handed;

    // The registry going first takes the owned instance with it.
    view->SetProperty(Property(1029, CString("marker")));
    Frame();
    EXPECT_EQ(Roots(), 1u);
    delete g_guiUpdatableRegistry;
    // TearDown deletes whatever the global holds, so it must be null after the delete above.
    g_guiUpdatableRegistry = nullptr;
    EXPECT_EQ(view->GetEntityInstance(), nullptr);
    EXPECT_EQ(Roots(), 0u);
}

TEST_F(EntityViewInstanceTest, AnUnregisteredNameRendersOnlyTheClearColour)
{
    CLogCapture log;
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetProperty(Property(1029, CString("nothing")));
    // The same five calls as for a view with no entity named: nothing is uploaded or drawn.
    const std::vector<std::string> expected = {"SetRenderTargets 1", "ClearRenderTarget",
                                               "ClearDepthStencil 1 0 3", "SetViewports", "ResolveTexture"};
    EXPECT_EQ(Frame(), expected);
    // Tried again at the next render.
    EXPECT_EQ(Count(Frame(), "UpdateConstantBuffer"), 0);
    EXPECT_EQ(view->GetEntityInstance(), nullptr);
    // Two frames have looked for the name without success, and neither logged anything.
    EXPECT_TRUE(log.GetMessages().empty());
}

TEST_F(EntityViewInstanceTest, ViewsOnTwoCamerasInOneFrameEachDrawTheirOwn)
{
    CGuiGfxEntityView* first = MakeView({200, 100});
    CGuiGfxEntityView* second = MakeView({100, 100});
    first->SetProperty(Property(1029, CString("test_cube")));
    second->SetProperty(Property(1029, CString("test_cube")));
    // The first view keeps camera 0, so the two views gather their meshes in separate collections.
    second->SetProperty(Property(1281, 1));
    Recorder()->ClearRecords();
    Frame();
    EXPECT_EQ(Recorder()->draws.size(), 2u);
    for (int camera : {0, 1})
    {
        EXPECT_FALSE(GetFlushData(camera).HasJob()) << camera;
        // Both cameras' tables are empty after the frame, so no mesh is carried into the next one.
        EXPECT_EQ(GetMeshBatchTable(camera).groups.GetSize(), 0) << camera;
    }
}

TEST_F(EntityViewInstanceTest, TheRegistrysFramesMoveALoopingSkinnedMesh)
{
    CTestSkeleton skeleton({SJointRow(), SJointRow{0, CVector3f(1, 0, 0), CQuaternion(), 0.0f}});
    CTestAnimation swing(2, 2, 0.5, 1.0, "swing");
    // Joint 1 moves from (1, 0, 0) to (1, 2, 0), so its matrix changes as the animation advances.
    swing.KeyTranslation(1, {CVector3f(1, 0, 0), CVector3f(1, 2, 0)});
    swing.Build();
    STestMeshDesc desc;
    desc.name = "arm";
    desc.skeleton = skeleton.Get();
    desc.animations = {{"swing", 3, swing.Get(), false}};
    std::unique_ptr<CVlmMeshType> arm = MakeTestMeshType(desc);
    EntityType* type = entities->AddType("arm");
    type->objectType = arm.get();
    // Links two sets of ids: the entity type knows the animation as 1, the mesh as 3. The default
    // animation set below uses the entity's id.
    SEntityAnimation animation;
    animation.id = 1;
    animation.meshAnimationId = 3;
    animation.name = "swing";
    type->animations.push_back(animation);
    type->defaultAnimation = 1;

    CGuiGfxEntityView* view = MakeView({100, 100});
    view->SetProperty(Property(1029, CString("arm")));
    // The clock reads 10.0 for the first frame, so the step to the second is known exactly.
    g_testSeconds = 10.0;
    g_guiUpdatableRegistry->SetClock([] { return g_testSeconds; });
    Frame();
    auto* mesh = static_cast<CVlmMeshObject*>(view->GetEntityInstance()->mainObject);
    ASSERT_NE(mesh->animationState, nullptr);
    const double clock = system->clock;
    // A copy, because the next frame rewrites the joint matrices in place.
    const SMatrix4x4 before = mesh->animationState->jointMatrices[1];
    // A quarter of a second passes, more than the longest step allowed, so the animation clock
    // moves by that limit and not by 0.25.
    g_testSeconds += 0.25;
    Frame();
    // At most a tenth of a second per frame.
    EXPECT_DOUBLE_EQ(system->clock, clock + CGuiUpdatableRegistry::kLongestAnimationStep);
    EXPECT_NE(mesh->animationState->jointMatrices[1], before);
    // The instance uses the mesh type, skeleton and animation local to this test, so it must go
    // before they do at the end of the body.
    view->ClearEntityInstance();
}

TEST_F(EntityViewInstanceTest, AFrameEmptiesTheStripListOfItsCamera)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetProperty(Property(1029, CString("test_cube")));
    CVlmStripType type;
    CVlmStripObject strip(&type);
    // Submitted by hand under the view's camera, index 0 by default, so that the frame has
    // something to empty.
    strip.Submit(view->GetCameraIndex(), CCamera());
    // The strip must be in the list before the frame, or finding it empty afterwards would prove
    // nothing.
    ASSERT_EQ(GetStripList(view->GetCameraIndex())[type.renderListIndex].objects.GetSize(), 1);
    Frame();
    EXPECT_TRUE(GetStripList(view->GetCameraIndex())[type.renderListIndex].objects.IsEmpty());
}
