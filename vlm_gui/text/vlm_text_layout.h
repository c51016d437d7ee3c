// SVlmTextLayout: one text laid out for drawing and for cursor, selection and hit queries. It runs
// the text formatter, shortens the last line with "..." when the text does not fit, aligns the
// lines, groups the glyph quads into draw batches by texture and effect, merges underlines and
// keeps the character positions of the text.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/text/vlm_text_layout_records.h"
#include "vlm_gui/text/vlm_text_records.h"
#include "vlm_gui/vlm_gui_datatypes.h"

#include <cstdint>

class CVlmTextFormatter;
struct SFontSize;

// Left, vcenter and baseline: where a new layout's text starts.
constexpr int32_t kTextAlignDefault = TEXT_ALIGN_LEFT | TEXT_ALIGN_VCENTER | TEXT_ALIGN_BASELINE;

// One laid-out line, aligned.
struct SVlmTextLineRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float originX = 0.0f;
    float baselineY = 0.0f;
};

// Half away from zero: trunc(v + 0.5) for v >= 0, trunc(v - 0.5) below.
float RoundTextOffset(float value);

// The owner writes font, colour, elide mode, alignment, maximum size, scale, multiline, limited and
// default format directly and sets dirty when one changes; it lays the text out again when dirty is
// set or the drawer's text generation stamp differs from the stored one. The layout does not keep
// the text. GUI thread only.
struct SVlmTextLayout
{
    SVlmTextLayout();
    ~SVlmTextLayout();
    SVlmTextLayout(const SVlmTextLayout&) = delete;
    SVlmTextLayout& operator=(const SVlmTextLayout&) = delete;

    // An empty text, text that is not UTF-8 or a missing font leave the layout empty with zero
    // bounds; the stamp is stored and dirty cleared in every case.
    void LayoutText(const CString& text, uint32_t stamp, const CVlmTextFormatter& formatter);
    // Inserts or replaces; the owner then sets dirty.
    void SetFormatOverride(const CString& key, const CString& value);

    // What to add to every quad, character and line to place the bounds in an area of that size.
    CVector2f GetTextOffset(const CVector2f& area) const;

    // The queries take points in layout coordinates (the text offset taken off) and leave their out
    // values unchanged when they answer false.
    // Where the cursor stands before the code point with that index.
    bool GetCharacterPosition(int32_t index, CVector2f& position, int32_t& line) const;
    // The code point index of the cursor position at the point within one line; with half set a
    // point past the middle of a character stands after it.
    bool GetCharacterIndexInLine(const CVector2f& point, int32_t line, bool half, int32_t& index) const;
    // The value of the innermost tag of that kind ("tooltip", "onclick") at the point.
    bool GetTextTagAt(const CVector2f& point, const CString& kind, CString& value) const;

    CVlmTextFormatOverrides formatOverrides;
    uint32_t textGenerationStamp = 0;
    // After a layout (0, 0, width, height).
    SVlmTextRect bounds;
    uint8_t dirty = 1;
    // Lines wrap at the maximum width and the height is limited.
    uint8_t multiline = 0;
    // The maximum height applies and elision is allowed (text boxes 1, edit boxes 0).
    uint8_t limited = 1;
    // In draw order.
    CVlmArray<SVlmTextBatch> batches;
    // Grouped by batch.
    CVlmArray<SVlmTextQuad> quads;
    // One per laid-out code point, ascending code point index.
    CVlmArray<SVlmTextCharacterData> characters;
    CVlmArray<SVlmTextLineRect> lines;
    CVlmArray<SVlmTextTagRange> tagRanges;
    CString defaultFormat;
    // The owner's handle; not counted here.
    SFontSize* font = nullptr;
    CColor color = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t elideMode = VlmGui::ELIDE_NONE;
    int32_t alignment = kTextAlignDefault;
    // The space of the text in pixels at the current scale.
    float maxWidth = 0.0f;
    float maxHeight = 0.0f;
    float scale = 1.0f;
};
