/*
 * Formats marked-up text and checks the glyph, glow, line, character and tag range records that
 * come out. Run hands the formatter pointers to the arrays of an SRun and returns them filled, so
 * a test can compare several runs side by side. Expected positions are mostly taken from the
 * font's own metrics, or from a second run that differs in one respect, and not written as fixed
 * pixels. Character and tag range indices count the code points of the text with its markup, so
 * tags leave gaps in them.
 */
#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Packed into a record this is 0xFFFFFFFF; the colour tag {1,0,0} gives 0xFFFF0000, with alpha in
// the top byte and red below it.
const CColor kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// Owns what one formatter call produced, because the formatter's output structure holds just
// pointers to the arrays.
struct SRun
{
    bool result = false;
    CVlmArray<SVlmTextRenderData> glyphs;
    CVlmArray<SVlmTextRenderData> glows;
    CVlmArray<SVlmTextLineData> lines;
    CVlmArray<SVlmTextCharacterData> characters;
    CVlmArray<SVlmTextTagRange> ranges;
    // 1 when the height limit dropped lines, otherwise 0.
    uint8_t cut = 0;

    // The character record of a code point index, or null.
    const SVlmTextCharacterData* Character(int index) const
    {
        // Searched by the stored index, because tags and unknown icons have no record and so the
        // position in the array can differ from the code point index.
        for (const SVlmTextCharacterData& character : characters)
            if (character.index == index)
                return &character;
        return nullptr;
    }
};

class TextPassTest : public TextTest
{
protected:
    // Requests all five kinds of records at once, so tests can check that they agree with each
    // other.
    SRun Run(const std::string& markup, const SVlmTextFormatParams& params,
             const CVlmTextFormatOverrides& overrides = {})
    {
        SRun run;
        // The pointers set below lead into run, which therefore has to stay in place until the
        // formatter returns.
        SVlmTextFormatOutput output;
        output.glyphs = &run.glyphs;
        output.glows = &run.glows;
        output.lines = &run.lines;
        output.characters = &run.characters;
        output.tagRanges = &run.ranges;
        run.result = formatter->FormatTextUtf8(MarkupUtf8(markup), params, output, overrides);
        // Unlike the arrays, this is a plain value in the output, so it has to be copied once the
        // call is done.
        run.cut = output.cut;
        return run;
    }

    SRun Run(const std::string& markup, SFontSize* font, float widthLimit = kTextNoLimit)
    {
        SVlmTextFormatParams params(font, kWhite, "");
        params.widthLimit = widthLimit;
        return Run(markup, params);
    }

    // The advance of a mono glyph, from the font layer.
    int32_t MonoAdvance(SFontSize* mono)
    {
        SGlyphMetrics metrics = {};
        int32_t width = 0;
        int32_t height = 0;
        // With a null buffer nothing is drawn; the call just fills in the size and the metrics.
        RenderGlyph(mono, 'x', nullptr, 0, 0, &width, &height, &metrics);
        return metrics.advance;
    }

    // The lines' texts as the character records place them.
    std::vector<std::string> LineTexts(const SRun& run, const std::string& text)
    {
        // There is one string for each line, so a line without characters stays empty. The index
        // of a record is used directly on the text, which fits plain ASCII without markup alone.
        std::vector<std::string> texts(run.lines.GetSize());
        for (const SVlmTextCharacterData& character : run.characters)
            texts[character.line].push_back(text[character.index]);
        return texts;
    }
};

TEST_F(TextPassTest, EmptyTextGivesOneLineAsHighAsTheFont)
{
    SFontSize* font = Font("sans", 14);
    const SVlmTextLineMetrics metrics = GetTextLineMetrics(font);
    ASSERT_LT(metrics.descender, 0);
    const SRun run = Run("", font);
    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.lines.GetSize(), 1);
    EXPECT_EQ(run.lines[0].glyphCount, 0);
    EXPECT_TRUE(run.glyphs.IsEmpty());
    EXPECT_TRUE(run.characters.IsEmpty());
    EXPECT_EQ(run.lines[0].rect.x, 0.0f);
    // The first baseline is y = 0, so the top of the line lies one ascender above it.
    EXPECT_EQ(run.lines[0].rect.y, -metrics.ascender);
    EXPECT_EQ(run.lines[0].rect.height, metrics.ascender - metrics.descender);
}

TEST_F(TextPassTest, LineBreakStartsALineAsHighAsTheFont)
{
    SFontSize* font = Font("sans", 14);
    const SVlmTextLineMetrics metrics = GetTextLineMetrics(font);
    const SRun run = Run("A\n", font);
    ASSERT_EQ(run.lines.GetSize(), 2);
    EXPECT_EQ(run.lines[0].glyphCount, 1);
    EXPECT_EQ(run.lines[1].glyphCount, 0);
    // Baselines are one font height apart, which need not equal the height of the line's
    // rectangle.
    EXPECT_EQ(run.lines[1].baselineY, metrics.height);
    EXPECT_EQ(run.lines[1].rect.height, metrics.ascender - metrics.descender);
    ASSERT_EQ(run.characters.GetSize(), 2);
    EXPECT_EQ(run.characters[1].index, 1);
    // A line break belongs to the line it ends. It has a character record there but does not count
    // as a glyph of that line.
    EXPECT_EQ(run.characters[1].line, 0);
    EXPECT_EQ(run.characters[1].lineBreak, 1);
    // The glyph record of a picture carries the page, the text effect and the quad of the atlas.
    EXPECT_TRUE(run.glyphs[0].texture);
    EXPECT_EQ(run.glyphs[0].effect.Get(), textEffect.Get());
    EXPECT_EQ(run.glows.GetSize(), 1);
}

TEST_F(TextPassTest, ALastLineWithoutAWordIsAsHighAsTheFontAfterTheFinalTag)
{
    // The size tag closes the text: the empty line it leaves takes the new font's height, not the
    // one in force where the final token began.
    SFontSize* font = Font("sans", 14);
    const SVlmTextLineMetrics small = GetTextLineMetrics(font);
    const SVlmTextLineMetrics large = GetTextLineMetrics(Font("sans", 40));
    ASSERT_GT(large.height, small.height);
    // The first text leaves an empty second line after the break; in the other the empty line is
    // the only one.
    for (const char* text : {"A\n^size:40 ", "^size:40 "})
    {
        SCOPED_TRACE(text);
        const SRun run = Run(text, font);
        ASSERT_FALSE(run.lines.IsEmpty());
        const SVlmTextLineData& last = run.lines[run.lines.GetSize() - 1];
        EXPECT_EQ(last.glyphCount, 0);
        EXPECT_EQ(last.rect.height, large.ascender - large.descender);
    }
}

TEST_F(TextPassTest, WordsThatDoNotFitStartNewLinesAndBlanksStayBehind)
{
    SFontSize* mono = Font("mono", 14);
    const int32_t advance = MonoAdvance(mono);
    // The advance is a divisor below, so zero has to stop the test here.
    ASSERT_GT(advance, 0);
    // Words of about 60 pixels: two with their blank pass 100.
    const std::string word(60 / advance, 'x');
    // With an advance of 8 a word has 60 / 8 = 7 letters and takes 56 pixels. A word and its blank
    // take 64, and a second word would bring that to 120, past the limit of 100.
    const std::string text = word + " " + word + " " + word;
    const SRun run = Run(text, mono, 100.0f);
    ASSERT_EQ(run.lines.GetSize(), 3);
    // The blank at a wrap stays as the last character of the line it ends, so a new line begins
    // with a letter. The last word has no blank after it.
    EXPECT_EQ(LineTexts(run, text), (std::vector<std::string>{word + " ", word + " ", word}));
    for (const SVlmTextLineData& line : run.lines)
        EXPECT_LE(line.rect.width, 100.0f);
    // Every glyph of a line starts at the same x as the line above.
    EXPECT_EQ(run.glyphs[run.lines[1].firstGlyph].rect.x, run.glyphs[0].rect.x);
    EXPECT_EQ(run.lines[1].baselineY, GetTextLineMetrics(mono).height);
}

TEST_F(TextPassTest, OverlongWordsBreakBeforeTheFirstCodePointThatDoesNotFit)
{
    SFontSize* mono = Font("mono", 14);
    const int32_t advance = MonoAdvance(mono);
    // The text is about three limits long. With an advance of 8 it has 300 / 8 = 37 letters, of
    // which 12 fit on a line, so there are four lines; an advance of 10 gives exactly three. Hence
    // the check below asks for at least three.
    const std::string text(3 * 100 / advance, 'x');
    const SRun run = Run(text, mono, 100.0f);
    ASSERT_GE(run.lines.GetSize(), 3);
    int glyphs = 0;
    for (int i = 0; i < run.lines.GetSize(); ++i)
    {
        const SVlmTextLineData& line = run.lines[i];
        EXPECT_LE(line.rect.width, 100.0f) << i;
        // One more glyph would not have fitted.
        if (i + 1 < run.lines.GetSize())
        {
            EXPECT_GT(line.rect.width + advance, 100.0f) << i;
        }
        glyphs += line.glyphCount;
    }
    // The lines together hold each letter once: none is lost or repeated at a break.
    EXPECT_EQ(glyphs, static_cast<int>(text.size()));

    // A code point wider than the limit stands alone on its line.
    const SRun narrow = Run("xxx", mono, 2.0f);
    // A line takes one code point even if that is too wide; otherwise the breaking could not move
    // forward.
    ASSERT_EQ(narrow.lines.GetSize(), 3);
    for (const SVlmTextLineData& line : narrow.lines)
        EXPECT_EQ(line.glyphCount, 1);
}

TEST_F(TextPassTest, HeightLimitCutsTheLinesThatDoNotFit)
{
    SFontSize* font = Font("sans", 14);
    const SVlmTextLineMetrics metrics = GetTextLineMetrics(font);
    SVlmTextFormatParams params(font, kWhite, "");
    // Room for one line and half of another, so the second line is the first that does not fit.
    params.heightLimit = 1.5f * metrics.height;
    const SRun run = Run("A\nB\nC", params);
    EXPECT_EQ(run.cut, 1);
    ASSERT_EQ(run.lines.GetSize(), 1);
    // The letter A and the line break that ends its line remain. The break keeps its record
    // although the line it leads to is cut.
    ASSERT_EQ(run.characters.GetSize(), 2);
    EXPECT_EQ(run.characters[1].lineBreak, 1);
    EXPECT_EQ(run.glyphs.GetSize(), 1);

    params.heightLimit = kTextNoLimit;
    EXPECT_EQ(Run("A\nB\nC", params).cut, 0);
}

TEST_F(TextPassTest, KerningCrossesColourTagsButNotFontChanges)
{
    SFontSize* font = Font("sans", 40);
    const int32_t kerning = GetKerning(font, 'V', 'A');
    // The pair must really be kerned, or the comparisons below would hold without proving
    // anything.
    ASSERT_LT(kerning, 0);
    const float plain = Run("AV", font).glyphs[1].rect.x;
    const float coloured = Run("A^color:{1,0,0} V^!", font).glyphs[1].rect.x;
    // The alias font is the same face under another handle: the same shapes without the pair.
    const float otherFont = Run("A^font:sans_alias V^!", font).glyphs[1].rect.x;
    const float broken = Run("A\nV", font).glyphs[1].rect.x;
    EXPECT_EQ(coloured, plain);
    // Kerning is negative, so taking it away moves the letter right: with a kerned x of 21 and a
    // kerning of -3 the unkerned x is 24.
    EXPECT_EQ(otherFont, plain - kerning);
    // At the start of a line there is no left neighbour, so V stands where it does as the first
    // letter of a text.
    EXPECT_EQ(Run("V", font).glyphs[0].rect.x, broken);
}

TEST_F(TextPassTest, ColourTagInsideAWordKeepsTheWordWhole)
{
    SFontSize* mono = Font("mono", 14);
    const int32_t advance = MonoAdvance(mono);
    // With an advance of 8 a half has 5 letters, 40 pixels. The first half and its blank take 48;
    // one more half would fit in 100 at 88, but the word of two halves would end at 128. So a
    // break allowed at the tag would leave the white half on the first line.
    const std::string half(40 / advance, 'x');
    const std::string text = half + " " + half + "^color:{1,0,0} " + half + "^!";
    const SRun run = Run(text, mono, 100.0f);
    ASSERT_EQ(run.lines.GetSize(), 2);
    // The first line holds the first half and the blank, which counts as a glyph.
    EXPECT_EQ(run.lines[0].glyphCount, static_cast<int>(half.size()) + 1);
    EXPECT_EQ(run.glyphs[run.glyphs.GetSize() - 1].color, 0xFFFF0000u);
    // The second line starts with the white half, which shows that the whole word moved and not
    // just its red part.
    EXPECT_EQ(run.glyphs[run.lines[1].firstGlyph].color, 0xFFFFFFFFu);
}

TEST_F(TextPassTest, TagRangesFollowTheActiveTagStrings)
{
    SFontSize* font = Font("sans", 14);
    struct Case
    {
        const char* text;
        // The first index, the index after the last, and the tag strings from the outermost to the
        // innermost.
        std::vector<std::tuple<int, int, std::vector<CString>>> ranges;
    };
    // The opening "^tooltip:K " takes the indices 0 to 10, so A is 11 and the range ends at 12,
    // whether or not the tag is closed. The colour tag adds no tag string, so the third range runs
    // on through B at 27 and C at 30 to its end at 31. In the last case y and z get ranges of
    // their own because the strings change at each tag.
    const Case cases[] = {
        {"^tooltip:K A^!", {{11, 12, {"tooltip,K"}}}},
        {"^tooltip:K A", {{11, 12, {"tooltip,K"}}}},
        {"^tooltip:K A^color:{1,0,0} B^!C^!", {{11, 31, {"tooltip,K"}}}},
        {"^tag:a x^tag:b y^!z^!", {{7, 8, {"a"}}, {15, 16, {"a", "b"}}, {18, 19, {"a"}}}},
    };
    for (const Case& c : cases)
    {
        const SRun run = Run(c.text, font);
        // Checked before the loop, which uses the same index in both lists.
        ASSERT_EQ(run.ranges.GetSize(), static_cast<int>(c.ranges.size())) << c.text;
        for (int i = 0; i < run.ranges.GetSize(); ++i)
        {
            EXPECT_EQ(run.ranges[i].first, std::get<0>(c.ranges[i])) << c.text << " " << i;
            EXPECT_EQ(run.ranges[i].end, std::get<1>(c.ranges[i])) << c.text << " " << i;
            EXPECT_EQ(std::vector<CString>(run.ranges[i].tags.begin(), run.ranges[i].tags.end()),
                      std::get<2>(c.ranges[i]))
                << c.text << " " << i;
        }
    }
}

TEST_F(TextPassTest, DefaultFormatAppliesItsFirstTagToTheRecordsOnly)
{
    SFontSize* font = Font("sans", 24);
    const SRun plain = Run("Ho", SVlmTextFormatParams(font, kWhite, ""));
    // Without the opening sign the word is not a tag, so it must change nothing.
    const SRun noOpener = Run("Ho", SVlmTextFormatParams(font, kWhite, "underline"));
    const SRun underlined = Run("Ho", SVlmTextFormatParams(font, kWhite, MarkupUtf8("^underline ")));
    const SRun bold = Run("Ho", SVlmTextFormatParams(font, kWhite, MarkupUtf8("^bold;color:{1,0,0} ")));

    // -1 stands for no underline.
    EXPECT_EQ(noOpener.glyphs[0].underlineThickness, -1);
    // 3 pixels thick, 5 below the baseline at 24 pixels: the boxes reach down to it.
    EXPECT_EQ(underlined.glyphs[1].underlineThickness, 3);
    EXPECT_EQ(underlined.glyphs[1].underlineOffset, 5);
    const SVlmTextCharacterData& o = underlined.characters[1];
    // The offset of 5 and the thickness of 3 put the lower edge of the underline at 5 + 3 = 8.
    EXPECT_EQ(o.rect.y + o.rect.height, 8.0f);
    EXPECT_LT(plain.characters[1].rect.y + plain.characters[1].rect.height, 8.0f);

    // Glyph shapes come from the first pass: bold as default format changes only the colour.
    EXPECT_EQ(bold.glyphs[0].color, 0xFFFF0000u);
    EXPECT_EQ(bold.glyphs[0].rect.width, plain.glyphs[0].rect.width);
    EXPECT_EQ(bold.glyphs[0].texCoords.x, plain.glyphs[0].texCoords.x);

    // The byte 0xC3 has to be followed by a continuation byte, which "(" is not. The text itself
    // is valid here, so a default format that cannot be read is enough to fail the whole call.
    const SRun invalid = Run("Ho", SVlmTextFormatParams(font, kWhite, "\xc3("));
    EXPECT_FALSE(invalid.result);
    EXPECT_TRUE(invalid.glyphs.IsEmpty());
    EXPECT_TRUE(invalid.lines.IsEmpty());
}

TEST_F(TextPassTest, OverridesReachTheRecordsButNotTheMeasuring)
{
    SFontSize* font = Font("sans", 14);
    CVlmTextFormatOverrides overrides;
    // Replaces the meaning of the tag for this call alone; the second run below reads the same
    // markup without it.
    overrides.Insert("bold", "underline");
    const SRun run = Run("^bold A^!", SVlmTextFormatParams(font, kWhite, ""), overrides);
    const SRun bold = Run("^bold A^!", font);
    EXPECT_GT(run.glyphs[0].underlineThickness, 0);
    EXPECT_EQ(bold.glyphs[0].underlineThickness, -1);
    // The measuring pass read "bold" as written: the glyph is still the bold one.
    EXPECT_EQ(run.glyphs[0].rect.width, bold.glyphs[0].rect.width);
    // The bold and the regular letter differ in width, so the equal widths above really show which
    // face was measured.
    EXPECT_NE(run.glyphs[0].rect.width, Run("A", font).glyphs[0].rect.width);
}

TEST_F(TextPassTest, GlowRecordsCarryTheGlowOnlyWhenItHasAColour)
{
    SFontSize* font = Font("sans", 14);
    const SRun none = Run("A", font);
    // A letter without a glow still has a glow record, which keeps glyphs and glows at the same
    // positions in their arrays.
    ASSERT_EQ(none.glows.GetSize(), 1);
    EXPECT_FALSE(none.glows[0].effect);
    EXPECT_EQ(none.glows[0].color, 0u);

    const SRun glow = Run("^glow_color:{0,0,1};glow_offset:{2,3} A^!", font);
    ASSERT_EQ(glow.glows.GetSize(), 1);
    EXPECT_EQ(glow.glows[0].effect.Get(), glowEffect.Get());
    EXPECT_EQ(glow.glows[0].color, 0xFF0000FFu);
    // The glow has the letter's rectangle moved by the offset {2,3}: 2 to the right and 3 down.
    EXPECT_EQ(glow.glows[0].rect.x, glow.glyphs[0].rect.x + 2.0f);
    EXPECT_EQ(glow.glows[0].rect.y, glow.glyphs[0].rect.y + 3.0f);
}

TEST_F(TextPassTest, IconsAndBlanksBecomeRecordsOfTheirOwn)
{
    SGfxPixelBufferProperties properties(16, 16, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource);
    // Made under the path the icon is registered with and held here, so the record's texture can
    // be compared with this very one.
    CVlmPtr<CGfxTexture> texture = CGfxMasterContext::Get()->CreateTexture(
        properties, nullptr, 0, SGfxTextureView(), "gfx/icons/star.dds");
    CVlmTextFormatter::STextIconSize size;
    size.size[0] = size.size[1] = 16;
    formatter->RegisterTextIcon("star", "gfx/icons/star.dds", size);

    SFontSize* font = Font("sans", 14);
    const SRun run = Run("a @star!b @none!c", font);
    // a, blank, star, b, blank, c: the unknown icon is skipped.
    ASSERT_EQ(run.glyphs.GetSize(), 6);
    EXPECT_EQ(run.glyphs[2].texture.Get(), texture.Get());
    EXPECT_EQ(run.glyphs[2].effect.Get(), iconEffect.Get());
    EXPECT_EQ(run.glows[2].effect.Get(), iconEffect.Get());
    // An icon has one character record, at the index of its opening sign. The a is 0, the blank 1
    // and the icon 2; its name and closing sign take 3 to 7, so b is 8.
    ASSERT_NE(run.Character(2), nullptr);
    EXPECT_EQ(run.Character(2)->rect.width, 16.0f);
    // The unknown icon opens at index 10 and leaves no record there.
    EXPECT_EQ(run.Character(10), nullptr);
    EXPECT_EQ(run.characters.GetSize(), 6);
    // A blank has no picture: its record is not drawn, its character box is its advance.
    EXPECT_FALSE(run.glyphs[1].effect);
    EXPECT_GT(run.Character(1)->rect.width, 0.0f);
    EXPECT_EQ(run.glyphs[1].rect.width, run.Character(1)->rect.width);
}

TEST_F(TextPassTest, TextThatIsNotUtf8GivesFalseAndNoRecords)
{
    const SRun run = Run("ab\xc3(", Font("sans", 14));
    // Text that cannot be converted is a failure, unlike the empty text above, which succeeds and
    // still gives one line.
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.lines.IsEmpty());
    EXPECT_TRUE(log.Contains(kTextErrorChannel, "Failed conversion of utf8 string"));
}

TEST_F(TextPassTest, NoFontGivesGlyphsWithoutPictures)
{
    // The cast gives the null the type of a font pointer, for the overload that takes a font.
    const SRun run = Run("ab", static_cast<SFontSize*>(nullptr));
    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.glyphs.GetSize(), 2);
    EXPECT_FALSE(run.glyphs[0].texture);
    // Without a font the first letter has no advance, so the second starts at the same x.
    EXPECT_EQ(run.glyphs[1].rect.x, 0.0f);
    ASSERT_EQ(run.lines.GetSize(), 1);
}
} // namespace
