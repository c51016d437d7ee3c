/*
 * Font description files are read statement by statement into reader objects, and the result is
 * then registered in a font context. A reader handles the keywords it knows and passes the others
 * to its base class; a braced value is read either by a nested reader or by the same reader again.
 * LoadFonts collects all files in one factory before it registers anything, since a font names its
 * file sets and such a set may stand in a later file. On a reload the context's listeners are
 * called last, when the new data is in place.
 */
#include "vlm_font/assetfactory_font.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/string_list_reader.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_log.h"

namespace
{
// Ids of the keywords in the predefined token table.
enum EFontKeyword
{
    KEY_NAME = 27,
    KEY_FONT = 30,
    KEY_GROUP = 63,
    KEY_OFFSET = 314,
    KEY_ALWAYS_LOAD = 462,
    KEY_STYLE = 708,
    KEY_FONTSTYLE = 709,
    KEY_FONTFILES = 829,
    KEY_LANGUAGES = 835,
    KEY_DEFAULT = 838,
    KEY_UNDERLINEFORMATS = 1152,
    KEY_UNDERLINEFORMAT = 1153,
    KEY_THICKNESS = 1154,
    KEY_FONTSIZE_RANGE_START = 1155,
    KEY_FONTSIZE_RANGE_END = 1156,
    KEY_FILES = 1455,
    KEY_ENABLE_SUBPIXEL_HINTING = 1530,
    KEY_USE_NEW_INTERPRETER = 1533,
};

bool ValueIsBlock(CReader& reader)
{
    return reader.GetLexer().GetCurrentToken().m_Id == TOKEN_OPEN_BRACE;
}

// Reads the braced block that is the statement's value; the statements inside must not see the
// operator and value of the statement that opened it.
void ReadBlockValue(CReader& reader, CPersistent& object)
{
    // Without a brace the object keeps its defaults. Callers don't learn of this, so an entry they
    // added beforehand stays in its list.
    if (!ValueIsBlock(reader))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    reader.m_OperatorToken = CToken();
    reader.m_ValueToken = CToken();
    object.ReadBlock(reader);
}

SFontFilesReader::SGroup& LastGroup(SFontFilesReader& set)
{
    // A list written before the first group starts one, so that its names are not dropped.
    if (set.groups.IsEmpty())
        set.groups.Add({});
    // The reference is good only until another group is added.
    return set.groups[set.groups.GetSize() - 1];
}

struct SStyleWord
{
    const char* word;
    uint32_t weight;
};

// The weights are numbers, not separate bits: light and semibold combined with "or" would give 3,
// which is bold.
constexpr SStyleWord kStyleWeights[] = {
    {"regular", 0}, {"light", 1}, {"semibold", 2}, {"bold", 3}, {"extrabold", 4},
};

// Applies the words of a text such as "bold|italic"; unknown words are reported and change nothing.
uint32_t ParseStyleFlags(CReader& reader, const CString& text)
{
    uint32_t flags = 0;
    for (const CString& piece : text.Split('|'))
    {
        CString word = piece.TrimCopy();
        word.ToLower();
        bool known = false;
        if (word == "italic")
        {
            flags |= kFontStyleItalic;
            known = true;
        }
        for (const SStyleWord& weight : kStyleWeights)
        {
            if (word == weight.word)
            {
                // Replaces the weight and keeps italic, so the last weight word wins.
                // "bold|italic" gives 3 and then 0x13; "light|semibold" gives 2.
                flags = (flags & ~kFontStyleWeightMask) | weight.weight;
                known = true;
            }
        }
        if (!known)
        {
            CLexer& lexer = reader.GetLexer();
            VLM_LOG_ERROR("Unknown font style '%s', at line %d in file %s", piece.c_str(), lexer.GetLine(),
                          lexer.GetFileName().c_str());
        }
    }
    return flags;
}
} // namespace

void SFontFilesReader::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_NAME:
        reader.ReadString(name);
        break;
    case KEY_GROUP:
        // The new group is added first and its block is read by this same object, so the lists
        // inside reach the new group through LastGroup. A list written after the block still goes
        // to that group.
        groups.Add({});
        ReadBlockValue(reader, *this);
        break;
    case KEY_LANGUAGES:
        ReadStringListValue(reader, LastGroup(*this).languages);
        break;
    case KEY_FILES:
        ReadStringListValue(reader, LastGroup(*this).files);
        break;
    case KEY_ALWAYS_LOAD:
        reader.ReadBool(alwaysLoad);
        break;
    case KEY_ENABLE_SUBPIXEL_HINTING:
        reader.ReadBool(enableSubpixelHinting);
        break;
    case KEY_USE_NEW_INTERPRETER:
        reader.ReadBool(useNewInterpreter);
        break;
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void SFontReader::SFontStyleReader::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_FONTFILES:
        reader.ReadString(fontFiles);
        break;
    case KEY_STYLE:
    {
        CString text;
        reader.ReadString(text);
        // A second style statement replaces the flags of the first instead of adding to them.
        styleFlags = ParseStyleFlags(reader, text);
        break;
    }
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void SFontReader::SUnderlineFormatReader::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_FONTSIZE_RANGE_START:
        reader.ReadUint(start);
        break;
    case KEY_FONTSIZE_RANGE_END:
        reader.ReadUint(end);
        break;
    case KEY_THICKNESS:
        reader.ReadUint(thickness);
        break;
    case KEY_OFFSET:
        reader.ReadFloat(offset);
        break;
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void SFontReader::SUnderlineFormatsReader::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_THICKNESS:
        reader.ReadUint(m_Desc.defaultUnderlineThickness);
        break;
    case KEY_OFFSET:
        reader.ReadFloat(m_Desc.defaultUnderlineOffset);
        break;
    case KEY_DEFAULT:
        // The block comes back to this same reader, so thickness and offset mean the same inside
        // it as directly in the underline formats.
        ReadBlockValue(reader, *this);
        break;
    case KEY_UNDERLINEFORMAT:
    {
        SUnderlineFormatReader format;
        ReadBlockValue(reader, format);
        // A range needs both ends; with one missing the whole format is dropped, its thickness and
        // offset included.
        if (format.start == UINT32_MAX || format.end == UINT32_MAX)
            break;
        // Thickness and offset go to separate lists, so a format that gives only one of them
        // leaves the other to later matches or the default.
        if (format.thickness != UINT32_MAX)
            m_Desc.thicknessRanges.Add({format.start, format.end, format.thickness});
        // Exact comparison works here because an offset that was not given still holds the very
        // value a fresh reader starts with.
        if (format.offset != SUnderlineFormatReader().offset)
            m_Desc.offsetRanges.Add({format.start, format.end, format.offset});
        break;
    }
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void SFontReader::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_NAME:
        reader.ReadString(desc.name);
        break;
    case KEY_FONTSTYLE:
    {
        SFontStyleReader style;
        ReadBlockValue(reader, style);
        desc.styles.Add({style.fontFiles, style.styleFlags});
        break;
    }
    case KEY_UNDERLINEFORMATS:
    {
        // This reader writes straight into desc, so nothing has to be copied back after the block,
        // unlike with the style above.
        SUnderlineFormatsReader formats(desc);
        ReadBlockValue(reader, formats);
        break;
    }
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void CAssetFactoryFont::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case KEY_FONTFILES:
        // The entry is added first and filled in place, so a block that turns out malformed still
        // leaves an entry behind.
        ReadBlockValue(reader, *fontFiles.Add({}));
        break;
    case KEY_FONT:
        ReadBlockValue(reader, *fonts.Add({}));
        break;
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

SFontFilesDesc MakeFontFilesDesc(const SFontFilesReader& reader)
{
    SFontFilesDesc desc;
    desc.name = reader.name;
    // A group with two languages and three files gives two entries, each with the same three
    // files. A group without languages gives no entry, and its files are never registered.
    for (const SFontFilesReader::SGroup& group : reader.groups)
        for (const CString& language : group.languages)
            desc.languages.Add({language, group.files});
    desc.alwaysLoad = reader.alwaysLoad;
    desc.enableSubpixelHinting = reader.enableSubpixelHinting;
    desc.useNewInterpreter = reader.useNewInterpreter;
    return desc;
}

void ReadFontDescriptionFile(CAssetFactoryFont& factory, const CString& path)
{
    CTextLexer lexer(path);
    CReader reader(lexer);
    // The factory is not cleared first, so calls for several files add up in the order they are
    // made.
    factory.ReadBlock(reader);
}

void LoadFonts(FontContextFONT* context, bool reload, const std::vector<CString>& listingPatterns)
{
    TVfsFileList paths;
    ListDirectoryFiles("fonts", paths, listingPatterns, nullptr, reload, ".font");

    CAssetFactoryFont factory;
    for (const CString& path : paths)
        ReadFontDescriptionFile(factory, path);
    // Tested only after the files were read, so errors in their contents are logged even without a
    // context.
    if (!context)
    {
        VLM_LOG_ERROR("No font context to register the fonts of %d font files in",
                      static_cast<int>(paths.size()));
        return;
    }

    // Sets go before fonts because RegisterFont looks its sets up by name and skips a style whose
    // set is not registered yet. The reload flag serves as the replace flag, without which a set
    // of a known name is refused.
    for (const SFontFilesReader& set : factory.fontFiles)
        RegisterFontFiles(context, MakeFontFilesDesc(set), reload);
    for (const SFontReader& font : factory.fonts)
        RegisterFont(context, font.desc, reload);

    if (reload)
    {
        for (const SFontLanguageListener& listener : context->listeners)
            listener.callback();
    }
}
