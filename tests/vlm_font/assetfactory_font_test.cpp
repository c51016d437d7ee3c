/*
 * Tests how font descriptions are read from text and how they end up as fonts in a context. The
 * first tests write a description to the user folder, read it into a factory and check the
 * entries, with MakeFontFilesDesc turning groups of files into a list by language. The later ones
 * call LoadFonts on a context and look the fonts up by name. Errors in a description do not stop
 * the reading, so the tests count logged messages next to checking the values that were kept.
 */
#include "vlm_font/assetfactory_font.h"

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kErrorChannel = 4096;

class FontDescriptionTest : public VfsTest
{
protected:
    // Writes the text as a .font file in the user folder and reads it into a fresh factory.
    CAssetFactoryFont& Read(const std::string& text)
    {
        // The same file is overwritten on each call. ReadFont expects exactly one font, so a test
        // that reads twice puts an empty factory in place in between.
        user.Write("fonts/test.font", text);
        ReadFontDescriptionFile(factory, "fonts/test.font");
        return factory;
    }

    SFontDesc ReadFont(const std::string& body)
    {
        // The opening line pushes the body down by one, which matters for line numbers in
        // messages.
        Read("font = {\n" + body + "\n}\n");
        EXPECT_EQ(factory.fonts.GetSize(), 1);
        // The check above does not end the function when it fails, so an empty list must be
        // handled here before the first entry is taken.
        return factory.fonts.IsEmpty() ? SFontDesc() : factory.fonts[0].desc;
    }

    std::vector<CString> Names(const CVlmArray<CString>& list)
    {
        return std::vector<CString>(list.begin(), list.end());
    }

    CAssetFactoryFont factory;
    // Opens together with the fixture object, so its counts cover the whole test. A test that
    // needs counts per case opens a capture of its own.
    CLogCapture log;
};
} // namespace

TEST_F(FontDescriptionTest, EachLanguageOfAGroupGetsTheGroupsFiles)
{
    Read(R"(
fontfiles = {
	name = "sans"
	always_load = yes
	enable_subpixel_hinting = no
	group = {
		languages = { "l_english" "l_german" }
		files = { "fonts/A.ttf" "fonts/B.ttf" }
	}
	group = {
		languages = { "l_russian" }
		files = { "fonts/C.ttf" }
	}
	group = { files = { "fonts/unused.ttf" } }
}
fontfiles = { name = "plain" }
)");
    ASSERT_EQ(factory.fontFiles.GetSize(), 2);
    const SFontFilesDesc desc = MakeFontFilesDesc(factory.fontFiles[0]);
    EXPECT_EQ(desc.name, "sans");
    EXPECT_TRUE(desc.alwaysLoad);
    EXPECT_FALSE(desc.enableSubpixelHinting);
    // Not set in the text, so this is the default.
    EXPECT_TRUE(desc.useNewInterpreter);
    // Two languages come from the first group and one from the second. The third group names no
    // language, so its file ends up nowhere.
    ASSERT_EQ(desc.languages.GetSize(), 3);
    const std::vector<std::pair<const char*, std::vector<CString>>> expected = {
        {"l_english", {"fonts/A.ttf", "fonts/B.ttf"}},
        {"l_german", {"fonts/A.ttf", "fonts/B.ttf"}},
        {"l_russian", {"fonts/C.ttf"}},
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(desc.languages[i].language, expected[i].first);
        EXPECT_EQ(Names(desc.languages[i].files), expected[i].second);
    }

    const SFontFilesDesc plain = MakeFontFilesDesc(factory.fontFiles[1]);
    EXPECT_EQ(plain.name, "plain");
    EXPECT_TRUE(plain.languages.IsEmpty());
    // An entry with just a name shows the defaults: not always loaded, subpixel hinting on. The
    // entry before it sets both the other way round.
    EXPECT_FALSE(plain.alwaysLoad);
    EXPECT_TRUE(plain.enableSubpixelHinting);
    EXPECT_EQ(log.Count(kErrorChannel, ""), 0);
}

TEST_F(FontDescriptionTest, ListsBeforeTheFirstGroupAreKeptInAGroupOfTheirOwn)
{
    Read(R"(fontfiles = {
	languages = { "l_english" }
	files = { "fonts/A.ttf" }
	group = { languages = { "l_german" } files = { "fonts/B.ttf" } }
})");
    ASSERT_EQ(factory.fontFiles.GetSize(), 1);
    const SFontFilesDesc desc = MakeFontFilesDesc(factory.fontFiles[0]);
    // The lists written directly in the entry count as a group ahead of the explicit one, so
    // neither language gets the other's file.
    ASSERT_EQ(desc.languages.GetSize(), 2);
    EXPECT_EQ(desc.languages[0].language, "l_english");
    EXPECT_EQ(Names(desc.languages[0].files), std::vector<CString>{"fonts/A.ttf"});
    EXPECT_EQ(desc.languages[1].language, "l_german");
    EXPECT_EQ(Names(desc.languages[1].files), std::vector<CString>{"fonts/B.ttf"});
}

TEST_F(FontDescriptionTest, StyleWordsAreTrimmedLowerCasedAndAppliedInOrder)
{
    struct SCase
    {
        const char* text;
        uint32_t flags;
        int unknownWords;
    };
    // Bold gives 0x03 and italic 0x10, together 0x13. A later weight replaces an earlier one:
    // "bold|light" leaves 0x01, not a mix of both. Regular clears the weight but keeps italic,
    // hence 0x10 for "semibold|italic|regular". An empty word, as in "bold||italic", "bold|" or
    // the empty text, counts as unknown, yet the other words still apply.
    const SCase cases[] = {
        {" Bold | ITALIC ", 0x13, 0}, {"italic|bold", 0x13, 0}, {"bold||italic", 0x13, 1},
        {"bold|light", 0x01, 0},      {"extrabold", 0x04, 0},   {"semibold|italic|regular", 0x10, 0},
        {"heavy|italic", 0x10, 1},    {"bold|", 0x03, 1},       {"", 0x00, 1},
    };
    for (const SCase& test : cases)
    {
        // A capture and a factory per case, so that neither messages nor fonts add up over the
        // loop.
        CLogCapture caseLog;
        CAssetFactoryFont fresh;
        user.Write("fonts/style.font",
                   std::string("font = { name = \"f\" fontstyle = { fontfiles = \"sans\" style = \"") +
                       test.text + "\" } }");
        ReadFontDescriptionFile(fresh, "fonts/style.font");
        ASSERT_EQ(fresh.fonts.GetSize(), 1) << test.text;
        const SFontDesc& desc = fresh.fonts[0].desc;
        ASSERT_EQ(desc.styles.GetSize(), 1) << test.text;
        EXPECT_EQ(desc.styles[0].fontFiles, "sans") << test.text;
        EXPECT_EQ(desc.styles[0].styleId, test.flags) << test.text;
        EXPECT_EQ(caseLog.Count(kErrorChannel, "Unknown font style"), test.unknownWords) << test.text;
    }
}

TEST_F(FontDescriptionTest, UnknownStyleMessageNamesTheWordLineAndFile)
{
    ReadFont("name = \"f\"\nfontstyle = {\n\tstyle = \"Heavy|bold\"\n}");
    EXPECT_TRUE(log.Contains(kErrorChannel, "Unknown font style 'Heavy', at line 4 in file fonts/test.font"));
}

TEST_F(FontDescriptionTest, UnderlineDefaultsAndSizeRanges)
{
    // Values written directly in underlineformats act as the default; the offset that is not given
    // keeps its 0.1.
    const SFontDesc onlyThickness = ReadFont("underlineformats = { thickness = 2 }");
    EXPECT_EQ(onlyThickness.defaultUnderlineThickness, 2u);
    EXPECT_FLOAT_EQ(onlyThickness.defaultUnderlineOffset, 0.1f);
    EXPECT_TRUE(onlyThickness.thicknessRanges.IsEmpty());
    EXPECT_TRUE(onlyThickness.offsetRanges.IsEmpty());

    // ReadFont expects a single font and looks at the first, so the one read above has to go.
    factory = CAssetFactoryFont();
    const SFontDesc ranges = ReadFont(R"(underlineformats = {
	default = { thickness = 3 offset = 0.25 }
	underlineformat = { fontsize_range_start = 10 fontsize_range_end = 20 thickness = 2 }
	underlineformat = { fontsize_range_start = 20 fontsize_range_end = 30 offset = 0.5 }
	underlineformat = { fontsize_range_start = 30 fontsize_range_end = 40 thickness = 4 offset = 0.75 }
	underlineformat = { fontsize_range_start = 40 thickness = 9 offset = 0.9 }
	underlineformat = { fontsize_range_end = 50 thickness = 9 }
})");
    EXPECT_EQ(ranges.defaultUnderlineThickness, 3u);
    EXPECT_FLOAT_EQ(ranges.defaultUnderlineOffset, 0.25f);
    // A range needs both ends. The last two formats lack one and are dropped without an error, so
    // 9 and 0.9 appear nowhere.
    ASSERT_EQ(ranges.thicknessRanges.GetSize(), 2);
    EXPECT_EQ(ranges.thicknessRanges[0].first, 10u);
    EXPECT_EQ(ranges.thicknessRanges[0].end, 20u);
    EXPECT_EQ(ranges.thicknessRanges[0].thickness, 2u);
    EXPECT_EQ(ranges.thicknessRanges[1].first, 30u);
    EXPECT_EQ(ranges.thicknessRanges[1].thickness, 4u);
    // Thickness and offset go into separate lists, and a format adds just to those it has a value
    // for. The one from 30 to 40 sets both and so appears in each.
    ASSERT_EQ(ranges.offsetRanges.GetSize(), 2);
    EXPECT_EQ(ranges.offsetRanges[0].first, 20u);
    EXPECT_EQ(ranges.offsetRanges[0].end, 30u);
    EXPECT_FLOAT_EQ(ranges.offsetRanges[0].factor, 0.5f);
    EXPECT_EQ(ranges.offsetRanges[1].first, 30u);
    EXPECT_FLOAT_EQ(ranges.offsetRanges[1].factor, 0.75f);
    EXPECT_EQ(log.Count(kErrorChannel, ""), 0);
}

TEST_F(FontDescriptionTest, BadStatementsAreReportedAndReadingGoesOn)
{
    Read(R"(
colour = { 1 2 3 }
font = {
	name = "f"
	size = 12
	underlineformats = { thickness = thick offset = 0.3 }
	fontstyle = { fontfiles = "sans" weight = 2 style = "bold" }
}
fontfiles = { name = "sans" always_load = perhaps group = { languages = { "l_english" } } }
)");
    // These are colour, size and weight. The block after colour is skipped as a whole, so its
    // numbers add no messages.
    EXPECT_EQ(log.Count(kErrorChannel, "Unexpected token"), 3);
    // The thickness "thick" and the always_load "perhaps".
    EXPECT_EQ(log.Count(kErrorChannel, "Malformed token"), 2);
    ASSERT_EQ(factory.fonts.GetSize(), 1);
    const SFontDesc& desc = factory.fonts[0].desc;
    EXPECT_EQ(desc.name, "f");
    // The malformed thickness leaves the default of 1, while the offset after it in the same block
    // is still read.
    EXPECT_EQ(desc.defaultUnderlineThickness, 1u);
    EXPECT_FLOAT_EQ(desc.defaultUnderlineOffset, 0.3f);
    ASSERT_EQ(desc.styles.GetSize(), 1);
    // Bold is read even though the unexpected weight stands before it.
    EXPECT_EQ(desc.styles[0].styleId, 3u);
    ASSERT_EQ(factory.fontFiles.GetSize(), 1);
    EXPECT_FALSE(factory.fontFiles[0].alwaysLoad);
    // The group after the malformed always_load is still taken.
    EXPECT_EQ(MakeFontFilesDesc(factory.fontFiles[0]).languages.GetSize(), 1);
}

TEST_F(FontDescriptionTest, AMissingFileAddsNothing)
{
    ReadFontDescriptionFile(factory, "fonts/absent.font");
    EXPECT_TRUE(factory.fonts.IsEmpty());
    EXPECT_TRUE(factory.fontFiles.IsEmpty());
}

TEST_F(FontDescriptionTest, ShippedFontDescriptionRegistersDejaVuSans)
{
    // Uses the game's own folder in place of a text written by the test, so this fails when the
    // shipped description or its font files stop matching.
    MountVfsDirectory(BuildPath("/game"));
    FontContextFONT* context = CreateFontContext("l_english");
    ASSERT_NE(context, nullptr);
    LoadFonts(context, false);

    for (const char* name : {"dejavu_sans", "dejavu_sans_bold"})
    {
        SFontFiles* files = FindFontFiles(context, name);
        ASSERT_NE(files, nullptr) << name;
        ASSERT_EQ(files->languages.GetSize(), 1) << name;
        EXPECT_EQ(files->languages[0].language, "l_english");
        // The lookup counts as a use of the files, so the test gives its reference back before the
        // context is destroyed.
        --files->referenceCount;
    }
    SFont* font = FindFont(context, "default");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->defaultUnderlineThickness, 1);
    EXPECT_FLOAT_EQ(font->defaultUnderlineOffset, 0.1f);
    ASSERT_EQ(font->styles.GetSize(), 2);
    EXPECT_EQ(font->styles[0]->styleId, 0u);
    // The same value that "bold" yields in the style test; it is passed below to ask for the bold
    // face.
    EXPECT_EQ(font->styles[1]->styleId, 3u);
    // The faces load: the file names of the description reach real font files.
    EXPECT_NE(AcquireFontSize(font, 16, 0), nullptr);
    EXPECT_NE(AcquireFontSize(font, 16, 3), nullptr);
    EXPECT_EQ(log.Count(kErrorChannel, ""), 0);
    DestroyFontContext(context);
}

TEST_F(FontDescriptionTest, ReloadReplacesTheFontsAndTellsTheListenersInOrder)
{
    user.Write("fonts/a.font", "fontfiles = { name = \"sans\" group = { languages = { \"l_english\" } } }\n"
                               "font = { name = \"f\" underlineformats = { thickness = 2 } }");
    FontContextFONT* context = CreateFontContext("l_english");
    ASSERT_NE(context, nullptr);
    // The listeners write here through a reference, so the list has to outlive the last LoadFonts
    // call.
    std::vector<int> calls;
    AddFontLanguageListener(context, 1, [&] { calls.push_back(1); });
    AddFontLanguageListener(context, 2, [&] { calls.push_back(2); });

    LoadFonts(context, true);
    ASSERT_NE(FindFont(context, "f"), nullptr);
    EXPECT_EQ(FindFont(context, "f")->defaultUnderlineThickness, 2);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // A reload lists the folder afresh, sub-folders included.
    user.Write("fonts/a.font", "font = { name = \"f\" underlineformats = { thickness = 4 } }");
    user.Write("fonts/sub/b.font", "font = { name = \"g\" underlineformats = { thickness = 5 } }");
    LoadFonts(context, true);
    // The font is looked up again and no pointer from before is used, as the reload replaces the
    // fonts. A 2 here would mean that the old entry had survived.
    EXPECT_EQ(FindFont(context, "f")->defaultUnderlineThickness, 4);
    ASSERT_NE(FindFont(context, "g"), nullptr);
    EXPECT_EQ(FindFont(context, "g")->defaultUnderlineThickness, 5);
    // Both listeners are told once per load, and in the same order each time.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    DestroyFontContext(context);
}

TEST_F(FontDescriptionTest, WithoutAContextNothingIsRegistered)
{
    user.Write("fonts/a.font", "font = { name = \"f\" }");
    // A null context must lead to a logged error, not to a crash, even though a description is
    // there to be read.
    LoadFonts(nullptr, true);
    EXPECT_TRUE(log.Contains(kErrorChannel, "No font context"));
}
