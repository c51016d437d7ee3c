#include "vlm_core/vlm_allocator.h"

#include <new>

CVlmNewDeleteAllocator& CVlmNewDeleteAllocator::GetInstance()
{
    static CVlmNewDeleteAllocator instance;
    return instance;
}

void* CVlmNewDeleteAllocator::Allocate(int bytes, int /*flags*/, int /*alignment*/)
{
    if (bytes < 0)
    {
        throw std::bad_alloc();
    }
    return ::operator new(static_cast<std::size_t>(bytes));
}

void CVlmNewDeleteAllocator::Free(void* block)
{
    ::operator delete(block);
}
