/*
 * Lays a text out as quads grouped into draw batches and answers cursor, hit and tag queries on
 * the result. LayoutText clears the old result, converts the text to code points and lets the
 * formatter fill local glyph, glow and line arrays, while characters and tag ranges go straight
 * into the layout. A last line that does not fit is then shortened, and BuildTextDrawData turns
 * the local records into aligned batches, quads, lines and bounds. The queries read those stored
 * arrays by binary search, so they depend on a finished layout and on the arrays' ascending order.
 */
#include "vlm_gui/text/vlm_text_layout.h"

#include "vlm_gui/text/vlm_text_formatter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room inside the call for ordinary texts, so that their glyph and line data need no heap.
constexpr int kInlineGlyphs = 1024;
constexpr int kInlineLines = 64;
constexpr int kInlineEllipsisRecords = 4;

using CGlyphRecords = CVlmArray<SVlmTextRenderData>;

float Right(const SVlmTextRect& rect)
{
    return rect.x + rect.width;
}

// Compares object identity, not content. Two null textures count as the same.
bool SameDrawPair(const SVlmTextRenderData& record, const SVlmTextBatch& batch)
{
    return record.texture.Get() == batch.texture.Get() && record.effect.Get() == batch.effect.Get();
}

// Shortens the last line of a laid-out text: the glyph and glow arrays change alike, so that record
// i of both still belongs to the same code point.
class CLastLineElision
{
public:
    // The room is the maximum width minus the end of the ellipsis: with a maximum of 100 and dots
    // ending at 12, the kept glyphs may span 88.
    CLastLineElision(CGlyphRecords& glyphs, CGlyphRecords& glows, SVlmTextLineData& line,
                     const CGlyphRecords& ellipsis, float room, float ellipsisEnd, bool multiline)
        : m_glyphs(glyphs), m_glows(glows), m_line(line), m_ellipsis(ellipsis), m_room(room),
          m_ellipsisEnd(ellipsisEnd), m_multiline(multiline)
    {
    }

    // Each answers false when the line stays as it is.
    bool ElideRight()
    {
        const int first = m_line.firstGlyph;
        const int count = m_line.glyphCount;
        if (count <= 0)
            return false;
        const float x0 = m_glyphs[first].rect.x;
        int kept = 0;
        float end = 0.0f;
        while (kept < count && Right(m_glyphs[first + kept].rect) - x0 <= m_room)
            end = Right(m_glyphs[first + kept++].rect);
        // The multiline case is entered when the formatter cut the text, so the dots are added
        // even if the whole last line fits the room.
        if (kept == count && !m_multiline)
            return false;
        // The line is the last of the text, so cutting the arrays here drops no other line's
        // records, and PlaceEllipsis then appends.
        m_glyphs.Resize(first + kept);
        m_glows.Resize(first + kept);
        PlaceEllipsis(first + kept, end);
        m_line.glyphCount = m_glyphs.GetSize() - first;
        return true;
    }

    // Keeps glyphs from the end and puts the dots at the line's start. With a right edge of 200, a
    // room of 88 and glyphs 10 wide, the last eight stay, starting at x 120; dots ending at 12
    // move them by 12 - 120 = -108.
    bool ElideLeft()
    {
        const int first = m_line.firstGlyph;
        const int count = m_line.glyphCount;
        if (count <= 0)
            return false;
        const float right = Right(m_glyphs[first + count - 1].rect);
        int kept = 0;
        while (kept < count && right - m_glyphs[first + count - 1 - kept].rect.x <= m_room)
            ++kept;
        if (kept == count && !m_multiline)
            return false;
        // With nothing kept, first + count lies one past the line's records, so the right edge
        // stands in for the start.
        const float keptStart = kept > 0 ? m_glyphs[first + count - kept].rect.x : right;
        // The dropped glyphs' slots must become exactly the ellipsis slots first; otherwise the
        // dots would overwrite kept glyphs or leave dropped ones behind.
        Reserve(first, count - kept, m_ellipsis.GetSize());
        PlaceEllipsis(first, 0.0f);
        Move(first + m_ellipsis.GetSize(), kept, m_ellipsisEnd - keptStart);
        m_line.glyphCount = m_ellipsis.GetSize() + kept;
        return true;
    }

    // Takes glyphs in turn from the front and the back until the next one exceeds the room. With
    // twenty glyphs 10 wide and a room of 88, four stay on either side (80), since a fifth in
    // front needs 90. The dots go to x 40 and the tail moves from 160 to 52 if they end at 12.
    bool ElideMiddle()
    {
        const int first = m_line.firstGlyph;
        const int count = m_line.glyphCount;
        if (count <= 0)
            return false;
        const float right = Right(m_glyphs[first + count - 1].rect);
        const float x0 = m_glyphs[first].rect.x;
        int front = 0;
        int back = 0;
        float frontEnd = 0.0f;
        float backStart = right;
        while (front + back < count)
        {
            const SVlmTextRect& next = m_glyphs[first + front].rect;
            const float frontWidth = Right(next) - x0;
            if ((right - backStart) + frontWidth > m_room)
                break;
            ++front;
            frontEnd = Right(next);
            // The front may just have taken the last free glyph; without this check the back would
            // count it a second time.
            if (front + back == count)
                break;
            const SVlmTextRect& previous = m_glyphs[first + count - 1 - back].rect;
            if ((right - previous.x) + frontWidth > m_room)
                break;
            ++back;
            backStart = previous.x;
        }
        if (front + back == count && !m_multiline)
            return false;
        Reserve(first + front, count - front - back, m_ellipsis.GetSize());
        PlaceEllipsis(first + front, frontEnd);
        Move(first + front + m_ellipsis.GetSize(), back, frontEnd + m_ellipsisEnd - backStart);
        m_line.glyphCount = m_ellipsis.GetSize() + front + back;
        return true;
    }

private:
    // Turns the `have` records at the index into `want` records: surplus ones are removed, missing
    // ones inserted as default records.
    void Reserve(int index, int have, int want)
    {
        if (have > want)
        {
            m_glyphs.EraseRange(index + want, index + have);
            m_glows.EraseRange(index + want, index + have);
            return;
        }
        const SVlmTextRenderData blank;
        for (int i = have; i < want; ++i)
        {
            m_glyphs.Insert(index, blank);
            m_glows.Insert(index, blank);
        }
    }

    // Writes the ellipsis at the index (appending past the end), moved right by dx. Its glow records
    // carry no effect: the ellipsis has no glow, and a drawn copy would double it.
    void PlaceEllipsis(int index, float dx)
    {
        for (int i = 0; i < m_ellipsis.GetSize(); ++i)
        {
            SVlmTextRenderData record = m_ellipsis[i];
            record.rect.x += dx;
            SVlmTextRenderData glow = record;
            glow.effect.Reset();
            // After ElideRight the index is at the end of the arrays and the records are appended;
            // the other two modes have reserved slots here.
            if (index + i < m_glyphs.GetSize())
            {
                m_glyphs[index + i] = record;
                m_glows[index + i] = glow;
            }
            else
            {
                m_glyphs.Add(record);
                m_glows.Add(glow);
            }
        }
    }

    void Move(int index, int count, float dx)
    {
        for (int i = index; i < index + count; ++i)
        {
            m_glyphs[i].rect.x += dx;
            m_glows[i].rect.x += dx;
        }
    }

    // References to the caller's arrays and line, changed in place, so an elision object must not
    // outlive them.
    CGlyphRecords& m_glyphs;
    CGlyphRecords& m_glows;
    SVlmTextLineData& m_line;
    const CGlyphRecords& m_ellipsis;
    float m_room;
    float m_ellipsisEnd;
    bool m_multiline;
};

// Formats the dots as a text of their own in the layout's font and colour, without format
// overrides, then splices them into the line. The line must be the last one, because the elision
// moves the records that follow its glyphs.
void ElideLastLine(const SVlmTextLayout& layout, CGlyphRecords& glyphs, CGlyphRecords& glows,
                   SVlmTextLineData& line, const CVlmTextFormatter& formatter, int32_t mode, bool multiline)
{
    CVlmHybridArray<SVlmTextRenderData, kInlineEllipsisRecords> ellipsis;
    CVlmHybridArray<SVlmTextLineData, kInlineEllipsisRecords> ellipsisLines;
    SVlmTextFormatParams params(layout.font, layout.color, CString());
    SVlmTextFormatOutput output;
    output.glyphs = &ellipsis;
    output.lines = &ellipsisLines;
    formatter.FormatTextUtf8("...", params, output, GetNoTextFormatOverrides());
    if (ellipsis.IsEmpty() || ellipsisLines.IsEmpty())
        return;
    // PlaceEllipsis shifts only x, so the dots must be brought to the line's baseline beforehand.
    for (SVlmTextRenderData& record : ellipsis)
        record.rect = record.rect.Moved(static_cast<float>(line.originX), static_cast<float>(line.baselineY));
    const float ellipsisEnd = Right(ellipsisLines[0].rect);
    CLastLineElision elision(glyphs, glows, line, ellipsis, layout.maxWidth - ellipsisEnd, ellipsisEnd,
                             multiline);
    // A mode outside these three leaves the line as it is.
    const bool changed = mode == VlmGui::ELIDE_RIGHT    ? elision.ElideRight()
                         : mode == VlmGui::ELIDE_LEFT   ? elision.ElideLeft()
                         : mode == VlmGui::ELIDE_MIDDLE ? elision.ElideMiddle()
                                                        : false;
    if (!changed)
        return;
    SVlmTextRect united = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i)
        UniteTextRect(united, glyphs[i].rect);
    // The rectangle's y and height stay, so shortening a line does not alter its vertical
    // alignment or its descent.
    line.rect.x = united.x;
    line.rect.width = united.width;
}

// The first matching bit wins, in the order top, bottom, centre; without one the offset is 0.
// Centring a height of 30 in an area of 101 gives 50.5 - 15 = 35.5, rounded to 36, less the top.
float VerticalOffset(int32_t alignment, float areaHeight, float height, float top)
{
    if (alignment & TEXT_ALIGN_TOP)
        return -top;
    if (alignment & TEXT_ALIGN_BOTTOM)
        return areaHeight - height - top;
    if (alignment & TEXT_ALIGN_VCENTER)
        return RoundTextOffset(areaHeight / 2.0f - height / 2.0f) - top;
    return 0.0f;
}

float HorizontalOffset(int32_t alignment, float areaWidth, float width, float left)
{
    if (alignment & TEXT_ALIGN_LEFT)
        return -left;
    if (alignment & TEXT_ALIGN_RIGHT)
        return areaWidth - width - left;
    if (alignment & TEXT_ALIGN_HCENTER)
        return RoundTextOffset(areaWidth / 2.0f - width / 2.0f) - left;
    return 0.0f;
}

// The rectangle is passed separately because it is the aligned glyph or an underline bar, not the
// record's own.
SVlmTextQuad MakeQuad(const SVlmTextRect& rect, const SVlmTextRenderData& record)
{
    SVlmTextQuad quad;
    quad.x = rect.x;
    quad.y = rect.y;
    quad.width = rect.width;
    quad.height = rect.height;
    quad.texCoords[0] = record.texCoords.x;
    quad.texCoords[1] = record.texCoords.y;
    quad.texCoords[2] = record.texCoords.width;
    quad.texCoords[3] = record.texCoords.height;
    quad.color = record.color;
    return quad;
}

// Appends a batch for every (texture, effect) pair of the records that no batch has yet.
void CollectTextBatches(const CGlyphRecords& records, CVlmArray<SVlmTextBatch>& batches)
{
    for (const SVlmTextRenderData& record : records)
    {
        // Records without an effect draw nothing, such as the glow copies of the ellipsis, and get
        // no batch.
        if (!record.effect)
            continue;
        const bool known =
            std::any_of(batches.begin(), batches.end(),
                        [&](const SVlmTextBatch& batch) { return SameDrawPair(record, batch); });
        if (!known)
            batches.Add({record.texture, record.effect, 0, 0});
    }
}

// Needs at least one line, and glyph and glow arrays that match index by index. Offsets are worked
// out once and applied to quads, characters and lines alike, so that cursor positions agree with
// the drawn text.
void BuildTextDrawData(SVlmTextLayout& layout, const CGlyphRecords& glyphs, const CGlyphRecords& glows,
                       const CVlmArray<SVlmTextLineData>& lines, const CVlmTextFormatter& formatter)
{
    SVlmTextRect box = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const SVlmTextLineData& line : lines)
        UniteTextRect(box, line.rect);

    // Batches are kept in draw order: glows come first so that they lie beneath the glyphs, and
    // the underline batch is added last.
    CollectTextBatches(glows, layout.batches);
    const int glowBatches = layout.batches.GetSize();
    CollectTextBatches(glyphs, layout.batches);
    const bool underlined =
        std::any_of(glyphs.begin(), glyphs.end(),
                    [](const SVlmTextRenderData& record) { return record.underlineThickness > 0; });
    if (underlined)
        layout.batches.Add({nullptr, formatter.GetTextUnderlineEffect(), 0, 0});

    // With the baseline bit the descent of the last line hangs below the aligned box.
    float height = box.height;
    if (layout.alignment & TEXT_ALIGN_BASELINE)
    {
        // The descent is the line's height less its ascent. In a single line of height 20 with its
        // baseline 15 below the top, it is 5, so 15 is aligned instead of 20: centred, that gives
        // 10 - 7.5 = 2.5, rounded to 3.
        const SVlmTextLineData& last = lines[lines.GetSize() - 1];
        height -= last.rect.height - (static_cast<float>(last.baselineY) - last.rect.y);
    }
    // Lines are aligned within the text's own box here; GetTextOffset later places that box in an
    // area.
    const float oy = VerticalOffset(layout.alignment, box.height, height, box.y);
    CVlmHybridArray<float, kInlineLines> lineOffsets;
    for (const SVlmTextLineData& line : lines)
        lineOffsets.Add(HorizontalOffset(layout.alignment, box.width, line.rect.width, line.rect.x));

    for (int b = 0; b < layout.batches.GetSize(); ++b)
    {
        SVlmTextBatch& batch = layout.batches[b];
        // Quads of a batch must lie in one run, which is why the records are scanned again for
        // every batch.
        batch.firstQuad = layout.quads.GetSize();
        // Recognised by its position, not by its texture and effect, since a glyph batch could
        // have the same pair.
        const bool underlineBatch = underlined && b == layout.batches.GetSize() - 1;
        for (int l = 0; l < lines.GetSize(); ++l)
        {
            const SVlmTextLineData& line = lines[l];
            const float ox = lineOffsets[l];
            const int end = line.firstGlyph + line.glyphCount;
            // Starts afresh for every line, so underlines never join across lines. It must be -2,
            // because -1 would equal g - 1 at glyph 0 and pass for an underlined neighbour.
            int previousUnderlined = -2;
            for (int g = line.firstGlyph; g < end; ++g)
            {
                const SVlmTextRenderData& record = glyphs[g];
                if (!underlineBatch)
                {
                    if (record.effect && SameDrawPair(record, batch))
                        layout.quads.Add(MakeQuad(record.rect.Moved(ox, oy), record));
                    continue;
                }
                if (record.underlineThickness <= 0)
                    continue;
                // The bar is inset by 3 on both sides: a glyph at x 10 with width 16 gets a bar
                // from 13 to 23. Merging closes the gaps between neighbours.
                const SVlmTextRect rect = {record.rect.x + 3.0f + ox,
                                           static_cast<float>(line.baselineY + record.underlineOffset) + oy,
                                           record.rect.width - 6.0f,
                                           static_cast<float>(record.underlineThickness)};
                SVlmTextQuad quad = MakeQuad(rect, record);
                if (previousUnderlined == g - 1)
                {
                    SVlmTextQuad& previous = layout.quads[layout.quads.GetSize() - 1];
                    const float previousEnd = previous.x + previous.width;
                    // An equal neighbour stretches the previous bar to its own right end: bars 13
                    // to 23 and 29 to 39 become one from 13 to 39. Another colour, height or
                    // position starts a new quad.
                    if (previous.y == quad.y && previous.height == quad.height &&
                        previous.color == quad.color)
                    {
                        previous.width = quad.x + quad.width - previous.x;
                        previousUnderlined = g;
                        continue;
                    }
                    quad.x = previousEnd;
                }
                layout.quads.Add(quad);
                previousUnderlined = g;
            }
            // Without glow batches no glow record has an effect, so the second pass can be
            // skipped.
            if (glowBatches == 0 || underlineBatch)
                continue;
            for (int g = line.firstGlyph; g < end; ++g)
                if (glows[g].effect && SameDrawPair(glows[g], batch))
                    layout.quads.Add(MakeQuad(glows[g].rect.Moved(ox, oy), glows[g]));
        }
        batch.quadCount = layout.quads.GetSize() - batch.firstQuad;
    }

    for (SVlmTextCharacterData& character : layout.characters)
    {
        // A character whose line number has no line is moved vertically only; this also keeps the
        // offset lookup in range.
        const bool known = character.line >= 0 && character.line < lines.GetSize();
        character.rect = character.rect.Moved(known ? lineOffsets[character.line] : 0.0f, oy);
    }
    for (int l = 0; l < lines.GetSize(); ++l)
    {
        const SVlmTextLineData& line = lines[l];
        const float ox = lineOffsets[l];
        layout.lines.Add({line.rect.x + ox, line.rect.y + oy, line.rect.width, line.rect.height,
                          static_cast<float>(line.originX) + ox, static_cast<float>(line.baselineY) + oy});
    }
    // The box starts at zero, as the offsets above have already taken its left and top off.
    layout.bounds = {0.0f, 0.0f, box.width, box.height};
}
} // namespace

float RoundTextOffset(float value)
{
    return value >= 0.0f ? std::trunc(value + 0.5f) : std::trunc(value - 0.5f);
}

SVlmTextLayout::SVlmTextLayout() = default;

SVlmTextLayout::~SVlmTextLayout() = default;

void SVlmTextLayout::SetFormatOverride(const CString& key, const CString& value)
{
    formatOverrides.Insert(key, value);
}

void SVlmTextLayout::LayoutText(const CString& text, uint32_t stamp, const CVlmTextFormatter& formatter)
{
    batches.Clear();
    quads.Clear();
    characters.Clear();
    lines.Clear();
    tagRanges.Clear();
    // Stored before the early returns; otherwise an owner that checks the stamp and dirty would
    // lay out an empty or invalid text again and again.
    textGenerationStamp = stamp;
    dirty = 0;
    bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    if (text.empty() || !font)
        return;

    CVlmArray<uint32_t> codePoints;
    if (!ConvertTextToCodePoints(text, codePoints))
        return;

    CVlmHybridArray<SVlmTextRenderData, kInlineGlyphs> glyphs;
    CVlmHybridArray<SVlmTextRenderData, kInlineGlyphs> glows;
    CVlmHybridArray<SVlmTextLineData, kInlineLines> formattedLines;
    SVlmTextFormatOutput output;
    output.glyphs = &glyphs;
    output.glows = &glows;
    output.lines = &formattedLines;
    output.characters = &characters;
    output.tagRanges = &tagRanges;
    SVlmTextFormatParams params(font, color, defaultFormat);
    params.scale = scale;
    params.multiline = multiline;
    // A single line is formatted without limits, and its full width is compared with the maximum
    // afterwards.
    if (multiline)
    {
        params.widthLimit = maxWidth;
        if (limited)
            params.heightLimit = maxHeight;
    }
    formatter.FormatText(codePoints.GetData(), params, output, formatOverrides);
    // BuildTextDrawData reads the last line, so it must not run without one.
    if (glyphs.IsEmpty() || formattedLines.IsEmpty())
        return;

    if (limited)
    {
        SVlmTextLineData& last = formattedLines[formattedLines.GetSize() - 1];
        // Cut multiline text ends in dots at the right whatever the elide mode says; the mode
        // counts for a single line that is too wide.
        if (multiline && output.cut)
            ElideLastLine(*this, glyphs, glows, last, formatter, VlmGui::ELIDE_RIGHT, true);
        else if (!multiline && elideMode != VlmGui::ELIDE_NONE && last.rect.width > maxWidth)
            ElideLastLine(*this, glyphs, glows, last, formatter, elideMode, false);
    }
    // Must follow the elision, which changes the glyphs and the line width that batches and
    // alignment are built from.
    BuildTextDrawData(*this, glyphs, glows, formattedLines, formatter);
}

// With bounds of 100 by 20 in an area of 200 by 40, left and vcenter give (0, 10).
CVector2f SVlmTextLayout::GetTextOffset(const CVector2f& area) const
{
    return CVector2f(HorizontalOffset(alignment, area.x, bounds.width, bounds.x),
                     VerticalOffset(alignment, area.y, bounds.height, bounds.y));
}

bool SVlmTextLayout::GetCharacterPosition(int32_t index, CVector2f& position, int32_t& line) const
{
    if (characters.IsEmpty())
    {
        if (lines.IsEmpty())
            return false;
        position = CVector2f(lines[0].x, lines[0].y);
        line = 0;
        return true;
    }
    // Finds the first character at or after the index, so a code point that has no character of
    // its own takes the position of the next one that has.
    const SVlmTextCharacterData* found = std::lower_bound(
        characters.begin(), characters.end(), index,
        [](const SVlmTextCharacterData& character, int32_t i) { return character.index < i; });
    if (found != characters.end())
    {
        position = CVector2f(found->rect.x, found->rect.y);
        line = found->line;
        return true;
    }
    const SVlmTextCharacterData& last = characters[characters.GetSize() - 1];
    // Past a final line break the cursor belongs at the start of the following line, if there is
    // one; otherwise it stands at the last character's right edge.
    if (last.lineBreak && last.line + 1 >= 0 && last.line + 1 < lines.GetSize())
    {
        line = last.line + 1;
        position = CVector2f(lines[line].x, lines[line].y);
        return true;
    }
    position = CVector2f(Right(last.rect), last.rect.y);
    line = last.line;
    return true;
}

bool SVlmTextLayout::GetCharacterIndexInLine(const CVector2f& point, int32_t line, bool half,
                                             int32_t& index) const
{
    if (line < 0 || line >= lines.GetSize())
        return false;
    // The search needs characters in ascending line order; begin to end is then the run that
    // belongs to this line.
    const auto byLine = [](const SVlmTextCharacterData& character, int32_t l) { return character.line < l; };
    const SVlmTextCharacterData* begin = std::lower_bound(characters.begin(), characters.end(), line, byLine);
    const SVlmTextCharacterData* end = std::lower_bound(begin, characters.end(), line + 1, byLine);
    if (begin == end)
        return false;
    for (const SVlmTextCharacterData* character = begin; character != end; ++character)
    {
        // For a character at x 10 with width 8 the edge is 14 with half set and 18 without, so a
        // point at 15 yields the next character or this one. A point left of the line yields its
        // first character.
        const float edge = character->rect.x + (half ? character->rect.width / 2.0f : character->rect.width);
        if (point.x <= edge)
        {
            index = character->index;
            return true;
        }
    }
    const SVlmTextCharacterData& last = *(end - 1);
    // Right of the line's last character: the end of the text gives the index after it, a line
    // break gives the break itself so that the cursor stays on this line, and a wrapped line gives
    // the first index of the next one.
    if (end == characters.end())
        index = last.index + 1;
    else if (last.lineBreak)
        index = last.index;
    else
        index = end->index;
    return true;
}

bool SVlmTextLayout::GetTextTagAt(const CVector2f& point, const CString& kind, CString& value) const
{
    if (tagRanges.IsEmpty() || lines.IsEmpty() || characters.IsEmpty())
        return false;
    // Picks the first line whose bottom is not above the point; the check below then rejects
    // points outside its rectangle, such as those between lines.
    const SVlmTextLineRect* line =
        std::lower_bound(lines.begin(), lines.end(), point.y,
                         [](const SVlmTextLineRect& rect, float y) { return rect.y + rect.height < y; });
    if (line == lines.end() || point.x < line->x || point.x > line->x + line->width || point.y < line->y ||
        point.y > line->y + line->height)
        return false;
    int32_t index = 0;
    if (!GetCharacterIndexInLine(point, static_cast<int32_t>(line - lines.begin()), false, index))
        return false;
    // Needs ranges in ascending order, with their ends exclusive. For ranges 2 to 5 and 8 to 10,
    // index 5 finds the second one, and the check of its start rejects it as a gap.
    const SVlmTextTagRange* range =
        std::upper_bound(tagRanges.begin(), tagRanges.end(), index,
                         [](int32_t i, const SVlmTextTagRange& r) { return i < r.end; });
    if (range == tagRanges.end() || index < range->first)
        return false;
    // Searched from the back, where the innermost tag stands.
    for (int t = range->tags.GetSize() - 1; t >= 0; --t)
    {
        const CString& tag = range->tags[t];
        // A tag reads as kind, comma, value: "onclick,open" gives "open" for "onclick". The size
        // check comes first to keep the index in range, and the comma stops a kind from matching a
        // longer name that begins with it.
        if (tag.size() > kind.size() && tag[kind.size()] == ',' && tag.compare(0, kind.size(), kind) == 0)
        {
            value = tag.substr(kind.size() + 1);
            return true;
        }
    }
    return false;
}
