/*
 * Turns keys, typed text and clipboard text into edits of the stored text, and draws the result
 * with a scrolled view and a blinking caret. Each edit builds a candidate string, asks the
 * validator, and then goes through ApplyText, which limits the length, refreshes the masked text
 * and runs the callbacks. Positions and counts are in code points and are turned into byte offsets
 * only where a string is cut. Moving the cursor scrolls the view, which needs an up-to-date
 * layout. The drawing class reports where it put the caret, so that a blink can redraw just that
 * area.
 */
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"

namespace
{

constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyDelete = 127;
constexpr int32_t kKeyKeypadEnter = 0x40000058;

// The text without the code points [start, start + count).
CString WithoutRange(const CString& text, int32_t start, int32_t count)
{
    // Offsets are counted in code points, and one may take several bytes: removing one at 1 from
    // "aéb", with é as two bytes, cuts bytes 1 to 3 and leaves "ab".
    const int32_t from = GetCodePointByteOffset(text, start);
    const int32_t to = GetCodePointByteOffset(text, start + count);
    CString result = text.substr(0, from);
    result += text.substr(to);
    return result;
}

// Runs the statement with the widget's GetText() as its argument.
void AddStatement(CVlmGuiTextWidget::TextCallbacks& list, CVlmGuiTextWidget* owner,
                  const SVlmDataStatement& statement)
{
    // The statement is captured by value, as the callback outlives the description it came from.
    list.Add(owner,
             [statement](CVlmGuiWidget* widget)
             {
                 CVlmDataValue argument;
                 argument.Set(static_cast<CVlmGuiTextWidget*>(widget)->GetText());
                 RunGuiCallback(widget, argument, statement);
             });
}

} // namespace

CString TakeCodePoints(const CString& text, uint32_t count)
{
    if (static_cast<uint32_t>(CountCodePoints(text)) <= count)
        return text;
    // The cast to a signed number happens only when the count is smaller than the text's length,
    // so a huge limit never reaches it. Taking 2 from "héllo" gives "hé".
    return text.substr(0, GetCodePointByteOffset(text, static_cast<int32_t>(count)));
}

// ---- CVlmGuiEditbox

CVlmGuiEditbox::CVlmGuiEditbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiTextWidget(context, debugData)
{
    SetFocusPolicy(kGuiFocusPolicyClick);
    SetClipsChildren(true);
    // A click must reach the field to focus it.
    SetTransparent(false);
    // Typed and pasted text shows as typed; its markup runs nothing.
    SetMarkupEnabled(false);
}

CVlmGuiEditbox::~CVlmGuiEditbox()
{
    // The timer was started with this widget as its receiver, so it must not outlive it.
    m_blinkTimer.Stop();
}

const CString& CVlmGuiEditbox::GetText() const
{
    // Display and callbacks get the stars of a password field, while the editing code works on
    // GetRawText. Both have the same number of code points, so cursor positions fit either one.
    return m_password ? m_maskedText : GetRawText();
}

void CVlmGuiEditbox::ApplyText(const CString& text, bool fromUser)
{
    // Cut to the limit before the comparison, so text that differs only beyond the limit counts as
    // unchanged and runs no callbacks.
    const CString copy = TakeCodePoints(text, GetMaxCharacters());
    const bool changed = copy != GetRawText();
    if (changed)
    {
        // The selection's indices belong to the old text and are dropped before it is replaced.
        SetSelection(0, 0);
        StoreText(copy);
    }
    // Before the callbacks, which read GetText() and lay it out.
    m_maskedText.assign(static_cast<size_t>(CountCodePoints(GetRawText())), '*');
    if (changed)
    {
        GetTextChangedCallbacks().Invoke(this);
        // A user's edit also runs the edited callbacks and leaves the cursor to the caller, who
        // knows where the edit took place. Text set by the program puts the cursor at its end.
        if (fromUser)
            m_editedCallbacks.Invoke(this);
        else
            SetCursorPosition(CountCodePoints(copy));
        if (IsAutoresize())
            UpdateTextLayout(GetMinimumSize(), GetMaximumSize());
    }
}

bool CVlmGuiEditbox::Accepts(const CString& candidate)
{
    CVlmGuiValidator* validator = GetValidator();
    // Without a validator every text is accepted.
    return !validator || validator->Validate(candidate, true);
}

void CVlmGuiEditbox::ApplyEdit(const CString& text, int32_t cursor)
{
    ApplyText(text, true);
    // The layout must match the new text before the cursor moves, because ScrollToCursor measures
    // the character at the new position.
    if (CVlmGuiGfxTypeTextWidget* look = GetTextGfxType())
        look->UpdateLayout(GetText(), GetSize());
    SetCursorPosition(cursor);
}

void CVlmGuiEditbox::InsertText(const CString& text)
{
    int32_t first = 0;
    int32_t count = 0;
    // A selection is replaced by the insertion. With "hello", first 1 and count 3, inserting "a"
    // gives the remaining "ho", the candidate "hao" and the cursor at 2.
    GetSelectionRange(first, count);
    const CString remaining = count > 0 ? WithoutRange(GetRawText(), first, count) : GetRawText();
    const int32_t cursor = count > 0 ? first : GetCursorPosition();
    // Computed in 64 bits, as the unsigned limit may exceed the signed range and the difference
    // may be negative. With a limit of 10 and 8 code points remaining, a paste of 5 is cut to its
    // first 2.
    const int64_t room = std::max<int64_t>(0, int64_t(GetMaxCharacters()) - CountCodePoints(remaining));
    const CString inserted = TakeCodePoints(text, static_cast<uint32_t>(std::min<int64_t>(room, UINT32_MAX)));
    const int32_t advance = CountCodePoints(inserted);
    CString candidate = remaining;
    candidate.insert(static_cast<size_t>(GetCodePointByteOffset(remaining, cursor)), inserted);
    // The validator judges the final text, so a rejected edit leaves text and selection alone.
    if (!Accepts(candidate))
        return;
    // The replacement is applied in two steps, so the text callbacks see the text without the
    // selection first and then the final text.
    if (count > 0)
    {
        ApplyText(remaining, true);
        SetCursorPosition(first);
    }
    ApplyEdit(candidate, cursor + advance);
}

void CVlmGuiEditbox::DeleteRange(int32_t start, int32_t count)
{
    const CString candidate = WithoutRange(GetRawText(), start, count);
    // Deleting is validated like inserting; a refusal leaves text and cursor as they were.
    if (!Accepts(candidate))
        return;
    ApplyText(candidate, true);
    // The cursor ends where the removed range began, whichever side of it the cursor was on
    // before.
    SetCursorPosition(start);
}

void CVlmGuiEditbox::DeleteSelection()
{
    int32_t first = 0;
    int32_t count = 0;
    GetSelectionRange(first, count);
    if (count > 0)
        DeleteRange(first, count);
}

void CVlmGuiEditbox::FinishEditing()
{
    // With a validator the finished text is set once more through SetText. It is passed as a copy
    // and not as a reference to the stored string that the call may replace.
    if (GetValidator())
        SetText(CString(GetRawText()));
    m_editingFinishedCallbacks.Invoke(this);
}

void CVlmGuiEditbox::SetCursorPosition(int32_t index)
{
    const int32_t before = GetCursorPosition();
    CVlmGuiTextWidget::SetCursorPosition(index);
    // Compares what the base class really stored, so a call that leaves the cursor in place does
    // not move the view.
    if (GetCursorPosition() != before)
        ScrollToCursor();
}

void CVlmGuiEditbox::ScrollToCursor()
{
    CVector2f caret;
    int32_t line = 0;
    if (!GetCharacterRect(GetCursorPosition(), caret, line))
        return;
    // At the very start the view goes back to its origin, so the text shows with its normal
    // margin.
    if (GetCursorPosition() == 0)
    {
        m_scrollOffset = {0.0f, 0.0f};
        return;
    }
    const float* margins = GetMargins();
    const CVector2f& size = GetSize();
    const float oldX = m_scrollOffset.x;
    // The offset is added to text positions, so it is negative once the text has moved left. With
    // caret x 10, offset -24 and left margin 4, the caret lies 18 too far left; the offset becomes
    // -6 and the caret stands at 4.
    if (caret.x + oldX - margins[0] < 0.0f)
        m_scrollOffset.x = margins[0] - caret.x;
    // With width 100, right margin 4, offset 0 and caret x 120 this gives -24, which brings the
    // caret back to 96, just inside the margin.
    const float overRight = size.x - margins[1] - oldX - caret.x;
    if (overRight < 0.0f)
        m_scrollOffset.x += overRight;
    if (!IsMultiline())
        return;
    if (line == 0)
    {
        m_scrollOffset.y = 0.0f;
        return;
    }
    SVlmGuiRect lineRect;
    CVlmGuiGfxTypeTextWidget* look = GetTextGfxType();
    if (!look || !look->GetLineRect(line, lineRect))
        return;
    const float oldY = m_scrollOffset.y;
    if (caret.y + oldY - margins[2] < 0.0f)
        m_scrollOffset.y = margins[2] - caret.y;
    // The line's height is included so that the whole line comes into view and not just its top
    // edge.
    const float overBottom = size.y - margins[3] - oldY - caret.y - lineRect.height;
    if (overBottom < 0.0f)
        m_scrollOffset.y += overBottom;
}

bool CVlmGuiEditbox::GetCharacterIndexAt(const CVector2f& point, int32_t& index)
{
    // Passing the scroll offset makes a click pick the character seen under the pointer and not
    // the one that stood there before scrolling.
    return FindCharacterIndexAt(point, index, m_scrollOffset);
}

bool CVlmGuiEditbox::HandleEvent(CVlmGuiEvent& event)
{
    // Tested ahead of the base class, so that a tab becomes text here instead of reaching the
    // general key handling.
    if (m_acceptTabs && IsFocused() && event.GetType() == VlmGui::EVENT_KEY_PRESS &&
        static_cast<CVlmGuiKeyEvent&>(event).keyCode == kKeyTab)
    {
        InsertText(CString("\t"));
        RestartBlink();
        event.Accept();
        return true;
    }
    return CVlmGuiTextWidget::HandleEvent(event);
}

bool CVlmGuiEditbox::SetProperty(const SVlmGuiProperty& property)
{
    static const int kPassword = LookupToken("password");
    static const int kCursor = LookupToken("cursor");
    static const int kAcceptTabs = LookupToken("accept_tabs");
    if (property.tokenId == kPassword)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_password = on; });
    if (property.tokenId == kAcceptTabs)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_acceptTabs = on; });
    if (property.tokenId == kCursor)
        return ApplyGuiPropertyValue<CString>(property,
                                              [this](const CString& name)
                                              {
                                                  CVlmGuiWidget* child = FindChild(name);
                                                  if (!child)
                                                      VLM_LOG_ERROR(
                                                          "Edit box '%s' has no child '%s' for its cursor",
                                                          GetName().c_str(), name.c_str());
                                                  // An unknown name passes null, which brings back the
                                                  // drawn caret. The child must already exist when
                                                  // this property is applied.
                                                  SetCaretWidget(child);
                                              });
    return CVlmGuiTextWidget::SetProperty(property);
}

bool CVlmGuiEditbox::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int kEdited = LookupToken("ontextedited");
    static const int kReturn = LookupToken("onreturnpressed");
    static const int kFinished = LookupToken("oneditingfinished");
    // An unknown token gives null and is left to the base class.
    TextCallbacks* list = callback.tokenId == kEdited     ? &m_editedCallbacks
                          : callback.tokenId == kReturn   ? &m_returnCallbacks
                          : callback.tokenId == kFinished ? &m_editingFinishedCallbacks
                                                          : nullptr;
    if (list)
    {
        AddStatement(*list, this, callback.statement);
        return true;
    }
    return CVlmGuiTextWidget::SetCallbackProperty(callback);
}

void CVlmGuiEditbox::SetCaretWidget(CVlmGuiWidget* widget)
{
    m_caretWidget = widget;
    if (widget)
    {
        widget->SetParent(this);
        // Clicks on the caret reach the edit box.
        widget->SetTransparent(true);
        // Clears the pointer when the child goes, as the blink timer and focus changes would
        // otherwise still use it.
        widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_caretWidget = nullptr; });
    }
    // Starts hidden; gaining focus or typing shows the caret again.
    StopBlink();
}

void CVlmGuiEditbox::RestartBlink()
{
    // Called after every accepted key and text input: the period starts anew with the caret shown,
    // so it stays visible during steady typing.
    m_blinkTimer.Start(kBlinkMilliseconds, this, true);
    if (m_caretWidget)
        m_caretWidget->SetVisible(true);
    m_caretVisible = true;
}

void CVlmGuiEditbox::StopBlink()
{
    m_blinkTimer.Stop();
    if (m_caretWidget)
        m_caretWidget->SetVisible(false);
    m_caretVisible = false;
}

void CVlmGuiEditbox::OnTimer(CVlmGuiTimerEvent&)
{
    if (m_caretWidget)
        m_caretWidget->SetVisible(!m_caretWidget->IsVisible());
    m_caretVisible = !m_caretVisible;
    // Anything else that moves the caret asks for a whole frame itself, so a blink changes only the
    // pixels where the look last placed it; a caret widget may be anything and redraws everything.
    if (m_caretWidget || !m_caretAreaKnown)
        GetContext()->RequestRedraw();
    else
        GetContext()->RequestRedraw(m_caretArea);
}

void CVlmGuiEditbox::SetCaretArea(const SVlmGuiRect* area)
{
    // Null means the last drawing placed no caret, which makes OnTimer ask for a whole redraw.
    m_caretAreaKnown = area != nullptr;
    if (area)
        m_caretArea = *area;
}

void CVlmGuiEditbox::OnFocusIn(CVlmGuiFocusEvent& event)
{
    CVlmGuiTextWidget::OnFocusIn(event);
    RestartBlink();
    // The text services get the field's rectangle in root coordinates and with its accumulated
    // scale, cut to whole numbers.
    const CVector2f position = MapToGlobal({0.0f, 0.0f});
    const CVector2f size = GetSize() * GetAccumulatedScale();
    GetContext()->GetTextServices().StartTextInput(static_cast<int>(position.x), static_cast<int>(position.y),
                                                   static_cast<int>(size.x), static_cast<int>(size.y));
}

void CVlmGuiEditbox::OnFocusOut(CVlmGuiFocusEvent& event)
{
    CVlmGuiTextWidget::OnFocusOut(event);
    StopBlink();
    // Losing the focus ends the edit just as Return does, so the finished callbacks run here too.
    FinishEditing();
    SetSelection(0, 0);
    GetContext()->GetTextServices().StopTextInput();
}

void CVlmGuiEditbox::Copy()
{
    // Without a selection the clipboard keeps its content; a password is never copied.
    if (GetSelectionLength() != 0 && !m_password)
        GetContext()->GetTextServices().SetClipboardText(GetSelectedText());
}

void CVlmGuiEditbox::OnKeyPress(CVlmGuiKeyEvent& event)
{
    const bool ctrl = event.modifiers & VlmGui::MODIFIER_CTRL;
    bool accepted = true;
    // A navigation key is fully handled by this call, so the branch is empty and the key counts as
    // accepted.
    if (HandleNavigationKey(event))
    {
    }
    else
    {
        switch (event.keyCode)
        {
        case kKeyBackspace:
            if (GetSelectionLength() != 0)
                DeleteSelection();
            else if (GetCursorPosition() > 0)
                DeleteRange(GetCursorPosition() - 1, 1);
            // Also drops the selection when the validator has refused the deletion.
            SetSelection(0, 0);
            break;
        case kKeyDelete:
            if (GetSelectionLength() != 0)
                DeleteSelection();
            else if (GetCursorPosition() < CountCodePoints(GetRawText()))
                DeleteRange(GetCursorPosition(), 1);
            SetSelection(0, 0);
            break;
        // Without Ctrl the letter is accepted here but inserts nothing; typed characters come in
        // through OnTextInput.
        case 'c':
            if (ctrl)
                Copy();
            break;
        case 'v':
            if (ctrl)
            {
                CString text = GetContext()->GetTextServices().GetClipboardText();
                // Line ends become a single newline: "a\r\nb" is inserted as "a\nb".
                text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
                // Inserting an empty string would still remove the selection, so an empty
                // clipboard is skipped.
                if (!text.empty())
                    InsertText(text);
            }
            break;
        case 'x':
            // A password never leaves the field, and the key is left to the parent.
            if (m_password)
                accepted = false;
            else if (ctrl && GetSelectionLength() != 0)
            {
                Copy();
                DeleteSelection();
            }
            break;
        case kKeyReturn:
        case kKeyKeypadEnter:
            if (IsMultiline())
                InsertText(CString("\n"));
            else
            {
                // On a single line Return finishes the edit and selects the whole text first, so
                // the return callbacks find the final text.
                FinishEditing();
                SelectAll();
                SetCursorPosition(CountCodePoints(GetRawText()));
                m_returnCallbacks.Invoke(this);
            }
            break;
        default:
            accepted = false;
            break;
        }
    }
    if (!accepted)
    {
        // A key not used here is left to others and does not restart the blinking.
        event.Ignore();
        return;
    }
    event.Accept();
    RestartBlink();
}

void CVlmGuiEditbox::OnTextInput(CVlmGuiTextInputEvent& event)
{
    // Consumed even if the validator or the length limit let nothing through, so refused
    // characters go nowhere else.
    InsertText(event.text);
    RestartBlink();
    event.Accept();
}

// ---- CVlmGuiGfxTypeEditbox

bool CVlmGuiGfxTypeEditbox::SetProperty(const SVlmGuiProperty& property)
{
    static const int kCursorColor = LookupToken("cursorcolor");
    static const int kSnapToPixels = LookupToken("snap_to_pixels");
    if (property.tokenId == kCursorColor)
        return ApplyGuiPropertyValue<CColor>(property, [this](const CColor& color) { m_caretColor = color; });
    // The value is stored here and the property then still goes on to the base class, unlike the
    // caret color above.
    if (property.tokenId == kSnapToPixels)
        if (const bool* on = property.value.Get<bool>())
            m_snapToPixels = *on;
    return CVlmGuiGfxTypeTextWidget::SetProperty(property);
}

void CVlmGuiGfxTypeEditbox::Draw(const SVlmGuiRect& rect)
{
    auto* editbox = dynamic_cast<CVlmGuiEditbox*>(GetTypedWidget());
    // Text on any other kind of widget is drawn unscrolled and gets no caret.
    DrawAt(rect, editbox ? editbox->GetScrollOffset() : CVector2f(0.0f, 0.0f));
    if (!editbox)
        return;
    // A blinking caret is placed also in its hidden phase: the next blink redraws only that place.
    SVlmGuiRect caret;
    const bool placed = (editbox->IsCaretVisible() || editbox->GetBlinkTimer().IsActive()) &&
                        PlaceCaret(*editbox, rect, caret);
    if (placed)
    {
        // One pixel around it takes in every pixel a fractional position touches.
        const SVlmGuiRect area = {std::floor(caret.x) - 1.0f, std::floor(caret.y) - 1.0f,
                                  std::ceil(caret.width) + 3.0f, std::ceil(caret.height) + 3.0f};
        // For a caret at x 10.5 and one wide, the area runs from 9 to 13. OnTimer uses it until
        // the next drawing.
        editbox->SetCaretArea(&area);
    }
    else
        editbox->SetCaretArea(nullptr);
    CVlmGuiDrawer* drawer = editbox->GetContext()->GetDrawer();
    if (placed && editbox->IsCaretVisible() && drawer)
        drawer->DrawTexturedRect(drawer->GetDefaultEffect(), caret, CVector4f(0.0f, 0.0f, 1.0f, 1.0f),
                                 m_caretColor, 0);
}

bool CVlmGuiGfxTypeEditbox::PlaceCaret(CVlmGuiEditbox& editbox, const SVlmGuiRect& rect, SVlmGuiRect& caret)
{
    const CVector2f& size = editbox.GetSize();
    const bool empty = editbox.GetRawText().empty();
    // An empty text has no character to stand at: a one-letter text gives the place and height.
    if (empty)
    {
        GetLayout().dirty = 1;
        UpdateLayout(CString("a"), size);
    }
    CVector2f position;
    int32_t line = 0;
    SVlmGuiRect lineRect;
    // The first call finds the line that the second one measures, so their order matters.
    const bool found = GetCharacterRect(empty ? 0 : editbox.GetCursorPosition(), position, line) &&
                       GetLineRect(line, lineRect);
    if (empty)
    {
        // The empty layout is put back before any return, so the letter used for measuring is
        // never drawn.
        GetLayout().dirty = 1;
        UpdateLayout(CString(), size);
    }
    if (!found)
        return false;
    const CVector2f& offset = editbox.GetScrollOffset();
    // Keeps a caret of width 1 inside the right edge: in a field 100 wide it starts at 99 at most.
    float x = std::min(offset.x + position.x, size.x - 1.0f);
    float y = offset.y + lineRect.y;
    float height = lineRect.height;
    // Converts from the widget's own size to the drawn rectangle: x 50 of 100, in a rectangle at
    // 10 and 200 wide, becomes 110. A zero size would divide by zero, so such a field gets a caret
    // of no height at its corner.
    if (size.x != 0.0f && size.y != 0.0f)
    {
        x = rect.x + x * rect.width / size.x;
        y = rect.y + y * rect.height / size.y;
        height = height * rect.height / size.y;
    }
    else
    {
        x = rect.x;
        y = rect.y;
        height = 0.0f;
    }
    // Rounded after scaling, since only the final position can be matched to whole pixels.
    if (m_snapToPixels)
    {
        x = std::round(x);
        y = std::round(y);
    }
    // The width is one unit of the drawn rectangle and does not grow with the scale, while the
    // height does.
    caret = {x, y, (x + 1.0f) - x, height};
    return true;
}
