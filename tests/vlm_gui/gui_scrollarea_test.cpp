// The scroll area: bar ranges and visibility from the content's overflow, the viewport making room
// for the bars, bringing rectangles into view, the wheel, dragging, and a whole area made from a
// .gui text and driven through the context's input.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_scroll_support.h"

using namespace VlmGui;

namespace
{

// Areas are built here by hand or from a .gui text, and the tests compare three things that must
// agree: the overflow of the content, the range and value of each bar, and the position of the
// content. A bar value v places the content at -v on its axis, whether the value comes from
// SetValue, EnsureRectVisible, the wheel, a drag or a held button. Expected numbers follow from
// the sizes given to MakeArea or AreaText and from bars 20 thick. The fixture's `content` points
// to the content of the latest MakeArea call.
class GuiScrollArea : public CScrollTest
{
protected:
    // An area of the size at (0, 0) of the default layer, with a content widget of its own size.
    CVlmGuiScrollArea* MakeArea(CVector2f size, CVector2f contentSize,
                                uint32_t contentAnchor = kGuiAnchorTopLeft)
    {
        CVlmGuiScrollArea* area = new CVlmGuiScrollArea(context);
        area->SetParent(context->GetDefaultLayer());
        area->Resize(size, kGuiAnchorTopLeft, false, false);
        content = new CVlmGuiWidget(context);
        content->SetName("content");
        content->SetTransparent(false);
        content->Resize(contentSize, kGuiAnchorTopLeft, false, false);
        // Both anchors are the same, so the content hangs with its own corner on that corner of
        // its parent. Right-anchored content 300 wide in 200 therefore sticks out by 100 on the
        // left.
        content->SetParentAnchor(contentAnchor);
        content->SetWidgetAnchor(contentAnchor);
        // The content gets no parent from the test; handing it to the area puts it into the widget
        // tree. Its size and anchors are set before, so the area starts from the final values.
        area->SetScrollWidget(content);
        return area;
    }

    // A bar 20 thick without parts.
    CVlmGuiScrollBar* AddBar(CVlmGuiScrollArea* area, CVlmGuiScrollArea::EBarSlot slot)
    {
        CVlmGuiScrollBar* bar = new CVlmGuiScrollBar(context);
        bar->SetParent(area);
        // The bar gets a direction but no range: the area derives minimum and maximum once the bar
        // is in its slot, and the tests read them back from there.
        bar->SetDirection(slot == CVlmGuiScrollArea::BAR_VERTICAL ? DIRECTION_VERTICAL
                                                                  : DIRECTION_HORIZONTAL);
        bar->Resize({20, 20}, kGuiAnchorTopLeft, false, false);
        area->SetScrollBar(slot, bar);
        return bar;
    }

    CVlmGuiWidget* content = nullptr;
};

// The area covers screen x 10 to 210 and y 10 to 110, so screen points in tests are 10 more than
// positions inside it. The content overflows by 200 both ways. The vertical bar asks for a length
// of 100 but ends up 80 long, since the horizontal bar takes the bottom 20.
std::string AreaText(const std::string& extra)
{
    return "scrollarea = {\n name = \"area\"\n size = { 200 100 }\n position = { 10 10 }\n"
           " scrollbaralign_horizontal = bottom\n scrollbaralign_vertical = right\n"
           " scrollwidget = { widget = { name = \"content\" size = { 400 300 } } }\n"
           " scrollbar_vertical = { " +
           ScrollBarText("vbar", true, 100) + " }\n scrollbar_horizontal = { " +
           ScrollBarText("hbar", false, 200) + " }\n" + extra + "}\n";
}

} // namespace

TEST_F(GuiScrollArea, TheBarRangeFollowsTheOverflowAndItsValueMovesTheContent)
{
    struct Case
    {
        const char* name;
        float contentWidth;
        uint32_t anchor;
        VlmGui::EScrollBarPolicy policy;
        bool shown;
        bool enabled;
        float min;
        float max;
    };
    // Content 300 wide in an area of 200 overflows by 100, which gives 0 to 100, or -100 to 0 when
    // anchored right. The policy decides on visibility and not on the range: an always_off bar
    // still gets 0 to 100. A bar is disabled when it stays visible with nothing to scroll.
    const Case cases[] = {
        {"left anchored", 300, kGuiAnchorTopLeft, SCROLLBAR_AS_NEEDED, true, true, 0, 100},
        // The near end is 0 too, so right-anchored content never scrolls into empty space.
        {"right anchored", 300, kGuiAnchorRight | kGuiAnchorTop, SCROLLBAR_AS_NEEDED, true, true, -100, 0},
        {"no overflow, always on", 150, kGuiAnchorTopLeft, SCROLLBAR_ALWAYS_ON, true, false, 0, 0},
        {"no overflow, as needed", 150, kGuiAnchorTopLeft, SCROLLBAR_AS_NEEDED, false, true, 0, 0},
        {"overflow, always off", 300, kGuiAnchorTopLeft, SCROLLBAR_ALWAYS_OFF, false, true, 0, 100},
    };
    for (const Case& c : cases)
    {
        CVlmGuiScrollArea* area = MakeArea({200, 100}, {c.contentWidth, 100}, c.anchor);
        area->SetPolicy(CVlmGuiScrollArea::BAR_HORIZONTAL, c.policy);
        CVlmGuiScrollBar* bar = AddBar(area, CVlmGuiScrollArea::BAR_HORIZONTAL);
        EXPECT_EQ(bar->IsVisible(), c.shown) << c.name;
        EXPECT_EQ(bar->IsEnabled(), c.enabled) << c.name;
        EXPECT_EQ(bar->GetMin(), c.min) << c.name;
        EXPECT_EQ(bar->GetMax(), c.max) << c.name;
        EXPECT_EQ(bar->GetValue(), 0.0f) << c.name;
        // For right-anchored content this sets -60 and moves the content to 60. Without overflow
        // the 40 is clamped to 0 and the content stays. The hidden always_off bar still moves it
        // to -40.
        bar->SetValue(c.min + 40);
        EXPECT_EQ(content->GetAnchoredPosition().x, c.max > c.min ? -(c.min + 40) : 0.0f) << c.name;
        CVlmGuiWidget::Destroy(area);
    }
}

TEST_F(GuiScrollArea, TheViewportMakesRoomForBarsAndOneBarCanMakeTheOtherNeeded)
{
    // Height 190 fits into 200 at first. Width 300 does not, and the horizontal bar takes 20 of
    // the height, so 190 no longer fits into 180 and the vertical bar appears too. Both axes then
    // have 180 left, which gives ranges of 190 - 180 = 10 and 300 - 180 = 120.
    CVlmGuiScrollArea* area = MakeArea({200, 200}, {300, 190});
    CVlmGuiWidget* viewport = new CVlmGuiWidget(context);
    area->SetViewportWidget(viewport);
    area->SetAutoResizeViewport(true);
    CVlmGuiScrollBar* vertical = AddBar(area, CVlmGuiScrollArea::BAR_VERTICAL);
    CVlmGuiScrollBar* horizontal = AddBar(area, CVlmGuiScrollArea::BAR_HORIZONTAL);
    EXPECT_EQ(content->GetParent(), viewport);
    EXPECT_EQ(viewport->GetSize(), CVector2f(180, 180));
    EXPECT_TRUE(vertical->IsVisible());
    EXPECT_TRUE(horizontal->IsVisible());
    EXPECT_EQ(vertical->GetMax(), 10.0f);
    EXPECT_EQ(horizontal->GetMax(), 120.0f);

    // Content that fits needs neither.
    content->Resize({150, 150}, kGuiAnchorTopLeft, false, false);
    // The test asks for the update itself after resizing the content. Hiding the bars must also
    // give the viewport its 40 pixels of both strips back, so it returns to the full size.
    area->UpdateScrollBars();
    EXPECT_EQ(viewport->GetSize(), CVector2f(200, 200));
    EXPECT_FALSE(vertical->IsVisible());
    EXPECT_FALSE(horizontal->IsVisible());
}

TEST_F(GuiScrollArea, AlignedBarsArePlacedAtTheirSidesAndSpanWhatTheOtherLeaves)
{
    CVlmGuiScrollArea* area = MakeArea({200, 100}, {400, 300});
    SVlmGuiProperty bottom;
    bottom.tokenId = LookupToken("scrollbaralign_horizontal");
    bottom.value.Set(ALIGN_BOTTOM);
    SVlmGuiProperty left;
    left.tokenId = LookupToken("scrollbaralign_vertical");
    left.value.Set(ALIGN_LEFT);
    CVlmGuiScrollBar* vertical = AddBar(area, CVlmGuiScrollArea::BAR_VERTICAL);
    CVlmGuiScrollBar* horizontal = AddBar(area, CVlmGuiScrollArea::BAR_HORIZONTAL);
    // The sides are set after the bars are in place, so setting one must lay out existing bars
    // again. The bottom bar sits at y 100 - 20 = 80; the left bar takes 20 of the width, so the
    // bottom one starts at x 20 and is 180 long.
    EXPECT_TRUE(area->SetProperty(bottom));
    EXPECT_TRUE(area->SetProperty(left));
    EXPECT_EQ(horizontal->GetPosition(), CVector2f(20, 80));
    EXPECT_EQ(horizontal->GetSize(), CVector2f(180, 20));
    EXPECT_EQ(vertical->GetPosition(), CVector2f(0, 0));
    EXPECT_EQ(vertical->GetSize(), CVector2f(20, 80));
    // A side of the other axis is ignored.
    left.tokenId = bottom.tokenId;
    // The result is still true: the property counts as handled although the left side does not
    // apply to a horizontal bar.
    EXPECT_TRUE(area->SetProperty(left));
    EXPECT_EQ(horizontal->GetPosition(), CVector2f(20, 80));
}

TEST_F(GuiScrollArea, EnsureRectVisibleAlignsTheNearerEdgeOrCentresALargerSpan)
{
    struct Case
    {
        SVlmGuiRect rect;
        float start;
        float x;
    };
    // With 200 visible of 1000: 500 to 550 lies to the right, so its right edge is aligned at 550
    // - 200 = 350. The span of 300 is larger than the view, so its middle 150 goes to 100, giving
    // -50. 50 to 100 is already visible and nothing moves. From -100 the view shows 100 to 300,
    // and 10 to 60 is reached by its left edge.
    const Case cases[] = {
        {{500, 0, 50, 50}, 0, -350},
        {{0, 0, 300, 50}, 0, -50},
        {{50, 0, 50, 50}, 0, 0},
        {{10, 0, 50, 50}, -100, -10},
    };
    CVlmGuiScrollArea* area = MakeArea({200, 100}, {1000, 100});
    AddBar(area, CVlmGuiScrollArea::BAR_HORIZONTAL);
    for (const Case& c : cases)
    {
        // Puts the content at c.start first, so no row depends on the row before; the sign turns
        // because bar and content run in opposite directions.
        area->GetScrollBar(CVlmGuiScrollArea::BAR_HORIZONTAL)->SetValue(-c.start);
        area->EnsureRectVisible(c.rect, 0, 0, 0, 0);
        EXPECT_EQ(content->GetPosition().x, c.x) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(area->GetScrollBar(CVlmGuiScrollArea::BAR_HORIZONTAL)->GetValue(), -c.x);
    }
    // A widget inside the content is found by its global rectangle.
    CVlmGuiWidget* item = new CVlmGuiWidget(context);
    item->SetParent(content);
    item->Resize({50, 50}, kGuiAnchorTopLeft, false, false);
    item->Move({700, 0});
    // The content still stands at -10 from the last row, so the item's global x is 690. Only after
    // taking the content's offset out again is it 700, and its right edge gives 750 - 200 = 550.
    area->EnsureWidgetVisible(item, 0, 0, 0, 0);
    EXPECT_EQ(content->GetPosition().x, -550.0f);
}

TEST_F(GuiScrollArea, TheWheelScrollsVerticallyOrWithAltHorizontallyAndDraggingMovesTheContent)
{
    CVlmGuiScrollArea* area = MakeArea({200, 100}, {300, 200});
    CVlmGuiScrollBar* vertical = AddBar(area, CVlmGuiScrollArea::BAR_VERTICAL);
    CVlmGuiScrollBar* horizontal = AddBar(area, CVlmGuiScrollArea::BAR_HORIZONTAL);
    // The bars lie outside the area, so the content and the area take the mouse.
    vertical->Move({500, 500});
    horizontal->Move({500, 500});

    Feed({ScrollMove(50, 50), ScrollWheel(50, 50, -1)});
    EXPECT_EQ(vertical->GetValue(), 10.0f);
    EXPECT_EQ(content->GetPosition().y, -10.0f);
    keyboard.alt = true;
    // A delta of -2 moves by 10 just as -1 did: the sign gives the direction and the size is not
    // multiplied in. Alt is fixture state, so it is switched off again before the later input.
    Feed({ScrollWheel(50, 50, -2)});
    keyboard.alt = false;
    EXPECT_EQ(horizontal->GetValue(), 10.0f);
    EXPECT_EQ(vertical->GetValue(), 10.0f);
    EXPECT_EQ(content->GetPosition().x, -10.0f);

    // Content 100 wider than the area over a range of 100: one pixel to the right is one value less.
    area->SetDraggable(true);
    horizontal->SetValue(50);
    Feed({ScrollPress(50, 50)});
    EXPECT_TRUE(area->IsDragging());
    Feed({ScrollMove(60, 50)});
    EXPECT_EQ(horizontal->GetValue(), 40.0f);
    EXPECT_EQ(vertical->GetValue(), 10.0f);
    // Counted from the press at (50, 50) the pointer is now 10 to the left and 5 up, so the values
    // are 50 + 10 and 10 + 5. The detour over x 60 leaves no trace.
    Feed({ScrollMove(40, 45), ScrollRelease(40, 45)});
    EXPECT_EQ(horizontal->GetValue(), 60.0f);
    EXPECT_EQ(vertical->GetValue(), 15.0f);
    EXPECT_FALSE(area->IsDragging());

    // Without a horizontal bar a drag moves only the vertical axis.
    area->SetScrollBar(CVlmGuiScrollArea::BAR_HORIZONTAL, nullptr);
    // The pointer moves 30 to the right and 10 up; the first has no bar to act on, the second
    // takes the vertical value from 15 to 25.
    Feed({ScrollPress(50, 50), ScrollMove(80, 40), ScrollRelease(80, 40)});
    EXPECT_EQ(vertical->GetValue(), 25.0f);
}

TEST_F(GuiScrollArea, AnAreaFromAGuiTextScrollsByWheelAndByAHeldIncButton)
{
    CVlmGuiScrollArea* area = MakeFromText<CVlmGuiScrollArea>(AreaText(""), "area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(Errors(""), 0);
    CVlmGuiWidget* scrolled = area->GetScrollWidget();
    ASSERT_NE(scrolled, nullptr);
    CVlmGuiScrollBar* vertical = area->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL);
    CVlmGuiScrollBar* horizontal = area->GetScrollBar(CVlmGuiScrollArea::BAR_HORIZONTAL);
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_TRUE(vertical->IsVisible());
    EXPECT_EQ(vertical->GetPosition(), CVector2f(180, 0));
    EXPECT_EQ(vertical->GetSize(), CVector2f(20, 80));
    EXPECT_EQ(horizontal->GetPosition(), CVector2f(0, 80));
    // The ranges are 300 - 100 and 400 - 200: this text has no viewport that gives way to the
    // bars, so their thickness does not enlarge the range.
    EXPECT_EQ(vertical->GetMax(), 200.0f);
    EXPECT_EQ(horizontal->GetMax(), 200.0f);
    ASSERT_NE(vertical->GetIncButton(), nullptr);

    Feed({ScrollMove(60, 40), ScrollWheel(60, 40, -1)});
    EXPECT_EQ(scrolled->GetPosition().y, -10.0f);
    // A wheel over the bar itself steps it once.
    Feed({ScrollMove(200, 50), ScrollWheel(200, 50, -1)});
    EXPECT_EQ(scrolled->GetPosition().y, -20.0f);

    // The vertical bar's inc button lies at the bottom of its 80 pixels: screen y 70 to 90.
    const double pressed = context->GetClockTime();
    // The press steps by 1 at once, to -21. The timer calls at 0.35 and 0.42 seconds add one
    // repeat each, so the content ends at -23.
    Feed({ScrollMove(200, 80), ScrollPress(200, 80)});
    EXPECT_EQ(scrolled->GetPosition().y, -21.0f);
    context->UpdateTimersAt(pressed + 0.35);
    context->UpdateTimersAt(pressed + 0.42);
    Feed({ScrollRelease(200, 80)});
    EXPECT_EQ(scrolled->GetPosition().y, -23.0f);
}

TEST_F(GuiScrollArea, MissingOrWrongPartsAreLogged)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // A bare area lacks both bars and logs two messages, so its text appears twice, once for each.
    // The other rows switch off the bars they are not about, which keeps their missing-bar
    // messages out. A null message means that no error about a scrollarea may appear.
    const Case cases[] = {
        {"scrollarea = { name = \"bare\" }", "No vertical scrollbar found for scrollarea 'bare'"},
        {"scrollarea = { name = \"bare\" }", "No horizontal scrollbar found for scrollarea 'bare'"},
        {"scrollarea = { name = \"off\" scrollbarpolicy_vertical = always_off scrollbarpolicy_horizontal = "
         "always_off }",
         nullptr},
        {"scrollarea = { name = \"wrong\" scrollbarpolicy_horizontal = always_off scrollbar_vertical = { "
         "widget = "
         "{ } } }",
         "Could not create vertical scrollbar for scrollarea: 'wrong'"},
        {"scrollarea = { name = \"empty\" scrollbarpolicy_horizontal = always_off scrollbarpolicy_vertical = "
         "always_off scrollwidget = { } }",
         "Could not create scrollwidget for scrollarea: 'empty'"},
    };
    for (const Case& c : cases)
    {
        NewContext();
        // The log keeps the messages of earlier rows, so the row is judged by the difference.
        const int before = Errors(c.message ? c.message : "scrollarea");
        Read(c.text);
        Factory().ValidateAll(false, true);
        // Takes the widget's name from the first quoted string of the text, so `name` has to stay
        // the first quoted property in each row.
        const char* name = std::strchr(c.text, '"') + 1;
        const std::string widgetName(name, std::strchr(name, '"'));
        // The area must be created even when a part is wrong; the fault shows in the log and not
        // as a null widget.
        ASSERT_NE(Factory().CreateWidgetFromFile("gui/t.gui", widgetName.c_str(), nullptr), nullptr)
            << c.text;
        EXPECT_EQ(Errors(c.message ? c.message : "scrollarea") - before, c.message ? 1 : 0) << c.text;
    }
}
