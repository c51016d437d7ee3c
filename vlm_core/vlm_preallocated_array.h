// CVlmPreAllocatedArray: the engine's array over storage the caller hands in (stack scratch of hot
// code), which is its own allocator and moves to the heap, with one logged line, when it outgrows it.
#pragma once

#include "vlm_core/vlm_array.h"

// Logs the growth out of a caller's block; shared by every element type.
void LogPreAllocatedArrayGrowth(int size, int capacity);

// The elements are plain values taken as the storage holds them: none is constructed or destroyed
// while the array is over the caller's block.
template <typename T>
class CVlmPreAllocatedArray : private CVlmAllocator, public CVlmArray<T>
{
public:
    CVlmPreAllocatedArray(T* storage, int capacity, int size) : CVlmArray<T>(this), m_PreAllocated(storage)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "the caller's block holds plain values");
        this->m_Data = storage;
        this->m_Capacity = capacity;
        this->m_Size = size;
    }
    CVlmPreAllocatedArray(const CVlmPreAllocatedArray&) = delete;
    CVlmPreAllocatedArray& operator=(const CVlmPreAllocatedArray&) = delete;

    // The caller's block is forgotten, never freed; a heap block after growth is freed here, while
    // this object is still the allocator.
    ~CVlmPreAllocatedArray() override
    {
        if (this->m_Data == m_PreAllocated)
        {
            this->m_Data = nullptr;
            this->m_Capacity = 0;
            this->m_Size = 0;
        }
        this->ReleaseStorage();
    }

private:
    void* Allocate(int bytes, int flags, int alignment) override
    {
        return CVlmNewDeleteAllocator::GetInstance().Allocate(bytes, flags, alignment);
    }

    // The array frees its old block while it still reports the old size and capacity.
    void Free(void* block) override
    {
        if (block == m_PreAllocated)
        {
            LogPreAllocatedArrayGrowth(this->GetSize(), this->GetCapacity());
            return;
        }
        CVlmNewDeleteAllocator::GetInstance().Free(block);
    }

    T* const m_PreAllocated;
};
