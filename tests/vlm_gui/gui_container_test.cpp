// The container's fitting pass, driven through the widget base's own SetParent, Move, Resize and
// visibility calls.
#include <gtest/gtest.h>

#include "../vlm_core/log_capture.h"
#include "gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/layouts/vlm_gui_container.h"

namespace
{

// Checks how a container sizes itself to its children. Tests change a child and read the
// container's size straight afterwards without running a frame, so the fit has to happen inside
// the child's own calls.
class ContainerTest : public CGuiTest
{
protected:
    ContainerTest()
    {
        container = new CVlmGuiContainer(context);
        container->SetParent(context->GetDefaultLayer());
    }

    // Properties are identified by token, not by text, so the name is looked up first.
    static SVlmGuiProperty Property(const char* name, bool value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value.Set(value);
        return property;
    }

    CVlmGuiContainer* container = nullptr;
};

// The fit takes the furthest edge on each axis separately. Child a ends at 10 + 100 = 110 and 20 +
// 50 = 70, child b at 30 and 300, so the result is 110 x 300 and no single child has that size.
TEST_F(ContainerTest, FitsTheExtentOfTopLeftAnchoredChildren)
{
    Make("a", container, {100.0f, 50.0f}, {10.0f, 20.0f});
    Make("b", container, {30.0f, 300.0f});
    EXPECT_EQ(container->GetSize(), CVector2f(110.0f, 300.0f));
    // The fit becomes the size hint.
    EXPECT_EQ(container->GetSizeHint(), CVector2f(110.0f, 300.0f));
}

// Only the width tells the two rules apart: 100 means the offset of 10 was left out, where a
// left-anchored child would give 110. The height comes from the tall child, since 20 + 50 stays
// below 300.
TEST_F(ContainerTest, ChildOnTheRightAddsItsExtentButNotItsOffset)
{
    CRecordingWidget* right = Make("right", container, {100.0f, 50.0f});
    right->SetParentAnchor(kGuiAnchorRight | kGuiAnchorTop);
    right->SetPosition({10.0f, 20.0f}, kGuiAnchorTopLeft, true);
    Make("tall", container, {30.0f, 300.0f});
    EXPECT_EQ(container->GetSize(), CVector2f(100.0f, 300.0f));
}

// The offset from the move stays in force for the later resize: 5 + 60 = 65 and 6 + 10 = 16. The
// height falls from 46 to 16, so a fit shrinks the container as readily as it grows it.
TEST_F(ContainerTest, RefitsWhenAChildMovesOrResizes)
{
    CRecordingWidget* child = Make("child", container, {40.0f, 40.0f});
    child->Move({5.0f, 6.0f});
    EXPECT_EQ(container->GetSize(), CVector2f(45.0f, 46.0f));
    child->Resize({60.0f, 10.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(container->GetSize(), CVector2f(65.0f, 16.0f));
}

TEST_F(ContainerTest, HiddenChildrenCountOnlyWhenNotIgnored)
{
    Make("small", container, {10.0f, 10.0f});
    CRecordingWidget* big = Make("big", container, {80.0f, 90.0f});
    big->SetVisible(false);
    EXPECT_EQ(container->GetSize(), CVector2f(10.0f, 10.0f));
    big->SetVisible(true);
    EXPECT_EQ(container->GetSize(), CVector2f(80.0f, 90.0f));

    big->SetVisible(false);
    EXPECT_TRUE(container->SetProperty(Property("ignoreinvisible", false)));
    EXPECT_FALSE(container->GetIgnoreInvisible());
    // Turning the option off fits at once, counting the hidden child.
    EXPECT_EQ(container->GetSize(), CVector2f(80.0f, 90.0f));
    // Showing or hiding no longer refits: a manual size stays.
    container->Resize({5.0f, 5.0f}, kGuiAnchorTopLeft, false, false);
    // Both directions are tried, and the child ends hidden. A refit at either step would bring
    // back 80 x 90 in place of the manual 5 x 5.
    big->SetVisible(true);
    big->SetVisible(false);
    EXPECT_EQ(container->GetSize(), CVector2f(5.0f, 5.0f));
}

// The minimum acts as a floor under the fit: the child alone would give 30 x 30.
TEST_F(ContainerTest, KeepsItsMinimumSize)
{
    container->SetMinimumSize({200.0f, 400.0f});
    Make("child", container, {30.0f, 30.0f});
    EXPECT_EQ(container->GetSize(), CVector2f(200.0f, 400.0f));
}

// Hiding the only child must lead to a fit with an empty result, not leave the earlier 30 x 30 in
// place.
TEST_F(ContainerTest, WithoutCountableChildrenItShrinksToNothing)
{
    CRecordingWidget* child = Make("child", container, {30.0f, 30.0f});
    child->SetVisible(false);
    EXPECT_EQ(container->GetSize(), CVector2f(0.0f, 0.0f));
}

TEST_F(ContainerTest, SizePropertyIsReportedAndReplacedByTheNextFit)
{
    CLogCapture log;
    CRecordingWidget* child = Make("child", container, {30.0f, 30.0f});
    SVlmGuiProperty size;
    size.tokenId = LookupToken("size");
    size.value.Set(CVector2f(200.0f, 200.0f));
    container->SetProperty(size);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - You should not set a size on a container! Containers "
                                           "resize to contain all of their children."),
              1);
    // Sets 200 x 200 directly, so the next check does not depend on what the refused property did
    // to the size. The child's move then fits again: 1 + 30 = 31 and 2 + 30 = 32.
    container->Resize({200.0f, 200.0f}, kGuiAnchorTopLeft, false, false);
    child->Move({1.0f, 2.0f});
    EXPECT_EQ(container->GetSize(), CVector2f(31.0f, 32.0f));
}

TEST_F(ContainerTest, StopsWatchingAChildThatLeaves)
{
    CRecordingWidget* child = Make("child", container, {30.0f, 30.0f});
    child->SetParent(context->GetDefaultLayer());
    // An entry for the container may still be in the child's filter list, but then it must be
    // disabled.
    for (const SVlmGuiEventFilterEntry& entry : child->GetEventFilters())
        EXPECT_TRUE(entry.filter != container || entry.disabled);
    child->Resize({300.0f, 300.0f}, kGuiAnchorTopLeft, false, false);
    // Still the fit from when the child was inside: neither its leaving nor its later resize
    // changes the size.
    EXPECT_EQ(container->GetSize(), CVector2f(30.0f, 30.0f));
}

// The container sees its children's events as a filter. If it consumed the move, the child would
// not record it, and the journal would lack the entry.
TEST_F(ContainerTest, NeverConsumesAChildsEvent)
{
    CRecordingWidget* child = Make("child", container, {30.0f, 30.0f});
    journal.Clear();
    child->Move({3.0f, 3.0f});
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_MOVE}), std::vector<std::string>{"child:7"});
}

} // namespace

namespace
{

// A percent axis is skipped whether the percentage is in the size or in the position, while the
// other axis of the same child still counts. With x in percent, the width falls back to the small
// child's 5 and the height is 20 + 40 = 60.
TEST_F(ContainerTest, AxesGivenInPercentDoNotCount)
{
    struct Case
    {
        const char* name;
        bool size;
        bool percentX;
        bool percentY;
        CVector2f expected;
    };
    // A 50 x 40 child at (10, 20) beside a 5 x 5 one at the origin.
    const Case cases[] = {
        {"size x in percent", true, true, false, {5.0f, 60.0f}},
        {"size y in percent", true, false, true, {60.0f, 5.0f}},
        {"position x in percent", false, true, false, {5.0f, 60.0f}},
        {"no percent component", true, false, false, {60.0f, 60.0f}},
    };
    for (const Case& c : cases)
    {
        CVlmGuiContainer* box = new CVlmGuiContainer(context);
        box->SetParent(context->GetDefaultLayer());
        Make("small", box, {5.0f, 5.0f});
        // Joining a parent drops a percent position, so the record comes after.
        CRecordingWidget* child = new CRecordingWidget(context, nullptr, "child");
        child->SetParent(box);
        CVlmGuiPercentValue<2> value;
        value.percent[0] = c.percentX;
        value.percent[1] = c.percentY;
        // Record and flag are set together because the record alone has no effect on the fit, as
        // the next test shows.
        if (c.size)
        {
            child->GetExtensionData().Set(SVlmGuiSizePercentType{value});
            child->SetPercentSizeFlag(true);
        }
        else
        {
            child->GetExtensionData().Set(SVlmGuiPositionPercentType{value});
            child->SetPercentPositionFlag(true);
        }
        // These calls come last because they trigger the fits that must see the record and the
        // flag.
        child->Resize({50.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
        child->Move({10.0f, 20.0f});
        EXPECT_EQ(box->GetSize(), c.expected) << c.name;
        CVlmGuiWidget::Destroy(box);
    }
}

// Both components are marked as percent, yet the child counts in full at 50 x 40, because the flag
// decides whether the record is looked at.
TEST_F(ContainerTest, PercentRecordWithoutItsFlagCounts)
{
    CRecordingWidget* child = new CRecordingWidget(context, nullptr, "child");
    CVlmGuiPercentValue<2> value;
    value.percent[0] = value.percent[1] = true;
    child->GetExtensionData().Set(SVlmGuiSizePercentType{value});
    child->SetParent(container);
    child->Resize({50.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(container->GetSize(), CVector2f(50.0f, 40.0f));
}

} // namespace
