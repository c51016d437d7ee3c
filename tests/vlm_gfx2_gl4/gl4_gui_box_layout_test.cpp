// A dialog laid out by box layouts in a real OpenGL window: a column holding a text box and a row of
// two buttons with solid backgrounds, whose colours show at the buttons' centres, and at their new
// centres once the window is wider.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_box_dialog_fixture.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

// Each button's background is the white field texture tinted with its own colour.
std::string BackgroundOf(const char* colour)
{
    return std::string("background = { texture = \"gfx/interface/tollbeck_field.png\" color = { ") + colour +
           " } shaderfile = \"gfx/FX/vlmgui.shader\" }";
}

using SPixel = SGl4Pixel;

class Gl4GuiBoxLayoutTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        user.Write("gui/box_dialog.gui",
                   BoxDialogText("100% 100%", BackgroundOf("1 0 0 1"), BackgroundOf("0 0 1 1")));
    }

    void TearDown() override
    {
        SDL_SetWindowSize(GetGl4TestWindow(), kGl4TestWindowWidth, kGl4TestWindowHeight);
        Gl4GuiWindowTest::TearDown();
    }

    // Sizes the window, its swap chain and the GUI, draws one frame over black and reads it back.
    std::vector<SPixel> DrawAt(int width, int height)
    {
        SDL_SetWindowSize(GetGl4TestWindow(), width, height);
        SGfxSwapChainProperties properties = m_swapChain->GetProperties();
        properties.width = width;
        properties.height = height;
        EXPECT_TRUE(m_swapChain->Recreate(properties));
        context->SetScreenSize(CVector2f(float(width), float(height)));
        return DrawAndReadWindow([this](CGfxRenderContext*) { context->Render(); }, width, height);
    }
};

TEST_F(Gl4GuiBoxLayoutTest, ButtonColoursShowAtTheirLaidOutCentresAndFollowTheWidth)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    context->SetScreenSize({480.0f, 320.0f});
    LoadGuiFolder(context, false, "gui", {}, "gui/box_dialog.gui");
    CVlmGuiWidget* dialog =
        context->GetFactory().CreateWidgetFromFile("gui/box_dialog.gui", "dialog", nullptr);
    ASSERT_NE(dialog, nullptr);

    // The row of two 100 wide buttons with 10 between is centred under the text box, 10 above the
    // bottom margin.
    const SPixel red = {255, 0, 0, 255};
    const SPixel blue = {0, 0, 255, 255};
    const SPixel black = {0, 0, 0, 255};
    struct Case
    {
        int width;
        std::vector<std::pair<CVector2i, SPixel>> expected;
    };
    const Case cases[] = {
        {480, {{{185, 295}, red}, {{295, 295}, blue}, {{240, 150}, black}, {{100, 295}, black}}},
        {640, {{{265, 295}, red}, {{375, 295}, blue}, {{185, 295}, black}, {{430, 295}, black}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<SPixel> pixels = DrawAt(c.width, kGl4TestWindowHeight);
        for (const auto& [point, colour] : c.expected)
        {
            const SPixel pixel = pixels[size_t(point.y) * c.width + point.x];
            EXPECT_EQ(std::make_tuple(int(pixel.r), int(pixel.g), int(pixel.b)),
                      std::make_tuple(int(colour.r), int(colour.g), int(colour.b)))
                << c.width << " wide, at " << point.x << "," << point.y;
        }
    }
    // The GUI read here has no tooltip widget, which the reload reports; nothing else may fail.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), log.Count(LOG_CHANNEL_ERROR, "'DefaultTooltipWidget'"));
    CVlmGuiWidget::Destroy(dialog);
}

} // namespace
