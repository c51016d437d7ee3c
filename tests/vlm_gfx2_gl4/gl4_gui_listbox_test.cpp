// A list box bound to a data model in a real OpenGL window: its rows are seen at their offsets in
// the window's pixels, clipped to the box, and one notch of the mouse wheel that xdotool turns over
// a row moves every row up by what the scroll bar's value changed.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_listbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A box 100 high at (40, 40) over rows 20 high whose top half is a red stripe.
constexpr const char* kListDialog = R"(@shader = "gfx/FX/vlmgui.shader"
listbox = {
	name = "list"
	position = { 40 40 }
	size = { 200 100 }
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
	item = { widget = {
		name = "row"
		size = { 180 20 }
		alwaystransparent = no
		widget = {
			name = "stripe"
			size = { 180 10 }
			background = { texture = "gfx/interface/tollbeck_field.png" color = { 1 0 0 1 } shaderfile = @shader }
		}
	} }
}
)";

constexpr int kBoxTop = 40;
constexpr int kBoxBottom = 140;
constexpr int kColumn = 100;

class Gl4GuiListboxTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        user.Write("gui/list_dialog.gui", kListDialog);
        for (int i = 0; i < 10; ++i)
            objects.Add(i);
    }

    // Whether each line of the window's column kColumn is red, top to bottom.
    std::vector<bool> RedColumn()
    {
        const std::vector<SGl4Pixel> window = Draw();
        std::vector<bool> red;
        for (int y = 0; y < kGl4TestWindowHeight; ++y)
            red.push_back(IsRed(window, kColumn, y));
        return red;
    }

    CVlmArray<int> objects;
};

TEST_F(Gl4GuiListboxTest, RowsShowAtTheirOffsetsAndOneWheelNotchMovesThemByTheBarsChange)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
    LoadGuiFolder(context, false, "gui", {}, "gui/list_dialog.gui");
    CVlmGuiListbox* list = dynamic_cast<CVlmGuiListbox*>(
        context->GetFactory().CreateWidgetFromFile("gui/list_dialog.gui", "list", nullptr));
    ASSERT_NE(list, nullptr);
    CVlmGuiScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    list->CreateDataHandler(MakeGuiArrayDataModel(&objects).Get());
    context->UpdateBy(0.0f);
    context->UpdateBy(0.0f);
    ASSERT_EQ(list->GetItems().size(), 10u);
    EXPECT_EQ(bar->GetMax(), 100.0f);

    // Row k's stripe covers window lines 40 + 20k to 50 + 20k; nothing shows outside the box.
    const std::vector<bool> before = RedColumn();
    for (int y = 0; y < kGl4TestWindowHeight; ++y)
    {
        const bool stripe = y >= kBoxTop && y < kBoxBottom && (y - kBoxTop) % 20 < 10;
        EXPECT_EQ(before[y], stripe) << "line " << y;
    }

    CSdlEvents events;
    events.Flush();
    const std::string command = "xdotool mousemove --window " + GetGl4TestWindowId() + " " +
                                std::to_string(kColumn) + " 75 click 5";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(FeedUntilWheel(events));
    const int moved = static_cast<int>(bar->GetValue());
    EXPECT_EQ(moved, 30) << "one notch is the bar's wheel step";

    const std::vector<bool> after = RedColumn();
    for (int y = kBoxTop; y + moved < kBoxBottom; ++y)
        EXPECT_EQ(after[y], before[y + moved]) << "line " << y;
    // Row 5 scrolled in at the bottom.
    EXPECT_TRUE(after[kBoxBottom - 5]);
    EXPECT_FALSE(after[kBoxBottom + 2]);
}

} // namespace
