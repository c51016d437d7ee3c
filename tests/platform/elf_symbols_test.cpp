#include "platform/elf_symbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace
{
// Not exported (the tests are linked without it): only the static table names it.
__attribute__((noinline)) int LocalFunctionToFind(int value)
{
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

TEST(ElfSymbols, TheStaticTableNamesAFunctionTheProgramDoesNotExport)
{
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&LocalFunctionToFind), &info), 0);
    CElfSymbols symbols;
    ASSERT_TRUE(symbols.Open("/proc/self/exe"));
    const uint64_t bias = symbols.LoadBias(uint64_t(uintptr_t(info.dli_fbase)));
    const uint64_t start = uint64_t(uintptr_t(&LocalFunctionToFind)) - bias;
    // Its first byte and one inside it are in it.
    for (uint64_t offset : {uint64_t(0), uint64_t(3)})
    {
        const char* name = nullptr;
        uint64_t symbolStart = 0;
        ASSERT_TRUE(symbols.Find(start + offset, name, symbolStart)) << offset;
        EXPECT_STREQ(name, "_ZN12_GLOBAL__N_119LocalFunctionToFindEi");
        EXPECT_EQ(symbolStart, start);
    }
    const char* name = nullptr;
    uint64_t symbolStart = 0;
    EXPECT_FALSE(symbols.Find(0, name, symbolStart)) << "no function at the file's start";
}

// A shipped library keeps only its dynamic table; a file that is no ELF file is refused.
TEST(ElfSymbols, ALibraryWithOnlyItsDynamicTableNamesItsExportsAndOtherFilesAreRefused)
{
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&abort), &info), 0);
    CElfSymbols symbols;
    ASSERT_TRUE(symbols.Open(info.dli_fname)) << info.dli_fname;
    const char* name = nullptr;
    uint64_t start = 0;
    ASSERT_TRUE(symbols.Find(
        uint64_t(uintptr_t(&abort)) - symbols.LoadBias(uint64_t(uintptr_t(info.dli_fbase))), name, start));
    EXPECT_STREQ(name, "abort");

    const std::filesystem::path text = std::filesystem::temp_directory_path() / "elf_symbols_not_elf.txt";
    std::ofstream(text) << "not an ELF file, but long enough to hold an ELF header's sixty-four bytes.\n";
    EXPECT_FALSE(symbols.Open(text.c_str()));
    EXPECT_FALSE(symbols.IsOpen());
    EXPECT_FALSE(symbols.Open("/nonexistent/library.so"));
    std::filesystem::remove(text);
}
} // namespace
