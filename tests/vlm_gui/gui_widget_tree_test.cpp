// The widget tree: parenting events, stacking, child paths, tab rings, visibility and enabling.
#include "tests/vlm_gui/gui_test_harness.h"

namespace
{

using namespace VlmGui;

// Follows GetTabNext from start until it comes back to start, so a lone widget gives a ring of
// one. Each step also checks that the next widget's previous link points back, so a one-sided link
// shows up as a failure. The links must lead back to start, or the loop would not end.
std::vector<CVlmGuiWidget*> Ring(CVlmGuiWidget* start)
{
    std::vector<CVlmGuiWidget*> ring;
    CVlmGuiWidget* widget = start;
    do
    {
        ring.push_back(widget);
        EXPECT_EQ(widget->GetTabNext()->GetTabPrevious(), widget);
        widget = widget->GetTabNext();
    } while (widget != start);
    return ring;
}

class GuiWidgetTree : public CGuiTest
{
};

// Journal entries read name:number, the number being the event type. The expected list is in
// sending order, not filter order: the old parent loses the child (3), the new parent gains it
// (2), and then the child hears of its parent (1).
TEST_F(GuiWidgetTree, SetParentSendsRemovedAddedThenSetParentAndNothingForTheSameParent)
{
    CRecordingWidget* a = Make("a");
    CRecordingWidget* b = Make("b");
    CRecordingWidget* child = Make("child", a);
    journal.Clear();

    child->SetParent(b);
    EXPECT_EQ(journal.Take({EVENT_SET_PARENT, EVENT_CHILD_ADDED, EVENT_CHILD_REMOVED}),
              (std::vector<std::string>{"a:3", "b:2", "child:1"}));
    EXPECT_EQ(child->GetParent(), b);
    EXPECT_EQ(b->GetChildren()[0], child);

    child->SetParent(b);
    EXPECT_TRUE(journal.Take().empty());
}

// The last child is the topmost. StackTop and StackBottom send nothing when the widget is already
// there, while StackUnder reports even when the order stays the same. For StackUnder the second
// number is the resulting index: c0 put under c2 gives (0,1). For the other two it repeats the old
// index: c0 goes from 0 to 2 and still reports (0,0).
TEST_F(GuiWidgetTree, StackingReportsOldAndSecondIndex)
{
    struct Case
    {
        const char* operation;
        int widget;
        const char* expected; // the StackChanged event, or empty for none
        const char* order;
    };
    const Case cases[] = {
        {"top", 0, "c0:6(0,0)", "c1 c2 c0"},   {"bottom", 2, "c2:6(2,2)", "c2 c0 c1"},
        {"under", 0, "c0:6(0,0)", "c0 c1 c2"}, {"top", 2, "", "c0 c1 c2"},
        {"bottom", 0, "", "c0 c1 c2"},         {"under2", 0, "c0:6(0,1)", "c1 c0 c2"},
    };
    for (const Case& c : cases)
    {
        // A new parent for each case, because a move changes the order the next case would start
        // from.
        CRecordingWidget* parent = Make("parent");
        CRecordingWidget* children[3] = {Make("c0", parent), Make("c1", parent), Make("c2", parent)};
        journal.Clear();
        CRecordingWidget* widget = children[c.widget];
        const std::string operation = c.operation;
        if (operation == "top")
            widget->StackTop();
        else if (operation == "bottom")
            widget->StackBottom();
        else if (operation == "under")
            widget->StackUnder(children[1]);
        else
            widget->StackUnder(children[2]);

        const std::vector<std::string> events = journal.Take({EVENT_STACK_CHANGED});
        EXPECT_EQ(events, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.operation << " " << c.widget;
        EXPECT_EQ(ChildNames(parent), c.order) << c.operation << " " << c.widget;
        CVlmGuiWidget::Destroy(parent);
    }
}

TEST_F(GuiWidgetTree, FindChildFollowsExactNamesAlongThePath)
{
    CRecordingWidget* top = Make("top");
    CRecordingWidget* a = Make("a", top);
    // B comes before b under a, so a lookup that ignored case would return the wrong one for a.b.
    Make("B", a);
    CRecordingWidget* b = Make("b", a);
    CRecordingWidget* deep = Make("c", Make("x", top));
    Make("c", top);

    EXPECT_EQ(top->FindChild("a.b"), b);
    EXPECT_EQ(top->FindChild("a.B")->GetName(), "B");
    EXPECT_EQ(top->FindChild("a.q.b"), nullptr);
    EXPECT_EQ(top->FindChild(""), nullptr);
    EXPECT_EQ(top->FindChild("A.b"), nullptr);
    EXPECT_EQ(top->FindChild("x.c"), deep);
    // The search stays below the widget it is called on: both widgets named c hang elsewhere under
    // top, so a finds none.
    EXPECT_EQ(a->FindChildRecursive("c"), nullptr);
    // The recursive form may start matching a path at a deeper level; x is not a direct child of
    // the root.
    EXPECT_EQ(context->GetRoot()->FindChildRecursive("x.c"), deep);
    EXPECT_TRUE(top->HasChild(b, true));
    EXPECT_FALSE(top->HasChild(b, false));
    EXPECT_TRUE(b->IsDescendantOf(top, true));
    EXPECT_FALSE(b->IsDescendantOf(top, false));
    // The count includes top itself: top, a, B, b, x and the two named c.
    EXPECT_EQ(top->CountWidgets(), 7);
}

// The direct child named target has another type, so the typed search must carry on into inner
// instead of stopping at the first matching name. CMarked adds nothing but a distinct type.
TEST_F(GuiWidgetTree, FindChildOfATypeSearchesOnPastOtherTypes)
{
    class CMarked : public CVlmGuiWidget
    {
    public:
        using CVlmGuiWidget::CVlmGuiWidget;
    };
    CRecordingWidget* top = Make("top");
    Make("target", top);
    CRecordingWidget* inner = Make("inner", top);
    CMarked* marked = new CMarked(context);
    marked->SetName("target");
    marked->SetParent(inner);

    EXPECT_EQ(top->FindChild<CMarked>("target"), marked);
    EXPECT_EQ(top->FindChild<CRecordingWidget>("target")->GetParent(), top);
}

// A ring starts at its focus root and lists a parent before its children. The moved panel brings
// p1 and p2 along as one run, placed after b1, and the gap it leaves in rootA closes from a1 to
// a2.
TEST_F(GuiWidgetTree, MovingASubtreeBetweenFocusRootsMovesItsTabRing)
{
    CRecordingWidget* rootA = Make("rootA");
    rootA->SetTabFocusRoot(true);
    CRecordingWidget* rootB = Make("rootB");
    rootB->SetTabFocusRoot(true);
    CRecordingWidget* a1 = Make("a1", rootA);
    CRecordingWidget* panel = Make("panel", rootA);
    CRecordingWidget* p1 = Make("p1", panel);
    CRecordingWidget* p2 = Make("p2", panel);
    CRecordingWidget* a2 = Make("a2", rootA);
    CRecordingWidget* b1 = Make("b1", rootB);
    EXPECT_EQ(Ring(rootA), (std::vector<CVlmGuiWidget*>{rootA, a1, panel, p1, p2, a2}));

    panel->SetParent(rootB);
    EXPECT_EQ(Ring(rootA), (std::vector<CVlmGuiWidget*>{rootA, a1, a2}));
    EXPECT_EQ(Ring(rootB), (std::vector<CVlmGuiWidget*>{rootB, b1, panel, p1, p2}));

    // A focus root of its own closes its subtree into a ring; clearing the flag gives it back.
    panel->SetTabFocusRoot(true);
    EXPECT_EQ(Ring(rootB), (std::vector<CVlmGuiWidget*>{rootB, b1}));
    EXPECT_EQ(Ring(panel), (std::vector<CVlmGuiWidget*>{panel, p1, p2}));
    panel->SetTabFocusRoot(false);
    EXPECT_EQ(Ring(rootB), (std::vector<CVlmGuiWidget*>{rootB, b1, panel, p1, p2}));

    CVlmGuiWidget::Destroy(p1);
    EXPECT_EQ(Ring(rootB), (std::vector<CVlmGuiWidget*>{rootB, b1, panel, p2}));
    // Destroy unlinks p1 at once and leaves it pointing to itself. The check relies on the
    // destroyed widget still being readable after the call.
    EXPECT_EQ(Ring(p1), (std::vector<CVlmGuiWidget*>{p1}));
}

// The ring is panel, first, hidden, plain, last. Going forward from first skips hidden, which is
// not visible, and plain, which takes focus by click alone; going back skips the same two. The
// number in brackets is the focus reason, 1 for forward and 2 for backward, and the widget losing
// focus hears of it (22) before the other gains it (21).
TEST_F(GuiWidgetTree, TabWalksTheRingToVisibleWidgetsThatTakeTabFocus)
{
    CRecordingWidget* panel = Make("panel");
    panel->SetTabFocusRoot(true);
    CRecordingWidget* first = Make("first", panel);
    CRecordingWidget* hidden = Make("hidden", panel);
    CRecordingWidget* plain = Make("plain", panel);
    CRecordingWidget* last = Make("last", panel);
    for (CRecordingWidget* widget : {first, hidden, last})
        widget->SetFocusPolicy(kGuiFocusPolicyTab);
    hidden->SetVisible(false);
    plain->SetFocusPolicy(kGuiFocusPolicyClick);
    journal.Clear();

    ASSERT_TRUE(first->FocusNextTabTarget(true));
    EXPECT_EQ(context->GetFocusWidget(), last);
    ASSERT_TRUE(last->FocusNextTabTarget(false));
    EXPECT_EQ(context->GetFocusWidget(), first);
    EXPECT_EQ(journal.Take({EVENT_FOCUS_IN, EVENT_FOCUS_OUT}),
              (std::vector<std::string>{"last:21(1)", "last:22(2)", "first:21(2)"}));

    CRecordingWidget* alone = Make("alone");
    alone->SetTabFocusRoot(true);
    EXPECT_FALSE(alone->FocusNextTabTarget(true));
}

// Hiding a child that is already invisible through its parent still marks it as hidden by itself.
// Showing the parent then skips that child, which gets no show event (9), while its sibling
// returns.
TEST_F(GuiWidgetTree, AChildHiddenByItselfStaysHiddenWhenItsParentIsShown)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* other = Make("other", parent);
    int visibilityCalls = 0;
    parent->GetVisibilityCallbacks().Add(this, [&](CVlmGuiWidget*) { ++visibilityCalls; });

    parent->SetVisible(false);
    child->SetVisible(false);
    EXPECT_TRUE(child->IsHiddenBySelf());
    journal.Clear();
    parent->SetVisible(true);
    EXPECT_TRUE(parent->IsVisible());
    EXPECT_FALSE(child->IsVisible());
    EXPECT_TRUE(other->IsVisible());
    EXPECT_EQ(journal.Take({EVENT_SHOW, EVENT_HIDE}), (std::vector<std::string>{"parent:9", "other:9"}));
    // One call for hiding the parent and one for showing it.
    EXPECT_EQ(visibilityCalls, 2);
    parent->SetVisible(true);
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(GuiWidgetTree, DisablingPassesDownAndAReparentedWidgetTakesItsParentsState)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* grandchild = Make("grandchild", child);
    parent->SetEnabled(false);
    EXPECT_FALSE(grandchild->IsEnabled());
    // The grandchild is already disabled through its ancestors, yet this call must still be
    // remembered as its own setting, or enabling the parent would bring it back.
    grandchild->SetEnabled(false);
    parent->SetEnabled(true);
    EXPECT_TRUE(child->IsEnabled());
    EXPECT_FALSE(grandchild->IsEnabled());

    CRecordingWidget* moved = Make("moved");
    parent->SetEnabled(false);
    moved->SetParent(parent);
    EXPECT_FALSE(moved->IsEnabled());
    // The disabled state came from the parent and was never the widget's own, so leaving that
    // parent lifts it.
    moved->SetParent(context->GetDefaultLayer());
    EXPECT_TRUE(moved->IsEnabled());
}

// Built directly, since Make would already give the widget a name.
TEST_F(GuiWidgetTree, ANewWidgetIsVisibleEnabledTransparentAndEmpty)
{
    CVlmGuiWidget* widget = new CVlmGuiWidget(context);
    EXPECT_TRUE(widget->IsVisible());
    EXPECT_TRUE(widget->IsEnabled());
    EXPECT_TRUE(widget->IsTransparent());
    EXPECT_EQ(widget->GetBehaviorFlags(), CVlmGuiWidget::kBehaviorTooltipEnabled);
    EXPECT_FALSE(widget->HitTest({0.0f, 0.0f}));
    EXPECT_EQ(widget->GetMaximumSize(), CVector2f(16777215.0f, 16777215.0f));
    EXPECT_EQ(widget->GetSizeHint(), CVector2f(-1.0f, -1.0f));
    CString text;
    widget->SetName("plain");
    widget->GetDebugText(text);
    // The text is compared to the character, including one decimal for each number and the closing
    // line break.
    EXPECT_EQ(text, "Type: id\nName: plain\nPosition: 0.0, 0.0 (0.0, 0.0)\nSize: 0.0, 0.0 (0.0, 0.0)\n");
    CVlmGuiWidget::Destroy(widget);
}

} // namespace

TEST_F(GuiWidgetTree, EnablingAWidgetInsideADisabledParentEnablesItAndItsChildren)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* grandchild = Make("grandchild", child);
    parent->SetEnabled(false);
    ASSERT_FALSE(child->IsEnabled());
    child->SetEnabled(true);
    EXPECT_TRUE(child->IsEnabled());
    EXPECT_TRUE(grandchild->IsEnabled());
    EXPECT_FALSE(parent->IsEnabled());
    // The parent's next change passes down again.
    parent->SetEnabled(true);
    // The parent was still disabled before the line above, so it is enabled first to make this a
    // real change that reaches the child.
    parent->SetEnabled(false);
    EXPECT_FALSE(child->IsEnabled());
}
