// Rows and columns: how the length is shared among children of given hints, limits, policies and
// stretch factors, the layout's own hints and limits, and how layouts follow parents and children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../vlm_core/gui_debug_data.h"
#include "../vlm_core/log_capture.h"
#include "gui_test_harness.h"
#include "gui_vocabulary_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/vlm_gui_datatypes.h"

namespace
{

using VlmGui::ELayoutPolicy;
// Builds rows and columns inside a 300 by 100 window and compares the resulting positions and
// sizes with numbers worked out by hand. Children get their hints, limits and policies first and
// then join the layout, which places them without a context update, so the tests read the geometry
// straight after a change. The tests go from a table of single rows to columns, the layout's own
// hints and limits, changes of parent and children, nested layouts, and trees built the way the
// factory does it.
constexpr ELayoutPolicy kFixed = VlmGui::LAYOUT_POLICY_FIXED;
constexpr ELayoutPolicy kPreferred = VlmGui::LAYOUT_POLICY_PREFERRED;
constexpr ELayoutPolicy kExpanding = VlmGui::LAYOUT_POLICY_EXPANDING;
constexpr float kNoMaximum = CVlmGuiWidget::kMaximumExtent;

// A child along the main axis; across it has no hint and is fixed, so it fills the room.
struct SChild
{
    float hint;
    ELayoutPolicy policy;
    // The case table fills these by position, so the order of the fields matters: {50, kPreferred,
    // 0, kNoMaximum, 0, true} is a hidden child.
    float minimum = 0.0f;
    float maximum = kNoMaximum;
    int32_t stretch = 0;
    bool hidden = false;
};

// Where a shown child ends up along the main axis.
struct SSlot
{
    float position;
    float length;
};

class BoxLayoutTest : public CGuiTest
{
protected:
    BoxLayoutTest() { window = Make("window", nullptr, {300.0f, 100.0f}); }

    // A child of the layout with the hint along the layout's axis; policies and limits are set
    // before it joins, as a description applies them.
    CRecordingWidget* AddChild(CVlmGuiWidget* layout, const char* name, const CVector2f& hint,
                               const CVector2f& policies, const CVector2f& minimum = {},
                               const CVector2f& maximum = {kNoMaximum, kNoMaximum})
    {
        CRecordingWidget* child = new CRecordingWidget(context, &journal, name);
        child->SetSizeHint(hint);
        child->SetMinimumSize(minimum);
        child->SetMaximumSize(maximum);
        // The policies travel as a vector, x for horizontal and y for vertical, and are cast back
        // to the enum here because the property holds an ELayoutPolicy.
        child->SetProperty(
            MakeGuiProperty("layoutpolicy_horizontal", static_cast<ELayoutPolicy>(policies.x)));
        child->SetProperty(MakeGuiProperty("layoutpolicy_vertical", static_cast<ELayoutPolicy>(policies.y)));
        child->SetParent(layout);
        return child;
    }

    CRecordingWidget* AddRowChild(CVlmGuiWidget* row, const SChild& spec, int index)
    {
        CRecordingWidget* child =
            new CRecordingWidget(context, &journal, ("c" + std::to_string(index)).c_str());
        // -1 stands for no hint across the row; a hint of 0 would be a real length.
        child->SetSizeHint({spec.hint, -1.0f});
        child->SetMinimumSize({spec.minimum, 0.0f});
        child->SetMaximumSize({spec.maximum, kNoMaximum});
        child->SetProperty(MakeGuiProperty("layoutpolicy_horizontal", spec.policy));
        child->SetProperty(MakeGuiProperty("layoutstretchfactor_horizontal", spec.stretch));
        // Hidden before it joins, so the row never lays it out as a shown child.
        if (spec.hidden)
            child->SetVisible(false);
        child->SetParent(row);
        return child;
    }

    static std::string Rect(const CVlmGuiWidget* widget)
    {
        const CVector2f& p = widget->GetPosition();
        const CVector2f& s = widget->GetSize();
        char text[64];
        // Positions are relative to the parent, and %g drops trailing zeros, so whole numbers
        // print as "30,37 40x50".
        snprintf(text, sizeof(text), "%g,%g %gx%g", p.x, p.y, s.x, s.y);
        return text;
    }

    CRecordingWidget* window = nullptr;
};

TEST_F(BoxLayoutTest, RowSharesItsWidthByHintsLimitsPoliciesAndStretch)
{
    struct Case
    {
        const char* name;
        float width;
        float spacing;
        bool rightToLeft;
        std::vector<SChild> children;
        // Holds the shown children only, in the order they were added, also when the row runs
        // right to left.
        std::vector<SSlot> expected;
    };
    // Spare length is what remains after hints and spacing: 300 - 10 - 100 = 190 gives two
    // preferred children 95 each, so 145, while one expanding child takes all 190 and reaches 240.
    // When room is short, 160 of hints in 100 lose 30 each, but minimums of 60 hold and the row
    // runs 20 over its end. A maximum of 100 passes the rest on: 290 - 100 = 190. A hidden child
    // takes neither length nor spacing, whether it stands between others or last.
    const Case cases[] = {
        {"both grow", 300, 10, false, {{50, kPreferred}, {50, kPreferred}}, {{0, 145}, {155, 145}}},
        {"expanding first", 300, 10, false, {{50, kExpanding}, {50, kPreferred}}, {{0, 240}, {250, 50}}},
        {"stretch 1 and 2",
         300,
         0,
         false,
         {{0, kExpanding, 0, kNoMaximum, 1}, {0, kExpanding, 0, kNoMaximum, 2}},
         {{0, 100}, {100, 200}}},
        {"fixed child centred", 300, 0, false, {{50, kFixed}}, {{125, 50}}},
        {"right to left", 300, 10, true, {{50, kPreferred}, {50, kPreferred}}, {{155, 145}, {0, 145}}},
        {"shrinks evenly", 100, 0, false, {{80, kPreferred, 30}, {80, kPreferred, 30}}, {{0, 50}, {50, 50}}},
        {"overflows at the minimums",
         100,
         0,
         false,
         {{80, kPreferred, 60}, {80, kPreferred, 60}},
         {{0, 60}, {60, 60}}},
        {"fixed children keep their hints", 100, 0, false, {{80, kFixed}, {80, kFixed}}, {{0, 80}, {80, 80}}},
        {"stopped at a maximum",
         300,
         10,
         false,
         {{50, kPreferred, 0, 100}, {50, kPreferred}},
         {{0, 100}, {110, 190}}},
        {"hidden child between",
         300,
         10,
         false,
         {{50, kPreferred}, {50, kPreferred, 0, kNoMaximum, 0, true}, {50, kPreferred}},
         {{0, 145}, {155, 145}}},
        {"hidden last child",
         300,
         10,
         false,
         {{50, kPreferred}, {50, kPreferred}, {50, kPreferred, 0, kNoMaximum, 0, true}},
         {{0, 145}, {155, 145}}},
    };
    for (const Case& c : cases)
    {
        // The row takes its size from the window, so the width of the case has to be set before
        // the row joins.
        window->Resize({c.width, 100.0f}, kGuiAnchorTopLeft, false, false);
        CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
        row->SetProperty(MakeGuiProperty("spacing", c.spacing));
        if (c.rightToLeft)
            row->SetProperty(MakeGuiProperty("righttoleft", true));
        row->SetParent(window);
        std::vector<CRecordingWidget*> shown;
        for (size_t i = 0; i < c.children.size(); ++i)
        {
            CRecordingWidget* child = AddRowChild(row, c.children[i], static_cast<int>(i));
            if (!c.children[i].hidden)
                shown.push_back(child);
        }
        // The loop below indexes expected by the shown children, so a mismatch has to stop the
        // test here.
        ASSERT_EQ(shown.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_EQ(shown[i]->GetPosition().x, c.expected[i].position) << c.name << " child " << i;
            EXPECT_EQ(shown[i]->GetSize().x, c.expected[i].length) << c.name << " child " << i;
            // Without a hint across, a fixed child fills the room across.
            EXPECT_EQ(shown[i]->GetSize().y, 100.0f) << c.name << " child " << i;
        }
        // The window is shared by all cases; a row left behind would still be a child of it in the
        // next one.
        CVlmGuiWidget::Destroy(row);
    }
}

TEST_F(BoxLayoutTest, ColumnCentresAcrossAndMirrorsBottomToTop)
{
    window->Resize({100.0f, 300.0f}, kGuiAnchorTopLeft, false, false);
    CVlmGuiVBoxLayout* column = new CVlmGuiVBoxLayout(context);
    // The margin counts on both sides: x takes 2 * 10 from the width and leaves 80 across, y takes
    // 2 * 20 from the height.
    column->SetProperty(MakeGuiProperty("margin", CVector2f(10.0f, 20.0f)));
    column->SetProperty(MakeGuiProperty("spacing", 5.0f));
    column->SetParent(window);
    // Fixed across with a hint, growing across, and shrinking across from a wider hint.
    CRecordingWidget* fixed = AddChild(column, "fixed", {40, 50}, {kFixed, kFixed});
    CRecordingWidget* grows = AddChild(column, "grows", {40, 50}, {kPreferred, kFixed}, {}, {70, kNoMaximum});
    CRecordingWidget* shrinks = AddChild(column, "shrinks", {120, 50}, {kPreferred, kFixed});
    // Height 300 - 40 margins - 150 hints - 10 spacing leaves 100 that nobody grows into: the slots
    // take 33, 33 and 34 of it, and each child sits centred in its slot.
    EXPECT_EQ(Rect(fixed), "30,37 40x50");
    // Growth across stops at the maximum of 70, and the child is centred: 10 + (80 - 70) / 2 = 15.
    // Its slot starts at 20 + 83 + 5 = 108, and 124.5 comes out as 125.
    EXPECT_EQ(Rect(grows), "15,125 70x50");
    // The hint of 120 is cut to the 80 available. The last slot starts at 196 and is 84 long,
    // which gives 196 + 17 = 213.
    EXPECT_EQ(Rect(shrinks), "10,213 80x50");

    column->SetProperty(MakeGuiProperty("bottomtotop", true));
    EXPECT_EQ(column->GetDirection(), CVlmGuiBoxLayout::DIRECTION_BOTTOM_TO_TOP);
    // Mirrored within the full height: 300 - 37 - 50 = 213, so the first and the last child swap
    // places.
    EXPECT_EQ(Rect(fixed), "30,213 40x50");
    EXPECT_EQ(Rect(shrinks), "10,37 80x50");
    // No does not turn the direction back.
    column->SetProperty(MakeGuiProperty("bottomtotop", false));
    EXPECT_EQ(column->GetDirection(), CVlmGuiBoxLayout::DIRECTION_BOTTOM_TO_TOP);
}

TEST_F(BoxLayoutTest, SizeHintAndMinimumAddUpTheShownChildren)
{
    CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
    row->SetProperty(MakeGuiProperty("margin", CVector2f(5.0f, 5.0f)));
    row->SetProperty(MakeGuiProperty("spacing", 10.0f));
    row->SetParent(window);
    // May shrink across x only: its minimum counts there, its hint across.
    AddChild(row, "a", {50, 20}, {kPreferred, kFixed}, {10, 5});
    AddChild(row, "b", {30, 40}, {kFixed, kFixed});
    CRecordingWidget* hidden = AddChild(row, "hidden", {500, 500}, {kFixed, kFixed});
    hidden->SetVisible(false);
    // Width 50 + 30 plus one gap of 10 and margins of 2 * 5 is 100; height is the tallest child,
    // 40, plus 10. The hidden child adds neither its 500 nor a second gap.
    EXPECT_EQ(row->GetSizeHint(), CVector2f(100.0f, 50.0f));
    // Only "a" may shrink, to 10, while the fixed "b" counts with its hint: 10 + 30 + 10 + 10 =
    // 60.
    EXPECT_EQ(row->GetMinimumSize(), CVector2f(60.0f, 50.0f));
    // The content minimum raises the maximum too, and the layout's own limits still count.
    row->SetMaximumSize({40.0f, 40.0f});
    EXPECT_EQ(row->GetMaximumSize(), CVector2f(60.0f, 50.0f));
    row->SetMinimumSize({80.0f, 10.0f});
    // The larger value wins on each axis by itself: 80 over the content's 60, and the content's 50
    // over 10.
    EXPECT_EQ(row->GetMinimumSize(), CVector2f(80.0f, 50.0f));

    // Showing the child counts it again.
    hidden->SetVisible(true);
    // 50 + 30 + 500 plus two gaps and the margins is 610.
    EXPECT_EQ(row->GetSizeHint(), CVector2f(610.0f, 510.0f));
    // With this off, a hidden child keeps its place, so hiding it below leaves the hint as it was.
    row->SetProperty(MakeGuiProperty("ignoreinvisible", false));
    hidden->SetVisible(false);
    EXPECT_EQ(row->GetSizeHint(), CVector2f(610.0f, 510.0f));
}

TEST_F(BoxLayoutTest, FollowsItsParentAndRelaysWhenChildrenChange)
{
    CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
    row->SetParent(window);
    // The layout takes the size of its parent on joining, even before it has children.
    EXPECT_EQ(row->GetSize(), CVector2f(300.0f, 100.0f));
    EXPECT_FALSE(row->IsDirty());
    CRecordingWidget* a = AddChild(row, "a", {50, -1}, {kPreferred, kFixed});
    CRecordingWidget* b = AddChild(row, "b", {50, -1}, {kPreferred, kFixed});
    EXPECT_EQ(Rect(b), "150,0 150x100");

    window->Resize({400.0f, 60.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(row->GetSize(), CVector2f(400.0f, 60.0f));
    EXPECT_EQ(Rect(b), "200,0 200x60");

    // A child's layout request, hiding and removal all lead to a pass.
    a->SetProperty(MakeGuiProperty("layoutpolicy_horizontal", kFixed));
    // A fixed child keeps its hint of 50 along the row, and "b" grows into the remaining 350.
    // Across, it has no hint and fills the 60.
    EXPECT_EQ(Rect(a), "0,0 50x60");
    EXPECT_EQ(Rect(b), "50,0 350x60");
    a->SetVisible(false);
    EXPECT_EQ(Rect(b), "0,0 400x60");
    a->SetVisible(true);
    CVlmGuiWidget::Destroy(b);
    // Alone in the row, the fixed child is centred in all of it: (400 - 50) / 2 = 175.
    EXPECT_EQ(Rect(a), "175,0 50x60");

    // Moved to another parent, the layout stops following the old one.
    CRecordingWidget* other = Make("other", nullptr, {120.0f, 30.0f});
    row->SetParent(other);
    EXPECT_EQ(row->GetSize(), CVector2f(120.0f, 30.0f));
    // The old parent changes size only after the move, so a link left over from it would show in
    // the row's size.
    window->Resize({500.0f, 500.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(row->GetSize(), CVector2f(120.0f, 30.0f));
}

TEST_F(BoxLayoutTest, RestrictsTheParentsMinimumWhenAsked)
{
    CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
    row->SetParent(window);
    AddChild(row, "a", {200, 150}, {kFixed, kFixed});
    // By default the content does not limit the parent, though the child is taller than the
    // window.
    EXPECT_EQ(window->GetMinimumSize(), CVector2f(0.0f, 0.0f));
    row->SetProperty(MakeGuiProperty("restrictparent_min", true));
    EXPECT_EQ(window->GetMinimumSize(), CVector2f(200.0f, 150.0f));
    // The parent grew to its new minimum, and the layout with it.
    EXPECT_EQ(window->GetSize(), CVector2f(300.0f, 150.0f));
    EXPECT_EQ(row->GetSize(), CVector2f(300.0f, 150.0f));
}

TEST_F(BoxLayoutTest, NestedLayoutsPassTheirRequestsUp)
{
    window->Resize({480.0f, 320.0f}, kGuiAnchorTopLeft, false, false);
    CVlmGuiVBoxLayout* column = new CVlmGuiVBoxLayout(context);
    column->SetProperty(MakeGuiProperty("margin", CVector2f(10.0f, 10.0f)));
    column->SetProperty(MakeGuiProperty("spacing", 10.0f));
    column->SetParent(window);
    CRecordingWidget* text = AddChild(column, "text", {200, 100}, {kPreferred, kExpanding});
    CVlmGuiHBoxLayout* buttons = new CVlmGuiHBoxLayout(context);
    buttons->SetProperty(MakeGuiProperty("spacing", 10.0f));
    buttons->SetParent(column);
    CRecordingWidget* send = AddChild(buttons, "send", {100, 30}, {kFixed, kFixed});
    CRecordingWidget* cancel = AddChild(buttons, "cancel", {100, 30}, {kFixed, kFixed});

    // The window leaves 460 by 300 inside the margins. The row of buttons needs 30 and the gap 10,
    // so the expanding text gets 260.
    EXPECT_EQ(Rect(text), "10,10 460x260");
    // The inner row asks for 100 + 10 + 100 = 210 and does not grow, as its children are fixed: 10
    // + (460 - 210) / 2 = 135.
    EXPECT_EQ(Rect(buttons), "135,280 210x30");
    EXPECT_EQ(Rect(send), "0,0 100x30");
    EXPECT_EQ(Rect(cancel), "110,0 100x30");

    window->Resize({640.0f, 320.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(Rect(text), "10,10 620x260");
    EXPECT_EQ(Rect(buttons), "215,280 210x30");

    // A button that asks for more room widens the inner row, which the column centres again.
    send->SetSizeHint({150.0f, 30.0f});
    send->SetProperty(MakeGuiProperty("layoutpolicy_vertical", kPreferred));
    // 150 + 10 + 100 = 260, centred at 10 + (620 - 260) / 2 = 190. The row stays 30 high although
    // a button may now grow, because the expanding text takes the spare height.
    EXPECT_EQ(Rect(buttons), "190,280 260x30");
    EXPECT_EQ(Rect(cancel), "160,0 100x30");
}

TEST_F(BoxLayoutTest, PositionedChildIsReportedAndLaidOutAllTheSame)
{
    CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
    row->SetParent(window);
    // Gives the widget a place in a file, which the error message below starts with.
    CVlmPtr<SVlmGuiDebugData> place = MakeDebugData("gui/dialog.gui", 12);
    CVlmGuiWidget* placed = new CVlmGuiWidget(context, place.Get());
    placed->SetSizeHint({50.0f, 20.0f});
    placed->SetParent(row);
    EXPECT_EQ(Rect(placed), "125,40 50x20");

    // Capturing starts once the widget is in the row, so the count covers only the property set
    // next.
    CLogCapture log;
    placed->SetProperty(MakeGuiProperty("position", CVlmGuiPercentValue<2>{{10.0f, 0.0f}, {false, false}}));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "gui/dialog.gui:12 - Widget cannot have a position in a layout"),
              1);
    // The position of 10,0 has no effect; the child stays centred at (300 - 50) / 2 and (100 - 20)
    // / 2.
    EXPECT_EQ(Rect(placed), "125,40 50x20");
}

TEST_F(BoxLayoutTest, LaysOutOnceItsDescriptionIsApplied)
{
    // As the factory makes a tree: every widget joins its parent first, and the descriptions are
    // applied children first.
    CVlmGuiHBoxLayout* row = new CVlmGuiHBoxLayout(context);
    row->SetParent(window);
    CRecordingWidget* a = new CRecordingWidget(context, &journal, "a");
    CRecordingWidget* b = new CRecordingWidget(context, &journal, "b");
    a->SetParent(row);
    b->SetParent(row);
    SVlmGuiOptimizedDesc child;
    // The two false flags mark plain lengths, not percentages. The size serves as the hint of the
    // child in the layout.
    child.properties.Add(MakeGuiProperty("size", CVlmGuiPercentValue<2>{{50.0f, 20.0f}, {false, false}}));
    EXPECT_TRUE(a->ApplyDescription(child));
    EXPECT_TRUE(b->ApplyDescription(child));
    SVlmGuiOptimizedDesc layout;
    layout.properties.Add(MakeGuiProperty("spacing", 10.0f));
    // The row comes last, and the spacing it brings has to be part of the final placement.
    EXPECT_TRUE(row->ApplyDescription(layout));
    // Fixed children of hint 50 in slots of 145.
    EXPECT_EQ(Rect(a), "48,40 50x20");
    EXPECT_EQ(Rect(b), "203,40 50x20");
}

TEST_F(BoxLayoutTest, TheRegistryMakesRowsAndColumns)
{
    const struct
    {
        const char* type;
        uint32_t direction;
    } cases[] = {{"hbox", CVlmGuiBoxLayout::DIRECTION_LEFT_TO_RIGHT},
                 {"vbox", CVlmGuiBoxLayout::DIRECTION_TOP_TO_BOTTOM}};
    for (const auto& c : cases)
    {
        const SVlmGuiWidgetRegistration* record = context->GetFactory().FindWidgetType(LookupToken(c.type));
        ASSERT_NE(record, nullptr) << c.type;
        CVlmGuiWidget* widget = record->create(context, nullptr);
        const auto* layout = dynamic_cast<CVlmGuiBoxLayout*>(widget);
        // The cast gives null when the registered type makes something other than a box layout, so
        // this has to stop the test before the pointer is used.
        ASSERT_NE(layout, nullptr) << c.type;
        EXPECT_EQ(layout->GetDirection(), c.direction) << c.type;
        // A new layout that has joined no parent still waits for its first pass, unlike the row
        // that is clean right after SetParent() in the test of following a parent.
        EXPECT_TRUE(layout->IsDirty()) << c.type;
        CVlmGuiWidget::Destroy(widget);
    }
}

} // namespace
