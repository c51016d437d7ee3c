// A label with a background in a real OpenGL window: its text shows inside the laid-out bounds and
// its background in the margin band around it; a push button's label shows in its middle.
#include "tests/test_paths.h"
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

using SPixel = SGl4Pixel;

class Gl4GuiTextTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        MountVfsDirectory(BuildPath("/tests/text_fonts"));
        MountVfsDirectory(SourcePath("/tests/fixtures/text"));
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        // Listed afresh: an earlier test's listing of the fonts folder may be the cached one.
        LoadFonts(fonts, true);
        context = new CVlmGuiContext(fonts, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(fonts);
        context->SetDrawer(drawer);
    }

    void TearDown() override
    {
        if (label)
            CVlmGuiWidget::Destroy(label);
        // The drawer's glyph pages and the looks' textures go before the gfx system.
        DestroyGuiContext(context);
        green.Reset();
        DestroyFontContext(fonts);
        Gl4SwapChainTest::TearDown();
    }

    // One frame on black with what draw queues, presented and read back as the window shows it.
    std::vector<SPixel> DrawFrame(const std::function<void()>& draw)
    {
        return DrawAndReadWindow(
            [&](CGfxRenderContext*)
            {
                drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
                draw();
            });
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    FontContextFONT* fonts = nullptr;
    CVlmGuiContext* context = nullptr;
    CVlmGuiDrawer* drawer = nullptr;
    CTestTextWidget* label = nullptr;
    CVlmPtr<CGfxTexture> green;
};

TEST_F(Gl4GuiTextTest, LabelTextAndBackgroundReachTheWindow)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    static const uint8_t kGreen[4] = {0, 255, 0, 255};
    green = MakeSolidTexture(m_gfx, kGreen);
    ASSERT_TRUE(green);

    // Unparented, so the label is drawn at its own scale of 1.
    label = new CTestTextWidget(context);
    label->Resize({200.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    label->SetGfxType(new CVlmGuiGfxTypeTextWidget(label, true));
    label->SetProperty(GuiProperty("font", CString("sans")));
    label->SetProperty(GuiProperty("fontcolor", CColor{1.0f, 1.0f, 1.0f, 1.0f}));
    label->SetText("Hello");
    CVlmGuiGfxTypeBackground* background = new CVlmGuiGfxTypeBackground(label);
    CVlmGuiGfxType::SDefaultEffects effects;
    CVlmGuiDrawer::CreateEffects(effects.normal, "gfx/FX/vlmgui.shader", "VlmGuiDefault", nullptr, {});
    ASSERT_TRUE(effects.normal.defaultEffect);
    background->SetProperty(GuiProperty("effect", effects));
    background->SetProperty(GuiProperty("texture", green.Get()));
    background->SetProperty(GuiProperty("margin", CVector2f(10.0f, 10.0f)));
    label->GetBackgrounds().Add(background);

    const SVlmGuiRect rect = {40.0f, 40.0f, 200.0f, 40.0f};
    const std::vector<SPixel> window = DrawFrame(
        [&]
        {
            label->DrawBackgrounds(rect);
            label->Draw(rect);
        });
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    const auto at = [&](int x, int y) { return window[size_t(y) * kGl4TestWindowWidth + x]; };

    // The text lies inside its bounds, placed where the look puts the layout's origin.
    const SVlmTextLayout& layout = label->GetTextGfxType()->GetLayout();
    ASSERT_GT(layout.bounds.width, 0.0f);
    const CVector2f origin = label->GetTextGfxType()->LayoutToWidget({0.0f, 0.0f});
    const int left = int(rect.x + origin.x + layout.bounds.x);
    const int top = int(rect.y + origin.y + layout.bounds.y);
    int textPixels = 0;
    for (int y = top; y < top + int(layout.bounds.height); ++y)
        for (int x = left; x < left + int(layout.bounds.width); ++x)
            textPixels += at(x, y).r > 128;
    EXPECT_GT(textPixels, 20);

    for (auto [x, y] : {std::pair{32, 60}, std::pair{245, 60}, std::pair{140, 33}, std::pair{140, 86}})
    {
        const SPixel pixel = at(x, y);
        EXPECT_EQ(pixel.r, 0) << x << "," << y;
        EXPECT_NEAR(pixel.g, 255, 2) << x << "," << y;
    }
    EXPECT_EQ(at(20, 20).g, 0) << "outside the margins";
    EXPECT_EQ(at(230, 60).r, 0) << "right of the text, inside the widget";
}

TEST_F(Gl4GuiTextTest, APushButtonsLabelShowsInTheButtonsMiddle)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    ReadGuiText(context, "types t { type textbox = textbox { gfxtype = textboxgfx font = \"sans\" } }",
                "gui/t.gui", false);
    context->ResetAfterGuiReload(false);
    CVlmGuiPushButton* button = new CVlmGuiPushButton(context);
    button->Resize({160.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    button->Move({40.0f, 40.0f});
    ASSERT_TRUE(button->SetProperty(GuiProperty("fontcolor", CColor{1.0f, 1.0f, 1.0f, 1.0f})));
    ASSERT_TRUE(button->SetProperty(GuiProperty("text", CString("Send"))));

    const std::vector<SPixel> window = DrawFrame(
        [&] {
            context->DrawWidget({0.0f, 0.0f}, button, false, 1.0f);
        });
    // The GUI read here has no tooltip widget, which the reload reports; nothing else may fail.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), log.Count(LOG_CHANNEL_ERROR, "'DefaultTooltipWidget'"));
    // The lit pixels, all inside the button, are centred on its middle (120, 60).
    int count = 0, minX = kGl4TestWindowWidth, maxX = -1, minY = kGl4TestWindowHeight, maxY = -1;
    for (int y = 0; y < kGl4TestWindowHeight; ++y)
        for (int x = 0; x < kGl4TestWindowWidth; ++x)
        {
            if (window[size_t(y) * kGl4TestWindowWidth + x].r <= 128)
                continue;
            ++count;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    EXPECT_GT(count, 20);
    EXPECT_GE(minX, 40);
    EXPECT_LT(maxX, 200);
    EXPECT_GE(minY, 40);
    EXPECT_LT(maxY, 80);
    EXPECT_NEAR((minX + maxX) / 2.0, 120.0, 4.0);
    EXPECT_NEAR((minY + maxY) / 2.0, 60.0, 4.0);
    CVlmGuiWidget::Destroy(button);
}

} // namespace
