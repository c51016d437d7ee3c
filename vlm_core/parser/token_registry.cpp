/*
 * Keeps one set of token ids for the whole program and answers text to id and id to text.
 * GetTokenRegistry builds the tree once from the predefined tokens; the id-to-text table follows
 * at the first GetText and is made again when its size differs from the count. Lookup, GetText and
 * ClearAll share one spin lock over both tables.
 */
#include "vlm_core/parser/token_registry.h"

#include "vlm_core/parser/predefined_tokens.h"
#include "vlm_core/vlm_log.h"

#include <vector>

namespace
{
// Texts that replace or add to the keywords: punctuation, layout and the operators, which keep
// their keyword ids ("greater_than" looks up as 467, whose text is ">").
struct SFixedText
{
    int id;
    const char* text;
};
// Each id must lie below the registry's count, since RebuildIdTexts writes these entries without a
// range check.
const SFixedText kFixedTexts[] = {
    {TOKEN_EQUALS, "="},
    {TOKEN_QUOTE, "\""},
    {TOKEN_OPEN_BRACE, "{"},
    {TOKEN_CLOSE_BRACE, "}"},
    {TOKEN_OPEN_PARENTHESIS, "("},
    {TOKEN_CLOSE_PARENTHESIS, ")"},
    {TOKEN_COMMENT, "#"},
    {TOKEN_COMMA, ","},
    {TOKEN_NEWLINE, "\n"},
    {TOKEN_TAB, "\t"},
    {TOKEN_SPACE, " "},
    {TOKEN_GREATER, ">"},
    {TOKEN_LESS, "<"},
    {TOKEN_LESS_EQUAL, "<="},
    {TOKEN_GREATER_EQUAL, ">="},
    {TOKEN_DIRECTLY_EQUAL, "=="},
    {TOKEN_NOT, "!"},
    {TOKEN_NOT_EQUAL, "!="},
};

const CString& EmptyText()
{
    static const CString empty;
    return empty;
}

// Made before the entry function runs, so that no reader thread races to build them.
const bool s_TokensReady = (GetPredefinedTokens(), GetTokenRegistry(), true);
} // namespace

CTokenTreeContainer::~CTokenTreeContainer()
{
    FreeKeywordIds();
    m_RuntimeTokens.DeleteAll();
}

// Takes no lock: it runs inside the initialiser of a static local, which the language runs once
// while other threads wait.
void CTokenTreeContainer::Build()
{
    BeginBatchInsert();
    const CToken* tokens = GetPredefinedTokens();
    int highest = 0;
    for (int i = 0; i < kPredefinedKeywordCount; ++i)
    {
        Insert(CString(tokens[i].GetText()), new int(tokens[i].m_Id));
        if (tokens[i].m_Id > highest)
            highest = tokens[i].m_Id;
    }
    EndBatchInsert();
    m_Built = true;
    m_HighestPredefinedId = highest;
    // Ids have gaps, so the table is sized by the highest id and not by the number of keywords:
    // 1538 gives 1539 entries.
    m_Count = highest + 1;
}

int CTokenTreeContainer::Lookup(const char* text)
{
    CScopedSpinLock lock(m_Lock);
    if (GetRoot() == nullptr || text == nullptr)
        return TOKEN_NUMBER;
    const int* id = Find(text);
    return id != nullptr ? *id : TOKEN_NUMBER;
}

const CString& CTokenTreeContainer::GetText(int id)
{
    {
        CScopedSpinLock lock(m_Lock);
        if (m_IdTexts.GetSize() != m_Count)
            RebuildIdTexts();
        if (id >= 0 && id < m_IdTexts.GetSize())
            return m_IdTexts[id];
    }
    VLM_LOG_ERROR("Token id %d is not in use; it has no text.", id);
    return EmptyText();
}

// The caller holds the lock. Later loops overwrite earlier ones, so id 467 first gets its keyword
// text and ends as ">".
void CTokenTreeContainer::RebuildIdTexts()
{
    m_IdTexts.Clear();
    m_IdTexts.Resize(m_Count);
    const CToken* tokens = GetPredefinedTokens();
    for (int i = 0; i < kPredefinedKeywordCount; ++i)
        m_IdTexts[tokens[i].m_Id] = tokens[i].GetText();
    for (const CToken* token : m_RuntimeTokens)
    {
        if (token->m_Id >= 0 && token->m_Id < m_Count)
            m_IdTexts[token->m_Id] = token->GetText();
    }
    for (const SFixedText& fixed : kFixedTexts)
        m_IdTexts[fixed.id] = fixed.text;
}

// Leaves dangling pointers in the nodes, so Clear or the tree's destructor has to follow before
// any lookup.
void CTokenTreeContainer::FreeKeywordIds()
{
    ForEachValue([](int* id) { delete id; });
}

void CTokenTreeContainer::ClearAll()
{
    CScopedSpinLock lock(m_Lock);
    m_RuntimeTokens.DeleteAll();
    // The ids go before the nodes, since they are found by walking the tree. The id-to-text table
    // and the count stay, which is why GetText still answers.
    FreeKeywordIds();
    Clear();
    m_Built = false;
}

CTokenTreeContainer& GetTokenRegistry()
{
    // The pointer is set only when Build has returned, so no caller gets a half-built tree.
    static CTokenTreeContainer* const registry = []
    {
        static CTokenTreeContainer tree;
        tree.Build();
        return &tree;
    }();
    return *registry;
}

const CToken* GetPredefinedTokens()
{
    static const std::vector<CToken> tokens = []
    {
        std::vector<CToken> made;
        made.reserve(kPredefinedKeywordCount);
        for (const SPredefinedKeyword& keyword : kPredefinedKeywords)
            made.emplace_back(keyword.id, keyword.text);
        return made;
    }();
    return tokens.data();
}

const CToken& FindPredefinedToken(int id)
{
    const CToken* tokens = GetPredefinedTokens();
    for (int i = 0; i < kPredefinedKeywordCount; ++i)
    {
        if (tokens[i].m_Id == id)
            return tokens[i];
    }
    return tokens[0];
}

int LookupToken(const char* text)
{
    return GetTokenRegistry().Lookup(text);
}

const CString& GetTokenText(int id)
{
    return GetTokenRegistry().GetText(id);
}

int GetHighestPredefinedTokenId()
{
    return GetTokenRegistry().GetHighestPredefinedId();
}

int GetTokenCount()
{
    return GetTokenRegistry().GetCount();
}

void ClearTokenRegistry()
{
    GetTokenRegistry().ClearAll();
}
