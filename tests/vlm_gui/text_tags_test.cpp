/*
 * Checks the text formatter's markup handling from raw code points to placed icons. The scanner
 * cuts text into tokens, tag bodies are parsed into formatting entries and tag strings, and
 * applying a token pushes onto or pops from a formatting stack that carries the current font,
 * colour, underline and strings. Named formats, overrides and icon variants are registered first
 * and looked up by name afterwards. Most expectations are exact numbers, so rounding, truncation
 * and reference counts are part of what is pinned down. Bad markup is judged by the messages it
 * leaves on the text error channel as well as by what is still parsed.
 */
#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
using STextFormatting = CVlmTextFormatter::STextFormatting;
using SFormattingStack = CVlmTextFormatter::SFormattingStack;
using SFormattingToken = CVlmTextFormatter::SFormattingToken;

// The styleId that the sans font's style must report once a bold tag is applied.
constexpr uint32_t kBoldStyle = 3;

// Adds shortcuts for parsing one tag body, running a whole marked-up string through the stack, and
// reading back errors. The fonts, formatter, icon effect and log come from the base fixture and
// are set up anew for each test.
class TextTagTest : public TextTest
{
protected:
    // What one tag body yields. Entries change the look, while tags are strings such as
    // "tooltip,Key_Name" that are only carried along, so the two are counted separately.
    struct SParsed
    {
        std::vector<STextFormatting> entries;
        std::vector<CString> tags;
    };

    // Parses a bare body, without the opener in front or the blank behind, so it bypasses the
    // scanner and the stack. Semicolons separate the items of a body.
    SParsed Parse(const std::string& body, const CVlmTextFormatOverrides& overrides = {})
    {
        const std::vector<uint32_t> text = Markup(body);
        CVlmArray<STextFormatting> entries;
        CVlmArray<CString> tags;
        // Markup appends a NUL, which the end pointer leaves out: "bold" gives five code points
        // and an end at index 4.
        formatter->ParseFormattingTag(text.data(), text.data() + text.size() - 1, entries, tags, overrides);
        return {std::vector<STextFormatting>(entries.begin(), entries.end()),
                std::vector<CString>(tags.begin(), tags.end())};
    }

    // Applies every tag and closer of the text to the state, in order.
    void Apply(const std::string& markup, SFormattingStack& state,
               const CVlmTextFormatOverrides& overrides = {}, float scale = 1.0f)
    {
        // The tokens point into this buffer, so it has to outlive the loop that scans and applies
        // them.
        const std::vector<uint32_t> text = Markup(markup);
        const uint32_t* position = text.data();
        const uint32_t* end = text.data() + text.size() - 1;
        while (position < end)
        {
            SFormattingToken token;
            CVlmTextFormatter::GetNextFormattingToken(position, end, token);
            // Plain text, icons and line breaks do not touch the stack and are stepped over.
            if (token.kind == CVlmTextFormatter::TOKEN_OPEN_TAG ||
                token.kind == CVlmTextFormatter::TOKEN_CLOSE_TAG)
                formatter->ApplyFormattingTag(scale, token, state, overrides);
            // Scanning resumes where the token says, which is past the blank or "!" that ended the
            // markup. The loop ends only because each token moves this forward.
            position = token.next;
        }
    }

    // Gives the messages of the text error channel in the order they were logged, since the test
    // began. The log is not emptied between checks, so a later check must count from what was
    // there before.
    std::vector<CLogCapture::SMessage> Errors() const
    {
        std::vector<CLogCapture::SMessage> errors;
        for (const CLogCapture::SMessage& message : log.GetMessages())
            if (message.channel == kTextErrorChannel)
                errors.push_back(message);
        return errors;
    }

    // A 64 x 32 texture cached under the path, as a loaded icon texture would be.
    CVlmPtr<CGfxTexture> IconTexture(const char* path)
    {
        // No pixel data is passed: the tests need only the size, from which icon sizes are
        // derived, and the identity of the texture.
        SGfxPixelBufferProperties properties(64, 32, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource);
        return CGfxMasterContext::Get()->CreateTexture(properties, nullptr, 0, SGfxTextureView(), path);
    }
};

TEST_F(TextTagTest, ScannerSplitsTextAtEachKindOfMarkup)
{
    // Expected positions are code point indices from the start of the text. The plain text ends at
    // textEnd, the markup's content lies between bodyBegin and bodyEnd, and next is where the
    // following scan starts.
    struct Case
    {
        const char* text;
        int kind;
        int textEnd;
        int next;
        int bodyBegin;
        int bodyEnd;
    };
    // In "ab^bold cd" the opener is at 2, the body covers 3 to 7 and the blank at 7 is swallowed,
    // so next is 8. A closer keeps its "!" as the body. Tokens without markup content have an
    // empty body placed at next. An icon without its "!" runs to the end of the text, like a tag
    // without its blank.
    const Case cases[] = {
        {"plain", CVlmTextFormatter::TOKEN_TEXT, 5, 5, 5, 5},
        {"ab^bold cd", CVlmTextFormatter::TOKEN_OPEN_TAG, 2, 8, 3, 7},
        {"ab^!cd", CVlmTextFormatter::TOKEN_CLOSE_TAG, 2, 4, 3, 4},
        // A "!" later in the body is an ordinary character; without a blank the body runs to the end.
        {"^a!b", CVlmTextFormatter::TOKEN_OPEN_TAG, 0, 4, 1, 4},
        {"x@coin!y", CVlmTextFormatter::TOKEN_ICON, 1, 7, 2, 6},
        {"x@coin", CVlmTextFormatter::TOKEN_ICON, 1, 6, 2, 6},
        {"a\nb", CVlmTextFormatter::TOKEN_LINE_BREAK, 1, 2, 2, 2},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> text = Markup(c.text);
        SFormattingToken token;
        EXPECT_TRUE(
            CVlmTextFormatter::GetNextFormattingToken(text.data(), text.data() + text.size() - 1, token));
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.textEnd - text.data(), c.textEnd) << c.text;
        EXPECT_EQ(token.next - text.data(), c.next) << c.text;
        EXPECT_EQ(token.bodyBegin - text.data(), c.bodyBegin) << c.text;
        EXPECT_EQ(token.bodyEnd - text.data(), c.bodyEnd) << c.text;
    }

    // A NUL ends the text wherever it stands.
    const uint32_t withNul[] = {'a', 0, 'b', 0};
    SFormattingToken token;
    // The range runs on past the 'b', yet the token stops at the NUL at index 1 and next stays on
    // it instead of stepping over.
    CVlmTextFormatter::GetNextFormattingToken(withNul, withNul + 3, token);
    EXPECT_EQ(token.kind, CVlmTextFormatter::TOKEN_TEXT);
    EXPECT_EQ(token.next, withNul + 1);
}

TEST_F(TextTagTest, TagValuesParseAsTheirKeysSay)
{
    // A count of 0 means the item adds no entry, and kind and value are then ignored. Otherwise
    // value is the size in pixels or the colour packed with alpha in the top byte, then red, green
    // and blue.
    struct Case
    {
        const char* body;
        int count;
        int kind;
        uint32_t value;
    };
    // A size takes its leading digits and must be positive. Colours need braces and three or four
    // numbers, and alpha is full when left out. Channels are multiplied by 255 and cut, not
    // rounded or clamped: 0.5 gives 127.5 and so 7F, while 2 gives 510, or 1FE in hex, of which
    // the low byte FE remains.
    const Case cases[] = {
        {"size:12px", 1, CVlmTextFormatter::FORMAT_SIZE, 12},
        {"size:0", 0, 0, 0},
        {"size:-3", 0, 0, 0},
        {"size:abc", 0, 0, 0},
        {"color:{1,0,0}", 1, CVlmTextFormatter::FORMAT_COLOR, 0xFFFF0000u},
        {"color:{0.5,0.5,0.5}", 1, CVlmTextFormatter::FORMAT_COLOR, 0xFF7F7F7Fu},
        {"color:{2,0,0}", 1, CVlmTextFormatter::FORMAT_COLOR, 0xFFFE0000u},
        {"color:{1,0,0,0.5}", 1, CVlmTextFormatter::FORMAT_COLOR, 0x7FFF0000u},
        {"color:{1,0}", 0, 0, 0},
        {"color:1,0,0", 0, 0, 0},
        {"color:{1,0,0", 0, 0, 0},
        {"glow_color:{0,0,1}", 1, CVlmTextFormatter::FORMAT_GLOW_COLOR, 0xFF0000FFu},
        {"font:nowhere", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const SParsed parsed = Parse(c.body);
        ASSERT_EQ(static_cast<int>(parsed.entries.size()), c.count) << c.body;
        // There is no first entry to look at, so the checks below would read past the end of an
        // empty vector.
        if (c.count == 0)
            continue;
        EXPECT_EQ(parsed.entries[0].kind, c.kind) << c.body;
        if (c.kind == CVlmTextFormatter::FORMAT_SIZE)
            EXPECT_EQ(static_cast<uint32_t>(parsed.entries[0].size), c.value) << c.body;
        else
            EXPECT_EQ(parsed.entries[0].color, c.value) << c.body;
    }
    // None of the values that add nothing is reported.
    EXPECT_TRUE(Errors().empty());

    // Offsets stay fractional and may be negative, but need both numbers: a single one adds no
    // entry.
    const SParsed offset = Parse("glow_offset:{2.5,-1}");
    ASSERT_EQ(offset.entries.size(), 1u);
    EXPECT_EQ(offset.entries[0].offset[0], 2.5f);
    EXPECT_EQ(offset.entries[0].offset[1], -1.0f);
    EXPECT_TRUE(Parse("glow_offset:{1}").entries.empty());

    // The name is resolved to the font itself while parsing, which is why an unknown font name can
    // add nothing.
    const SParsed font = Parse("font:mono");
    ASSERT_EQ(font.entries.size(), 1u);
    EXPECT_EQ(font.entries[0].font, FindFont(fonts, "mono"));
}

TEST_F(TextTagTest, KeysFoldToLowerCaseAndValuesKeepTheirs)
{
    // Four items give only three entries because the tooltip goes to the tag strings.
    const SParsed upper = Parse("Bold;SIZE:24;Color:{1,0,0};TOOLTIP:Key_Name");
    const SParsed lower = Parse("bold;size:24;color:{1,0,0};tooltip:Key_Name");
    ASSERT_EQ(upper.entries.size(), 3u);
    ASSERT_EQ(lower.entries.size(), 3u);
    for (size_t i = 0; i < upper.entries.size(); ++i)
    {
        EXPECT_EQ(upper.entries[i].kind, lower.entries[i].kind);
        EXPECT_EQ(upper.entries[i].color, lower.entries[i].color);
    }
    // The key is folded before it is joined to its value with a comma, and the value keeps its
    // capitals because it may be a case-sensitive name.
    EXPECT_EQ(upper.tags, std::vector<CString>{"tooltip,Key_Name"});
    // The "tag" key is the exception to the joined form: its value is stored alone.
    EXPECT_EQ(Parse("tag:Link;onclick:Open").tags, (std::vector<CString>{"Link", "onclick,Open"}));
}

TEST_F(TextTagTest, MalformedItemsAreLoggedInOrderAndTheRestIsStillRead)
{
    // The second colon makes the item malformed. The key 'a' is still looked up and found unknown,
    // then the remainder is read as an item with an empty key, giving three messages.
    Parse("a:b:c");
    std::vector<CLogCapture::SMessage> errors = Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].text.find("Malformed formatting tag 'a':"), CString::npos);
    EXPECT_NE(errors[1].text.find("Unknown formatting tag 'a'"), CString::npos);
    EXPECT_NE(errors[2].text.find("Unknown formatting tag ''"), CString::npos);

    // The three messages above are still in the log, so the new ones are expected at indices 3 and
    // 4.
    const int before = static_cast<int>(Errors().size());
    // A known key is applied in spite of the extra colon, so red comes through and only the
    // malformed item and the empty key are reported.
    const SParsed colour = Parse("color:{1,0,0}:x");
    ASSERT_EQ(colour.entries.size(), 1u);
    EXPECT_EQ(colour.entries[0].color, 0xFFFF0000u);
    errors = Errors();
    ASSERT_EQ(static_cast<int>(errors.size()), before + 2);
    EXPECT_NE(errors[before].text.find("Malformed formatting tag 'color':"), CString::npos);
    EXPECT_NE(errors[before + 1].text.find("Unknown formatting tag ''"), CString::npos);
}

TEST_F(TextTagTest, OverridesReplaceKeysIncludingBuiltInOnes)
{
    CVlmTextFormatOverrides overrides;
    // An override maps one key to another. It is consulted before the built-in meaning, so "color"
    // becomes an underline and its braces no longer matter.
    overrides.Insert("bold", "extrabold");
    overrides.Insert("color", "underline");
    const SParsed parsed = Parse("bold;color:{1,0,0}", overrides);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].kind, CVlmTextFormatter::FORMAT_EXTRABOLD);
    EXPECT_EQ(parsed.entries[1].kind, CVlmTextFormatter::FORMAT_UNDERLINE);
}

TEST_F(TextTagTest, NamedFormatsCopyWhatTheyUseAtRegistration)
{
    const uint32_t generation = formatter->GetGeneration();
    formatter->RegisterTextFormat("Title", "bold;size:30;tooltip:T");
    // The generation moves by exactly one for a registration, which lets a holder of formatted
    // results notice that formats have changed.
    EXPECT_EQ(formatter->GetGeneration(), generation + 1);
    // Built-in keys share the table of named formats, so this replaces bold with a warning instead
    // of being refused. "Title" was registered earlier and must still hold the original bold entry
    // below.
    formatter->RegisterTextFormat("bold", "color:{1,0,0}");
    EXPECT_TRUE(log.Contains(kTextErrorChannel,
                             "Format 'bold' already registered, will overwrite with 'color:{1,0,0}'"));

    // Format names fold case like other keys: registered as "Title", found as "title", used as
    // "TITLE".
    const CVlmTextFormatter::SNamedFormat* title = formatter->FindTextFormat("title");
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->entries.GetSize(), 2);
    EXPECT_EQ(title->entries[0].kind, CVlmTextFormatter::FORMAT_BOLD);
    EXPECT_EQ(title->entries[1].size, 30);
    EXPECT_EQ(title->tags.GetSize(), 1);
    EXPECT_EQ(Parse("TITLE").entries.size(), 2u);

    formatter->RemoveTextFormat("TITLE");
    EXPECT_EQ(formatter->FindTextFormat("title"), nullptr);
    // Removing a name that is no longer there must leave the generation alone, as nothing changed.
    const uint32_t removed = formatter->GetGeneration();
    formatter->RemoveTextFormat("title");
    EXPECT_EQ(formatter->GetGeneration(), removed);

    // The byte FF can never occur in UTF-8, so the conversion fails and nothing is registered
    // under the name.
    formatter->RegisterTextFormat("broken", "\xff");
    EXPECT_TRUE(log.Contains(kTextErrorChannel, "Failed converting string"));
    EXPECT_EQ(formatter->FindTextFormat("broken"), nullptr);
}

TEST_F(TextTagTest, TagsChangeTheStateAndClosersRestoreIt)
{
    SFontSize* base = Font("sans", 14);
    ASSERT_NE(base, nullptr);
    // The state starts from the caller's font and colour, which are what the closers must lead
    // back to.
    SFormattingStack state(base, 0xFFFFFFFFu);

    Apply("^bold ", state);
    ASSERT_NE(state.font, base);
    EXPECT_EQ(state.font->style->styleId, kBoldStyle);
    EXPECT_EQ(state.font->size, 14);
    SFontSize* bold = state.font;
    // Taken while the bold tag is open, so that closing it can be shown to release exactly one
    // use.
    const int32_t boldUses = bold->referenceCount;

    // The scale applies to sizes named in tags: 20 x 1.5 = 30. The three items sit in one tag and
    // push one level, which with bold makes two.
    Apply("^size:20;color:{1,0,0};tooltip:K ", state, {}, 1.5f);
    EXPECT_EQ(state.font->size, 30);
    EXPECT_EQ(state.font->style->styleId, kBoldStyle);
    EXPECT_EQ(state.color, 0xFFFF0000u);
    EXPECT_EQ(state.stack.GetSize(), 2);

    // A tag that adds nothing pushes nothing: its closer ends the tag around it.
    Apply("^nonsense ", state);
    EXPECT_TRUE(log.Contains(kTextErrorChannel, "Unknown formatting tag 'nonsense'"));
    EXPECT_EQ(state.stack.GetSize(), 2);
    // This one closer undoes size, colour and tooltip together, although the unknown tag was the
    // last one written.
    Apply("^!", state);
    EXPECT_EQ(state.font, bold);
    EXPECT_EQ(state.color, 0xFFFFFFFFu);
    EXPECT_EQ(state.tags.GetSize(), 0);

    // Only bold is still open. The first closer ends it and the two extra ones find an empty stack
    // and must do nothing.
    Apply("^!^!^!", state);
    EXPECT_EQ(state.font, base);
    EXPECT_EQ(state.stack.GetSize(), 0);
    // The formatter gives back only what it acquired; the base handle is the caller's.
    EXPECT_EQ(bold->referenceCount, boldUses - 1);
}

TEST_F(TextTagTest, NestedTagStringsKeepTheOuterOnesFirst)
{
    SFormattingStack state(Font("sans", 14), 0xFFFFFFFFu);
    Apply("^tooltip:Outer ^tag:inner ", state);
    ASSERT_EQ(state.tags.GetSize(), 2);
    EXPECT_EQ(state.tags[0], "tooltip,Outer");
    EXPECT_EQ(state.tags[1], "inner");
    // A closer drops just the strings its own tag added, leaving those of the enclosing tag.
    Apply("^!", state);
    ASSERT_EQ(state.tags.GetSize(), 1);
    EXPECT_EQ(state.tags[0], "tooltip,Outer");
}

TEST_F(TextTagTest, StylesTheFontLacksLeaveTheFontAsItWas)
{
    SFontSize* base = Font("sans", 14);
    SFormattingStack state(base, 0xFFFFFFFFu);
    // Sans has no italic, so the font handle stays the same, but the colour in the same tag is
    // still applied.
    Apply("^italic;color:{0,1,0} ", state);
    EXPECT_EQ(state.font, base);
    EXPECT_EQ(state.color, 0xFF00FF00u);

    // A font tag keeps the size and style it replaces.
    Apply("^font:mono ", state);
    ASSERT_NE(state.font, base);
    EXPECT_EQ(state.font->style->font, FindFont(fonts, "mono"));
    EXPECT_EQ(state.font->size, 14);
    // Mono has no bold: the font stays mono regular.
    SFontSize* mono = state.font;
    // Compared by pointer: a failed style change must keep the very same handle and not fall back
    // to another font.
    Apply("^bold ", state);
    EXPECT_EQ(state.font, mono);
}

TEST_F(TextTagTest, UnderlineFollowsASizeTagThatComesAfterIt)
{
    SFormattingStack state(Font("sans", 14), 0xFFFFFFFFu);
    // At 14 pixels the underline is one pixel thick and one below the baseline.
    Apply("^underline ", state);
    EXPECT_EQ(state.underlineThickness, 1);
    EXPECT_EQ(state.underlineOffset, 1);
    // The fixture font's underline is 3 thick from 20 pixels on, 0.2 of the size below the baseline.
    Apply("^size:24 ", state);
    EXPECT_EQ(state.underlineThickness, 3);
    EXPECT_EQ(state.underlineOffset, 5);
    Apply("^!^!", state);
    // A thickness of -1 marks that no underline is open.
    EXPECT_EQ(state.underlineThickness, -1);
}

TEST_F(TextTagTest, IconVariantsScaleToTheFontSize)
{
    // Must exist before the icon is registered, because registration looks the texture up by its
    // path.
    CVlmPtr<CGfxTexture> texture = IconTexture("gfx/icons/coin.dds");
    CVlmTextFormatter::STextIconSize small;
    small.fontSize = 16;
    small.size[0] = small.size[1] = 16;
    small.offset[1] = -2;
    CVlmTextFormatter::STextIconSize large;
    large.fontSize = 32;
    large.size[0] = large.size[1] = 32;
    large.offset[0] = 2;
    large.offset[1] = -4;
    // Registered large first on purpose: variants of one icon are added up and kept in ascending
    // font size, so the 16 pixel one must come out at index 0.
    formatter->RegisterTextIcon("coin", "gfx/icons/coin.dds", large);
    formatter->RegisterTextIcon("coin", "gfx/icons/coin.dds", small);
    const CVlmTextFormatter::CTextIconSizes* sizes = formatter->FindTextIcon("coin");
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->GetSize(), 2);
    EXPECT_EQ((*sizes)[0].fontSize, 16);
    EXPECT_EQ((*sizes)[0].texture.Get(), texture.Get());

    // The variant taken is the smallest one not below the font size, or the largest if all are
    // smaller. Thus 20 takes the 32 variant and shrinks it by 20 / 32 = 0.625, 40 enlarges the
    // same one by 1.25, and 8 halves the 16 one.
    struct Case
    {
        int fontSize;
        int variant;
        int size;
        int offsetX;
        int offsetY;
    };
    // Rounded half away from zero: 32 x 0.625 = 20, 2 x 1.25 = 2.5 gives 3, -4 x 0.625 gives -3.
    const Case cases[] = {{20, 32, 20, 1, -3}, {40, 32, 40, 3, -5}, {8, 16, 8, 0, -1}, {16, 16, 16, 0, -2}};
    const std::vector<uint32_t> name = Markup("coin");
    for (const Case& c : cases)
    {
        int32_t offset[2];
        int32_t size[2];
        const CVlmTextFormatter::STextIconSize* variant =
            formatter->FindTextIconSize(name.data(), name.data() + 4, c.fontSize, offset, size);
        ASSERT_NE(variant, nullptr) << c.fontSize;
        EXPECT_EQ(variant->fontSize, c.variant) << c.fontSize;
        EXPECT_EQ(size[0], c.size) << c.fontSize;
        EXPECT_EQ(size[1], c.size) << c.fontSize;
        EXPECT_EQ(offset[0], c.offsetX) << c.fontSize;
        EXPECT_EQ(offset[1], c.offsetY) << c.fontSize;
    }
    // Icon names keep their case.
    const std::vector<uint32_t> upper = Markup("Coin");
    int32_t offset[2];
    int32_t size[2];
    EXPECT_EQ(formatter->FindTextIconSize(upper.data(), upper.data() + 4, 20, offset, size), nullptr);
}

TEST_F(TextTagTest, IconBlocksTakeTheirSizeFromTheTextureAndReplaceTheIcon)
{
    CVlmPtr<CGfxTexture> texture = IconTexture("gfx/icons/gem.dds");
    SVlmTextIconBlock block;
    block.icon = "gem";
    SVlmTextIconSizeEntry half;
    half.texture = "gfx/icons/gem.dds";
    // The variant gives no size, so it is derived from the part of the texture it shows: 64 x 0.5
    // = 32 wide and the full 32 high.
    half.uv[2] = 0.5f;
    block.sizes.Add(half);
    formatter->RegisterTextIconBlock(block);

    const CVlmTextFormatter::CTextIconSizes* sizes = formatter->FindTextIcon("gem");
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->GetSize(), 1);
    EXPECT_EQ((*sizes)[0].size[0], 32);
    EXPECT_EQ((*sizes)[0].size[1], 32);
    EXPECT_EQ((*sizes)[0].texRect[2], 0.5f);

    // Without a font size the variant is drawn at its own size, whatever the font's.
    const std::vector<uint32_t> name = Markup("gem");
    int32_t offset[2];
    int32_t size[2];
    ASSERT_NE(formatter->FindTextIconSize(name.data(), name.data() + 3, 14, offset, size), nullptr);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(size[1], 32);

    // Read again, the block's variants replace the old ones.
    block.sizes[0].fontSize = 20;
    // A size given explicitly takes precedence over the one derived from the texture.
    block.sizes[0].size[0] = block.sizes[0].size[1] = 10;
    const uint32_t generation = formatter->GetGeneration();
    // Unlike single registrations, which add variants, a block replaces the whole set, so the
    // count stays at one.
    formatter->RegisterTextIconBlock(block);
    EXPECT_GT(formatter->GetGeneration(), generation);
    sizes = formatter->FindTextIcon("gem");
    ASSERT_EQ(sizes->GetSize(), 1);
    EXPECT_EQ((*sizes)[0].fontSize, 20);

    // A texture that is not there leaves the variant without texture at the size it was given.
    CVlmTextFormatter::STextIconSize missing;
    // With no texture to measure, this size is the only source for the icon's dimensions.
    missing.size[0] = missing.size[1] = 12;
    formatter->RegisterTextIcon("ghost", "gfx/icons/ghost.dds", missing);
    EXPECT_TRUE(log.Contains(kTextErrorChannel, "Could not find texture 'gfx/icons/ghost.dds'"));
    ASSERT_NE(formatter->FindTextIcon("ghost"), nullptr);
    EXPECT_FALSE((*formatter->FindTextIcon("ghost"))[0].texture);
    formatter->RegisterTextIcon("empty", "", missing);
    EXPECT_EQ(formatter->FindTextIcon("empty"), nullptr);
}

TEST_F(TextTagTest, PlacedIconsStandOnTheBaselineAndMoveThePen)
{
    CVlmPtr<CGfxTexture> texture = IconTexture("gfx/icons/coin.dds");
    CVlmTextFormatter::STextIconSize variant;
    // The same size as the font used below, so the variant is placed unscaled and the numbers can
    // be followed directly.
    variant.fontSize = 14;
    variant.size[0] = 12;
    variant.size[1] = 10;
    variant.offset[0] = 1;
    variant.offset[1] = -3;
    formatter->RegisterTextIcon("coin", "gfx/icons/coin.dds", variant);

    const std::vector<uint32_t> text = Markup("@coin!");
    SFormattingToken token;
    CVlmTextFormatter::GetNextFormattingToken(text.data(), text.data() + text.size() - 1, token);
    SVlmTextRenderData record;
    SVlmTextLineMetrics metrics;
    // From this pen the icon starts at x = 5 + 1 = 6. Its bottom is the baseline moved by the
    // offset, 20 - 3 = 17, and its top is 17 - 10 = 7.
    int32_t pen[2] = {5, 20};
    ASSERT_TRUE(formatter->PlaceTextIcon(Font("sans", 14), record, token, pen, &metrics));
    EXPECT_EQ(record.rect.x, 6.0f);
    EXPECT_EQ(record.rect.y, 7.0f);
    EXPECT_EQ(record.rect.width, 12.0f);
    EXPECT_EQ(record.rect.height, 10.0f);
    EXPECT_EQ(record.color, 0xFFFFFFFFu);
    EXPECT_EQ(record.texture.Get(), texture.Get());
    EXPECT_EQ(record.effect.Get(), iconEffect.Get());
    // The pen advances by offset and width, 5 + 1 + 12 = 18.
    EXPECT_EQ(pen[0], 18);
    EXPECT_EQ(metrics.height, 10);
    // The ascender reaches from the baseline to the icon's top, 10 + 3 = 13, whereas the height is
    // that of the icon alone. Nothing hangs below the baseline, so the descender is 0.
    EXPECT_EQ(metrics.ascender, 13);
    EXPECT_EQ(metrics.descender, 0);

    const std::vector<uint32_t> unknown = Markup("@nothing!");
    CVlmTextFormatter::GetNextFormattingToken(unknown.data(), unknown.data() + unknown.size() - 1, token);
    // An unregistered name is refused and leaves the pen where the first icon put it.
    EXPECT_FALSE(formatter->PlaceTextIcon(Font("sans", 14), record, token, pen, nullptr));
    EXPECT_EQ(pen[0], 18);
}

// Needs no fonts or graphics system, so it runs without the fixture.
TEST(TextColorTest, ChannelsTruncateAndKeepTheirLowBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        CColor color;
        uint32_t packed;
    };
    // Out-of-range channels keep the low byte of the truncated product: 1.5 x 255 = 382.5 gives
    // 382, or 17E, and so 7E, while -0.01 gives -2 and so FE. NaN and values as large as 1e30 in
    // either direction come out as 0, not as a clamped 255.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xFFFF0000u},   {{0.5f, 0.5f, 0.5f, 1.0f}, 0xFF7F7F7Fu},
        {{1.5f, 0.0f, 0.0f, 0.0f}, 0x007E0000u},   {{nan, 1.0f, 1e30f, -1e30f}, 0x0000FF00u},
        {{-0.01f, 0.0f, 0.0f, 1.0f}, 0xFFFE0000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackTextColor(c.color), c.packed) << c.color.r << " " << c.color.a;
}
} // namespace
