// CVlmGuiEditbox (type `editbox`): a single- or multi-line text field edited with the keyboard, the
// mouse and the clipboard, with a blinking caret; and its look CVlmGuiGfxTypeEditbox
// (`editboxgfx`), the text look plus the caret in `cursorcolor`.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_color.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_basic_timer.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

// The first count code points of the text; all of it when it is shorter.
CString TakeCodePoints(const CString& text, uint32_t count);

class CVlmGuiEditbox : public CVlmGuiTextWidget
{
public:
    static constexpr uint32_t kBlinkMilliseconds = 500;

    explicit CVlmGuiEditbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiEditbox() override;

    // One "*" per character in password mode.
    const CString& GetText() const override;
    // Scrolls the text so the caret stays inside the margins.
    void SetCursorPosition(int32_t index) override;
    bool GetCharacterIndexAt(const CVector2f& point, int32_t& index) override;
    void ApplyText(const CString& text, bool fromUser) override;

    bool HandleEvent(CVlmGuiEvent& event) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnFocusIn(CVlmGuiFocusEvent& event) override;
    void OnFocusOut(CVlmGuiFocusEvent& event) override;
    void OnKeyPress(CVlmGuiKeyEvent& event) override;
    void OnTextInput(CVlmGuiTextInputEvent& event) override;
    void OnTimer(CVlmGuiTimerEvent& event) override;

    // Typing, paste, Tab and Return: replaces the selection, cut to the room left.
    void InsertText(const CString& text);
    void DeleteRange(int32_t start, int32_t count);
    void DeleteSelection();
    // The validator sees the final text, then the editing finished callbacks run.
    void FinishEditing();

    TextCallbacks& GetEditedCallbacks() { return m_editedCallbacks; }
    TextCallbacks& GetReturnCallbacks() { return m_returnCallbacks; }
    TextCallbacks& GetEditingFinishedCallbacks() { return m_editingFinishedCallbacks; }
    const CString& GetRawText() const { return CVlmGuiTextWidget::GetText(); }
    const CVector2f& GetScrollOffset() const { return m_scrollOffset; }
    bool IsCaretVisible() const { return m_caretVisible; }
    bool IsPassword() const { return m_password; }
    bool AcceptsTabs() const { return m_acceptTabs; }
    CVlmGuiWidget* GetCaretWidget() const { return m_caretWidget; }
    const CVlmGuiBasicTimer& GetBlinkTimer() const { return m_blinkTimer; }
    // Where the look last placed the caret on the screen, shown or not: all a blink redraws.
    void SetCaretArea(const SVlmGuiRect* area);

private:
    void RestartBlink();
    void StopBlink();
    void SetCaretWidget(CVlmGuiWidget* widget);
    void ScrollToCursor();
    // The candidate is applied, laid out, and the cursor placed.
    void ApplyEdit(const CString& text, int32_t cursor);
    bool Accepts(const CString& candidate);
    void Copy();

    TextCallbacks m_editedCallbacks;
    TextCallbacks m_returnCallbacks;
    TextCallbacks m_editingFinishedCallbacks;
    CVector2f m_scrollOffset;
    bool m_caretVisible = false;
    bool m_password = false;
    CVlmGuiWidget* m_caretWidget = nullptr;
    CVlmGuiBasicTimer m_blinkTimer;
    SVlmGuiRect m_caretArea;
    bool m_caretAreaKnown = false;
    bool m_acceptTabs = false;
    CString m_maskedText;
};

class CVlmGuiGfxTypeEditbox : public CVlmGuiGfxTypeTextWidget
{
public:
    explicit CVlmGuiGfxTypeEditbox(CVlmGuiWidget* widget) : CVlmGuiGfxTypeEditbox(widget, false) {}

    bool SetProperty(const SVlmGuiProperty& property) override;
    // The text at the scroll offset, then the caret while it is in its visible phase.
    void Draw(const SVlmGuiRect& rect) override;

    const CColor& GetCaretColor() const { return m_caretColor; }

protected:
    CVlmGuiGfxTypeEditbox(CVlmGuiWidget* widget, bool limited) : CVlmGuiGfxTypeTextWidget(widget, limited) {}

private:
    // The caret's rectangle on the screen; false where the text gives it no place.
    bool PlaceCaret(CVlmGuiEditbox& editbox, const SVlmGuiRect& rect, SVlmGuiRect& caret);

    CColor m_caretColor = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_snapToPixels = true;
};
