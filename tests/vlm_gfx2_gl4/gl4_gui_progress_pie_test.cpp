// The progress bar's and the pie slice's effects in a real OpenGL window: where a bar cuts between
// its filled and empty sprites, and a two-slice pie cut to its disc mask, read back pixel by pixel.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/parser/token.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/widgets/vlm_gui_piechart.h"
#include "vlm_gui/widgets/vlm_gui_progressbar.h"
#include "vlm_input/vlminput.h"

namespace
{

// Draws the progress bar and pie slice looks straight into a window frame and compares single
// pixels with the expected colours. The fixture supplies a GUI context with a drawer, one-colour
// textures, a frame that is read back, and a colour check with a small tolerance. A test builds
// its widgets, attaches looks to them, sets effects and textures, and then calls the looks' Draw
// with a rectangle of its own. The probes keep a few pixels away from cuts and edges, where a
// colour could be blended.
constexpr const char* kShader = "gfx/FX/vlmgui.shader";

// Channels run from 0 to 255: Texture stores them as bytes, while the pie test divides them by 255
// for the GUI's colour type.
struct SRgb
{
    int r, g, b;
};

class Gl4GuiProgressPieTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        // The context is given the addresses of the fixture's mouse and keyboard, so it has to be
        // destroyed while these members still exist, which TearDown does.
        m_context = new CVlmGuiContext(nullptr, &m_mouse, &m_keyboard);
        CVlmGuiDrawer* drawer = new CVlmGuiDrawer(nullptr);
        m_context->SetDrawer(drawer);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
    }
    void TearDown() override
    {
        // The context takes its drawer and widgets with it, before the gfx system goes.
        DestroyGuiContext(m_context);
        Gl4SwapChainTest::TearDown();
    }

    // A texture of one colour; the alpha of texels outside the centred disc is 0 when disc is set.
    CVlmPtr<CGfxTexture> Texture(int size, SRgb colour, bool disc = false)
    {
        std::vector<uint8_t> texels(size_t(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Distances are measured from texel centres, hence the added half. At size 64 the
                // corner texel has dx and dy of -31.5, a distance of about 44.5 against a radius
                // of 32, and gets alpha 0.
                const float dx = x + 0.5f - size * 0.5f;
                const float dy = y + 0.5f - size * 0.5f;
                const bool inside = !disc || std::sqrt(dx * dx + dy * dy) < size * 0.5f;
                uint8_t* texel = &texels[(size_t(y) * size + x) * 4];
                texel[0] = uint8_t(colour.r);
                texel[1] = uint8_t(colour.g);
                texel[2] = uint8_t(colour.b);
                texel[3] = inside ? 255 : 0;
            }
        SGfxPixelBufferData record;
        record.width = record.height = uint32_t(size);
        record.depth = 1;
        // Four bytes per texel in tightly packed rows: a 64 by 64 mask takes 16384 bytes.
        record.byteSize = uint32_t(texels.size());
        record.data = texels.data();
        return m_gfx->CreateTexture(MakeTextureProperties(size, size, GFX_FORMAT_R8G8B8A8_UNORM), &record, 1,
                                    SGfxTextureView(), CString());
    }

    // One frame on a black window with what the function draws, presented and read back.
    std::vector<SGl4Pixel> DrawFrame(const std::function<void()>& draw)
    {
        // The capture starts before drawing, so an error logged while the frame is made fails the
        // test even if the probed pixels happen to match.
        CLogCapture log;
        CVlmGuiDrawer* drawer = m_context->GetDrawer();
        std::vector<SGl4Pixel> window = DrawAndReadWindow(
            [&](CGfxRenderContext*)
            {
                // Begin has to run inside the frame and ahead of the draw function. It is given
                // the window's size, so the rectangles the tests draw are in window pixels.
                drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
                draw();
            });
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
        return window;
    }

    // Pixels are stored row by row from the top, so (x, y) is at y * width + x. A channel may
    // differ by up to 3 to allow for rounding: an expected 220 accepts 217 to 223. A mismatch does
    // not end the test, so the remaining probes still report.
    static void ExpectColour(const std::vector<SGl4Pixel>& window, int x, int y, SRgb expected,
                             const char* where)
    {
        const SGl4Pixel& pixel = window[size_t(y) * kGl4TestWindowWidth + x];
        EXPECT_TRUE(std::abs(pixel.r - expected.r) <= 3 && std::abs(pixel.g - expected.g) <= 3 &&
                    std::abs(pixel.b - expected.b) <= 3)
            << where << " at " << x << "," << y << " shows " << int(pixel.r) << "," << int(pixel.g) << ","
            << int(pixel.b);
    }

    CNullMouse m_mouse;
    CNullKeyBoard m_keyboard;
    CVlmGuiContext* m_context = nullptr;
};

TEST_F(Gl4GuiProgressPieTest, ABarAtAQuarterShowsTheFilledSpriteLeftOfTheCutAndTheEmptyOneRightOfIt)
{
    const SRgb filled{220, 40, 40};
    const SRgb empty{30, 60, 200};
    CVlmGuiProgressBar* bar = new CVlmGuiProgressBar(m_context);
    bar->SetParent(m_context->GetDefaultLayer());
    const SVlmGuiRect rect{40.0f, 40.0f, 400.0f, 40.0f};
    // Only the size is set on the widget; the position at (40, 40) comes from the rectangle handed
    // to Draw.
    bar->Resize({rect.width, rect.height}, kGuiAnchorTopLeft, false, false);
    auto* look = new CVlmGuiGfxTypeProgressBar(bar);
    bar->SetGfxType(look);
    CVlmGuiGfxType::SDefaultEffects effects;
    CVlmGuiDrawer::CreateEffects(effects.normal, kShader, "VlmProgressBar", nullptr, {});
    CVlmGuiDrawer::CreateEffects(effects.disabled, kShader, "VlmProgressBar", "Disabled", {});
    SVlmGuiProperty property;
    // Properties are addressed by token, so the name is looked up first; the value carries the
    // whole set of effects, normal and disabled together.
    property.tokenId = LookupToken("effect");
    property.value.Set(effects);
    ASSERT_TRUE(look->SetProperty(property));
    look->GetProgressSprite().SetTexture(Texture(4, filled).Get());
    look->GetNoProgressSprite().SetTexture(Texture(4, empty).Get());
    bar->SetValue(25.0f);

    const std::vector<SGl4Pixel> window = DrawFrame([&] { look->Draw(rect); });
    // The value of 25 is expected to fill a quarter of the bar: 40 + 400 * 0.25 puts the cut at x
    // 140.
    const int cut = int(rect.x + rect.width * 0.25f);
    // Probes at x 42, 100 and 137 cover the filled part from its left end to just before the cut;
    // y 60 is the middle of the bar's height.
    for (int x : {int(rect.x) + 2, cut - 40, cut - 3})
        ExpectColour(window, x, 60, filled, "left of the cut");
    // Probes at x 143, 290 and 437 do the same from just after the cut to the bar's right end.
    for (int x : {cut + 3, cut + 150, int(rect.x + rect.width) - 3})
        ExpectColour(window, x, 60, empty, "right of the cut");
    // The bar begins at y 40, so y 30 must still show the black window.
    ExpectColour(window, cut, 30, {0, 0, 0}, "above the bar");
}

TEST_F(Gl4GuiProgressPieTest, ATwoSlicePieShowsEachColourInItsHalfAndTheBackgroundOutsideTheDisc)
{
    const SRgb red{230, 30, 30};
    const SRgb green{30, 200, 60};
    CVlmGuiPieChart* chart = new CVlmGuiPieChart(m_context);
    chart->SetParent(m_context->GetDefaultLayer());
    const SVlmGuiRect rect{140.0f, 60.0f, 200.0f, 200.0f};
    chart->Resize({rect.width, rect.height}, kGuiAnchorTopLeft, false, false);
    CVlmGuiGfxTypePieSlice::SPieSliceEffects effects;
    CVlmGuiDrawer::CreateEffects(effects.effects, kShader, "VlmPieSlice", "Default", {});
    const CVlmPtr<CGfxTexture> mask = Texture(64, {255, 255, 255}, true);
    SVlmGuiProperty effect;
    effect.tokenId = LookupToken("effect");
    effect.value.Set(effects);
    SVlmGuiProperty maskProperty;
    maskProperty.tokenId = LookupToken("mask");
    maskProperty.value.Set(CVlmPtr<SVlmGuiTexture>(new SVlmGuiTexture(mask.Get())));
    // Kept so that the frame can draw the looks directly, in the order in which the slices were
    // added.
    std::vector<CVlmGuiGfxTypePieSlice*> looks;
    for (int i = 0; i < 2; ++i)
    {
        CVlmGuiPieSlice* slice = new CVlmGuiPieSlice(m_context);
        auto* look = new CVlmGuiGfxTypePieSlice(slice);
        slice->SetGfxType(look);
        ASSERT_TRUE(slice->SetProperty(effect));
        ASSERT_TRUE(slice->SetProperty(maskProperty));
        // Equal values give the slices equal shares: 1 of a total of 2 is half the circle each.
        slice->SetValue(1.0f);
        slice->SetParent(chart);
        looks.push_back(look);
    }
    // Colours go to the chart rather than to the slices, and their order matters: the first is
    // expected on the first slice, the second on the second.
    for (SRgb colour : {red, green})
    {
        SVlmGuiProperty add;
        add.tokenId = LookupToken("add_color");
        add.value.Set(CColor{colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f});
        ASSERT_TRUE(chart->SetProperty(add));
    }

    const std::vector<SGl4Pixel> window = DrawFrame(
        [&]
        {
            // Both looks get the full rectangle, so each must leave the other's half untouched;
            // otherwise the second, drawn later, would cover the first.
            for (CVlmGuiGfxTypePieSlice* look : looks)
                look->Draw(rect);
        });
    // The centre is (240, 160) and the disc's radius 100. The four probes lie 50 across and 40 up
    // or down from it, about 64 away, which is well inside the disc and clear of the line between
    // the halves.
    const int cx = int(rect.x + rect.width / 2);
    const int cy = int(rect.y + rect.height / 2);
    // The first slice runs from 0 to pi, over the centre; the second below it.
    ExpectColour(window, cx + 50, cy - 40, red, "upper right");
    ExpectColour(window, cx - 50, cy - 40, red, "upper left");
    ExpectColour(window, cx - 50, cy + 40, green, "lower left");
    ExpectColour(window, cx + 50, cy + 40, green, "lower right");
    // Inside the rectangle, outside the disc.
    ExpectColour(window, int(rect.x) + 8, int(rect.y) + 8, {0, 0, 0}, "outside the disc");
    // This corner probe is 92 across and 92 down from the centre, about 130 away, so the mask must
    // hide the slice there although the rectangle covers it.
    ExpectColour(window, int(rect.x + rect.width) - 8, int(rect.y + rect.height) - 8, {0, 0, 0},
                 "outside the disc");
}

} // namespace
