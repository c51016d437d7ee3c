/*
 * Moves released resources out of the shared lists, deletes them, and runs create/destroy pairs
 * once a runner exists. SwapReleasedResources takes a batch under lock; DestroyReleasedResources
 * can then work on it without one. Pairs wait in a static queue until a CGfxDeferredCallRunner
 * replays them and records each result for its destructor.
 */
#include "vlm_gfx2/gfx_release.h"

#include <utility>

void DestroyReleasedResources(SGfxReleaseLists& lists)
{
    for (SGfxReleaseList& list : lists.lists)
    {
        for (CVlmResource* resource : list.resources)
            delete resource;
        list.resources.Clear();
    }
}

bool HasNoReleasedResources(const SGfxReleaseLists& lists)
{
    for (const SGfxReleaseList& list : lists.lists)
    {
        if (!list.resources.IsEmpty())
            return false;
    }
    return true;
}

void SwapReleasedResources(SGfxReleaseLists& pending, SGfxReleaseLists& destination)
{
    for (int kind = 0; kind < kGfxResourceKindCount; ++kind)
    {
        SGfxReleaseList& list = pending.lists[kind];
        // Swapping keeps the lock short. Only the pending side is locked, so the destination must
        // belong to the caller; whatever it still holds moves to pending.
        CScopedSpinLock lock(list.lock);
        list.resources.Swap(destination.lists[kind].resources);
    }
}

namespace
{

CVlmArray<SGfxDeferredCall>& GetPendingCalls()
{
    static CVlmArray<SGfxDeferredCall> calls;
    return calls;
}

CGfxDeferredCallRunner* s_runner = nullptr;

} // namespace

void QueueDeferredGfxCall(const GfxDeferredCreate& create, const GfxDeferredDestroy& destroy)
{
    const SGfxDeferredCall call{create, destroy};
    if (s_runner)
        s_runner->Add(call);
    else
        GetPendingCalls().Add(call);
}

CGfxDeferredCallRunner::CGfxDeferredCallRunner()
{
    // Set before the replay, so a create function that queues another pair runs it directly
    // instead of growing the array being iterated.
    s_runner = this;
    for (const SGfxDeferredCall& call : GetPendingCalls())
        Add(call);
}

CGfxDeferredCallRunner::~CGfxDeferredCallRunner()
{
    for (const SRecord& record : m_records)
    {
        if (record.destroy)
            record.destroy(record.value);
    }
    s_runner = nullptr;
}

void CGfxDeferredCallRunner::Add(const SGfxDeferredCall& call)
{
    const uint32_t value = call.create ? call.create() : 0;
    m_records.Add(SRecord{value, call.destroy});
}

CGfxDeferredCallRunner* CGfxDeferredCallRunner::Get()
{
    return s_runner;
}
