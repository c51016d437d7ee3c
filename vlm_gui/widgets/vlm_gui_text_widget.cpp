// The text widget base: text, cursor, selection, mouse, links, tooltips and cursor moves.
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

#include <algorithm>
#include <cstdio>

#include "vlm_core/convert_utf.h"
#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/text/vlm_gui_localized_text.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// SDL2 key codes as key events carry them.
constexpr int32_t kKeyA = 'a';
// Keys without a character carry their SDL scancode with bit 30 set: Home is scancode 0x4A, so its
// code is 0x4000004A.
constexpr int32_t kKeyHome = 0x4000004A;
constexpr int32_t kKeyEnd = 0x4000004D;
constexpr int32_t kKeyRight = 0x4000004F;
constexpr int32_t kKeyLeft = 0x40000050;
constexpr int32_t kKeyDown = 0x40000051;
constexpr int32_t kKeyUp = 0x40000052;
constexpr int32_t kModifierShift = 1;
constexpr int32_t kModifierCtrl = 2;
// The value 1 serves both as the button number compared with `event.button` and as the bit tested
// in `event.buttons`.
constexpr int32_t kLeftButton = 1;

// Continuation bytes have the bit pattern 10xxxxxx. In "é", stored as C3 A9, C3 & C0 gives C0 and
// A9 & C0 gives 80, so only the second byte is one.
bool IsContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code point starting at byte offset, or -1 for a byte that does not start a legal one.
int32_t DecodeAt(const CString& text, int32_t offset)
{
    // An offset equal to the size is an ordinary input: GetCodePointByteOffset returns it for an
    // index past the last code point, and the -1 given here is what ends the word loops at the end
    // of the text.
    if (offset < 0 || offset >= static_cast<int32_t>(text.size()))
        return -1;
    const auto* source = reinterpret_cast<const UTF8*>(text.data()) + offset;
    const int length = GetUTF8SequenceLength(*source);
    // The length test comes first, so a sequence cut off by the end of the text is rejected before
    // its absent bytes are read.
    if (offset + length > static_cast<int32_t>(text.size()) || !IsLegalUTF8Sequence(source, length))
        return -1;
    return static_cast<int32_t>(DecodeUTF8Sequence(source, length));
}

// Every code point from 128 up counts as part of a word, which covers accented letters but also
// non-ASCII punctuation. The -1 of a failed decode is not a word character.
bool IsWordCharacter(int32_t codePoint)
{
    return codePoint >= 128 || (codePoint >= 'a' && codePoint <= 'z') ||
           (codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= '0' && codePoint <= '9') ||
           codePoint == '_';
}

// Each call scans the text from its start, so a loop over this function costs the text's length
// per step. Index -1 and indices past the end both give -1.
int32_t CodePointAt(const CString& text, int32_t index)
{
    return DecodeAt(text, GetCodePointByteOffset(text, index));
}

} // namespace

int32_t CountCodePoints(const CString& text)
{
    int32_t count = 0;
    for (char byte : text)
        count += !IsContinuationByte(byte);
    return count;
}

int32_t GetCodePointByteOffset(const CString& text, int32_t index)
{
    const int32_t size = static_cast<int32_t>(text.size());
    int32_t seen = -1;
    // `++seen` runs only for bytes that start a code point. In "aéb", bytes 61 C3 A9 62, index 2
    // skips A9 and is found at offset 3.
    for (int32_t offset = 0; offset < size; ++offset)
        if (!IsContinuationByte(text[offset]) && ++seen == index)
            return offset;
    return size;
}

CVlmGuiTextWidget::CVlmGuiTextWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

CVlmGuiTextWidget::~CVlmGuiTextWidget() = default;

void CVlmGuiTextWidget::SetGfxType(CVlmGuiGfxType* gfxType)
{
    CVlmGuiWidget::SetGfxType(gfxType);
    // The cast gives null for a null look or one of another kind, so the typed pointer never
    // outlives a change of look, and its users test it before each use.
    m_textGfxType = dynamic_cast<CVlmGuiGfxTypeTextWidget*>(gfxType);
}

// The text itself stays the same, yet the text listeners are told, because what the text displays
// as has changed. An `ontextchanged` statement therefore runs here too.
void CVlmGuiTextWidget::SetMarkupEnabled(bool on)
{
    if (m_markup == on)
        return;
    m_markup = on;
    m_textChangedCallbacks.Invoke(this);
}

// ---- Properties

bool CVlmGuiTextWidget::SetProperty(const SVlmGuiProperty& property)
{
    static const int kText = LookupToken("text");
    static const int kAlign = LookupToken("align");
    static const int kMaxCharacters = LookupToken("maxcharacters");
    static const int kMultiline = LookupToken("multiline");
    static const int kAutoresize = LookupToken("autoresize");
    static const int kTextTooltip = LookupToken("texttooltip");
    static const int kValidator = LookupToken("text_validator");

    const int token = property.tokenId;
    bool applied = false;
    if (token == kText)
        applied = ApplyGuiPropertyValue<CString>(property, [this](const CString& text) { SetText(text); });
    else if (token == kAlign)
        applied = ApplyGuiPropertyValue<int32_t>(property, [this](int32_t align) { m_alignment = align; });
    else if (token == kMaxCharacters)
        applied =
            ApplyGuiPropertyValue<uint32_t>(property, [this](uint32_t count) { SetMaxCharacters(count); });
    else if (token == kMultiline)
        applied = ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_multiline = on; });
    else if (token == kAutoresize)
        applied = ApplyGuiPropertyValue<bool>(property, [this](bool on) { SetAutoresize(on); });
    else if (token == kTextTooltip)
        applied = ApplyGuiPropertyValue<CString>(property, [this](const CString& text)
                                                 { GetTextTooltip().tooltipText->text = text; });
    else if (token == kValidator)
        applied = ApplyGuiPropertyValue<CVlmGuiValidator*>(property, [this](CVlmGuiValidator* validator)
                                                           { SetValidator(validator); });
    else if (ReadGuiMarginProperty(property, m_margins, applied))
    {
        // A margin token ends the chain even when its value was not applied. The refit is needed
        // only when a margin was really written.
        if (applied)
            RefitIfAutoresized();
    }
    else
        applied = CVlmGuiWidget::SetProperty(property);
    // The look is offered the property even when a branch above has taken it, and the result is
    // true when either side accepted it.
    if (CVlmGuiGfxType* gfxType = GetGfxType())
        applied |= gfxType->SetProperty(property);
    return applied;
}

bool CVlmGuiTextWidget::GetProperty(SVlmGuiProperty& property)
{
    static const int kText = LookupToken("text");
    // The caller chooses the type by letting the value hold a CString beforehand; with another
    // type held, the request goes on to the base class.
    if (property.tokenId == kText)
        if (CString* held = property.value.Get<CString>())
        {
            *held = GetText();
            return true;
        }
    return CVlmGuiWidget::GetProperty(property);
}

bool CVlmGuiTextWidget::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int kOnTextChanged = LookupToken("ontextchanged");
    if (callback.tokenId != kOnTextChanged)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    // The lambda runs long after this call, so it captures its own copy of the statement instead
    // of a reference into `callback`.
    const SVlmDataStatement statement = callback.statement;
    m_textChangedCallbacks.Add(this, [this, statement](CVlmGuiWidget*) { RunTextCallbacks(statement); });
    return true;
}

void CVlmGuiTextWidget::UpdateGfxTypeScale()
{
    // The look gets its new scale before the refit, so the fit is not made against the old one.
    if (CVlmGuiGfxType* gfxType = GetGfxType())
        gfxType->SetScale(GetAccumulatedScale());
    RefitIfAutoresized();
}

void CVlmGuiTextWidget::RefitIfAutoresized()
{
    if (m_autoresize)
        UpdateTextLayout(GetMinimumSize(), GetMaximumSize());
}

// ---- Text

void CVlmGuiTextWidget::SetText(const CString& text)
{
    // A refused text leaves the current one in place, with no callback and no return value to tell
    // the caller. The `false` says that the text does not come from the user.
    if (m_validator && !m_validator->Validate(text, false))
        return;
    ApplyText(text, false);
}

// The cursor and the selection are not adjusted here, so an ApplyText that shortens the text has
// to bring them back into range itself.
void CVlmGuiTextWidget::StoreText(const CString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    GetContext()->RequestRedraw();
}

void CVlmGuiTextWidget::SetMaxCharacters(uint32_t count)
{
    if (m_maxCharacters == count)
        return;
    m_maxCharacters = count;
    // Only a text that is now too long is applied again: with "hello" and a limit of 3, 5 > 3
    // sends it through the validator to ApplyText, which does the cutting. The argument is a
    // reference to `m_text` itself, so ApplyText must finish reading it before it stores the new
    // text.
    if (static_cast<uint32_t>(CountCodePoints(m_text)) > count)
        SetText(m_text);
}

void CVlmGuiTextWidget::SetAutoresize(bool on)
{
    if (m_autoresize == on)
        return;
    m_autoresize = on;
    RefitIfAutoresized();
}

void CVlmGuiTextWidget::UpdateTextLayout(const CVector2f& minimum, const CVector2f& maximum)
{
    if (m_textGfxType)
        m_textGfxType->FitWidgetToText(minimum, maximum);
}

bool CVlmGuiTextWidget::GetCharacterRect(int32_t index, CVector2f& position, int32_t& line)
{
    return m_textGfxType && m_textGfxType->GetCharacterRect(index, position, line);
}

void CVlmGuiTextWidget::RunTextCallbacks(const SVlmDataStatement& statement)
{
    CVlmDataValue argument;
    argument.Set(m_text);
    RunGuiCallback(this, argument, statement);
}

// The tooltip is made on first use and kept until the widget is destroyed, so the returned
// reference stays valid for the widget's lifetime.
SVlmGuiTextTooltip& CVlmGuiTextWidget::GetTextTooltip()
{
    if (!m_textTooltip)
    {
        m_textTooltip = std::make_unique<SVlmGuiTextTooltip>();
        m_textTooltip->tooltipText = new CVlmGuiTooltipText;
    }
    return *m_textTooltip;
}

// ---- Cursor and selection

void CVlmGuiTextWidget::SetCursorPosition(int32_t index)
{
    // A cursor position lies between code points, so the count itself is valid: three code points
    // give positions 0 to 3.
    index = std::clamp(index, 0, CountCodePoints(m_text));
    if (index == m_cursor)
        return;
    const int32_t old = m_cursor;
    m_cursor = index;
    // Every real move resets the preferred cursor; MoveCursorVertically puts it back afterwards.
    // The members are updated before the callbacks run, so listeners read the new position and
    // receive the old one as an argument.
    m_preferredCursor = index;
    GetContext()->RequestRedraw();
    m_cursorMovedCallbacks.Invoke(this, old);
}

// The start is the fixed anchor of the selection and the length is signed, negative when the
// selection runs towards the beginning of the text.
void CVlmGuiTextWidget::SetSelection(int32_t start, int32_t length)
{
    const int32_t count = CountCodePoints(m_text);
    start = std::clamp(start, 0, count);
    // The far end is kept inside the text on either side. With 5 code points and start 4, a length
    // of 3 becomes 1 and a length of -6 becomes -4.
    length = length >= 0 ? std::min(length, count - start) : std::max(length, -start);
    if (start == m_selectionStart && length == m_selectionLength)
        return;
    m_selectionStart = start;
    m_selectionLength = length;
    GetContext()->RequestRedraw();
    m_selectionChangedCallbacks.Invoke(this);
}

void CVlmGuiTextWidget::GetSelectionRange(int32_t& first, int32_t& count) const
{
    // Turns the signed form into an ordered one: start 5 with length -3 gives first 2 and count 3.
    // Without a selection the anchor is not reported; first is 0.
    if (m_selectionLength >= 0)
        first = m_selectionLength ? m_selectionStart : 0, count = m_selectionLength;
    else
        first = m_selectionStart + m_selectionLength, count = -m_selectionLength;
}

CString CVlmGuiTextWidget::GetSelectedText() const
{
    int32_t first = 0;
    int32_t count = 0;
    GetSelectionRange(first, count);
    if (count == 0)
        return {};
    // The range counts code points while substr needs bytes. In "aéb", first 1 and count 1 give
    // begin 1 and end 3, so two bytes are copied.
    const int32_t begin = GetCodePointByteOffset(m_text, first);
    return m_text.substr(begin, GetCodePointByteOffset(m_text, first + count) - begin);
}

// The cursor stays where it is; callers that want it at the end of the selection move it
// themselves.
void CVlmGuiTextWidget::SelectAll()
{
    SetSelection(0, CountCodePoints(m_text));
}

void CVlmGuiTextWidget::MoveCursorTo(int32_t target, bool extend, ECollapse collapse)
{
    // A new extended move anchors at the cursor's place before the move; an existing selection
    // keeps its anchor.
    if (extend && m_selectionLength == 0)
        SetSelection(m_cursor, 0);
    // The old range is read before the cursor moves, because cursor listeners run inside
    // SetCursorPosition and may change the selection.
    const bool hadSelection = m_selectionLength != 0;
    int32_t first = 0;
    int32_t count = 0;
    GetSelectionRange(first, count);
    SetCursorPosition(target);
    if (extend)
    {
        // Uses `m_cursor` instead of `target`, since SetCursorPosition has clamped it. From cursor
        // 2, a step right with extend gives start 2 and length 1.
        SetSelection(m_selectionStart, m_cursor - m_selectionStart);
    }
    else if (hadSelection)
    {
        // A plain left or right move goes to the edge of the old selection, not one step on: with
        // 2 to 5 selected and the cursor at 5, left ends at 2, not 4. Cursor listeners can see
        // both moves.
        SetCursorPosition(collapse == kLowerEnd ? first : collapse == kUpperEnd ? first + count : target);
        SetSelection(0, 0);
    }
}

void CVlmGuiTextWidget::MoveCursorLeft(bool extend, bool word)
{
    if (m_cursor == 0)
        return;
    // The first step is taken without a test, so repeated word moves never stick at a separator.
    // In "foo bar" a word move from 7 stops at 3, before the space, and the next one reaches 0.
    int32_t target = m_cursor - 1;
    if (word)
        while (target > 0 && IsWordCharacter(CodePointAt(m_text, target)))
            --target;
    MoveCursorTo(target, extend, kLowerEnd);
}

void CVlmGuiTextWidget::MoveCursorRight(bool extend, bool word)
{
    // At the end of the text the target is one too high, which SetCursorPosition clamps. The word
    // loop needs no bounds test, as CodePointAt gives -1 there.
    int32_t target = m_cursor + 1;
    if (word)
        while (IsWordCharacter(CodePointAt(m_text, target)))
            ++target;
    MoveCursorTo(target, extend, kUpperEnd);
}

// Lines here are divided by '\n' alone, unlike those of the vertical moves, which come from the
// text look. In "ab\ncd" the start for cursor 5 is 3, just after the newline.
void CVlmGuiTextWidget::MoveCursorToLineStart(bool extend)
{
    int32_t target = m_cursor;
    while (target > 0 && CodePointAt(m_text, target - 1) != '\n')
        --target;
    MoveCursorTo(target, extend, kTarget);
}

void CVlmGuiTextWidget::MoveCursorToLineEnd(bool extend)
{
    const int32_t count = CountCodePoints(m_text);
    int32_t target = m_cursor;
    // Stops in front of the newline: in "ab\ncd" the end for cursor 0 is 2.
    while (target < count && CodePointAt(m_text, target) != '\n')
        ++target;
    MoveCursorTo(target, extend, kTarget);
}

void CVlmGuiTextWidget::MoveCursorToStart(bool extend)
{
    MoveCursorTo(0, extend, kTarget);
}

void CVlmGuiTextWidget::MoveCursorToEnd(bool extend)
{
    MoveCursorTo(CountCodePoints(m_text), extend, kTarget);
}

void CVlmGuiTextWidget::MoveCursorUp(bool extend)
{
    MoveCursorVertically(extend, -1);
}

void CVlmGuiTextWidget::MoveCursorDown(bool extend)
{
    MoveCursorVertically(extend, 1);
}

void CVlmGuiTextWidget::MoveCursorVertically(bool extend, int direction)
{
    // Saved now because MoveCursorTo overwrites it through SetCursorPosition.
    const int32_t preferred = m_preferredCursor;
    // The fallback when there is no text look or no line in that direction: up goes to the start
    // of the text, down to its end.
    int32_t target = direction < 0 ? 0 : CountCodePoints(m_text);
    CVector2f preferredPosition;
    CVector2f cursorPosition;
    int32_t preferredLine = 0;
    int32_t cursorLine = 0;
    // The column comes from the preferred cursor, where the run of vertical moves began, and the
    // line from the present cursor. Taking both from the present cursor would lose the column
    // after crossing a short line.
    if (m_textGfxType && GetCharacterRect(preferred, preferredPosition, preferredLine) &&
        GetCharacterRect(m_cursor, cursorPosition, cursorLine))
    {
        int32_t index = 0;
        if (m_textGfxType->GetIndexInLine(preferredPosition.x, cursorLine + direction, index))
            target = index;
    }
    MoveCursorTo(target, extend, kTarget);
    // Repeated vertical moves keep their column.
    m_preferredCursor = preferred;
}

// A true result means that the key belongs to this set, not that anything moved: left at position
// 0 returns true as well.
bool CVlmGuiTextWidget::HandleNavigationKey(const CVlmGuiKeyEvent& event)
{
    const bool extend = event.modifiers & kModifierShift;
    const bool ctrl = event.modifiers & kModifierCtrl;
    switch (event.keyCode)
    {
    case kKeyLeft:
        MoveCursorLeft(extend, ctrl);
        return true;
    case kKeyRight:
        MoveCursorRight(extend, ctrl);
        return true;
    case kKeyUp:
        MoveCursorUp(extend);
        return true;
    case kKeyDown:
        MoveCursorDown(extend);
        return true;
    case kKeyHome:
        ctrl ? MoveCursorToStart(extend) : MoveCursorToLineStart(extend);
        return true;
    case kKeyEnd:
        ctrl ? MoveCursorToEnd(extend) : MoveCursorToLineEnd(extend);
        return true;
    case kKeyA:
        if (ctrl)
        {
            SelectAll();
            // With the anchor at 0 and the cursor at the end, a following move with shift changes
            // the selection from its end.
            SetCursorPosition(CountCodePoints(m_text));
        }
        return true;
    default:
        return false;
    }
}

// ---- Mouse

bool CVlmGuiTextWidget::FindCharacterIndexAt(const CVector2f& point, int32_t& index,
                                             const CVector2f& scrollOffset)
{
    if (!m_textGfxType)
        return false;
    const float scale = GetAccumulatedScale();
    // From root to widget units: subtract the widget's origin, divide by the scale, then take off
    // the scroll offset. Point (140, 70), origin (100, 50), scale 2 and offset (5, 0) give (15,
    // 10).
    const CVector2f local = (point - MapToGlobal({0.0f, 0.0f})) * (1.0f / scale) - scrollOffset;
    return m_textGfxType->GetCharacterIndexAtPoint(local, index);
}

bool CVlmGuiTextWidget::FindTagAt(const CVector2f& point, const char* kind, CString& value) const
{
    if (!m_textGfxType)
        return false;
    const CVector2f local = (point - MapToGlobal({0.0f, 0.0f})) * (1.0f / GetAccumulatedScale());
    // A tag with an empty value counts as no tag, so a press on it starts a selection like a press
    // on plain text.
    return m_textGfxType->GetTextTagAtPoint(local, kind, value) && !value.empty();
}

void CVlmGuiTextWidget::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (event.button != kLeftButton)
    {
        event.Ignore();
        return;
    }
    CString value;
    // A press on a link leaves cursor and selection alone and only notes the press; the link acts
    // on release.
    if (FindTagAt(event.position, "onclick", value))
    {
        m_linkPressed = true;
        event.Accept();
        return;
    }
    int32_t index = 0;
    if (GetCharacterIndexAt(event.position, index))
        SetCursorPosition(index);
    // Drops the old selection and sets the anchor for the drag. When no character is found, the
    // anchor is the cursor's present place.
    SetSelection(m_cursor, 0);
    m_selecting = true;
    event.Accept();
}

void CVlmGuiTextWidget::ExtendSelectionTo(const CVector2f& point)
{
    int32_t index = 0;
    if (GetCharacterIndexAt(point, index))
        SetCursorPosition(index);
    // The anchor set by the press stays fixed while the cursor follows the mouse: anchor 6 and a
    // point at 2 give length -4.
    SetSelection(m_selectionStart, m_cursor - m_selectionStart);
}

void CVlmGuiTextWidget::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!(event.buttons & kLeftButton) || !m_selecting || m_linkPressed)
    {
        event.Ignore();
        return;
    }
    ExtendSelectionTo(event.position);
    event.Accept();
}

void CVlmGuiTextWidget::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // Both flags are copied and cleared before the button is checked, so a release of another
    // button also ends a drag or a pending link press. It also means that link handlers run with
    // the press already finished.
    const bool selecting = m_selecting;
    const bool linkPressed = m_linkPressed;
    m_selecting = false;
    m_linkPressed = false;
    if (event.button != kLeftButton || (!selecting && !linkPressed))
    {
        event.Ignore();
        return;
    }
    if (linkPressed)
    {
        CString value;
        // The tag is looked up again at the release point, so letting go away from a link cancels
        // the click. The context's handlers come first, and the value is built as a statement only
        // when they return false.
        if (FindTagAt(event.position, "onclick", value) && !GetContext()->RunTextClickHandlers(this, value))
        {
            SVlmDataStatement statement;
            const CVlmDataFactory* factory = GetDataFactory();
            if (factory && factory->BuildStatement(value.c_str(), static_cast<int>(value.size()), statement,
                                                   true, GetGuiStatementSource(GetDebugData())))
            {
                CVlmDataValue argument;
                // The cast makes the argument hold a base widget pointer instead of this class's
                // own pointer type.
                argument.Set(static_cast<CVlmGuiWidget*>(this));
                RunGuiCallback(this, argument, statement);
            }
        }
        event.Accept();
        return;
    }
    // The release point counts too, so the selection is right even when no move event came before
    // it.
    ExtendSelectionTo(event.position);
    event.Accept();
}

void CVlmGuiTextWidget::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    CString value;
    if (!FindTagAt(event.position, "onclick", value))
    {
        SelectAll();
        SetCursorPosition(CountCodePoints(m_text));
        // Otherwise the release that follows the double click would call ExtendSelectionTo and cut
        // the full selection back to the mouse position.
        m_selecting = false;
    }
    event.Accept();
}

void CVlmGuiTextWidget::OnFocusIn(CVlmGuiFocusEvent&)
{
    m_focused = true;
}

void CVlmGuiTextWidget::OnFocusOut(CVlmGuiFocusEvent&)
{
    m_focused = false;
}

// ---- Tooltips

void CVlmGuiTextWidget::OnTooltip(CVlmGuiTooltipEvent& event)
{
    CString value;
    if (!FindTagAt(event.position, "tooltip", value))
    {
        CVlmGuiWidget::OnTooltip(event);
        return;
    }
    // The tooltip is offered in order: this widget's listeners, then the context's handlers, then
    // the widget's own text. A listener claims it by filling the request with a custom widget or a
    // text that is not empty.
    m_textTooltipCallbacks.Invoke(this, event, value);
    SVlmGuiTooltipRequest& request = *event.request;
    if (request.customWidget || (request.text && request.text->HasText()))
        return;
    if (GetContext()->RunTextTooltipHandlers(this, event, value))
        return;
    static const int kTextTooltip = LookupToken("texttooltip");
    SVlmGuiTextTooltip& tooltip = GetTextTooltip();
    // Parsing happens only when the tag value changes. The value is remembered even if parsing
    // fails, so the error is logged once and not at each tooltip event for the same tag.
    if (tooltip.lastValue != value)
    {
        // The tag's value is a localised text: a key, and statements that read the widget's data.
        tooltip.lastValue = value;
        SVlmGuiLocalizedText parsed;
        SVlmGuiDataProperty property;
        property.tokenId = kTextTooltip;
        if (ParseLocalizedText(parsed, value) && CreateLocalizeDataCallback(parsed, property))
        {
            // The data property carries the `texttooltip` token, the one whose branch in
            // SetProperty writes the tooltip text.
            AddWidgetDataProperty(this, property);
        }
        else
        {
            VLM_LOG_ERROR("Failed parsing localized text: %s", value.c_str());
            // The property of the previous tag value has to go, or the update below could replace
            // the raw value, shown here as the fallback, with the old tag's text.
            CVlmArray<int32_t> stale;
            stale.Add(kTextTooltip);
            RemoveWidgetDataProperties(this, stale);
            tooltip.tooltipText->text = value;
        }
    }
    // Writes the evaluated text into the widget's own tooltip text.
    UpdateTooltipDataProperties(this);
    // The request shares the widget's own text object, which is used again for the next tag.
    request.text = tooltip.tooltipText;
}

// ---- Debug

void CVlmGuiTextWidget::GetDebugText(CString& out)
{
    CVlmGuiWidget::GetDebugText(out);
    out += "Text: ";
    out += m_text;
    out += "\n";
    out += m_autoresize ? "Autoresize: Yes\n" : "Autoresize: No\n";
    if (m_maxCharacters != kNoCharacterLimit)
    {
        // The longest line has 16 characters of label, up to 11 for the number and a newline, 29
        // bytes with the terminator.
        char line[48];
        snprintf(line, sizeof(line), "Max Characters: %d\n", static_cast<int>(m_maxCharacters));
        out += line;
    }
}
