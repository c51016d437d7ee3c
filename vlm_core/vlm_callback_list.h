// CVlmCallbackList: an ordered list of owner-tagged callbacks whose entries may be removed while it runs.
#pragma once

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_log.h"

// Signature is a function type, e.g. void(CTweakable*). Callbacks may remove their own entry, an
// entry already called or one still to come while Invoke runs: every remaining entry is still called
// exactly once. A callback may invoke the list again (a setting's callback that corrects its own
// setting): each invocation walks its own range, which removals adjust, so the outer one goes on where
// it was. Used on one thread.
template <typename Signature>
class CVlmCallbackList
{
public:
    using Function = boost::function<Signature>;

    CVlmCallbackList() = default;
    // A copy takes the entries, never the walks under way in the original.
    CVlmCallbackList(const CVlmCallbackList& other) : m_Entries(other.m_Entries) {}
    CVlmCallbackList& operator=(const CVlmCallbackList& other)
    {
        if (this != &other)
            m_Entries = other.m_Entries;
        return *this;
    }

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
            for (SRun* run = m_Runs; run; run = run->outer)
            {
                // Entries at or past a run's end were added during it and were never due in it.
                if (i >= run->end)
                    continue;
                --run->end;
                // May reach -1 when the entry at 0 removes itself; the next step lands on the new 0.
                if (i <= run->index)
                    --run->index;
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
        SRun run{0, m_Entries.GetSize(), m_Runs};
        // Leaves the chain however the walk ends.
        struct SScope
        {
            ~SScope() { list.m_Runs = run.outer; }
            CVlmCallbackList& list;
            SRun& run;
        } scope{*this, run};
        m_Runs = &run;
        while (run.index < run.end)
        {
            // Read afresh each time: an earlier callback may have moved the entries. The call runs on a
            // copy, so a callback that removes its own entry does not destroy the object it runs in.
            const Function function = m_Entries[run.index].function;
            if (!function.empty())
                function(args...);
            ++run.index;
        }
    }

    // Also from inside a callback: every running walk stops, with no entry left to call.
    void Clear()
    {
        m_Entries.Clear();
        for (SRun* run = m_Runs; run; run = run->outer)
            run->end = 0;
    }

    int GetCount() const { return m_Entries.GetSize(); }
    bool IsEmpty() const { return m_Entries.IsEmpty(); }

private:
    struct SEntry
    {
        const void* owner;
        Function function;
    };

    // One invocation's walk: the next entry and the end of what was due when it began. Each lives on
    // its Invoke's stack, the innermost first in the chain.
    struct SRun
    {
        int index;
        int end;
        SRun* outer;
    };

    CVlmArray<SEntry> m_Entries;
    SRun* m_Runs = nullptr;
};
