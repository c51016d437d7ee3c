// Intrusive reference counting: CVlmRefCounted, the owning pointer CVlmPtr and the pooled
// CVlmRefCountedCached.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/noncopyable.hpp>

// Base of every shared engine object. The count starts at 0; the first owner raises it to 1 and the
// object deletes itself when the last owner lets go.
class CVlmRefCounted : private boost::noncopyable
{
public:
    CVlmRefCounted() = default;
    virtual ~CVlmRefCounted() = default;

    // Returns the count before, so a cache can tell a live object from one being released.
    int32_t AddRef() { return m_RefCount.fetch_add(1, std::memory_order_acq_rel); }

    // Only the owner that drops the count from 1 to 0 deletes, so two threads letting go of the last
    // two references at once delete the object exactly once.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

protected:
    // Lowers the count and tells whether this call took it to 0; for classes whose last release
    // does something other than delete (pooled objects, graphics resources).
    bool DropReference() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int32_t> m_RefCount{0};
};

// Owning pointer. Releasing goes through T's own Release, so a class that hides Release (a pooled
// object, a resource that hands itself back to its cache) gets its own last-release path.
template <typename T>
class CVlmPtr
{
public:
    CVlmPtr() = default;
    CVlmPtr(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->AddRef();
    }
    CVlmPtr(const CVlmPtr& other) : CVlmPtr(other.m_Object) {}
    template <typename U>
    CVlmPtr(const CVlmPtr<U>& other) : CVlmPtr(other.Get())
    {
    }
    CVlmPtr(CVlmPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    ~CVlmPtr() { Reset(); }

    CVlmPtr& operator=(const CVlmPtr& other)
    {
        Assign(other.m_Object);
        return *this;
    }
    CVlmPtr& operator=(T* object)
    {
        Assign(object);
        return *this;
    }
    CVlmPtr& operator=(CVlmPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }

    void Reset()
    {
        if (T* old = std::exchange(m_Object, nullptr))
            old->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

    friend bool operator==(const CVlmPtr& a, const CVlmPtr& b) { return a.m_Object == b.m_Object; }

private:
    void Assign(T* object)
    {
        if (object == m_Object)
            return;
        // Reference the new object before letting go of the old one: the old one may own the new.
        if (object)
            object->AddRef();
        T* old = std::exchange(m_Object, object);
        if (old)
            old->Release();
    }

    T* m_Object = nullptr;
};

// Objects made and dropped at a high rate (task handles, task items) go back to a per-class free list
// of at most N objects instead of the heap. T derives from CVlmRefCountedCached<T, N> and may define
// OnReleaseToCache() to drop what it holds when its count reaches 0.
template <typename T, int N>
class CVlmRefCountedCached : public CVlmRefCounted
{
public:
    static constexpr int kMaxCached = N;

    // The most recently cached object, or null when the free list is empty: the caller then makes a
    // new one and, either way, re-initialises it for its new job.
    static T* Acquire()
    {
        SFreeList& list = GetFreeList();
        std::lock_guard<std::recursive_mutex> lock(list.mutex);
        if (list.objects.empty())
            return nullptr;
        T* object = list.objects.back();
        list.objects.pop_back();
        return object;
    }

    void Release()
    {
        if (!DropReference())
            return;
        static_cast<T*>(this)->OnReleaseToCache();
        SFreeList& list = GetFreeList();
        std::unique_lock<std::recursive_mutex> lock(list.mutex);
        if (static_cast<int>(list.objects.size()) < N)
        {
            list.objects.push_back(static_cast<T*>(this));
            return;
        }
        lock.unlock();
        delete this;
    }

    // Makes new objects into the cache until it holds count (at most N), so that the next Acquires
    // find one without the heap.
    static void FillCache(int count)
    {
        SFreeList& list = GetFreeList();
        std::lock_guard<std::recursive_mutex> lock(list.mutex);
        while (static_cast<int>(list.objects.size()) < std::min(count, N))
            list.objects.push_back(new T);
    }

    static int GetCachedCount()
    {
        SFreeList& list = GetFreeList();
        std::lock_guard<std::recursive_mutex> lock(list.mutex);
        return static_cast<int>(list.objects.size());
    }

    void OnReleaseToCache() {}

private:
    // Room for N from the start: returning an object to the cache never allocates.
    struct SFreeList
    {
        SFreeList() { objects.reserve(N); }
        std::recursive_mutex mutex;
        std::vector<T*> objects;
    };

    // Never destroyed: objects released by other statics' destructors at exit still find the list,
    // and the cached objects stay reachable from it.
    static SFreeList& GetFreeList()
    {
        static SFreeList* list = new SFreeList;
        return *list;
    }
};
