/*
 * Runs the font code on real font faces and checks the bitmaps, distance fields, metrics,
 * reference counts and log messages that come back. A file set lists font paths per language, a
 * font's styles refer to sets by name, and AcquireFontSize turns a font, a pixel size and a style
 * id into the handle that the render calls take. A set therefore has to be registered before the
 * font that names it. The fixture owns the context that holds all of this, and some tests destroy
 * it and create another to change the language or start with a fresh FreeType library.
 */
#include "vlm_font/vlm_font.h"

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr const char* kSans = "fonts/DejaVuSans.ttf";
constexpr const char* kSansBold = "fonts/DejaVuSans-Bold.ttf";
constexpr uint32_t kBoldStyle = 3;

// Entries keep the order given, duplicates included, because the tests for duplicate languages and
// for the fallback depend on which entry comes first.
SFontFilesDesc FilesDesc(const char* name,
                         std::vector<std::pair<const char*, std::vector<const char*>>> entries)
{
    SFontFilesDesc desc;
    desc.name = name;
    for (const auto& [language, files] : entries)
    {
        SFontLanguageFiles entry;
        entry.language = language;
        for (const char* file : files)
            entry.files.Add(file);
        desc.languages.Add(entry);
    }
    return desc;
}

SFontDesc FontDesc(const char* name, std::vector<std::pair<const char*, uint32_t>> styles)
{
    SFontDesc desc;
    desc.name = name;
    for (const auto& [files, id] : styles)
        desc.styles.Add({files, id});
    return desc;
}

struct SGlyph
{
    // Both sizes start at -1, the value the render calls report when they refuse, so a glyph with
    // no bitmap has no pixels either and At must not be called on it.
    int32_t width = -1;
    int32_t height = -1;
    SGlyphMetrics metrics = {};
    std::vector<unsigned char> pixels;

    unsigned char At(int x, int y) const { return pixels[y * width + x]; }
};

// Sizes the glyph, then renders it into a buffer of exactly that size, as the glyph cache does.
template <typename TRender>
SGlyph Render(TRender render, SFontSize* size, uint32_t character)
{
    SGlyph glyph;
    // With no buffer the call only reports the box and the metrics; the second call below does the
    // drawing.
    render(size, character, nullptr, 0, 0, &glyph.width, &glyph.height, &glyph.metrics);
    if (glyph.width <= 0 || glyph.height <= 0)
        return glyph;
    // The fill is neither 0 nor 255, so a byte that the renderer fails to write shows up in the
    // border checks, which expect 0.
    glyph.pixels.assign(static_cast<size_t>(glyph.width) * glyph.height, 0xAB);
    int32_t width = -1;
    int32_t height = -1;
    render(size, character, glyph.pixels.data(), glyph.width, glyph.height, &width, &height, nullptr);
    EXPECT_EQ(width, glyph.width);
    EXPECT_EQ(height, glyph.height);
    return glyph;
}

// The shipped fonts, mounted from the build's game folder as the program mounts it.
class FontTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        MountVfsDirectory(BuildPath("/game"));
        ASSERT_TRUE(VfsFileExists(CString(kSans)));
        context = CreateFontContext("l_english");
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override
    {
        // Goes in the reverse order of SetUp, so the context is gone before the file system its
        // fonts were read from.
        DestroyFontContext(context);
        VfsTest::TearDown();
    }

    // One set of the regular face for English and German and the bold face for Russian, and a font
    // "default" whose style 0 uses it.
    SFontSize* RegisterSans(int32_t size, bool subpixel = true, bool newInterpreter = true)
    {
        // The two languages use different files so that a test can tell from a face's path which
        // entry was loaded.
        SFontFilesDesc files = FilesDesc("sans", {{"l_english", {kSans}}, {"l_russian", {kSansBold}}});
        files.enableSubpixelHinting = subpixel;
        files.useNewInterpreter = newInterpreter;
        RegisterFontFiles(context, files, false);
        RegisterFont(context, FontDesc("default", {{"sans", 0}}), false);
        SFont* font = FindFont(context, "default");
        // A failed registration comes back as a null handle, which the tests assert on before they
        // render.
        return font ? AcquireFontSize(font, size, 0) : nullptr;
    }

    // Tests may destroy this and store a new context here; TearDown destroys whichever one is
    // current.
    FontContextFONT* context = nullptr;
    CLogCapture log;
};
} // namespace

TEST_F(FontTest, GlyphBitmapHasASixPixelBorderAroundTheCoverage)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    for (uint32_t character : {uint32_t('A'), uint32_t('g'), 0x416u /* Cyrillic Zhe */})
    {
        const SGlyph glyph = Render(RenderGlyph, size, character);
        // 12 is the two six-pixel borders, so anything larger has at least one column for the
        // glyph itself.
        ASSERT_GT(glyph.width, 12) << character;
        ASSERT_GT(glyph.height, 12) << character;
        // The bitmap inside the border is the FreeType glyph box, give or take the rounding.
        EXPECT_NEAR(glyph.width - 12, glyph.metrics.width, 1) << character;
        EXPECT_NEAR(glyph.height - 12, glyph.metrics.height, 1) << character;
        EXPECT_GT(glyph.metrics.advance, 0) << character;
        // The brightest pixel inside the border. Reaching 255 shows that some pixel is fully
        // covered, so the zeros in the border are not just those of a blank bitmap.
        int inner = 0;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x)
            {
                const bool border = x < 6 || y < 6 || x >= glyph.width - 6 || y >= glyph.height - 6;
                if (border)
                    ASSERT_EQ(glyph.At(x, y), 0) << character << " at " << x << "," << y;
                else
                    inner = std::max<int>(inner, glyph.At(x, y));
            }
        EXPECT_EQ(inner, 255) << character;
    }
}

TEST_F(FontTest, GlyphIsCutToASmallerDestinationAndRefusedBelowTheBorder)
{
    SFontSize* size = RegisterSans(24);
    ASSERT_NE(size, nullptr);
    const SGlyph full = Render(RenderGlyph, size, 'W');
    // Leaves columns to compare after the cut: a full width of 21 is cut to 17, and columns 6 to
    // 10 lie inside both borders.
    ASSERT_GT(full.width, 20);

    // Rows stay the destination's width apart, and bytes past the cut are not written.
    const int32_t cutWidth = full.width - 4;
    const int32_t pitch = full.width + 3;
    // Larger than the call is told. Its rows take cutWidth bytes each, which leaves 7 *
    // full.height bytes at the end that must keep their fill.
    std::vector<unsigned char> buffer(static_cast<size_t>(pitch) * full.height, 0xAB);
    int32_t width = 0;
    int32_t height = 0;
    RenderGlyph(size, 'W', buffer.data(), cutWidth, full.height, &width, &height, nullptr);
    EXPECT_EQ(width, cutWidth);
    EXPECT_EQ(height, full.height);
    for (int y = 6; y < full.height - 6; ++y)
    {
        for (int x = 6; x < cutWidth - 6; ++x)
            ASSERT_EQ(buffer[y * cutWidth + x], full.At(x, y)) << x << "," << y;
        // The border moves in with the cut: the last six columns are cleared again, so the four
        // lost columns come off the glyph and not off the border.
        for (int x = cutWidth - 6; x < cutWidth; ++x)
            ASSERT_EQ(buffer[y * cutWidth + x], 0);
    }
    EXPECT_EQ(buffer.back(), 0xAB);

    // A size of 0 has no glyphs, and must not leave the face at the last size either.
    SFontSize* zero = AcquireFontSize(FindFont(context, "default"), 0, 0);
    ASSERT_NE(zero, nullptr);
    for (auto render : {RenderGlyph, RenderGlyphDistanceField})
    {
        // A refusal is reported by writing -1 to both sizes, not by leaving them alone: they still
        // hold the cut size when the loop starts.
        render(zero, 'W', nullptr, 0, 0, &width, &height, nullptr);
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
    }

    // 11 columns cannot hold two borders of six, so the call refuses although 40 rows would be
    // enough, and it must leave the buffer untouched.
    std::vector<unsigned char> tiny(11 * 40, 0xAB);
    RenderGlyph(size, 'W', tiny.data(), 11, 40, &width, &height, nullptr);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(tiny[0], 0xAB);
}

TEST_F(FontTest, MissingCharacterRendersTheMissingGlyphShape)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    const SGlyph first = Render(RenderGlyph, size, 0x10FFFD);
    const SGlyph second = Render(RenderGlyph, size, 0xE123);
    ASSERT_GT(first.width, 12);
    ASSERT_GT(first.height, 12);
    EXPECT_EQ(first.width, second.width);
    EXPECT_EQ(first.pixels, second.pixels);
    // Two equal bitmaps would also come from a renderer that draws one fixed shape, so a character
    // the font does have must look different.
    EXPECT_NE(first.pixels, Render(RenderGlyph, size, 'A').pixels);
}

TEST_F(FontTest, DistanceFieldIsFullInsideEmptyOutsideAndHalfOnTheOutline)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    // The full block is a plain rectangle: deep inside, far outside and its edges are easy to find.
    const SGlyph block = Render(RenderGlyphDistanceField, size, 0x2588);
    const SGlyph plain = Render(RenderGlyph, size, 0x2588);
    ASSERT_GT(block.width, 12);
    EXPECT_NEAR(block.width, plain.width, 1);
    EXPECT_NEAR(block.height, plain.height, 1);
    EXPECT_NEAR(block.metrics.advance, plain.metrics.advance, 1);

    // The corners lie a whole border away from the block, far enough for the field to have dropped
    // to 0.
    EXPECT_EQ(block.At(0, 0), 0);
    EXPECT_EQ(block.At(block.width - 1, block.height - 1), 0);
    EXPECT_EQ(block.At(block.width / 2, block.height / 2), 255);
    // Along the middle row the field rises from 0 through the outline to 255 and back.
    const int row = block.height / 2;
    int crossings = 0;
    for (int x = 0; x + 1 < block.width; ++x)
    {
        const int a = block.At(x, row);
        const int b = block.At(x + 1, row);
        // 128 divides inside from outside, so a pair of neighbours on different sides of it has
        // the outline between them.
        if ((a < 128) != (b < 128))
        {
            ++crossings;
            // One of the two pixels must lie in 88 to 166, which rules out a hard jump from 0 to
            // 255 at the outline.
            EXPECT_TRUE(std::abs(a - 127) < 40 || std::abs(b - 127) < 40) << a << " " << b;
        }
    }
    // One crossing at the left edge of the block and one at the right.
    EXPECT_EQ(crossings, 2);
}

TEST_F(FontTest, DistanceFieldKeepsTheBorderOutsideForThinGlyphs)
{
    SFontSize* size = RegisterSans(16);
    ASSERT_NE(size, nullptr);
    for (uint32_t character : {uint32_t('i'), uint32_t('.'), uint32_t('@'), 0x10FFFDu})
    {
        const SGlyph field = Render(RenderGlyphDistanceField, size, character);
        ASSERT_GT(field.width, 12) << character;
        for (int y = 0; y < field.height; ++y)
            for (int x = 0; x < field.width; ++x)
                if (x == 0 || y == 0 || x == field.width - 1 || y == field.height - 1)
                {
                    // Below 128 is outside the glyph. A value above it on the outermost ring would
                    // make the shape run into the edge of its bitmap.
                    ASSERT_LT(field.At(x, y), 128) << character << " at " << x << "," << y;
                }
        // Even a dot a few pixels wide must keep some inside, or it would vanish when the field is
        // cut at the outline value.
        EXPECT_GE(*std::max_element(field.pixels.begin(), field.pixels.end()), 128) << character;
    }
}

TEST_F(FontTest, TrueTypeInterpreterFollowsTheSet)
{
    struct SCase
    {
        bool newInterpreter;
        FT_UInt expected;
    };
    // FreeType without the v38 interpreter keeps its own default for that request.
    FT_UInt fallback = TT_INTERPRETER_VERSION_38;
    // FT_Property_Set returns an error code, 0 for success. On failure the version in force is
    // read back and becomes the one expected for the new interpreter.
    if (FT_Property_Set(context->library, "truetype", "interpreter-version", &fallback))
        FT_Property_Get(context->library, "truetype", "interpreter-version", &fallback);
    const SCase cases[] = {{false, TT_INTERPRETER_VERSION_35}, {true, fallback}};
    for (const SCase& c : cases)
    {
        // The interpreter version is a property of the library's TrueType module, so the second
        // case needs a library that the first has not changed.
        DestroyFontContext(context);
        context = CreateFontContext("l_english");
        // Starting at 40 means that the 35 expected in the first case has to come from the set's
        // own request.
        FT_UInt before = TT_INTERPRETER_VERSION_40;
        FT_Property_Set(context->library, "truetype", "interpreter-version", &before);
        SFontSize* size = RegisterSans(18, true, c.newInterpreter);
        ASSERT_NE(size, nullptr);
        Render(RenderGlyph, size, 'a');
        FT_UInt version = 0;
        ASSERT_EQ(FT_Property_Get(context->library, "truetype", "interpreter-version", &version), 0);
        EXPECT_EQ(version, c.expected) << c.newInterpreter;
    }
}

TEST_F(FontTest, UnhintedSetStillRendersAtTheSameBox)
{
    SFontSize* hinted = RegisterSans(15, true);
    ASSERT_NE(hinted, nullptr);
    RegisterFontFiles(context, FilesDesc("plain", {{"l_english", {kSans}}}), false);
    SFontFilesDesc plain = FilesDesc("plain", {{"l_english", {kSans}}});
    plain.enableSubpixelHinting = false;
    // The last argument asks for the registered set to be replaced. This happens before a font
    // refers to it, so the handle below is built from the second description.
    RegisterFontFiles(context, plain, true);
    RegisterFont(context, FontDesc("unhinted", {{"plain", 0}}), false);
    SFontSize* unhinted = AcquireFontSize(FindFont(context, "unhinted"), 15, 0);
    ASSERT_NE(unhinted, nullptr);
    const SGlyph a = Render(RenderGlyph, hinted, 'e');
    const SGlyph b = Render(RenderGlyph, unhinted, 'e');
    ASSERT_GT(b.width, 12);
    // Hinting moves outlines to the pixel grid, so the two boxes may differ by a pixel or two but
    // no more.
    EXPECT_NEAR(a.width, b.width, 2);
    EXPECT_NEAR(a.height, b.height, 2);
}

TEST_F(FontTest, LineMetricsKerningAndSizeHandles)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    // DejaVu Sans: 2048 units per em, ascender 1901, descender -483, line height 2384; the scaled
    // 26.6 values are cut to whole pixels (18.56 gives 18, -4.72 gives -5).
    const SFontLineMetrics metrics = GetFontLineMetrics(size);
    // 20 * 2384 / 2048 is 23.28, cut to 23.
    EXPECT_EQ(metrics.height, 23);
    EXPECT_EQ(metrics.ascender, 18);
    // The cast reads the field as a signed 16-bit number. The cut goes downward, which gives -5
    // where dropping the fraction would give -4.
    EXPECT_EQ(static_cast<int16_t>(metrics.descender), -5);
    EXPECT_EQ(metrics.size, 20);

    EXPECT_LT(GetKerning(size, 'V', 'A'), 0);
    EXPECT_EQ(GetKerning(size, 'o', 'o'), 0);
    // A character the font lacks has no kerning pair, so the answer is 0.
    EXPECT_EQ(GetKerning(size, 'V', 0x10FFFD), 0);

    SFont* font = FindFont(context, "default");
    SFontSize* again = AcquireFontSize(font, 20, 0);
    // The same font, size and style share one handle, and a second request only adds a reference,
    // hence the 2 below.
    EXPECT_EQ(again, size);
    EXPECT_EQ(size->referenceCount, 2);
    SFontSize* other = AcquireFontSize(font, 21, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, size);
    SFontFiles* files = FindFontFiles(context, "sans");
    ASSERT_NE(files, nullptr);
    // The set's id sits above the low 16 bits and the pixel size in them, so equal sizes from
    // different sets get different keys.
    EXPECT_EQ(other->key, (files->id << 16) | 21u);
    EXPECT_EQ(AcquireFontSize(font, 20, kBoldStyle), nullptr);
    EXPECT_EQ(FindFontFiles(context, "nothing"), nullptr);
}

TEST_F(FontTest, RegistrationProblemsAreLoggedAndTheFirstRegistrationStays)
{
    // Two entries for one language are logged but do not stop the registration: the set stays
    // usable, with the first entry in force, as the face path further down shows.
    RegisterFontFiles(context, FilesDesc("sans", {{"l_english", {kSans}}, {"l_english", {kSansBold}}}),
                      false);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "fontfiles 'sans' contains duplicates for language 'l_english'"),
              2);
    RegisterFontFiles(context, FilesDesc("sans", {{"l_german", {kSansBold}}}), false);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "fontfiles 'sans' is already registered"));
    RegisterFontFiles(context, FilesDesc("bold", {{"l_english", {kSansBold}}}), false);

    SFontDesc desc = FontDesc("default", {{"missing", 0}, {"sans", 0}, {"bold", kBoldStyle}});
    desc.defaultUnderlineThickness = 3;
    RegisterFont(context, desc, false);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No fontfiles registered for 'missing'"));
    SFont* font = FindFont(context, "default");
    ASSERT_NE(font, nullptr);
    // The entry for 'missing' is dropped without claiming style 0, so 'sans' can take that id and
    // 'bold' takes the other.
    ASSERT_EQ(font->styles.GetSize(), 2);

    // A second font of the name: the first keeps its underline, a clashing style stops the rest.
    SFontDesc again = FontDesc("default", {{"bold", 0}, {"sans", 7}});
    again.defaultUnderlineThickness = 9;
    RegisterFont(context, again, false);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "font 'default' is already registered"));
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Font 'default' of style '0' already exists, using the current one"));
    EXPECT_EQ(font->styles.GetSize(), 2);
    EXPECT_EQ(font->defaultUnderlineThickness, 3);
    // The count of 2 checked next is the registry's reference plus the one of style 0. The entry
    // for style 7 was not added and must not have left a reference either.
    EXPECT_EQ(font->styles[0]->files->name, "sans");
    // The set keeps the registry's reference and the two styles' ones, and no stray one.
    EXPECT_EQ(font->styles[0]->files->referenceCount, 2);

    // The first registration of "sans" holds: English renders, and from the regular face.
    SFontSize* size = AcquireFontSize(font, 20, 0);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->style->files->faces.GetSize(), 1);
    EXPECT_EQ(size->style->files->faces[0]->path, kSans);

    RegisterFont(context, FontDesc("another", {}), false);
    const CString* names[2] = {};
    int count = 0;
    // Without an array the call only reports the count; the second call fills an array that must
    // have room for that many.
    GetFontNames(context, nullptr, &count);
    EXPECT_EQ(count, 2);
    GetFontNames(context, names, &count);
    // 'another' was registered last but comes first, so the names do not follow the order of
    // registration.
    EXPECT_EQ(*names[0], "another");
    EXPECT_EQ(*names[1], "default");
}

TEST_F(FontTest, MissingLanguageFallsBackToTheFirstEntryAndAnEmptySetFails)
{
    DestroyFontContext(context);
    context = CreateFontContext("l_french");
    // German stands before English here, so the test shows that the fallback takes the first entry
    // and does not prefer English.
    RegisterFontFiles(context, FilesDesc("sans", {{"l_german", {kSansBold}}, {"l_english", {kSans}}}), false);
    RegisterFontFiles(context, FilesDesc("empty", {}), false);
    // One file that cannot be opened fails the whole set, even though the one before it exists.
    RegisterFontFiles(context, FilesDesc("broken", {{"l_french", {kSans, "fonts/none.ttf"}}}), false);
    RegisterFont(context, FontDesc("default", {{"sans", 0}, {"empty", 1}, {"broken", 2}}), false);
    SFont* font = FindFont(context, "default");
    SFontSize* size = AcquireFontSize(font, 20, 0);
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Could not find fontfiles in 'sans' for language 'l_french'"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Will use fontfiles 'sans' for language 'l_german'"));
    EXPECT_EQ(size->style->files->faces[0]->path, kSansBold);

    EXPECT_EQ(AcquireFontSize(font, 20, 1), nullptr);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Could not find fontfiles in 'empty' for language 'l_french'"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Will use fontfiles 'empty'"));
    EXPECT_EQ(AcquireFontSize(font, 20, 2), nullptr);

    // A handle whose set has no faces renders nothing.
    {
        int32_t width = 0;
        int32_t height = 0;
        // Works on copies of the handle and its style, so pointing them at an empty set leaves the
        // registered font as it was.
        SFontSize orphan = *size;
        SFontStyle style = *size->style;
        SFontFiles none;
        style.files = &none;
        orphan.style = &style;
        RenderGlyph(&orphan, 'A', nullptr, 0, 0, &width, &height, nullptr);
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
        style.sizes.Clear();
    }
}

TEST_F(FontTest, LanguageChangeReloadsEverySetAndTellsTheListenersInOrder)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    RegisterFontFiles(context, FilesDesc("unused", {{"l_russian", {kSans}}}), false);
    std::vector<int> calls;
    AddFontLanguageListener(context, 7, [&] { calls.push_back(7); });
    AddFontLanguageListener(context, 3, [&] { calls.push_back(3); });
    AddFontLanguageListener(context, 7, [&] { calls.push_back(70); });

    SetFontContextLanguage(context, "l_english");
    // Setting the language already in use must not call the listeners.
    EXPECT_TRUE(calls.empty());
    SetFontContextLanguage(context, "l_russian");
    // The order is the one in which the listeners were added, not that of their keys, and a key
    // may be used twice.
    EXPECT_EQ(calls, (std::vector<int>{7, 3, 70}));
    // The handle acquired before the change stays valid and now leads to the face of the new
    // language.
    EXPECT_EQ(size->style->files->faces[0]->path, kSansBold);
    SFontFiles* unused = FindFontFiles(context, "unused");
    // No style uses this set, yet its face is loaded, so the change covers more than the sets in
    // use.
    EXPECT_EQ(unused->faces.GetSize(), 1);
    EXPECT_GT(Render(RenderGlyph, size, 0x416).width, 12);

    // Removes only the first listener with this key: the second one, which records 70, is still
    // called below.
    EXPECT_TRUE(RemoveFontLanguageListener(context, 7));
    EXPECT_FALSE(RemoveFontLanguageListener(context, 42));
    calls.clear();
    SetFontContextLanguage(context, "l_english");
    EXPECT_EQ(calls, (std::vector<int>{3, 70}));
    SetFontContextLanguage(nullptr, "l_german");
}

TEST_F(FontTest, ReplacingAStyleMovesItToTheNewSetAndClosesTheOldOne)
{
    SFontSize* size = RegisterSans(20);
    ASSERT_NE(size, nullptr);
    // Kept because the replacement points the style at another set, after which the handle no
    // longer leads to this one.
    SFontFiles* sans = size->style->files;
    ASSERT_EQ(sans->faces.GetSize(), 1);

    RegisterFontFiles(context, FilesDesc("bold", {{"l_english", {kSansBold}}}), false);
    SFontDesc desc = FontDesc("default", {{"bold", 0}});
    desc.thicknessRanges.Add({10, 20, 4});
    desc.offsetRanges.Add({0, 100, 0.05f});
    RegisterFont(context, desc, true);
    EXPECT_EQ(size->style->files->name, "bold");
    EXPECT_EQ(size->style->files->faces.GetSize(), 1);
    // Only the registry's reference is left. The set stays registered, but its faces are closed as
    // no style needs them.
    EXPECT_EQ(sans->referenceCount, 1);
    EXPECT_TRUE(sans->faces.IsEmpty());

    SFont* font = FindFont(context, "default");
    struct SCase
    {
        int32_t size;
        int32_t thickness;
        int32_t offset;
    };
    // The end of a range is excluded, so size 19 gets thickness 4 and size 20 gets 1. Offsets are
    // the size times 0.05, rounded: 9 gives 0.45 and so 0, 30 gives 1.5 and so 2. Size 100 is past
    // the range and gets 10, not 5.
    const SCase cases[] = {{9, 1, 0}, {10, 4, 1}, {19, 4, 1}, {20, 1, 1}, {30, 1, 2}, {100, 1, 10}};
    for (const SCase& c : cases)
    {
        EXPECT_EQ(GetUnderlineThickness(font, c.size), c.thickness) << c.size;
        EXPECT_EQ(GetUnderlineOffset(font, c.size), c.offset) << c.size;
    }

    // A replacement whose files cannot load leaves the style where it was.
    RegisterFontFiles(context, FilesDesc("gone", {{"l_english", {"fonts/none.ttf"}}}), false);
    RegisterFont(context, FontDesc("default", {{"gone", 0}}), true);
    EXPECT_EQ(size->style->files->name, "bold");
    // The style stays on 'bold', but the font's ranges are replaced all the same: size 10 had
    // thickness 4 before and is back to 1.
    EXPECT_EQ(GetUnderlineThickness(font, 10), 1);
    EXPECT_EQ(FindFontFiles(context, "gone")->referenceCount, 2);
}
