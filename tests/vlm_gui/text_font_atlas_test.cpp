/*
 * Asks the glyph atlas for glyphs and compares the records, counters and page pixels it gives with
 * what the font layer reports directly. Get fetches a record, PageRectangle turns its texture
 * coordinates back into a rectangle of texels, and ExpectPageHoldsGlyph compares that rectangle
 * with a fresh bitmap from RenderGlyph. Many checks are exact counts of glyphs, pages, textures or
 * uploads, so they hold only when a test starts with an empty atlas, and an added request in a
 * test shifts the numbers after it.
 */
#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"
#include "vlm_gui/text/vlm_font_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using SMeasuredGlyph = CVlmTextFormatter::SMeasuredGlyph;

class FontAtlasTest : public TextTest
{
protected:
    // The result says whether the glyph has a picture, not whether the advance is usable: a blank
    // gives false together with a positive advance.
    bool Get(SFontSize* font, uint32_t codePoint, SMeasuredGlyph& glyph, int32_t& advance, uint8_t mode = 0)
    {
        return atlas->GetGlyph(font, codePoint, mode, glyph, advance);
    }

    // The glyph's rectangle in its page with the font layer's border, from its texture coordinates.
    void PageRectangle(const SMeasuredGlyph& glyph, int& x, int& y, int& w, int& h)
    {
        // Rounding keeps a product such as 99.9999 at texel 100, where truncation would give 99.
        // The coordinates leave out the margin, so the rectangle starts one margin further left
        // and up.
        x = static_cast<int>(std::lround(glyph.texCoords.x * kFontAtlasPageSize)) - kFontAtlasGlyphMargin;
        y = static_cast<int>(std::lround(glyph.texCoords.y * kFontAtlasPageSize)) - kFontAtlasGlyphMargin;
        // The margin lies on both sides, hence twice its size here.
        w = static_cast<int>(std::lround(glyph.texCoords.width * kFontAtlasPageSize)) +
            2 * kFontAtlasGlyphMargin;
        h = static_cast<int>(std::lround(glyph.texCoords.height * kFontAtlasPageSize)) +
            2 * kFontAtlasGlyphMargin;
    }

    // The page holds exactly the font layer's bitmap of the glyph at its rectangle.
    void ExpectPageHoldsGlyph(SFontSize* font, uint32_t codePoint, const SMeasuredGlyph& glyph)
    {
        int x, y, w, h;
        PageRectangle(glyph, x, y, w, h);
        int32_t width = -1;
        int32_t height = -1;
        // With a null buffer the call reports just the bitmap's size. It must equal the page
        // rectangle before the second call renders into a buffer of w by h bytes. A failed ASSERT
        // leaves this helper but not the test that called it.
        RenderGlyph(font, codePoint, nullptr, 0, 0, &width, &height, nullptr);
        ASSERT_EQ(width, w) << codePoint;
        ASSERT_EQ(height, h) << codePoint;
        std::vector<unsigned char> expected(static_cast<size_t>(w) * h);
        RenderGlyph(font, codePoint, expected.data(), w, h, &width, &height, nullptr);
        // Counting the differing texels gives one failure for a glyph instead of one for each
        // texel.
        int differing = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                differing += backEnd.recorder->At(glyph.texture.Get(), x + column, y + row) !=
                             expected[static_cast<size_t>(row) * w + column];
        EXPECT_EQ(differing, 0) << codePoint;
    }
};

TEST_F(FontAtlasTest, GlyphRecordsMatchTheFontLayersMetrics)
{
    SFontSize* font = Font("sans", 20);
    SGlyphMetrics metrics = {};
    int32_t width = 0;
    int32_t height = 0;
    RenderGlyph(font, 'g', nullptr, 0, 0, &width, &height, &metrics);

    SMeasuredGlyph glyph;
    int32_t advance = 0;
    ASSERT_TRUE(Get(font, 'g', glyph, advance));
    EXPECT_EQ(advance, metrics.advance);
    EXPECT_EQ(glyph.box.x, metrics.bearingX);
    // The bearing counts upwards from the baseline while the box's y counts downwards, so the sign
    // turns: a bearingY of 11 puts the top of the box at -11.
    EXPECT_EQ(glyph.box.y, -metrics.bearingY);
    EXPECT_EQ(glyph.box.width, metrics.width);
    EXPECT_EQ(glyph.box.height, metrics.height);
    // The quad reaches 3 pixels beyond the box on either side, so x drops by 3 and the width grows
    // by 6.
    EXPECT_EQ(glyph.quad.x, metrics.bearingX - 3.0f);
    EXPECT_EQ(glyph.quad.width, metrics.width + 6.0f);
    // One texel per pixel: the picture is the quad's size in the page, give or take the rounding of
    // the bitmap against the metrics.
    EXPECT_NEAR(glyph.texCoords.width * kFontAtlasPageSize, glyph.quad.width, 1.0f);
    EXPECT_NEAR(glyph.texCoords.height * kFontAtlasPageSize, glyph.quad.height, 1.0f);
    EXPECT_EQ(glyph.texture.Get(), atlas->GetPageTexture(0));
    EXPECT_EQ(backEnd.textures.load(), 1);
}

TEST_F(FontAtlasTest, GlyphsAreSharedPerFaceAndSizeAndSplitByMode)
{
    SMeasuredGlyph glyph;
    int32_t advance = 0;
    ASSERT_TRUE(Get(Font("sans", 14), 'A', glyph, advance));
    // Another font over the same face at the same size shares the glyph.
    ASSERT_TRUE(Get(Font("sans_alias", 14), 'A', glyph, advance));
    EXPECT_EQ(atlas->GetGlyphCount(), 1);
    EXPECT_EQ(atlas->GetRasterizeCount(), 1u);

    ASSERT_TRUE(Get(Font("sans", 14), 'A', glyph, advance, 1));
    ASSERT_TRUE(Get(Font("sans", 15), 'A', glyph, advance));
    // The shared glyph, the one in mode 1 and the one at size 15 make three.
    EXPECT_EQ(atlas->GetGlyphCount(), 3);
}

TEST_F(FontAtlasTest, BlanksAndUnsupportedModesHaveNoPicture)
{
    SFontSize* font = Font("sans", 14);
    SMeasuredGlyph glyph;
    // Starting at -1 shows that the refused request writes a zero advance rather than leaving the
    // variable alone.
    int32_t advance = -1;
    EXPECT_FALSE(Get(font, 'A', glyph, advance, 7));
    EXPECT_EQ(advance, 0);
    // The refusal is remembered as a record without a picture, which takes no room on a page.
    EXPECT_EQ(atlas->GetGlyphCount(), 1);
    EXPECT_EQ(atlas->GetPageCount(), 0);

    ASSERT_TRUE(Get(font, 'A', glyph, advance));
    // The record given keeps nothing of what it held.
    EXPECT_FALSE(Get(font, ' ', glyph, advance));
    // The false above means just that nothing is drawn; the pen still moves on by the blank's
    // advance.
    EXPECT_GT(advance, 0);
    EXPECT_FALSE(glyph.texture);
    EXPECT_FALSE(Get(font, ' ', glyph, advance));
    // The refused mode, the letter and the blank each have a record, and the repeated blank adds
    // none.
    EXPECT_EQ(atlas->GetGlyphCount(), 3);

    EXPECT_FALSE(Get(nullptr, 'A', glyph, advance));
    EXPECT_EQ(advance, 0);
}

TEST_F(FontAtlasTest, AFullPageMakesASecondOneAndGlyphsKeepTheirPages)
{
    SFontSize* font = Font("sans", 600);
    SMeasuredGlyph first;
    int32_t advance = 0;
    ASSERT_TRUE(Get(font, 'A', first, advance));
    CGfxTexture* firstPage = first.texture.Get();
    uint32_t codePoint = 'B';
    // The loop ends once a glyph has opened the second page. The bound at 'z' stops it if that
    // never happens, and the page count check below then fails.
    for (; atlas->GetPageCount() < 2 && codePoint < 'z'; ++codePoint)
    {
        SMeasuredGlyph glyph;
        Get(font, codePoint, glyph, advance);
    }
    ASSERT_EQ(atlas->GetPageCount(), 2);
    SMeasuredGlyph last;
    // The loop has already stepped on, so the glyph that opened the second page is one code point
    // back: if 'E' opened it, codePoint is now 'F'.
    ASSERT_TRUE(Get(font, codePoint - 1, last, advance));
    EXPECT_EQ(last.texture.Get(), atlas->GetPageTexture(1));
    SMeasuredGlyph again;
    ASSERT_TRUE(Get(font, 'A', again, advance));
    // Opening another page must not move glyphs stored before, since records handed out earlier
    // hold their texture and coordinates.
    EXPECT_EQ(again.texture.Get(), firstPage);
    EXPECT_EQ(again.texCoords.x, first.texCoords.x);
}

TEST_F(FontAtlasTest, AReservedFirstPageIsMadeOnceAndTakesTheFirstGlyphWhereItWouldGo)
{
    SFontSize* font = Font("sans", 20);
    SMeasuredGlyph unreserved;
    int32_t advance = 0;
    // This first request just learns where the glyph goes on an empty page, for comparison after
    // the reservation.
    ASSERT_TRUE(Get(font, 'g', unreserved, advance));
    atlas->Clear();

    atlas->ReserveFirstPage();
    atlas->ReserveFirstPage();
    ASSERT_EQ(atlas->GetPageCount(), 1);
    // One texture was made for the page before Clear and one for the reservation, so the second
    // ReserveFirstPage made none.
    EXPECT_EQ(backEnd.textures.load(), 2);
    CGfxTexture* reserved = atlas->GetPageTexture(0);
    SMeasuredGlyph glyph;
    ASSERT_TRUE(Get(font, 'g', glyph, advance));
    EXPECT_EQ(atlas->GetPageCount(), 1);
    EXPECT_EQ(glyph.texture.Get(), reserved);
    EXPECT_EQ(glyph.texCoords.x, unreserved.texCoords.x);
    EXPECT_EQ(glyph.texCoords.y, unreserved.texCoords.y);
    ExpectPageHoldsGlyph(font, 'g', glyph);
}

TEST_F(FontAtlasTest, ClearForgetsEverythingAndMovesTheGeneration)
{
    SFontSize* font = Font("sans", 14);
    SMeasuredGlyph glyph;
    int32_t advance = 0;
    ASSERT_TRUE(Get(font, 'A', glyph, advance));
    const uint32_t generation = atlas->GetGeneration();
    EXPECT_EQ(generation, 1u);
    atlas->Clear();
    EXPECT_EQ(atlas->GetGeneration(), 2u);
    EXPECT_EQ(atlas->GetGlyphCount(), 0);
    EXPECT_EQ(atlas->GetPageCount(), 0);
    // A record handed out keeps its page alive.
    EXPECT_EQ(glyph.texture->GetRefCount(), 1);
    ASSERT_TRUE(Get(font, 'A', glyph, advance));
    // Clear does not reset this counter: one rendering before it and one after it make 2.
    EXPECT_EQ(atlas->GetRasterizeCount(), 2u);

    EXPECT_EQ(NextFontAtlasGeneration(1), 2u);
    // The largest value is followed by 1, so the generation skips 0 when it wraps.
    EXPECT_EQ(NextFontAtlasGeneration(0xFFFFFFFFu), 1u);
}

TEST_F(FontAtlasTest, GlyphsLargerThanAPageAreNeverStored)
{
    SFontSize* huge = Font("sans", 3000);
    SMeasuredGlyph glyph;
    int32_t advance = -1;
    // The second request shows that the first left nothing behind: it fails the same way, with a
    // zero advance and no record.
    for (int request = 0; request < 2; ++request)
    {
        EXPECT_FALSE(Get(huge, 'W', glyph, advance));
        EXPECT_EQ(advance, 0);
        EXPECT_EQ(atlas->GetGlyphCount(), 0);
    }
    EXPECT_EQ(atlas->GetPageCount(), 0);
    EXPECT_EQ(atlas->GetRasterizeCount(), 0u);

    // Through a formatter run the code point is laid out without advance and picture.
    SVlmTextFormatParams params(Font("sans", 14), {1, 1, 1, 1}, "");
    CVlmArray<SVlmTextRenderData> glyphs;
    SVlmTextFormatOutput output;
    output.glyphs = &glyphs;
    ASSERT_TRUE(formatter->FormatTextUtf8(MarkupUtf8("^size:3000 W^!x"), params, output, {}));
    // Both 'W' and 'x' get a record although the first one has no picture, so the records stay in
    // step with the code points.
    ASSERT_EQ(glyphs.GetSize(), 2);
    EXPECT_FALSE(glyphs[0].texture);
    EXPECT_EQ(glyphs[0].rect.width, 0.0f);
}

TEST_F(FontAtlasTest, APageThatCannotBeMadeIsTriedAgain)
{
    SFontSize* font = Font("sans", 14);
    SMeasuredGlyph glyph;
    int32_t advance = 0;
    backEnd.refuseTextures = true;
    EXPECT_FALSE(Get(font, 'A', glyph, advance));
    EXPECT_TRUE(log.Contains(kTextErrorChannel, "Could not create a 2048x2048 glyph atlas page"));
    // An unsupported mode leaves a record, but a page that could not be made must not: a stored
    // failure would keep the glyph missing after textures can be made again.
    EXPECT_EQ(atlas->GetGlyphCount(), 0);
    backEnd.refuseTextures = false;
    EXPECT_TRUE(Get(font, 'A', glyph, advance));
    EXPECT_EQ(atlas->GetPageCount(), 1);
}

TEST_F(FontAtlasTest, PagesHoldTheFontLayersCoverageAtEachGlyph)
{
    SFontSize* font = Font("sans", 24);
    const uint32_t codePoints[] = {'A', 'g', 0x3A9 /* Omega */, 0x416 /* Zhe */};
    std::vector<SMeasuredGlyph> glyphs(4);
    // From this thread the uploads are posted to the render thread.
    for (int i = 0; i < 2; ++i)
    {
        int32_t advance = 0;
        ASSERT_TRUE(Get(font, codePoints[i], glyphs[i], advance));
    }
    // The two posted uploads have to run before they can be counted.
    FlushRenderThread();
    EXPECT_EQ(backEnd.recorder->uploads.load(), 2);
    // On the render thread they are made at once.
    PostRenderThreadTask(
        [&]
        {
            // The task uses the test's locals by reference, which holds because Wait keeps the
            // test here until the task is done.
            for (int i = 2; i < 4; ++i)
            {
                int32_t advance = 0;
                Get(font, codePoints[i], glyphs[i], advance);
            }
            // Counted inside the task and without a flush: two uploads from before and two made
            // during the calls just above.
            EXPECT_EQ(backEnd.recorder->uploads.load(), 4);
        })
        ->Wait();
    EXPECT_EQ(backEnd.recorder->uploadsOffRenderThread.load(), 0);
    for (int i = 0; i < 4; ++i)
        ExpectPageHoldsGlyph(font, codePoints[i], glyphs[i]);
}

TEST_F(FontAtlasTest, LanguageChangeClearsTheAtlasAndMovesTheStamp)
{
    SFontSize* font = Font("sans", 14);
    SMeasuredGlyph regular;
    int32_t advance = 0;
    ASSERT_TRUE(Get(font, 'W', regular, advance));
    // The stamp is taken from the atlas and the formatter together; a changed value tells holders
    // of laid out text that it is stale.
    const uint32_t stamp = GetTextGenerationStamp(*atlas, *formatter);

    ChangeFontLanguage(fonts, "l_russian");
    EXPECT_NE(GetTextGenerationStamp(*atlas, *formatter), stamp);
    EXPECT_EQ(atlas->GetGlyphCount(), 0);
    // The set's Russian face is the bold one: the glyph is rendered anew from it.
    SMeasuredGlyph bold;
    // The same font pointer is used after the language change, and the earlier record still has
    // the old measures to compare with.
    ASSERT_TRUE(Get(font, 'W', bold, advance));
    EXPECT_GT(bold.box.width, regular.box.width);
}
} // namespace
