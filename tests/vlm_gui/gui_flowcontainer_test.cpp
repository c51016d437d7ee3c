// The flow container: stacking along either direction, reversed and with hidden children, placing
// across by anchors, percent-placed children, the direction mismatch report and closing the gap a
// removed child leaves, and a child appended at the end placed as a full restack would.
#include <string>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"

namespace
{

// Stacks recording widgets in a flow container and compares their positions and the container's
// size with figures worked out from sizes, spacing and margins. A child gets its size and anchors
// first and joins with SetParent, which places it; later changes to the container's properties or
// to a child's size take effect without a layout call. Only the append test calls LayoutChildren,
// to have a full restack to compare with. The journal shows which events the widgets were sent.
class GuiFlowContainer : public CGuiTest
{
protected:
    GuiFlowContainer()
    {
        flow = new CVlmGuiFlowContainer(context);
        flow->SetParent(context->GetDefaultLayer());
    }

    // Square children of 10, 20 and 30.
    std::vector<CRecordingWidget*> MakeThree()
    {
        std::vector<CRecordingWidget*> children;
        for (float side : {10.0f, 20.0f, 30.0f})
            children.push_back(Child(("c" + std::to_string(int(side))).c_str(), {side, side}));
        return children;
    }

    // A child that has its size and anchors before it joins the container, which places it.
    CRecordingWidget* Child(const char* name, CVector2f size, uint32_t anchor = kGuiAnchorTopLeft)
    {
        CRecordingWidget* child = new CRecordingWidget(context, &journal, name);
        child->Resize(size, kGuiAnchorTopLeft, false, false);
        child->SetParentAnchor(anchor);
        // With the same anchor on both sides, the child's own edge or centre is lined up with that
        // edge or centre of the container.
        child->SetWidgetAnchor(anchor);
        child->SetParent(flow);
        return child;
    }

    CVlmGuiFlowContainer* flow = nullptr;
};

TEST_F(GuiFlowContainer, StacksChildrenAtTheirSizesWithSpacingAndMargins)
{
    struct Case
    {
        const char* name;
        const char* direction;
        bool reversed;
        bool hideLast;
        // Main coordinate of the 10, 20 and 30 child (hidden ones are not looked at).
        float mains[3];
        CVector2f size;
    };
    // With margins of 2 and spacing of 5, the children start at 2, 2 + 10 + 5 = 17 and 17 + 20 + 5
    // = 42, and the length is 42 + 30 + 2 = 74. Across it is 2 + 30 + 2 = 34. Reversed, the 30
    // child comes first: 2, then 37, then 62. A hidden child takes neither room nor spacing: 2 +
    // 10 + 5 + 20 + 2 = 39.
    const Case cases[] = {
        {"horizontal", "horizontal", false, false, {2, 17, 42}, {74, 34}},
        {"vertical", "vertical", false, false, {2, 17, 42}, {34, 74}},
        {"reversed", "horizontal", true, false, {62, 37, 2}, {74, 34}},
        {"hidden last", "horizontal", false, true, {2, 17, 0}, {39, 24}},
        {"reversed hidden first", "vertical", true, true, {27, 2, 0}, {24, 39}},
    };
    for (const Case& c : cases)
    {
        // Goes over a copy of the child list, so that destroying a child cannot disturb the loop.
        for (CVlmGuiWidget* child :
             std::vector<CVlmGuiWidget*>(flow->GetChildren().begin(), flow->GetChildren().end()))
            CVlmGuiWidget::Destroy(child);
        // The container keeps the settings of the case before, so the new children are first
        // stacked by those. The case therefore sets all four properties again, the reversing one
        // included when it is false.
        const std::vector<CRecordingWidget*> children = MakeThree();
        if (c.hideLast)
            children[2]->SetVisible(false);
        VlmGui::EDirection direction = std::string(c.direction) == "vertical" ? VlmGui::DIRECTION_VERTICAL
                                                                              : VlmGui::DIRECTION_HORIZONTAL;
        // Every property lays out at once.
        EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("direction", direction)));
        EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("spacing", 5.0f)));
        EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("margin", CVector2f(2.0f, 2.0f))));
        // The direction serves as a condition here, which relies on horizontal being zero and
        // vertical not. Each direction has its own reversing property, and the one that fits must
        // be chosen.
        EXPECT_TRUE(
            flow->SetProperty(MakeGuiProperty(direction ? "bottomtotop" : "righttoleft", c.reversed)));
        const int main = direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
        for (int i = 0; i < (c.hideLast ? 2 : 3); ++i)
        {
            EXPECT_EQ(children[i]->GetPosition()[main], c.mains[i]) << c.name << " child " << i;
            // Across the stack, children anchored to the top left start at the lead margin
            // whatever their size.
            EXPECT_EQ(children[i]->GetPosition()[1 - main], 2.0f) << c.name << " child " << i;
        }
        EXPECT_EQ(flow->GetSize(), c.size) << c.name;
    }
}

TEST_F(GuiFlowContainer, AnAppendedChildIsPlacedAsRestackingEveryChildWould)
{
    // A child joining at the end is placed from where the stack ended; every other way in restacks.
    struct Case
    {
        const char* name;
        VlmGui::EDirection direction;
        bool reversed;
        bool hideSecond;
        uint32_t anchor;
    };
    const Case cases[] = {
        {"horizontal", VlmGui::DIRECTION_HORIZONTAL, false, false, kGuiAnchorTopLeft},
        {"vertical, hidden second", VlmGui::DIRECTION_VERTICAL, false, true, kGuiAnchorTopLeft},
        {"reversed", VlmGui::DIRECTION_HORIZONTAL, true, false, kGuiAnchorTopLeft},
        {"bottom", VlmGui::DIRECTION_HORIZONTAL, false, false, kGuiAnchorLeft | kGuiAnchorBottom},
        {"centre", VlmGui::DIRECTION_VERTICAL, false, false, kGuiAnchorTop | kGuiAnchorHCenter},
    };
    // The sizes across go up and down, so some children widen the container and others fit inside
    // it. In the bottom case the fourth child raises the tallest height from 40 to 50, which also
    // moves the bottom-anchored children already placed.
    const CVector2f sizes[] = {{10.0f, 40.0f}, {20.0f, 10.0f}, {30.0f, 25.0f}, {15.0f, 50.0f}, {5.0f, 5.0f}};
    for (const Case& c : cases)
    {
        // Each case fills a new container, set up in full before the first child joins, so no
        // child is stacked under other settings.
        flow = new CVlmGuiFlowContainer(context);
        flow->SetParent(context->GetDefaultLayer());
        flow->SetDirection(c.direction);
        flow->SetReversed(c.reversed);
        flow->SetSpacing(5.0f);
        flow->SetProperty(MakeGuiProperty("margin", CVector2f(2.0f, 3.0f)));
        std::vector<CRecordingWidget*> children;
        // Returns the children's positions in joining order, with the container's size as the last
        // entry, so one comparison covers both.
        const auto state = [&]
        {
            std::vector<CVector2f> positions;
            for (const CRecordingWidget* child : children)
                positions.push_back(child->GetPosition());
            positions.push_back(flow->GetSize());
            return positions;
        };
        for (const CVector2f& size : sizes)
        {
            CRecordingWidget* child = new CRecordingWidget(context, &journal, "child");
            child->Resize(size, kGuiAnchorTopLeft, false, false);
            child->SetParentAnchor(c.anchor);
            child->SetWidgetAnchor(c.anchor);
            // One child is already in the list, so this is the second. It is hidden before it
            // joins and has to be passed over on arrival.
            if (c.hideSecond && children.size() == 1)
                child->SetVisible(false);
            child->SetParent(flow);
            children.push_back(child);
            // Taken before LayoutChildren runs, as that call would overwrite any difference. The
            // next child is then appended to a stack that has just been laid out in full.
            const std::vector<CVector2f> appended = state();
            flow->LayoutChildren();
            EXPECT_EQ(appended, state()) << c.name << ", child " << children.size();
        }
    }
}

TEST_F(GuiFlowContainer, AnEmptyContainerIsItsMainMarginsLongAndNothingAcross)
{
    EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("margin_left", 3.0f)));
    EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("margin_right", 4.0f)));
    EXPECT_TRUE(flow->SetProperty(MakeGuiProperty("margin_top", 5.0f)));
    // Along the stack the margins count even without children, 3 + 4 = 7, while the top margin of
    // 5 adds nothing across. Turned vertical, the length is the top margin plus a bottom one of
    // zero.
    EXPECT_EQ(flow->GetSize(), CVector2f(7.0f, 0.0f));
    flow->SetDirection(VlmGui::DIRECTION_VERTICAL);
    EXPECT_EQ(flow->GetSize(), CVector2f(0.0f, 5.0f));
    // A vector is no spacing: the property is refused and the old value stays.
    EXPECT_FALSE(flow->SetProperty(MakeGuiProperty("spacing", CVector2f(1.0f, 1.0f))));
    EXPECT_EQ(flow->GetSpacing(), 0.0f);
}

TEST_F(GuiFlowContainer, ChildrenArePlacedAcrossByTheirAnchors)
{
    // Top 3, bottom 5: the far side is measured from the top margin, the bottom one is not used.
    flow->SetProperty(MakeGuiProperty("margin_top", 3.0f));
    flow->SetProperty(MakeGuiProperty("margin_bottom", 5.0f));
    Child("tall", {10.0f, 50.0f});
    CRecordingWidget* bottom = Child("bottom", {10.0f, 20.0f}, kGuiAnchorLeft | kGuiAnchorBottom);
    CRecordingWidget* centre = Child("centre", {10.0f, 20.0f}, kGuiAnchorLeft | kGuiAnchorVCenter);
    // The tallest child sets the height: 3 + 50 + 5 = 58. The two children of 20 fit inside it.
    EXPECT_EQ(flow->GetSize().y, 58.0f);
    EXPECT_EQ(bottom->GetPosition().y, 58.0f - 3.0f - 20.0f);
    // Half the room (55 -> 28), plus half the lead margin, less half the child.
    EXPECT_EQ(centre->GetPosition().y, 28.0f + 1.5f - 10.0f);
    EXPECT_EQ(centre->GetPosition().x, 20.0f);
}

TEST_F(GuiFlowContainer, APercentPlacedChildStaysWhereItIsButTakesItsRoom)
{
    flow->SetProperty(MakeGuiProperty("spacing", 5.0f));
    flow->SetProperty(MakeGuiProperty("margin", CVector2f(2.0f, 2.0f)));
    Child("first", {10.0f, 10.0f});
    CRecordingWidget* placed = Child("placed", {20.0f, 20.0f});
    CVlmGuiPercentValue<2> half;
    // Only the x axis is given as a percentage.
    half.values[0] = 0.5f;
    half.percent[0] = true;
    placed->SetPercentPosition(half);
    CRecordingWidget* last = Child("last", {30.0f, 30.0f});
    // The percent-placed child is still counted in the stack: 2 + 10 + 5 + 20 + 5 = 42, and the
    // width is 42 + 30 + 2 = 74.
    EXPECT_EQ(last->GetPosition().x, 42.0f);
    EXPECT_EQ(flow->GetSize().x, 74.0f);
    // Placed by its percentage of the container's width, not by the stacking.
    EXPECT_EQ(placed->GetPosition().x, 37.0f);
}

TEST_F(GuiFlowContainer, AReversingPropertyAgainstTheDirectionIsReportedAndTheDirectionHolds)
{
    struct Case
    {
        const char* direction;
        const char* property;
        bool reported;
    };
    const Case cases[] = {{"horizontal", "bottomtotop", true},
                          {"vertical", "righttoleft", true},
                          {"horizontal", "righttoleft", false},
                          {"vertical", "bottomtotop", false}};
    for (const Case& c : cases)
    {
        // A capture per case keeps an error of an earlier case from counting in this one.
        CLogCapture log;
        CVlmGuiFlowContainer* box = new CVlmGuiFlowContainer(context);
        box->SetName("flow");
        box->SetParent(context->GetDefaultLayer());
        SVlmGuiOptimizedDesc description;
        description.name = "flow";
        const bool vertical = std::string(c.direction) == "vertical";
        description.properties.Add(MakeGuiProperty("direction", vertical ? VlmGui::DIRECTION_VERTICAL
                                                                         : VlmGui::DIRECTION_HORIZONTAL));
        // Only the presence counts, not the value.
        description.properties.Add(MakeGuiProperty(c.property, false));
        box->ApplyDescription(description);
        // Compared with the flag, so the fitting pairs must also stay silent.
        EXPECT_EQ(log.Contains(LOG_CHANNEL_ERROR,
                               "Missmatch between direction and bottomtotop/righttoleft for widget 'flow'"),
                  c.reported)
            << c.direction << " " << c.property;
        EXPECT_EQ(box->GetDirection(), vertical ? VlmGui::DIRECTION_VERTICAL : VlmGui::DIRECTION_HORIZONTAL);
    }
}

TEST_F(GuiFlowContainer, RemovingAChildClosesItsGapAndResizingOneRestacks)
{
    flow->SetProperty(MakeGuiProperty("spacing", 5.0f));
    flow->SetProperty(MakeGuiProperty("margin", CVector2f(2.0f, 2.0f)));
    const std::vector<CRecordingWidget*> children = MakeThree();
    children[1]->SetParent(nullptr);
    // The last child moves up to 2 + 10 + 5 = 17, and the width becomes 17 + 30 + 2 = 49.
    EXPECT_EQ(children[2]->GetPosition().x, 17.0f);
    EXPECT_EQ(flow->GetSize().x, 49.0f);
    // The removed child is no longer watched.
    children[1]->Resize({90.0f, 90.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(flow->GetSize().x, 49.0f);
    children[0]->Resize({40.0f, 10.0f}, kGuiAnchorTopLeft, false, false);
    // The first child grew from 10 to 40, so the last starts at 2 + 40 + 5 = 47 and the width is
    // 47 + 30 + 2 = 79.
    EXPECT_EQ(children[2]->GetPosition().x, 47.0f);
    EXPECT_EQ(flow->GetSize().x, 79.0f);
    // It has no parent any more, so the test destroys it itself.
    CVlmGuiWidget::Destroy(children[1]);
}

TEST_F(GuiFlowContainer, ADestroyedContainerDoesNotRestackTheChildrenItLoses)
{
    const std::vector<CRecordingWidget*> children = MakeThree();
    const uint32_t restacks = flow->GetRestackCount();
    // Drops the events sent while the children joined, so that only those of the destruction are
    // looked at.
    journal.Clear();
    CVlmGuiWidget::Destroy(flow);
    EXPECT_EQ(flow->GetRestackCount(), restacks);
    // No child is moved to close gaps as its siblings go.
    EXPECT_TRUE(journal.Take({VlmGui::EVENT_MOVE}).empty());
    EXPECT_TRUE(children[0]->IsDestroyed());
    // Keeps the fixture from holding on to the destroyed container.
    flow = nullptr;
}

} // namespace
