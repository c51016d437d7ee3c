// Deferred destruction of graphics resources (the per-kind release lists) and deferred graphics
// work (create/destroy pairs queued before the gfx system exists).
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_spin_lock.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

#include <boost/function.hpp>

// Resources of one kind whose last reference went; held only while appending or swapping.
struct SGfxReleaseList
{
    TSpinLockWord lock{0};
    CVlmArray<CVlmResource*> resources;
};

struct SGfxReleaseLists
{
    SGfxReleaseList lists[kGfxResourceKindCount];
};

// Deletes every object of the set, kind 0 to 18, in queue order, and empties the lists. Takes no
// lock: the set must be private to the caller.
void DestroyReleasedResources(SGfxReleaseLists& lists);
bool HasNoReleasedResources(const SGfxReleaseLists& lists);
// Exchanges each pending list with the destination's under the pending list's lock.
void SwapReleasedResources(SGfxReleaseLists& pending, SGfxReleaseLists& destination);

using GfxDeferredCreate = boost::function<uint32_t()>;
using GfxDeferredDestroy = boost::function<void(uint32_t)>;

struct SGfxDeferredCall
{
    GfxDeferredCreate create;
    GfxDeferredDestroy destroy;
};

// Runs the pair at once when the gfx system is up; otherwise keeps it until it comes up. The
// destroy function runs when the gfx system shuts down, with the create function's result (0
// without one). Main thread only.
void QueueDeferredGfxCall(const GfxDeferredCreate& create, const GfxDeferredDestroy& destroy);

// Owned by the gfx system from a successful Init to the first step of Shutdown.
class CGfxDeferredCallRunner
{
public:
    // Runs every pair queued so far, in queue order; the queue keeps them.
    CGfxDeferredCallRunner();
    // Runs the destroy functions in creation order.
    ~CGfxDeferredCallRunner();
    CGfxDeferredCallRunner(const CGfxDeferredCallRunner&) = delete;
    CGfxDeferredCallRunner& operator=(const CGfxDeferredCallRunner&) = delete;

    void Add(const SGfxDeferredCall& call);

    // The runner of the running gfx system, or null.
    static CGfxDeferredCallRunner* Get();

private:
    struct SRecord
    {
        uint32_t value;
        GfxDeferredDestroy destroy;
    };

    CVlmArray<SRecord> m_records;
};
