// A drop-down in a real OpenGL window, pressed by xdotool as a player's mouse would: its blue list
// opens over a green sibling, and a click on a row closes it so that the sibling shows again.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_list_support.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"

#include <vector>

namespace
{

using SPixel = SGl4Pixel;

// The yellow active item at (40, 40); the list of 20 high rows 24 below it, over the sibling.
constexpr const char* kDropdownDialog = R"(@shader = "gfx/FX/vlmgui.shader"
@field = "gfx/interface/tollbeck_field.png"
dropDown = {
	name = "dropdown"
	position = { 40 40 }
	size = { 100 24 }
	alwaystransparent = no
	active_item = { widget = {
		name = "shown"
		size = { 100 24 }
		background = { texture = @field color = { 1 1 0 1 } shaderfile = @shader }
	} }
	item = { widget = { name = "row" size = { 100 20 } } }
	list = { scrollarea = {
		name = "list"
		position = { 0 24 }
		size = { 100 80 }
		scissor = yes
		scrollbarpolicy_horizontal = always_off
		scrollbarpolicy_vertical = always_off
		background = { texture = @field color = { 0 0 1 1 } shaderfile = @shader }
		scrollwidget = { gridboxtype = { name = "grid" } }
	} }
}
widget = {
	name = "sibling"
	position = { 40 80 }
	size = { 160 40 }
	background = { texture = @field color = { 0 1 0 1 } shaderfile = @shader }
}
)";

// Holds what the drop-down test needs before its first frame: the drawer's effects, the screen
// size, and the dialog text written to the user folder and loaded through the GUI factory. Widgets
// are not created here, so the test can capture the log around their creation.
class Gl4GuiDropdownTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        // Installed before the base SetUp and cleared only after the base TearDown, so the factory
        // stays in place while the base fixture builds and takes down its own objects.
        SetDataFactory(&dataFactory);
        Gl4GuiWindowTest::SetUp();
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        // The file has to exist before LoadGuiFolder is given its path, and the test grid is
        // registered before the dialog, whose list holds a gridboxtype, is loaded.
        user.Write("gui/dropdown_dialog.gui", kDropdownDialog);
        RegisterTestListGrid(context->GetFactory());
        LoadGuiFolder(context, false, "gui", {}, "gui/dropdown_dialog.gui");
    }

    void TearDown() override
    {
        Gl4GuiWindowTest::TearDown();
        SetDataFactory(nullptr);
    }

    // The wide margins tolerate small colour differences, yet the active item's yellow (255, 255,
    // 0) passes neither test: its red is too high for both.
    static bool IsGreen(const SPixel& pixel) { return pixel.r < 50 && pixel.g > 200 && pixel.b < 50; }
    static bool IsBlue(const SPixel& pixel) { return pixel.r < 50 && pixel.g < 50 && pixel.b > 200; }

    CVlmDataFactory dataFactory;
};

TEST_F(Gl4GuiDropdownTest, TheOpenListCoversItsSiblingUntilARowIsChosen)
{
    CLogCapture log;
    CVlmGuiDropdown* dropdown = dynamic_cast<CVlmGuiDropdown*>(context->GetFactory().CreateWidgetFromFile(
        "gui/dropdown_dialog.gui", "dropdown", context->GetDefaultLayer()));
    ASSERT_NE(dropdown, nullptr);
    ASSERT_NE(context->GetFactory().CreateWidgetFromFile("gui/dropdown_dialog.gui", "sibling",
                                                         context->GetDefaultLayer()),
              nullptr);
    // Each value equals its index. Six rows of 20 need 120, more than the list's 80, so only rows
    // 0 to 3 fit without scrolling.
    CVlmArray<int32_t> rows;
    for (int32_t i = 0; i < 6; ++i)
        rows.Add(i);
    CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(&rows);
    dropdown->SetupItems(model.Get(), {}, {}, {});
    // Inside the sibling, where the list will lie over it.
    constexpr int kCoveredX = 90;
    // The list spans x 40 to 140 and y 64 to 144, the sibling x 40 to 200 and y 80 to 120. So (90,
    // 100) lies in both, while (170, 100) lies in the sibling alone.
    constexpr int kCoveredY = 100;
    EXPECT_TRUE(IsGreen(At(Draw(), kCoveredX, kCoveredY)));

    // The middle of the active item, which spans 40 to 140 by 40 to 64.
    ASSERT_TRUE(ClickAt(90, 52)) << "the pointer never reached the drop-down";
    ASSERT_TRUE(RunFramesUntil([&] { return dropdown->IsOpen(); })) << "the press never opened the list";
    std::vector<SPixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_dropdown_open.png");
    EXPECT_TRUE(IsBlue(At(pixels, kCoveredX, kCoveredY)));
    EXPECT_TRUE(IsGreen(At(pixels, 170, kCoveredY))) << "the sibling right of the 100 wide list";

    // Row 2 lies 40 to 60 below the list's top at 64.
    ASSERT_TRUE(ClickAt(90, 114)) << "the pointer never reached row 2";
    // y 114 is 64 + 50, the middle of row 2, and also lies inside the sibling, so the click must
    // go to the list on top.
    ASSERT_TRUE(RunFramesUntil([&] { return !dropdown->IsOpen(); })) << "the click never chose a row";
    EXPECT_EQ(dropdown->GetSelectedIndex(), CVector2i(0, 2));
    pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_dropdown_closed.png");
    EXPECT_TRUE(IsGreen(At(pixels, kCoveredX, kCoveredY)));
    // Goes through the messages one by one so that a failure prints the text of each error.
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_NE(message.channel, LOG_CHANNEL_ERROR) << message.text;
}

} // namespace
