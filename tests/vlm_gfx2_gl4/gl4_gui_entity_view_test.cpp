// The entity view in a real window: a GUI file places a camera-control widget with the entitygfx
// look; each frame the registry renders the view into its own targets, then the GUI draws the
// resolved texture in the widget's rectangle, single-sampled and multisampled.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "karvanelib/graphics/entity_view_registrations.h"
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <string>

namespace
{

// The numbers here are the ones the tests check: the rectangle spans x 40 to 240 and y 60 to 160,
// and the eye starts sqrt(0 + 4 + 36), about 6.3246, from the origin. One wheel notch leads to
// about 5.692, well within the zoom limits of 2 and 50, so no clamping blurs the result.
const char kEntityViewGui[] = R"(widget = {
	name = "root"
	size = { 480 320 }
	cameracontrolwidget = {
		name = "view"
		position = { 40 60 }
		size = { 200 100 }
		gfxtype = entitygfx
		shaderfile = "gfx/FX/vlmgui.shader"
		camera_position = { 0 2 -6 }
		camera_look_at = { 0 0 0 }
		camera_fov_y_degrees = 45
		camera_zoom_limits = { 2 50 }
	}
}
)";

const CVlmUintChoiceSetting::SOption kSampleCounts[] = {{"1", 1, "ONE"}, {"4", 4, "FOUR"}};

// Both tests start from a freshly loaded view. The context works with the addresses of the
// scripted mouse and keyboard, so these are members that live until after TearDown.
class Gl4GuiEntityViewTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        ResetGuiTestScale();
        SetGuiReferenceScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 2);
        // The registry exists before the view is loaded and is deleted only after the context, so
        // it outlives the view on both ends.
        g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
        m_context = new CVlmGuiContext(nullptr, &m_mouse, &m_keyboard);
        m_context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        m_drawer = new CVlmGuiDrawer(nullptr);
        ASSERT_TRUE(m_drawer->CreateDefaultEffects());
        m_context->SetDrawer(m_drawer);
        // The factory must know the view's types before the GUI file that names them is loaded.
        RegisterEntityViewGuiTypes(m_context->GetFactory());
        user.Write("gui_entity_view/entity_view.gui", kEntityViewGui);
        // A fatal assertion inside the helper only leaves the helper; the wrapper ends SetUp as
        // well, before a test could use null pointers.
        ASSERT_NO_FATAL_FAILURE(LoadEntityView(m_context, "gui_entity_view",
                                               "gui_entity_view/entity_view.gui", m_root, m_widget, m_view));
    }

    void TearDown() override
    {
        // The context takes its drawer and widgets with it, so neither is deleted here, and it has
        // to go before the base class takes down the graphics.
        DestroyGuiContext(m_context);
        delete g_guiUpdatableRegistry;
        g_guiUpdatableRegistry = nullptr;
        // The setting is global, so the four-sample option is withdrawn before another test runs.
        g_multiSamplingSetting->SetOptions(0, kSampleCounts, 1);
        ResetGuiTestScale();
        Gl4SwapChainTest::TearDown();
    }

    std::vector<SGl4Pixel> Frame() { return DrawEntityViewFrame(m_context); }

    // Pixels lie row by row from the top, so (42, 62) is at 62 * width + 42. The index is
    // unchecked: callers keep to points inside the window.
    static bool IsRed(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        const SGl4Pixel& p = pixels[size_t(y) * kGl4TestWindowWidth + size_t(x)];
        return p.r > 200 && p.g < 50 && p.b < 50;
    }
    static bool IsBlack(const std::vector<SGl4Pixel>& pixels, int x, int y)
    {
        const SGl4Pixel& p = pixels[size_t(y) * kGl4TestWindowWidth + size_t(x)];
        return p.r < 30 && p.g < 30 && p.b < 30;
    }

    // The widget's rectangle (40, 60)-(240, 160) reads red, its surroundings the background.
    void ExpectRedRectangle(const std::vector<SGl4Pixel>& pixels, const char* what)
    {
        // The outer points lie two pixels within the edges, as the last column is 239 and the last
        // row 159, so a rectangle slightly too small or shifted fails.
        for (int y : {62, 110, 157})
            for (int x : {42, 140, 237})
                EXPECT_TRUE(IsRed(pixels, x, y)) << what << " inside at " << x << "," << y;
        // Four points lie 20 pixels beyond one edge each, the fifth far from the widget. The first
        // spells out the pair type that the bare braces after it take.
        for (auto [x, y] : {std::pair{20, 110}, {260, 110}, {140, 40}, {140, 180}, {400, 300}})
            EXPECT_TRUE(IsBlack(pixels, x, y)) << what << " outside at " << x << "," << y;
    }

    CScriptedMouse m_mouse;
    CScriptedKeyboard m_keyboard;
    CVlmGuiContext* m_context = nullptr;
    CVlmGuiDrawer* m_drawer = nullptr;
    CVlmGuiWidget* m_root = nullptr;
    CGuiCameraControlWidget* m_widget = nullptr;
    CGuiGfxEntityView* m_view = nullptr;
};

} // namespace

TEST_F(Gl4GuiEntityViewTest, TheViewsClearColourFillsTheWidgetAtEverySampleCount)
{
    CLogCapture log;
    EXPECT_EQ(m_widget->GetSize(), CVector2f(200.0f, 100.0f));
    EXPECT_FLOAT_EQ(m_widget->GetDistance(), 6.3245554f);
    EXPECT_EQ(m_view->GetCamera().position, CVector3f(0.0f, 2.0f, -6.0f));
    // No property sets the clear colour; an empty view shows it.
    m_view->SetClearColor(CVector4f(1.0f, 0.0f, 0.0f, 1.0f));
    std::vector<SGl4Pixel> pixels = Frame();
    // One GUI unit is one pixel here, so the target is as wide as the widget.
    ASSERT_EQ(m_view->GetTargetWidth(), 200);
    ExpectRedRectangle(pixels, "single-sampled");
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_view.png");

    // Four samples are optional for a device; without them only the single-sampled half runs.
    bool offersFour = false;
    for (const SGfxMultisampleLevel& level : m_gfx->GetCaps().multisampleLevels)
        offersFour |= level.sampleCount == 4;
    if (offersFour)
    {
        g_multiSamplingSetting->SelectValue(4u);
        // Checked before the next frame: the target must have four samples without a draw in
        // between.
        ASSERT_EQ(m_view->GetRenderTarget()->GetPixelBuffer()->GetProperties().sampleCount, 4u);
        pixels = Frame();
        ExpectRedRectangle(pixels, "4 samples");
        SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "entity_view_4x.png");
    }
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

TEST_F(Gl4GuiEntityViewTest, AWheelNotchOverTheWidgetMovesTheViewsCameraCloser)
{
    SDL_RaiseWindow(GetGl4TestWindow());
    CSdlEvents events;
    // Events left from opening and raising the window must not pass for the notch.
    events.Flush();
    const float before = m_widget->GetDistance();
    // Button 4 is the wheel turned up under X11, and (140, 110) is the widget's centre.
    const std::string command = "xdotool mousemove --window " + GetGl4TestWindowId() + " 140 110 click 4";
    ASSERT_EQ(std::system(command.c_str()), 0);
    bool wheeled = false;
    // Events arrive asynchronously, so up to 100 waits of 50 ms, about five seconds, pass before
    // the test gives up.
    for (int attempt = 0; attempt < 100 && !wheeled; ++attempt)
    {
        // With a null event SDL leaves what arrived in the queue, for PumpEvents to take.
        SDL_WaitEventTimeout(nullptr, 50);
        // A new collector each pass keeps earlier inputs from being processed twice.
        CGl4WheelCollector collector;
        events.PumpEvents(&collector, nullptr, nullptr, nullptr);
        m_context->ProcessInput(collector.inputs);
        wheeled = collector.wheel;
    }
    ASSERT_TRUE(wheeled);
    // One notch up is a tenth closer; the view's eye follows, still looking at the origin.
    EXPECT_FLOAT_EQ(m_widget->GetDistance(), before * 0.9f);
    // The target is the origin, so the length of the eye's position is its distance.
    EXPECT_NEAR(m_view->GetCamera().position.Length(), before * 0.9f, 1e-4f);
    EXPECT_EQ(m_view->GetCamera().target, CVector3f());
}
