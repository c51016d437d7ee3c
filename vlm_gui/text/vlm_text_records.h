// The records of one text formatter run: its parameters, the glyph, line, character and tag-range
// records it writes, the rectangle they are measured in, and the packed colour of GUI text.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

struct SFontSize;

// The largest float: a limit that never applies.
constexpr float kTextNoLimit = 3.4028235e38f;

// Formatting key to the key used in its place (a text layout's format overrides).
using CVlmTextFormatOverrides = CVlmRobinHoodTable<CString, CString>;

// The empty table, for runs and registrations without overrides.
const CVlmTextFormatOverrides& GetNoTextFormatOverrides();

// The code points of the UTF-8 text and its terminating NUL; false, after the converter's message,
// when it does not convert.
bool ConvertTextToCodePoints(const CString& text, CVlmArray<uint32_t>& out);

struct SVlmTextRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // Width and height both exactly 0: a running union starts afresh from the next rectangle.
    bool IsEmpty() const { return width == 0.0f && height == 0.0f; }
    SVlmTextRect Moved(float dx, float dy) const { return {x + dx, y + dy, width, height}; }
};

// Grows the running rectangle over the added one; an empty running rectangle is replaced. An added
// rectangle without size still adds its corner point.
void UniteTextRect(SVlmTextRect& running, const SVlmTextRect& added);

// Alpha in bits 24 to 31, then red, green and blue; each channel is the float times 255, truncated
// towards zero with its low 8 bits kept (1.5 gives 126). A NaN or a value out of the range of a
// 64-bit integer packs 0.
uint32_t PackTextColor(const CColor& color);

// A font's line metrics in pixels, signed: the descender lies below the baseline and is negative.
struct SVlmTextLineMetrics
{
    int16_t height = 0;
    int16_t ascender = 0;
    int16_t descender = 0;
    int16_t size = 0;
};

// The metrics of the handle's face at its size; all 0 without a handle or a loaded face.
SVlmTextLineMetrics GetTextLineMetrics(SFontSize* font);

// One glyph record: a quad with its picture. Glyph and glow records run in parallel, record i of
// both belonging to the same code point.
struct SVlmTextRenderData
{
    SVlmTextRect rect;
    SVlmTextRect texCoords;
    uint32_t color = 0;
    // 0 or less: not underlined.
    int16_t underlineThickness = -1;
    // Pixels from the baseline down to the top of the underline.
    int16_t underlineOffset = 0;
    // An atlas page or an icon texture; null for a code point without picture.
    CVlmPtr<CGfxTexture> texture;
    // Null marks a record that is not drawn.
    CVlmPtr<CGfxEffect> effect;
};

struct SVlmTextLineData
{
    // Index of the line's first record in both glyph arrays.
    int32_t firstGlyph = 0;
    int32_t glyphCount = 0;
    // Union of the line's glyph rectangles.
    SVlmTextRect rect;
    int32_t originX = 0;
    // Pen y of the line; 0 for the first.
    int32_t baselineY = 0;
};

struct SVlmTextCharacterData
{
    SVlmTextRect rect;
    // Code point index into the text of the run; markup code points count.
    int32_t index = 0;
    int32_t line = 0;
    // 1 for a line break, which ends its line.
    uint8_t lineBreak = 0;
};

// The tag strings active over the code points [first, end), outermost first: a bare tag, or a kind,
// a comma and a value ("tooltip,KEY", "onclick,Action").
struct SVlmTextTagRange
{
    int32_t first = 0;
    int32_t end = 0;
    CVlmArray<CString> tags;
};

// The base parameters of one run.
struct SVlmTextFormatParams
{
    SVlmTextFormatParams(SFontSize* font, const CColor& color, const CString& defaultFormat)
        : font(font), color(color), defaultFormat(defaultFormat)
    {
    }

    // The caller's handle: base font, style and pixel size.
    SFontSize* font;
    CColor color;
    float widthLimit = kTextNoLimit;
    float heightLimit = kTextNoLimit;
    // Its first markup token, when that is a tag, is applied before the records are written.
    CString defaultFormat;
    // Multiplies every size of a tag.
    float scale = 1.0f;
    // The caller's; the formatter does not read it.
    uint8_t multiline = 0;
    // Word boxes, and so lines, reach at least from the font's ascender to its descender.
    uint8_t metricHeight = 1;
    // 0 coverage, 1 distance field, anything else no pictures.
    uint8_t glyphMode = 0;
};

// Where a run appends its records; an absent array is not written. The caller empties the arrays.
struct SVlmTextFormatOutput
{
    CVlmArray<SVlmTextRenderData>* glyphs = nullptr;
    CVlmArray<SVlmTextRenderData>* glows = nullptr;
    CVlmArray<SVlmTextLineData>* lines = nullptr;
    CVlmArray<SVlmTextCharacterData>* characters = nullptr;
    CVlmArray<SVlmTextTagRange>* tagRanges = nullptr;
    // Set when a line did not fit under the height limit.
    uint8_t cut = 0;
};
