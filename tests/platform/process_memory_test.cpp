#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A table of constants over many pages, in the program's read-only data. Large enough that the
// pages the kernel maps in around any other fault (64 KiB) never reach its middle page: else a
// read of some constant near the table maps that page back before it is looked at.
constexpr int kConstantPages = 64;
struct SConstantTable
{
    unsigned char bytes[kConstantPages * 4096];
};
constexpr SConstantTable MakeConstantTable()
{
    SConstantTable table{};
    for (int i = 0; i < kConstantPages * 4096; ++i)
        table.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return table;
}
const SConstantTable kConstants = MakeConstantTable();
// Relocated by the loader in a position-independent program, then written at run time.
const char* const kRelocatedTexts[] = {"first", "second"};
int g_changedAtRunTime = 1;

// Whether the page holding the address is mapped into this process now (the page cache may
// still hold it: mincore would say so).
bool IsResident(const void* address)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const int pagemap = open("/proc/self/pagemap", O_RDONLY);
    uint64_t entry = 0;
    const bool read =
        pagemap >= 0 && pread(pagemap, &entry, sizeof(entry),
                              off_t(uintptr_t(address) / page * sizeof(entry))) == sizeof(entry);
    if (pagemap >= 0)
        close(pagemap);
    return read && (entry >> 63) != 0;
}
} // namespace

TEST(ProcessMemory, ReleasedReadOnlyPagesReadBackAndWritableDataStays)
{
    // Read through a volatile pointer, so that the sums are not worked out while compiling.
    const volatile unsigned char* bytes = kConstants.bytes;
    unsigned sum = 0;
    for (int i = 0; i < kConstantPages * 4096; ++i)
        sum += bytes[i];
    const unsigned expected = sum;
    g_changedAtRunTime = 42;
    const unsigned char* middle = kConstants.bytes + kConstantPages / 2 * 4096;
    ASSERT_TRUE(IsResident(middle));

    ReleaseProgramReadOnlyPages();
    EXPECT_FALSE(IsResident(middle)) << "the constants' pages were handed back";
    sum = 0;
    for (int i = 0; i < kConstantPages * 4096; ++i)
        sum += bytes[i];
    EXPECT_EQ(sum, expected) << "read back from the file";
    EXPECT_STREQ(kRelocatedTexts[1], "second");
    EXPECT_EQ(g_changedAtRunTime, 42);
}
