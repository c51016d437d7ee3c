// A label with a background in a real OpenGL window: its text shows inside the laid-out bounds and
// its background in the margin band around it.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_gfxtype_background.h"

namespace
{

struct SPixel
{
    uint8_t r, g, b, a;
};

class Gl4GuiTextTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        MountVfsDirectory(TOLLBECK_BINARY_DIR "/tests/text_fonts");
        MountVfsDirectory(TOLLBECK_SOURCE_DIR "/tests/fixtures/text");
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        LoadFonts(fonts, false);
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
    SGfxPixelBufferData texel;
    texel.width = texel.height = texel.depth = 1;
    texel.byteSize = sizeof(kGreen);
    texel.data = kGreen;
    green = m_gfx->CreateTexture(
        SGfxPixelBufferProperties(1, 1, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), &texel, 1,
        SGfxTextureView(), CString());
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
    CGfxSwapChain* swapChain = m_swapChain.Get();
    PostRenderContextTask(
        [&](CGfxRenderContext* renderContext)
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            BeginBackBufferFrame(renderContext, swapChain, black);
            drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
            label->DrawBackgrounds(rect);
            label->Draw(rect);
        })
        ->Wait();
    ASSERT_TRUE(PresentSwapChain(m_swapChain.Get()));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    std::vector<SPixel> window(size_t(kGl4TestWindowWidth) * kGl4TestWindowHeight);
    ASSERT_TRUE(ReadWindowPixels(GetWindowDC(GetGl4TestWindow()), kGl4TestWindowWidth, kGl4TestWindowHeight,
                                 reinterpret_cast<uint8_t*>(window.data())));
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

} // namespace
