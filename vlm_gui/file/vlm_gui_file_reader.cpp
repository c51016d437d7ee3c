#include "vlm_gui/file/vlm_gui_file_reader.h"

#include <algorithm>
#include <cctype>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_file.h"
#include "vlm_gui/file/vlm_gui_blocks.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// The lexer of a read that builds a node tree: it remembers the text that stood before each of the
// last tokens it scanned, so that a statement's key and a closing brace can keep theirs, and the
// tokens as written. A script variable's definition ("@name = value") is no statement: its text joins
// the text kept before the token after it, so that the definition is written back where it stood.
class CGuiNodeLexer : public CTextLexer
{
public:
    CGuiNodeLexer(CFile& file, const CString& source) : CTextLexer(file), m_source(source) {}

    int GetNextToken() override
    {
        const bool replay = IsLookAheadPending();
        const int64_t start = GetScanPosition();
        const int result = CTextLexer::GetNextToken();
        if (replay)
            return result;
        const SRowData* row = GetRowData().Find<SRowData>();
        const CString rowText = row ? row->m_Text : CString();
        const CString written = GetSource(start + int64_t(rowText.size()), GetScanPosition());
        SScanned& scanned = m_history[m_count++ % kHistory];
        scanned.rowText = m_carried + rowText;
        scanned.written = written;
        m_carried.clear();
        FollowDefinition(scanned.rowText + written);
        return result;
    }

    // The text before the token scanned back tokens ago (1 is the last one).
    const CString& GetRowText(int back) const { return Scanned(back).rowText; }
    // That token as the file writes it, quotes and all.
    const CString& GetWrittenText(int back) const { return Scanned(back).written; }
    // The source between two byte positions of the file.
    CString GetSource(int64_t start, int64_t end) const
    {
        end = std::min(end, int64_t(m_source.size()));
        if (start < 0 || end < start)
            return CString();
        return m_source.substr(size_t(start), size_t(end - start));
    }

private:
    struct SScanned
    {
        CString rowText;
        CString written;
    };

    const SScanned& Scanned(int back) const
    {
        static const SScanned none;
        return back >= 1 && back <= m_count && back <= kHistory ? m_history[(m_count - back) % kHistory]
                                                                : none;
    }

    // A word beginning with "@" where a key may stand, then "=", then the value: the reader takes the
    // three as a definition. The text of all three is carried to the next token.
    void FollowDefinition(const CString& chunk)
    {
        const CToken& token = GetCurrentToken();
        const bool keyPlace = m_previousId != TOKEN_EQUALS && !m_previousOperator;
        m_previousId = token.m_Id;
        m_previousOperator = token.IsComparisonOperator();
        switch (m_definition)
        {
        case EDefinition::None:
            break;
        case EDefinition::Name:
            if (token.m_Id == TOKEN_EQUALS && !token.m_Quoted)
            {
                m_definitionText += chunk;
                m_definition = EDefinition::Operator;
                return;
            }
            m_definition = EDefinition::None;
            break;
        case EDefinition::Operator:
            m_carried = m_definitionText + chunk;
            m_definition = EDefinition::None;
            return;
        }
        if (keyPlace && !token.m_Quoted && token.GetText()[0] == '@')
        {
            m_definition = EDefinition::Name;
            m_definitionText = chunk;
        }
    }

    enum class EDefinition
    {
        None,
        Name,
        Operator,
    };

    static constexpr int kHistory = 4;
    SScanned m_history[kHistory];
    int m_count = 0;
    const CString& m_source;
    CString m_carried;
    EDefinition m_definition = EDefinition::None;
    CString m_definitionText;
    int m_previousId = TOKEN_NONE;
    bool m_previousOperator = false;
};

CGuiNodeLexer* GetNodeLexer(CReader& reader)
{
    return dynamic_cast<CGuiNodeLexer*>(&reader.GetLexer());
}

// Line feeds become CR LF, as every other line of a written file.
CString ToCrLf(const CString& text)
{
    CString converted;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            converted += '\r';
        converted += text[i];
    }
    return converted;
}

// Ends a group node with the text before its closing brace (or the end of the file).
void EndNodeGroup(CReader& reader, GuiFile::SNode* node, bool close)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(node);
    CGuiNodeLexer* lexer = GetNodeLexer(reader);
    if (!group || !lexer)
        return;
    GuiFile::SEndOfList* end = new GuiFile::SEndOfList(close);
    end->keptText = lexer->GetRowText(1);
    group->children.Add(CVlmPtr<GuiFile::SNode>(end));
}

// A headed group keeps whether its "{", the token scanned last, stood on a line of its own.
void KeepBracePlace(CReader& reader, GuiFile::SNode* node)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(node);
    if (const CGuiNodeLexer* lexer = GetNodeLexer(reader); group && lexer)
        group->braceOnOwnLine = lexer->GetRowText(1).find('\n') != CString::npos;
}

void AddChildNode(GuiFile::SNode* parent, GuiFile::SNode* node, const CString& keptText)
{
    CVlmPtr<GuiFile::SNode> held(node);
    if (GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(parent))
    {
        node->keptText = keptText;
        group->children.Add(held);
    }
}

bool IsOpenBrace(const CToken& token)
{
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
    name = reader.m_ValueToken.GetText();
    return true;
}

// The next token must open a braced body.
bool ExpectOpenBrace(CReader& reader)
{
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
    property.tokenId = tokenId;
    property.value.Set(T());
    property.debugData = debugData;
    return *property.value.Get<T>();
}

// "@" and a name, as a value refers to a script variable.
bool IsVariableName(const CString& text)
{
    if (text.size() < 2 || text[0] != '@')
        return false;
    for (size_t i = 1; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

bool IsBracketed(const char* text, int length)
{
    return length >= 2 && text[0] == '[' && text[length - 1] == ']';
}

} // namespace

bool CVlmGuiFactory::ReadProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t keyId,
                                  GuiFile::SNode* group, bool& isNestedWidget, bool& mayRepeat,
                                  SVlmGuiDebugData* debugData)
{
    const SVlmGuiPropertyRegistration* record = FindProperty(keyId);
    if (!record)
        return false;
    mayRepeat = record->mayRepeat;
    if (record->nestedWidget)
    {
        isNestedWidget = true;
        return true;
    }

    const CToken& value = reader.m_ValueToken;
    const int length = value.GetTextLength();
    const bool bracketed = IsBracketed(value.GetText(), length);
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
        property.value.Set(SDataProperty{CString(value.GetText() + 1, length - 2), record->callback});
        property.debugData = debugData;
        AddGuiProperty(description.properties, std::move(property), mayRepeat);
        return true;
    }
    if (record->read.empty() || !record->read(description, reader, keyId, group, mayRepeat, debugData))
        VLM_LOG_ERROR("failed reading property, at line %d in file %s", line,
                      reader.GetLexer().GetFileName().c_str());
    return true;
}

void CGuiPersistent::ReadStatement(CReader& reader, int keyId)
{
    // Without an "=" the token after the key is the value: "template name {" and "button {". The
    // statement reader sets the operator only when there is one, so it is cleared for the next
    // statement, which may be the first of a body read by this one.
    const bool hadOperator = reader.m_OperatorToken.m_Id != TOKEN_NONE;
    if (!hadOperator)
    {
        GiveBackClosingBrace(reader);
        reader.TakeCurrentTokenAsValue();
        if (reader.m_ValueToken.GetText()[0] == '@')
            reader.m_ValueToken = reader.ReadValueWithVariables();
    }
    if (const CGuiNodeLexer* lexer = GetNodeLexer(reader))
    {
        m_keptText = lexer->GetRowText(hadOperator ? 3 : 2);
        m_writtenValue = lexer->GetWrittenText(1);
    }
    reader.m_OperatorToken.m_Id = TOKEN_NONE;
    ReadKeyword(reader, keyId);
}

void CGuiPersistent::ReadKeyword(CReader& reader, int keyId)
{
    CPersistent::ReadStatement(reader, keyId);
}

bool CGuiPersistent::CanEnterBody(CReader& reader) const
{
    if (m_depth < kGuiMaxBodyDepth)
        return true;
    reader.AddError("Nested too deeply");
    return false;
}

SVlmGuiFileDescPersistent::SVlmGuiFileDescPersistent(GuiFile::SNode* group, CVlmGuiContext* context,
                                                     SVlmGuiFileDesc* target, bool reload, int depth)
    : CGuiPersistent(depth), m_group(group), m_context(context), m_target(target), m_reload(reload)
{
}

CVlmPtr<SVlmGuiDebugData> SVlmGuiFileDescPersistent::MakeDebugData(CReader& reader) const
{
    SVlmGuiSharedFilename* file = m_target->debugData ? m_target->debugData->file.Get() : nullptr;
    return CVlmPtr<SVlmGuiDebugData>(SVlmGuiDebugData::Create(reader.GetLexer().GetLine(), file));
}

bool SVlmGuiFileDescPersistent::ReadBody(CReader& reader, SVlmGuiFileDesc& description, GuiFile::SNode* group)
{
    if (!CanEnterBody(reader))
        return false;
    SVlmGuiFileDescPersistent body(group, m_context, &description, m_reload, GetDepth() + 1);
    body.ReadBlock(reader);
    EndNodeGroup(reader, group, true);
    return true;
}

void SVlmGuiFileDescPersistent::AddNode(GuiFile::SNode* node) const
{
    AddChildNode(m_group, node, GetKeptText());
}

void SVlmGuiFileDescPersistent::ReadKeyword(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case GUI_KEYWORD_BLOCKOVERRIDE:
        ReadNamedBlock<CVlmGuiFactory::SBlockOverrideDesc, GuiFile::SBlockOverride>(reader, keyId,
                                                                                    "blockoverride", false);
        return;
    case GUI_KEYWORD_BLOCK:
        ReadNamedBlock<CVlmGuiFactory::SBlockDesc, GuiFile::SBlock>(reader, keyId, "block", true);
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
    const bool quoted = reader.m_ValueToken.m_Quoted;
    if (!GetFactory(m_context).ReadProperty(*m_target, reader, keyId, m_group, isNestedWidget, mayRepeat,
                                            debugData.Get()))
        ReadChild(reader, GUI_KEYWORD_WIDGET, GetKeyText(reader, keyId), true, debugData.Get());
    else if (isNestedWidget)
        ReadChild(reader, keyId, GetKeyText(reader, keyId), mayRepeat, debugData.Get());
    else if (m_group)
    {
        GuiFile::SProperty* node = new GuiFile::SProperty(debugData->nodeId, keyId, quoted);
        // A value the file gave by a script variable is written by its name again while it holds
        // the value read.
        const CString& written = GetWrittenValue();
        if (IsVariableName(written))
            for (int i = m_target->properties.GetSize() - 1; i >= 0; --i)
                if (m_target->properties[i].debugData.Get() == debugData.Get())
                {
                    node->variable = written;
                    node->readValue = m_target->properties[i].value;
                    break;
                }
        AddNode(node);
    }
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
    GuiFile::SNode* node = nullptr;
    if (m_group && IsOpenBrace(value))
    {
        node = new GuiFile::SWidgetDescription(debugData->nodeId);
        AddNode(node);
    }
    if (!IsOpenBrace(value))
        child.usingList.Add(CString(value.GetText()));
    else if (!ReadBody(reader, child, node))
        return;
    AddGuiProperty(m_target->properties, std::move(property), mayRepeat);
}

template <typename TBlock, typename TNode>
void SVlmGuiFileDescPersistent::ReadNamedBlock(CReader& reader, int32_t propertyId, const char* typeName,
                                               bool nameOptional)
{
    const CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData(reader);
    CString blockName;
    if (!nameOptional || !IsOpenBrace(reader.m_ValueToken))
    {
        if (!ReadValueName(reader, blockName) || !ExpectOpenBrace(reader))
            return;
    }
    SVlmGuiProperty property;
    TBlock& block = StartProperty<TBlock>(property, propertyId, debugData.Get());
    block.name = typeName;
    block.blockName = std::move(blockName);
    block.debugData = debugData;
    GuiFile::SNode* node = nullptr;
    if (m_group)
    {
        node = new TNode(debugData->nodeId);
        KeepBracePlace(reader, node);
        AddNode(node);
    }
    if (ReadBody(reader, block, node))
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
    GuiFile::SNode* node = nullptr;
    if (m_group)
    {
        node = new GuiFile::STemplate(debugData->nodeId);
        KeepBracePlace(reader, node);
        AddNode(node);
    }
    if (!ReadBody(reader, description, node))
        return;
    const SVlmGuiFileDesc& stored =
        GetFactory(m_context).RegisterTemplate(std::move(description), name, m_reload, isLocal);

    SVlmGuiProperty mark;
    StartProperty<CVlmGuiFactory::STemplateID>(mark, GUI_KEYWORD_TEMPLATE, debugData.Get()).nodeId =
        stored.debugData ? stored.debugData->nodeId : 0;
    AddGuiProperty(m_target->properties, std::move(mark), true);
}

void SVlmGuiFileDescPersistent::ReadUsing(CReader& reader)
{
    CString name;
    if (!ReadValueName(reader, name))
        return;
    m_target->usingList.Add(name);
    if (m_group)
        AddNode(new GuiFile::SUsing(name));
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
    if (!ReadValueName(reader, name) || !ExpectOpenBrace(reader) || !CanEnterBody(reader))
        return;
    GuiFile::SNode* node = nullptr;
    if (m_group)
    {
        node = new GuiFile::STypeCategory(name);
        KeepBracePlace(reader, node);
        AddChildNode(m_group, node, GetKeptText());
    }
    SVlmGuiTypesReader nested(m_groupName + ":" + name, m_context, m_file.Get(), node, m_reload,
                              GetDepth() + 1);
    nested.ReadBlock(reader);
    EndNodeGroup(reader, node, true);
}

void SVlmGuiTypesReader::ReadType(CReader& reader, bool isLocal)
{
    const CVlmPtr<SVlmGuiDebugData> debugData(
        SVlmGuiDebugData::Create(reader.GetLexer().GetLine(), m_file.Get()));
    CString name;
    if (!ReadValueName(reader, name))
        return;
    reader.NextToken();
    CLexer& lexer = reader.GetLexer();
    if (lexer.GetCurrentToken().m_Id == TOKEN_EQUALS)
        reader.NextToken();
    if (!IsNameToken(lexer.GetCurrentToken()))
    {
        GiveBackClosingBrace(reader);
        reader.ReportUnexpectedToken();
        return;
    }
    const CString baseName = lexer.GetCurrentToken().GetText();
    if (!ExpectOpenBrace(reader) || !CanEnterBody(reader))
        return;
    SVlmGuiFileDesc description;
    description.name = baseName;
    description.debugData = debugData;
    GuiFile::SNode* node = nullptr;
    if (m_group)
    {
        node = new GuiFile::SType(debugData->nodeId);
        AddChildNode(m_group, node, GetKeptText());
    }
    SVlmGuiFileDescPersistent body(node, m_context, &description, m_reload, GetDepth() + 1);
    body.ReadBlock(reader);
    EndNodeGroup(reader, node, true);
    GetFactory(m_context).RegisterType(std::move(description), name, baseName, m_groupName,
                                       m_file ? m_file->fileName : CString(), m_reload, isLocal);
}

CAssetFactoryGUI::CAssetFactoryGUI(CVlmGuiContext* context, bool reload, const CString& fileName,
                                   GuiFile::SNode* file)
    : CGuiPersistent(0), m_context(context), m_reload(reload), m_fileName(fileName), m_group(file),
      m_body(file, context, &m_root, reload, 0)
{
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
    {
        if (!CanEnterBody(reader))
            return;
        // Kept as written: no description holds these blocks.
        const int64_t start = reader.GetLexer().GetFile().GetPosition();
        ReadGuiResourceBlock(reader, keyId, m_context, m_root.debugData->file.Get(), m_reload, nullptr,
                             GetDepth() + 1);
        if (const CGuiNodeLexer* lexer = m_group ? GetNodeLexer(reader) : nullptr)
        {
            const CString body = lexer->GetSource(start, reader.GetLexer().GetFile().GetPosition());
            AddChildNode(m_group, new GuiFile::SResourceBlock(ToCrLf(GetTokenText(keyId) + " = {" + body)),
                         GetKeptText());
        }
        return;
    }
    case GUI_KEYWORD_TYPES:
    {
        CString name;
        if (!ReadValueName(reader, name) || !ExpectOpenBrace(reader) || !CanEnterBody(reader))
            return;
        GuiFile::SNode* node = nullptr;
        if (m_group)
        {
            node = new GuiFile::STypeCategory(name);
            KeepBracePlace(reader, node);
            AddChildNode(m_group, node, GetKeptText());
        }
        SVlmGuiTypesReader types(name, m_context, m_root.debugData->file.Get(), node, m_reload,
                                 GetDepth() + 1);
        types.ReadBlock(reader);
        EndNodeGroup(reader, node, true);
        m_typesRead = true;
        return;
    }
    default:
        m_body.SetKeptText(GetKeptText(), GetWrittenValue());
        m_body.ReadKeyword(reader, keyId);
        return;
    }
}

void CAssetFactoryGUI::OnBlockRead()
{
    if (!m_root.properties.IsEmpty() || !m_root.usingList.IsEmpty() || m_typesRead)
        GetFactory(m_context).RegisterGuiAsset(std::move(m_root), m_fileName, m_reload);
}

void ReadGuiText(CVlmGuiContext* context, const CString& text, const CString& fileName, bool reload)
{
    CVlmArray<char> bytes;
    bytes.Assign(text.data(), static_cast<int>(text.size()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName(fileName);
    CTextLexer lexer(file);
    CReader reader(lexer);
    CAssetFactoryGUI asset(context, reload, fileName, nullptr);
    asset.ReadBlock(reader);
}

GuiFile::SFile* ReadGuiTextWithNodes(CVlmGuiContext* context, const CString& text, const CString& fileName,
                                     bool reload)
{
    GuiFile::SFile* root = GuiFile::CreateFileNode(GuiFile::GetFileNodes(*context), fileName);
    CVlmArray<char> bytes;
    bytes.Assign(text.data(), static_cast<int>(text.size()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName(fileName);
    const size_t lineFeed = text.find('\n');
    root->lineFeedOnly = lineFeed != CString::npos && (lineFeed == 0 || text[lineFeed - 1] != '\r');
    CGuiNodeLexer lexer(file, text);
    CReader reader(lexer);
    CAssetFactoryGUI asset(context, reload, fileName, root);
    asset.ReadBlock(reader);
    EndNodeGroup(reader, root, false);
    return root;
}
