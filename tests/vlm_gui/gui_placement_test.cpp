// Keeping floating widgets on the screen: clamping, the attach behaviours, the tooltip kinds with
// their placement, and the tooltip_type and behaviour properties read from a .gui text.
#include <string>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_file_test_support.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_placement.h"

using namespace VlmGui;

namespace
{

constexpr uint32_t kTopRight = kGuiAnchorTop | kGuiAnchorRight;
constexpr uint32_t kBottomLeft = kGuiAnchorBottom | kGuiAnchorLeft;

// Sets up a screen of known size and checks where widgets end up on it. Tooltips take two steps,
// as in the running GUI: Record writes the owner's settings and lets a callback of the chosen kind
// take them in, then Place runs that callback's placement on the tooltip widget. Both steps use
// the same request member, so an offset or flag set in a test stays in force until the test
// changes it.
class GuiPlacement : public CGuiFileTest
{
protected:
    // The reference size and the actual size are kept equal, so the numbers in the tests can be
    // read directly as screen pixels.
    void SetScreen(float width, float height)
    {
        SetGuiReferenceScreenSize({width, height});
        context->SetScreenSize({width, height});
    }

    CVlmGuiWidget* MakeWidget(CVector2f size, CVector2f position = {})
    {
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetParent(context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        return widget;
    }

    // The owner's tooltip settings with the behaviours and anchors, recorded by a callback of the
    // kind as the owner's tooltip handler would.
    CVlmPtr<CVlmGuiTooltipCallback> Record(const char* kind, CVlmGuiWidget* owner, int32_t horizontal,
                                           int32_t vertical, uint32_t widgetAnchor = kGuiAnchorTopLeft,
                                           uint32_t parentAnchor = kGuiAnchorTopLeft)
    {
        // The settings must be complete before the callback runs below, because it records what it
        // finds at that moment.
        STooltipData* settings = owner->GetExtensionData().GetOrCreate<STooltipData>();
        settings->horizontalBehavior = horizontal;
        settings->verticalBehavior = vertical;
        settings->widgetAnchor = widgetAnchor;
        settings->parentAnchor = parentAnchor;
        CVlmPtr<CVlmGuiTooltipCallback> callback = MakeTooltipCallback(kind);
        CVlmGuiTooltipEvent event({}, &request);
        callback->function(owner, event);
        // The caller has to keep this pointer until Place has run, since the recorded data is held
        // by the callback.
        return callback;
    }

    // Runs the callback's placement for a tooltip at the mouse with the default offset (16, 16).
    void Place(CVlmGuiTooltipCallback* callback, CVlmGuiWidget* tooltip, CVector2f mouse)
    {
        SVlmGuiTooltipPlacement args;
        args.tooltipWidget = tooltip;
        args.request = &request;
        args.mousePosition = mouse;
        args.defaultOffset = {16, 16};
        // The callback is handed to its own placement function, which is how the placement gets at
        // the data recorded earlier.
        callback->placement(args, callback);
    }

    // A screen of 480 by 320, an owner widget of 50 by 20 there and a tooltip widget of 120 by 40.
    void MakeTooltipScene(CVector2f ownerPosition)
    {
        // The screen comes first so that the widgets are made against its final size.
        SetScreen(480, 320);
        owner = MakeWidget({50, 20}, ownerPosition);
        tooltip = MakeWidget({120, 40});
    }

    static SVlmGuiRect Global(const CVlmGuiWidget* widget) { return widget->GetGlobalRect(); }

    // Shared by Record, which puts it into the event, and Place, which passes it to the placement.
    SVlmGuiTooltipRequest request;
    CVlmGuiWidget* owner = nullptr;
    CVlmGuiWidget* tooltip = nullptr;
};

} // namespace

TEST_F(GuiPlacement, ClampToScreenPullsAWidgetBackInsideOrStartsALargerOneAtZero)
{
    SetScreen(800, 600);
    struct Case
    {
        CVector2f size;
        CVector2f position;
        float scale;
        CVector2f expected;
    };
    // On a screen of 800 by 600 a widget 300 wide at 700 goes back to 800 - 300 = 500. For one 900
    // wide that sum would be negative, so it starts at 0 and runs off the far side. Scale counts
    // too: 100 at scale 2 covers 200 and stops at 600.
    const Case cases[] = {
        {{300, 100}, {700, 100}, 1, {500, 100}}, {{300, 100}, {-20, 100}, 1, {0, 100}},
        {{900, 100}, {100, 100}, 1, {0, 100}},   {{300, 100}, {100, 100}, 1, {100, 100}},
        {{100, 200}, {100, 500}, 1, {100, 400}}, {{100, 100}, {700, -5}, 2, {600, 0}},
    };
    for (const Case& c : cases)
    {
        CVlmGuiWidget* widget = MakeWidget(c.size, c.position);
        widget->SetScale(c.scale);
        widget->ClampToScreen();
        EXPECT_EQ(widget->MapToGlobal({0, 0}), c.expected) << c.position.x << " " << c.size.x;
        CVlmGuiWidget::Destroy(widget);
    }
}

TEST_F(GuiPlacement, AttachBehavioursFlipMirrorOrSlideAnAttachedWidgetThatWouldLeaveTheScreen)
{
    struct Case
    {
        const char* name;
        int32_t horizontal;
        int32_t vertical;
        // The widget's left and top edges before correction, whatever its anchor. In "slide right
        // anchored" the widget still covers 700 to 1000 and needs -200 to end at 800.
        float x;
        float y;
        float width;
        uint32_t own;
        uint32_t target;
        // The correction that sliding asks for. Flip and mirror leave it at zero and change the
        // anchors instead.
        CVector2f offset;
        // Flip changes the widget's own side only, while mirror changes its side and the target's
        // together. The other axis keeps its part of both anchors.
        uint32_t ownAfter;
        uint32_t targetAfter;
    };
    const Case cases[] = {
        {"fits",
         ANCHOR_BEHAVIOR_FLIP,
         ANCHOR_BEHAVIOR_FLIP,
         100,
         100,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {0, 0},
         kGuiAnchorTopLeft,
         kTopRight},
        {"none",
         ANCHOR_BEHAVIOR_NONE,
         ANCHOR_BEHAVIOR_NONE,
         700,
         100,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {0, 0},
         kGuiAnchorTopLeft,
         kTopRight},
        {"flip",
         ANCHOR_BEHAVIOR_FLIP,
         ANCHOR_BEHAVIOR_NONE,
         700,
         100,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {0, 0},
         kTopRight,
         kTopRight},
        {"mirror",
         ANCHOR_BEHAVIOR_MIRROR,
         ANCHOR_BEHAVIOR_NONE,
         700,
         100,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {0, 0},
         kTopRight,
         kGuiAnchorTopLeft},
        {"flip back from the near edge",
         ANCHOR_BEHAVIOR_FLIP,
         ANCHOR_BEHAVIOR_NONE,
         -50,
         100,
         300,
         kTopRight,
         kGuiAnchorTopLeft,
         {0, 0},
         kGuiAnchorTopLeft,
         kGuiAnchorTopLeft},
        {"slide from the right",
         ANCHOR_BEHAVIOR_SLIDE,
         ANCHOR_BEHAVIOR_NONE,
         700,
         100,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {-200, 0},
         kGuiAnchorTopLeft,
         kTopRight},
        {"slide right anchored",
         ANCHOR_BEHAVIOR_SLIDE,
         ANCHOR_BEHAVIOR_NONE,
         700,
         100,
         300,
         kTopRight,
         kGuiAnchorTopLeft,
         {-200, 0},
         kTopRight,
         kGuiAnchorTopLeft},
        {"slide from the left",
         ANCHOR_BEHAVIOR_SLIDE,
         ANCHOR_BEHAVIOR_NONE,
         -50,
         100,
         300,
         kTopRight,
         kGuiAnchorTopLeft,
         {50, 0},
         kTopRight,
         kGuiAnchorTopLeft},
        {"slide wider than the screen",
         ANCHOR_BEHAVIOR_SLIDE,
         ANCHOR_BEHAVIOR_NONE,
         100,
         100,
         900,
         kGuiAnchorTopLeft,
         kTopRight,
         {-100, 0},
         kGuiAnchorTopLeft,
         kTopRight},
        {"slide from the bottom",
         ANCHOR_BEHAVIOR_NONE,
         ANCHOR_BEHAVIOR_SLIDE,
         100,
         550,
         300,
         kGuiAnchorTopLeft,
         kTopRight,
         {0, -50},
         kGuiAnchorTopLeft,
         kTopRight},
        {"slide from the top",
         ANCHOR_BEHAVIOR_NONE,
         ANCHOR_BEHAVIOR_SLIDE,
         100,
         -30,
         300,
         kBottomLeft,
         kGuiAnchorTopLeft,
         {0, 30},
         kBottomLeft,
         kGuiAnchorTopLeft},
    };
    for (const Case& c : cases)
    {
        CVector2f offset;
        uint32_t own = c.own;
        uint32_t target = c.target;
        // The offset and both anchors are written through pointers, so the test passes copies and
        // leaves the table intact. The widget is 100 high, which makes the bottom case 550 + 100 -
        // 600 = 50 too low.
        ApplyAttachBehaviours(c.horizontal, c.vertical, &offset, c.x, c.y, c.width, 100, &own, &target, 800,
                              600);
        EXPECT_EQ(offset, c.offset) << c.name;
        EXPECT_EQ(own, c.ownAfter) << c.name;
        EXPECT_EQ(target, c.targetAfter) << c.name;
    }
}

TEST_F(GuiPlacement, AnAttachedWidgetIsKeptOnTheScreenByItsBehaviours)
{
    SetScreen(800, 600);
    CVlmGuiWidget* target = MakeWidget({50, 20}, {700, 100});
    // The id by which the attachto blocks below find this target.
    target->SetWidgetId("t");
    struct Case
    {
        EAnchorBehavior horizontal;
        EAnchorBehavior vertical;
        CVector2f targetPosition;
        CVector2f expected;
    };
    // The popup, 300 by 100, hangs from the target's bottom-left corner.
    const Case cases[] = {
        {ANCHOR_BEHAVIOR_NONE, ANCHOR_BEHAVIOR_NONE, {700, 100}, {700, 120}},
        {ANCHOR_BEHAVIOR_FLIP, ANCHOR_BEHAVIOR_NONE, {700, 100}, {400, 120}},
        {ANCHOR_BEHAVIOR_SLIDE, ANCHOR_BEHAVIOR_NONE, {700, 100}, {500, 120}},
        {ANCHOR_BEHAVIOR_NONE, ANCHOR_BEHAVIOR_MIRROR, {100, 550}, {100, 450}},
        {ANCHOR_BEHAVIOR_SLIDE, ANCHOR_BEHAVIOR_SLIDE, {700, 550}, {500, 500}},
    };
    for (const Case& c : cases)
    {
        // Moved before the popup is attached, because the position is checked right after
        // attaching and must reflect the target's new place.
        target->Move(c.targetPosition);
        CVlmGuiWidget* popup = MakeWidget({300, 100});
        SVlmGuiOptimizedDesc block;
        block.properties.Add(MakeGuiProperty("widgetid", CString("t")));
        block.properties.Add(MakeGuiProperty("parentanchor", int32_t(kBottomLeft)));
        block.properties.Add(MakeGuiProperty("widgetanchor", int32_t(kGuiAnchorTopLeft)));
        block.properties.Add(MakeGuiProperty("anchor_horizontalbehavior", c.horizontal));
        block.properties.Add(MakeGuiProperty("anchor_verticalbehavior", c.vertical));
        // The attachment is a nested block set as a single property, and setting it also places
        // the popup.
        ASSERT_TRUE(popup->SetProperty(MakeGuiProperty("attachto", block)));
        EXPECT_EQ(popup->MapToGlobal({0, 0}), c.expected) << c.horizontal << " " << c.vertical;
        CVlmGuiWidget::Destroy(popup);
    }
}

TEST_F(GuiPlacement, TheMouseKindFlipsMirrorsOrSlidesATooltipAtTheScreensEdge)
{
    MakeTooltipScene({300, 50});
    struct Case
    {
        int32_t horizontal;
        uint32_t widgetAnchor;
        CVector2f mouse;
        // The tooltip's global left and top edges.
        CVector2f expected;
    };
    // The offset of 16 puts the left edge at 416, and 416 + 120 passes 480. Flip ends the tooltip
    // at 416; mirror turns the offset round too and ends it at 400 - 16 = 384; slide moves it back
    // to 480 - 120 = 360. In the last case the tooltip would start at 84 - 120 = -36, so it flips
    // to start at 84.
    const Case cases[] = {
        {ANCHOR_BEHAVIOR_FLIP, kGuiAnchorTopLeft, {400, 100}, {416 - 120, 116}},
        {ANCHOR_BEHAVIOR_MIRROR, kGuiAnchorTopLeft, {400, 100}, {384 - 120, 116}},
        {ANCHOR_BEHAVIOR_SLIDE, kGuiAnchorTopLeft, {400, 100}, {360, 116}},
        {ANCHOR_BEHAVIOR_NONE, kGuiAnchorTopLeft, {400, 100}, {416, 116}},
        {ANCHOR_BEHAVIOR_FLIP, kGuiAnchorTopLeft, {100, 100}, {116, 116}},
        // A right-anchored tooltip that fits ends at the point less the offset.
        {ANCHOR_BEHAVIOR_FLIP, kTopRight, {300, 100}, {284 - 120, 116}},
        // Flipping turns the tooltip about the point its offset gives.
        {ANCHOR_BEHAVIOR_FLIP, kTopRight, {100, 100}, {84, 116}},
    };
    for (const Case& c : cases)
    {
        // Placement can change the tooltip's anchor, and the same widget serves all cases, so it
        // is reset before each one.
        tooltip->SetWidgetAnchor(kGuiAnchorTopLeft);
        CVlmPtr<CVlmGuiTooltipCallback> callback =
            Record("mouse", owner, c.horizontal, ANCHOR_BEHAVIOR_SLIDE, c.widgetAnchor);
        Place(callback.Get(), tooltip, c.mouse);
        const SVlmGuiRect rect = Global(tooltip);
        EXPECT_EQ(rect.x, c.expected.x) << c.horizontal << " " << c.mouse.x << " " << c.widgetAnchor;
        EXPECT_EQ(rect.y, c.expected.y) << c.horizontal << " " << c.mouse.x << " " << c.widgetAnchor;
    }

    // A fixed position replaces the mouse; without recorded data both axes slide.
    request.flags = 1;
    // With the offset this gives (486, 326), beyond both far edges, so sliding leaves the tooltip
    // at 480 - 120 = 360 and 320 - 40 = 280. The mouse at (10, 10) would have fitted without any
    // correction.
    request.fixedPosition = {470, 310};
    tooltip->SetWidgetAnchor(kGuiAnchorTopLeft);
    CVlmPtr<CVlmGuiTooltipCallback> bare(new CVlmGuiTooltipCallback);
    // Called directly because this callback was never given a placement or any recorded settings.
    PositionTooltip({tooltip, &request, {10, 10}, {16, 16}}, bare.Get());
    EXPECT_EQ(Global(tooltip), (SVlmGuiRect{360, 280, 120, 40}));
}

TEST_F(GuiPlacement, SlidingKeepsATooltipInsideEveryEdge)
{
    MakeTooltipScene({300, 50});
    struct Case
    {
        uint32_t widgetAnchor;
        CVector2f mouse;
    };
    // Each pair pushes the tooltip over two edges at once: right and bottom, left and top, left
    // and bottom, right and top.
    const Case cases[] = {
        {kGuiAnchorTopLeft, {470, 310}},
        {kGuiAnchorBottomRight, {10, 10}},
        {kTopRight, {5, 315}},
        {kBottomLeft, {475, 5}},
    };
    for (const Case& c : cases)
    {
        tooltip->SetWidgetAnchor(kGuiAnchorTopLeft);
        CVlmPtr<CVlmGuiTooltipCallback> callback =
            Record("mouse", owner, ANCHOR_BEHAVIOR_SLIDE, ANCHOR_BEHAVIOR_SLIDE, c.widgetAnchor);
        Place(callback.Get(), tooltip, c.mouse);
        const SVlmGuiRect rect = Global(tooltip);
        // Only the bounds are checked, so any position that lies wholly on the screen passes.
        EXPECT_GE(rect.x, 0.0f) << c.widgetAnchor;
        EXPECT_GE(rect.y, 0.0f) << c.widgetAnchor;
        EXPECT_LE(rect.x + rect.width, 480.0f) << c.widgetAnchor;
        EXPECT_LE(rect.y + rect.height, 320.0f) << c.widgetAnchor;
    }
}

TEST_F(GuiPlacement, TheWidgetKindPlacesAtTheOwnersAnchorAndMirrorsAboveIt)
{
    MakeTooltipScene({100, 200});
    request.offset = {5, 6};
    CVlmPtr<CVlmGuiTooltipCallback> callback =
        Record("widget", owner, ANCHOR_BEHAVIOR_FLIP, ANCHOR_BEHAVIOR_MIRROR, kGuiAnchorTopLeft, kBottomLeft);
    Place(callback.Get(), tooltip, {0, 0});
    // The owner's bottom-left corner is (100, 220), and the request's offset of (5, 6) leads to
    // (105, 226). The default offset of 16 passed by Place is not used here.
    EXPECT_EQ(Global(tooltip), (SVlmGuiRect{105, 226, 120, 40}));

    // Too low for the screen: shown above the owner, anchored at its bottom.
    owner->Move({100, 290});
    // Recorded anew with the owner in its new place. Below it the tooltip would run from 316 to
    // 356 on a screen 320 high, so its bottom goes to the owner's top less the offset, 290 - 6 =
    // 284.
    callback =
        Record("widget", owner, ANCHOR_BEHAVIOR_FLIP, ANCHOR_BEHAVIOR_MIRROR, kGuiAnchorTopLeft, kBottomLeft);
    Place(callback.Get(), tooltip, {0, 0});
    EXPECT_EQ(Global(tooltip), (SVlmGuiRect{105, 290 - 6 - 40, 120, 40}));
    // Mirroring changes the widget's real anchor, which is why it is set back before the next
    // placement.
    EXPECT_EQ(tooltip->GetWidgetAnchor(), kBottomLeft);

    // The window kind's area is the screen.
    tooltip->SetWidgetAnchor(kGuiAnchorTopLeft);
    // Both anchors are the bottom-right corner, so the tooltip's corner meets the screen's: 480 -
    // 120 = 360 and 320 - 40 = 280. The owner's position plays no part.
    callback = Record("window", owner, ANCHOR_BEHAVIOR_FLIP, ANCHOR_BEHAVIOR_FLIP, kGuiAnchorBottomRight,
                      kGuiAnchorBottomRight);
    // Cleared because the offset of (5, 6) from the first part would otherwise still apply.
    request.offset = {};
    Place(callback.Get(), tooltip, {0, 0});
    EXPECT_EQ(Global(tooltip), (SVlmGuiRect{360, 280, 120, 40}));

    // A tooltip without a parent stays where it is.
    tooltip->SetParent(nullptr);
    tooltip->Move({7, 7});
    Place(callback.Get(), tooltip, {0, 0});
    EXPECT_EQ(tooltip->GetPosition(), CVector2f(7, 7));
    // Without a parent nothing else would destroy the tooltip, so the test does it.
    CVlmGuiWidget::Destroy(tooltip);
}

TEST_F(GuiPlacement, TooltipTypeAndBehaviourWordsAreReadFromAFile)
{
    CVlmPtr<CVlmGuiTooltipCallback> named = MakeTooltipCallback("widget");
    // Registered before the text is read, so that "fancy" can be resolved to this very callback.
    Factory().SetNamedValue("fancy", named.Get());
    // "Mouse" is accepted despite its capital letter, while "Flip" is reported as unknown, so
    // kinds ignore case and behaviour words do not.
    Read("widget = { name = \"a\" tooltip_type = \"Mouse\" tooltip_horizontalbehavior = \"Flip\" "
         "tooltip_verticalbehavior = \"mirror\" }\n"
         "widget = { name = \"b\" tooltip_type = \"fancy\" }\n"
         "widget = { name = \"c\" tooltip_type = \"nope\" }\n"
         "widget = { name = \"d\" tooltip_type = \"\" }\n");
    // The error counts below are taken after validation, so that names it cannot resolve have been
    // reported.
    Factory().ValidateAll(false, true);
    EXPECT_EQ(Errors("Unknown tooltip behavior 'Flip'"), 1);
    EXPECT_EQ(Errors("Could not resolve tooltip_type 'nope'"), 1);
    using TPlacement = void (*)(const SVlmGuiTooltipPlacement&, CVlmGuiTooltipCallback*);

    CVlmGuiWidget* a = Factory().CreateWidgetFromFile("gui/t.gui", "a", nullptr);
    ASSERT_NE(a, nullptr);
    const STooltipData* settings = FindWidgetData<STooltipData>(*a);
    ASSERT_TRUE(settings && settings->callback);
    // The widget gets a callback other than the shared default, even though it asks for a built-in
    // kind.
    EXPECT_NE(settings->callback, GetDefaultTooltipCallback());
    // A std::function gives null from target when it holds another type, so this must pass before
    // the pointer is followed below.
    ASSERT_NE(settings->callback->placement.target<TPlacement>(), nullptr);
    EXPECT_EQ(*settings->callback->placement.target<TPlacement>(), &PositionTooltip);
    // This is not read from the file, where the word was refused; it is the value the setting has
    // without a valid word. The vertical word was accepted and does come from the text.
    EXPECT_EQ(settings->horizontalBehavior, ANCHOR_BEHAVIOR_FLIP);
    EXPECT_EQ(settings->verticalBehavior, ANCHOR_BEHAVIOR_MIRROR);

    CVlmGuiWidget* b = Factory().CreateWidgetFromFile("gui/t.gui", "b", nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(FindWidgetData<STooltipData>(*b), nullptr);
    // The widget refers to the registered callback itself, not to a copy made for it.
    EXPECT_EQ(FindWidgetData<STooltipData>(*b)->callback, named);

    CVlmGuiWidget* d = Factory().CreateWidgetFromFile("gui/t.gui", "d", nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FindWidgetData<STooltipData>(*d), nullptr);
    // Repeated calls must hand out the same object, or comparing a widget's callback with the
    // default would mean nothing.
    EXPECT_EQ(GetDefaultTooltipCallback(), GetDefaultTooltipCallback());
}
