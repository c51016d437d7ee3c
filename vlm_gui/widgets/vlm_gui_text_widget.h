// CVlmGuiTextWidget: the base of the edit box and the text box. It keeps the UTF-8 text with a
// cursor and a selection counted in code points, the text settings its text look copies into the
// layout, mouse selection, links and tooltips inside the text, and the cursor moves the key handlers
// of its subclasses call.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_gui/text/vlm_gui_localized_text.h"
#include "vlm_gui/text/vlm_text_layout.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiGfxTypeTextWidget;

// Decides whether a new text may replace the current one.
class CVlmGuiValidator : public CVlmRefCounted
{
public:
    ~CVlmGuiValidator() override = default;
    virtual bool Validate(const CString& text, bool fromUser) = 0;
};

// The widget's own tooltip text, and the tag value last shown in it.
struct SVlmGuiTextTooltip
{
    CString lastValue;
    CVlmPtr<CVlmGuiTooltipText> tooltipText;
};

// The number of code points of a UTF-8 text: every byte that is not a continuation byte.
int32_t CountCodePoints(const CString& text);
// The byte offset at which the code point of that index starts; the length past the last.
int32_t GetCodePointByteOffset(const CString& text, int32_t index);

class CVlmGuiTextWidget : public CVlmGuiWidget
{
public:
    using TextCallbacks = CVlmCallbackList<void(CVlmGuiWidget*)>;
    using CursorCallbacks = CVlmCallbackList<void(CVlmGuiWidget*, int32_t oldCursor)>;
    using TextTooltipCallbacks = CVlmCallbackList<void(CVlmGuiWidget*, CVlmGuiTooltipEvent&, const CString&)>;

    static constexpr uint32_t kNoCharacterLimit = 4294967295u;

    explicit CVlmGuiTextWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiTextWidget() override;

    void UpdateGfxTypeScale() override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    // The text, for code that knows the widget only by its properties (tooltips).
    bool GetProperty(SVlmGuiProperty& property) override;
    // `ontextchanged` runs its statement with the text whenever the text changed.
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseDoubleClick(CVlmGuiMouseEvent& event) override;
    void OnFocusIn(CVlmGuiFocusEvent& event) override;
    void OnFocusOut(CVlmGuiFocusEvent& event) override;
    void OnTooltip(CVlmGuiTooltipEvent& event) override;
    void GetDebugText(CString& out) override;

    // A validator, when set, decides; an accepted text goes on to ApplyText.
    virtual void SetText(const CString& text);
    // Fits an autoresized widget to its text within the two sizes.
    virtual void UpdateTextLayout(const CVector2f& minimum, const CVector2f& maximum);
    // The cursor position before that code point and its line, in widget units.
    virtual bool GetCharacterRect(int32_t index, CVector2f& position, int32_t& line);
    virtual const CString& GetText() const { return m_text; }
    // Clamped to the code point count; the callbacks run only when the cursor moved.
    virtual void SetCursorPosition(int32_t index);
    // The point in root coordinates.
    virtual bool GetCharacterIndexAt(const CVector2f& point, int32_t& index) = 0;
    // Runs the statement as a GUI callback with the current text as its argument.
    virtual void RunTextCallbacks(const SVlmDataStatement& statement);
    // Stores the accepted text (cut to the maximum characters) and tells the listeners.
    virtual void ApplyText(const CString& text, bool fromUser) = 0;

    void SetSelection(int32_t start, int32_t length);
    // (first, count); (0, 0) without selection.
    void GetSelectionRange(int32_t& first, int32_t& count) const;
    CString GetSelectedText() const;
    void SelectAll();
    void SetMaxCharacters(uint32_t count);
    void SetAutoresize(bool on);
    void SetValidator(CVlmGuiValidator* validator) { m_validator = validator; }
    CVlmGuiValidator* GetValidator() const { return m_validator.Get(); }
    SVlmGuiTextTooltip& GetTextTooltip();
    // The operation both subclasses' GetCharacterIndexAt use; the scroll offset is in widget units.
    bool FindCharacterIndexAt(const CVector2f& point, int32_t& index, const CVector2f& scrollOffset);
    // Null when the widget's look is not a text look.
    CVlmGuiGfxTypeTextWidget* GetTextGfxType() const { return m_textGfxType; }
    void SetGfxType(CVlmGuiGfxType* gfxType) override;

    // Markup: while on, the text's formatting tags, icons and links take effect. Text a user typed
    // is shown as typed by turning it off.
    void SetMarkupEnabled(bool on);
    bool IsMarkupEnabled() const { return m_markup; }

    void MoveCursorLeft(bool extend, bool word);
    void MoveCursorRight(bool extend, bool word);
    void MoveCursorUp(bool extend);
    void MoveCursorDown(bool extend);
    void MoveCursorToLineStart(bool extend);
    void MoveCursorToLineEnd(bool extend);
    void MoveCursorToStart(bool extend);
    void MoveCursorToEnd(bool extend);
    // True when the key was one of the navigation keys (modifiers: 1 shift, 2 ctrl).
    bool HandleNavigationKey(const CVlmGuiKeyEvent& event);

    TextCallbacks& GetTextChangedCallbacks() { return m_textChangedCallbacks; }
    CursorCallbacks& GetCursorMovedCallbacks() { return m_cursorMovedCallbacks; }
    TextCallbacks& GetSelectionChangedCallbacks() { return m_selectionChangedCallbacks; }
    TextTooltipCallbacks& GetTextTooltipCallbacks() { return m_textTooltipCallbacks; }

    int32_t GetCursorPosition() const { return m_cursor; }
    int32_t GetPreferredCursor() const { return m_preferredCursor; }
    int32_t GetSelectionStart() const { return m_selectionStart; }
    int32_t GetSelectionLength() const { return m_selectionLength; }
    uint32_t GetMaxCharacters() const { return m_maxCharacters; }
    int32_t GetAlignment() const { return m_alignment; }
    int32_t GetElideMode() const { return m_elideMode; }
    void SetElideMode(int32_t mode) { m_elideMode = mode; }
    // Left, right, top, bottom in widget units.
    const float* GetMargins() const { return m_margins; }
    bool IsMultiline() const { return m_multiline; }
    bool IsAutoresize() const { return m_autoresize; }
    bool IsFocused() const { return m_focused; }

protected:
    // For ApplyText: replaces the stored text without asking anyone but the next frame.
    void StoreText(const CString& text);

private:
    // Where a move without extend leaves the cursor when a selection existed.
    enum ECollapse
    {
        kTarget,
        kLowerEnd,
        kUpperEnd,
    };
    // The shared pattern of every cursor move.
    void MoveCursorTo(int32_t target, bool extend, ECollapse collapse);
    void MoveCursorVertically(bool extend, int direction);
    void RefitIfAutoresized();
    // The cursor to the code point under the root point, the selection from its start to there.
    void ExtendSelectionTo(const CVector2f& point);
    // The value of a tag of that kind under the root point; false without one or with an empty value.
    bool FindTagAt(const CVector2f& point, const char* kind, CString& value) const;

    TextCallbacks m_textChangedCallbacks;
    CursorCallbacks m_cursorMovedCallbacks;
    TextCallbacks m_selectionChangedCallbacks;
    TextTooltipCallbacks m_textTooltipCallbacks;
    std::unique_ptr<SVlmGuiTextTooltip> m_textTooltip;
    int32_t m_cursor = 0;
    int32_t m_preferredCursor = 0;
    int32_t m_selectionStart = 0;
    int32_t m_selectionLength = 0;
    CString m_text;
    uint32_t m_maxCharacters = kNoCharacterLimit;
    int32_t m_alignment = kTextAlignDefault;
    int32_t m_elideMode = VlmGui::ELIDE_NONE;
    float m_margins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_multiline = false;
    bool m_selecting = false;
    bool m_linkPressed = false;
    bool m_focused = false;
    bool m_autoresize = false;
    bool m_markup = true;
    CVlmPtr<CVlmGuiValidator> m_validator;
    // The look, when it is a text look; set with the look.
    CVlmGuiGfxTypeTextWidget* m_textGfxType = nullptr;
};
