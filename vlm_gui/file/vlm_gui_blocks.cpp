/*
 * Parses shared resource blocks in two stages: ReadKeyword collects names and entries in a reader
 * object, and OnBlockRead then registers the collected set in one go. ReadGuiResourceBlock picks
 * the reader by keyword and keeps it on the stack, so whatever must last has to be registered
 * before it returns. Nested blocks have small readers of their own. Unknown keys go to the base
 * class, except directly inside a text formatting body.
 */
#include "vlm_gui/file/vlm_gui_blocks.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <strings.h>

namespace
{

// Keys match whatever their case, as every other key of a .gui file does.
bool IsKey(const CReader& reader, const char* key)
{
    return strcasecmp(reader.GetKeyToken().GetText(), key) == 0;
}

// A quoted brace is an ordinary string, so only an unquoted one opens a block.
bool IsOpenBraceValue(const CReader& reader)
{
    const CToken& value = reader.GetValueToken();
    return value.m_Id == TOKEN_OPEN_BRACE && !value.m_Quoted;
}

// Null when the context, its drawer or the drawer's formatter is missing; the block is then read
// but not registered.
CVlmTextFormatter* GetTextFormatter(CVlmGuiContext* context)
{
    CVlmGuiDrawer* drawer = context ? context->GetDrawer() : nullptr;
    return drawer ? drawer->GetTextFormatter() : nullptr;
}

} // namespace

void SVlmGuiTextIconReader::SIconSizeReader::ReadStatement(CReader& reader, int keyId)
{
    if (IsKey(reader, "texture"))
        reader.ReadString(entry.texture);
    else if (IsKey(reader, "fontsize"))
        reader.ReadInt(entry.fontSize);
    else if (IsKey(reader, "size"))
        reader.ReadFixedArray(entry.size);
    else if (IsKey(reader, "offset"))
        reader.ReadFixedArray(entry.offset);
    else if (IsKey(reader, "uv"))
    {
        // Values left out count as 0, not as the whole texture's.
        float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        reader.ReadFixedArray(uv);
        std::memcpy(entry.uv, uv, sizeof(uv));
    }
    else
        CPersistent::ReadStatement(reader, keyId);
}

// Width and height are differences of edges: uv 0.25 0.5 0.75 1 gives x 0.25, y 0.5, width 0.5 and
// height 0.5. Nothing is clamped, so a right edge smaller than the left one gives a negative
// width.
void SVlmGuiTextIconReader::SIconSizeReader::GetTextureRect(float rect[4]) const
{
    rect[0] = entry.uv[0];
    rect[1] = entry.uv[1];
    rect[2] = entry.uv[2] - entry.uv[0];
    rect[3] = entry.uv[3] - entry.uv[1];
}

SVlmGuiTextIconReader::SVlmGuiTextIconReader(CVlmGuiContext* context, bool reload, GuiFile::SNode* group,
                                             int depth)
    : CGuiPersistent(depth), context(context), reload(reload), group(group)
{
}

void SVlmGuiTextIconReader::ReadKeyword(CReader& reader, int keyId)
{
    if (IsKey(reader, "icon"))
    {
        reader.ReadString(icon);
    }
    else if (IsKey(reader, "iconsize") && IsOpenBraceValue(reader))
    {
        // Errors inside the variant are its own: it is kept with what could be read.
        SIconSizeReader* size = sizes.Add(SIconSizeReader());
        // Reads straight into the array element, so sizes must not grow until the block ends.
        size->ReadBlock(reader);
    }
    else
        CGuiPersistent::ReadKeyword(reader, keyId);
}

void SVlmGuiTextIconReader::OnBlockRead()
{
    CVlmTextFormatter* formatter = GetTextFormatter(context);
    if (!formatter)
        return;
    // Copies the plain entries out of their readers; a block without variants registers an empty
    // list.
    SVlmTextIconBlock block;
    block.icon = icon;
    for (const SIconSizeReader& size : sizes)
        block.sizes.Add(size.entry);
    formatter->RegisterTextIconBlock(block);
}

void SVlmGuiTextFormattingReader::SFormatReader::ReadStatement(CReader& reader, int keyId)
{
    if (IsKey(reader, "name"))
        reader.ReadString(entry.name);
    else if (IsKey(reader, "format"))
        reader.ReadString(entry.format);
    else
        CPersistent::ReadStatement(reader, keyId);
}

SVlmGuiTextFormattingReader::SVlmGuiTextFormattingReader(CVlmGuiContext* context, bool reload, int depth)
    : CGuiPersistent(depth), context(context), reload(reload)
{
}

// An unknown key's braced value is skipped whole, since its contents would otherwise be read as
// statements of this body.
void SVlmGuiTextFormattingReader::ReadKeyword(CReader& reader, int)
{
    if (!IsKey(reader, "format"))
    {
        // Anything else in the body is passed over without a message.
        if (IsOpenBraceValue(reader))
            reader.SkipValue();
        return;
    }
    if (!IsOpenBraceValue(reader))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    SFormatReader format;
    format.ReadBlock(reader);
    // Added even when name or format was left out; such a field keeps its default.
    formats.Add(format.entry);
}

void SVlmGuiTextFormattingReader::OnBlockRead()
{
    if (CVlmTextFormatter* formatter = GetTextFormatter(context))
        formatter->RegisterTextFormattingBlock(formats);
}

SVlmGuiWidgetSettingsReader::SVlmGuiWidgetSettingsReader(CVlmGuiContext* context, SVlmGuiSharedFilename* file,
                                                         bool reload, GuiFile::SNode* group, int depth)
    : CGuiPersistent(depth), context(context), file(file), reload(reload), group(group)
{
}

void SVlmGuiWidgetSettingsReader::ReadKeyword(CReader& reader, int keyId)
{
    if (IsKey(reader, "name"))
    {
        reader.ReadString(name);
        return;
    }
    if (!IsKey(reader, "target") || !IsOpenBraceValue(reader))
    {
        CGuiPersistent::ReadKeyword(reader, keyId);
        return;
    }
    // Checked before the array grows, so a refused target leaves no empty entry.
    if (!CanEnterBody(reader))
        return;
    SVlmGuiWidgetSettingsEntry* target = targets.Add(SVlmGuiWidgetSettingsEntry());
    // The line is taken before the body is read, because the lexer moves on with it.
    target->fileDescription.debugData = SVlmGuiDebugData::Create(reader.GetLexer().GetLine(), file.Get());
    // The body writes into the array element through a pointer, so targets must not grow before
    // ReadBlock returns.
    SVlmGuiFileDescPersistent body(group, context, &target->fileDescription, reload, GetDepth() + 1);
    body.ReadBlock(reader);
    // The target's name is an ordinary property of its body, so it can be looked up only after the
    // read. A missing name, or one that is not a string, leaves the entry's name as constructed.
    if (const SVlmGuiProperty* property =
            FindGuiProperty(target->fileDescription.properties, GUI_KEYWORD_NAME))
        if (const CString* text = property->value.Get<CString>())
            target->name = *text;
}

void SVlmGuiWidgetSettingsReader::OnBlockRead()
{
    // A reload reads the same blocks again, so only a first load reports a name seen twice.
    if (context)
        RegisterGuiWidgetSettings(context->GetWidgetSettings(), name, targets, reload);
}

void ReadGuiResourceBlock(CReader& reader, int keyId, CVlmGuiContext* context, SVlmGuiSharedFilename* file,
                          bool reload, GuiFile::SNode* group, int depth)
{
    if (!IsOpenBraceValue(reader))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    switch (keyId)
    {
    case GUI_KEYWORD_TEXTICON:
    {
        SVlmGuiTextIconReader icon(context, reload, group, depth);
        icon.ReadBlock(reader);
        return;
    }
    case GUI_KEYWORD_TEXTFORMATTING:
    {
        SVlmGuiTextFormattingReader formatting(context, reload, depth);
        formatting.ReadBlock(reader);
        return;
    }
    // Any keyword other than the two above is read as widget settings, so the caller must pass
    // only the three resource kinds.
    default:
    {
        SVlmGuiWidgetSettingsReader settings(context, file, reload, group, depth);
        settings.ReadBlock(reader);
        return;
    }
    }
}
