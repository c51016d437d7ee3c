// The edit box and the text box: keys, typed and pasted text, the caret, focus and text input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

using namespace VlmGui;

namespace
{

// Real edit boxes and text boxes get key, text and focus events through the GUI context, and the
// tests read back raw text, caret, selection, scroll and drawn quads. MakeBox builds a box and
// adds a callback that writes "changed" into calls; Key and Type send input to it, and Take
// empties calls so that a later check sees only what came after. Clipboard contents and the start
// and stop of text input end up in services, which SetUp hands to the context before a test makes
// its box.
constexpr int32_t kCtrl = MODIFIER_CTRL;

// Refuses every candidate holding an "x".
class CNoXValidator : public CVlmGuiValidator
{
public:
    bool Validate(const CString& text, bool) override { return text.find('x') == CString::npos; }
};

class GuiEditbox : public TextWidgetFixture
{
protected:
    void SetUp() override
    {
        TextWidgetFixture::SetUp();
        context->SetTextServices(&services);
    }

    template <typename T = CVlmGuiEditbox, typename TLook = CVlmGuiGfxTypeEditbox>
    T* MakeBox(const char* text, CVector2f size = {200.0f, 40.0f})
    {
        T* box = new T(context);
        box->SetParent(context->GetDefaultLayer());
        box->Resize(size, kGuiAnchorTopLeft, false, false);
        box->SetGfxType(new TLook(box));
        box->SetProperty(GuiProperty("font", CString("box")));
        box->SetText(CString(text));
        // Added after the first SetText, so the starting text leaves no "changed" entry in calls.
        box->GetTextChangedCallbacks().Add(this, [this](CVlmGuiWidget*) { calls.push_back("changed"); });
        return box;
    }

    // Whether the box took the key.
    bool Key(CVlmGuiWidget* box, int32_t keyCode, int32_t modifiers = 0)
    {
        CVlmGuiKeyEvent event(EVENT_KEY_PRESS, keyCode, 0, modifiers);
        context->SendEventToWidget(box, event);
        // The event comes back marked by the widget, so a false result means the key was left for
        // someone else.
        return event.IsAccepted();
    }

    void Type(CVlmGuiWidget* box, const char* text)
    {
        CVlmGuiTextInputEvent event{CString(text)};
        context->SendEventToWidget(box, event);
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // The swap leaves calls empty, so a second Take without an edit in between returns
        // nothing.
        taken.swap(calls);
        return taken;
    }

    CRecordingTextServices services;
    std::vector<std::string> calls;
};

} // namespace

TEST_F(GuiEditbox, TypingAndPastingRespectTheCharacterLimit)
{
    CVlmGuiEditbox* box = MakeBox("abcde");
    box->SetMaxCharacters(5);
    box->SetCursorPosition(5);
    Take();
    // The field is full at five of five characters: the text and the caret stay as they are, and
    // no "changed" callback runs.
    Type(box, "x");
    EXPECT_EQ(box->GetRawText(), "abcde");
    EXPECT_EQ(box->GetCursorPosition(), 5);
    EXPECT_TRUE(Take().empty());

    // Line feeds stay, carriage returns go, even in a single-line field.
    box->SetText(CString("ab"));
    // Without carriage returns the clipboard is "c\nde\nf", six characters. "ab" leaves room for
    // three, so "c\nd" goes in and the caret ends at 5.
    services.clipboard = "c\r\nde\r\nf";
    EXPECT_TRUE(Key(box, 'v', kCtrl));
    EXPECT_EQ(box->GetRawText(), "abc\nd");
    EXPECT_EQ(box->GetCursorPosition(), 5);

    // Characters, not bytes, are counted.
    box->SetText(CString(""));
    // Six characters of two bytes each. Five of them are kept, which is ten bytes; a limit on
    // bytes would cut through the third character.
    Type(box, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc");
    EXPECT_EQ(box->GetRawText(), "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6");
}

TEST_F(GuiEditbox, APasswordShowsStarsAndNeverLeavesTheField)
{
    CVlmGuiEditbox* box = MakeBox("");
    box->SetProperty(GuiProperty("password", true));
    std::vector<std::string> edited;
    box->GetEditedCallbacks().Add(this, [&](CVlmGuiWidget* widget)
                                  { edited.push_back(static_cast<CVlmGuiTextWidget*>(widget)->GetText()); });
    // Eight characters in nine bytes give eight stars. GetText returns the masked form, also
    // inside the edited callback, and only GetRawText gives the real one.
    Type(box, "p\xc3\xa4sswort");
    EXPECT_EQ(box->GetText(), "********");
    EXPECT_EQ(box->GetRawText(), "p\xc3\xa4sswort");
    EXPECT_EQ(edited, (std::vector<std::string>{"********"}));

    box->SelectAll();
    // Cut is not accepted and removes nothing. Copy is accepted, yet it writes nothing to the
    // clipboard.
    EXPECT_FALSE(Key(box, 'x', kCtrl));
    EXPECT_TRUE(Key(box, 'c', kCtrl));
    EXPECT_EQ(services.clipboardWrites, 0);
    EXPECT_EQ(box->GetRawText(), "p\xc3\xa4sswort");
}

TEST_F(GuiEditbox, ReturnInASingleLineFieldFinishesThenSelectsAll)
{
    CVlmGuiEditbox* box = MakeBox("hello");
    box->SetCursorPosition(2);
    box->GetEditingFinishedCallbacks().Add(this, [this](CVlmGuiWidget*) { calls.push_back("finished"); });
    box->GetReturnCallbacks().Add(this, [this](CVlmGuiWidget*) { calls.push_back("return"); });
    Take();
    EXPECT_TRUE(Key(box, 13));
    // The finished callback runs before the return callback, and there is no "changed" because
    // Return did not edit the text.
    EXPECT_EQ(Take(), (std::vector<std::string>{"finished", "return"}));
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionLength(), 5);
    EXPECT_EQ(box->GetCursorPosition(), 5);

    box->SetProperty(GuiProperty("multiline", true));
    // The caret is already at 5, so this call leaves the selection of all five characters in
    // place. The line feed then replaces "hello" instead of following it.
    box->SetCursorPosition(5);
    EXPECT_TRUE(Key(box, 13));
    EXPECT_EQ(box->GetRawText(), "\n");
}

TEST_F(GuiEditbox, EditsThatChangeNothingRunNoCallbacks)
{
    CVlmGuiEditbox* box = MakeBox("abc");
    box->SetCursorPosition(0);
    Take();
    // Backspace at position 0 has nothing to remove but is still accepted. Setting the text it
    // already has is no change either.
    EXPECT_TRUE(Key(box, 8));
    box->SetText(CString("abc"));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(box->GetRawText(), "abc");

    // Delete takes the character behind the caret, so "abc" becomes "bc"; backspace at 2 takes the
    // one before it and leaves "b".
    EXPECT_TRUE(Key(box, 127));
    EXPECT_EQ(box->GetRawText(), "bc");
    box->SetCursorPosition(2);
    EXPECT_TRUE(Key(box, 8));
    EXPECT_EQ(box->GetRawText(), "b");
    // Keys the edit box does not use reach its parent.
    EXPECT_FALSE(Key(box, 0x4000003A));
}

TEST_F(GuiEditbox, TabIsTextOnlyWhenTheFieldAcceptsTabs)
{
    CVlmGuiEditbox* box = MakeBox("");
    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    Key(box, 9);
    EXPECT_EQ(box->GetRawText(), "");
    // Focus is set again so that the second half does not depend on where the first Tab left it.
    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    box->SetProperty(GuiProperty("accept_tabs", true));
    EXPECT_TRUE(Key(box, 9));
    EXPECT_EQ(box->GetRawText(), "\t");
}

TEST_F(GuiEditbox, TheScrollFollowsTheCursorAndResetsAtTheStart)
{
    CVlmGuiEditbox* box = MakeBox("", {40.0f, 40.0f});
    Type(box, "abcdefghijklmnop");
    Draw(box);
    // Typing has already put the caret at 16. Going to 15 first makes the next call a real move,
    // which has to scroll the text left in a box 40 wide.
    box->SetCursorPosition(15);
    box->SetCursorPosition(16);
    EXPECT_LT(box->GetScrollOffset().x, 0.0f);
    box->SetCursorPosition(0);
    EXPECT_EQ(box->GetScrollOffset(), CVector2f(0.0f, 0.0f));
}

TEST_F(GuiEditbox, ARejectedEditOverASelectionKeepsTextAndSelection)
{
    CVlmGuiEditbox* box = MakeBox("hello");
    box->SetValidator(new CNoXValidator);
    // The selection covers "ell". Typing "x" would give "hxo", which the validator refuses, so the
    // selected letters must not be gone by then; "y" gives "hyo" with the caret behind it.
    box->SetSelection(1, 3);
    Take();
    Type(box, "x");
    EXPECT_EQ(box->GetRawText(), "hello");
    EXPECT_EQ(box->GetSelectionStart(), 1);
    EXPECT_EQ(box->GetSelectionLength(), 3);
    EXPECT_TRUE(Take().empty());
    Type(box, "y");
    EXPECT_EQ(box->GetRawText(), "hyo");
    EXPECT_EQ(box->GetCursorPosition(), 2);
}

TEST_F(GuiEditbox, FocusStartsTextInputAtTheScaledRectangleAndTheBlink)
{
    CVlmGuiWidget* parent = new CVlmGuiWidget(context);
    parent->SetParent(context->GetDefaultLayer());
    parent->SetScale(2.0f);
    CVlmGuiEditbox* box = MakeBox("");
    box->SetParent(parent);
    box->Resize({100.5f, 30.0f}, kGuiAnchorTopLeft, false, false);
    box->Move({10.6f, 20.4f});
    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    // The parent's scale of 2 applies to position and size: 10.6 becomes 21.2, 20.4 becomes 40.8,
    // and 100.5 by 30 becomes 201 by 60. Fractions are cut off, not rounded, hence 21 and 40.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"start 21 40 201 60"}));
    EXPECT_TRUE(box->IsCaretVisible());
    EXPECT_EQ(context->GetTimerCount(), 1);

    const double now = context->GetClockTime();
    // The times are absolute clock values. The caret is hidden after one second and shown again
    // after two.
    context->UpdateTimersAt(now + 1.0);
    EXPECT_FALSE(box->IsCaretVisible());
    context->UpdateTimersAt(now + 2.0);
    EXPECT_TRUE(box->IsCaretVisible());

    context->SetFocus(nullptr, 0, FOCUS_MOUSE);
    EXPECT_EQ(services.calls.back(), "stop");
    EXPECT_FALSE(box->IsCaretVisible());
    EXPECT_EQ(context->GetTimerCount(), 0);

    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    // Destroying a box that still has the focus must end its blink timer too, or the timer would
    // go on for a widget that is gone.
    CVlmGuiWidget::Destroy(box);
    context->ProcessDeferredDeletions();
    EXPECT_EQ(context->GetTimerCount(), 0);
}

TEST_F(GuiEditbox, TheCaretIsOnePixelInTheCursorColour)
{
    CVlmGuiEditbox* box = MakeBox("abc", {100.0f, 30.0f});
    const CColor red = {1.0f, 0.0f, 0.0f, 1.0f};
    box->GetGfxType()->SetProperty(GuiProperty("cursorcolor", red));
    Draw(box);
    EXPECT_TRUE(drawer->quads.empty());

    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    box->SetCursorPosition(3);
    // The empty text is tried as well, since the caret needs a height even with no characters to
    // take it from.
    for (const char* text : {"abc", ""})
    {
        box->SetText(CString(text));
        drawer->quads.clear();
        Draw(box);
        ASSERT_EQ(drawer->quads.size(), 1u) << text;
        const CRecordingDrawer::SQuad& caret = drawer->quads[0];
        EXPECT_EQ(caret.rect.width, 1.0f);
        EXPECT_GT(caret.rect.height, 0.0f);
        // The box is 100 wide and the caret 1, so 99 is the last place where it still fits inside.
        EXPECT_LE(caret.rect.x, 99.0f);
        EXPECT_EQ(caret.color, red);
    }
}

TEST_F(GuiEditbox, ABlinkAsksToRedrawOnlyWhereTheCaretWasPlaced)
{
    // Fixes the size of the whole frame, which the last check compares with.
    context->SetScreenSize({800.0f, 600.0f});
    CVlmGuiEditbox* box = MakeBox("abc", {100.0f, 30.0f});
    context->SetFocus(box, kGuiFocusPolicyClick, FOCUS_MOUSE);
    box->SetCursorPosition(3);
    Draw(box);
    ASSERT_EQ(drawer->quads.size(), 1u);
    const SVlmGuiRect caret = drawer->quads[0].rect;
    const double now = context->GetClockTime();
    // Both phases: the hidden one was placed too, at the same spot.
    for (int step = 1; step <= 2; ++step)
    {
        // Drops requests that are already pending, so the next one comes from the blink alone.
        context->TakeRedrawRequest();
        context->UpdateTimersAt(now + step);
        SVlmGuiRect area;
        ASSERT_TRUE(context->TakeRedrawRequest(&area)) << step;
        EXPECT_LE(area.x, caret.x) << step;
        EXPECT_LE(area.y, caret.y) << step;
        EXPECT_GE(area.x + area.width, caret.x + caret.width) << step;
        EXPECT_GE(area.y + area.height, caret.y + caret.height) << step;
        // The area must hold the caret but may be at most 4 larger each way. Without this limit a
        // request for the whole frame would pass too.
        EXPECT_LE(area.width, caret.width + 4.0f) << step;
        EXPECT_LE(area.height, caret.height + 4.0f) << step;
        drawer->quads.clear();
        Draw(box);
        EXPECT_EQ(drawer->quads.size(), step == 1 ? 0u : 1u) << step;
    }
    // Moving the caret is no blink: it asks for the whole frame.
    box->SetText(CString("abcdef"));
    box->SetCursorPosition(6);
    SVlmGuiRect area;
    ASSERT_TRUE(context->TakeRedrawRequest(&area));
    EXPECT_EQ(area, (SVlmGuiRect{0.0f, 0.0f, 800.0f, 600.0f}));
}

TEST_F(GuiEditbox, ATextBoxOnlyNavigatesAndCopies)
{
    CVlmGuiTextbox* box = MakeBox<CVlmGuiTextbox, CVlmGuiGfxTypeTextbox>("read only");
    // The editing keys are not accepted in a text box, while selecting and copying still work.
    for (int32_t key : {8, 127, 13})
        EXPECT_FALSE(Key(box, key)) << key;
    box->SetSelection(0, 4);
    EXPECT_TRUE(Key(box, 'c', kCtrl));
    EXPECT_EQ(services.clipboard, "read");
    EXPECT_EQ(box->GetText(), "read only");
}
