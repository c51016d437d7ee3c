#include "vlm_gui/file/vlm_gui_desc_writer.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_property_writers.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// Raw pieces go out unchanged in text mode and as one string token each in binary mode.
void WriteRaw(CWriter& writer, const char* text)
{
    writer.WriteQuotedString(text, true);
}

// A line feed in text mode; the binary token stream has no layout.
void WriteLineEnd(CWriter& writer)
{
    writer.WriteToken(TOKEN_NEWLINE);
}

// "{" and a line feed, then one level deeper; below depth 0 a body has no braces.
void OpenBlock(CWriter& writer)
{
    if (writer.GetDepth() >= 0)
    {
        writer.WriteToken(TOKEN_OPEN_BRACE);
        WriteLineEnd(writer);
    }
    writer.SetDepth(writer.GetDepth() + 1);
}

// A statement goes out as "[text]" in double quotes, escaped so that a quote inside cannot end it.
void WriteStatement(CWriter& writer, const SVlmGuiProperty& property, const CString& statement)
{
    writer.WriteIndent();
    WriteGuiPropertyName(writer, property.tokenId);
    WriteRaw(writer, QuoteGuiText("[" + statement + "]").c_str());
    WriteLineEnd(writer);
}

bool WriteBlockProperty(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property)
{
    const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>();
    if (block)
        factory.WriteBlock(writer, *block);
    return block != nullptr;
}

bool WriteBlockOverrideProperty(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property)
{
    const auto* block = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>();
    if (block)
        factory.WriteBlockOverride(writer, *block);
    return block != nullptr;
}

// A mark stands where its template was written; the template itself lives in the factory's store.
bool WriteTemplateMarkProperty(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property)
{
    const auto* mark = property.value.Get<CVlmGuiFactory::STemplateID>();
    const CVlmGuiFactory::SGuiTemplate* stored = mark ? factory.FindTemplateByNode(mark->nodeId) : nullptr;
    if (stored)
        factory.WriteTemplate(writer, stored->description, stored->name);
    return stored != nullptr;
}

// The kinds of property whose text the writer produces itself: widgets and blocks open their own
// lines, and a statement has one form for every property.
enum class EWrittenBy
{
    Statement,
    Record,
    NestedWidget,
    Carried,
    Nothing,
};

EWrittenBy FindWriter(const SVlmGuiProperty& property, const SVlmGuiPropertyRegistration* record)
{
    if (property.value.Holds<CVlmGuiFactory::SDataProperty>())
        return EWrittenBy::Statement;
    // The using list and the recursive flag are written before the properties.
    if (property.tokenId == GUI_KEYWORD_USING || property.tokenId == GUI_KEYWORD_RECURSIVE)
        return EWrittenBy::Carried;
    if (!record)
        return property.tokenId == GUI_KEYWORD_WIDGET ? EWrittenBy::NestedWidget : EWrittenBy::Carried;
    if (!record->write.empty())
        return EWrittenBy::Record;
    if (record->nestedWidget)
        return EWrittenBy::NestedWidget;
    return EWrittenBy::Nothing;
}

} // namespace

void CVlmGuiFactory::WriteDescBody(CWriter& writer, const SVlmGuiFileDesc& description) const
{
    for (const CString& name : description.usingList)
    {
        WriteRaw(writer, "using");
        WriteRaw(writer, " = ");
        WriteRaw(writer, name.c_str());
        WriteRaw(writer, "\n");
    }
    // The recursive property's record writes nothing, so the flag is written from the description.
    if (description.flags[0])
    {
        writer.WriteIndent();
        WriteRaw(writer, "recursive = yes");
        WriteLineEnd(writer);
    }

    for (int i = 0; i < description.properties.GetSize(); ++i)
    {
        const SVlmGuiProperty& property = description.properties[i];
        const SVlmGuiPropertyRegistration* record = FindProperty(property.tokenId);
        switch (FindWriter(property, record))
        {
        case EWrittenBy::Statement:
            WriteStatement(writer, property, property.value.Get<SDataProperty>()->statement);
            break;
        case EWrittenBy::Record:
        {
            // Blocks, overrides and templates lay out their own lines.
            const bool headed = property.tokenId == GUI_KEYWORD_BLOCK ||
                                property.tokenId == GUI_KEYWORD_BLOCKOVERRIDE ||
                                property.tokenId == GUI_KEYWORD_TEMPLATE;
            if (!headed)
                writer.WriteIndent();
            if (!record->write(const_cast<CVlmGuiFactory&>(*this), writer, property))
                VLM_GUI_ERRORF(property, "Property '%s'(%d) cannot be written",
                               GetTokenText(property.tokenId).c_str(), property.tokenId);
            else if (!headed)
                WriteLineEnd(writer);
            break;
        }
        case EWrittenBy::NestedWidget:
            if (const SVlmGuiFileDesc* child = property.value.Get<SVlmGuiFileDesc>())
                WriteWidgetDesc(writer, *child, i > 0);
            else
                VLM_GUI_ERROR(property, "Missing SVlmGuiMasterDesc property");
            break;
        case EWrittenBy::Nothing:
            VLM_GUI_ERRORF(property, "Property '%s'(%d) cannot be written",
                           GetTokenText(property.tokenId).c_str(), property.tokenId);
            break;
        case EWrittenBy::Carried:
            break;
        }
    }
}

void CVlmGuiFactory::WriteWidgetDesc(CWriter& writer, const SVlmGuiFileDesc& description,
                                     bool newlineFirst) const
{
    if (newlineFirst)
        WriteLineEnd(writer);
    writer.WriteIndent();
    WriteRaw(writer, description.name.c_str());
    WriteRaw(writer, " = ");
    OpenBlock(writer);
    WriteDescBody(writer, description);
    writer.CloseBlock();
}

void CVlmGuiFactory::WriteBracedDesc(CWriter& writer, const SVlmGuiFileDesc& description,
                                     const CString& header) const
{
    if (writer.GetDepth() >= 0)
    {
        writer.WriteIndent();
        WriteRaw(writer, header.c_str());
        WriteLineEnd(writer);
        writer.WriteIndent();
    }
    OpenBlock(writer);
    WriteDescBody(writer, description);
    writer.CloseBlock();
}

void CVlmGuiFactory::WriteTemplate(CWriter& writer, const SVlmGuiFileDesc& description,
                                   const CString& name) const
{
    WriteBracedDesc(writer, description, description.name + " " + name);
}

void CVlmGuiFactory::WriteBlock(CWriter& writer, const SBlockDesc& block) const
{
    WriteBracedDesc(writer, block,
                    block.blockName.empty() ? CString("block") : "block " + QuoteGuiText(block.blockName));
}

void CVlmGuiFactory::WriteBlockOverride(CWriter& writer, const SBlockOverrideDesc& block) const
{
    WriteBracedDesc(writer, block, "blockoverride " + QuoteGuiText(block.blockName));
}

void SVlmGuiFileDescPersistent::Write(CWriter& writer)
{
    m_context->GetFactory().WriteWidgetDesc(writer, *m_target, false);
}

SVlmGuiPropertyRegistration::WriteFunction GetGuiFileConstructWriter(int32_t tokenId)
{
    switch (tokenId)
    {
    case GUI_KEYWORD_BLOCK:
        return &WriteBlockProperty;
    case GUI_KEYWORD_BLOCKOVERRIDE:
        return &WriteBlockOverrideProperty;
    case GUI_KEYWORD_TEMPLATE:
        return &WriteTemplateMarkProperty;
    default:
        return {};
    }
}
