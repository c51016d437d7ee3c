// CTokenTreeContainer, the one global registry of token ids: keyword texts to ids through a
// ternary tree, and ids to texts through a table built on first use.
#pragma once

#include "vlm_core/parser/ternary.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_spin_lock.h"
#include "vlm_core/vlm_string.h"

// The lookups of token.h go through this class; use them rather than the tree itself.
class CTokenTreeContainer : public CTernary<int*, STernaryTrait<int*>>
{
public:
    CTokenTreeContainer() = default;
    ~CTokenTreeContainer() override;

    // Inserts every predefined keyword in one balanced batch and counts the ids.
    void Build();

    int Lookup(const char* text);
    const CString& GetText(int id);
    int GetHighestPredefinedId() const { return m_HighestPredefinedId; }
    int GetCount() const { return m_Count; }
    bool IsBuilt() const { return m_Built; }
    void ClearAll();

private:
    void FreeKeywordIds();
    void RebuildIdTexts();

    bool m_Built = false;
    // Tokens added at run time; this program adds none, but the id-to-text table serves them.
    CVlmArray<CToken*> m_RuntimeTokens;
    CVlmArray<CString> m_IdTexts;
    // Entries the id-to-text table must have: the highest id in use + 1.
    int m_Count = 0;
    int m_HighestPredefinedId = 0;
    TSpinLockWord m_Lock{0};
};

// The registry, created and built on first use.
CTokenTreeContainer& GetTokenRegistry();
