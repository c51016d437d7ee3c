// Allocators that own the storage of CVlmArray: the interface, the program-wide new/delete default and
// the inline allocators that lend an array room for N elements.
#pragma once

#include <cstddef>

template <typename T>
class CVlmArray;

class CVlmAllocator
{
public:
    virtual ~CVlmAllocator() = default;
    // Returns a block of at least bytes bytes; every caller passes flags = 0.
    virtual void* Allocate(int bytes, int flags, int alignment) = 0;
    // Accepts a block that Allocate gave out, or null.
    virtual void Free(void* block) = 0;
};

// The one default allocator, over the global operator new and delete.
class CVlmNewDeleteAllocator : public CVlmAllocator
{
public:
    // Made on first use under the run time's thread-safe initialisation of statics.
    static CVlmNewDeleteAllocator& GetInstance();

    void* Allocate(int bytes, int flags, int alignment) override;
    void Free(void* block) override;
};

// Asks the system to back the whole pages of [data, data + bytes) with huge pages where it offers
// them: a large buffer filled once then faults in once per 2 MiB rather than once per 4 KiB, and
// untouched parts still cost no memory. Only a hint; nothing changes where it is not offered.
void AdviseHugePages(void* data, std::size_t bytes);

// Base of the allocators that can lend an array inline storage.
template <typename T>
class CVlmArrayBufAllocator : public CVlmAllocator
{
public:
    // Answers only the array the allocator was declared with (the one directly in front of it in
    // memory): stores the inline storage and its capacity. Leaves both untouched for any other array.
    virtual void GetInlineBuffer(const CVlmArray<T>* array, T** data, int* capacity) = 0;
};

// Inline room for N elements behind an array; the array moves to the heap when it outgrows the room.
template <typename T, int N>
class CVlmInlineArrayAllocator : public CVlmArrayBufAllocator<T>
{
public:
    static_assert(N > 0, "an inline allocator needs room for at least one element");

    CVlmInlineArrayAllocator() = default;
    CVlmInlineArrayAllocator(const CVlmInlineArrayAllocator&) = delete;
    CVlmInlineArrayAllocator& operator=(const CVlmInlineArrayAllocator&) = delete;

    // Heap blocks only: the inline storage is handed out by GetInlineBuffer, never by Allocate.
    void* Allocate(int bytes, int flags, int alignment) override
    {
        return CVlmNewDeleteAllocator::GetInstance().Allocate(bytes, flags, alignment);
    }

    void Free(void* block) override
    {
        if (block == m_Storage)
        {
            return;
        }
        CVlmNewDeleteAllocator::GetInstance().Free(block);
    }

    void GetInlineBuffer(const CVlmArray<T>* array, T** data, int* capacity) override
    {
        // Where this allocator lies when it is declared directly behind its array.
        constexpr std::size_t kAlign = alignof(CVlmInlineArrayAllocator);
        constexpr std::size_t kOffsetBehindArray = (sizeof(CVlmArray<T>) + kAlign - 1) / kAlign * kAlign;
        if (reinterpret_cast<const char*>(array) + kOffsetBehindArray != reinterpret_cast<const char*>(this))
        {
            return;
        }
        *data = GetStorage();
        *capacity = N;
    }

    T* GetStorage() { return reinterpret_cast<T*>(m_Storage); }
    const T* GetStorage() const { return reinterpret_cast<const T*>(m_Storage); }

private:
    alignas(T) unsigned char m_Storage[N * sizeof(T)];
};

template <typename T, int N>
class CVlmHybridArrayAllocator : public CVlmInlineArrayAllocator<T, N>
{
};

template <typename T, int N>
class CVlmStaticArrayAllocator : public CVlmInlineArrayAllocator<T, N>
{
};
