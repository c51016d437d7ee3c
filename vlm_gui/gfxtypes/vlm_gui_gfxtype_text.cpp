// The text look: font, colours, layout updates, drawing and the widget-to-layout mapping.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"

#include <cmath>
#include <cstdio>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

namespace
{

// U+FFFD REPLACEMENT CHARACTER: as wide in UTF-8 as U+0015 and U+0016 are not, but one code point
// each, so every index of the text stays.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

} // namespace

void LogGuiPropertyWrongType(const SVlmGuiProperty& property)
{
    VLM_GUI_ERROR(property, "property has wrong type");
}

// The result says whether the name is a margin at all, while `applied` says whether its value was
// taken. A caller can therefore stop searching on true and still skip its update when the value
// was unusable. The margins are ordered left, right, top, bottom.
bool ReadGuiMarginProperty(const SVlmGuiProperty& property, float margins[4], bool& applied)
{
    static const int kMargin = LookupToken("margin");
    static const int kSides[4] = {LookupToken("margin_left"), LookupToken("margin_right"),
                                  LookupToken("margin_top"), LookupToken("margin_bottom")};
    applied = false;
    if (property.tokenId == kMargin)
    {
        applied = ApplyGuiPropertyValue<CVector2f>(property,
                                                   [margins](const CVector2f& margin)
                                                   {
                                                       // A pair sets both sides of each axis: (4, 2) gives
                                                       // left and right 4, top and bottom 2.
                                                       margins[0] = margins[1] = margin.x;
                                                       margins[2] = margins[3] = margin.y;
                                                   });
        return true;
    }
    for (int side = 0; side < 4; ++side)
    {
        if (property.tokenId != kSides[side])
            continue;
        applied = ApplyGuiPropertyValue<float>(property, [&](float margin) { margins[side] = margin; });
        return true;
    }
    return false;
}

bool CreateTextGfxTypeEffects(SVlmGuiOptimizedDesc& description)
{
    static const int kTexture = LookupToken("texture");
    return CVlmGuiGfxType::CreateEffects(description, "VlmGuiDefault", !description.HasProperty(kTexture),
                                         {});
}

CVlmGuiGfxTypeTextWidget::CVlmGuiGfxTypeTextWidget(CVlmGuiWidget* widget, bool limited)
    : CVlmGuiGfxTypeWidget<CVlmGuiTextWidget>(dynamic_cast<CVlmGuiTextWidget*>(widget)), m_limited(limited)
{
    // Registered with this look as owner, since the lambda captures it; the destructor removes it
    // by the same owner. A widget that is not a text widget gives a null typed widget and no
    // registration.
    if (CVlmGuiTextWidget* text = GetTypedWidget())
        text->GetTextChangedCallbacks().Add(this, [this](CVlmGuiWidget* changed) { OnTextChanged(changed); });
}

CVlmGuiGfxTypeTextWidget::~CVlmGuiGfxTypeTextWidget()
{
    if (CVlmGuiTextWidget* text = GetTypedWidget())
        text->GetTextChangedCallbacks().RemoveOwner(this);
    // Gives back the reference that m_font holds on the shared font size.
    ReleaseFont();
}

// ---- Properties

bool CVlmGuiGfxTypeTextWidget::SetProperty(const SVlmGuiProperty& property)
{
    static const int kFont = LookupToken("font");
    static const int kFontSize = LookupToken("fontsize");
    static const int kFontWeight = LookupToken("fontweight");
    static const int kFontItalic = LookupToken("fontitalic");
    static const int kFontColor = LookupToken("fontcolor");
    static const int kSelectionColor = LookupToken("selectioncolor");
    static const int kFontTintColor = LookupToken("fonttintcolor");
    static const int kAlpha = LookupToken("alpha");
    static const int kAlphaRecursive = LookupToken("alpha_recursive");
    static const int kEffect = LookupToken("effect");
    static const int kDefaultFormat = LookupToken("default_format");
    static const int kFormatOverride = LookupToken("format_override");
    static const int kSnapToPixels = LookupToken("snap_to_pixels");

    // Names handled here never reach the sprite; the remaining ones are offered to it at the end.
    // The result for a handled name is that of ApplyGuiPropertyValue.
    const int token = property.tokenId;
    if (token == kFont)
        return ApplyGuiPropertyValue<CString>(property, [this](const CString& name) { SetFont(name); });
    if (token == kFontSize)
        return ApplyGuiPropertyValue<uint32_t>(property, [this](uint32_t size) { SetFontSize(size); });
    if (token == kFontWeight)
        return ApplyGuiPropertyValue<VlmGui::EFontWeight>(property,
                                                          [this](int32_t weight) { SetFontWeight(weight); });
    if (token == kFontItalic)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { SetFontItalic(on); });
    // The three colours differ only in the field they write. None marks the layout dirty: the font
    // colour is compared in UpdateLayout, and the other two are read only when drawing.
    for (const auto& entry :
         {std::pair{kFontColor, &m_fontColor}, std::pair{kSelectionColor, &m_selectionColor},
          std::pair{kFontTintColor, &m_fontTintColor}})
        if (token == entry.first)
        {
            // Named: clang before 16 cannot capture a structured binding in a lambda.
            CColor* color = entry.second;
            return ApplyGuiPropertyValue<CColor>(property, [color](const CColor& value) { *color = value; });
        }
    // Both names set the tint's alpha and so fade the text, not the sprite behind it.
    // `fonttintcolor` writes the same alpha, so whichever is applied last wins.
    if (token == kAlpha || token == kAlphaRecursive)
        return ApplyGuiPropertyValue<float>(property, [this](float alpha) { m_fontTintColor.a = alpha; });
    if (token == kEffect)
        return ApplyGuiPropertyValue<SDefaultEffects>(property,
                                                      [this](const SDefaultEffects& effects)
                                                      {
                                                          m_effects = effects.normal;
                                                          m_disabledEffects = effects.disabled;
                                                      });
    if (token == kDefaultFormat)
        return ApplyGuiPropertyValue<CString>(property,
                                              [this](const CString& format)
                                              {
                                                  // Setting the same format again keeps the finished
                                                  // layout.
                                                  if (m_layout.defaultFormat != format)
                                                  {
                                                      m_layout.defaultFormat = format;
                                                      m_layout.dirty = 1;
                                                  }
                                              });
    if (token == kFormatOverride)
        return ApplyGuiPropertyValue<VlmGui::SFormatOverride>(property,
                                                              [this](const VlmGui::SFormatOverride& entry)
                                                              {
                                                                  // Overrides are not compared with earlier ones, so
                                                                  // each one forces a new layout.
                                                                  m_layout.SetFormatOverride(
                                                                      entry.format, entry.replacement);
                                                                  m_layout.dirty = 1;
                                                              });
    if (token == kSnapToPixels)
        return ApplyGuiPropertyValue<bool>(property, [this](bool on) { m_snapToPixels = on; });
    return m_sprite.SetProperty(property);
}

bool CVlmGuiGfxTypeTextWidget::GetProperty(SVlmGuiProperty& property)
{
    static const int kAlpha = LookupToken("alpha");
    static const int kAlphaRecursive = LookupToken("alpha_recursive");
    // Answers the text's alpha for both names. The caller must supply a float value; any other
    // type returns false without a log entry.
    if (property.tokenId != kAlpha && property.tokenId != kAlphaRecursive)
        return false;
    float* alpha = property.value.Get<float>();
    if (alpha)
        *alpha = m_fontTintColor.a;
    return alpha != nullptr;
}

bool CVlmGuiGfxTypeTextWidget::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                   SVlmGuiWidgetSettingsList* settings)
{
    ApplySpritePreferredSize(m_sprite, description, settings);
    return true;
}

void CVlmGuiGfxTypeTextWidget::GetDebugText(CString& text)
{
    AppendGfxTypeDebugLine(*this, text);
    m_sprite.GetDebugText(text);
    text += "Font Name: ";
    if (m_font && m_font->style && m_font->style->font)
        text += m_font->style->font->name;
    text += "\n";
    char line[40];
    snprintf(line, sizeof(line), "Font Size: %d\n", static_cast<int>(m_fontSize));
    text += line;
}

// ---- Font

float CVlmGuiGfxTypeTextWidget::GetScale() const
{
    const CVlmGuiWidget* widget = GetWidget();
    // The accumulated scale converts GUI units to layout units; without a widget the two are the
    // same.
    return widget ? widget->GetAccumulatedScale() : 1.0f;
}

void CVlmGuiGfxTypeTextWidget::SetScale(float scale)
{
    // Setting the unchanged size again makes the font follow the scale. SetFontSize reads that
    // scale from the widget, not from the argument, so the widget must already have its new scale.
    SetFontSize(m_fontSize);
    if (m_layout.scale != scale)
    {
        m_layout.scale = scale;
        m_layout.dirty = 1;
    }
}

void CVlmGuiGfxTypeTextWidget::ReleaseFont()
{
    // m_font owns exactly one reference. Clearing the pointer afterwards makes a second call
    // harmless.
    if (m_font)
        --m_font->referenceCount;
    m_font = nullptr;
}

// The old font is released first, so a failed lookup leaves the look without a font rather than
// with the previous one. An empty name removes the font without an error; UpdateLayout then
// notices the changed font pointer.
void CVlmGuiGfxTypeTextWidget::SetFont(const CString& name)
{
    ReleaseFont();
    m_fontName = name;
    if (name.empty())
        return;
    CVlmGuiWidget* widget = GetWidget();
    FontContextFONT* fonts = widget ? widget->GetContext()->GetFontContext() : nullptr;
    SFont* font = fonts ? FindFont(fonts, name) : nullptr;
    // The scaled size is cut to a whole number: size 13 at scale 1.25 is 16.25 and asks for 16.
    m_scaledFontSize = static_cast<uint32_t>(m_fontSize * GetScale());
    m_font = font ? AcquireFontSize(font, static_cast<int32_t>(m_scaledFontSize), m_fontStyle) : nullptr;
    if (!m_font)
        VLM_LOG_ERROR("Failed getting font '%s'", name.c_str());
    m_layout.dirty = 1;
}

void CVlmGuiGfxTypeTextWidget::ReacquireFont()
{
    if (!m_font)
        return;
    // The new size is acquired while the old one is still held, because the font is reached
    // through the old handle and a failure must leave the current font in use.
    SFontSize* handle =
        AcquireFontSize(m_font->style->font, static_cast<int32_t>(m_scaledFontSize), m_fontStyle);
    if (!handle)
        return;
    ReleaseFont();
    m_font = handle;
    m_layout.dirty = 1;
}

void CVlmGuiGfxTypeTextWidget::SetFontSize(uint32_t size)
{
    // Remembered even without a font, so that a later SetFont uses it.
    m_fontSize = size;
    if (!m_font)
        return;
    m_scaledFontSize = static_cast<uint32_t>(size * GetScale());
    // Small scale changes often need no new font: size 12 at scale 1.05 is 12.6, which is still
    // 12.
    if (static_cast<int32_t>(m_scaledFontSize) != m_font->size)
        ReacquireFont();
}

void CVlmGuiGfxTypeTextWidget::SetFontWeight(int32_t weight)
{
    // The style packs the weight into the low bits and italic into bit 16. Weight 3 on an italic
    // font gives 16 | 3 = 19; a weight outside 1 to 4 is stored as 0 and keeps italic.
    m_fontStyle = (m_fontStyle & 16u) | (weight >= 1 && weight <= 4 ? static_cast<uint32_t>(weight) : 0u);
    ReacquireFont();
}

void CVlmGuiGfxTypeTextWidget::SetFontItalic(bool on)
{
    // Changes only the italic bit, so the weight survives. Without a font the style is just stored
    // for the next SetFont.
    m_fontStyle = on ? m_fontStyle | 16u : m_fontStyle & ~16u;
    ReacquireFont();
}

// ---- Layout

CVector2f CVlmGuiGfxTypeTextWidget::GetTextArea(const CVector2f& size) const
{
    const CVlmGuiTextWidget* text = GetTypedWidget();
    const float* m = text ? text->GetMargins() : nullptr;
    if (!m)
        return size;
    // In GUI units, which callers multiply by the scale. A 200x50 widget with margins of 10 left
    // and right and 5 top and bottom leaves 180x40.
    return {size.x - m[0] - m[1], size.y - m[2] - m[3]};
}

// Returns either the widget's own text or the caller's `literal` buffer, so the buffer must live
// as long as the result is used. The copy is made only when markup is off and the text contains
// one of the two control bytes.
const CString& CVlmGuiGfxTypeTextWidget::GetLayoutText(CString& literal) const
{
    const CVlmGuiTextWidget* widget = GetTypedWidget();
    const CString& text = widget->GetText();
    if (widget->IsMarkupEnabled() || text.find_first_of("\x15\x16") == CString::npos)
        return text;
    literal.clear();
    // Each replacement takes three bytes instead of one, so the extra 8 bytes cover four of them
    // before the string has to grow.
    literal.reserve(text.size() + 8);
    for (char byte : text)
    {
        if (byte == '\x15' || byte == '\x16')
            literal += kReplacement;
        else
            literal += byte;
    }
    return literal;
}

// Copies every input of the layout from the widget and formats again only when one of them changed
// or the drawer's text generation moved on. The text itself is not compared, so whoever changes it
// must have marked the layout dirty.
void CVlmGuiGfxTypeTextWidget::UpdateLayout(const CString& text, const CVector2f& size)
{
    const CVlmGuiTextWidget* widget = GetTypedWidget();
    if (!widget)
        return;
    SVlmTextLayout& layout = m_layout;
    // Marks the layout dirty only on a real difference, which makes calling this on every draw
    // cheap.
    const auto set = [&layout](auto& field, auto value)
    {
        if (field != value)
        {
            field = value;
            layout.dirty = 1;
        }
    };
    set(layout.font, m_font);
    // A disabled widget gets half the colour at full alpha: (0.8, 0.4, 0.2) becomes (0.4, 0.2,
    // 0.1).
    const CColor& c = m_fontColor;
    set(layout.color, widget->IsEnabled() ? c : CColor{c.r / 2.0f, c.g / 2.0f, c.b / 2.0f, 1.0f});
    set(layout.elideMode, widget->GetElideMode());
    set(layout.alignment, widget->GetAlignment());
    set(layout.multiline, static_cast<uint8_t>(widget->IsMultiline()));
    set(layout.limited, static_cast<uint8_t>(m_limited));
    const float s = GetScale();
    set(layout.scale, s);
    // The margins are in GUI units, so they come off before the area is scaled.
    const CVector2f area = GetTextArea(size) * s;
    set(layout.maxWidth, area.x);
    set(layout.maxHeight, area.y);

    const CVlmGuiDrawer* drawer = widget->GetContext()->GetDrawer();
    // Without a formatter the new values and the dirty mark stay, so the layout is made on a later
    // call.
    if (!drawer || !drawer->GetTextFormatter())
        return;
    // A stamp differing from the drawer's generation forces a layout even if no input changed.
    if (layout.dirty || layout.textGenerationStamp != drawer->GetTextGeneration())
        layout.LayoutText(text, drawer->GetTextGeneration(), *drawer->GetTextFormatter());
}

// Lays the text out in the largest allowed size, then resizes the widget to the measured text plus
// margins, but not below the minimum. With scale 1.5, margins of 4 on each side and bounds 150
// wide, the text needs 150.01 / 1.5 = 100.007 units. A minimum width of 80 leaves only 72 for
// text, so the widget becomes about 108.007 wide.
void CVlmGuiGfxTypeTextWidget::FitWidgetToText(const CVector2f& minimum, const CVector2f& maximum)
{
    CVlmGuiTextWidget* widget = GetTypedWidget();
    if (!widget)
        return;
    CString literal;
    UpdateLayout(GetLayoutText(literal), maximum);
    const float s = GetScale();
    const CVector2f minimumArea = GetTextArea(minimum);
    // The 0.01 leaves the area slightly larger than the measured text, so dividing by the scale
    // and multiplying back does not make it too small.
    const float width = std::max((m_layout.bounds.width + 0.01f) / s, minimumArea.x);
    const float height = std::max((m_layout.bounds.height + 0.01f) / s, minimumArea.y);
    const float* m = widget->GetMargins();
    widget->Resize({width + m[0] + m[1], height + m[2] + m[3]}, widget->GetWidgetAnchor(), false, false);
    // The text already fits the new area, so no new layout follows.
    const CVector2f area = GetTextArea(widget->GetSize()) * s;
    // These are the values UpdateLayout computes for the widget's new size, so its comparison
    // finds no difference on the next draw. The size is read back from the widget after the resize
    // rather than assumed.
    m_layout.maxWidth = area.x;
    m_layout.maxHeight = area.y;
    m_layout.dirty = 0;
}

// ---- Mapping and queries

CVector2f CVlmGuiGfxTypeTextWidget::GetLayoutOffset() const
{
    const CVlmGuiWidget* widget = GetWidget();
    // The offset is in layout units, so the area is scaled before it is passed on.
    return m_layout.GetTextOffset(GetTextArea(widget ? widget->GetSize() : CVector2f()) * GetScale());
}

// Removes the margins, scales, then removes the text offset. With left margin 10, top margin 5,
// scale 2 and offset (0, 4), the point (30, 25) becomes (40, 40) and then (40, 36).
CVector2f CVlmGuiGfxTypeTextWidget::WidgetToLayout(const CVector2f& point) const
{
    const CVlmGuiTextWidget* widget = GetTypedWidget();
    const float* m = widget ? widget->GetMargins() : nullptr;
    const float s = GetScale();
    const CVector2f q((point.x - (m ? m[0] : 0.0f)) * s, (point.y - (m ? m[2] : 0.0f)) * s);
    return q - GetLayoutOffset();
}

// The exact inverse of WidgetToLayout, with its steps in reverse order: (40, 36) plus the offset
// (0, 4) is (40, 40), halved to (20, 20), and the margins bring it back to (30, 25). A change to
// one function must be mirrored in the other, or hit tests and drawing drift apart.
CVector2f CVlmGuiGfxTypeTextWidget::LayoutToWidget(const CVector2f& point) const
{
    const CVlmGuiTextWidget* widget = GetTypedWidget();
    const float* m = widget ? widget->GetMargins() : nullptr;
    const CVector2f p = (point + GetLayoutOffset()) * (1.0f / GetScale());
    return {p.x + (m ? m[0] : 0.0f), p.y + (m ? m[2] : 0.0f)};
}

bool CVlmGuiGfxTypeTextWidget::GetCharacterRect(int32_t index, CVector2f& position, int32_t& line) const
{
    CVector2f layoutPosition;
    if (!m_layout.GetCharacterPosition(index, layoutPosition, line))
        return false;
    // `position` is written only on success and is relative to the widget, margins included.
    position = LayoutToWidget(layoutPosition);
    return true;
}

bool CVlmGuiGfxTypeTextWidget::GetLineRect(int32_t line, SVlmGuiRect& rect) const
{
    if (line < 0 || line >= m_layout.lines.GetSize())
        return false;
    const SVlmTextLineRect& source = m_layout.lines[line];
    const CVector2f position = LayoutToWidget({source.x, source.y});
    const float s = GetScale();
    // Only the position takes margins and offset; width and height are lengths and just lose the
    // scale.
    rect = {position.x, position.y, source.width / s, source.height / s};
    return true;
}

bool CVlmGuiGfxTypeTextWidget::GetCharacterIndexAtPoint(const CVector2f& point, int32_t& index) const
{
    if (m_layout.lines.IsEmpty() || m_layout.characters.IsEmpty())
        return false;
    const CVector2f p = WidgetToLayout(point);
    for (int32_t line = 0; line < m_layout.lines.GetSize(); ++line)
    {
        const SVlmTextLineRect& rect = m_layout.lines[line];
        if (rect.y + rect.height >= p.y)
            return m_layout.GetCharacterIndexInLine(p, line, true, index);
    }
    // Below the last line the answer is the position after the last character. It is taken from
    // that character's own text index, not from the length of the array.
    index = m_layout.characters[m_layout.characters.GetSize() - 1].index + 1;
    return true;
}

bool CVlmGuiGfxTypeTextWidget::GetIndexInLine(float x, int32_t line, int32_t& index) const
{
    if (line < 0 || line >= m_layout.lines.GetSize())
        return false;
    const SVlmTextLineRect& rect = m_layout.lines[line];
    // The y is set to the middle of the requested line, so only the widget x decides the index.
    const CVector2f p(WidgetToLayout({x, 0.0f}).x, rect.y + rect.height / 2.0f);
    return m_layout.GetCharacterIndexInLine(p, line, true, index);
}

bool CVlmGuiGfxTypeTextWidget::GetTextTagAtPoint(const CVector2f& point, const CString& kind,
                                                 CString& value) const
{
    return m_layout.GetTextTagAt(WidgetToLayout(point), kind, value);
}

// ---- Drawing

void CVlmGuiGfxTypeTextWidget::PrepareDraw()
{
    // Brings the layout up to date ahead of drawing; DrawAt makes the same call and then finds
    // nothing to do unless something changed in between.
    if (const CVlmGuiWidget* widget = GetWidget())
    {
        CString literal;
        UpdateLayout(GetLayoutText(literal), widget->GetSize());
    }
}

// Paints from back to front: sprite, selection boxes, text. `offset` is in GUI units and moves the
// selection and the text, but not the sprite.
void CVlmGuiGfxTypeTextWidget::DrawAt(const SVlmGuiRect& rect, const CVector2f& offset)
{
    CVlmGuiTextWidget* widget = GetTypedWidget();
    if (!widget)
        return;
    CVlmGuiDrawer* drawer = widget->GetContext()->GetDrawer();
    if (!drawer)
        return;
    CString literal;
    // Has to come before the selection is measured, since the character and line positions below
    // are read from the layout.
    UpdateLayout(GetLayoutText(literal), widget->GetSize());
    m_sprite.Draw(*drawer, widget->IsEnabled() ? m_effects : m_disabledEffects, widget->GetSize(), rect);

    int32_t first = 0;
    int32_t count = 0;
    widget->GetSelectionRange(first, count);
    CVector2f start;
    CVector2f end;
    int32_t startLine = 0;
    int32_t endLine = 0;
    // The end is the position of the character just after the selection. If either end has no
    // position in the layout, no selection is drawn.
    if (count > 0 && GetCharacterRect(first, start, startLine) &&
        GetCharacterRect(first + count, end, endLine) && startLine <= endLine)
    {
        for (int32_t line = startLine; line <= endLine; ++line)
        {
            SVlmGuiRect box;
            if (!GetLineRect(line, box))
                continue;
            const float right = box.x + box.width;
            // The start is trimmed before the end, because the end's width is measured from the
            // already moved x. For a line from 0 to 100 and a selection from 30 to 40, the box
            // becomes x 30 with width 70, then width 40 - 30 = 10. Lines between the first and the
            // last keep their full width.
            if (line == startLine)
                box.x = start.x, box.width = right - start.x;
            if (line == endLine)
                box.width = end.x - box.x;
            // Added only after trimming, as the start and end positions do not contain the offset.
            box.x += offset.x;
            box.y += offset.y;
            SVlmGuiRect drawn = CVlmGuiWidget::MapWidgetRectToDrawRect(rect, *widget, box);
            // Only the corner is rounded; the size keeps its fraction.
            if (m_snapToPixels)
                drawn.x = std::round(drawn.x), drawn.y = std::round(drawn.y);
            drawer->DrawTexturedRect(drawer->GetDefaultEffect(), drawn, CVector4f(0.0f, 0.0f, 1.0f, 1.0f),
                                     m_selectionColor, 0);
        }
    }

    const float s = GetScale();
    // LayoutToWidget gives the text origin in GUI units, so it is scaled again before the
    // rectangle's corner is added. With scale 2, origin (10, 5), no offset and a corner at (100,
    // 50), the text starts at (120, 60).
    CVector2f position = (LayoutToWidget({0.0f, 0.0f}) + offset) * s + CVector2f(rect.x, rect.y);
    if (m_snapToPixels)
        position = {RoundTextOffset(position.x), RoundTextOffset(position.y)};
    // The font colour, dimmed when disabled, was already given to the layout; only the tint and
    // its alpha are applied here, so fading needs no new layout.
    drawer->DrawText(m_layout.batches, m_layout.quads, position, m_fontTintColor);
}
