// CVlmTextFormatter: the named formats and text icons of the GUI files, the formatting markup of
// GUI text (tags, closers, icons, line breaks) with its formatting state, and the two passes that
// turn a marked-up text into glyph, glow, line, character and tag-range records.
//
// One formatter per GUI drawer. The drawer makes its CVlmFontAtlas first, then the formatter with
// that atlas and the font context, sets the four effects once the GUI shader is loaded, and at the
// start of each frame takes GetTextGenerationStamp of both as its text generation stamp. It deletes
// the formatter before the atlas. The `textformatting` and `texticon` blocks of every GUI file are
// handed over through RegisterTextFormattingBlock and RegisterTextIconBlock.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/text/vlm_text_records.h"

#include <cstdint>

class CVlmFontAtlas;
struct FontContextFONT;
struct SFont;
struct SFontSize;

// Markup code points.
constexpr uint32_t kTextTagOpener = 0x15;
constexpr uint32_t kTextIconOpener = 0x16;
constexpr uint32_t kTextTagCloser = '!';
constexpr uint32_t kTextLineBreak = 0x0A;

// One `format` entry of a `textformatting` block.
struct SVlmTextFormatEntry
{
    CString name;
    CString format;
};

// One `iconsize` entry of a `texticon` block, as written: uv is x0 y0 x1 y1.
struct SVlmTextIconSizeEntry
{
    CString texture;
    int32_t fontSize = 0;
    int32_t size[2] = {-1, -1};
    int32_t offset[2] = {0, 0};
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

struct SVlmTextIconBlock
{
    CString icon;
    CVlmArray<SVlmTextIconSizeEntry> sizes;
};

class CVlmTextFormatter
{
public:
    enum ETokenKind : int32_t
    {
        TOKEN_TEXT = 0,
        TOKEN_OPEN_TAG = 1,
        TOKEN_CLOSE_TAG = 2,
        TOKEN_ICON = 3,
        TOKEN_LINE_BREAK = 4,
    };

    // One result of the markup scanner.
    struct SFormattingToken
    {
        int32_t kind = TOKEN_TEXT;
        // End of the plain text before the markup.
        const uint32_t* textEnd = nullptr;
        const uint32_t* next = nullptr;
        // The tag body, the icon name, or the closer's "!".
        const uint32_t* bodyBegin = nullptr;
        const uint32_t* bodyEnd = nullptr;
    };

    enum EFormattingKind : int32_t
    {
        FORMAT_COLOR = 0,
        FORMAT_SEMIBOLD = 1,
        FORMAT_BOLD = 2,
        FORMAT_EXTRABOLD = 3,
        FORMAT_ITALIC = 4,
        FORMAT_SIZE = 5,
        FORMAT_FONT = 6,
        FORMAT_UNDERLINE = 7,
        FORMAT_GLOW_COLOR = 8,
        FORMAT_GLOW_OFFSET = 9,
    };

    struct STextFormatting
    {
        int32_t kind = FORMAT_COLOR;
        union
        {
            uint32_t color;
            // Pixels before the run's scale, greater than 0.
            int32_t size;
            SFont* font;
            float offset[2] = {0.0f, 0.0f};
        };
    };

    struct SNamedFormat
    {
        CVlmArray<STextFormatting> entries;
        CVlmArray<CString> tags;
    };

    // The formatting that every tag saves and every closer restores.
    struct SFormattingHead
    {
        SFontSize* font = nullptr;
        uint32_t color = 0;
        // 0: no glow.
        uint32_t glowColor = 0;
        float glowOffset[2] = {0.0f, 0.0f};
        // 0 or less: not underlined.
        int16_t underlineThickness = -1;
        int16_t underlineOffset = 0;
    };

    // The formatting state of one pass: the head, the saved heads and the active tag strings.
    struct SFormattingStack : SFormattingHead
    {
        struct SElement
        {
            SFormattingHead head;
            int32_t tagCount = 0;
        };

        SFormattingStack(SFontSize* baseFont, uint32_t baseColor)
        {
            font = baseFont;
            color = baseColor;
        }

        CVlmHybridArray<SElement, 16> stack;
        CVlmHybridArray<CString, 16> tags;
    };

    // One size variant of a text icon.
    struct STextIconSize
    {
        CVlmPtr<CGfxTexture> texture;
        // The font pixel size the variant is drawn for.
        int32_t fontSize = 0;
        int32_t size[2] = {-1, -1};
        // From the pen on the baseline.
        int32_t offset[2] = {0, 0};
        // u, v, width, height.
        float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    };

    using CTextIconSizes = CVlmArray<STextIconSize>;

    // What the first pass keeps of one code point, from the atlas.
    struct SMeasuredGlyph
    {
        // Bearing x, minus bearing y, width and height, relative to the pen on the baseline.
        SVlmTextRect box;
        SVlmTextRect texCoords;
        // The box grown by 3 pixels on every side.
        SVlmTextRect quad;
        // Null without picture.
        CVlmPtr<CGfxTexture> texture;
        int32_t advance = 0;
        // Towards the previous code point.
        int32_t kerning = 0;
    };

    // The font context may be null: `font` values are then ignored.
    CVlmTextFormatter(CVlmFontAtlas* atlas, FontContextFONT* fontContext);
    ~CVlmTextFormatter();
    CVlmTextFormatter(const CVlmTextFormatter&) = delete;
    CVlmTextFormatter& operator=(const CVlmTextFormatter&) = delete;

    void SetTextIconEffect(CGfxEffect* effect) { m_textIconEffect = effect; }
    void SetTextEffect(CGfxEffect* effect) { m_textEffect = effect; }
    void SetTextGlowEffect(CGfxEffect* effect) { m_textGlowEffect = effect; }
    void SetTextUnderlineEffect(CGfxEffect* effect) { m_textUnderlineEffect = effect; }
    CGfxEffect* GetTextIconEffect() const { return m_textIconEffect.Get(); }
    CGfxEffect* GetTextEffect() const { return m_textEffect.Get(); }
    CGfxEffect* GetTextGlowEffect() const { return m_textGlowEffect.Get(); }
    CGfxEffect* GetTextUnderlineEffect() const { return m_textUnderlineEffect.Get(); }

    // Registrations run on the GUI thread while no pass runs. Each change raises the generation.
    // Named formats used in the format text are copied in now: later changes do not reach it.
    void RegisterTextFormat(const CString& name, const CString& format);
    void RemoveTextFormat(const CString& name);
    // An empty texture path registers nothing.
    void RegisterTextIcon(const CString& name, const CString& texturePath, const STextIconSize& size);
    // Deletes the icon's variants, if it has any.
    void RemoveTextIcon(const CString& name);
    static void DeleteTextIconSizes(CTextIconSizes* sizes);

    // The `textformatting` block: each format replaces one of its name.
    void RegisterTextFormattingBlock(const CVlmArray<SVlmTextFormatEntry>& formats);
    // The `texticon` block: replaces the icon's variants by the block's.
    void RegisterTextIconBlock(const SVlmTextIconBlock& block);

    const SNamedFormat* FindTextFormat(const CString& name) const;
    const CTextIconSizes* FindTextIcon(const CString& name) const;
    uint32_t GetGeneration() const { return m_generation; }

    // The markup scanner; a NUL code point ends the text wherever it stands. Always true.
    static bool GetNextFormattingToken(const uint32_t* begin, const uint32_t* end, SFormattingToken& token);
    // Appends what the tag body gives, items left to right.
    void ParseFormattingTag(const uint32_t* begin, const uint32_t* end, CVlmArray<STextFormatting>& entries,
                            CVlmArray<CString>& tags, const CVlmTextFormatOverrides& overrides) const;
    void ApplyFormattingTag(float scale, const SFormattingToken& token, SFormattingStack& state,
                            const CVlmTextFormatOverrides& overrides) const;
    // The variant for the icon name at the font size, with its offset and size scaled to it.
    const STextIconSize* FindTextIconSize(const uint32_t* nameBegin, const uint32_t* nameEnd,
                                          int32_t fontSize, int32_t offset[2], int32_t size[2]) const;
    // The icon's glyph record at the pen, which moves past the icon. False for an unknown icon.
    bool PlaceTextIcon(SFontSize* font, SVlmTextRenderData& record, const SFormattingToken& token,
                       int32_t pen[2], SVlmTextLineMetrics* metrics) const;

    // One run over a zero-terminated UTF-32 text. False, writing nothing, when the default format is
    // not valid UTF-8. Runs on the GUI thread or inside the GUI draw job.
    bool FormatText(const uint32_t* text, const SVlmTextFormatParams& params, SVlmTextFormatOutput& output,
                    const CVlmTextFormatOverrides& overrides) const;
    // The same for UTF-8; false, writing nothing, when the text does not convert.
    bool FormatTextUtf8(const CString& text, const SVlmTextFormatParams& params, SVlmTextFormatOutput& output,
                        const CVlmTextFormatOverrides& overrides) const;

private:
    struct SLineData;
    class CLineBuilder;

    void AddTextIconSize(const CString& name, CGfxTexture* texture, uint32_t textureWidth,
                         uint32_t textureHeight, const STextIconSize& size);
    void MeasureText(const uint32_t* begin, const uint32_t* end, const SVlmTextFormatParams& params,
                     CVlmArray<SLineData>& lines, CVlmArray<SMeasuredGlyph>& glyphs, uint8_t& cut) const;
    bool BuildTextRecords(const uint32_t* text, const uint32_t* end, const CVlmArray<SLineData>& lines,
                          const CVlmArray<SMeasuredGlyph>& glyphs, const SVlmTextFormatParams& params,
                          SVlmTextFormatOutput& output, const CVlmTextFormatOverrides& overrides) const;

    CVlmFontAtlas* m_atlas;
    FontContextFONT* m_fontContext;
    uint32_t m_generation = 0;
    CVlmPtr<CGfxEffect> m_textIconEffect;
    CVlmPtr<CGfxEffect> m_textEffect;
    CVlmPtr<CGfxEffect> m_textGlowEffect;
    CVlmPtr<CGfxEffect> m_textUnderlineEffect;
    // Keys lower case.
    CVlmRobinHoodTable<CString, SNamedFormat> m_formats;
    // Keys as written; variants by ascending font size.
    CVlmRobinHoodTable<CString, CTextIconSizes*> m_icons;
    // Every texture loaded for an icon, kept until the formatter goes.
    CVlmArray<CVlmPtr<CGfxTexture>> m_iconTextures;
};

// The drawer's text generation stamp: laid-out texts whose stamp differs are laid out again.
uint32_t GetTextGenerationStamp(const CVlmFontAtlas& atlas, const CVlmTextFormatter& formatter);
