// The zoom area: wheel zoom about the mouse, its limits, middle-button panning and its clamping,
// which events it leaves to others, replacing and destroying its sub-widgets, and areas made from
// GUI files.
#include "vlm_gui/widgets/vlm_gui_zoomarea.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <cmath>

namespace
{

// Counts the layout requests that reach the area itself.
class CCountingZoomArea : public CVlmGuiZoomArea
{
public:
    using CVlmGuiZoomArea::CVlmGuiZoomArea;

    // Counts before passing the event on, so the area behaves just as the base class does.
    bool HandleEvent(CVlmGuiEvent& event) override
    {
        if (event.GetType() == VlmGui::EVENT_LAYOUT_REQUEST)
            ++layoutRequests;
        return CVlmGuiZoomArea::HandleEvent(event);
    }

    int layoutRequests = 0;
};

// An area of 200 x 100 at (50, 40) under a recording holder, with a recording viewport and a
// 100 x 50 content widget.
class ZoomAreaTest : public CGuiTest
{
protected:
    // The area covers (50, 40) to (250, 140) in global coordinates, and mouse positions in the
    // tests are global. The holder around it records the events that the area leaves alone.
    // Clearing the journal last keeps the events of this setup out of the tests.
    ZoomAreaTest()
    {
        holder = Make("holder", nullptr, {400, 300});
        area = new CCountingZoomArea(context);
        area->SetName("area");
        area->SetParent(holder);
        area->Resize({200, 100}, kGuiAnchorTopLeft, false, false);
        area->Move({50, 40});
        viewport = Make("viewport");
        content = Make("content", nullptr, {100, 50});
        area->SetViewportWidget(viewport);
        area->SetZoomWidget(content);
        journal.Clear();
    }

    // The mouse is moved first so that the wheel acts at the given point. A wheel turn arrives as
    // a press of the wheel button carrying its step count, and negative steps zoom out.
    void Wheel(int x, int y, int steps)
    {
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y),
              MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, x, y, steps)});
    }

    // Press, move and release go in as separate Feed calls, so the press has been handled before
    // the move arrives and can start a pan.
    void Drag(int32_t button, CVector2i from, CVector2i to)
    {
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, from.x, from.y),
              MouseInput(MOUSE_EVENT_TYPE_PRESSED, button, from.x, from.y)});
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, to.x, to.y)});
        Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, button, to.x, to.y)});
    }

    // Whether the widget still has an enabled filter entry of the area.
    bool HasAreaFilter(CVlmGuiWidget* widget) const
    {
        for (const SVlmGuiEventFilterEntry& entry : widget->GetEventFilters())
            if (entry.filter == area && !entry.disabled)
                return true;
        return false;
    }

    CRecordingWidget* holder = nullptr;
    CCountingZoomArea* area = nullptr;
    CRecordingWidget* viewport = nullptr;
    CRecordingWidget* content = nullptr;
};

TEST_F(ZoomAreaTest, SubWidgetsSitInsideTheAreaAtItsSize)
{
    EXPECT_FALSE(area->IsTransparent());
    EXPECT_EQ(viewport->GetParent(), area);
    EXPECT_EQ(content->GetParent(), viewport);
    EXPECT_EQ(area->GetChildren()[0], viewport);
    EXPECT_EQ(viewport->GetSize(), CVector2f(200, 100));
    EXPECT_TRUE(HasAreaFilter(viewport) && HasAreaFilter(content));

    area->Resize({300, 150}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(viewport->GetSize(), CVector2f(300, 150));
    // The content's own resize brings the viewport back to the area's size too.
    viewport->Resize({10, 10}, kGuiAnchorTopLeft, false, false);
    content->Resize({120, 60}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(viewport->GetSize(), CVector2f(300, 150));
    // Earlier resizes may already have raised the count, so just the difference matters. The area
    // filters both the viewport and the content; a request to the content must still reach it
    // once, not twice.
    const int before = area->layoutRequests;
    CVlmGuiEvent request(VlmGui::EVENT_LAYOUT_REQUEST);
    context->SendEventToWidget(content, request);
    EXPECT_EQ(area->layoutRequests, before + 1);
}

// The step size depends on the zoom before the turn. At 1 a step is 0.5, giving 1.5 or 0.5; at 2
// it is a tenth of the zoom, giving 2.2 or 1.8. Zooming out from exactly 2 therefore uses the
// small step.
TEST_F(ZoomAreaTest, WheelStepsByHalfBelowTwoAndByATenthFromTwo)
{
    struct Case
    {
        float zoom;
        int steps;
        float expected;
    };
    const Case cases[] = {{1.0f, 1, 1.5f}, {1.0f, -1, 0.5f}, {2.0f, 1, 2.2f}, {2.0f, -1, 1.8f}};
    for (const Case& c : cases)
    {
        // Each case sets its own starting zoom, since the area keeps the zoom that the previous
        // case ended with.
        area->SetZoom(c.zoom);
        Wheel(100, 60, c.steps);
        EXPECT_FLOAT_EQ(area->GetZoom(), c.expected) << c.zoom << " " << c.steps;
        EXPECT_FLOAT_EQ(content->GetScale(), c.expected);
    }
    EXPECT_TRUE(journal.Texts({VlmGui::EVENT_MOUSE_WHEEL}).empty()) << "the area takes the wheel";
}

TEST_F(ZoomAreaTest, ZoomStaysWithinItsLimitsAndTheMinimumWinsWhenTheyCross)
{
    area->SetZoomMin(0.5f);
    // The first turn goes from 1 to 0.5 and the other three must be held there.
    for (int step = 0; step < 4; ++step)
        Wheel(100, 60, -1);
    EXPECT_FLOAT_EQ(area->GetZoom(), 0.5f);

    area->SetZoomMax(2.0f);
    area->SetZoom(100.0f);
    EXPECT_FLOAT_EQ(area->GetZoom(), 2.0f);
    // The new minimum lies above the maximum of 2. It applies to the current zoom at once, raising
    // 2 to 3, and from then on even 2.5 or 100 ends at 3.
    area->SetZoomMin(3.0f);
    EXPECT_FLOAT_EQ(area->GetZoom(), 3.0f);
    for (float value : {100.0f, 0.1f, 2.5f})
    {
        area->SetZoom(value);
        EXPECT_FLOAT_EQ(area->GetZoom(), 3.0f) << value;
    }
    EXPECT_FLOAT_EQ(content->GetScale(), 3.0f);
}

// The content point under the mouse is read before and after each turn and must not change. For
// the first mouse position, (60, 50) is (10, 10) inside the area, and content at (10, 5) has its
// point (0, 5) there. At zoom 1.5 the content must therefore move to (10, 10 - 5 * 1.5) = (10,
// 2.5).
TEST_F(ZoomAreaTest, ZoomKeepsTheContentPointUnderTheMouse)
{
    area->SetPanPosition({10, 5});
    const CVector2i mice[] = {{60, 50}, {120, 70}, {240, 130}, {100, 45}};
    for (const CVector2i& mouse : mice)
        for (int steps : {1, 1, -1, 3, -2})
        {
            const CVector2f at(float(mouse.x), float(mouse.y));
            const CVector2f before = content->MapFromGlobal(at);
            Wheel(mouse.x, mouse.y, steps);
            const CVector2f after = content->MapFromGlobal(at);
            EXPECT_NEAR(after.x, before.x, 1e-3f) << mouse.x << "," << mouse.y << " " << steps;
            EXPECT_NEAR(after.y, before.y, 1e-3f) << mouse.x << "," << mouse.y << " " << steps;
        }
}

TEST_F(ZoomAreaTest, ClampedPansKeepContentInsideOrCoveringTheViewport)
{
    area->SetClampPanPosition(true);
    struct Case
    {
        float zoom;
        CVector2f asked, expected;
        const char* what;
    };
    // The allowed range on each axis lies between 0 and viewport size minus scaled content size.
    // At zoom 1 the 100 x 50 content may sit from (0, 0) to (100, 50). At zoom 4 it measures 400 x
    // 200, so the range becomes (-200, -100) to (0, 0).
    const Case cases[] = {
        {1.0f, {-30, 200}, {0, 50}, "small content stays inside"},
        {1.0f, {150, -10}, {100, 0}, "small content stays inside"},
        {1.0f, {20, 10}, {20, 10}, "inside already"},
        {4.0f, {10, 10}, {0, 0}, "large content shows no empty space left or top"},
        {4.0f, {-500, -500}, {-200, -100}, "large content shows no empty space right or bottom"},
        {4.0f, {-50, -20}, {-50, -20}, "within the range"},
    };
    for (const Case& c : cases)
    {
        // The zoom is set before the pan because the limits depend on the scaled content size.
        area->SetZoom(c.zoom);
        area->SetPanPosition(c.asked);
        EXPECT_EQ(area->GetPanPosition(), c.expected) << c.what;
        EXPECT_EQ(content->GetPosition(), c.expected) << c.what;
    }
    // Unclamped, anything goes; clamping again applies the limits to the position held.
    area->SetClampPanPosition(false);
    area->SetPanPosition({-500, 30});
    EXPECT_EQ(content->GetPosition(), CVector2f(-500, 30));
    area->SetClampPanPosition(true);
    // The zoom is still 4 from the last case, so (-500, 30) is brought back to (-200, 0).
    EXPECT_EQ(content->GetPosition(), CVector2f(-200, 0));
}

TEST_F(ZoomAreaTest, MiddleDragPansAndOtherButtonsBubbleOn)
{
    area->SetZoom(2.0f);
    Drag(MOUSE_BUTTON_MIDDLE, {100, 60}, {130, 70});
    // The pan equals the mouse movement of (30, 10) and is not scaled by the zoom of 2.
    EXPECT_EQ(content->GetPosition(), CVector2f(30, 10));
    EXPECT_FALSE(area->IsPanning());
    EXPECT_TRUE(journal.Take({VlmGui::EVENT_MOUSE_PRESS, VlmGui::EVENT_MOUSE_RELEASE}).empty());

    Drag(MOUSE_BUTTON_LEFT, {100, 60}, {150, 90});
    EXPECT_EQ(content->GetPosition(), CVector2f(30, 10));
    // The area does not pan for the left button and lets the press (13) and release (14) pass up
    // to the holder.
    EXPECT_EQ(journal.Take({VlmGui::EVENT_MOUSE_PRESS, VlmGui::EVENT_MOUSE_RELEASE}),
              (std::vector<std::string>{"holder:13", "holder:14"}));
}

// Covers two states in which the wheel must leave the zoom unchanged. While panning, the middle
// button is still held down. Without content, the area also leaves the event to its parent, so the
// holder records it (16).
TEST_F(ZoomAreaTest, WheelDoesNothingWhilePanningOrWithoutContent)
{
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 100, 60),
          MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_MIDDLE, 100, 60)});
    ASSERT_TRUE(area->IsPanning());
    Wheel(100, 60, 1);
    EXPECT_FLOAT_EQ(area->GetZoom(), 1.0f);
    // Ends the pan first, so that the second half tests the missing content and nothing else.
    Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_MIDDLE, 100, 60)});

    area->SetZoomWidget(nullptr);
    journal.Clear();
    Wheel(100, 60, 1);
    EXPECT_FLOAT_EQ(area->GetZoom(), 1.0f);
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_MOUSE_WHEEL}), std::vector<std::string>{"holder:16"});
}

// Replacing a sub-widget destroys the old one and removes the area's filter from it. The content
// must be moved to the new viewport rather than go down with the old one.
TEST_F(ZoomAreaTest, ReplacedSubWidgetsAreDestroyedAndTheContentMovesOn)
{
    bool contentDeleted = false;
    bool viewportDeleted = false;
    content->deletedFlag = &contentDeleted;
    viewport->deletedFlag = &viewportDeleted;

    CRecordingWidget* frame = Make("frame");
    area->SetViewportWidget(frame);
    EXPECT_EQ(content->GetParent(), frame);
    EXPECT_EQ(frame->GetSize(), CVector2f(200, 100));
    EXPECT_TRUE(viewport->IsDestroyed());
    EXPECT_FALSE(HasAreaFilter(viewport));
    EXPECT_FALSE(content->IsDestroyed());

    area->SetZoom(1.5f);
    CRecordingWidget* picture = Make("picture", nullptr, {40, 40});
    area->SetZoomWidget(picture);
    EXPECT_EQ(picture->GetParent(), frame);
    // New content takes on the zoom the area already has, without another SetZoom call.
    EXPECT_FLOAT_EQ(picture->GetScale(), 1.5f);
    EXPECT_TRUE(content->IsDestroyed());
    EXPECT_FALSE(HasAreaFilter(content));
    // Destroy marks a widget at once, but the object stays readable until it is deleted. The
    // checks on the old widgets therefore come before this empty Feed, after which both deletion
    // flags must be set.
    Feed({});
    EXPECT_TRUE(contentDeleted && viewportDeleted);
}

// The pan is still running when the area goes away, so the later move, release and wheel inputs
// must not reach it. The filters are checked before the next Feed, while the viewport and content
// can still be read.
TEST_F(ZoomAreaTest, DestroyingTheAreaMidPanLeavesNothingBehind)
{
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 100, 60),
          MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_MIDDLE, 100, 60)});
    ASSERT_TRUE(area->IsPanning());
    bool contentDeleted = false;
    content->deletedFlag = &contentDeleted;
    CVlmGuiWidget::Destroy(area);
    EXPECT_FALSE(HasAreaFilter(content));
    EXPECT_FALSE(HasAreaFilter(viewport));
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 120, 70),
          MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_MIDDLE, 120, 70)});
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, 120, 70, 1)});
    // The content went down with the area, so its pointer must not be used from here on.
    EXPECT_TRUE(contentDeleted);
}

TEST_F(ZoomAreaTest, MalformedSubWidgetDescriptionsKeepTheOldOnes)
{
    // Describes a plain widget with the given name, used as a sub-widget entry.
    const auto child = [](const char* name)
    {
        SVlmGuiOptimizedDesc description;
        description.name = name;
        description.widgetTypeId = LookupToken("widget");
        return description;
    };
    // A sub-widget property needs a description with exactly one child. This one has two and the
    // next has none, and both must be refused.
    SVlmGuiOptimizedDesc two;
    two.children.Add(child("a"));
    two.children.Add(child("b"));
    SVlmGuiOptimizedDesc none;
    struct Case
    {
        const char* property;
        const SVlmGuiOptimizedDesc* description;
        const char* message;
    };
    const Case cases[] = {
        {"zoomwidget", &two, "Could not create zoomwidget for zoomarea: 'area'"},
        {"zoomwidget", &none, "Could not create zoomwidget for zoomarea: 'area'"},
        {"viewportwidget", &two, "Could not create viewportwidget for zoomarea: 'area'"},
    };
    for (const Case& c : cases)
    {
        // A capture for each case, so that every count starts from zero.
        CLogCapture log;
        SVlmGuiProperty property;
        property.tokenId = LookupToken(c.property);
        property.value.Set(*c.description);
        EXPECT_FALSE(area->SetProperty(property)) << c.message;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.message), 1) << c.message;
        EXPECT_EQ(area->GetZoomWidget(), content);
        EXPECT_EQ(area->GetViewportWidget(), viewport);
        // The child lists show that the old widgets are still in place and that neither a nor b
        // was left behind by the refused description.
        EXPECT_EQ(ChildNames(area), "viewport");
        EXPECT_EQ(ChildNames(viewport), "content");
    }
    SVlmGuiProperty wrong;
    wrong.tokenId = LookupToken("zoom");
    // A string where a number is expected is refused, and the zoom stays at its starting value.
    wrong.value.Set(CString("big"));
    CLogCapture log;
    EXPECT_FALSE(area->SetProperty(wrong));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);
    EXPECT_FLOAT_EQ(area->GetZoom(), 1.0f);
}

// Areas made from a GUI file: properties, the nested sub-widgets and a malformed one.
class ZoomAreaFileTest : public CGuiAssetTest
{
};

TEST_F(ZoomAreaFileTest, AreaFromAFileTakesItsPropertiesAndSubWidgets)
{
    WriteGui("gui/zoom.gui", "widget = {\n"
                             "  name = \"root\"\n"
                             "  size = { 400 300 }\n"
                             "  zoomarea = {\n"
                             "    name = \"area\"\n"
                             "    size = { 200 100 }\n"
                             "    zoom_min = 0.5\n"
                             "    zoom = 0.25\n"
                             "    pan_position = { -500 10 }\n"
                             "    clamp_pan_position = yes\n"
                             "    viewportwidget = { widget = { name = \"frame\" } }\n"
                             "    zoomwidget = { widget = { name = \"content\" size = { 100 50 } } }\n"
                             "  }\n"
                             "  zoomarea = {\n"
                             "    name = \"broken\"\n"
                             "    zoomwidget = { widget = { name = \"a\" } widget = { name = \"b\" } }\n"
                             "  }\n"
                             "}\n");
    LoadFolder();
    // The capture starts after loading, so it holds the messages from creating the widgets.
    CLogCapture log;
    CVlmGuiWidget* root = context->GetFactory().CreateWidgetFromFile("gui/zoom.gui", "root", nullptr);
    ASSERT_NE(root, nullptr);
    auto* area = root->FindChild<CVlmGuiZoomArea>("area");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->GetViewportWidget(), nullptr);
    ASSERT_NE(area->GetZoomWidget(), nullptr);
    EXPECT_EQ(area->GetViewportWidget()->GetName(), "frame");
    EXPECT_EQ(area->GetZoomWidget()->GetName(), "content");
    EXPECT_EQ(area->GetZoomWidget()->GetParent(), area->GetViewportWidget());
    EXPECT_EQ(area->GetViewportWidget()->GetSize(), CVector2f(200, 100));
    // The file asks for 0.25, which the minimum of 0.5 raises.
    EXPECT_FLOAT_EQ(area->GetZoom(), 0.5f);
    EXPECT_FLOAT_EQ(area->GetZoomWidget()->GetScale(), 0.5f);
    // Clamped at 0.5: the 50 x 25 content stays inside the 200 x 100 frame.
    EXPECT_EQ(area->GetZoomWidget()->GetPosition(), CVector2f(0, 10));
    // The search matches part of a message. Together with the next check it shows that the one
    // creation error belongs to the broken area and that the good one caused none.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not create"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not create zoomwidget for zoomarea: 'broken'"), 1);
    auto* broken = root->FindChild<CVlmGuiZoomArea>("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetZoomWidget(), nullptr);
    // A failed zoomwidget does not stop the area itself from being created, but neither of the two
    // described widgets may remain under it.
    EXPECT_TRUE(broken->GetChildren().IsEmpty());
    CVlmGuiWidget::Destroy(root);
}

} // namespace

// A zoom of zero would break the zoom about the mouse, since finding the content point under it
// means dividing by the scale. Some floor above zero must therefore hold even when the minimum
// asks for less; the test does not fix its value.
TEST_F(ZoomAreaTest, AMinimumOfZeroOrBelowKeepsTheZoomAboveZero)
{
    for (float minimum : {0.0f, -2.0f})
    {
        area->SetZoomMin(minimum);
        area->SetZoom(0.0f);
        EXPECT_GT(area->GetZoom(), 0.0f) << minimum;
        // Zooming out at the floor and panning leave every position finite.
        for (int step = 0; step < 8; ++step)
            Wheel(100, 60, -1);
        EXPECT_GT(area->GetZoom(), 0.0f) << minimum;
        EXPECT_TRUE(std::isfinite(content->GetPosition().x) && std::isfinite(content->GetPosition().y))
            << minimum;
        EXPECT_TRUE(std::isfinite(content->GetScale())) << minimum;
    }
}
