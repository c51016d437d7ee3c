/*
 * Turns .gui text into parsed descriptions and hands them to the context's factory.
 * CAssetFactoryGUI takes the top-level statements: it sends types blocks to SVlmGuiTypesReader,
 * resource blocks to ReadGuiResourceBlock, and the rest to a body reader that fills the file's
 * root description. Body readers nest, one per braced body, each filling the description it was
 * given. They all advance the same CReader, so a token taken by one is gone for the others, and
 * line numbers have to be noted before a body is read. Types and templates are registered as soon
 * as their body ends, the file itself when its whole block has been read.
 */
#include "vlm_gui/vlm_gui_file_reader.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_file.h"
#include "vlm_gui/vlm_gui_blocks.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_templates.h"

namespace
{

bool IsOpenBrace(const CToken& token)
{
    // A quoted "{" is ordinary text and does not open a body.
    return token.m_Id == TOKEN_OPEN_BRACE && !token.m_Quoted;
}

// A name is a word or a quoted string; braces and operators are not.
bool IsNameToken(const CToken& token)
{
    return token.m_Quoted || (token.m_Id != TOKEN_OPEN_BRACE && token.m_Id != TOKEN_CLOSE_BRACE &&
                              token.m_Id != TOKEN_EQUALS && !token.IsComparisonOperator());
}

// A "}" taken where a name or an opening brace should stand goes back to the block loop, so the
// block it closes still ends there.
void GiveBackClosingBrace(CReader& reader)
{
    CLexer& lexer = reader.GetLexer();
    if (lexer.GetCurrentToken().m_Id == TOKEN_CLOSE_BRACE && !lexer.IsLookAheadPending())
        lexer.PushBack(1);
}

// The statement's value as a name; otherwise "Unexpected token".
bool ReadValueName(CReader& reader, CString& name)
{
    if (!IsNameToken(reader.m_ValueToken))
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    // Written only on success; a failed call leaves the caller's string as it was.
    name = reader.m_ValueToken.GetText();
    return true;
}

// The next token must open a braced body.
bool ExpectOpenBrace(CReader& reader)
{
    // On success the brace is the current token and counts as consumed, so the caller can go
    // straight on to reading the body.
    reader.NextToken();
    if (IsOpenBrace(reader.GetLexer().GetCurrentToken()))
        return true;
    GiveBackClosingBrace(reader);
    reader.ReportUnexpectedToken();
    return false;
}

// A keyword key names a child by its keyword text, any other key by the text as written.
CString GetKeyText(const CReader& reader, int keyId)
{
    const CToken& key = reader.m_KeyToken;
    // A quoted key keeps its own text even when its id is that of a keyword.
    return !key.m_Quoted && keyId > TOKEN_UNSIGNED ? GetTokenText(keyId) : CString(key.GetText());
}

CVlmGuiFactory& GetFactory(CVlmGuiContext* context)
{
    return context->GetFactory();
}

// A property holding a T built in place, so that a body is read straight into its final value.
template <typename T>
T& StartProperty(SVlmGuiProperty& property, int32_t tokenId, SVlmGuiDebugData* debugData)
{
    // The returned reference points into the property's value, so the caller must finish filling
    // it before the property is moved into a description.
    property.tokenId = tokenId;
    property.value.Set(T());
    property.debugData = debugData;
    return *property.value.Get<T>();
}

bool IsBracketed(const char* text, int length)
{
    // The minimum of 2 keeps the first and last character apart. "[]" passes and gives an empty
    // statement.
    return length >= 2 && text[0] == '[' && text[length - 1] == ']';
}

} // namespace

// The result says whether the key is a registered property, not whether its value was good. A bad
// value is logged and still gives true, because false makes the caller read the statement as a
// child widget.
bool CVlmGuiFactory::ReadProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t keyId,
                                  GuiFile::SNode* group, bool& isNestedWidget, bool& mayRepeat,
                                  SVlmGuiDebugData* debugData)
{
    const SVlmGuiPropertyRegistration* record = FindProperty(keyId);
    if (!record)
        return false;
    // Set before the nested-widget exit because the caller needs it when it reads that widget
    // itself.
    mayRepeat = record->mayRepeat;
    if (record->nestedWidget)
    {
        isNestedWidget = true;
        return true;
    }

    const CToken& value = reader.m_ValueToken;
    const int length = value.GetTextLength();
    const bool bracketed = IsBracketed(value.GetText(), length);
    // Noted before the value is read: a read function may move the lexer on, and the message
    // should give the line of the statement.
    const int line = debugData ? debugData->line : reader.GetLexer().GetLine();
    if (record->callback || (record->dataStatementAllowed && bracketed))
    {
        if (!bracketed)
        {
            VLM_LOG_ERROR("failed reading callback, at line %d in file %s", line,
                          reader.GetLexer().GetFileName().c_str());
            return true;
        }
        SVlmGuiProperty property;
        property.tokenId = keyId;
        // Cuts off both brackets: "[abc]" has length 5, so 3 characters are copied from the second
        // one on, giving "abc".
        property.value.Set(SDataProperty{CString(value.GetText() + 1, length - 2), record->callback});
        property.debugData = debugData;
        AddGuiProperty(description.properties, std::move(property), mayRepeat);
        return true;
    }
    // A record without a read function is treated like a failed read.
    if (record->read.empty() || !record->read(description, reader, keyId, group, mayRepeat, debugData))
        VLM_LOG_ERROR("failed reading property, at line %d in file %s", line,
                      reader.GetLexer().GetFileName().c_str());
    return true;
}

// Brings statements with and without "=" to one form, so that the ReadKeyword overrides find the
// value in m_ValueToken either way.
void CGuiPersistent::ReadStatement(CReader& reader, int keyId)
{
    // Without an "=" the token after the key is the value: "template name {" and "button {". The
    // statement reader sets the operator only when there is one, so it is cleared for the next
    // statement, which may be the first of a body read by this one.
    if (reader.m_OperatorToken.m_Id == TOKEN_NONE)
    {
        // In "button }" the brace belongs to the enclosing block, so it is given back; it is still
        // taken as the value, which ReadKeyword then rejects as a name.
        GiveBackClosingBrace(reader);
        reader.TakeCurrentTokenAsValue();
        if (reader.m_ValueToken.GetText()[0] == '@')
            reader.m_ValueToken = reader.ReadValueWithVariables();
    }
    reader.m_OperatorToken.m_Id = TOKEN_NONE;
    ReadKeyword(reader, keyId);
}

void CGuiPersistent::ReadKeyword(CReader& reader, int keyId)
{
    // The qualified call is needed: this class's own ReadStatement calls ReadKeyword, so going
    // through it would recurse without end.
    CPersistent::ReadStatement(reader, keyId);
}

bool CGuiPersistent::CanEnterBody(CReader& reader) const
{
    // Depth starts at 0 for the file and grows by one per nested reader, so this bounds how deep
    // the readers can recurse on the stack. It has to be asked before a nested reader is made.
    if (m_depth < kGuiMaxBodyDepth)
        return true;
    reader.AddError("Nested too deeply");
    return false;
}

// The target is borrowed: the caller owns the description and must keep it in place until the body
// has been read.
SVlmGuiFileDescPersistent::SVlmGuiFileDescPersistent(GuiFile::SNode* group, CVlmGuiContext* context,
                                                     SVlmGuiFileDesc* target, bool reload, int depth)
    : CGuiPersistent(depth), m_group(group), m_context(context), m_target(target), m_reload(reload)
{
}

CVlmPtr<SVlmGuiDebugData> SVlmGuiFileDescPersistent::MakeDebugData(CReader& reader) const
{
    // The file record is taken from the description being filled, so it passes from the root down
    // through the nested bodies. The line is the lexer's current one, so callers make the record
    // before reading a body.
    SVlmGuiSharedFilename* file = m_target->debugData ? m_target->debugData->file.Get() : nullptr;
    return CVlmPtr<SVlmGuiDebugData>(SVlmGuiDebugData::Create(reader.GetLexer().GetLine(), file));
}

// False means that the body was too deep and was not entered. True does not vouch for the
// statements inside, whose errors are reported as they are read.
bool SVlmGuiFileDescPersistent::ReadBody(CReader& reader, SVlmGuiFileDesc& description)
{
    if (!CanEnterBody(reader))
        return false;
    SVlmGuiFileDescPersistent body(m_group, m_context, &description, m_reload, GetDepth() + 1);
    body.ReadBlock(reader);
    return true;
}

void SVlmGuiFileDescPersistent::ReadKeyword(CReader& reader, int keyId)
{
    // The language's own keywords are tested first, so a property registered under one of these
    // ids would not be reached from here.
    switch (keyId)
    {
    case GUI_KEYWORD_BLOCKOVERRIDE:
        ReadNamedBlock<CVlmGuiFactory::SBlockOverrideDesc>(reader, keyId, "blockoverride", false);
        return;
    case GUI_KEYWORD_BLOCK:
        ReadNamedBlock<CVlmGuiFactory::SBlockDesc>(reader, keyId, "block", true);
        return;
    case GUI_KEYWORD_TEMPLATE:
    case GUI_KEYWORD_LOCAL_TEMPLATE:
        ReadTemplate(reader, keyId == GUI_KEYWORD_LOCAL_TEMPLATE);
        return;
    case GUI_KEYWORD_USING:
        ReadUsing(reader);
        return;
    default:
        break;
    }
    // Punctuation cannot start a statement.
    if (keyId < TOKEN_FIRST_KEYWORD)
    {
        reader.ReportUnexpectedToken();
        return;
    }
    const CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData(reader);
    bool isNestedWidget = false;
    bool mayRepeat = false;
    // An unregistered key is a child: "button { }" becomes a repeatable GUI_KEYWORD_WIDGET
    // property whose description is named "button". A nested-widget property keeps its own id
    // instead and follows the repeat rule of its record. A plain property has been dealt with
    // inside the call.
    if (!GetFactory(m_context).ReadProperty(*m_target, reader, keyId, m_group, isNestedWidget, mayRepeat,
                                            debugData.Get()))
        ReadChild(reader, GUI_KEYWORD_WIDGET, GetKeyText(reader, keyId), true, debugData.Get());
    else if (isNestedWidget)
        ReadChild(reader, keyId, GetKeyText(reader, keyId), mayRepeat, debugData.Get());
}

void SVlmGuiFileDescPersistent::ReadChild(CReader& reader, int32_t propertyId, const CString& typeName,
                                          bool mayRepeat, SVlmGuiDebugData* debugData)
{
    const CToken& value = reader.m_ValueToken;
    if (!IsOpenBrace(value) && !IsNameToken(value))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    SVlmGuiProperty property;
    SVlmGuiFileDesc& child = StartProperty<SVlmGuiFileDesc>(property, propertyId, debugData);
    child.name = typeName;
    child.debugData = debugData;
    // "button = fancy" gives a child with no body of its own and "fancy" in its using list. The
    // token is a reference into the reader and changes once the body is read, so it must be tested
    // before that.
    if (!IsOpenBrace(value))
        child.usingList.Add(CString(value.GetText()));
    else if (!ReadBody(reader, child))
        return;
    // Added only now, so a child whose body was refused leaves nothing in the target.
    AddGuiProperty(m_target->properties, std::move(property), mayRepeat);
}

// TBlock must derive from SVlmGuiFileDesc, since the block is handed to ReadBody and filled like
// any other description.
template <typename TBlock>
void SVlmGuiFileDescPersistent::ReadNamedBlock(CReader& reader, int32_t propertyId, const char* typeName,
                                               bool nameOptional)
{
    const CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData(reader);
    CString blockName;
    // For "block {" the brace is already the value, and the body follows directly. In "block name
    // {" the value is the name and the brace must still be fetched. A blockoverride takes the
    // second way in all cases, so one without a name is rejected.
    if (!nameOptional || !IsOpenBrace(reader.m_ValueToken))
    {
        if (!ReadValueName(reader, blockName) || !ExpectOpenBrace(reader))
            return;
    }
    SVlmGuiProperty property;
    TBlock& block = StartProperty<TBlock>(property, propertyId, debugData.Get());
    // The name field holds the kind of statement; the name written in the text goes into
    // blockName.
    block.name = typeName;
    block.blockName = std::move(blockName);
    block.debugData = debugData;
    if (ReadBody(reader, block))
        AddGuiProperty(m_target->properties, std::move(property), true);
}

void SVlmGuiFileDescPersistent::ReadTemplate(CReader& reader, bool isLocal)
{
    const CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData(reader);
    CString name;
    if (!ReadValueName(reader, name) || !ExpectOpenBrace(reader))
        return;
    SVlmGuiFileDesc description;
    description.name = "template";
    description.debugData = debugData;
    if (!ReadBody(reader, description))
        return;
    // The factory takes the description over, so from here on only the stored one may be used.
    const SVlmGuiFileDesc& stored =
        GetFactory(m_context).RegisterTemplate(std::move(description), name, m_reload, isLocal);

    SVlmGuiProperty mark;
    // The id comes from the stored template, not from the text just read: for a repeated name
    // without reload the factory keeps the first description, and the mark then points at that
    // one. It is 0 when the stored one has no source record.
    StartProperty<CVlmGuiFactory::STemplateID>(mark, GUI_KEYWORD_TEMPLATE, debugData.Get()).nodeId =
        stored.debugData ? stored.debugData->nodeId : 0;
    AddGuiProperty(m_target->properties, std::move(mark), true);
}

void SVlmGuiFileDescPersistent::ReadUsing(CReader& reader)
{
    CString name;
    if (!ReadValueName(reader, name))
        return;
    // Must come before the property below, which moves the name away. The list holds the bare
    // name, while the property also records where the line stood.
    m_target->usingList.Add(name);
    SVlmGuiProperty property;
    StartProperty<CVlmGuiFactory::SUsing>(property, GUI_KEYWORD_USING, MakeDebugData(reader).Get()).name =
        std::move(name);
    AddGuiProperty(m_target->properties, std::move(property), true);
}

SVlmGuiTypesReader::SVlmGuiTypesReader(const CString& groupName, CVlmGuiContext* context,
                                       SVlmGuiSharedFilename* file, GuiFile::SNode* group, bool reload,
                                       int depth)
    : CGuiPersistent(depth), m_groupName(groupName), m_context(context), m_file(file), m_group(group),
      m_reload(reload)
{
}

void SVlmGuiTypesReader::ReadKeyword(CReader& reader, int keyId)
{
    if (keyId == GUI_KEYWORD_TYPE || keyId == GUI_KEYWORD_LOCAL_TYPE)
    {
        ReadType(reader, keyId == GUI_KEYWORD_LOCAL_TYPE);
        return;
    }
    if (keyId != GUI_KEYWORD_TYPES)
    {
        CGuiPersistent::ReadKeyword(reader, keyId);
        return;
    }
    CString name;
    // The order matters: each test relies on the one before it, and ExpectOpenBrace advances the
    // lexer, so it may run only after the name was accepted.
    if (!ReadValueName(reader, name) || !ExpectOpenBrace(reader) || !CanEnterBody(reader))
        return;
    // Group names build up with the nesting: a block "b" inside a block "a" reads its types into
    // group "a:b".
    SVlmGuiTypesReader nested(m_groupName + ":" + name, m_context, m_file.Get(), m_group, m_reload,
                              GetDepth() + 1);
    nested.ReadBlock(reader);
}

void SVlmGuiTypesReader::ReadType(CReader& reader, bool isLocal)
{
    // Made first, so that it holds the line of the type statement and not one from inside the
    // body.
    const CVlmPtr<SVlmGuiDebugData> debugData(
        SVlmGuiDebugData::Create(reader.GetLexer().GetLine(), m_file.Get()));
    CString name;
    if (!ReadValueName(reader, name))
        return;
    reader.NextToken();
    CLexer& lexer = reader.GetLexer();
    // The "=" is optional: "type fancy = button {" and "type fancy button {" both give the name
    // "fancy" and the base "button".
    if (lexer.GetCurrentToken().m_Id == TOKEN_EQUALS)
        reader.NextToken();
    if (!IsNameToken(lexer.GetCurrentToken()))
    {
        GiveBackClosingBrace(reader);
        reader.ReportUnexpectedToken();
        return;
    }
    // Copied at once, because looking for the brace replaces the current token.
    const CString baseName = lexer.GetCurrentToken().GetText();
    if (!ExpectOpenBrace(reader) || !CanEnterBody(reader))
        return;
    SVlmGuiFileDesc description;
    // A type's description is named after its base. The type's own name is passed separately to
    // RegisterType.
    description.name = baseName;
    description.debugData = debugData;
    SVlmGuiFileDescPersistent body(m_group, m_context, &description, m_reload, GetDepth() + 1);
    body.ReadBlock(reader);
    // The base is handed over by name and is not looked up here. Without a file record the file
    // name is empty.
    GetFactory(m_context).RegisterType(std::move(description), name, baseName, m_groupName,
                                       m_file ? m_file->fileName : CString(), m_reload, isLocal);
}

// m_body keeps a pointer to m_root, so a copied or moved object would go on filling the old one's
// root.
CAssetFactoryGUI::CAssetFactoryGUI(CVlmGuiContext* context, bool reload, const CString& fileName,
                                   GuiFile::SNode* file)
    : CGuiPersistent(0), m_context(context), m_reload(reload), m_fileName(fileName), m_group(file),
      m_body(file, context, &m_root, reload, 0)
{
    // One file name record serves the whole file: the body reader, the types readers and the
    // resource blocks all get it through the root's source record.
    CVlmPtr<SVlmGuiSharedFilename> record(new SVlmGuiSharedFilename);
    record->fileName = fileName;
    m_root.debugData = SVlmGuiDebugData::Create(1, record.Get());
}

void CAssetFactoryGUI::ReadKeyword(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case GUI_KEYWORD_TEXTICON:
    case GUI_KEYWORD_TEXTFORMATTING:
    case GUI_KEYWORD_WIDGETSETTINGS:
        if (CanEnterBody(reader))
            ReadGuiResourceBlock(reader, keyId, m_context, m_root.debugData->file.Get(), m_reload, m_group,
                                 GetDepth() + 1);
        return;
    case GUI_KEYWORD_TYPES:
    {
        CString name;
        if (!ReadValueName(reader, name) || !ExpectOpenBrace(reader) || !CanEnterBody(reader))
            return;
        SVlmGuiTypesReader types(name, m_context, m_root.debugData->file.Get(), m_group, m_reload,
                                 GetDepth() + 1);
        types.ReadBlock(reader);
        // Types go to the factory and leave the root empty, so this flag is what gets a file
        // holding nothing but types registered.
        m_typesRead = true;
        return;
    }
    default:
        // Calls ReadKeyword and not ReadStatement, because the value and operator tokens have
        // already been brought into form for this statement.
        m_body.ReadKeyword(reader, keyId);
        return;
    }
}

void CAssetFactoryGUI::OnBlockRead()
{
    // A file with nothing but resource blocks, or with nothing at all, is not registered. The root
    // is moved out, so this reader cannot be used for a second file.
    if (!m_root.properties.IsEmpty() || !m_root.usingList.IsEmpty() || m_typesRead)
        GetFactory(m_context).RegisterGuiAsset(std::move(m_root), m_fileName, m_reload);
}

void ReadGuiText(CVlmGuiContext* context, const CString& text, const CString& fileName, bool reload)
{
    CVlmArray<char> bytes;
    // The text is copied, and the file, lexer and reader below build on that copy by address or
    // reference. The order of declaration keeps each alive until those using it are gone.
    bytes.Assign(text.data(), static_cast<int>(text.size()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName(fileName);
    CTextLexer lexer(file);
    CReader reader(lexer);
    // The null group means that no node tree accompanies this read.
    CAssetFactoryGUI asset(context, reload, fileName, nullptr);
    asset.ReadBlock(reader);
}
