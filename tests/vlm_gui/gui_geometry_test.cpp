// Widget geometry: sizing limits, anchors, moves, mapping through scales, clipping and hit tests.
#include "tests/vlm_gui/gui_test_harness.h"

namespace
{

using namespace VlmGui;

// Builds small widget trees, changes a size, position, anchor, scale or parent, and compares the
// resulting geometry with figures worked out by hand. Where events matter, the journal is cleared
// just before the step and taken after it, optionally limited to some event types; its entries
// read name:number. Steps within a test build on each other, so the sizes and flags left by one
// are the starting point of the next.
class GuiGeometry : public CGuiTest
{
};

TEST_F(GuiGeometry, ResizeClampsToTheLimitsAndSendsNothingWhenUnchanged)
{
    CRecordingWidget* widget = Make("w", nullptr, {50.0f, 50.0f});
    widget->SetMinimumSize({20.0f, 30.0f});
    widget->SetMaximumSize({200.0f, 300.0f});
    struct Case
    {
        CVector2f requested;
        CVector2f expected;
    };
    // Each axis is limited by itself: (100, 5) keeps its width and only the height is raised to
    // 30.
    const Case cases[] = {{{10.0f, 10.0f}, {20.0f, 30.0f}},
                          {{500.0f, 500.0f}, {200.0f, 300.0f}},
                          {{100.0f, 5.0f}, {100.0f, 30.0f}}};
    for (const Case& c : cases)
    {
        widget->Resize(c.requested, kGuiAnchorTopLeft, false, false);
        EXPECT_EQ(widget->GetSize(), c.expected) << c.requested.x << "," << c.requested.y;
    }
    journal.Clear();
    // The same size the last case left behind, so there is nothing to report.
    widget->Resize({100.0f, 30.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_TRUE(journal.Take().empty());
    // With the last argument true the new size is also stored as the size hint.
    widget->Resize({120.0f, 40.0f}, kGuiAnchorTopLeft, false, true);
    EXPECT_EQ(widget->GetSizeHint(), CVector2f(120.0f, 40.0f));
}

TEST_F(GuiGeometry, ResizeKeepsTheAnchorsPointInPlace)
{
    struct Case
    {
        uint32_t anchor;
        CVector2f position;
    };
    // A 100 by 100 widget at (100, 100) grows to 160 by 140.
    const Case cases[] = {{kGuiAnchorTopLeft, {100.0f, 100.0f}},
                          {kGuiAnchorBottomRight, {40.0f, 60.0f}},
                          {kGuiAnchorHCenter | kGuiAnchorVCenter, {70.0f, 80.0f}}};
    for (const Case& c : cases)
    {
        // A new widget for each case, as the resize changes both size and position.
        CRecordingWidget* widget = Make("w", nullptr, {100.0f, 100.0f}, {100.0f, 100.0f});
        widget->Resize({160.0f, 140.0f}, c.anchor, false, false);
        EXPECT_EQ(widget->GetPosition(), c.position) << c.anchor;
        CVlmGuiWidget::Destroy(widget);
    }
}

TEST_F(GuiGeometry, ResizeKeepsChildrenAnchoredToTheFarSide)
{
    CRecordingWidget* parent = Make("parent", nullptr, {100.0f, 100.0f});
    CRecordingWidget* corner = Make("corner", parent, {10.0f, 10.0f});
    corner->SetParentAnchor(kGuiAnchorBottomRight);
    corner->SetWidgetAnchor(kGuiAnchorBottomRight);
    corner->SetPosition({0.0f, 0.0f}, kGuiAnchorBottomRight, true);
    // An offset of zero puts the two bottom right corners together: 100 - 10 = 90.
    EXPECT_EQ(corner->GetPosition(), CVector2f(90.0f, 90.0f));
    journal.Clear();

    parent->Resize({200.0f, 150.0f}, kGuiAnchorTopLeft, false, false);
    // The child moves by the parent's growth of (100, 50).
    EXPECT_EQ(corner->GetPosition(), CVector2f(190.0f, 140.0f));
    // Only the parent has an entry: the child was shifted without a move or resize event of its
    // own.
    EXPECT_EQ(journal.Take({EVENT_MOVE, EVENT_RESIZE}), (std::vector<std::string>{"parent:8"}));
}

TEST_F(GuiGeometry, AFarAnchoredChildFollowsTheParentItHasWhileItIsAnchoredSo)
{
    CRecordingWidget* first = Make("first", nullptr, {100.0f, 100.0f});
    CRecordingWidget* second = Make("second", nullptr, {100.0f, 100.0f});
    Make("plain", first, {10.0f, 10.0f});
    CRecordingWidget* corner = Make("corner", first, {10.0f, 10.0f});
    // Only the parent anchor is set here, not the widget anchor, and that is enough for the child
    // to follow the parent's far side.
    corner->SetParentAnchor(kGuiAnchorBottomRight);
    corner->SetPosition({0.0f, 0.0f}, kGuiAnchorBottomRight, true);
    ASSERT_EQ(corner->GetPosition(), CVector2f(90.0f, 90.0f));

    // Moved to another parent, it follows that one and no longer the first.
    corner->SetParent(second);
    first->Resize({200.0f, 200.0f}, kGuiAnchorTopLeft, false, false);
    // Read from the widget and not written out, as what counts below is the change. The second
    // parent grows from 100 by 100 to 150 by 120, so the child moves by (50, 20).
    const CVector2f atSecond = corner->GetPosition();
    second->Resize({150.0f, 120.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(corner->GetPosition(), atSecond + CVector2f(50.0f, 20.0f));

    // Anchored to the top left again, it stays where it is.
    corner->SetParentAnchor(kGuiAnchorTopLeft);
    // Read after the anchor is changed, so a shift made by the change itself would not count
    // against the check.
    const CVector2f anchoredTopLeft = corner->GetPosition();
    second->Resize({100.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(corner->GetPosition(), anchoredTopLeft);

    // Anchored far once more and back in the first parent, it follows that one again.
    corner->SetParentAnchor(kGuiAnchorBottomRight);
    corner->SetParent(first);
    const CVector2f back = corner->GetPosition();
    first->Resize({100.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    // The first parent is still 200 by 200 from the earlier step and shrinks by 100 each way.
    EXPECT_EQ(corner->GetPosition(), back - CVector2f(100.0f, 100.0f));
}

TEST_F(GuiGeometry, CentreAnchorsRoundHalfAwayFromZero)
{
    // Half of 5 is 2.5 and becomes 3; half of -5 becomes -3, not -2. Far anchors give the whole
    // size and the top left gives zero.
    EXPECT_EQ(GetGuiAnchorOffset(kGuiAnchorHCenter | kGuiAnchorVCenter, {5.0f, -5.0f}),
              CVector2f(3.0f, -3.0f));
    EXPECT_EQ(GetGuiAnchorOffset(kGuiAnchorRight | kGuiAnchorBottom, {5.0f, 7.0f}), CVector2f(5.0f, 7.0f));
    EXPECT_EQ(GetGuiAnchorOffset(kGuiAnchorTopLeft, {5.0f, 7.0f}), CVector2f(0.0f, 0.0f));
}

TEST_F(GuiGeometry, MoveSendsNewThenOldAndTellsDescendantsTheAncestorsPositions)
{
    CRecordingWidget* parent = Make("parent", nullptr, {100.0f, 100.0f}, {10.0f, 10.0f});
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* grandchild = Make("grandchild", child);
    std::vector<std::string> positions;
    // The same hook goes on all three widgets and they write to one list, so the list also shows
    // the order in which they were told.
    for (CRecordingWidget* widget : {parent, child, grandchild})
        widget->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
        {
            if (event.GetType() != EVENT_MOVE && event.GetType() != EVENT_PARENT_MOVED)
                return;
            // Both event types carry a move event, which the cast relies on, so the type has to be
            // tested first.
            const auto& move = static_cast<CVlmGuiMoveEvent&>(event);
            positions.push_back(std::to_string(int(move.newPosition.x)) + "," +
                                std::to_string(int(move.oldPosition.x)));
        };
    journal.Clear();

    parent->Move({30.0f, 40.0f});
    // The widget that moved comes first, then its descendants from the top down, under a different
    // event type.
    EXPECT_EQ(journal.Take({EVENT_MOVE, EVENT_PARENT_MOVED}),
              (std::vector<std::string>{"parent:7", "child:11", "grandchild:11"}));
    // All three entries are the parent's x, new 30 and old 10. The descendants are not given
    // positions of their own.
    EXPECT_EQ(positions, (std::vector<std::string>(3, "30,10")));
    parent->Move({30.0f, 40.0f});
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(parent->GetRequestedPosition(), CVector2f(30.0f, 40.0f));
}

TEST_F(GuiGeometry, MappingGoesThroughEveryScale)
{
    CRecordingWidget* outer = Make("outer", nullptr, {400.0f, 400.0f}, {10.0f, 20.0f});
    outer->SetScale(2.0f);
    CRecordingWidget* inner = Make("inner", outer, {100.0f, 100.0f}, {5.0f, 5.0f});
    inner->SetScale(0.5f);
    // The accumulated scale includes the widget's own, 2 * 0.5 = 1; the inherited one stops at the
    // parent, 2.
    EXPECT_FLOAT_EQ(inner->GetAccumulatedScale(), 1.0f);
    EXPECT_FLOAT_EQ(inner->GetInheritedScale(), 2.0f);

    // (10, 20) + ((5, 5) + (4, 4) * 0.5) * 2
    const CVector2f global = inner->MapToGlobal({4.0f, 4.0f});
    EXPECT_EQ(global, CVector2f(24.0f, 34.0f));
    EXPECT_EQ(inner->MapFromGlobal(global), CVector2f(4.0f, 4.0f));
    // In the parent's coordinates the point is (24 - 10) / 2 = 7 and (34 - 20) / 2 = 7, with the
    // widget's own scale and position left in.
    EXPECT_EQ(inner->MapFromGlobalToParent(global), CVector2f(7.0f, 7.0f));
    // The corner is (10 + 5 * 2, 20 + 5 * 2) = (20, 30), and the size is multiplied by the
    // accumulated scale of 1.
    EXPECT_EQ(inner->GetGlobalRect(), (SVlmGuiRect{20.0f, 30.0f, 100.0f, 100.0f}));
    EXPECT_EQ(outer->ScaleToGlobal({3.0f, 4.0f}), CVector2f(6.0f, 8.0f));

    // A scaled widget anchored at its centre keeps its centre.
    CRecordingWidget* centred = Make("centred", nullptr, {100.0f, 100.0f});
    centred->SetWidgetAnchor(kGuiAnchorHCenter | kGuiAnchorVCenter);
    centred->SetParentAnchor(kGuiAnchorHCenter | kGuiAnchorVCenter);
    centred->SetPosition({0.0f, 0.0f}, centred->GetWidgetAnchor(), true);
    const CVector2f before = centred->GetScaledPosition();
    centred->SetScale(0.5f);
    const CVector2f after = centred->GetScaledPosition();
    // At half scale the widget appears 50 wide, so its corner moves in by (100 - 50) / 2 = 25.
    EXPECT_EQ(after - before, CVector2f(25.0f, 25.0f));
}

TEST_F(GuiGeometry, ScaleReachesTheLooksOfTheSubtree)
{
    CRecordingWidget* outer = Make("outer");
    CRecordingWidget* inner = Make("inner", outer);
    CRecordingGfxType* look = new CRecordingGfxType(inner);
    inner->SetGfxType(look);
    outer->SetScale(2.0f);
    inner->SetScale(1.5f);
    // The look gets the accumulated scale, not the widget's own: 2 from the ancestor alone, then 2
    // * 1.5 = 3.
    EXPECT_EQ(look->scales, (std::vector<float>{2.0f, 3.0f}));
    inner->Draw({1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(look->draws.size(), 1u);
}

TEST_F(GuiGeometry, ClippedRectIntersectsClippingAncestorsAndIsNotClamped)
{
    SetGuiReferenceScreenSize({800.0f, 600.0f});
    context->SetScreenSize({800.0f, 600.0f});
    CRecordingWidget* clip = Make("clip", nullptr, {100.0f, 100.0f}, {50.0f, 50.0f});
    clip->SetClipsChildren(true);
    CRecordingWidget* child = Make("child", clip, {500.0f, 500.0f});
    // The child is far larger than its parent, so what remains is the parent's rectangle.
    EXPECT_EQ(child->GetClippedGlobalRect(), (SVlmGuiRect{50.0f, 50.0f, 100.0f, 100.0f}));

    clip->Move({900.0f, 50.0f});
    // The clipping widget now starts at x = 900, beyond the screen's 800. The width comes out
    // negative, so code using this rectangle cannot take a size of zero as the only sign that
    // nothing is left.
    EXPECT_LT(child->GetClippedGlobalRect().width, 0.0f);

    // A popup ends the walk: its clipping ancestors do not reach it.
    CRecordingWidget* popup = Make("popup", clip, {10.0f, 10.0f});
    popup->SetPopup(true);
    // The result is the whole screen, not the popup's own 10 by 10 rectangle.
    EXPECT_EQ(popup->GetClippedGlobalRect(), (SVlmGuiRect{0.0f, 0.0f, 800.0f, 600.0f}));
}

TEST_F(GuiGeometry, MapWidgetRectToDrawRectScalesByTheDrawSize)
{
    CRecordingWidget* widget = Make("w", nullptr, {100.0f, 50.0f});
    // The 100 by 50 widget is drawn 200 by 25, so x is scaled by 2 and y by 0.5: 10 + 10 * 2 = 30,
    // 20 + 10 * 0.5 = 25, and the size is 50 * 2 by 20 * 0.5.
    EXPECT_EQ(CVlmGuiWidget::MapWidgetRectToDrawRect({10.0f, 20.0f, 200.0f, 25.0f}, *widget,
                                                     {10.0f, 10.0f, 50.0f, 20.0f}),
              (SVlmGuiRect{30.0f, 25.0f, 100.0f, 10.0f}));
    // A width of zero would mean dividing by zero. The result is then the corner of the draw
    // rectangle with no size, the height included.
    widget->Resize({0.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(CVlmGuiWidget::MapWidgetRectToDrawRect({10.0f, 20.0f, 200.0f, 25.0f}, *widget,
                                                     {1.0f, 1.0f, 1.0f, 1.0f}),
              (SVlmGuiRect{10.0f, 20.0f, 0.0f, 0.0f}));
}

TEST_F(GuiGeometry, HitTestsSkipTransparentAndHiddenWidgetsAndHonourAllowOutside)
{
    CVlmGuiWidget* fresh = new CVlmGuiWidget(context);
    CVlmGuiWidget* freshChild = new CVlmGuiWidget(context);
    freshChild->SetParent(fresh);
    freshChild->Resize({10.0f, 10.0f}, kGuiAnchorTopLeft, false, false);
    freshChild->SetTransparent(false);
    // The parent was not given a size, so the point misses it and the child is not reached until
    // the parent allows hits outside itself.
    EXPECT_EQ(fresh->GetWidgetAt({1.0f, 1.0f}, false, false), nullptr);
    fresh->SetAllowOutside(true);
    EXPECT_EQ(fresh->GetWidgetAt({1.0f, 1.0f}, false, false), freshChild);
    CVlmGuiWidget::Destroy(fresh);

    CRecordingWidget* panel = Make("panel", nullptr, {100.0f, 100.0f}, {10.0f, 10.0f});
    CRecordingWidget* below = Make("below", panel, {50.0f, 50.0f});
    CRecordingWidget* above = Make("above", panel, {50.0f, 50.0f}, {20.0f, 20.0f});
    CRecordingWidget* outside = Make("outside", panel, {20.0f, 20.0f}, {150.0f, 0.0f});
    for (CRecordingWidget* widget : {panel, below, above, outside})
        widget->SetTransparent(false);

    // Both children cover the point, from (0, 0) to (50, 50) and from (20, 20) to (70, 70); the
    // one added later wins. The point is relative to the panel, not to its place at (10, 10).
    EXPECT_EQ(panel->GetWidgetAt({30.0f, 30.0f}, false, false), above);
    EXPECT_EQ(panel->GetWidgetAt({5.0f, 5.0f}, false, false), below);
    EXPECT_EQ(panel->GetWidgetAt({160.0f, 5.0f}, false, false), nullptr);
    // The last argument lifts the limit to the panel's bounds for this call, as SetAllowOutside
    // does for a widget.
    EXPECT_EQ(panel->GetWidgetAt({160.0f, 5.0f}, false, true), outside);
    above->SetTransparent(true);
    EXPECT_EQ(panel->GetWidgetAt({30.0f, 30.0f}, false, false), below);
    EXPECT_EQ(panel->GetWidgetAt({30.0f, 30.0f}, true, false), above);
    above->SetVisible(false);
    // The second argument lets transparent widgets be hit, but not hidden ones.
    EXPECT_EQ(panel->GetWidgetAt({30.0f, 30.0f}, true, false), below);
    above->SetVisible(true);

    CVlmArray<CVlmGuiWidget*> hits;
    panel->CollectWidgetsAt(hits, {40.0f, 40.0f}, true, false);
    // The order is front to back: the later child, the earlier one, then the panel. The
    // transparent widget is included because the call asks for it.
    ASSERT_EQ(hits.GetSize(), 3);
    EXPECT_EQ(hits[0], above);
    EXPECT_EQ(hits[1], below);
    EXPECT_EQ(hits[2], panel);
    hits.Clear();
    panel->CollectWidgetsAt(hits, {170.0f, 15.0f}, false, true);
    ASSERT_EQ(hits.GetSize(), 1);
    // Less the panel's position, (170, 15) is the (160, 5) used above. The panel does not cover
    // it, so only the child is collected.
    EXPECT_EQ(hits[0], outside);
}

} // namespace
