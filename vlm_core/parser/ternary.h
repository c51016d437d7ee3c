// CTernary, a ternary search tree from texts to values that ignores ASCII case, with a batch
// insertion that builds a balanced tree.
#pragma once

#include "vlm_core/vlm_string.h"

#include <algorithm>
#include <vector>

template <typename T>
struct STernaryTrait
{
    // What Find answers for a text that is not in the tree.
    static T NotFound() { return T(); }
};

template <typename T, typename TTrait = STernaryTrait<T>>
class CTernary : public TTrait
{
public:
    struct SNode
    {
        T value;    // NotFound() when no key ends here
        char split; // folded to lower case
        SNode* lower;
        SNode* higher;
        SNode* equal;
    };

    CTernary() = default;
    CTernary(const CTernary&) = delete;
    CTernary& operator=(const CTernary&) = delete;
    virtual ~CTernary() { CTernary::Clear(); }

    virtual T Find(const CString& key) const { return CTernary::Find(key.c_str()); }

    virtual T Find(const char* key) const
    {
        if (key == nullptr || *key == '\0')
            return TTrait::NotFound();
        const SNode* node = m_Root;
        signed char c = Fold(*key);
        while (node != nullptr)
        {
            if (c < static_cast<signed char>(node->split))
                node = node->lower;
            else if (c > static_cast<signed char>(node->split))
                node = node->higher;
            else
            {
                c = Fold(*++key);
                if (c == '\0')
                    return node->value;
                node = node->equal;
            }
        }
        return TTrait::NotFound();
    }

    // Until EndBatchInsert, insertions only collect the keys, which it sorts in ascending byte order.
    virtual void BeginBatchInsert() { m_Batch = true; }

    // Inserts the collected keys middle first, then the middles of the halves and so on, so that
    // the tree comes out balanced whatever order the keys were given in.
    virtual void EndBatchInsert()
    {
        m_Batch = false;
        // Equal keys keep the order they came in.
        std::stable_sort(m_Pending.begin(), m_Pending.end(),
                         [](const SPendingEntry& a, const SPendingEntry& b) { return a.key < b.key; });
        const int count = static_cast<int>(m_Pending.size());
        int step = (count + 1) / 2;
        int start = count / 2;
        while (step > 0)
        {
            for (int i = start; i < count; i += step)
                InsertPending(m_Pending[i]);
            start /= 2;
            step = step > 2 ? (step + 1) / 2 : step / 2;
        }
        for (SPendingEntry& entry : m_Pending)
            InsertPending(entry);
        FreePending();
    }

    virtual void Clear()
    {
        CTernary::FreeNode(m_Root);
        m_Root = nullptr;
        FreePending();
        m_Batch = false;
    }

    // Stores value under key, replacing an earlier value of the same key. Empty keys are ignored:
    // no node can stand for them.
    virtual void Insert(const CString& key, T value)
    {
        if (key.empty() || key[0] == '\0')
            return;
        if (m_Batch)
        {
            AddPending(key, value);
            return;
        }
        SNode** link = &m_Root;
        const char* text = key.c_str();
        for (;;)
        {
            const signed char c = Fold(*text);
            SNode* node = *link;
            if (node == nullptr)
            {
                node = new SNode{TTrait::NotFound(), static_cast<char>(c), nullptr, nullptr, nullptr};
                *link = node;
            }
            if (c < static_cast<signed char>(node->split))
                link = &node->lower;
            else if (c > static_cast<signed char>(node->split))
                link = &node->higher;
            else if (*++text == '\0')
            {
                node->value = value;
                return;
            }
            else
                link = &node->equal;
        }
    }

    // Frees node and, recursively, its three subtrees.
    virtual void FreeNode(SNode* node)
    {
        if (node == nullptr)
            return;
        FreeNode(node->lower);
        FreeNode(node->higher);
        FreeNode(node->equal);
        delete node;
    }

    const SNode* GetRoot() const { return m_Root; }

    // Calls visit with every value stored in the tree.
    template <typename TVisit>
    void ForEachValue(TVisit visit) const
    {
        VisitValues(m_Root, visit);
    }

private:
    struct SPendingEntry
    {
        T value;
        CString key;
        bool inserted;
    };

    // Only ASCII letters fold, whatever the locale.
    static signed char Fold(char c)
    {
        return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }

    // Sorted once at the end of the batch: a sorted insertion of each key made a batch quadratic
    // (the keyword table of some 1,500 words took milliseconds of every start).
    void AddPending(const CString& key, T value) { m_Pending.push_back(SPendingEntry{value, key, false}); }

    void InsertPending(SPendingEntry& entry)
    {
        if (entry.inserted)
            return;
        entry.inserted = true;
        Insert(entry.key, entry.value);
    }

    void FreePending() { m_Pending.clear(); }

    template <typename TVisit>
    static void VisitValues(const SNode* node, TVisit& visit)
    {
        if (node == nullptr)
            return;
        if (node->value != TTrait::NotFound())
            visit(node->value);
        VisitValues(node->lower, visit);
        VisitValues(node->higher, visit);
        VisitValues(node->equal, visit);
    }

    SNode* m_Root = nullptr;
    bool m_Batch = false;
    std::vector<SPendingEntry> m_Pending;
};
