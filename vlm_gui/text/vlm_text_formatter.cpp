/*
 * Turns tags, icons and line breaks in code-point text into formatting state and drawable icon
 * records. GetNextFormattingToken cuts the text into tokens; an opening tag passes through
 * ParseFormattingTag into a list of entries, which ApplyFormattingTag works into the current state
 * after saving the old one on a stack, and a closing tag takes the top of that stack back. Icon
 * tokens go through FindTextIconSize to PlaceTextIcon. Named formats and icons live in two tables,
 * and changes to them move m_generation on, which GetTextGenerationStamp combines with the atlas
 * generation.
 */
#include "vlm_gui/text/vlm_text_formatter.h"

#include "vlm_core/vlm_log.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/text/vlm_text_icon_texture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kInlineEntries = 16;
constexpr int kMaxColorChannels = 4;
constexpr int kVectorComponents = 2;

// Style bits of the font layer: the weight in bits 0 to 3, italic 16.
constexpr uint32_t kStyleSemibold = 2;
constexpr uint32_t kStyleBold = 3;
constexpr uint32_t kStyleExtrabold = 4;
constexpr uint32_t kStyleItalic = 16;

// Format names are stored and looked up in this lowered form, which makes them independent of
// case.
CString Lowered(const CString& text)
{
    CString lowered = text;
    lowered.ToLower();
    return lowered;
}

// Rounded half away from zero, kept within the range of an int.
int32_t RoundToInt(float value)
{
    const float rounded = std::round(value);
    // The comparison is negated so that NaN lands here too and becomes 0, while -2147483648 and
    // anything below it give INT32_MIN.
    if (!(rounded > -2147483648.0f))
        return rounded < 0.0f ? INT32_MIN : 0;
    // The limit is 2147483648 because a float cannot hold INT32_MAX exactly; casting a value this
    // large would be undefined.
    if (rounded >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// The walk shared by colours and vectors: a "{", then numbers read as atof reads them, each behind
// the next ",". With no "," after a number a "}" must follow somewhere. The count read comes back.
int ReadBracedNumbers(const CString& value, float* out, int maxCount)
{
    if (value.empty() || value[0] != '{')
        return 0;
    const char* position = value.c_str() + 1;
    int count = 0;
    for (;;)
    {
        // Text that is not a number reads as 0 and still counts.
        out[count++] = static_cast<float>(std::atof(position));
        const char* comma = std::strchr(position, ',');
        // Numbers beyond maxCount are left unread: "{1,2,3}" with a limit of 2 returns 2.
        if (comma && count < maxCount)
        {
            position = comma + 1;
            continue;
        }
        // This was the last number, so the brace has to close: "{1,2}" returns 2, but "{1,2"
        // returns 0.
        if (!comma && !std::strchr(position, '}'))
            return 0;
        return count;
    }
}

bool ParseFormattingColor(const CString& value, uint32_t& color)
{
    // Channels start at 1, so a colour of three numbers gets a fourth channel of 1. The caller's
    // colour is written only when three or four numbers were read.
    float channels[kMaxColorChannels] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int count = ReadBracedNumbers(value, channels, kMaxColorChannels);
    if (count != 3 && count != 4)
        return false;
    color = PackTextColor({channels[0], channels[1], channels[2], channels[3]});
    return true;
}

bool ParseFormattingVector2(const CString& value, float vector[2])
{
    // Read into a local first, so the caller's vector keeps its values unless both components are
    // there.
    float components[kVectorComponents] = {0.0f, 0.0f};
    if (ReadBracedNumbers(value, components, kVectorComponents) != kVectorComponents)
        return false;
    vector[0] = components[0];
    vector[1] = components[1];
    return true;
}

CString NameFromCodePoints(const uint32_t* begin, const uint32_t* end)
{
    CString name;
    // Keeps the low 7 bits of each code point; ASCII names pass through unchanged.
    for (const uint32_t* position = begin; position < end; ++position)
        name.push_back(static_cast<char>(*position & 0x7F));
    return name;
}

CVlmTextFormatter::STextFormatting MakeEntry(int32_t kind)
{
    CVlmTextFormatter::STextFormatting entry;
    entry.kind = kind;
    return entry;
}

void AddBuiltInFormat(CVlmRobinHoodTable<CString, CVlmTextFormatter::SNamedFormat>& formats, const char* name,
                      int32_t kind)
{
    CVlmTextFormatter::SNamedFormat format;
    format.entries.Add(MakeEntry(kind));
    formats.Insert(name, format);
}
} // namespace

CVlmTextFormatter::CVlmTextFormatter(CVlmFontAtlas* atlas, FontContextFONT* fontContext)
    : m_atlas(atlas), m_fontContext(fontContext)
{
    // The plain styles are ordinary named formats rather than keys known to ParseFormattingTag, so
    // they can be overwritten or removed like registered ones.
    AddBuiltInFormat(m_formats, "semibold", FORMAT_SEMIBOLD);
    AddBuiltInFormat(m_formats, "bold", FORMAT_BOLD);
    AddBuiltInFormat(m_formats, "extrabold", FORMAT_EXTRABOLD);
    AddBuiltInFormat(m_formats, "italic", FORMAT_ITALIC);
    AddBuiltInFormat(m_formats, "underline", FORMAT_UNDERLINE);
}

CVlmTextFormatter::~CVlmTextFormatter()
{
    // The table holds bare pointers to the size lists, so each list is deleted here by hand.
    for (auto* entry = m_icons.Begin(); entry != m_icons.End(); entry = m_icons.Next(entry))
        DeleteTextIconSizes(entry->GetValue());
}

void CVlmTextFormatter::RegisterTextFormat(const CString& name, const CString& format)
{
    const CString key = Lowered(name);
    if (m_formats.Find(key) != m_formats.End())
        VLM_LOG_ERROR("Format '%s' already registered, will overwrite with '%s'", name.c_str(),
                      format.c_str());

    CVlmHybridArray<uint32_t, 256> text;
    // A format that cannot be converted returns before the insert, so an earlier format of this
    // name stays in force and the generation does not move.
    if (!ConvertTextToCodePoints(format, text))
    {
        VLM_LOG_ERROR("Failed converting string '%s'", format.c_str());
        return;
    }
    SNamedFormat parsed;
    // The format is parsed once, here, and names inside it are expanded to their entries at this
    // moment. "size:20;bold" is stored as a size entry followed by a bold entry. A format must
    // therefore be registered after those it mentions, and later changes to them do not reach it.
    // Overrides are not applied at this stage.
    ParseFormattingTag(text.GetData(), text.GetData() + text.GetSize(), parsed.entries, parsed.tags,
                       GetNoTextFormatOverrides());
    m_formats.Insert(key, parsed);
    ++m_generation;
}

void CVlmTextFormatter::RemoveTextFormat(const CString& name)
{
    auto* entry = m_formats.Find(Lowered(name));
    if (entry == m_formats.End())
        return;
    // Removing an unknown name returns earlier, so the generation moves only for a real change.
    m_formats.Erase(entry);
    ++m_generation;
}

const CVlmTextFormatter::SNamedFormat* CVlmTextFormatter::FindTextFormat(const CString& name) const
{
    // The result points into the table, so it must not be kept across a change of the formats.
    const auto* entry = m_formats.Find(Lowered(name));
    return entry == m_formats.End() ? nullptr : &entry->GetValue();
}

const CVlmTextFormatter::CTextIconSizes* CVlmTextFormatter::FindTextIcon(const CString& name) const
{
    // Icon names are looked up as given, without the lowering that format names get.
    const auto* entry = m_icons.Find(name);
    return entry == m_icons.End() ? nullptr : entry->GetValue();
}

void CVlmTextFormatter::RegisterTextIcon(const CString& name, const CString& texturePath,
                                         const STextIconSize& size)
{
    if (texturePath.empty())
        return;
    const SVlmTextIconTexture texture = GetTextIconTexture(texturePath);
    // Each registration that yields a texture adds it to this list, and RemoveTextIcon takes
    // nothing out again. Without a texture the size is still registered, with a null picture.
    if (texture.texture)
        m_iconTextures.Add(texture.texture);
    AddTextIconSize(name, texture.texture.Get(), texture.width, texture.height, size);
}

void CVlmTextFormatter::AddTextIconSize(const CString& name, CGfxTexture* texture, uint32_t textureWidth,
                                        uint32_t textureHeight, const STextIconSize& size)
{
    auto* entry = m_icons.Find(name);
    const bool created = entry == m_icons.End();
    CTextIconSizes* sizes = created ? new CTextIconSizes : entry->GetValue();

    int index = 0;
    // Finds the place that keeps the list in ascending font size, on which FindTextIconSize
    // relies. With sizes 12 and 24 present, 16 goes in at index 1, while a second 24 overwrites
    // the existing one.
    while (index < sizes->GetSize() && (*sizes)[index].fontSize < size.fontSize)
        ++index;
    if (index == sizes->GetSize() || (*sizes)[index].fontSize != size.fontSize)
        sizes->Insert(index, STextIconSize());
    STextIconSize& variant = (*sizes)[index];
    variant.texture = texture;
    variant.fontSize = size.fontSize;
    std::memcpy(variant.size, size.size, sizeof(variant.size));
    std::memcpy(variant.offset, size.offset, sizeof(variant.offset));
    std::memcpy(variant.texRect, size.texRect, sizeof(variant.texRect));
    // A negative width or height asks for the picture's own size, and then both are replaced. The
    // last two values of texRect are fractions of the texture: a width of 256 with a fraction of
    // 0.125 gives 32 pixels.
    if ((variant.size[0] < 0 || variant.size[1] < 0) && texture)
    {
        variant.size[0] = RoundToInt(static_cast<float>(textureWidth) * variant.texRect[2]);
        variant.size[1] = RoundToInt(static_cast<float>(textureHeight) * variant.texRect[3]);
    }
    // Only a new list has to be entered; an existing one was changed in place through the pointer
    // the table already holds.
    if (created)
        m_icons.Insert(name, sizes);
    ++m_generation;
}

void CVlmTextFormatter::DeleteTextIconSizes(CTextIconSizes* sizes)
{
    delete sizes;
}

void CVlmTextFormatter::RemoveTextIcon(const CString& name)
{
    auto* entry = m_icons.Find(name);
    if (entry == m_icons.End())
        return;
    // The table does not own the list, so it is deleted before its entry goes. Pointers obtained
    // from FindTextIcon for this name are invalid from here on.
    DeleteTextIconSizes(entry->GetValue());
    m_icons.Erase(entry);
    ++m_generation;
}

void CVlmTextFormatter::RegisterTextFormattingBlock(const CVlmArray<SVlmTextFormatEntry>& formats)
{
    for (const SVlmTextFormatEntry& entry : formats)
    {
        // Removing the old format first keeps RegisterTextFormat from logging an overwrite.
        // Entries are taken in order, so a later one may use the name of an earlier one.
        RemoveTextFormat(entry.name);
        RegisterTextFormat(entry.name, entry.format);
    }
}

void CVlmTextFormatter::RegisterTextIconBlock(const SVlmTextIconBlock& block)
{
    // The block replaces the icon as a whole: sizes registered before that it does not list are
    // gone afterwards.
    RemoveTextIcon(block.icon);
    for (const SVlmTextIconSizeEntry& entry : block.sizes)
    {
        STextIconSize size;
        size.fontSize = entry.fontSize;
        std::memcpy(size.size, entry.size, sizeof(size.size));
        std::memcpy(size.offset, entry.offset, sizeof(size.offset));
        size.texRect[0] = entry.uv[0];
        size.texRect[1] = entry.uv[1];
        // The block gives two corners, while texRect holds a corner and an extent: 0.25 to 0.5
        // becomes start 0.25, width 0.25.
        size.texRect[2] = entry.uv[2] - entry.uv[0];
        size.texRect[3] = entry.uv[3] - entry.uv[1];
        RegisterTextIcon(block.icon, entry.texture, size);
    }
}

// Scans to the first special code and returns true in every case. The plain text before the token
// runs from begin to textEnd, and the caller continues at next. When nothing special follows, the
// token is plain text and next stands at the end or at the terminating zero, so the caller has to
// check for that itself.
bool CVlmTextFormatter::GetNextFormattingToken(const uint32_t* begin, const uint32_t* end,
                                               SFormattingToken& token)
{
    const uint32_t* position = begin;
    for (; position < end && *position != 0; ++position)
    {
        const uint32_t c = *position;
        if (c == kTextTagOpener)
        {
            token.kind = TOKEN_OPEN_TAG;
            token.textEnd = position;
            token.bodyBegin = position + 1;
            for (const uint32_t* body = token.bodyBegin; body < end && *body != 0; ++body)
            {
                // The closer makes a closing tag only directly behind the opener; further on it is
                // read as part of the body.
                if (*body == kTextTagCloser && body == token.bodyBegin)
                {
                    token.kind = TOKEN_CLOSE_TAG;
                    token.bodyEnd = token.next = body + 1;
                    return true;
                }
                // The first space ends the tag and is swallowed, so a body cannot contain one. For
                // an opener followed by "bold Hi", the body is "bold" and next points at the "H".
                if (*body == ' ')
                {
                    token.bodyEnd = body;
                    token.next = body + 1;
                    return true;
                }
            }
            // No space was found, so all the remaining text is the body and nothing is left to
            // show.
            const uint32_t* stop = token.bodyBegin;
            while (stop < end && *stop != 0)
                ++stop;
            token.bodyEnd = token.next = stop;
            return true;
        }
        if (c == kTextIconOpener)
        {
            token.kind = TOKEN_ICON;
            token.textEnd = position;
            token.bodyBegin = position + 1;
            // An icon name may contain spaces, as it ends at the closer, which is swallowed.
            // Without a closer it runs to the end of the text.
            const uint32_t* name = token.bodyBegin;
            while (name < end && *name != 0 && *name != kTextTagCloser)
                ++name;
            token.bodyEnd = name;
            token.next = name < end && *name == kTextTagCloser ? name + 1 : name;
            return true;
        }
        if (c == kTextLineBreak)
        {
            token.kind = TOKEN_LINE_BREAK;
            token.textEnd = position;
            token.next = token.bodyBegin = token.bodyEnd = position + 1;
            return true;
        }
    }
    token.kind = TOKEN_TEXT;
    token.textEnd = token.next = token.bodyBegin = token.bodyEnd = position;
    return true;
}

// Reads items of the form "key:value;" and appends what they give. Neither list is cleared first,
// since ApplyFormattingTag passes the tags already in force. The last item needs no semicolon.
void CVlmTextFormatter::ParseFormattingTag(const uint32_t* begin, const uint32_t* end,
                                           CVlmArray<STextFormatting>& entries, CVlmArray<CString>& tags,
                                           const CVlmTextFormatOverrides& overrides) const
{
    const uint32_t* position = begin;
    while (position < end && *position != 0)
    {
        CString key;
        CString value;
        CString* target = &key;
        for (; position < end && *position != 0; ++position)
        {
            const uint32_t c = *position;
            if (c == ':')
            {
                if (target == &value)
                {
                    // The item ends here; the rest is read as an item of its own.
                    VLM_LOG_ERROR("Malformed formatting tag '%s':", key.c_str());
                    break;
                }
                target = &value;
                continue;
            }
            if (c == ';')
            {
                // Steps over the semicolon, so that the next item starts at its own key.
                ++position;
                break;
            }
            target->push_back(static_cast<char>(c & 0x7F));
        }

        key.ToLower();
        // An override swaps the key and keeps the value. It is applied once; the replacement is
        // not looked up among the overrides again.
        const auto* overridden = overrides.Find(key);
        if (overridden != overrides.End())
            key = overridden->GetValue();

        // Named formats come before the keys below, so a format registered as "size" would hide
        // that key. A value given with a named format is not used.
        const auto* named = m_formats.Find(key);
        if (named != m_formats.End())
        {
            const SNamedFormat& format = named->GetValue();
            entries.InsertRange(entries.GetSize(), format.entries.GetData(), format.entries.GetSize());
            tags.InsertRange(tags.GetSize(), format.tags.GetData(), format.tags.GetSize());
            continue;
        }

        STextFormatting entry;
        if (key == "size")
        {
            // The number may have a tail: "12px" reads as 12. Zero, a negative number or no number
            // at all adds no entry and logs nothing.
            const long size = std::strtol(value.c_str(), nullptr, 10);
            if (size > 0 && size <= INT32_MAX)
            {
                entry.kind = FORMAT_SIZE;
                entry.size = static_cast<int32_t>(size);
                entries.Add(entry);
            }
        }
        else if (key == "font")
        {
            SFont* font = m_fontContext ? FindFont(m_fontContext, value) : nullptr;
            if (font)
            {
                entry.kind = FORMAT_FONT;
                entry.font = font;
                entries.Add(entry);
            }
        }
        else if (key == "color" || key == "glow_color")
        {
            if (ParseFormattingColor(value, entry.color))
            {
                entry.kind = key == "color" ? FORMAT_COLOR : FORMAT_GLOW_COLOR;
                entries.Add(entry);
            }
        }
        else if (key == "glow_offset")
        {
            if (ParseFormattingVector2(value, entry.offset))
            {
                entry.kind = FORMAT_GLOW_OFFSET;
                entries.Add(entry);
            }
        }
        else if (key == "tag")
            tags.Add(value);
        else if (key == "tooltip")
            tags.Add("tooltip," + value);
        else if (key == "onclick")
            tags.Add("onclick," + value);
        else
            VLM_LOG_ERROR("Unknown formatting tag '%s'", key.c_str());
    }
}

void CVlmTextFormatter::ApplyFormattingTag(float scale, const SFormattingToken& token,
                                           SFormattingStack& state,
                                           const CVlmTextFormatOverrides& overrides) const
{
    if (token.kind == TOKEN_CLOSE_TAG)
    {
        if (state.stack.IsEmpty())
            return;
        // A copy, because the stack is shortened below while its values are still needed.
        const SFormattingStack::SElement top = state.stack[state.stack.GetSize() - 1];
        // The current font's reference is given back only if it differs from the saved one; an
        // unchanged font still uses the reference it had before the tag.
        if (state.font != top.head.font && state.font)
            --state.font->referenceCount;
        // Restores just the head part of the state; the tags and the stack lie outside it and are
        // cut back separately.
        static_cast<SFormattingHead&>(state) = top.head;
        state.tags.Resize(top.tagCount);
        state.stack.Resize(state.stack.GetSize() - 1);
        return;
    }

    // Taken before parsing, because the tag appends straight to the state's tags, and closing must
    // cut them back to this length.
    const int tagCount = state.tags.GetSize();
    CVlmHybridArray<STextFormatting, kInlineEntries> entries;
    ParseFormattingTag(token.bodyBegin, token.bodyEnd, entries, state.tags, overrides);
    if (entries.IsEmpty() && state.tags.GetSize() == tagCount)
        return;
    // Saves the state as it was before the entries act. The font's reference passes to the saved
    // element without being counted again, which is why the code below must not release that font.
    state.stack.Add({static_cast<const SFormattingHead&>(state), tagCount});

    SFontSize* const before = state.font;
    SFontSize* font = before;
    // Text already underlined stays so, and its line is measured again for the font this tag ends
    // up with.
    bool underline = state.underlineThickness > 0;
    for (const STextFormatting& entry : entries)
    {
        SFontSize* acquired = nullptr;
        switch (entry.kind)
        {
        case FORMAT_COLOR:
            state.color = entry.color;
            continue;
        case FORMAT_GLOW_COLOR:
            state.glowColor = entry.color;
            continue;
        case FORMAT_GLOW_OFFSET:
            state.glowOffset[0] = entry.offset[0];
            state.glowOffset[1] = entry.offset[1];
            continue;
        case FORMAT_UNDERLINE:
            underline = true;
            continue;
        case FORMAT_SEMIBOLD:
        case FORMAT_BOLD:
        case FORMAT_EXTRABOLD:
        case FORMAT_ITALIC:
        {
            if (!font)
                continue;
            // Each mask clears the weight bits its new weight does not set. Bold italic is 3 + 16
            // = 19: semibold turns it into 18, extrabold into 20, and both keep the italic 16.
            const uint32_t style = font->style->styleId;
            // The weights replace the weight and keep italic; italic keeps the weight.
            const uint32_t styles[] = {(style & ~0xDu) | kStyleSemibold, (style & ~0xCu) | kStyleBold,
                                       (style & ~0xBu) | kStyleExtrabold, (style & 0xFu) | kStyleItalic};
            // The index relies on the four style kinds having consecutive values in the order of
            // the array.
            acquired = AcquireFontSize(font->style->font, font->size, styles[entry.kind - FORMAT_SEMIBOLD]);
            break;
        }
        case FORMAT_SIZE:
        {
            if (!font)
                continue;
            const float size = static_cast<float>(static_cast<uint32_t>(entry.size)) * scale;
            // Also rejects NaN, so the cast below is defined. The cast drops the fraction: size 15
            // at scale 1.5 is 22.5 and gives 22.
            if (!(size > -2147483648.0f && size < 2147483648.0f))
                continue;
            acquired = AcquireFontSize(font->style->font, static_cast<int32_t>(size), font->style->styleId);
            break;
        }
        case FORMAT_FONT:
            // A font entry works even with no current font, starting from size 0 and style 0; the
            // style and size entries are skipped in that case.
            acquired = AcquireFontSize(entry.font, font ? font->size : 0, font ? font->style->styleId : 0);
            break;
        default:
            continue;
        }
        // If no font could be had, the one reached so far stays in use.
        if (!acquired)
            continue;
        // Releases a font that an earlier entry of this same tag acquired and this one replaces.
        // In "size:20;bold" the size entry's font is given back once its bold version is held. The
        // font from before the tag is left alone, as the stack still refers to it.
        if (font != before && font)
            --font->referenceCount;
        font = acquired;
    }
    state.font = font;
    if (underline)
    {
        // Measured after all entries have run, so the position of "underline" within the tag makes
        // no difference. Without a font both values are 0.
        state.underlineThickness =
            static_cast<int16_t>(font ? GetUnderlineThickness(font->style->font, font->size) : 0);
        state.underlineOffset =
            static_cast<int16_t>(font ? GetUnderlineOffset(font->style->font, font->size) : 0);
    }
}

const CVlmTextFormatter::STextIconSize*
CVlmTextFormatter::FindTextIconSize(const uint32_t* nameBegin, const uint32_t* nameEnd, int32_t fontSize,
                                    int32_t offset[2], int32_t size[2]) const
{
    const auto* entry = m_icons.Find(NameFromCodePoints(nameBegin, nameEnd));
    if (entry == m_icons.End() || entry->GetValue()->IsEmpty())
        return nullptr;
    const CTextIconSizes& sizes = *entry->GetValue();
    // Starts from the largest variant, which serves when no variant reaches the font size.
    // Otherwise the first one at or above it in the ascending list is taken. With variants 16 and
    // 32, font size 20 picks 32 at scale 0.625, so a width of 32 becomes 20; font size 40 also
    // picks 32, at scale 1.25.
    const STextIconSize* variant = &sizes[sizes.GetSize() - 1];
    for (const STextIconSize& candidate : sizes)
        if (candidate.fontSize >= fontSize)
        {
            variant = &candidate;
            break;
        }
    // A variant without a font size is drawn at its own size.
    const float scale = variant->fontSize > 0 ? static_cast<float>(static_cast<uint32_t>(fontSize)) /
                                                    static_cast<float>(variant->fontSize)
                                              : 1.0f;
    offset[0] = RoundToInt(static_cast<float>(variant->offset[0]) * scale);
    offset[1] = RoundToInt(static_cast<float>(variant->offset[1]) * scale);
    size[0] = RoundToInt(static_cast<float>(variant->size[0]) * scale);
    size[1] = RoundToInt(static_cast<float>(variant->size[1]) * scale);
    return variant;
}

bool CVlmTextFormatter::PlaceTextIcon(SFontSize* font, SVlmTextRenderData& record,
                                      const SFormattingToken& token, int32_t pen[2],
                                      SVlmTextLineMetrics* metrics) const
{
    int32_t offset[2];
    int32_t size[2];
    const STextIconSize* variant =
        FindTextIconSize(token.bodyBegin, token.bodyEnd, font ? font->size : 0, offset, size);
    // An unknown icon leaves the record, the pen and the metrics as they were.
    if (!variant)
        return false;
    // The pen is on the baseline and y grows downwards, so the offset moves the bottom edge and
    // the height is taken off for the top. With pen y 100, offset 4 and height 20, the icon spans
    // 84 to 104.
    record.rect = {static_cast<float>(pen[0] + offset[0]), static_cast<float>(pen[1] + offset[1] - size[1]),
                   static_cast<float>(size[0]), static_cast<float>(size[1])};
    record.texCoords = {variant->texRect[0], variant->texRect[1], variant->texRect[2], variant->texRect[3]};
    // Opaque white: the icon does not take the colour of the text around it.
    record.color = 0xFFFFFFFFu;
    record.texture = variant->texture;
    record.effect = m_textIconEffect;
    // Only x moves on; the vertical offset affects this icon alone.
    pen[0] += offset[0] + size[0];
    if (metrics)
    {
        metrics->height = static_cast<int16_t>(size[1]);
        // Splits the height at the baseline, with the descender zero or negative. Height 20 and
        // offset 4 give ascender 16 and descender -4; an offset of -3 lifts the icon clear of the
        // baseline and gives 23 and 0.
        metrics->ascender = static_cast<int16_t>(size[1] - offset[1] > 0 ? size[1] - offset[1] : 0);
        metrics->descender = static_cast<int16_t>(-offset[1] <= 0 ? -offset[1] : 0);
        metrics->size = static_cast<int16_t>(size[1]);
    }
    return true;
}

// One number that changes when either the atlas is cleared or a format or icon changes. Compare it
// for equality only, since the unsigned sum can wrap.
uint32_t GetTextGenerationStamp(const CVlmFontAtlas& atlas, const CVlmTextFormatter& formatter)
{
    return atlas.GetGeneration() + formatter.GetGeneration();
}
