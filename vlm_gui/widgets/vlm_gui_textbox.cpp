/*
 * Lets the user select and copy text but not edit it. Keys go to the inherited navigation first,
 * then to the copy shortcuts, and the rest are ignored.
 */
#include "vlm_gui/widgets/vlm_gui_textbox.h"

#include "vlm_core/parser/token.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"

CVlmGuiTextbox::CVlmGuiTextbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiTextWidget(context, debugData)
{
    SetFocusPolicy(kGuiFocusPolicyClick);
}

bool CVlmGuiTextbox::GetCharacterIndexAt(const CVector2f& point, int32_t& index)
{
    return FindCharacterIndexAt(point, index, {0.0f, 0.0f});
}

void CVlmGuiTextbox::ApplyText(const CString& text, bool)
{
    // The limit is applied before the comparison, so a difference beyond it is no change: with a
    // limit of 3, "abcd" over "abc" does nothing.
    const CString copy = TakeCodePoints(text, GetMaxCharacters());
    if (copy == GetText())
        return;
    // The old selection may reach past the end of the new text, so it is dropped before the store.
    SetSelection(0, 0);
    StoreText(copy);
    GetTextChangedCallbacks().Invoke(this);
    SetCursorPosition(CountCodePoints(copy));
    if (IsAutoresize())
        UpdateTextLayout(GetMinimumSize(), GetMaximumSize());
}

bool CVlmGuiTextbox::SetProperty(const SVlmGuiProperty& property)
{
    static const int kElide = LookupToken("elide");
    if (property.tokenId == kElide)
        return ApplyGuiPropertyValue<VlmGui::EElide>(property,
                                                     [this](VlmGui::EElide mode) { SetElideMode(mode); });
    return CVlmGuiTextWidget::SetProperty(property);
}

void CVlmGuiTextbox::OnKeyPress(CVlmGuiKeyEvent& event)
{
    if (HandleNavigationKey(event))
    {
        event.Accept();
        return;
    }
    const bool ctrl = event.modifiers & VlmGui::MODIFIER_CTRL;
    // Nothing can be cut here, so 'x' copies just like 'c'; an empty selection leaves the
    // clipboard as it is.
    if (ctrl && (event.keyCode == 'c' || event.keyCode == 'x'))
    {
        if (GetSelectionLength() != 0)
            GetContext()->GetTextServices().SetClipboardText(GetSelectedText());
        event.Accept();
        return;
    }
    event.Ignore();
}
