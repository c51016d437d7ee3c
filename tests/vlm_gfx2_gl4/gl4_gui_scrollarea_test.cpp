// A scroll area in a real OpenGL window: xdotool turns the mouse wheel over it, SDL's events reach
// the GUI as a player's would, and a coloured stripe of its content is seen to move up.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Content 300 high in an area 100 high at (40, 40); its red stripe starts 80 down the content,
// and the area clips what lies outside it.
constexpr const char* kScrollDialog = R"(@shader = "gfx/FX/vlmgui.shader"
scrollarea = {
	name = "area"
	position = { 40 40 }
	size = { 200 100 }
	scissor = yes
	scrollbarpolicy_horizontal = always_off
	scrollbaralign_vertical = right
	scrollwidget = { widget = {
		name = "content"
		size = { 180 300 }
		widget = {
			name = "stripe"
			position = { 0 80 }
			size = { 180 20 }
			background = { texture = "gfx/interface/tollbeck_field.png" color = { 1 0 0 1 } shaderfile = @shader }
		}
	} }
	scrollbar_vertical = { scrollbar = {
		name = "bar"
		direction = vertical
		size = { 20 100 }
		wheelstep = 30
		dec_button = { button = { name = "dec" size = { 20 20 } } }
		inc_button = { button = { name = "inc" size = { 20 20 } } }
		slider = { button = { name = "slider" size = { 20 30 } } }
		track = { button = { name = "track" size = { 10 100 } } }
	} }
}
)";

using SPixel = SGl4Pixel;

class Gl4GuiScrollAreaTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        user.Write("gui/scroll_dialog.gui", kScrollDialog);
    }
};

TEST_F(Gl4GuiScrollAreaTest, TheWheelOverTheAreaMovesItsContentUp)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    context->SetScreenSize({480.0f, 320.0f});
    LoadGuiFolder(context, false, "gui", {}, "gui/scroll_dialog.gui");
    CVlmGuiScrollArea* area = dynamic_cast<CVlmGuiScrollArea*>(
        context->GetFactory().CreateWidgetFromFile("gui/scroll_dialog.gui", "area", nullptr));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL), nullptr);

    // The stripe lies at y 120 to 140 of the window.
    std::vector<SPixel> window = Draw();
    EXPECT_TRUE(IsRed(window, 100, 130));
    EXPECT_FALSE(IsRed(window, 100, 100));

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(GetGl4TestWindow(), &info));
    CSdlEvents events;
    events.Flush();
    const std::string command = "xdotool mousemove --window " +
                                std::to_string(static_cast<unsigned long>(info.info.x11.window)) +
                                " 100 100 click 5";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(FeedUntilWheel(events));

    // One notch down scrolls by the bar's wheel step of 30.
    EXPECT_EQ(area->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL)->GetValue(), 30.0f);
    window = Draw();
    EXPECT_TRUE(IsRed(window, 100, 100));
    EXPECT_FALSE(IsRed(window, 100, 130));
}

} // namespace
