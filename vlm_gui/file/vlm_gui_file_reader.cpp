#include "vlm_gui/file/vlm_gui_file_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_file.h"
#include "vlm_gui/file/vlm_gui_blocks.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// The lexer of a read that builds a node tree: it remembers the text that stood before each of the
// last tokens it scanned and where they began, so that a statement's key and a closing brace can keep
// theirs and a statement its source as written. A script variable's definition ("@name = value") is
// no statement of the reader's: the lexer keeps its text for a node of its own.
class CGuiNodeLexer : public CTextLexer
{
public:
    struct SDefinitionText
    {
        int64_t begin = -1;
        CString name;
        CString text;
    };

    CGuiNodeLexer(CFile& file, const CString& source) : CTextLexer(file), m_source(source) {}

    int GetNextToken() override
    {
        const bool replay = IsLookAheadPending();
        const int64_t start = GetScanPosition();
        const int result = CTextLexer::GetNextToken();
        if (replay)
            return result;
        const SRowData* row = GetRowData().Find<SRowData>();
        SScanned& scanned = m_history[m_count++ % kHistory];
        scanned.rowStart = start;
        scanned.rowText = row ? row->m_Text : CString();
        scanned.begin = start + int64_t(scanned.rowText.size());
        // A word that ends the text is a token too, though the lexer answers as at the end.
        FollowDefinition(scanned, result != 0 || GetScanPosition() > scanned.begin);
        return result;
    }

    // The text before the token scanned back tokens ago (1 is the last one), and where it began.
    const CString& GetRowText(int back) const { return Scanned(back).rowText; }
    int64_t GetRowStart(int back) const { return Scanned(back).rowStart; }
    int64_t GetBegin(int back) const { return Scanned(back).begin; }
    // Where what was read so far ends: before a token scanned ahead and given back.
    int64_t GetReadEnd() const { return IsLookAheadPending() ? Scanned(1).rowStart : GetScanPosition(); }
    // The source between two byte positions of the file.
    CString GetSource(int64_t start, int64_t end) const
    {
        end = std::min(end, int64_t(m_source.size()));
        if (start < 0 || end < start)
            return CString();
        return m_source.substr(size_t(start), size_t(end - start));
    }
    // The text from where the last node's text ended up to the position, which the next node keeps: every
    // byte of the file goes to one node, so that none is lost to a construct the reader does not know.
    CString KeepUpTo(int64_t position)
    {
        position = std::max(position, m_kept);
        CString text = GetSource(m_kept, position);
        m_kept = position;
        return text;
    }
    // The text up to the position is a node's.
    void MarkKept(int64_t position) { m_kept = std::max(m_kept, position); }
    int64_t GetKeptEnd() const { return m_kept; }
    int64_t GetTextEnd() const { return int64_t(m_source.size()); }
    // The text ends inside a quoted string.
    bool EndsInString() const
    {
        bool inside = false;
        for (size_t i = 0; i < m_source.size(); ++i)
            if (inside && m_source[i] == '\\')
                ++i;
            else if (m_source[i] == '"')
                inside = !inside;
            else if (!inside && (m_source[i] == '#' || m_source[i] == ';'))
                while (i + 1 < m_source.size() && m_source[i + 1] != '\n')
                    ++i;
        return inside;
    }
    // The token scanned last is a "}" (not the end of the text).
    bool EndsWithCloseBrace() const
    {
        const int64_t begin = GetBegin(1);
        return begin >= 0 && begin < int64_t(m_source.size()) && m_source[size_t(begin)] == '}';
    }
    // The definitions scanned since they were last taken, in file order.
    std::vector<SDefinitionText> TakeDefinitions() { return std::exchange(m_definitions, {}); }

private:
    struct SScanned
    {
        int64_t rowStart = -1;
        CString rowText;
        int64_t begin = -1;
    };

    const SScanned& Scanned(int back) const
    {
        static const SScanned none;
        return back >= 1 && back <= m_count && back <= kHistory ? m_history[(m_count - back) % kHistory]
                                                                : none;
    }

    // A word beginning with "@" where a key may stand, then "=", then the value: the reader takes the
    // three as a definition, which ends where the next token's text begins (a spaced "@[...]" value is
    // read past its first token).
    void FollowDefinition(const SScanned& scanned, bool isToken)
    {
        if (m_definition == EDefinition::Value)
        {
            m_pending.text = GetSource(m_begin, scanned.rowStart);
            m_definitions.push_back(std::move(m_pending));
            m_definition = EDefinition::None;
        }
        if (!isToken)
            return;
        const CToken& token = GetCurrentToken();
        const bool keyPlace = m_previousId != TOKEN_EQUALS && !m_previousOperator;
        m_previousId = token.m_Id;
        m_previousOperator = token.IsComparisonOperator();
        switch (m_definition)
        {
        case EDefinition::None:
        case EDefinition::Value:
            break;
        case EDefinition::Name:
            if (token.m_Id == TOKEN_EQUALS && !token.m_Quoted)
            {
                m_definition = EDefinition::Operator;
                return;
            }
            m_definition = EDefinition::None;
            break;
        case EDefinition::Operator:
            m_definition = EDefinition::Value;
            return;
        }
        if (keyPlace && !token.m_Quoted && token.GetText()[0] == '@')
        {
            m_definition = EDefinition::Name;
            m_begin = scanned.begin;
            m_pending = SDefinitionText{scanned.begin, CString(token.GetText() + 1), CString()};
        }
    }

    enum class EDefinition
    {
        None,
        Name,
        Operator,
        Value,
    };

    static constexpr int kHistory = 4;
    SScanned m_history[kHistory];
    int m_count = 0;
    const CString& m_source;
    EDefinition m_definition = EDefinition::None;
    int64_t m_begin = -1;
    SDefinitionText m_pending;
    std::vector<SDefinitionText> m_definitions;
    int64_t m_kept = 0;
    int m_previousId = TOKEN_NONE;
    bool m_previousOperator = false;
};

CGuiNodeLexer* GetNodeLexer(CReader& reader)
{
    return dynamic_cast<CGuiNodeLexer*>(&reader.GetLexer());
}

// The definitions scanned before this point join the group as nodes of their own, with the values
// they gave; without a group (a body kept as text) they wait for the construct that keeps the text.
void AddDefinitionNodes(CReader& reader, CGuiNodeLexer& lexer, GuiFile::SNode* node)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(node);
    if (!group)
        return;
    for (CGuiNodeLexer::SDefinitionText& definition : lexer.TakeDefinitions())
    {
        // Text a statement took already (a definition the reader did not make of it) is that node's.
        if (definition.begin < lexer.GetKeptEnd())
            continue;
        GuiFile::SDefinition* added = new GuiFile::SDefinition(definition.name, definition.text);
        if (const CToken* value = reader.FindVariableValue(definition.name))
        {
            added->value = value->GetText();
            added->valueQuoted = value->m_Quoted;
        }
        GuiFile::AppendNode(*group, added, lexer.KeepUpTo(definition.begin));
        lexer.MarkKept(definition.begin + int64_t(definition.text.size()));
    }
}

// Ends a group node with the text before its closing brace (or the end of the file).
void EndNodeGroup(CReader& reader, GuiFile::SNode* node, bool close)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(node);
    CGuiNodeLexer* lexer = GetNodeLexer(reader);
    if (!lexer)
        return;
    AddDefinitionNodes(reader, *lexer, group);
    // A body the text ends in before its "}" is written without one.
    if (!group)
        return;
    const bool closed = close && lexer->EndsWithCloseBrace();
    auto* end = new GuiFile::SEndOfList(closed);
    end->mayClose = close && !closed && !lexer->EndsInString();
    GuiFile::AppendNode(*group, end, lexer->KeepUpTo(closed ? lexer->GetBegin(1) : lexer->GetTextEnd()));
    if (closed)
        lexer->MarkKept(lexer->GetBegin(1) + 1);
}

// A headed group keeps its header as spelled, from the statement's key up to the text before its "{"
// (the token scanned last), with the names it gave, and that text: a line end or a comment there.
void KeepBracePlace(CReader& reader, GuiFile::SNode* node, int64_t begin, const CString& names)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(node);
    if (CGuiNodeLexer* lexer = GetNodeLexer(reader); group && lexer)
    {
        group->braceText = lexer->GetRowText(1);
        lexer->MarkKept(lexer->GetBegin(1) + 1);
        group->braceRead = true;
        group->headerText = lexer->GetSource(begin, lexer->GetRowStart(1));
        group->headerBegin = begin;
        group->headerNames = names;
    }
}

void AddChildNode(GuiFile::SNode* parent, GuiFile::SNode* node, const CString& keptText)
{
    CVlmPtr<GuiFile::SNode> held(node);
    if (GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(parent))
        GuiFile::AppendNode(*group, node, keptText);
}

// A construct read into a node that has nothing to be written from takes the place of the node as the
// text it was read from, with the node's kept texts.
void KeepAsText(CReader& reader, GuiFile::SNode* parent, GuiFile::SNode* node, uint64_t id)
{
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(parent);
    CGuiNodeLexer* lexer = GetNodeLexer(reader);
    const auto* headed = dynamic_cast<const GuiFile::SGroup*>(node);
    const auto* taking = dynamic_cast<const GuiFile::SWidgetDescription*>(node);
    const bool statement = taking && !taking->templateSource.empty();
    if (!group || !lexer || !headed || (headed->headerText.empty() && !statement))
        return;
    for (CVlmPtr<GuiFile::SNode>& child : group->children)
        if (child.Get() == node)
        {
            // From the header to the end of what was read, or the statement of a widget that takes a
            // template.
            auto* text = new GuiFile::SUnreadText(CString(), id);
            text->text = statement ? taking->templateSource
                                   : lexer->GetSource(headed->headerBegin, lexer->GetReadEnd());
            text->keptText = node->keptText;
            text->trailText = node->trailText;
            if (id != node->nodeId)
                GuiFile::ForgetNode(*node);
            child = CVlmPtr<GuiFile::SNode>(text);
            return;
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
    GuiFile::SGroup* group = dynamic_cast<GuiFile::SGroup*>(GetNodeGroup());
    CGuiNodeLexer* lexer = GetNodeLexer(reader);
    if (lexer)
    {
        AddDefinitionNodes(reader, *lexer, group);
        m_statement.begin = lexer->GetBegin(hadOperator ? 3 : 2);
        m_statement.keptText = lexer->KeepUpTo(m_statement.begin);
    }
    reader.m_OperatorToken.m_Id = TOKEN_NONE;
    const int nodes = group ? group->children.GetSize() : 0;
    // A key the text ends with has no value: the lexer's token is still the key, which is no value of it.
    if (reader.KeyEndsText())
        reader.ReportUnexpectedToken();
    else
        ReadKeyword(reader, keyId);
    // A statement that made no construct is kept as text, so that saving keeps what the author wrote.
    if (lexer && group && group->children.GetSize() == nodes)
        GuiFile::AppendNode(*group, new GuiFile::SUnreadText(GetStatementSource(reader)),
                            m_statement.keptText);
    if (lexer)
        lexer->MarkKept(lexer->GetReadEnd());
}

void CGuiPersistent::ReadKeyword(CReader& reader, int keyId)
{
    CPersistent::ReadStatement(reader, keyId);
}

CString CGuiPersistent::GetStatementSource(CReader& reader) const
{
    const CGuiNodeLexer* lexer = GetNodeLexer(reader);
    return lexer ? lexer->GetSource(m_statement.begin, lexer->GetReadEnd()) : CString();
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
    // A property the description holds already, which it refuses to hold twice.
    const SVlmGuiPropertyRegistration* record = GetFactory(m_context).FindProperty(keyId);
    const bool repeated =
        m_group && record && !record->mayRepeat && FindGuiProperty(m_target->properties, keyId);
    if (!GetFactory(m_context).ReadProperty(*m_target, reader, keyId, m_group, isNestedWidget, mayRepeat,
                                            debugData.Get()))
        ReadChild(reader, GUI_KEYWORD_WIDGET, GetKeyText(reader, keyId), true, debugData.Get());
    else if (isNestedWidget)
        ReadChild(reader, keyId, GetKeyText(reader, keyId), mayRepeat, debugData.Get());
    else if (m_group)
    {
        GuiFile::SProperty* node = new GuiFile::SProperty(debugData->nodeId, keyId, quoted);
        node->source = GetStatementSource(reader);
        node->unread = true;
        for (int i = m_target->properties.GetSize() - 1; i >= 0; --i)
            if (m_target->properties[i].debugData.Get() == debugData.Get() &&
                m_target->properties[i].tokenId == keyId)
            {
                node->readValue = m_target->properties[i].value;
                node->unread = false;
                break;
            }
        if (node->unread && repeated)
        {
            node->unread = false;
            node->refused = true;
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
        KeepBracePlace(reader, node, GetKeptStatement().begin, typeName);
        AddNode(node);
    }
    else if (m_group)
    {
        GuiFile::SWidgetDescription* taking = new GuiFile::SWidgetDescription(debugData->nodeId);
        taking->templateSource = GetStatementSource(reader);
        taking->templateName = value.GetText();
        taking->headerNames = typeName;
        AddNode(node = taking);
    }
    if (!IsOpenBrace(value))
        child.usingList.Add(CString(value.GetText()));
    else if (!ReadBody(reader, child, node))
        return;
    // A repeat the description refused has nothing to be written from: kept as the file wrote it.
    if (!AddGuiProperty(m_target->properties, std::move(property), mayRepeat) && node)
        KeepAsText(reader, m_group, node, GuiFile::kNoNodeId);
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
        KeepBracePlace(reader, node, GetKeptStatement().begin, block.blockName);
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
        KeepBracePlace(reader, node, GetKeptStatement().begin, name);
        AddNode(node);
    }
    if (!ReadBody(reader, description, node))
        return;
    const SVlmGuiFileDesc& stored =
        GetFactory(m_context).RegisterTemplate(std::move(description), name, m_reload, isLocal);
    // A repeat the store refused holds no description to write from: kept as the file wrote it, under
    // the id its mark carries.
    if (node && stored.debugData && stored.debugData->nodeId != debugData->nodeId)
        KeepAsText(reader, m_group, node, debugData->nodeId);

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
    {
        GuiFile::SUsing* node = new GuiFile::SUsing(name);
        node->source = GetStatementSource(reader);
        AddNode(node);
    }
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
        KeepBracePlace(reader, node, GetKeptStatement().begin, name);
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
        KeepBracePlace(reader, node, GetKeptStatement().begin, name + "\n" + baseName);
        AddChildNode(m_group, node, GetKeptText());
    }
    SVlmGuiFileDescPersistent body(node, m_context, &description, m_reload, GetDepth() + 1);
    body.ReadBlock(reader);
    EndNodeGroup(reader, node, true);
    CVlmGuiFactory& factory = GetFactory(m_context);
    factory.RegisterType(std::move(description), name, baseName, m_groupName,
                         m_file ? m_file->fileName : CString(), m_reload, isLocal);
    if (node && !factory.IsHoldingRegistrations() && !factory.FindTypeByNode(debugData->nodeId))
        KeepAsText(reader, m_group, node, GuiFile::kNoNodeId);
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
        ReadGuiResourceBlock(reader, keyId, m_context, m_root.debugData->file.Get(), m_reload, nullptr,
                             GetDepth() + 1);
        // Kept as written, definitions and all: no description holds these blocks.
        if (CGuiNodeLexer* lexer = GetNodeLexer(reader))
        {
            auto* block = new GuiFile::SResourceBlock(GetStatementSource(reader));
            for (const CGuiNodeLexer::SDefinitionText& definition : lexer->TakeDefinitions())
                block->definedNames.Add(definition.name);
            AddChildNode(m_group, block, GetKeptText());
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
            KeepBracePlace(reader, node, GetKeptStatement().begin, name);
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
        m_body.SetKeptStatement(GetKeptStatement());
        m_body.ReadKeyword(reader, keyId);
        return;
    }
}

bool CAssetFactoryGUI::ReadUnmatchedCloseBrace(CReader& reader)
{
    reader.NextToken();
    VLM_LOG_ERROR("Unmatched '}' at line %d in file %s", reader.GetLexer().GetLine(), m_fileName.c_str());
    if (CGuiNodeLexer* lexer = GetNodeLexer(reader); lexer && m_group)
    {
        AddDefinitionNodes(reader, *lexer, m_group);
        AddChildNode(m_group, new GuiFile::SUnreadText("}"), lexer->KeepUpTo(lexer->GetBegin(1)));
        lexer->MarkKept(lexer->GetBegin(1) + 1);
    }
    return true;
}

void CAssetFactoryGUI::OnBlockRead()
{
    if (!m_root.properties.IsEmpty() || !m_root.usingList.IsEmpty() || m_typesRead)
    {
        GetFactory(m_context).ReleaseHeldRegistrations(true);
        GetFactory(m_context).RegisterGuiAsset(std::move(m_root), m_fileName, m_reload);
        m_registered = true;
    }
}

namespace
{

// A byte-order mark is no part of the text: the lexer would read it into the first key.
size_t SkipByteOrderMark(const CString& text)
{
    const size_t length = std::strlen(GuiFile::kUtf8ByteOrderMark);
    return text.compare(0, length, GuiFile::kUtf8ByteOrderMark) == 0 ? length : 0;
}

// The ending most lines have: CR LF when as many or more end so, and for a text of one line.
CString MajorityLineEnd(const CString& text)
{
    int crLf = 0;
    int lineFeeds = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            ++(i > 0 && text[i - 1] == '\r' ? crLf : lineFeeds);
    return lineFeeds > crLf ? "\n" : "\r\n";
}

} // namespace

void ReadGuiText(CVlmGuiContext* context, const CString& text, const CString& fileName, bool reload)
{
    const size_t skipped = SkipByteOrderMark(text);
    CVlmArray<char> bytes;
    bytes.Assign(text.data() + skipped, static_cast<int>(text.size() - skipped));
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
    const size_t skipped = SkipByteOrderMark(text);
    const CString source = text.substr(skipped);
    auto scratch = std::make_unique<GuiFile::SFile>(fileName);
    scratch->byteOrderMark = skipped > 0;
    scratch->lineEnd = MajorityLineEnd(source);
    CVlmArray<char> bytes;
    bytes.Assign(source.data(), static_cast<int>(source.size()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName(fileName);
    CGuiNodeLexer lexer(file, source);
    CReader reader(lexer);
    GuiFile::SFileTable& files = GuiFile::GetFileNodes(*context);
    // A file with a tree keeps it and the descriptions it matches when the read fails, types and
    // templates included; a file read the first time stores them all the same.
    CVlmGuiFactory& factory = context->GetFactory();
    const bool kept = GuiFile::FindFileNode(files, fileName) != nullptr;
    if (kept)
        factory.HoldRegistrations();
    CAssetFactoryGUI asset(context, reload, fileName, scratch.get());
    asset.ReadBlock(reader);
    EndNodeGroup(reader, scratch.get(), false);
    factory.ReleaseHeldRegistrations(!kept);
    if (!asset.IsRegistered())
    {
        GuiFile::ForgetNodes(*scratch);
        return GuiFile::FindFileNode(files, fileName);
    }
    return GuiFile::InstallFileNode(files, std::move(scratch));
}
