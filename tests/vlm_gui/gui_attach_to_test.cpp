// Attach-to: a widget following the widget that holds an id, in placement, stacking, visibility and
// data context, and what happens when either side changes its id or goes away.
#include <sstream>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"

namespace
{

// Checks how a widget attaches to the widget that holds a given id. A test builds an attachto
// block and sets it as a property; if no widget holds the id yet, the widget waits and attaches
// when one registers it. Once attached, it takes its position, sibling order, visibility and data
// context from the target as the block says. When the target gives up the id, loses it to another
// widget or is freed, that link ends and the widget follows the next holder. The last test reads a
// block from a file instead of building it.
class GuiAttachTo : public CGuiTest
{
protected:
    // An `attachto` block naming the id, with the given further properties.
    static SVlmGuiOptimizedDesc Block(const char* id, std::initializer_list<SVlmGuiProperty> more = {})
    {
        SVlmGuiOptimizedDesc block;
        // A null id leaves widgetid out altogether, which one of the malformed cases uses.
        if (id)
            block.properties.Add(MakeGuiProperty("widgetid", CString(id)));
        for (const SVlmGuiProperty& property : more)
            block.properties.Add(property);
        return block;
    }

    static bool Attach(CVlmGuiWidget* widget, const SVlmGuiOptimizedDesc& block)
    {
        return widget->SetProperty(MakeGuiProperty("attachto", block));
    }

    // A target named "t" holding the id, at (100, 50) with size 80 x 40.
    CRecordingWidget* MakeTarget(const char* id = "anchor", CVlmGuiWidget* parent = nullptr)
    {
        CRecordingWidget* target = Make("t", parent, {80.0f, 40.0f}, {100.0f, 50.0f});
        // Setting the id is the step that registers the target, so a widget already waiting for it
        // is attached inside this call.
        target->SetWidgetId(id);
        return target;
    }

    // Children of a fresh panel named by the blank-separated list, in order.
    std::vector<CRecordingWidget*> MakeSiblings(const std::string& names)
    {
        CRecordingWidget* panel = Make("panel");
        std::vector<CRecordingWidget*> made;
        std::istringstream words(names);
        for (std::string name; words >> name;)
        {
            made.push_back(new CRecordingWidget(context, &journal, ""));
            made.back()->SetName(name.c_str());
            made.back()->SetParent(panel);
        }
        return made;
    }
};

TEST_F(GuiAttachTo, ThePlacementRunsFromTheTargetsAnchorToTheWidgetsAnchorByTheRequestedOffset)
{
    struct Case
    {
        int32_t parentAnchor;
        int32_t widgetAnchor;
        CVector2f offset;
        bool underPanel;
        CVector2f position;
    };
    // The position is the target's corner plus its anchor point, minus the widget's own anchor
    // point, plus the offset. With a target at (100, 50) of 80 x 40 and a widget of 20 x 10, the
    // third case gives 100 + 80 - 20 = 160 and 50 + 40 - 10 = 80. The fifth anchors at both
    // centres: 100 + 40 - 10 = 130 and 50 + 20 - 5 = 65.
    const Case cases[] = {
        {17, 17, {0.0f, 0.0f}, false, {100.0f, 50.0f}},
        {34, 17, {0.0f, 0.0f}, false, {180.0f, 90.0f}},
        {34, 34, {0.0f, 0.0f}, false, {160.0f, 80.0f}},
        {17, 34, {5.0f, 5.0f}, false, {85.0f, 45.0f}},
        {68, 68, {0.0f, 0.0f}, false, {130.0f, 65.0f}},
        {18, 17, {-2.0f, 3.0f}, false, {178.0f, 53.0f}},
        // Mapped into the parent's space: the panel stands at (10, 20).
        {17, 17, {0.0f, 0.0f}, true, {90.0f, 30.0f}},
    };
    MakeTarget();
    // For the case under this panel, (100, 50) less (10, 20) gives (90, 30) in the panel's space.
    CRecordingWidget* panel = Make("panel", nullptr, {400.0f, 400.0f}, {10.0f, 20.0f});
    for (const Case& c : cases)
    {
        // The offset is given as the widget's own position, since attaching reads the requested
        // position and leaves it unchanged.
        CRecordingWidget* widget = Make("w", c.underPanel ? panel : nullptr, {20.0f, 10.0f}, c.offset);
        // Making the widget may record events too, so the journal is emptied before the attach
        // that is being checked.
        journal.Clear();
        ASSERT_TRUE(Attach(widget, Block("anchor", {MakeGuiProperty("parentanchor", c.parentAnchor),
                                                    MakeGuiProperty("widgetanchor", c.widgetAnchor)})));
        EXPECT_EQ(widget->GetPosition(), c.position) << c.parentAnchor << "/" << c.widgetAnchor;
        EXPECT_EQ(widget->GetRequestedPosition(), c.offset) << "the offset stays requested";
        EXPECT_TRUE(journal.Texts({VlmGui::EVENT_MOVE}).empty()) << "placed without a Move event";
        CVlmGuiWidget::Destroy(widget);
    }
}

TEST_F(GuiAttachTo, StackModesPlaceTheWidgetAgainstItsTargetAmongTheSiblings)
{
    struct Case
    {
        VlmGui::EStackMode mode;
        const char* before;
        const char* after;
    };
    // Names run from the bottom of the stack to the top. For front from w a t b, taking w out
    // leaves a t b, and putting it back just after t gives a t w b; behind puts it just before t,
    // giving a w t b.
    const Case cases[] = {
        {VlmGui::STACK_MODE_NONE, "w a t b", "w a t b"},
        {VlmGui::STACK_MODE_TOP, "w a t b", "a t b w"},
        {VlmGui::STACK_MODE_BOTTOM, "a t w b", "w a t b"},
        // Front draws directly over the target, wherever the widget stood.
        {VlmGui::STACK_MODE_FRONT, "w a t b", "a t w b"},
        {VlmGui::STACK_MODE_FRONT, "a t b w", "a t w b"},
        {VlmGui::STACK_MODE_FRONT, "t a w", "t w a"},
        {VlmGui::STACK_MODE_FRONT, "w a t", "a t w"},
        // Behind draws directly under it.
        {VlmGui::STACK_MODE_BEHIND, "w a t b", "a w t b"},
        {VlmGui::STACK_MODE_BEHIND, "a t b w", "a w t b"},
        {VlmGui::STACK_MODE_BEHIND, "w a t", "a w t"},
        {VlmGui::STACK_MODE_BEHIND, "t a w", "w t a"},
    };
    for (const Case& c : cases)
    {
        CRecordingWidget* widget = nullptr;
        CRecordingWidget* target = nullptr;
        for (CRecordingWidget* made : MakeSiblings(c.before))
        {
            if (made->GetName() == "w")
                widget = made;
            else if (made->GetName() == "t")
                target = made;
        }
        target->SetWidgetId("anchor");
        journal.Clear();
        ASSERT_TRUE(Attach(widget, Block("anchor", {MakeGuiProperty("stackmode", c.mode)})));
        EXPECT_EQ(ChildNames(widget->GetParent()), c.after) << c.mode << " from " << c.before;
        const bool silent = journal.Texts({VlmGui::EVENT_STACK_CHANGED}).empty();
        // Front and behind must reorder without a stack event; for the modes before them either
        // outcome passes. The comparison relies on the order of the enumerators.
        EXPECT_TRUE(silent || c.mode < VlmGui::STACK_MODE_FRONT) << c.mode << " from " << c.before;
        // Freeing the panel after each case leaves the id to the next case's target.
        CVlmGuiWidget::Destroy(widget->GetParent());
        context->ProcessDeferredDeletions();
    }
}

TEST_F(GuiAttachTo, TheVisibilityBitsSayWhichChangesOfTheTargetTheWidgetFollows)
{
    struct Case
    {
        VlmGui::EInheritVisibilityMode mode;
        bool visibleAfterTargetHides;
        bool visibleAfterTargetShows;
    };
    // With the visible mode the target's hiding is ignored, so the widget stays visible; it is
    // then hidden by hand and the target's showing brings it back. With the hidden mode it hides
    // along with the target but stays hidden when the target shows again.
    const Case cases[] = {
        {VlmGui::INHERIT_VISIBILITY_NONE, true, false},
        {VlmGui::INHERIT_VISIBILITY_VISIBLE, true, true},
        {VlmGui::INHERIT_VISIBILITY_HIDDEN, false, false},
        {VlmGui::INHERIT_VISIBILITY_ALL, false, true},
    };
    CRecordingWidget* target = MakeTarget();
    for (const Case& c : cases)
    {
        CRecordingWidget* widget = Make("w");
        ASSERT_TRUE(Attach(widget, Block("anchor", {MakeGuiProperty("inherit_visibility", c.mode)})));
        target->SetVisible(false);
        EXPECT_EQ(widget->IsVisible(), c.visibleAfterTargetHides) << c.mode;
        // Hiding the widget by hand gives both kinds of mode the same start; otherwise one that
        // ignores the target's showing could look like one that follows it.
        widget->SetVisible(false);
        target->SetVisible(true);
        EXPECT_EQ(widget->IsVisible(), c.visibleAfterTargetShows) << c.mode;
        CVlmGuiWidget::Destroy(widget);
        context->ProcessDeferredDeletions();
    }
    EXPECT_EQ(target->GetVisibilityCallbacks().GetCount(), 0) << "every freed widget took its callback along";
}

TEST_F(GuiAttachTo, AWidgetFollowsWhicheverWidgetHoldsTheIdAndLetsGoWhenItIsReleased)
{
    CRecordingWidget* widget = Make("w", nullptr, {20.0f, 10.0f});
    ASSERT_TRUE(Attach(widget, Block("anchor", {MakeGuiProperty("parentanchor", int32_t(34))})));
    EXPECT_EQ(widget->GetAttachTarget(), nullptr) << "no widget holds the id yet";

    // A late target is attached when it registers the id, and lends the widget its data context.
    CRecordingWidget* first = MakeTarget();
    EXPECT_EQ(widget->GetAttachTarget(), first);
    EXPECT_EQ(widget->GetPosition(), CVector2f(180.0f, 90.0f));
    // The attach has created this record to hold the data context parent. It stays after the
    // target is let go, with the parent set to null.
    ASSERT_NE(widget->GetDataProperties(), nullptr);
    EXPECT_EQ(widget->GetDataProperties()->dataContextParent, first);

    // Changing its id lets the widget go: neither its visibility nor its data context reach it.
    first->SetWidgetId("elsewhere");
    EXPECT_EQ(widget->GetAttachTarget(), nullptr);
    EXPECT_EQ(widget->GetDataProperties()->dataContextParent, nullptr);
    first->SetVisible(false);
    EXPECT_TRUE(widget->IsVisible());
    EXPECT_EQ(first->GetVisibilityCallbacks().GetCount(), 0);

    // The next holder of the id is followed, and let go when it is freed, however often that happens.
    for (int round = 0; round < 2; ++round)
    {
        CRecordingWidget* next = Make("next", nullptr, {10.0f, 10.0f}, {300.0f, 0.0f});
        // Registering the id attaches the widget again: 300 + 10 and 0 + 10 give (310, 10). The
        // second round shows that freeing a holder leaves the widget waiting for the next one.
        next->SetWidgetId("anchor");
        EXPECT_EQ(widget->GetAttachTarget(), next) << round;
        EXPECT_EQ(widget->GetPosition(), CVector2f(310.0f, 10.0f)) << round;
        CVlmGuiWidget::Destroy(next);
        context->ProcessDeferredDeletions();
        EXPECT_EQ(widget->GetAttachTarget(), nullptr) << round;
        EXPECT_EQ(widget->GetDataProperties()->dataContextParent, nullptr) << round;
    }
    widget->ApplyAttachPlacement();
    EXPECT_EQ(widget->GetPosition(), CVector2f(310.0f, 10.0f)) << "nothing to follow: the widget stays";
}

TEST_F(GuiAttachTo, AWidgetThatTakesTheIdOverMovesTheWidgetAlongAndTheFormerTargetLetsGo)
{
    CRecordingWidget* first = MakeTarget();
    CRecordingWidget* widget = Make("w");
    ASSERT_TRUE(Attach(widget, Block("anchor", {MakeGuiProperty("inherit_data_context", false)})));
    EXPECT_EQ(widget->GetDataProperties(), nullptr) << "without inheritance no record is made";

    CRecordingWidget* second = Make("second");
    second->SetWidgetId("anchor");
    // The first widget still has the id set, but the latest one to register it becomes the holder.
    EXPECT_EQ(widget->GetAttachTarget(), second);
    first->SetVisible(false);
    EXPECT_TRUE(widget->IsVisible());
    second->SetVisible(false);
    // The block names no visibility mode, so hiding is followed by default.
    EXPECT_FALSE(widget->IsVisible());

    // The former holder releasing the id it no longer holds changes nothing.
    first->SetWidgetId("");
    EXPECT_EQ(widget->GetAttachTarget(), second);
}

TEST_F(GuiAttachTo, EitherSideMayBeFreedFirst)
{
    // The attached widget first: showing the target, or a widget registering the id, reaches nothing
    // freed.
    {
        CRecordingWidget* target = MakeTarget();
        CRecordingWidget* widget = Make("w");
        bool freed = false;
        // The flag turns true when the widget is really freed, which the test must know before it
        // goes on to change the target.
        widget->deletedFlag = &freed;
        ASSERT_TRUE(Attach(widget, Block("anchor")));
        CVlmGuiWidget::Destroy(widget);
        context->ProcessDeferredDeletions();
        ASSERT_TRUE(freed);
        // These calls would reach the freed widget if the target's callbacks or the wait for the
        // id still pointed to it.
        target->SetVisible(false);
        target->SetVisible(true);
        target->SetWidgetId("elsewhere");
        Make("other")->SetWidgetId("anchor");
        CVlmGuiWidget::Destroy(target);
    }
    // The target first: the widget keeps no pointer to it.
    {
        // A second id is used because the widget named other still holds the first.
        CRecordingWidget* target = MakeTarget("second_anchor");
        CRecordingWidget* widget = Make("w");
        ASSERT_TRUE(Attach(widget, Block("second_anchor")));
        CVlmGuiWidget::Destroy(target);
        context->ProcessDeferredDeletions();
        EXPECT_EQ(widget->GetAttachTarget(), nullptr);
        widget->ApplyAttachPlacement();
        UpdateDataProperties(widget);
        ASSERT_TRUE(Attach(widget, Block("third_anchor")));
        EXPECT_EQ(widget->GetAttachTarget(), nullptr);
    }
}

TEST_F(GuiAttachTo, ANewBlockReplacesTheRecordUnlessTheSameIdIsStillAwaited)
{
    CRecordingWidget* widget = Make("w", nullptr, {20.0f, 10.0f});
    ASSERT_TRUE(Attach(widget, Block("late", {MakeGuiProperty("parentanchor", int32_t(34))})));
    // The widget still waits for this id, so the second block, which has no anchors, is ignored.
    // The kept anchor later puts the widget at 100 + 80 and 50 + 40.
    ASSERT_TRUE(Attach(widget, Block("late")));
    MakeTarget("late");
    EXPECT_EQ(widget->GetPosition(), CVector2f(180.0f, 90.0f)) << "the first record was kept";

    // Attached, a new block disconnects the old target for good.
    CVlmGuiWidget* old = widget->GetAttachTarget();
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(Attach(widget, Block("late")));
    EXPECT_EQ(widget->GetAttachTarget(), old);
    // Now that the widget is attached, the same id does start a new record. It names no anchors,
    // so the default ones put the widget at the target's corner.
    EXPECT_EQ(widget->GetPosition(), CVector2f(100.0f, 50.0f)) << "the new record's anchors apply";
    ASSERT_TRUE(Attach(widget, Block("other")));
    EXPECT_EQ(widget->GetAttachTarget(), nullptr);
    old->SetVisible(false);
    EXPECT_TRUE(widget->IsVisible());
    old->SetWidgetId("");
    // Giving up the id and taking it again would attach the widget if it still waited for late.
    old->SetWidgetId("late");
    EXPECT_EQ(widget->GetAttachTarget(), nullptr) << "the old id's callbacks are gone";
}

TEST_F(GuiAttachTo, AMalformedBlockFailsAndChangesNothing)
{
    SVlmGuiOptimizedDesc withData = Block(nullptr);
    withData.dataProperties.Add(SVlmGuiDataProperty{});
    SVlmGuiOptimizedDesc withCallbackAndId = Block("anchor");
    withCallbackAndId.callbacks.Add(SVlmGuiCallback{LookupToken("oncreate"), {}});
    struct Case
    {
        SVlmGuiProperty property;
        bool handled;
        bool attached;
        const char* message;
    };
    // The string is no block, the integer is not the enum type that stackmode expects, and alpha
    // is no attach property. The last two log the same message, but the one with an id is still
    // handled and attached, while the one without fails.
    const Case cases[] = {
        {MakeGuiProperty("attachto", CString("anchor")), false, false, nullptr},
        {MakeGuiProperty("attachto", Block("anchor", {MakeGuiProperty("stackmode", int32_t(3))})), false,
         false, "property has wrong type"},
        {MakeGuiProperty("attachto", Block("anchor", {MakeGuiProperty("alpha", 0.5f)})), false, false,
         "gui/t.gui:3 - Property 'alpha'(423) not handled"},
        {MakeGuiProperty("attachto", withData), false, false,
         "data properties and callbacks are unsupported"},
        {MakeGuiProperty("attachto", withCallbackAndId), true, true,
         "data properties and callbacks are unsupported"},
    };
    CRecordingWidget* target = MakeTarget();
    for (const Case& c : cases)
    {
        CRecordingWidget* widget = Make("w");
        CLogCapture log;
        // A case without a message needs its own label, since streaming a null string is not
        // allowed.
        const char* label = c.message ? c.message : "not a block";
        EXPECT_EQ(widget->SetProperty(c.property), c.handled) << label;
        EXPECT_EQ(widget->GetAttachTarget(), c.attached ? target : nullptr) << label;
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << label;
        }
        CVlmGuiWidget::Destroy(widget);
    }
}

using GuiAttachToFile = CGuiAssetTest;

TEST_F(GuiAttachToFile, AnAttachToBlockReadFromAFileFollowsItsTarget)
{
    // The badge comes after the target in the file, and behind moves it before the target. Its
    // bottom right corner meets the target's: 100 + 80 - 20 = 160 and 50 + 40 - 10 = 80. The
    // hidden mode hides the badge with the target and does not show it again.
    WriteGui("gui/attach.gui",
             "widget = {\n"
             "  name = \"attach_window\"\n"
             "  size = { 400 300 }\n"
             "  widget = { name = \"target\" position = { 100 50 } size = { 80 40 } widgetid = "
             "\"attach_target\" }\n"
             "  widget = {\n"
             "    name = \"badge\"\n"
             "    size = { 20 10 }\n"
             "    attachto = {\n"
             "      widgetid = \"attach_target\"\n"
             "      parentanchor = bottom|right\n"
             "      widgetanchor = bottom|right\n"
             "      stackmode = behind\n"
             "      inherit_visibility = hidden\n"
             "    }\n"
             "  }\n"
             "}\n");
    LoadFolder();
    CLogCapture log;
    CVlmGuiWidget* window =
        context->GetFactory().CreateWidgetFromFile("gui/attach.gui", "attach_window", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    CVlmGuiWidget* target = window->FindChild("target");
    CVlmGuiWidget* badge = window->FindChild("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->GetAttachTarget(), target);
    EXPECT_EQ(badge->GetPosition(), CVector2f(160.0f, 80.0f));
    EXPECT_EQ(ChildNames(window), "badge target");
    target->SetVisible(false);
    EXPECT_FALSE(badge->IsVisible());
    target->SetVisible(true);
    EXPECT_FALSE(badge->IsVisible()) << "only hiding is followed";
}

} // namespace
