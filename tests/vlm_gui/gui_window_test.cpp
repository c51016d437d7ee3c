/*
 * Checks how windows turn mouse presses and moves into dragging or resizing, how a disabled window
 * treats clicks, and how margin widgets and icons handle properties and layout. Window tests start
 * from a window covering (50, 40) to (150, 120) in global coordinates. Drag tests call the mouse
 * handlers directly, in the order press, move, release, because the press fixes the drag mode that
 * later moves depend on. The test of a disabled window goes through HandleEvent and the fed input
 * instead.
 */
#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_margin_widget.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

namespace
{

using namespace VlmGui;

class GuiWindowTest : public CGuiTest
{
protected:
    // A 100x80 window at (50, 40) on the default layer.
    CVlmGuiWindow* MakeWindow(bool movable, bool resizable)
    {
        CVlmGuiWindow* window = new CVlmGuiWindow(context);
        window->SetParent(context->GetDefaultLayer());
        window->Resize({100.0f, 80.0f}, kGuiAnchorTopLeft, false, false);
        window->Move({50.0f, 40.0f});
        window->SetMovable(movable);
        window->SetResizable(resizable);
        return window;
    }

    // Whether the window's own handler took the event; the widget's swallowing of buttons, which
    // HandleEvent adds, is left out.
    static bool Send(CVlmGuiWindow* window, int32_t type, CVector2f global, int32_t button = MOUSE_LEFT)
    {
        // A release reports no button as still held, and a move below reports no button as
        // changed, so the handler sees the same state a real mouse would give. Types other than
        // press and move go to the release handler.
        const int32_t held = type == EVENT_MOUSE_RELEASE ? 0 : button;
        CVlmGuiMouseEvent event(type, global, held, type == EVENT_MOUSE_MOVE ? 0 : button, 0, window);
        if (type == EVENT_MOUSE_PRESS)
            window->OnMousePress(event);
        else if (type == EVENT_MOUSE_MOVE)
            window->OnMouseMove(event);
        else
            window->OnMouseRelease(event);
        return event.IsAccepted();
    }

    // Takes the whole HandleEvent path, which the disabled state needs, unlike Send. The left
    // button counts as held for each type, so this suits presses and moves during a drag.
    static bool Handle(CVlmGuiWindow* window, int32_t type, CVector2f global)
    {
        CVlmGuiMouseEvent event(type, global, MOUSE_LEFT, type == EVENT_MOUSE_MOVE ? 0 : MOUSE_LEFT, 0, window);
        window->HandleEvent(event);
        return event.IsAccepted();
    }
};

} // namespace

TEST_F(GuiWindowTest, PressZonesGiveTheDragMode)
{
    struct SCase
    {
        CVector2f local;
        bool movable, resizable;
        uint32_t mode;
    };
    // The mode is a sum of bits: 1 moves, 2 is the left edge, 4 the right, 8 the top and 16 the
    // bottom. A press at (2, 2) touches left and top, giving 2 + 8 = 10, and (98, 78) gives 4 + 16
    // = 20. Without resizing the same corner falls back to 1 if the window is movable, and to 0 if
    // not.
    const SCase cases[] = {
        {{2, 2}, true, true, 10},   {{98, 2}, true, true, 12},  {{2, 78}, true, true, 18},
        {{98, 78}, true, true, 20}, {{50, 2}, true, true, 8},   {{50, 50}, true, true, 1},
        {{2, 40}, true, true, 2},   {{2, 2}, true, false, 1},   {{2, 2}, false, false, 0},
        {{50, 50}, false, true, 0},
    };
    for (const SCase& c : cases)
    {
        // A press leaves its drag mode set, so each case gets its own window.
        CVlmGuiWindow* window = MakeWindow(c.movable, c.resizable);
        // Presses are taken even when they start no drag.
        EXPECT_TRUE(Send(window, EVENT_MOUSE_PRESS, {50.0f + c.local.x, 40.0f + c.local.y}));
        EXPECT_EQ(window->GetDragMode(), c.mode) << c.local.x << "," << c.local.y;
        CVlmGuiWidget::Destroy(window);
    }
    CVlmGuiWindow* window = MakeWindow(true, true);
    // This point is in the middle, where a left press would start a move; the right button is
    // neither taken nor starts a drag.
    EXPECT_FALSE(Send(window, EVENT_MOUSE_PRESS, {100.0f, 80.0f}, MOUSE_RIGHT));
    EXPECT_EQ(window->GetDragMode(), 0u);
}

TEST_F(GuiWindowTest, DraggingMovesOrResizesKeepingTheOppositeCorner)
{
    CVlmGuiWindow* window = MakeWindow(true, true);
    // Local (2, 2) grabs the top-left corner. Moving by (20, 10) shrinks 100x80 to 80x70 and
    // shifts the position by the same amount, so the bottom-right corner stays at (150, 120).
    Send(window, EVENT_MOUSE_PRESS, {52.0f, 42.0f});
    EXPECT_TRUE(Send(window, EVENT_MOUSE_MOVE, {72.0f, 52.0f}));
    EXPECT_EQ(window->GetSize(), CVector2f(80.0f, 70.0f));
    EXPECT_EQ(window->GetPosition(), CVector2f(70.0f, 50.0f));
    // The size follows the distance from the press, not the last move.
    Send(window, EVENT_MOUSE_MOVE, {62.0f, 47.0f});
    EXPECT_EQ(window->GetSize(), CVector2f(90.0f, 75.0f));
    EXPECT_EQ(window->GetPosition(), CVector2f(60.0f, 45.0f));
    EXPECT_TRUE(Send(window, EVENT_MOUSE_RELEASE, {62.0f, 47.0f}));
    // The release ended the drag, so the next move is left to others.
    EXPECT_FALSE(Send(window, EVENT_MOUSE_MOVE, {0.0f, 0.0f}));

    // Bottom-right keeps the top-left corner; a move drag follows the mouse step by step.
    Send(window, EVENT_MOUSE_PRESS, {148.0f, 118.0f});
    Send(window, EVENT_MOUSE_MOVE, {158.0f, 113.0f});
    EXPECT_EQ(window->GetSize(), CVector2f(100.0f, 70.0f));
    EXPECT_EQ(window->GetPosition(), CVector2f(60.0f, 45.0f));
    Send(window, EVENT_MOUSE_RELEASE, {158.0f, 113.0f});
    Send(window, EVENT_MOUSE_PRESS, {100.0f, 80.0f});
    Send(window, EVENT_MOUSE_MOVE, {110.0f, 75.0f});
    Send(window, EVENT_MOUSE_MOVE, {115.0f, 85.0f});
    // The two steps (10, -5) and (5, 10) add up to (15, 5) from (60, 45).
    EXPECT_EQ(window->GetPosition(), CVector2f(75.0f, 50.0f));
    EXPECT_EQ(window->GetSize(), CVector2f(100.0f, 70.0f));

    CVlmGuiWindow* fixed = MakeWindow(false, false);
    Send(fixed, EVENT_MOUSE_PRESS, {100.0f, 80.0f});
    EXPECT_FALSE(Send(fixed, EVENT_MOUSE_MOVE, {120.0f, 90.0f}));
    EXPECT_EQ(fixed->GetPosition(), CVector2f(50.0f, 40.0f));
    // A fixed window takes the press but has no drag mode, so it leaves both the move and the
    // release alone.
    EXPECT_FALSE(Send(fixed, EVENT_MOUSE_RELEASE, {120.0f, 90.0f}));
}

TEST_F(GuiWindowTest, ADisabledWindowSwallowsClicksAndEndsItsDrag)
{
    CRecordingWidget* behind = Make("behind", nullptr, {300.0f, 300.0f});
    behind->SetTransparent(false);
    CVlmGuiWindow* window = MakeWindow(true, false);
    Send(window, EVENT_MOUSE_PRESS, {100.0f, 80.0f});
    ASSERT_EQ(window->GetDragMode(), 1u);
    window->SetEnabled(false);
    // The move is taken although the window is disabled, but it ends the drag instead of shifting
    // the window by (20, 10).
    EXPECT_TRUE(Handle(window, EVENT_MOUSE_MOVE, {120.0f, 90.0f}));
    EXPECT_EQ(window->GetDragMode(), 0u);
    EXPECT_EQ(window->GetPosition(), CVector2f(50.0f, 40.0f));

    journal.Clear();
    mouse.position = {100, 80};
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 100, 80),
          MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 100, 80)});
    // The window keeps no journal, so an empty list shows that the click did not fall through to
    // the widget behind.
    EXPECT_TRUE(journal.Texts({EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE}).empty());
    // Outside the window the widget behind gets the click.
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 250, 250)});
    EXPECT_EQ(journal.Texts({EVENT_MOUSE_PRESS}), std::vector<std::string>{"behind:13"});
}

TEST_F(GuiWindowTest, WindowPropertiesReachTheWindowAndItsLook)
{
    CVlmGuiWindow* window = MakeWindow(true, false);
    // Builds a property record from a name and a typed value. The value keeps the type of the
    // argument, hence the explicit int32_t and CVector2f further down.
    auto property = [](const char* name, auto value)
    {
        SVlmGuiProperty record;
        record.tokenId = LookupToken(name);
        record.value.Set(value);
        return record;
    };
    EXPECT_EQ(window->GetReorderOnMouse(), CVlmGuiWindow::kReorderPressTop);
    // Both flags start out the other way round, so each call has to make a visible change.
    EXPECT_TRUE(window->SetProperty(property("resizable", true)));
    EXPECT_TRUE(window->SetProperty(property("movable", false)));
    EXPECT_TRUE(window->SetProperty(property("reorder_on_mouse", REORDER_RELEASE_BOTTOM)));
    EXPECT_TRUE(window->IsResizable());
    EXPECT_FALSE(window->IsMovable());
    EXPECT_EQ(window->GetReorderOnMouse(), CVlmGuiWindow::kReorderReleaseBottom);

    CRecordingGfxType* look = new CRecordingGfxType(window);
    window->SetGfxType(look);
    // The record goes in with a placeholder of the right type and comes back holding the window's
    // size.
    SVlmGuiProperty size = property("size", CVector2f());
    EXPECT_TRUE(window->GetProperty(size));
    EXPECT_EQ(*size.value.Get<CVector2f>(), CVector2f(100.0f, 80.0f));
    SVlmGuiProperty unknown = property("frame", int32_t(0));
    EXPECT_FALSE(window->GetProperty(unknown));
}

// Checks three effects of a margin change: anchored children shift, percent-sized children are cut
// to the inner area, and nothing is fitted when the widget has no extent.
TEST_F(GuiWindowTest, MarginChangesShiftChildrenByTheirAnchorAndFitPercentChildren)
{
    CVlmGuiMarginWidget* margins = new CVlmGuiMarginWidget(context);
    margins->SetParent(context->GetDefaultLayer());
    margins->Resize({200.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    struct SChild
    {
        uint32_t anchor;
        CVector2f before, after;
    };
    // Margins grow by left 10, right 4, top 6, bottom 2.
    const SChild children[] = {
        {kGuiAnchorTopLeft, {20, 20}, {30, 26}},
        {kGuiAnchorBottomRight, {5, 5}, {1, 3}},
        {kGuiAnchorHCenter | kGuiAnchorVCenter, {0, 0}, {3, 2}},
    };
    std::vector<CVlmGuiWidget*> made;
    for (const SChild& c : children)
    {
        CVlmGuiWidget* child = new CVlmGuiWidget(context);
        child->SetParent(margins);
        child->Resize({20.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
        // Both anchors are set before the position, which is given relative to them.
        child->SetParentAnchor(c.anchor);
        child->SetWidgetAnchor(c.anchor);
        child->SetPosition(c.before, c.anchor, false);
        made.push_back(child);
    }
    CVlmGuiWidget* filling = new CVlmGuiWidget(context);
    filling->SetParent(margins);
    filling->Resize({200.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    filling->SetPercentSizeFlag(true);

    margins->SetMargins({10.0f, 4.0f, 6.0f, 2.0f});
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->GetAnchoredPosition(), children[i].after) << i;
    // The inner area is 200 - 10 - 4 by 100 - 6 - 2. Fitting cuts a size down and does not stretch
    // it, which is why the height of 50 survives below.
    EXPECT_EQ(filling->GetSize(), CVector2f(186.0f, 92.0f));
    // A child that grows past the inner area is fitted again through the filter.
    filling->Resize({300.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(filling->GetSize(), CVector2f(186.0f, 50.0f));

    SVlmGuiProperty margin;
    margin.tokenId = LookupToken("margin");
    margin.value.Set(CVector2f(0.0f, 0.0f));
    EXPECT_TRUE(margins->SetProperty(margin));
    // The shift follows the change in margins, so going back to zero takes off the same (10, 6)
    // that was added.
    EXPECT_EQ(made[0]->GetAnchoredPosition(), CVector2f(20.0f, 20.0f));

    // Without an extent nothing is fitted.
    margins->Resize({0.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    margins->SetMargins({50.0f, 50.0f, 50.0f, 50.0f});
    EXPECT_EQ(filling->GetSize(), CVector2f(186.0f, 50.0f));
}

TEST_F(GuiWindowTest, IconOffersPropertiesToItsLook)
{
    CVlmGuiIcon* icon = new CVlmGuiIcon(context);
    icon->SetParent(context->GetDefaultLayer());
    struct CTakingLook : CVlmGuiGfxType
    {
        using CVlmGuiGfxType::CVlmGuiGfxType;
        // Accepts frame alone but records each property offered, so the test can tell an offer
        // from an acceptance.
        bool SetProperty(const SVlmGuiProperty& property) override
        {
            seen.push_back(property.tokenId);
            return property.tokenId == LookupToken("frame");
        }
        std::vector<int32_t> seen;
    };
    CTakingLook* look = new CTakingLook(icon);
    icon->SetGfxType(look);
    SVlmGuiProperty frame;
    frame.tokenId = LookupToken("frame");
    frame.value.Set(int32_t(2));
    SVlmGuiProperty name;
    name.tokenId = LookupToken("name");
    name.value.Set(CString("picture"));
    EXPECT_TRUE(icon->SetProperty(frame));
    // The look is offered the name too and refuses it; the icon must then still apply it to
    // itself.
    EXPECT_TRUE(icon->SetProperty(name));
    EXPECT_EQ(icon->GetName(), "picture");
    EXPECT_EQ(look->seen, (std::vector<int32_t>{LookupToken("frame"), LookupToken("name")}));
}
