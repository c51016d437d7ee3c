// The GUI editor's input while editing, driven with synthetic events on a live fixture dialog:
// picking under a click, the wheel, the filter's verdicts, the tree steps and the move tool.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_input/keyevent.h"

namespace
{
using Percent2 = CVlmGuiPercentValue<2, float>;
using namespace VlmGui;

// "a" holds one child at its corner; "hidden" lies over that corner; "pct" is placed in percent.
constexpr const char* kFixture =
    "widget = {\n"
    "  name = \"top\"\n"
    "  position = { 0 40 }\n"
    "  size = { 300 200 }\n"
    "  widget = { name = \"a\" position = { 10 10 } size = { 100 100 }\n"
    "    widget = { name = \"a1\" size = { 50 50 } } }\n"
    "  widget = { name = \"b\" position = { 150 10 } size = { 40 40 } }\n"
    "  widget = { name = \"hidden\" visible = no position = { 10 10 } size = { 20 20 } }\n"
    "  widget = { name = \"pct\" position = { 50% 120 } size = { 20 20 } }\n"
    "}\n";

// Inside a1, a and top, on the fixture's screen, which the GUI scale halves.
const CVector2f kStacked(12.0f, 30.0f);

// Puts a live dialog under the context's root and enables the editor, so each test can send events
// straight to the editor's filter and compare the selection, the descriptions and the change list.
class GuiEditorInput : public CGuiEditorFixtureTest
{
protected:
    GuiEditorInput() : CGuiEditorFixtureTest(kFixture) {}

    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        dialog = Factory().CreateWidgetFromFile(kFixtureFile, "top", context->GetRoot());
        ASSERT_NE(dialog, nullptr);
        editor->Enable();
    }
    void TearDown() override
    {
        CVlmGuiWidget::Destroy(dialog);
        CGuiEditorFixtureTest::TearDown();
    }

    // The search covers the dialog's descendants and not the dialog itself, so "top" is handled
    // apart. Comparing through std::string compares the text and not the pointers.
    CVlmGuiWidget* Live(const char* name) const
    {
        return name == std::string("top") ? dialog : dialog->FindChildRecursive(name);
    }
    // The result is the filter's verdict: true when the editor consumed the event, false when it
    // passes on.
    bool Send(CVlmGuiEvent& event) { return editor->Filter(editor->GetEditorLayer(), event, 0); }
    // One value serves both as the held buttons and as the button that changed. A press that was
    // already released needs the two to differ and builds its own event.
    bool Mouse(int32_t type, const CVector2f& at, int32_t button)
    {
        CVlmGuiMouseEvent event(type, at, button, button, 0, nullptr);
        return Send(event);
    }
    bool Click(const CVector2f& at) { return Mouse(EVENT_MOUSE_PRESS, at, MOUSE_LEFT); }
    // The wheel turns at the spot the clicks use, so the list of stacked widgets stays the one
    // being stepped through.
    bool Wheel(int32_t amount)
    {
        CVlmGuiMouseWheelEvent event(kStacked, amount, 0, 0);
        return Send(event);
    }
    bool Key(int32_t type, int32_t keyCode)
    {
        CVlmGuiKeyEvent event(type, keyCode, 0, 0);
        return Send(event);
    }
    // A description without a position, or with one of another type, reads as a default value, so
    // callers compare with exact numbers or check the percent flag first. The name itself must
    // exist.
    Percent2 PositionOf(const char* name)
    {
        const SVlmGuiProperty* record = FindGuiProperty(Named(name)->properties, LookupToken("position"));
        return record && record->value.Get<Percent2>() ? *record->value.Get<Percent2>() : Percent2();
    }
    static Percent2 Pixels(float x, float y) { return Percent2{{x, y}, {false, false}}; }

    CVlmGuiWidget* dialog = nullptr;
};

// The spot is set by the click that starts a list, not by the latest one. From (12, 30), the
// second click is 1 px off and the third 0.5 and 1 px, so both step on; the fourth is 2 px off and
// starts over at index 0.
TEST_F(GuiEditorInput, ClicksOnOneSpotStepThroughTheWidgetsStackedThereAndAFarClickStartsAgain)
{
    EXPECT_TRUE(Click(kStacked));
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a1")) << "the topmost, innermost widget first";
    EXPECT_EQ(editor->GetSelectedDescriptionId(), IdOf(*Named("a1")));
    const CVlmArray<CVlmGuiWidget*>& candidates = editor->GetPickCandidates();
    // More candidates may follow the dialog, so only the first three are fixed.
    ASSERT_GE(candidates.GetSize(), 3);
    EXPECT_EQ(candidates[0], Live("a1"));
    EXPECT_EQ(candidates[1], Live("a"));
    EXPECT_EQ(candidates[2], dialog);
    for (CVlmGuiWidget* candidate : candidates)
    {
        EXPECT_NE(candidate, Live("hidden"));
        EXPECT_FALSE(IsEditorWidget(candidate)) << "the editor's layer lies over everything";
    }

    Click(kStacked + CVector2f(1.0f, 0.0f));
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a")) << "1 px away is the same spot";
    Click(kStacked + CVector2f(0.5f, 1.0f));
    EXPECT_EQ(editor->GetSelectedWidget(), dialog) << "within the spot of the first click";
    Click(kStacked + CVector2f(2.0f, 0.0f));
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a1")) << "2 px from the spot starts a new list";
    EXPECT_EQ(editor->GetPickIndex(), 0);
}

TEST_F(GuiEditorInput, TheWheelStepsForwardBelowOneAndBackFromOneWrapping)
{
    Click(kStacked);
    // A copy, so that the expected widgets do not depend on what the wheel does to the editor's
    // own list.
    const CVlmArray<CVlmGuiWidget*> candidates = editor->GetPickCandidates();
    ASSERT_GE(candidates.GetSize(), 3);
    EXPECT_TRUE(Wheel(-1));
    EXPECT_EQ(editor->GetSelectedWidget(), candidates[1]);
    // The index goes from 0 to 1 with the first turn, back to 0 here, and from 0 to the last entry
    // with the next turn.
    Wheel(1);
    Wheel(1);
    EXPECT_EQ(editor->GetSelectedWidget(), candidates[candidates.GetSize() - 1]) << "back from 0 wraps";
}

TEST_F(GuiEditorInput, ADestroyedCandidateLeavesTheList)
{
    Click(kStacked);
    const int count = editor->GetPickCandidates().GetSize();
    // Destroys the candidate that is both selected and first. The list closes up to "a", then the
    // dialog, while the index stays at 0, so the next forward step lands on entry 1, the dialog.
    CVlmGuiWidget::Destroy(Live("a1"));
    EXPECT_EQ(editor->GetPickCandidates().GetSize(), count - 1);
    EXPECT_EQ(editor->GetSelectedWidget(), nullptr);
    Wheel(-1);
    EXPECT_EQ(editor->GetSelectedWidget(), editor->GetPickCandidates()[1]);
}

TEST_F(GuiEditorInput, TheFilterConsumesWhatEditingOwnsAndPassesTheRest)
{
    // Only the left button belongs to picking: its press, release and double click are consumed,
    // while moves and the right press go on to others.
    const struct
    {
        const char* what;
        int32_t type;
        int32_t button;
        bool consumed;
    } cases[] = {
        {"move", EVENT_MOUSE_MOVE, 0, false},
        {"right press", EVENT_MOUSE_PRESS, MOUSE_RIGHT, false},
        {"left press", EVENT_MOUSE_PRESS, MOUSE_LEFT, true},
        {"release", EVENT_MOUSE_RELEASE, MOUSE_LEFT, true},
        {"double click", EVENT_MOUSE_DOUBLE_CLICK, MOUSE_LEFT, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mouse(c.type, kStacked, c.button), c.consumed) << c.what;
    // A press read in the frame of its release no longer counts among the held buttons.
    CVlmGuiMouseEvent quick(EVENT_MOUSE_PRESS, kStacked + CVector2f(88.0f, 0.0f), 0, MOUSE_LEFT, 0, nullptr);
    EXPECT_TRUE(Send(quick));
    EXPECT_EQ(editor->GetSelectedWidget(), dialog);
    // A key the editor has no use for passes when pressed, but its release is consumed.
    EXPECT_FALSE(Key(EVENT_KEY_PRESS, 'x'));
    EXPECT_TRUE(Key(EVENT_KEY_RELEASE, 'x'));
    CVlmGuiEvent timer(EVENT_TIMER);
    EXPECT_TRUE(Send(timer));

    // The key-to-scancode map comes with the video subsystem.
    ASSERT_TRUE(StartDummySdlVideo());
    CVlmGuiKeyEvent reserved(EVENT_KEY_PRESS, SDLK_BACKQUOTE, 53, 0);
    // The backquote is neither consumed nor accepted, and the character it types passes as well,
    // so both events of one keystroke get through.
    EXPECT_FALSE(Send(reserved));
    EXPECT_FALSE(reserved.IsAccepted()) << "left for the console";
    CVlmGuiTextInputEvent typed("`");
    EXPECT_FALSE(Send(typed));
}

TEST_F(GuiEditorInput, DeleteRemovesASelectedChildAndIsConsumedEvenOnTheTopLevel)
{
    // The refused case comes first, so the change count of 1 at the end can only come from
    // deleting "b".
    editor->SelectWidget(dialog);
    EXPECT_TRUE(Key(EVENT_KEY_PRESS, SDLK_DELETE));
    EXPECT_EQ(editor->GetChanges().GetSize(), 0) << "a top-level description stays";

    editor->SelectWidget(Live("b"));
    EXPECT_TRUE(Key(EVENT_KEY_PRESS, SDLK_DELETE));
    EXPECT_EQ(Named("b"), nullptr);
    EXPECT_EQ(editor->GetChanges().GetSize(), 1);
}

TEST_F(GuiEditorInput, TreeStepsWrapAmongSiblingsAndAnswerWhetherTheyMoved)
{
    EXPECT_FALSE(editor->SelectNextSibling()) << "nothing selected";
    EXPECT_FALSE(editor->SelectParent());
    EXPECT_FALSE(editor->SelectChild());

    // The siblings stand in file order: a, b, hidden, pct. Starting from the last one exercises
    // the wrap in both directions.
    editor->SelectWidget(Live("pct"));
    EXPECT_TRUE(editor->SelectNextSibling());
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a")) << "past the last child comes the first";
    EXPECT_TRUE(editor->SelectPreviousSibling());
    EXPECT_EQ(editor->GetSelectedWidget(), Live("pct")) << "before the first child comes the last";
    EXPECT_TRUE(editor->SelectPreviousSibling());
    EXPECT_EQ(editor->GetSelectedWidget(), Live("hidden")) << "hidden widgets are not skipped";

    editor->SelectWidget(Live("a"));
    EXPECT_TRUE(editor->SelectChild());
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a1"));
    // With one child there is nowhere to go, so the step answers false instead of wrapping onto
    // itself.
    EXPECT_FALSE(editor->SelectNextSibling()) << "a single child";
    EXPECT_FALSE(editor->SelectChild());
    EXPECT_TRUE(editor->SelectParent());
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a"));
}

TEST_F(GuiEditorInput, TheTreeStepsAnswerTheirShortcutsWhileEnabled)
{
    const auto press = [this](const char* keys)
    {
        const SKeyCombination combination = ParseKeyCombination(keys);
        CVlmGuiKeyEvent event(EVENT_KEY_PRESS, combination.keyCode, 0,
                              MapInputModifiers(combination.modifiers));
        // Cleared first, so that an accepted event afterwards means a shortcut took it.
        event.SetAccepted(false);
        context->GetShortcutManager().HandleKeyPress(editor->GetEditorLayer(), event);
        return event.IsAccepted();
    };
    editor->SelectWidget(Live("a"));
    EXPECT_TRUE(press("ctrl+shift+N"));
    EXPECT_EQ(editor->GetSelectedWidget(), Live("b"));
    press("ctrl+shift+P");
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a"));
    press("ctrl+shift+D");
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a1"));
    press("ctrl+shift+U");
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a"));
    EXPECT_TRUE(press("ctrl+shift+F")) << "the Outliner's filter box takes the focus";

    // Disabling keeps the selection, so the press that follows would move it to "b" if the
    // shortcut were still bound.
    editor->Disable();
    press("ctrl+shift+N");
    EXPECT_EQ(editor->GetSelectedWidget(), Live("a")) << "unbound with the editor";
}

TEST_F(GuiEditorInput, AMiddleDragMovesTheSelectionAndOneUndoPutsItBack)
{
    editor->SelectWidget(Live("a"));
    const float liveX = Live("a")->GetPosition().x;
    // Brings the mouse to the press point with no button held, so the drag starts from a known
    // position.
    Mouse(EVENT_MOUSE_MOVE, {50.0f, 60.0f}, 0);
    EXPECT_FALSE(Mouse(EVENT_MOUSE_PRESS, {50.0f, 60.0f}, MOUSE_MIDDLE));
    // The last move ends at x 60.7, which is 10.7 px from the press. The fraction does not count:
    // the x position goes from 10 to 20 in whole pixels.
    for (int x = 52; x <= 60; x += 2)
        Mouse(EVENT_MOUSE_MOVE, {x + 0.7f, 60.0f}, MOUSE_MIDDLE);
    EXPECT_EQ(PositionOf("a"), Pixels(20.0f, 10.0f));
    EXPECT_EQ(Live("a")->GetPosition().x, liveX + 10.0f) << "the live widget follows the drag";
    EXPECT_EQ(editor->GetChanges().GetSize(), 0) << "nothing recorded before the release";
    // The release turns the whole drag into a single change, which is why one undo is enough.
    Mouse(EVENT_MOUSE_RELEASE, {60.0f, 60.0f}, MOUSE_MIDDLE);
    ASSERT_EQ(editor->GetChanges().GetSize(), 1);
    Mouse(EVENT_MOUSE_MOVE, {70.0f, 60.0f}, 0);
    EXPECT_EQ(PositionOf("a"), Pixels(20.0f, 10.0f)) << "the drag ended at the release";

    editor->Undo();
    EXPECT_EQ(PositionOf("a"), Pixels(10.0f, 10.0f));
}

// Four presses to the right give 150 + 4 = 154, and down then up cancel out at 10. The single
// change recorded at the release spans the whole run, from 150 to 154, not one step.
TEST_F(GuiEditorInput, ArrowPressesMoveAPixelEachAndTheReleaseRecordsOneChange)
{
    editor->SelectWidget(Live("b"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Key(EVENT_KEY_PRESS, SDLK_RIGHT));
    Key(EVENT_KEY_PRESS, SDLK_DOWN);
    Key(EVENT_KEY_PRESS, SDLK_UP);
    EXPECT_EQ(PositionOf("b"), Pixels(154.0f, 10.0f));
    EXPECT_EQ(editor->GetChanges().GetSize(), 0);
    Key(EVENT_KEY_RELEASE, SDLK_RIGHT);
    ASSERT_EQ(editor->GetChanges().GetSize(), 1);
    EXPECT_EQ(*editor->GetChanges()[0].oldValue.Get<Percent2>(), Pixels(150.0f, 10.0f));
    EXPECT_EQ(*editor->GetChanges()[0].newValue.Get<Percent2>(), Pixels(154.0f, 10.0f));
}

TEST_F(GuiEditorInput, APercentPositionIsNotMoved)
{
    editor->SelectWidget(Live("pct"));
    const Percent2 before = PositionOf("pct");
    // Makes sure that the fixture's 50% was read as a percentage; a default value would let the
    // comparisons below pass without testing anything.
    ASSERT_TRUE(before.percent[0]);
    Mouse(EVENT_MOUSE_MOVE, {50.0f, 60.0f}, 0);
    Mouse(EVENT_MOUSE_PRESS, {50.0f, 60.0f}, MOUSE_MIDDLE);
    Mouse(EVENT_MOUSE_MOVE, {60.0f, 60.0f}, MOUSE_MIDDLE);
    Mouse(EVENT_MOUSE_RELEASE, {60.0f, 60.0f}, MOUSE_MIDDLE);
    Key(EVENT_KEY_PRESS, SDLK_LEFT);
    Key(EVENT_KEY_RELEASE, SDLK_LEFT);
    EXPECT_EQ(PositionOf("pct"), before);
    EXPECT_EQ(editor->GetChanges().GetSize(), 0);
}
} // namespace
