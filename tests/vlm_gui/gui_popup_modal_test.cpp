// Popups and modal widgets: the order in which the mouse finds and the drawer draws the popup lists,
// and what a modal widget takes over while it is shown.
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

namespace
{

using namespace VlmGui;

// The scenes are built from recording widgets: input reaches the shared journal and drawing
// reaches the shared draws list, so a test can compare order across widgets.
class GuiPopupModal : public CGuiTest
{
protected:
    GuiPopupModal()
    {
        // The reference size and the screen size are equal, so widget positions and mouse
        // coordinates can be written with the same numbers.
        SetGuiReferenceScreenSize({800.0f, 600.0f});
        context->SetScreenSize({800.0f, 600.0f});
    }

    // A null parent puts the widget in the default layer. The position is relative to the parent,
    // and the default size makes widgets left at the origin overlap at (50, 50), the point several
    // tests press.
    CDrawRecordingWidget* Solid(const char* name, CVlmGuiWidget* parent, CVector2f position = {},
                                CVector2f size = {100.0f, 100.0f})
    {
        CDrawRecordingWidget* widget = new CDrawRecordingWidget(context, &journal, name, &draws);
        widget->SetParent(parent ? parent : context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        widget->SetTransparent(false);
        return widget;
    }

    // The widget that a press at the point reaches first.
    std::string PressedAt(int x, int y)
    {
        // Old events have to go first, or the search below could return a press from an earlier
        // call. The release is fed along with the press so that no button stays held for the next
        // call.
        journal.Clear();
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, x, y),
              MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, x, y)});
        // The journal keeps events in the order they arrived, so the first press in it names the
        // widget reached first. An empty string means that no recording widget got the press.
        for (const SRecordedEvent& event : journal.GetEvents())
            if (event.type == EVENT_MOUSE_PRESS)
                return event.widget;
        return "";
    }

    // A modal window, over the whole screen unless placed, hidden until shown.
    CDrawRecordingWidget* ModalWindow(const char* name, EModality modality, CVector2f position = {},
                                      CVector2f size = {800, 600})
    {
        CDrawRecordingWidget* window = Solid(name, nullptr, position, size);
        // Hidden before it becomes modal, so that a later SetVisible(true) is the moment it takes
        // over. It is registered as modal from here on even though it is not shown.
        window->SetVisible(false);
        window->SetProperty(GuiProperty("modality", modality));
        window->SetProperty(GuiProperty("modal", true));
        return window;
    }

    // Each widget made by Solid gets the address of this one vector, so its sequence is the draw
    // order across all of them.
    std::vector<SDrawRecord> draws;
};

} // namespace

TEST_F(GuiPopupModal, TheMouseFindsTheTooltipsThenPopupListZeroLastFirstThenListOneThenTheTree)
{
    CDrawRecordingWidget* base = Solid("base", nullptr);
    CDrawRecordingWidget* hint = Solid("hint", base);
    CDrawRecordingWidget* menuA = Solid("menuA", base);
    CDrawRecordingWidget* menuB = Solid("menuB", base);
    CDrawRecordingWidget* tip = Solid("tip", context->GetTooltipRoot());
    context->SetPopup(hint, true, 1);
    context->SetPopup(menuA, true, 0);
    context->SetPopup(menuB, true, 0);
    // Raises menuA among its siblings. menuB is still expected first below, because it was added
    // to list zero last: the place in the list decides, not the stacking in the tree.
    menuA->StackTop();

    // Each row hides the widget found before it.
    for (auto [widget, expected] : std::initializer_list<std::pair<CVlmGuiWidget*, const char*>>{
             {tip, "tip"}, {menuB, "menuB"}, {menuA, "menuA"}, {hint, "hint"}, {base, "base"}})
    {
        // All five widgets cover (50, 50), so only the search order picks the one that answers.
        // Hiding it then uncovers the next candidate.
        EXPECT_EQ(PressedAt(50, 50), expected);
        widget->SetVisible(false);
    }

    // Both menus are hidden by now and still in the list: hiding a popup does not remove it, only
    // SetPopup with false or destroying it does so here.
    context->SetPopup(menuB, false, 0);
    EXPECT_FALSE(menuB->IsPopup());
    EXPECT_EQ(context->GetPopupList(0), (std::vector<CVlmGuiWidget*>{menuA}));
    // Off for a widget in no list only clears the flag.
    context->SetPopup(menuB, false, 0);
    EXPECT_EQ(context->GetPopupList(0).size(), 1u);
}

TEST_F(GuiPopupModal, PopupsAreDrawnAboveTheirListsTreeAtTheirParentsPlaceAndLeaveTheListWhenDestroyed)
{
    context->SetDrawer(new CRecordingDrawer);
    // The clip area spans 10 to 30 on both axes, while the menu starts at x 110. If the parent's
    // clipping applied, nothing of the menu would be visible.
    CDrawRecordingWidget* clip = Solid("clip", nullptr, {10, 10}, {20, 20});
    clip->SetClipsChildren(true);
    CDrawRecordingWidget* menu = Solid("menu", clip, {100, 5}, {30, 40});
    CDrawRecordingWidget* colour = Solid("colour", clip, {0, 0}, {5, 5});
    Solid("later", nullptr, {0, 0}, {5, 5});
    Solid("tip", context->GetTooltipRoot(), {0, 0}, {5, 5});
    context->SetPopup(menu, true, 0);
    context->SetPopup(colour, true, 1);

    context->DrawAll();
    std::vector<std::string> order;
    for (const SDrawRecord& record : draws)
        if (record.kind == 'D')
            order.push_back(record.widget);
    // The default layer comes first, then list zero, then the tooltip tree, then list one. This is
    // not the mouse order reversed: a list one popup is drawn after the tooltips, yet the mouse
    // finds tooltips before it.
    EXPECT_EQ(order, (std::vector<std::string>{"clip", "later", "menu", "tip", "colour"}));
    for (const SDrawRecord& record : draws)
        if (record.widget == "menu")
        {
            EXPECT_FALSE(record.scissorOn) << "a popup is not clipped by its parent";
            // The parent's place plus the popup's own offset: 10 + 100 = 110 and 10 + 5 = 15, with
            // the size unchanged.
            EXPECT_EQ(record.rect, (SVlmGuiRect{110, 15, 30, 40}));
        }

    CVlmGuiWidget::Destroy(menu);
    CVlmGuiWidget::Destroy(colour);
    // Checked before any further input is fed, so the lists must drop a destroyed popup at once
    // and not on a later pass.
    EXPECT_TRUE(context->GetPopupList(0).empty());
    EXPECT_TRUE(context->GetPopupList(1).empty());
    Feed({});
}

TEST_F(GuiPopupModal, AModalWindowShownTakesTheFocusHoverPressAndMouseFromWidgetsOutsideIt)
{
    CDrawRecordingWidget* editbox = Solid("editbox", nullptr, {0, 0}, {200, 40});
    editbox->SetFocusPolicy(kGuiFocusPolicyClick);
    editbox->acceptAll = true;
    // The window covers 300 to 500 on both axes, which leaves the edit box outside it. Its button
    // covers 300 to 350 by 300 to 320, so (310, 310) hits the button.
    CDrawRecordingWidget* window = ModalWindow("window", MODALITY_GUI, {300, 300}, {200, 200});
    CDrawRecordingWidget* button = Solid("button", window, {0, 0}, {50, 20});
    EXPECT_EQ(context->GetModalWidgets(), (std::vector<CVlmGuiWidget*>{window}));

    // Pressed and held: the edit box has the focus, the hover and the mouse.
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10)});
    // These must hold first. Otherwise the null checks after the window is shown would pass
    // without proving that anything was taken away.
    ASSERT_EQ(context->GetFocusWidget(), editbox);
    ASSERT_EQ(context->GetPressedWidget(), editbox);
    ASSERT_EQ(context->GetHoverWidget(), editbox);
    // Drops the events of the press, so what is read next was caused by showing the window alone.
    journal.Clear();

    window->SetVisible(true);
    // No input is fed in between, so both events are sent from within SetVisible, the loss of
    // focus before the loss of hover.
    EXPECT_EQ(journal.Texts({EVENT_FOCUS_OUT, EVENT_MOUSE_LEAVE}),
              (std::vector<std::string>{"editbox:18", "editbox:22(4)"}));
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    EXPECT_EQ(context->GetHoverWidget(), nullptr);
    EXPECT_EQ(context->GetPressedWidget(), nullptr);
    EXPECT_EQ(context->GetDragCandidate(), nullptr);

    // Hit tests start at the window: a press on the edit box finds nothing in it and goes to the
    // window itself.
    EXPECT_EQ(PressedAt(10, 10), "window");
    EXPECT_EQ(PressedAt(310, 310), "button");
    EXPECT_FALSE(context->IsInsideTopModal(editbox));
    // The test is strict: a modal window does not count as inside itself, only its descendants do.
    EXPECT_FALSE(context->IsInsideTopModal(window));
    EXPECT_TRUE(context->IsInsideTopModal(button));

    // Clearing the flag through the property unregisters it.
    window->SetProperty(GuiProperty("modal", false));
    // The window is still visible here. Losing the flag alone is enough to let presses through to
    // the edit box again.
    EXPECT_TRUE(context->GetModalWidgets().empty());
    EXPECT_EQ(PressedAt(10, 10), "editbox");
}

TEST_F(GuiPopupModal, ModalityAllEmptiesTheApplicationsQueueAndGuiKeepsWhatNoWidgetTook)
{
    struct SCase
    {
        EModality modality;
        int left;
    };
    for (const SCase& test : {SCase{MODALITY_ALL, 0}, SCase{MODALITY_GUI, 1}})
    {
        CDrawRecordingWidget* window = ModalWindow("window", test.modality);
        window->SetVisible(true);
        // A key with no focus widget: nothing takes it.
        Feed({KeyInput('a', 0)});
        // The count is what remains in the queue for the application after the GUI has had its
        // turn: the unclaimed key is gone under MODALITY_ALL and still there under MODALITY_GUI.
        EXPECT_EQ(inputs.GetCount(), test.left) << test.modality;
        // Each round must remove its window, or the second round would run with two modal windows
        // shown.
        CVlmGuiWidget::Destroy(window);
        Feed({});
    }
}

TEST_F(GuiPopupModal, TheLastShownModalIsTheTopOneAndADestroyedOneLeavesTheList)
{
    CDrawRecordingWidget* outside = Solid("outside", nullptr);
    CDrawRecordingWidget* first = ModalWindow("first", MODALITY_GUI);
    CDrawRecordingWidget* second = ModalWindow("second", MODALITY_GUI);
    CDrawRecordingWidget* inFirst = Solid("inFirst", first);
    CDrawRecordingWidget* inSecond = Solid("inSecond", second);
    // Both windows are registered already, but a hidden one restricts nothing, so every widget
    // counts as inside.
    EXPECT_TRUE(context->IsInsideTopModal(outside)) << "no modal shown";

    first->SetVisible(true);
    second->SetVisible(true);
    EXPECT_TRUE(context->IsInsideTopModal(inSecond));
    // The first window is still visible, but only the top modal counts, so its own child is shut
    // out too.
    EXPECT_FALSE(context->IsInsideTopModal(inFirst));

    // Hiding the top window hands control back to the one shown before it, with no need to show
    // that one again.
    second->SetVisible(false);
    EXPECT_TRUE(context->IsInsideTopModal(inFirst));
    EXPECT_EQ(PressedAt(50, 50), "inFirst");

    CVlmGuiWidget::Destroy(first);
    // The second window stays registered while hidden, so the list is not empty, yet the outside
    // widget is reachable again.
    EXPECT_EQ(context->GetModalWidgets(), (std::vector<CVlmGuiWidget*>{second}));
    EXPECT_TRUE(context->IsInsideTopModal(outside));
    Feed({});
    EXPECT_EQ(PressedAt(50, 50), "outside");
}

namespace
{

// Uses the real edit box instead of a recording widget, because the point here is what losing the
// focus does to the caret, its timer and the text services.
class GuiModalEditbox : public TextWidgetFixture
{
protected:
    void SetUp() override
    {
        TextWidgetFixture::SetUp();
        context->SetTextServices(&services);
    }

    // The context is given this member's address, so calls made for the edit box are recorded here
    // and the test can read the last one.
    CRecordingTextServices services;
};

} // namespace

TEST_F(GuiModalEditbox, AModalWindowShownEndsTheTextInputOfAnEditBoxOutsideIt)
{
    CVlmGuiEditbox* box = new CVlmGuiEditbox(context);
    box->SetParent(context->GetDefaultLayer());
    box->Resize({200.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    box->SetGfxType(new CVlmGuiGfxTypeEditbox(box));
    box->SetProperty(GuiProperty("font", CString("box")));
    CVlmGuiWidget* window = new CVlmGuiWidget(context);
    window->SetParent(context->GetDefaultLayer());
    window->SetVisible(false);
    // No modality is set, so the default one has to be enough to end the text input.
    window->SetProperty(GuiProperty("modal", true));
    ASSERT_TRUE(context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE));
    // The count must be exactly one here, so that zero at the end shows the caret's timer was
    // removed.
    ASSERT_EQ(context->GetTimerCount(), 1) << "the caret blinks";

    window->SetVisible(true);
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    EXPECT_EQ(services.calls.back(), "stop");
    EXPECT_FALSE(box->IsCaretVisible());
    EXPECT_EQ(context->GetTimerCount(), 0);
}
