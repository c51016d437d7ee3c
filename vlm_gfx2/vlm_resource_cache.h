// CVlmResourceCache: the thread-safe cache that hands out the live resource for equal properties,
// lets one thread create a missing one while others asking for it wait, and forgets a resource
// when its last reference goes.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/gfx_state_properties.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// The lock of every graphics cache.
class CVlmRecursiveMutex
{
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// For caches used on one thread only.
struct SVlmResourceNoLock
{
    void lock() {}
    void unlock() {}
};

// Held by the thread that creates a missing resource; others wait by locking it. Recycled through
// a pool of at most kMaxCachedBlockers, so that creations allocate no mutex.
constexpr int kMaxCachedBlockers = 32;

template <typename TLock>
class CVlmBlockerMutex : public CVlmRefCountedCached<CVlmBlockerMutex<TLock>, kMaxCachedBlockers>
{
public:
    std::recursive_mutex m_mutex;
};

template <typename T, typename TProps, typename TLock = CVlmRecursiveMutex,
          typename THash = SGfxPropertiesHash>
class CVlmResourceCache : public CVlmResourceCacheBase
{
    using CBlocker = CVlmBlockerMutex<TLock>;

public:
    // Handed out by Find on a miss: the caller creates the resource and passes the ticket to
    // Insert. Dropping it without Insert lets the waiting threads look again.
    class CTicket
    {
    public:
        CTicket() = default;
        CTicket(const CTicket&) = delete;
        CTicket& operator=(const CTicket&) = delete;
        ~CTicket()
        {
            if (m_cache)
                m_cache->FinishCreation(*this);
        }

    private:
        friend class CVlmResourceCache;
        CVlmPtr<CBlocker> m_blocker;
        CVlmResourceCache* m_cache = nullptr;
        uint32_t m_hash = 0;
    };

    CVlmResourceCache() = default;
    CVlmResourceCache(const CVlmResourceCache&) = delete;
    CVlmResourceCache& operator=(const CVlmResourceCache&) = delete;
    // Stored resources are not released, only told that the cache is gone, so that a later last
    // release does not reach a destroyed cache.
    ~CVlmResourceCache() override
    {
        for (auto& entry : m_map)
            entry.second->SetOwner(nullptr);
        for (T* resource : m_dying)
            resource->SetOwner(nullptr);
    }

    // The shared resource for the properties, or empty with a filled ticket that obliges the
    // caller to create it. Waits while another thread creates a resource of the same hash.
    CVlmPtr<T> Find(const TProps& properties, CTicket& ticket)
    {
        std::unique_lock<TLock> lock(m_lock);
        CVlmPtr<T> found = TakeFound(properties);
        if (found)
            return found;
        const uint32_t hash = THash()(properties);
        for (;;)
        {
            CVlmPtr<CBlocker> blocker = FindPending(hash);
            if (!blocker)
                break;
            // Any creation may wait for the render thread, so the render thread never waits for one:
            // it makes its own, without a ticket, and Insert keeps whichever of the two came first.
            if (CGfxRenderThread::IsRenderThread())
                return CVlmPtr<T>();
            // Never wait for a creation while holding the cache lock.
            lock.unlock();
            blocker->m_mutex.lock();
            lock.lock();
            blocker->m_mutex.unlock();
            blocker.Reset();
            found = TakeFound(properties);
            if (found)
                return found;
        }
        CBlocker* blocker = CBlocker::Acquire();
        if (!blocker)
            blocker = new CBlocker;
        // A pooled blocker is held by no one (waiters unlock before they let go of it), so taking
        // it under the cache lock never waits; try_lock says so, keeping the one lock order
        // blocker before cache that creators and waiters follow.
        if (!blocker->m_mutex.try_lock())
            blocker->m_mutex.lock();
        ticket.m_blocker = blocker;
        ticket.m_cache = this;
        ticket.m_hash = hash;
        m_pending.emplace_back(hash, blocker);
        return CVlmPtr<T>();
    }

    // Stores the resource created for a ticket, ends the creation and answers the resource the cache
    // now holds for the properties: a live twin stored first, else this one. The render thread makes
    // its own instead of waiting for another thread's creation, so two may be made at once; the first
    // stays stored, so that whatever reaches every stored resource (a new anisotropy level) reaches
    // the one its holders already use, and the later caller takes it in place of its own.
    [[nodiscard]] CVlmPtr<T> Insert(const TProps& properties, T* resource, CTicket& ticket)
    {
        return InsertUnless(properties, resource, ticket, [] { return false; });
    }

    // As Insert, unless stale(), asked under the cache lock, tells that the resource was made from a
    // state that changed since: then nothing is stored, the ticket stays open and empty is answered.
    // A change made before a CollectAll is seen here by every resource that call did not collect.
    template <typename TStale>
    [[nodiscard]] CVlmPtr<T> InsertUnless(const TProps& properties, T* resource, CTicket& ticket,
                                          TStale stale)
    {
        std::lock_guard<TLock> lock(m_lock);
        if (stale())
            return CVlmPtr<T>();
        CVlmPtr<T> stored = TakeFound(properties);
        if (!stored)
        {
            m_map.insert_or_assign(properties, resource);
            resource->SetOwner(this);
            if (m_keepAlive)
                resource->AddRef();
            stored = resource;
        }
        if (ticket.m_blocker)
            FinishCreation(ticket);
        return stored;
    }

    void OnResourceReleased(CVlmResource* resource) override
    {
        std::lock_guard<TLock> lock(m_lock);
        auto dying = std::find(m_dying.begin(), m_dying.end(), resource);
        if (dying != m_dying.end())
        {
            *dying = m_dying.back();
            m_dying.pop_back();
            return;
        }
        for (auto it = m_map.begin(); it != m_map.end(); ++it)
        {
            if (it->second == resource)
            {
                m_map.erase(it);
                return;
            }
        }
    }

    // Appends a reference to every live stored resource.
    template <typename TArray>
    void CollectAll(TArray& out)
    {
        std::lock_guard<TLock> lock(m_lock);
        for (auto it = m_map.begin(); it != m_map.end();)
        {
            T* resource = it->second;
            if (resource->TryAddRef())
            {
                out.Add(CVlmPtr<T>(resource));
                resource->Release();
                ++it;
            }
            else
            {
                m_dying.push_back(resource);
                it = m_map.erase(it);
            }
        }
    }

    // Appends a copy of the key of every stored resource, in the map's order.
    template <typename TArray>
    void CollectKeys(TArray& out)
    {
        std::lock_guard<TLock> lock(m_lock);
        for (const auto& entry : m_map)
            out.Add(entry.first);
    }

    // Makes the cache hold a reference to everything it stores, so nothing ever leaves it.
    void SetKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    int GetCount()
    {
        std::lock_guard<TLock> lock(m_lock);
        return static_cast<int>(m_map.size());
    }

    TLock& GetLock() { return m_lock; }

private:
    // A found resource with a reference for the caller; a resource already at 0 references is
    // being released on another thread, so it leaves the map and the lookup misses.
    CVlmPtr<T> TakeFound(const TProps& properties)
    {
        auto it = m_map.find(properties);
        if (it == m_map.end())
            return CVlmPtr<T>();
        T* resource = it->second;
        if (resource->TryAddRef())
        {
            CVlmPtr<T> result(resource);
            resource->Release();
            return result;
        }
        m_dying.push_back(resource);
        m_map.erase(it);
        return CVlmPtr<T>();
    }

    CVlmPtr<CBlocker> FindPending(uint32_t hash) const
    {
        for (const auto& pending : m_pending)
        {
            if (pending.first == hash)
                return pending.second;
        }
        return CVlmPtr<CBlocker>();
    }

    void FinishCreation(CTicket& ticket)
    {
        std::lock_guard<TLock> lock(m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        {
            if (it->second.Get() == ticket.m_blocker.Get())
            {
                m_pending.erase(it);
                break;
            }
        }
        ticket.m_blocker->m_mutex.unlock();
        ticket.m_blocker.Reset();
        ticket.m_cache = nullptr;
    }

    TLock m_lock;
    std::vector<std::pair<uint32_t, CVlmPtr<CBlocker>>> m_pending;
    std::unordered_map<TProps, T*, THash> m_map;
    std::vector<T*> m_dying;
    bool m_keepAlive = false;
};
