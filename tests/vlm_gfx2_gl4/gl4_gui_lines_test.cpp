// Lines and the zoom area in a real window: a GUI file with a zoom area round an image, a straight
// and a node line is drawn through the OpenGL back end and read back; xdotool's wheel zooms about
// the pointer and its middle-button drag pans the image.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_zoomarea.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_input_list.h"

#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

constexpr int kGridTexels = 8;
const char kGridTexture[] = "gfx/test/zoom_grid.png";

// The image's 160 x 128 pixels at (40, 40): texels of 20 x 16 pixels at zoom 1.
constexpr float kImageX = 40.0f;
constexpr float kImageY = 40.0f;
constexpr float kTexelWidth = 20.0f;
constexpr float kTexelHeight = 16.0f;

const char kLinesGui[] = R"(widget = {
	name = "root"
	size = { 480 320 }
	zoomarea = {
		name = "area"
		position = { 40 40 }
		size = { 200 160 }
		viewportwidget = { widget = { name = "frame" } }
		zoomwidget = {
			icon = {
				name = "image"
				size = { 160 128 }
				gfxtype = icongfx
				shaderfile = "gfx/FX/vlmgui.shader"
				texture = "gfx/test/zoom_grid.png"
			}
		}
	}
	line = {
		name = "straight"
		gfxtype = linegfx
		color = { 1 0 0 1 }
		from = { 300.5 50.5 }
		to = { 460.5 50.5 }
	}
	line = {
		name = "node"
		gfxtype = nodelinegfx
		color = { 0 0 1 1 }
		from = { 300.5 150.5 }
		to = { 460.5 250.5 }
	}
}
)";

// Each texel its own colour.
struct SRgb
{
    int r, g, b;
};

SRgb GridColor(int x, int y)
{
    return {32 * x + 16, 32 * y + 16, 128};
}

class Gl4GuiLinesTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        ResetGuiTestScale();
        // One GUI unit a pixel in the test window.
        SetGuiReferenceScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        CreateSdlEventSource();
        m_context = new CVlmGuiContext(nullptr, &m_mouse, &m_keyboard);
        m_context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        m_drawer = new CVlmGuiDrawer(nullptr);
        ASSERT_TRUE(m_drawer->CreateDefaultEffects());
        m_context->SetDrawer(m_drawer);
        uint8_t texels[kGridTexels * kGridTexels * 4];
        for (int y = 0; y < kGridTexels; ++y)
            for (int x = 0; x < kGridTexels; ++x)
            {
                const SRgb color = GridColor(x, y);
                uint8_t* texel = texels + 4 * (y * kGridTexels + x);
                texel[0] = uint8_t(color.r);
                texel[1] = uint8_t(color.g);
                texel[2] = uint8_t(color.b);
                texel[3] = 255;
            }
        SGfxPixelBufferData record;
        record.width = record.height = kGridTexels;
        record.depth = 1;
        record.byteSize = sizeof(texels);
        record.data = texels;
        // Cached under the path the file names, so the icon finds it.
        m_grid =
            m_gfx->CreateTexture(MakeTextureProperties(kGridTexels, kGridTexels, GFX_FORMAT_R8G8B8A8_UNORM),
                                 &record, 1, SGfxTextureView(), CString(kGridTexture));
        ASSERT_TRUE(m_grid);
        // A folder of its own, apart from the fixtures' GUI files.
        user.Write("gui_lines/zoom_lines.gui", kLinesGui);
        LoadGuiFolder(m_context, true, "gui_lines", {});
        m_root = m_context->GetFactory().CreateWidgetFromFile("gui_lines/zoom_lines.gui", "root", nullptr);
        ASSERT_NE(m_root, nullptr);
        m_area = m_root->FindChild<CVlmGuiZoomArea>("area");
        ASSERT_NE(m_area, nullptr);
        ASSERT_NE(m_area->GetZoomWidget(), nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(GetGl4TestWindow(), &info));
        m_windowId = std::to_string(info.info.x11.window);
        GetSdlEventSource()->Flush();
    }

    void TearDown() override
    {
        // The context takes its drawer and the widgets with it, before the gfx system goes.
        DestroyGuiContext(m_context);
        m_grid.Reset();
        ResetGuiTestScale();
        Gl4SwapChainTest::TearDown();
    }

    // One GUI frame drawn, presented and read back, rows from the top.
    void DrawFrame()
    {
        m_pixels = DrawAndReadWindow([this](CGfxRenderContext*) { m_context->DrawAll(); });
    }

    void ExpectPixel(float x, float y, const SRgb& color, const char* what, int tolerance = 4)
    {
        const SGl4Pixel& pixel = m_pixels[size_t(y) * kGl4TestWindowWidth + size_t(x)];
        EXPECT_NEAR(pixel.r, color.r, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(pixel.g, color.g, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(pixel.b, color.b, tolerance) << what << " at " << x << "," << y;
    }

    // Runs xdotool with the arguments, where {w} stands for the test window, then feeds the
    // window's events to the GUI until the condition holds; false when it never does.
    bool Xdotool(const std::string& arguments, const std::function<bool()>& done)
    {
        std::string command = "xdotool " + arguments;
        for (size_t at = command.find("{w}"); at != std::string::npos; at = command.find("{w}"))
            command.replace(at, 3, m_windowId);
        if (std::system(command.c_str()) != 0)
            return false;
        CQueueingHandler collector(m_inputs);
        // Each wait ends as soon as an event arrives; the bound only ends a run whose events never come.
        for (int wait = 0; wait < 100 && !done(); ++wait)
        {
            SDL_WaitEventTimeout(nullptr, 50);
            m_inputs.Clear();
            static_cast<CSdlEvents*>(GetSdlEventSource())->PumpEvents(&collector, &m_mouse, nullptr, nullptr);
            m_context->ProcessInput(m_inputs);
        }
        return done();
    }

    // The root-space centre of a texel of the image as the zoom area shows it now.
    CVector2f TexelCentre(int x, int y) const
    {
        const CVlmGuiWidget* image = m_area->GetZoomWidget();
        return image->MapToGlobal({(float(x) + 0.5f) * kTexelWidth, (float(y) + 0.5f) * kTexelHeight});
    }

    CVlmMouse m_mouse;
    CScriptedKeyboard m_keyboard;
    CVlmGuiContext* m_context = nullptr;
    CVlmGuiDrawer* m_drawer = nullptr;
    CVlmPtr<CGfxTexture> m_grid;
    CVlmGuiWidget* m_root = nullptr;
    CVlmGuiZoomArea* m_area = nullptr;
    CVlmInputList m_inputs;
    std::string m_windowId;
    std::vector<SGl4Pixel> m_pixels;
};

TEST_F(Gl4GuiLinesTest, LinesAndTheZoomedImageReachTheWindowAndFollowTheMouse)
{
    CLogCapture log;
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    const SRgb red = {255, 0, 0};
    const SRgb blue = {0, 0, 255};
    const SRgb black = {0, 0, 0};
    ExpectPixel(380, 50, red, "the straight line");
    ExpectPixel(380, 60, black, "below the straight line");
    // The node line: its vertical run at x 330.5 from y 180.5 to 227.2, its horizontal run at y 250.5
    // from x 353.8 on.
    ExpectPixel(330, 200, blue, "the node line's vertical run");
    ExpectPixel(420, 250, blue, "the node line's horizontal run");
    ExpectPixel(420, 230, black, "above the node line's horizontal run");
    ExpectPixel(kImageX + 1.5f * kTexelWidth, kImageY + 1.5f * kTexelHeight, GridColor(1, 1), "texel 1, 1");
    ExpectPixel(kImageX + 3.5f * kTexelWidth, kImageY + 2.5f * kTexelHeight, GridColor(3, 2), "texel 3, 2");

    // The wheel over texel (3, 2) zooms in about it.
    const int mouseX = int(kImageX + 3.5f * kTexelWidth);
    const int mouseY = int(kImageY + 2.5f * kTexelHeight);
    ASSERT_TRUE(Xdotool("mousemove --window {w} " + std::to_string(mouseX) + " " + std::to_string(mouseY) +
                            " click 4",
                        [&] { return m_area->GetZoom() != 1.0f; }));
    EXPECT_FLOAT_EQ(m_area->GetZoom(), 1.5f);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    ExpectPixel(float(mouseX), float(mouseY), GridColor(3, 2), "the texel under the mouse after zooming");
    const CVector2f zoomed = TexelCentre(1, 1);
    EXPECT_NEAR(zoomed.x, mouseX - 2.0f * 1.5f * kTexelWidth, 0.5f);
    ExpectPixel(zoomed.x, zoomed.y, GridColor(1, 1), "texel 1, 1 where the zoom put it");

    // A middle drag moves the image with the mouse.
    const CVector2f before = m_area->GetZoomWidget()->GetPosition();
    ASSERT_TRUE(
        Xdotool("mousedown 2 mousemove --window {w} " + std::to_string(mouseX + 30) + " " +
                    std::to_string(mouseY + 20) + " mouseup 2",
                [&] { return !m_area->IsPanning() && m_area->GetZoomWidget()->GetPosition() != before; }));
    EXPECT_EQ(m_area->GetZoomWidget()->GetPosition(), before + CVector2f(30, 20));
    // Only "from" and "to" place a line, not its widget's place or scale.
    for (const char* name : {"straight", "node"})
    {
        CVlmGuiWidget* line = m_root->FindChild(name);
        ASSERT_NE(line, nullptr) << name;
        line->Move({200, 100});
        line->SetScale(2.0f);
    }
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    ExpectPixel(float(mouseX + 30), float(mouseY + 20), GridColor(3, 2), "the dragged texel under the mouse");
    ExpectPixel(380, 50, red, "the straight line, its widget moved and scaled");
    ExpectPixel(420, 250, blue, "the node line, its widget moved and scaled");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

} // namespace
