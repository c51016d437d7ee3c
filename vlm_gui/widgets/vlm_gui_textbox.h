// CVlmGuiTextbox (type `textbox`): a read-only text whose selection can still be copied; its look
// CVlmGuiGfxTypeTextbox (`textboxgfx`) draws the text in place and never a caret.
#pragma once

#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

class CVlmGuiTextbox : public CVlmGuiTextWidget
{
public:
    explicit CVlmGuiTextbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    bool GetCharacterIndexAt(const CVector2f& point, int32_t& index) override;
    void ApplyText(const CString& text, bool fromUser) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnKeyPress(CVlmGuiKeyEvent& event) override;
};

class CVlmGuiGfxTypeTextbox : public CVlmGuiGfxTypeEditbox
{
public:
    explicit CVlmGuiGfxTypeTextbox(CVlmGuiWidget* widget) : CVlmGuiGfxTypeEditbox(widget, true) {}

    void Draw(const SVlmGuiRect& rect) override { DrawAt(rect, {0.0f, 0.0f}); }
};
