// The colour picker in a real OpenGL window, driven by xdotool as a player's mouse would: the swatch
// opens the colour window drawn from the picker's constant buffer, and the screen colour selector
// picks the frame's colour under the mouse, red in the upper half and blue in the lower; and the
// read-back of one pixel of the bound target, top row first, for 8-bit RGBA targets only.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

#include <string>
#include <vector>

namespace
{

using SPixel = SGl4Pixel;

// Red above, blue below, and the picker's swatch at (20, 20), green.
constexpr const char* kPickerDialog = R"(@shader = "gfx/FX/vlmgui.shader"
widget = {
	name = "dialog"
	size = { 480 320 }
	widget = {
		name = "top"
		size = { 480 160 }
		background = { texture = "gfx/interface/tollbeck_field.png" color = { 1 0 0 1 } shaderfile = @shader }
	}
	widget = {
		name = "bottom"
		position = { 0 160 }
		size = { 480 160 }
		background = { texture = "gfx/interface/tollbeck_field.png" color = { 0 0 1 1 } shaderfile = @shader }
	}
	colorpicker = { name = "picker" position = { 20 20 } color = { 0 1 0 1 } }
}
)";

// Writes the dialog's file before each test and holds the event queue through which the clicks of
// xdotool reach the GUI.
class Gl4GuiColorPickerTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        user.Write("gui/picker_dialog.gui", kPickerDialog);
    }

    // Coordinates are relative to the window, from its top left. The click arrives later as an
    // event from the window system, so callers must follow it with FeedUntil before they look at
    // its effect.
    void Click(int x, int y)
    {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
    }

    // The picker holds floats from 0 to 1 and the frame holds bytes, so red picked as 1.0 is
    // compared as 255. Alpha has to be exactly 1.
    static void ExpectPicked(const CVector4f& picked, const SPixel& shown, const char* where)
    {
        EXPECT_NEAR(picked.x * 255.0f, shown.r, 1.0f) << where;
        EXPECT_NEAR(picked.y * 255.0f, shown.g, 1.0f) << where;
        EXPECT_NEAR(picked.z * 255.0f, shown.b, 1.0f) << where;
        EXPECT_EQ(picked.w, 1.0f) << where;
    }

    CSdlEvents events;
};

TEST_F(Gl4GuiColorPickerTest, TheSelectorPicksRedAboveAndBlueBelowAsTheFrameShowsThem)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    context->SetScreenSize({480.0f, 320.0f});
    for (const char* file : {"gui/colorpicker.gui", "gui/picker_dialog.gui"})
        LoadGuiFolder(context, true, "gui", {}, file);
    CVlmGuiWidget* dialog =
        context->GetFactory().CreateWidgetFromFile("gui/picker_dialog.gui", "dialog", nullptr);
    ASSERT_NE(dialog, nullptr);
    auto* picker = dialog->FindChild<CVlmGuiColorPicker>("picker");
    // Checked before anything is clicked, since the rest of the test uses the picker's window and
    // its children.
    ASSERT_TRUE(picker && picker->IsBound());
    // No font is loaded here, so only the template's own faults count.
    for (const char* fault : {"not handled", "Error setting", "Failed creating", "Unknown", "Malformed"})
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, fault), 0) << fault;

    // Drawn with the colour window still closed. The red and blue read from this frame are what
    // the picks are compared with later.
    const std::vector<SPixel> closed = Draw();
    // The swatch draws the picker's colour.
    const SPixel swatch = At(closed, 32, 32);
    EXPECT_LT(swatch.r, 10);
    EXPECT_GT(swatch.g, 245);
    EXPECT_LT(swatch.b, 10);
    // Both points are clear of the swatch. The halves meet at y = 160, so 80 falls in the upper
    // one and 300 in the lower. The limits below are loose, because the exact colours are compared
    // after picking.
    const SPixel red = At(closed, 60, 80);
    const SPixel blue = At(closed, 60, 300);
    EXPECT_GT(red.r, 150);
    EXPECT_GT(blue.b, 150);

    // Drops events queued while the window was being set up, so that they are not fed to the GUI
    // along with the click.
    events.Flush();
    Click(32, 32);
    ASSERT_TRUE(FeedUntil(events, [&] { return picker->IsWindowOpen(); }))
        << "the swatch never opened the window";
    const std::vector<SPixel> open = Draw();
    SaveGl4Screenshot(open, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_colorpicker_open.png");
    // The 128 by 128 area at (130, 42) in hue mode: value up, saturation across, at green's hue.
    const SPixel topRight = At(open, 130 + 124, 42 + 3);
    // 124 of 128 down leaves a value of about 0.03, so green is about 8 at any saturation.
    const SPixel bottomLeft = At(open, 130 + 3, 42 + 124);
    EXPECT_GT(topRight.g, 230);
    EXPECT_LT(topRight.r, 25);
    EXPECT_LT(bottomLeft.g, 25);

    const char* where[] = {"above", "below"};
    const SPixel shown[] = {red, blue};
    const int ys[] = {80, 300};
    for (int i = 0; i < 2; ++i)
    {
        // Looked up again for each pick, so the click goes to where the icon is now.
        const SVlmGuiRect selector =
            picker->GetWindow()->FindChild<CVlmGuiIcon>("color_selector")->GetGlobalRect();
        Click(int(selector.x + selector.width / 2), int(selector.y + selector.height / 2));
        // Picking must have begun before the next click is sent, or that click would be handled as
        // an ordinary one on the dialog.
        ASSERT_TRUE(FeedUntil(events, [&] { return picker->IsPickingScreen(); })) << where[i];
        Click(60, ys[i]);
        // The click that picks also ends the mode, and the colour is read after that.
        ASSERT_TRUE(FeedUntil(events, [&] { return !picker->IsPickingScreen(); })) << where[i];
        ExpectPicked(picker->GetColor(), shown[i], where[i]);
    }
}

TEST_F(Gl4GuiColorPickerTest, OnePixelOfTheBoundTargetIsReadTopRowFirstAndOnlyFromRgba8)
{
    // Rows from the top: red, then blue.
    const uint8_t texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // One read: the target's format, the position asked for and the colour expected. An empty
    // expected value stands for a refused read.
    struct SCase
    {
        EGfxFormat format;
        CVector2f position;
        CVector4f expected;
    };
    // The position is cut down to whole pixels, so (1.5, 1.5) reads pixel (1, 1) in the blue row.
    // In a target 2 wide, x = 2 is one past the edge and x = -1 is before it. The last case asks
    // for a valid pixel and is refused for its format alone.
    const SCase cases[] = {
        {GFX_FORMAT_R8G8B8A8_UNORM, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {GFX_FORMAT_R8G8B8A8_UNORM, {1.5f, 1.5f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {GFX_FORMAT_R8G8B8A8_UNORM, {2.0f, 0.0f}, {}},
        {GFX_FORMAT_R8G8B8A8_UNORM, {-1.0f, 0.0f}, {}},
        {GFX_FORMAT_B8G8R8A8_UNORM, {0.0f, 0.0f}, {}},
    };
    for (const SCase& c : cases)
    {
        SGfxPixelBufferData data;
        data.width = data.height = 2;
        data.depth = 1;
        // 2 * 2 pixels of 4 bytes, 16 in all. Both formats used here have that pixel size.
        data.byteSize = sizeof(texels);
        data.data = texels;
        CVlmPtr<CGfxPixelBuffer> pixels = m_gfx->CreatePixelBuffer(
            SGfxPixelBufferProperties(2, 2, c.format, kGfxUsageShaderResource | kGfxUsageRenderTarget), &data,
            1);
        ASSERT_TRUE(pixels);
        CVlmPtr<CGfxRenderTarget> target;
        m_gfx->GetBackEnd()->CreateRenderTarget(target, pixels.Get(), SGfxRenderTargetView());
        ASSERT_TRUE(target);
        // No case expects 9, so a read that leaves the variable untouched fails the comparison.
        CVector4f picked(9.0f, 9.0f, 9.0f, 9.0f);
        CGfxSwapChain* swapChain = m_swapChain.Get();
        // The lambda captures locals by reference, so the Wait at its end is needed before they
        // are compared or go out of scope.
        PostRenderContextTask(
            [&](CGfxRenderContext* renderContext)
            {
                CGfxRenderTarget* bound = target.Get();
                // ReadScreenPixel is given no target. It reads whichever one is bound, so the
                // small texture has to be bound first.
                renderContext->SetRenderTargets(&bound, 1, nullptr);
                picked = ReadScreenPixel(renderContext, c.position);
                // The back buffer is bound again before the small target is released at the end of
                // this round.
                CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
                renderContext->SetRenderTargets(&backBuffer, 1, nullptr);
            })
            ->Wait();
        // Compared exactly, since bytes 0 and 255 become 0.0 and 1.0 without rounding.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(picked[i], c.expected[i]) << c.format << " at " << c.position.x << ", " << c.position.y;
    }
}

} // namespace
