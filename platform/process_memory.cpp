#include "platform/process_memory.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void KeepLargeBlocksInOwnMappings()
{
#if defined(__GLIBC__)
    // glibc otherwise raises this threshold to the largest mapped block freed so far (up to 32 MiB):
    // once the first file read whole at start-up is freed, later blocks of that size come from the
    // heap, and the pages they leave there when freed stay resident (about 1.7 MiB at the dialog's
    // start). Blocks this large are few, so their own mappings cost little time.
    constexpr int kOwnMappingBytes = 64 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

void ReleaseProgramReadOnlyPages()
{
#if defined(__linux__)
    // The first object the loader lists is the program itself. Its writable segments hold what
    // the loader relocated and are left alone: only clean pages of the file are dropped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || (header.p_flags & PF_W))
                    continue;
                const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                const uintptr_t start = (begin + page - 1) & ~(page - 1);
                const uintptr_t end = (begin + header.p_memsz) & ~(page - 1);
                if (end > start)
                    madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
            }
            return 1;
        },
        nullptr);
#endif
}
