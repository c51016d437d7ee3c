// CVlmGuiGfxTypeTextWidget: the look of a text widget. It holds the font, the text colours, a picture
// behind the text and the widget's text layout, lays the text out again when a setting changed,
// draws picture, selection and text, and maps between widget units and layout coordinates.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/text/vlm_text_layout.h"
#include "vlm_gui/vlm_gui_drawer.h"

class CVlmGuiTextWidget;
struct SFontSize;

// Logs "property has wrong type" with the property's source place.
void LogGuiPropertyWrongType(const SVlmGuiProperty& property);

// Hands the value to the setter when it has type T; otherwise logs the wrong type and answers false.
template <typename T, typename TSetter>
bool ApplyGuiPropertyValue(const SVlmGuiProperty& property, TSetter&& set)
{
    const T* value = property.value.template Get<T>();
    if (!value)
    {
        LogGuiPropertyWrongType(property);
        return false;
    }
    set(*value);
    return true;
}

// `margin` (x for left and right, y for top and bottom) and `margin_left`, `margin_right`,
// `margin_top`, `margin_bottom` into left, right, top, bottom. True when the property is one of
// them; applied tells whether its value had the right type.
bool ReadGuiMarginProperty(const SVlmGuiProperty& property, float margins[4], bool& applied);

// The default-effects function of the text looks: a shader is needed only with a `texture`.
bool CreateTextGfxTypeEffects(SVlmGuiOptimizedDesc& description);

class CVlmGuiGfxTypeTextWidget : public CVlmGuiGfxTypeWidget<CVlmGuiTextWidget>
{
public:
    // Limited: 1 for text boxes (height limit and elision), 0 for edit boxes.
    CVlmGuiGfxTypeTextWidget(CVlmGuiWidget* widget, bool limited);
    ~CVlmGuiGfxTypeTextWidget() override;

    bool SetProperty(const SVlmGuiProperty& property) override;
    bool GetProperty(SVlmGuiProperty& property) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;
    void Draw(const SVlmGuiRect& rect) override { DrawAt(rect, {0.0f, 0.0f}); }
    // Lays the text out as the draw would, so that its new glyphs reach the atlas page before any
    // draw of the frame samples it: an upload to a page that earlier draws of the same frame read
    // waits until the device has finished them.
    void PrepareDraw() override;
    void GetDebugText(CString& text) override;
    void SetScale(float scale) override;

    // The edit box draws with its scroll as offset, in widget units.
    void DrawAt(const SVlmGuiRect& rect, const CVector2f& offset);
    // Copies the widget's settings into the layout and lays the text out when something changed.
    void UpdateLayout(const CString& text, const CVector2f& size);
    // Autoresize: the widget takes the size of its text within the two sizes.
    void FitWidgetToText(const CVector2f& minimum, const CVector2f& maximum);

    void SetFont(const CString& name);
    void SetFontSize(uint32_t size);
    void SetFontWeight(int32_t weight);
    void SetFontItalic(bool on);

    // The queries, in widget units.
    CVector2f WidgetToLayout(const CVector2f& point) const;
    CVector2f LayoutToWidget(const CVector2f& point) const;
    bool GetCharacterRect(int32_t index, CVector2f& position, int32_t& line) const;
    bool GetLineRect(int32_t line, SVlmGuiRect& rect) const;
    bool GetCharacterIndexAtPoint(const CVector2f& point, int32_t& index) const;
    // The code point index nearest to the x on that line, characters split at half width.
    bool GetIndexInLine(float x, int32_t line, int32_t& index) const;
    bool GetTextTagAtPoint(const CVector2f& point, const CString& kind, CString& value) const;

    SVlmTextLayout& GetLayout() { return m_layout; }
    SFontSize* GetFont() const { return m_font; }
    uint32_t GetFontSize() const { return m_fontSize; }
    uint32_t GetScaledFontSize() const { return m_scaledFontSize; }
    uint32_t GetFontStyle() const { return m_fontStyle; }
    const CColor& GetFontColor() const { return m_fontColor; }
    const CColor& GetSelectionColor() const { return m_selectionColor; }
    const CColor& GetFontTintColor() const { return m_fontTintColor; }
    CVlmGuiImageSprite& GetSprite() { return m_sprite; }

private:
    void OnTextChanged(CVlmGuiWidget*) { m_layout.dirty = 1; }
    float GetScale() const;
    // The text area of a widget of that size, in widget units.
    CVector2f GetTextArea(const CVector2f& size) const;
    CVector2f GetLayoutOffset() const;
    // A handle of the current font at the scaled size and style, replacing the old one; a failed
    // lookup keeps the old handle.
    void ReacquireFont();
    void ReleaseFont();
    // The widget's text, or with markup off a copy whose markup code points cannot act.
    const CString& GetLayoutText(CString& literal) const;

    SFontSize* m_font = nullptr;
    CString m_fontName;
    uint32_t m_fontStyle = 0;
    uint32_t m_fontSize = 20;
    uint32_t m_scaledFontSize = 20;
    bool m_limited;
    bool m_snapToPixels = true;
    CColor m_fontColor = {1.0f, 1.0f, 1.0f, 1.0f};
    CColor m_selectionColor = {0.4f, 0.4f, 0.4f, 0.5f};
    CColor m_fontTintColor = {1.0f, 1.0f, 1.0f, 1.0f};
    SVlmGuiEffects m_effects;
    SVlmGuiEffects m_disabledEffects;
    CVlmGuiImageSprite m_sprite;
    SVlmTextLayout m_layout;
};
