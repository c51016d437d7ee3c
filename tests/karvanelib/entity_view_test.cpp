// The entity views' registry and the entity view look on the recording null back end: the shared
// depth-target pool, the targets and camera of a view, its properties and when it renders.
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_graphics/vlm_3d_object.h"
#include "vlm_graphics/vlm_mesh_draw.h"
#include "vlm_gui/file/vlm_gui_desc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

const CVlmUintChoiceSetting::SOption kSampleCounts[] = {{"1", 1, "ONE"}, {"4", 4, "FOUR"}};

// A gfx system on the recording back end, a GUI context and the process's registry; multisampling
// offers 1 and 4 samples, 1 selected.
class EntityViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gfx.created);
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 2);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
    }
    void TearDown() override
    {
        // Widgets and their looks go before the registry and the gfx system they hold resources of.
        DestroyGuiContext(context);
        delete g_guiUpdatableRegistry;
        g_guiUpdatableRegistry = nullptr;
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 1);
    }

    // A widget of the size with an entity view as its look.
    CGuiGfxEntityView* MakeView(CVector2f size)
    {
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetParent(context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        CGuiGfxEntityView* view = new CGuiGfxEntityView(widget);
        widget->SetGfxType(view);
        return view;
    }

    // One frame of the registry on the render thread; the back-end calls it made.
    std::vector<std::string> Frame()
    {
        Recorder()->Take();
        PostRenderContextTask([](CGfxRenderContext* renderContext)
                              { g_guiUpdatableRegistry->UpdateAll(renderContext); })
            ->Wait();
        return Recorder()->Take();
    }

    static int Count(const std::vector<std::string>& calls, const std::string& call)
    {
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
        property.value.Set(value);
        return property;
    }

    CGfxSystemFixture gfx;
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmGuiContext* context = nullptr;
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
    EXPECT_NE(taller, first);
    EXPECT_EQ(PixelsOf(first.Get()).format, GFX_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(registry.GetDepthTargets().GetSize(), 2);

    g_multiSamplingSetting->SelectValue(4u);
    CVlmPtr<CGfxRenderTarget> multisampled = registry.GetDepthTarget(300, 200);
    EXPECT_NE(multisampled, first);
    EXPECT_EQ(PixelsOf(multisampled.Get()).sampleCount, 4u);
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
    const CVlmArray<CGuiUpdatable*>& list = g_guiUpdatableRegistry->GetUpdatables();
    ASSERT_EQ(list.GetSize(), 3);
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
    ASSERT_NE(view->GetResolveTexture(), nullptr);
    const SGfxPixelBufferProperties& resolve = view->GetResolveTexture()->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(resolve.width, 200u);
    EXPECT_EQ(resolve.height, 100u);
    EXPECT_EQ(resolve.sampleCount, 1u);
    EXPECT_EQ(resolve.usage, kGfxUsageShaderResource);
    ASSERT_NE(view->GetDepthTarget(), nullptr);
    EXPECT_EQ(PixelsOf(view->GetDepthTarget()).width, 200u);

    const CCamera& camera = view->GetCamera();
    EXPECT_FLOAT_EQ(camera.aspectRatio, 2.0f);
    EXPECT_EQ(camera.position, CVector3f(0.0f, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(camera.fieldOfView, 1.0471976f);
    EXPECT_FLOAT_EQ(camera.nearDistance, 0.01f);
    EXPECT_FLOAT_EQ(camera.farDistance, 100.0f);
    EXPECT_EQ(view->GetCameraIndex(), 0);
    EXPECT_TRUE(view->IsRealtime());
    EXPECT_TRUE(view->IsDirty());
}

TEST_F(EntityViewTest, PropertiesSetTheCameraAndTheEntity)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    EXPECT_FALSE(view->SetProperty(Property(415, CString("gfx/a.dds"))));
    EXPECT_TRUE(view->SetProperty(Property(1036, 90.0f)));
    EXPECT_FLOAT_EQ(view->GetCamera().fieldOfView, 1.5707963f);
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
    CGuiGfxEntityView* view = MakeView({200.7f, 100.2f});
    CGfxRenderTarget* target = view->GetRenderTarget();
    CGfxTexture* resolve = view->GetResolveTexture();
    view->GetWidget()->Resize({200.9f, 100.9f}, kGuiAnchorTopLeft, false, false);
    view->UpdateRenderTargetSize();
    EXPECT_EQ(view->GetRenderTarget(), target);
    EXPECT_EQ(view->GetResolveTexture(), resolve);

    CGfxRenderTarget* depth = view->GetDepthTarget();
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
    EXPECT_EQ(g_vlm3DFrameNumber, frameBefore + 1);
    const std::vector<std::string> expected = {"SetRenderTargets 1", "ClearRenderTarget",
                                               "ClearDepthStencil 1 0 3", "SetViewports", "ResolveTexture"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Recorder()->lastClearColor, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Recorder()->lastViewport.width, 200.0f);
    EXPECT_EQ(Recorder()->lastViewport.maxDepth, 1.0f);
    EXPECT_EQ(Recorder()->lastResolveDestination, view->GetResolveTexture());
    EXPECT_FALSE(view->IsDirty());
}

TEST_F(EntityViewTest, UpdatesRenderWhenRealtimeOrChangedAndNeverWhileHidden)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    view->SetRealtime(false);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);
    view->SetProperty(Property(1031, CVector3f(0.0f, 1.0f, -3.0f)));
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);

    view->SetRealtime(true);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 1);
    view->GetWidget()->SetVisible(false);
    EXPECT_EQ(Count(Frame(), "ClearRenderTarget"), 0);
}

TEST_F(EntityViewTest, ATinyWidgetHasNoTargetsAndRendersNothing)
{
    CGuiGfxEntityView* view = MakeView({0.5f, 100});
    EXPECT_EQ(view->GetRenderTarget(), nullptr);
    EXPECT_EQ(view->GetResolveTexture(), nullptr);
    const std::vector<std::string> calls = Frame();
    EXPECT_EQ(Count(calls, "ClearRenderTarget"), 0);
    EXPECT_EQ(Count(calls, "ResolveTexture"), 0);
}

TEST_F(EntityViewTest, AViewWithoutARegistryIsSafe)
{
    CGuiUpdatableRegistry* registry = g_guiUpdatableRegistry;
    g_guiUpdatableRegistry = nullptr;
    CGuiGfxEntityView* view = MakeView({200, 100});
    EXPECT_EQ(view->GetDepthTarget(), nullptr);
    EXPECT_TRUE(view->SetProperty(Property(1031, CVector3f(0.0f, 0.0f, 4.0f))));
    g_multiSamplingSetting->SelectValue(4u);
    EXPECT_EQ(view->GetDepthTarget(), nullptr);
    CVlmGuiWidget::Destroy(view->GetWidget());
    DeleteDestroyedWidgets();
    g_guiUpdatableRegistry = registry;
    EXPECT_EQ(registry->GetUpdatables().GetSize(), 0);
}

TEST_F(EntityViewTest, AFrameEmptiesTheStripListOfItsCamera)
{
    CGuiGfxEntityView* view = MakeView({200, 100});
    CVlmStripType type;
    CVlmStripObject strip(&type);
    strip.Submit(view->GetCameraIndex(), CCamera());
    ASSERT_EQ(GetStripList(view->GetCameraIndex())[type.renderListIndex].objects.GetSize(), 1);
    Frame();
    EXPECT_TRUE(GetStripList(view->GetCameraIndex())[type.renderListIndex].objects.IsEmpty());
}
