/*
 * Lays out short texts in a font of equal boxes and checks the quads, batches, lines, offsets and
 * lookups of the text layout as exact numbers. SetUp first lays out the letters used for elision
 * and remembers the atlas place of each, so that Spelled can read back from the quads what is
 * drawn. Lay sets the font, width, elision and alignment and runs the layout; the other settings
 * stay in the shared layout object, so a test sets them before it calls Lay. The formatter
 * supplies the records, and the layout adds elision, alignment and the grouping into batches.
 */
#include "vlm_gui/text/vlm_text_layout.h"

#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace
{
using VlmGui::ELIDE_LEFT;
using VlmGui::ELIDE_MIDDLE;
using VlmGui::ELIDE_NONE;
using VlmGui::ELIDE_RIGHT;

// Without a horizontal bit the lines keep the formatter's x, so glyph rectangles start at 0 and
// character boxes at 3.
constexpr int32_t kTop = TEXT_ALIGN_TOP;

// The box font of tests/fixtures/text_box at 20 pixels: every glyph rectangle is 10 pixels wide,
// 16 above and 4 below the baseline, and neighbours abut; the box inside it, which the character
// records and line rectangles measure, leaves 3 pixels on each side.
class TextLayoutTest : public TextTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the font registration, the formatter and the atlas
        // used below rely on it.
        TextTest::SetUp();
        RegisterBoxFont();
        box = Font("box", 20);
        ASSERT_NE(box, nullptr);

        // Every code point has its own place in the atlas, so a quad's texture rectangle tells
        // which character it draws.
        Lay("abcdefghij.", 1000.0f);
        // The text has no blanks, glow or underline, so quad i draws letter i. The dot is included
        // because an ellipsis is drawn as three of them.
        for (int i = 0; i < layout.quads.GetSize(); ++i)
            letters[Key(layout.quads[i])] = "abcdefghij."[i];
        // Letters with the same place in the atlas would fall together in the map, and a count
        // below 11 would show it.
        ASSERT_EQ(letters.size(), 11u);
    }

    // Exact floats serve as a key here because a stored glyph gives the same texture coordinates
    // each time it is used.
    static std::pair<float, float> Key(const SVlmTextQuad& quad)
    {
        return {quad.texCoords[0], quad.texCoords[1]};
    }

    // Returns the shared layout, so a later call overwrites what an earlier result refers to. The
    // 7 is an arbitrary stamp for tests that do not look at it.
    SVlmTextLayout& Lay(const std::string& markup, float maxWidth, int32_t elide = ELIDE_NONE,
                        int32_t alignment = kTop)
    {
        layout.font = box;
        layout.maxWidth = maxWidth;
        layout.elideMode = elide;
        layout.alignment = alignment;
        layout.LayoutText(MarkupUtf8(markup), 7, *formatter);
        return layout;
    }

    // The characters the text batch draws, in quad order; '?' for an unknown picture.
    std::string Spelled() const
    {
        // A blank has no quad and so is missing from the string: "aaaa bbbb" reads "aaaabbbb".
        std::string text;
        for (const SVlmTextQuad& quad : layout.quads)
        {
            const auto found = letters.find(Key(quad));
            text.push_back(found == letters.end() ? '?' : found->second);
        }
        return text;
    }

    SFontSize* box = nullptr;
    SVlmTextLayout layout;
    std::map<std::pair<float, float>, char> letters;
};

TEST_F(TextLayoutTest, ANewLayoutHasTheDocumentedDefaults)
{
    const SVlmTextLayout fresh;
    // A new layout counts as out of date, so its owner lays it out before first use.
    EXPECT_EQ(fresh.dirty, 1);
    EXPECT_EQ(fresh.limited, 1);
    EXPECT_EQ(fresh.multiline, 0);
    EXPECT_EQ(fresh.alignment, 193);
    EXPECT_EQ(fresh.elideMode, ELIDE_NONE);
    EXPECT_EQ(fresh.scale, 1.0f);
    EXPECT_EQ(fresh.color.a, 1.0f);
    EXPECT_EQ(fresh.font, nullptr);
}

TEST_F(TextLayoutTest, EmptyTextMissingFontOrBrokenUtf8LeaveTheLayoutEmpty)
{
    struct Case
    {
        const char* text;
        bool withFont;
    };
    // The byte 0xFF cannot occur in UTF-8, so the last text fails in the formatter although it
    // starts with valid letters.
    const Case cases[] = {{"", true}, {"abc", false}, {"ab\xff", true}};
    for (const Case& c : cases)
    {
        // Filling the layout first shows that the failing call clears old results. It also puts
        // back the font that the case before may have removed.
        Lay("abc", 1000.0f);
        ASSERT_FALSE(layout.quads.IsEmpty());
        layout.font = c.withFont ? box : nullptr;
        layout.dirty = 1;
        layout.LayoutText(c.text, 42, *formatter);
        // A layout that ends up empty still counts as done and carries the new stamp, so the same
        // failing text does not look out of date again.
        EXPECT_EQ(layout.dirty, 0) << c.text;
        EXPECT_EQ(layout.textGenerationStamp, 42u) << c.text;
        EXPECT_TRUE(layout.quads.IsEmpty() && layout.batches.IsEmpty() && layout.lines.IsEmpty() &&
                    layout.characters.IsEmpty())
            << c.text;
        EXPECT_EQ(layout.bounds.width, 0.0f) << c.text;
        EXPECT_EQ(layout.bounds.height, 0.0f) << c.text;
    }
}

TEST_F(TextLayoutTest, ASingleLineTooWideIsElidedByItsMode)
{
    struct Case
    {
        int32_t elide;
        float width;
        const char* drawn;
        // An elided line is measured anew over its glyph rectangles.
        float lineX;
        float lineWidth;
    };
    // Ten letters take 100 pixels and the ellipsis 30. In 55 that leaves 25, room for two letters:
    // the first two, the last two, or one from each end, 50 pixels in all. In 20 even the ellipsis
    // is too wide but is drawn whole, without letters. In 100 the text just fits and is left
    // alone.
    const Case cases[] = {
        {ELIDE_RIGHT, 55.0f, "ab...", 0.0f, 50.0f},       {ELIDE_LEFT, 55.0f, "...ij", 0.0f, 50.0f},
        {ELIDE_MIDDLE, 55.0f, "a...j", 0.0f, 50.0f},      {ELIDE_RIGHT, 20.0f, "...", 0.0f, 30.0f},
        {ELIDE_LEFT, 20.0f, "...", 0.0f, 30.0f},          {ELIDE_MIDDLE, 20.0f, "...", 0.0f, 30.0f},
        {ELIDE_RIGHT, 100.0f, "abcdefghij", 3.0f, 97.0f}, {ELIDE_MIDDLE, 100.0f, "abcdefghij", 3.0f, 97.0f},
        {ELIDE_NONE, 55.0f, "abcdefghij", 3.0f, 97.0f},
    };
    for (const Case& c : cases)
    {
        Lay("abcdefghij", c.width, c.elide);
        EXPECT_EQ(Spelled(), c.drawn) << c.elide << " in " << c.width;
        // One quad a character, abutting from 0: the glow records of the ellipsis draw nothing.
        for (int i = 0; i < layout.quads.GetSize(); ++i)
            EXPECT_EQ(layout.quads[i].x, 10.0f * i) << c.drawn;
        ASSERT_EQ(layout.lines.GetSize(), 1);
        EXPECT_EQ(layout.lines[0].x, c.lineX) << c.drawn;
        EXPECT_EQ(layout.lines[0].width, c.lineWidth) << c.drawn;
        EXPECT_EQ(layout.bounds.width, c.lineWidth) << c.drawn;
        // Elision leaves the character records of the whole text.
        EXPECT_EQ(layout.characters.GetSize(), 10) << c.drawn;
    }
}

TEST_F(TextLayoutTest, MultilineTextCutByTheHeightEndsInAnEllipsis)
{
    struct Case
    {
        const char* text;
        uint8_t limited;
        const char* drawn;
        float firstDotX;
    };
    // Lines are 20 high, so a height of 40 holds two and cuts the third. In the first case the
    // ellipsis takes 30 of the 55 pixels of the last line, which leaves 25 for two letters, so the
    // dots start at 20. In the second the b and its blank take 20, and 20 + 30 still fits.
    const Case cases[] = {
        // Not even the third b fits before the ellipsis.
        {"aaaa bbbb cccc", 1, "aaaabb...", 20.0f},
        // The whole last line fits: the ellipsis follows its blank.
        {"aaaaa b ccccc", 1, "aaaaab...", 20.0f},
        // An edit box has no height limit and never elides.
        {"aaaa bbbb cccc", 0, "aaaabbbbcccc", -1.0f},
    };
    for (const Case& c : cases)
    {
        // The settings Lay does not touch are given anew for each case, since limited differs
        // between them.
        layout.multiline = 1;
        layout.limited = c.limited;
        layout.maxHeight = 40.0f;
        // The ellipsis appears although the elide mode is none: here the cut by the height asks
        // for it, not the width.
        Lay(c.text, 55.0f, ELIDE_NONE);
        EXPECT_EQ(Spelled(), c.drawn) << c.text;
        const std::string drawn = Spelled();
        // Spelled gives one character for each quad, so a position in the string is also the index
        // of the quad.
        const size_t dot = drawn.find('.');
        if (c.firstDotX >= 0.0f && dot != std::string::npos)
        {
            EXPECT_EQ(layout.quads[static_cast<int>(dot)].x, c.firstDotX) << c.text;
        }
    }
}

TEST_F(TextLayoutTest, ASingleLineOfAnEditBoxIsNeverElided)
{
    // Set before Lay, which leaves it alone; the elide mode asked for below then has no effect.
    layout.limited = 0;
    Lay("abcdefghij", 55.0f, ELIDE_RIGHT);
    EXPECT_EQ(Spelled(), "abcdefghij");
}

TEST_F(TextLayoutTest, LinesAlignInsideTheTextBox)
{
    // Measured over their boxes the lines are 34 and 97 wide, both starting at 3.
    struct Case
    {
        int32_t alignment;
        float firstX;
    };
    // Lines align inside the widest line and not inside the maximum width of 1000: to the right
    // the first one starts at 97 - 34 = 63.
    const Case cases[] = {
        {TEXT_ALIGN_RIGHT, 63.0f},
        // (97 - 34) / 2 = 31.5, rounded away from zero.
        {TEXT_ALIGN_HCENTER, 32.0f},
        {TEXT_ALIGN_LEFT, 0.0f},
        {0, 3.0f},
    };
    for (const Case& c : cases)
    {
        layout.multiline = 1;
        layout.maxHeight = 1000.0f;
        // The first line ends in a blank that does not count: its width of 34 runs from the first
        // box at 3 to the end of the fourth at 37.
        Lay("bbbb \naaaaaaaaaa", 1000.0f, ELIDE_NONE, c.alignment | TEXT_ALIGN_TOP);
        ASSERT_EQ(layout.lines.GetSize(), 2);
        const SVlmTextLineRect& first = layout.lines[0];
        const SVlmTextLineRect& second = layout.lines[1];
        EXPECT_EQ(first.x, c.firstX) << c.alignment;
        // With a horizontal bit the widest line moves from 3 to 0; without one it keeps its place.
        EXPECT_EQ(second.x, c.alignment ? 0.0f : 3.0f) << c.alignment;
        if (c.alignment == TEXT_ALIGN_RIGHT)
        {
            EXPECT_EQ(first.x + first.width, second.x + second.width);
        }
        // The quads and the origin of a line move with it.
        EXPECT_EQ(first.originX, c.firstX - 3.0f) << c.alignment;
        // The glyph rectangle starts 3 pixels left of the box, so a line aligned to 63 has its
        // origin and its first quad at 60.
        EXPECT_EQ(layout.quads[0].x, first.originX) << c.alignment;
        EXPECT_EQ(first.y, 0.0f);
        EXPECT_EQ(second.y, 20.0f);
        // The second line starts at 20 and its baseline lies 16 lower.
        EXPECT_EQ(second.baselineY, 36.0f);
        EXPECT_EQ(layout.bounds.width, 97.0f);
        EXPECT_EQ(layout.bounds.height, 40.0f);
    }
}

TEST_F(TextLayoutTest, BottomAlignmentWithTheBaselineBitPutsTheBaselineOnTheEdge)
{
    struct Case
    {
        int32_t alignment;
        float baseline;
    };
    const Case cases[] = {
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_BOTTOM | TEXT_ALIGN_BASELINE, 50.0f},
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_BOTTOM, 46.0f},
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_TOP, 16.0f},
        // Centred in 50: the 20-pixel line starts at 15, its baseline 16 below.
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_VCENTER, 31.0f},
    };
    for (const Case& c : cases)
    {
        Lay("abc", 1000.0f, ELIDE_NONE, c.alignment);
        // The offset is added to the layout's own coordinates, so the baseline inside the box is
        // the sum of both.
        const CVector2f offset = layout.GetTextOffset(CVector2f(200.0f, 50.0f));
        EXPECT_EQ(offset.y + layout.lines[0].baselineY, c.baseline) << c.alignment;
        EXPECT_EQ(offset.x, 0.0f);
    }
}

TEST_F(TextLayoutTest, CentredOffsetsRoundHalfAwayFromZero)
{
    layout.alignment = TEXT_ALIGN_HCENTER | TEXT_ALIGN_VCENTER;
    // The bounds are set by hand, because the offset follows from them and the alignment alone; no
    // text is laid out.
    layout.bounds = {0.0f, 0.0f, 47.0f, 21.0f};
    struct Case
    {
        float width;
        float height;
        float x;
        float y;
    };
    // (106 - 47) / 2 = 29.5 becomes 30 and (50 - 21) / 2 = 14.5 becomes 15. Text larger than its
    // box gets a negative offset: -3.5 becomes -4 and -5.5 becomes -6, so it overhangs on both
    // sides.
    const Case cases[] = {
        {106.0f, 50.0f, 30.0f, 15.0f}, {40.0f, 10.0f, -4.0f, -6.0f}, {47.0f, 21.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        const CVector2f offset = layout.GetTextOffset(CVector2f(c.width, c.height));
        EXPECT_EQ(offset.x, c.x) << c.width;
        EXPECT_EQ(offset.y, c.y) << c.height;
    }
    EXPECT_EQ(RoundTextOffset(2.5f), 3.0f);
    EXPECT_EQ(RoundTextOffset(-2.5f), -3.0f);
    // Below the half the value goes to the nearer integer, here towards zero.
    EXPECT_EQ(RoundTextOffset(-2.4f), -2.0f);
}

TEST_F(TextLayoutTest, UnderlinesMergeWithinOneColourAndButtAtAColourChange)
{
    struct Case
    {
        const char* markup;
        std::vector<std::pair<float, float>> spans;
        std::vector<uint32_t> colors;
    };
    // In one colour a single quad runs under the whole word, from the left edge of the first box
    // at 3 to the right edge of the third at 27, and so covers the gaps between the boxes.
    const Case cases[] = {
        {"^underline abc^!", {{3.0f, 27.0f}}, {0xFFFFFFFFu}},
        {"^underline ^color:{1,0,0} ab^!^color:{0,0,1} c^!^!",
         {{3.0f, 17.0f}, {17.0f, 21.0f}},
         {0xFFFF0000u, 0xFF0000FFu}},
    };
    for (const Case& c : cases)
    {
        Lay(c.markup, 1000.0f);
        // Batches are ranges of one shared array of quads: the three letters are quads 0 to 2 and
        // the underline starts at quad 3.
        ASSERT_EQ(layout.batches.GetSize(), 2) << c.markup;
        const SVlmTextBatch& text = layout.batches[0];
        const SVlmTextBatch& underline = layout.batches[1];
        EXPECT_EQ(text.effect.Get(), textEffect.Get());
        EXPECT_EQ(text.quadCount, 3);
        EXPECT_EQ(underline.effect.Get(), underlineEffect.Get());
        // An underline is a filled rectangle with an effect of its own and samples no glyph page.
        EXPECT_FALSE(underline.texture);
        EXPECT_EQ(underline.firstQuad, 3);
        ASSERT_EQ(underline.quadCount, static_cast<int>(c.spans.size())) << c.markup;
        for (int i = 0; i < underline.quadCount; ++i)
        {
            const SVlmTextQuad& quad = layout.quads[underline.firstQuad + i];
            EXPECT_EQ(quad.x, c.spans[i].first) << c.markup;
            EXPECT_EQ(quad.x + quad.width, c.spans[i].second) << c.markup;
            EXPECT_EQ(quad.color, c.colors[i]) << c.markup;
            EXPECT_GT(quad.height, 0.0f);
            // Below the baseline, which lies 16 below the top of the text.
            EXPECT_GE(quad.y, 16.0f);
        }
    }
}

TEST_F(TextLayoutTest, GlowQuadsDrawBeforeTheTextInABatchOfTheirOwn)
{
    Lay("^glow_color:{0,0,1} ab^!", 1000.0f);
    ASSERT_EQ(layout.batches.GetSize(), 2);
    EXPECT_EQ(layout.batches[0].effect.Get(), glowEffect.Get());
    EXPECT_EQ(layout.batches[0].quadCount, 2);
    EXPECT_EQ(layout.batches[1].effect.Get(), textEffect.Get());
    // The two glow quads come first in the array, so the letters start at quad 2.
    EXPECT_EQ(layout.batches[1].firstQuad, 2);
    EXPECT_EQ(layout.quads[0].color, 0xFF0000FFu);
}

TEST_F(TextLayoutTest, FormatOverridesReachTheFormatter)
{
    formatter->RegisterTextFormat("warm", "color:{1,0,0}");
    formatter->RegisterTextFormat("cold", "color:{0,0,1}");
    Lay("^warm a^!", 1000.0f);
    EXPECT_EQ(layout.quads[0].color, 0xFFFF0000u);
    // The layout keeps the override and passes it on when it formats, so the text is laid out
    // again before its colour is checked.
    layout.SetFormatOverride("warm", "cold");
    Lay("^warm a^!", 1000.0f);
    EXPECT_EQ(layout.quads[0].color, 0xFF0000FFu);
}

TEST_F(TextLayoutTest, IndexInLineFollowsLineBreaksWrapsAndTheEnd)
{
    layout.multiline = 1;
    layout.maxHeight = 1000.0f;
    Lay("ab\ncd", 1000.0f);
    ASSERT_EQ(layout.lines.GetSize(), 2);
    struct Case
    {
        float x;
        int32_t line;
        bool half;
        int32_t index;
    };
    // The code points are a 0, b 1, the break 2, c 3 and d 4. A point left of a line gives its
    // first index, 3 on the second line. At x = 16 the point is on b, whose middle is at 15:
    // without the half rule the index is 1, with it the point counts as behind b and gives 2.
    const Case breaks[] = {
        {1000.0f, 0, false, 2}, // right of the line: the line break's index
        {1000.0f, 1, false, 5}, // past the end: last + 1
        {-5.0f, 1, false, 3},   {16.0f, 0, false, 1}, {16.0f, 0, true, 2},
    };
    for (const Case& c : breaks)
    {
        int32_t index = -1;
        ASSERT_TRUE(layout.GetCharacterIndexInLine(CVector2f(c.x, 0.0f), c.line, c.half, index));
        EXPECT_EQ(index, c.index) << c.x << " on line " << c.line;
    }

    // Three letters take 30 of the 35 pixels, so the text wraps at the blank with index 3 and the
    // second line starts at index 4.
    Lay("aaa bbb", 35.0f);
    ASSERT_EQ(layout.lines.GetSize(), 2);
    int32_t index = -1;
    ASSERT_TRUE(layout.GetCharacterIndexInLine(CVector2f(1000.0f, 0.0f), 0, false, index));
    EXPECT_EQ(index, 4) << "a wrapped line goes on at the next line's first code point";

    // The two lines are 0 and 1. Any other line number gives false and leaves the caller's index
    // as it was.
    index = -7;
    EXPECT_FALSE(layout.GetCharacterIndexInLine(CVector2f(0.0f, 0.0f), 2, false, index));
    EXPECT_FALSE(layout.GetCharacterIndexInLine(CVector2f(0.0f, 0.0f), -1, false, index));
    EXPECT_EQ(index, -7);
}

TEST_F(TextLayoutTest, CharacterPositionAfterTheLastCharacter)
{
    layout.multiline = 1;
    layout.maxHeight = 1000.0f;
    Lay("ab\n", 1000.0f);
    ASSERT_EQ(layout.lines.GetSize(), 2);
    CVector2f position;
    int32_t line = -1;
    // The text has the indices 0 to 2, so 3 lies past its end. The final break has opened an empty
    // second line, and the position is the start of that line.
    ASSERT_TRUE(layout.GetCharacterPosition(3, position, line));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(position.x, layout.lines[1].x);
    EXPECT_EQ(position.y, layout.lines[1].y);
    ASSERT_TRUE(layout.GetCharacterPosition(1, position, line));
    EXPECT_EQ(line, 0);
    EXPECT_EQ(position.x, layout.characters[1].rect.x);

    Lay("ab", 1000.0f);
    // An index far past the end is treated as the end: the position is the right edge of the last
    // box, on the last line.
    ASSERT_TRUE(layout.GetCharacterPosition(5, position, line));
    const SVlmTextCharacterData& last = layout.characters[1];
    EXPECT_EQ(position.x, last.rect.x + last.rect.width);
    EXPECT_EQ(line, 0);

    // A layout without lines has no position at all.
    layout.font = nullptr;
    // Without a font the layout is cleared, so there is no line left to give a position on.
    layout.LayoutText("ab", 0, *formatter);
    line = -3;
    EXPECT_FALSE(layout.GetCharacterPosition(0, position, line));
    EXPECT_EQ(line, -3);
}

TEST_F(TextLayoutTest, TagAtAPointGivesTheInnermostValueOfItsKind)
{
    Lay("^tooltip:OUTER a^tooltip:INNER b^!^!c", 1000.0f);
    struct Case
    {
        float x;
        float y;
        const char* value;
    };
    // The letters cover 0 to 10, 10 to 20 and 20 to 30. On b both tags are active and the inner
    // one wins; on c both are closed. The last point has the x of a but lies below the line, which
    // is 20 high.
    const Case cases[] = {
        {5.0f, 10.0f, "OUTER"},
        {15.0f, 10.0f, "INNER"},
        {25.0f, 10.0f, nullptr},
        {5.0f, 30.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        // A miss must leave the caller's string alone, so it starts with a text that no tag holds.
        CString value = "unchanged";
        const bool found = layout.GetTextTagAt(CVector2f(c.x, c.y), "tooltip", value);
        EXPECT_EQ(found, c.value != nullptr) << c.x;
        EXPECT_EQ(value, c.value ? c.value : "unchanged") << c.x;
    }
    CString value;
    EXPECT_FALSE(layout.GetTextTagAt(CVector2f(5.0f, 10.0f), "onclick", value));
    // The kind has to match as a whole: "tool" is the beginning of "tooltip" but does not find it.
    EXPECT_FALSE(layout.GetTextTagAt(CVector2f(5.0f, 10.0f), "tool", value));
}
} // namespace
