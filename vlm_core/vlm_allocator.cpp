/*
 * Supplies the default array allocator, a single shared object over operator new and delete, and a
 * hint that asks Linux for huge pages.
 */
#include "vlm_core/vlm_allocator.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

CVlmNewDeleteAllocator& CVlmNewDeleteAllocator::GetInstance()
{
    static CVlmNewDeleteAllocator instance;
    return instance;
}

void* CVlmNewDeleteAllocator::Allocate(int bytes, int /*flags*/, int /*alignment*/)
{
    // Cast to an unsigned size, a negative count would become enormous.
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

void AdviseHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole pages can be advised: the range shrinks to the pages inside it.
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down: with 4096-byte pages, 10000 bytes at address 5000 give
    // 8192 to 12288, one page.
    const std::uintptr_t start = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(page - 1);
    if (data != nullptr && end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
