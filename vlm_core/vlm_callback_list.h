// CVlmCallbackList: an ordered list of owner-tagged callbacks whose entries may be removed while it runs.
#pragma once

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_log.h"

// Signature is a function type, e.g. void(CTweakable*). Callbacks may remove their own entry, an
// entry already called or one still to come while Invoke runs: every remaining entry is still called
// exactly once. Used on one thread.
template <typename Signature>
class CVlmCallbackList
{
public:
    using Function = boost::function<Signature>;

    // An empty function would end the program when called, so it is refused here.
    bool Add(const void* owner, const Function& function)
    {
        if (function.empty())
        {
            VLM_LOG_ERROR("Refusing to add an empty callback to a callback list");
            return false;
        }
        m_Entries.Add(SEntry{owner, function});
        return true;
    }

    void RemoveOwner(const void* owner)
    {
        for (int i = m_Entries.GetSize() - 1; i >= 0; --i)
        {
            if (m_Entries[i].owner != owner)
                continue;
            EraseRange(i, i + 1);
            // Entries at or past the running end were added during this run and were never due in it.
            if (i < m_RunningEnd)
            {
                --m_RunningEnd;
                // May reach -1 when the entry at 0 removes itself; the next step lands on the new 0.
                if (i <= m_RunningIndex)
                    --m_RunningIndex;
            }
        }
    }

    void EraseRange(int first, int last) { m_Entries.EraseRange(first, last); }

    // Appends copies of the other list's entries, owners and order kept.
    void Append(const CVlmCallbackList& other)
    {
        const CVlmArray<SEntry> entries = other.m_Entries;
        for (const SEntry& entry : entries)
            m_Entries.Add(entry);
    }

    // Entries added while this runs lie at or past the running end and wait for the next Invoke.
    template <typename... Args>
    void Invoke(Args&&... args)
    {
        m_RunningIndex = 0;
        m_RunningEnd = m_Entries.GetSize();
        while (m_RunningIndex < m_RunningEnd)
        {
            // Read afresh each time: an earlier callback may have moved the entries. The call runs on a
            // copy, so a callback that removes its own entry does not destroy the object it runs in.
            const Function function = m_Entries[m_RunningIndex].function;
            if (!function.empty())
                function(args...);
            ++m_RunningIndex;
        }
        m_RunningIndex = 0;
        m_RunningEnd = 0;
    }

    // Also from inside a callback: the running walk stops, with no entry left to call.
    void Clear()
    {
        m_Entries.Clear();
        m_RunningEnd = 0;
    }

    int GetCount() const { return m_Entries.GetSize(); }
    bool IsEmpty() const { return m_Entries.IsEmpty(); }

private:
    struct SEntry
    {
        const void* owner;
        Function function;
    };

    CVlmArray<SEntry> m_Entries;
    int m_RunningIndex = 0;
    int m_RunningEnd = 0;
};
