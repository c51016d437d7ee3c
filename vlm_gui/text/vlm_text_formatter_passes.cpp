// The two passes of a formatter run: MeasureText finds the glyphs and the lines, BuildTextRecords
// writes the records of the lines that fitted.
#include "vlm_gui/text/vlm_text_formatter.h"

#include "vlm_font/vlm_font.h"
#include "vlm_gui/text/vlm_font_atlas.h"

#include <algorithm>

namespace
{
constexpr int kInlineLines = 64;
constexpr int kInlineGlyphs = 256;
constexpr int kInlineCodePoints = 256;

// Code points before the first NUL.
const uint32_t* FindTextEnd(const uint32_t* text)
{
    // The text must end in a NUL, as no length is passed. For an empty text the result equals the
    // start.
    const uint32_t* end = text;
    while (*end != 0)
        ++end;
    return end;
}

// Grows a box down to an underline (offset + thickness below the baseline) that lies below it.
void ReachUnderline(SVlmTextRect& box, float baseline, const CVlmTextFormatter::SFormattingHead& state)
{
    // A thickness of 0 or less means no underline, and the box stays as it is.
    if (state.underlineThickness <= 0)
        return;
    // Y grows downwards here. With the baseline at 0, an offset of 2 and a thickness of 1 the
    // underline ends at 3, so a box with y -10 and height 12, which ends at 2, gets height 13. A
    // box that already reaches lower is never shortened.
    const float bottom = baseline + static_cast<float>(state.underlineOffset + state.underlineThickness);
    if (bottom > box.y + box.height)
        box.height = bottom - box.y;
}
} // namespace

// One laid-out line, handed from the first pass to the second. The lines follow each other without
// gaps: textEnd is where the next line starts, so a line break belongs to the line it ends. The
// baseline and the rect's y count from the first line's baseline at 0, and x from the line's own
// start.
struct CVlmTextFormatter::SLineData
{
    const uint32_t* textBegin = nullptr;
    const uint32_t* textEnd = nullptr;
    int32_t originX = 0;
    int32_t baselineY = 0;
    SVlmTextRect rect;
};

// The running line state of the first pass.
class CVlmTextFormatter::CLineBuilder
{
public:
    CLineBuilder(const uint32_t* text, const SVlmTextFormatParams& params, CVlmArray<SLineData>& lines)
        : m_lineStart(text), m_params(params), m_lines(lines)
    {
    }

    void AddGlyph(const uint32_t* position, const SVlmTextRect& box, int32_t kerning, int32_t advance,
                  const SVlmTextLineMetrics& metrics)
    {
        // The first box after a commit opens a word. Its position is where the next line starts if
        // the word has to move.
        if (!m_wordStart)
            m_wordStart = position;
        m_penX += kerning;
        UniteTextRect(m_word, box.Moved(static_cast<float>(m_penX), static_cast<float>(m_penY)));
        m_penX += advance;
        // The word covers the font's full ascent and descent even where its glyphs are smaller.
        // The descender is subtracted, so a negative value lies below the baseline.
        if (m_params.metricHeight)
        {
            const float top = std::min(m_word.y, static_cast<float>(m_penY - metrics.ascender));
            const float bottom =
                std::max(m_word.y + m_word.height, static_cast<float>(m_penY - metrics.descender));
            m_word.y = top;
            m_word.height = bottom - top;
        }
        UniteTextRect(m_line, m_word);
        m_wordLineHeight = std::max<int32_t>(m_wordLineHeight, metrics.height);
    }

    // A blank behind a word: it ends the word and stays on the line whatever its width.
    void PlaceBlankAfterWord(const SVlmTextRect& box, int32_t kerning, int32_t advance)
    {
        // The word is committed before the blank is added, so the blank enters m_line but not yet
        // m_committed. If the next word wraps or the line ends here, the line's rect leaves the
        // blank out; if another word is committed on the same line, m_line brings it in.
        CommitWord();
        m_penX += kerning;
        const SVlmTextRect placed = box.Moved(static_cast<float>(m_penX), static_cast<float>(m_penY));
        m_penX += advance;
        // The committed pen includes the blank, so a following word that moves to the next line
        // starts there at x 0, plus any kerning of its first glyph.
        m_committedPenX = m_penX;
        UniteTextRect(m_line, placed);
    }

    void CommitWord()
    {
        // Without a pending word nothing is united, which keeps a blank hanging behind the last
        // word out of the line's rect.
        if (m_wordStart)
        {
            UniteTextRect(m_committed, m_line);
            m_committedLineHeight = std::max(m_committedLineHeight, m_wordLineHeight);
        }
        m_committedPenX = m_penX;
        m_wordStart = nullptr;
        m_word = SVlmTextRect();
        m_wordLineHeight = 0;
    }

    // Breaks lines before the box at the position until it fits the width limit, or the height limit
    // cuts the text. The first code point of a line never moves. The kerning is dropped with a break.
    void Wrap(const uint32_t* position, const SVlmTextRect& box, int32_t& kerning, uint8_t& cut)
    {
        // At most two breaks happen for one box. The first may move the pending word down whole;
        // if the word and the box are still too wide together, the word now starts the line, so
        // the second break splits it at the position and the loop ends.
        while (m_lineStart != position)
        {
            SVlmTextRect line = m_line;
            UniteTextRect(line, box.Moved(static_cast<float>(m_penX + kerning), static_cast<float>(m_penY)));
            if (line.width <= m_params.widthLimit)
                return;
            // After a refused line the builder's state has already moved on, so callers check the
            // cut flag before they end another line.
            if (!EmitLine(position))
            {
                cut = 1;
                return;
            }
            kerning = 0;
        }
    }

    // A line break, or the end of the text: an empty line still gets the font's height.
    bool EndLine(const uint32_t* position, const uint32_t* next, const SVlmTextLineMetrics& metrics)
    {
        // The committed height is also 0 while the line's first word is still pending, so a line
        // of a single word takes the current font's height into its maximum too.
        if (m_committedLineHeight == 0)
            AddGlyph(position, SVlmTextRect(), 0, 0, metrics);
        CommitWord();
        // With the word committed, the break takes everything so far into this line, and the next
        // one starts behind the line break.
        return EmitLine(next);
    }

    bool HasPendingWord() const { return m_wordStart != nullptr; }

private:
    // Closes the current line into the output and shifts the running state to the next one.
    // Example with a width limit of 50, glyphs 10 wide and blanks 5: in "aa bbb" the third b would
    // end at 55. The committed pen is 25, so "bb" moves from x 25 to 0, the pen goes from 45 to
    // 20, and the third b then fits, ending at 30.
    void BreakLine(const uint32_t* position, SLineData& out)
    {
        out.textBegin = m_lineStart;
        if (m_wordStart && m_wordStart != m_lineStart)
        {
            // The word moves to the next line whole.
            m_word.x -= static_cast<float>(m_committedPenX);
            m_word.y += static_cast<float>(m_committedLineHeight);
            m_lineStart = m_wordStart;
        }
        else
        {
            // Either no word is pending or the word fills the line from its start, so there is no
            // earlier place to break and the line ends right before the position.
            CommitWord();
            m_lineStart = position;
        }
        out.originX = 0;
        // The baseline must be stored before the pen moves down by the line's height below.
        out.baselineY = m_penY;
        out.rect = m_committed;
        m_penX -= m_committedPenX;
        // A moved word is all that the new line holds so far. After a commit m_word is empty, so
        // the new line starts empty too.
        m_line = m_word;
        m_penY += m_committedLineHeight;
        m_committedPenX = 0;
        m_committed = SVlmTextRect();
        m_committedLineHeight = 0;
        out.textEnd = m_lineStart;
    }

    bool EmitLine(const uint32_t* position)
    {
        SLineData line;
        BreakLine(position, line);
        SVlmTextRect total = m_total;
        UniteTextRect(total, line.rect);
        // The limit applies to the united rect of all lines, this one included. Written as a
        // negated comparison, it also refuses the line when either value is not a number.
        if (!(m_params.heightLimit >= total.height))
            return false;
        m_lines.Add(line);
        m_total = total;
        return true;
    }

    const uint32_t* m_lineStart;
    // Null: no word pending.
    const uint32_t* m_wordStart = nullptr;
    int32_t m_penX = 0;
    int32_t m_penY = 0;
    int32_t m_committedPenX = 0;
    // Every glyph of the line, the pending word included.
    SVlmTextRect m_line;
    // The line without the pending word.
    SVlmTextRect m_committed;
    SVlmTextRect m_word;
    int32_t m_committedLineHeight = 0;
    int32_t m_wordLineHeight = 0;
    // Every emitted line.
    SVlmTextRect m_total;
    const SVlmTextFormatParams& m_params;
    CVlmArray<SLineData>& m_lines;
};

bool CVlmTextFormatter::FormatText(const uint32_t* text, const SVlmTextFormatParams& params,
                                   SVlmTextFormatOutput& output,
                                   const CVlmTextFormatOverrides& overrides) const
{
    const uint32_t* end = FindTextEnd(text);
    CVlmHybridArray<SLineData, kInlineLines> lines;
    CVlmHybridArray<SMeasuredGlyph, kInlineGlyphs> glyphs;
    // Both passes must walk the same text: the second takes the stored glyphs in the order in
    // which the first met them.
    MeasureText(text, end, params, lines, glyphs, output.cut);
    return BuildTextRecords(text, end, lines, glyphs, params, output, overrides);
}

bool CVlmTextFormatter::FormatTextUtf8(const CString& text, const SVlmTextFormatParams& params,
                                       SVlmTextFormatOutput& output,
                                       const CVlmTextFormatOverrides& overrides) const
{
    CVlmHybridArray<uint32_t, kInlineCodePoints> codePoints;
    if (!ConvertTextToCodePoints(text, codePoints))
        return false;
    // FormatText looks for the end itself, so the converted text has to be zero-terminated.
    return FormatText(codePoints.GetData(), params, output, overrides);
}

void CVlmTextFormatter::MeasureText(const uint32_t* begin, const uint32_t* end,
                                    const SVlmTextFormatParams& params, CVlmArray<SLineData>& lines,
                                    CVlmArray<SMeasuredGlyph>& glyphs, uint8_t& cut) const
{
    cut = 0;
    SFormattingStack state(params.font, PackTextColor(params.color));
    CLineBuilder line(begin, params, lines);
    // Taken before the first metrics are read: faces change their size state on every query.
    CVlmFontAtlasLock lock;
    SVlmTextLineMetrics metrics = GetTextLineMetrics(state.font);

    uint32_t previous = 0;
    const uint32_t* position = begin;
    while (position < end && !cut)
    {
        SFormattingToken token;
        GetNextFormattingToken(position, end, token);
        metrics = GetTextLineMetrics(state.font);
        for (const uint32_t* c = position; c < token.textEnd && !cut; ++c)
        {
            // Kerning needs a neighbour in the same font: previous is 0 at the start and after an
            // icon, a line break or a font change. A tag that keeps the font, such as a colour
            // inside a word, leaves the kerning in place.
            int32_t kerning = previous != 0 && state.font ? GetKerning(state.font, *c, previous) : 0;
            // Each plain code point adds exactly one entry, even without a picture or an atlas,
            // because the second pass counts through the entries in step with the text. Tags,
            // icons and line breaks add none.
            SMeasuredGlyph& glyph = *glyphs.Emplace(glyphs.GetSize());
            int32_t advance = 0;
            if (m_atlas)
                m_atlas->GetGlyph(state.font, *c, params.glyphMode, glyph, advance);
            glyph.advance = advance;
            glyph.kerning = kerning;

            SVlmTextRect box = glyph.box;
            const bool blank = *c == ' ';
            // The wrap test measures a blank by its advance. Only this local copy is widened, not
            // the stored glyph.
            if (blank)
                box.width = static_cast<float>(advance);
            ReachUnderline(box, 0.0f, state);
            // Only the first blank behind a word may hang over the width limit. In "a  b" the
            // second blank finds no pending word, so it is wrapped like a glyph and committed at
            // once as a word of its own.
            if (blank && line.HasPendingWord())
                line.PlaceBlankAfterWord(box, kerning, advance);
            else
            {
                line.Wrap(c, box, kerning, cut);
                // The second pass places the glyph with the kerning that this one kept.
                glyph.kerning = kerning;
                line.AddGlyph(c, box, kerning, advance, metrics);
                if (blank)
                    line.CommitWord();
            }
            previous = *c;
        }

        switch (token.kind)
        {
        case TOKEN_ICON:
        {
            SVlmTextRenderData icon;
            // Placed with the pen at 0, the icon gives a rect relative to the pen, as glyph boxes
            // are, and the moved pen is its advance. It joins a pending word, so text and an icon
            // without a blank between them wrap together.
            int32_t pen[2] = {0, 0};
            SVlmTextLineMetrics iconMetrics;
            if (!cut && PlaceTextIcon(state.font, icon, token, pen, &iconMetrics))
            {
                int32_t kerning = 0;
                line.Wrap(token.textEnd, icon.rect, kerning, cut);
                line.AddGlyph(token.textEnd, icon.rect, 0, pen[0], iconMetrics);
            }
            previous = 0;
            break;
        }
        case TOKEN_OPEN_TAG:
        case TOKEN_CLOSE_TAG:
        {
            SFontSize* font = state.font;
            // The overrides are left out here and applied only when the records are built, so they
            // do not influence where lines break.
            ApplyFormattingTag(params.scale, token, state, GetNoTextFormatOverrides());
            if (state.font != font)
                previous = 0;
            break;
        }
        case TOKEN_LINE_BREAK:
            if (!cut && !line.EndLine(token.textEnd, token.next, metrics))
                cut = 1;
            previous = 0;
            break;
        default:
            break;
        }
        position = token.next;
    }
    // The last line is ended even when nothing follows, so an empty text gives one line and a text
    // ending in a line break gives an extra empty one, if the height limit allows. The metrics are
    // read again because the last tag may have changed the font.
    if (!cut && !line.EndLine(end, end, GetTextLineMetrics(state.font)))
        cut = 1;
}

bool CVlmTextFormatter::BuildTextRecords(const uint32_t* text, const uint32_t* end,
                                         const CVlmArray<SLineData>& lines,
                                         const CVlmArray<SMeasuredGlyph>& glyphs,
                                         const SVlmTextFormatParams& params, SVlmTextFormatOutput& output,
                                         const CVlmTextFormatOverrides& overrides) const
{
    SFormattingStack state(params.font, PackTextColor(params.color));
    // The default format is applied in this pass only. Its colour, glow and underline reach the
    // records, while glyph boxes and line breaks were settled without it. A failed conversion
    // returns before any record is added.
    if (!params.defaultFormat.empty())
    {
        CVlmHybridArray<uint32_t, kInlineCodePoints> format;
        if (!ConvertTextToCodePoints(params.defaultFormat, format))
            return false;
        SFormattingToken token;
        GetNextFormattingToken(format.GetData(), format.GetData() + format.GetSize(), token);
        // Only its first tag counts: plain text before it is skipped, a second tag ignored.
        if (token.kind == TOKEN_OPEN_TAG || token.kind == TOKEN_CLOSE_TAG)
            ApplyFormattingTag(params.scale, token, state, GetNoTextFormatOverrides());
    }

    CVlmFontAtlasLock lock;
    CVlmArray<SVlmTextRenderData>* glyphRecords = output.glyphs;
    CVlmArray<SVlmTextRenderData>* glowRecords = output.glows;
    CVlmArray<SVlmTextCharacterData>* characters = output.characters;
    CVlmArray<SVlmTextTagRange>* ranges = output.tagRanges;
    auto indexOf = [text](const uint32_t* position) { return static_cast<int32_t>(position - text); };
    auto addCharacter =
        [&](const SVlmTextRect& rect, const uint32_t* position, int32_t lineIndex, uint8_t lineBreak)
    {
        if (characters)
            characters->Add({rect, indexOf(position), lineIndex, lineBreak});
    };
    auto addRecords = [&](const SVlmTextRenderData& glyph, const SVlmTextRenderData& glow)
    {
        if (glyphRecords)
            glyphRecords->Add(glyph);
        if (glowRecords)
            glowRecords->Add(glow);
    };
    // A range starts behind the tag that changed the active tag strings; the previous one ends at it.
    auto recordTagRange = [&](const SFormattingToken& token, int previousCount)
    {
        // Tags that leave the number of active tag strings unchanged, such as a plain colour, do
        // not split a range.
        if (!ranges || state.tags.GetSize() == previousCount)
            return;
        const bool closing = token.kind == TOKEN_CLOSE_TAG;
        // Example with tags A and B of three code points each in "a[A]b[B]c!d!": b gets the range
        // 4 to 5 with A, c gets 8 to 9 with A and B, and d gets 10 to 11 with A again. The list
        // can be empty here although strings are active, when the default format brought them.
        if ((closing || previousCount > 0) && !ranges->IsEmpty())
            (*ranges)[ranges->GetSize() - 1].end = indexOf(token.textEnd);
        if (closing && state.tags.IsEmpty())
            return;
        SVlmTextTagRange range;
        range.first = range.end = indexOf(token.next);
        range.tags.Assign(state.tags.GetData(), state.tags.GetSize());
        ranges->Add(range);
    };

    // The glyph index runs on across lines and is never reset, and so does the formatting state: a
    // tag opened on one line still holds on the next.
    int g = 0;
    for (int lineIndex = 0; lineIndex < lines.GetSize(); ++lineIndex)
    {
        const SLineData& lineData = lines[lineIndex];
        // Records are appended to what the array already holds, so the line's first index is the
        // size before its own records.
        const int32_t first = glyphRecords ? glyphRecords->GetSize() : 0;
        int32_t pen[2] = {lineData.originX, lineData.baselineY};
        const uint32_t* position = lineData.textBegin;
        while (position < lineData.textEnd && *position != 0)
        {
            SFormattingToken token;
            // Lines start only at a plain code point, at an icon's opener or behind a line break,
            // so the line's end never cuts through markup.
            GetNextFormattingToken(position, lineData.textEnd, token);
            for (const uint32_t* c = position; c < token.textEnd && g < glyphs.GetSize(); ++c)
            {
                const SMeasuredGlyph& measured = glyphs[g++];
                pen[0] += measured.kerning;
                const float penX = static_cast<float>(pen[0]);
                const float penY = static_cast<float>(pen[1]);
                SVlmTextRenderData glyph;
                SVlmTextRenderData glow;
                SVlmTextRect character;
                glyph.color = state.color;
                glyph.underlineThickness = state.underlineThickness;
                glyph.underlineOffset = state.underlineOffset;
                if (measured.texture)
                {
                    glyph.rect = measured.quad.Moved(penX, penY);
                    glyph.texCoords = measured.texCoords;
                    glyph.texture = measured.texture;
                    glyph.effect = m_textEffect;
                    glow.rect = glyph.rect;
                    glow.texCoords = glyph.texCoords;
                    // Without a glow colour the glow record keeps the glyph's rect but gets no
                    // texture or effect. It is still added, so that glyph and glow records keep
                    // matching indices.
                    if (state.glowColor != 0)
                    {
                        glow.rect = glyph.rect.Moved(state.glowOffset[0], state.glowOffset[1]);
                        glow.color = state.glowColor;
                        glow.texture = measured.texture;
                        glow.effect = m_textGlowEffect;
                    }
                    // The character rect uses the plain box, without the 3 pixel margin of the
                    // drawn quad.
                    character = measured.box.Moved(penX, penY);
                }
                else
                {
                    // A code point without a picture, such as a blank, becomes a strip of height 0
                    // on the baseline, as wide as its advance.
                    glyph.rect = {penX, penY, static_cast<float>(measured.advance), 0.0f};
                    glow.rect = glyph.rect;
                    glow.color = state.color;
                    character = glyph.rect;
                }
                ReachUnderline(character, penY, state);
                addRecords(glyph, glow);
                addCharacter(character, c, lineIndex, 0);
                pen[0] += measured.advance;
            }

            switch (token.kind)
            {
            case TOKEN_ICON:
            {
                SVlmTextRenderData icon;
                if (PlaceTextIcon(state.font, icon, token, pen, nullptr))
                {
                    addRecords(icon, icon);
                    addCharacter(icon.rect, token.textEnd, lineIndex, 0);
                }
                break;
            }
            case TOKEN_OPEN_TAG:
            case TOKEN_CLOSE_TAG:
            {
                const int previousCount = state.tags.GetSize();
                ApplyFormattingTag(params.scale, token, state, overrides);
                recordTagRange(token, previousCount);
                break;
            }
            case TOKEN_LINE_BREAK:
                // The break gets a character record of no size at the pen, marked as a line break,
                // but no glyph record.
                addCharacter({static_cast<float>(pen[0]), static_cast<float>(pen[1]), 0.0f, 0.0f},
                             token.textEnd, lineIndex, 1);
                break;
            default:
                break;
            }
            position = token.next;
        }
        if (output.lines)
        {
            const int32_t count = glyphRecords ? glyphRecords->GetSize() - first : 0;
            output.lines->Add({first, count, lineData.rect, lineData.originX, lineData.baselineY});
        }
    }
    // A range still open when the text runs out ends at the end of the whole text, even if the
    // height limit cut the lines earlier.
    if (ranges && !state.tags.IsEmpty() && !ranges->IsEmpty())
        (*ranges)[ranges->GetSize() - 1].end = indexOf(end);
    return true;
}
