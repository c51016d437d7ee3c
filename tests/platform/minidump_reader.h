// Reading a minidump back in the tests: its directory, its streams and the memory it holds, and
// the build id of an ELF file to compare a module's record with.
#pragma once

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The format's own numbers, written out here rather than taken from the writer, so that a wrong
// constant of the writer fails the tests instead of agreeing with them.
constexpr uint32_t kFormatSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kFormatVersion = 0xA793;
constexpr uint32_t kFormatHeaderSize = 32;
constexpr uint32_t kFormatDirectoryEntrySize = 12;
constexpr uint32_t kFormatThreadSize = 48;
constexpr uint32_t kFormatModuleSize = 108;
// A module record's CodeView location (size, then offset).
constexpr uint32_t kFormatModuleCvRecord = 76;
// "BpEL": a CodeView record holding an ELF file's GNU build id.
constexpr uint32_t kFormatCodeViewElf = 0x4270454C;
constexpr uint32_t kFormatMemoryDescriptorSize = 16;
// The AMD64 context record and where it keeps the stack and instruction pointers.
constexpr uint32_t kFormatContextSize = 1232;
constexpr uint32_t kFormatContextRsp = 152;
constexpr uint32_t kFormatContextRip = 248;

constexpr uint32_t kStreamThreadList = 3;
constexpr uint32_t kStreamModuleList = 4;
constexpr uint32_t kStreamMemoryList = 5;
constexpr uint32_t kStreamException = 6;
constexpr uint32_t kStreamSystemInfo = 7;
constexpr uint32_t kStreamMiscInfo = 15;
constexpr uint32_t kStreamMemoryInfoList = 16;
constexpr uint32_t kStreamLinuxProcStatus = 0x47670004;
constexpr uint32_t kStreamLinuxAuxv = 0x47670008;
constexpr uint32_t kStreamLinuxMaps = 0x47670009;

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline uint64_t Read64(const std::string& bytes, size_t at)
{
    uint64_t value = 0;
    if (at + 8 <= bytes.size())
        memcpy(&value, bytes.data() + at, 8);
    return value;
}

// A minidump's header and stream directory, each stream checked to lie inside the file.
struct SDump
{
    std::string bytes;
    std::vector<uint32_t> types;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> rvas;

    // The stream's offset, or 0 when the dump has none of that type.
    uint32_t Find(uint32_t type) const
    {
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == type)
                return rvas[i];
        return 0;
    }
    // The stream's bytes; empty when the dump has none of that type.
    std::string Stream(uint32_t type) const
    {
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == type && size_t(rvas[i]) + sizes[i] <= bytes.size())
                return bytes.substr(rvas[i], sizes[i]);
        return "";
    }
};

inline void ReadMinidump(const std::filesystem::path& path, SDump& dump)
{
    dump = SDump();
    dump.bytes = ReadFile(path);
    ASSERT_GE(dump.bytes.size(), kFormatHeaderSize);
    ASSERT_EQ(Read32(dump.bytes, 0), kFormatSignature);
    ASSERT_EQ(Read32(dump.bytes, 4) & 0xFFFF, kFormatVersion);
    const uint32_t count = Read32(dump.bytes, 8);
    const uint32_t directory = Read32(dump.bytes, 12);
    ASSERT_LE(size_t(directory) + count * kFormatDirectoryEntrySize, dump.bytes.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t entry = directory + i * kFormatDirectoryEntrySize;
        dump.types.push_back(Read32(dump.bytes, entry));
        dump.sizes.push_back(Read32(dump.bytes, entry + 4));
        dump.rvas.push_back(Read32(dump.bytes, entry + 8));
        EXPECT_LE(size_t(dump.rvas.back()) + dump.sizes.back(), dump.bytes.size()) << "stream " << i;
    }
}

inline std::string ReadUtf16(const std::string& bytes, uint32_t at)
{
    std::string text;
    for (uint32_t c = 0; c < Read32(bytes, at) / 2; ++c)
        text += char(bytes[at + 4 + 2 * c]);
    return text;
}

// The GNU build id of an ELF file, from its note segments.
inline std::string ElfBuildId(const std::string& path)
{
    const std::string file = ReadFile(path);
    if (file.size() < sizeof(Elf64_Ehdr))
        return "";
    Elf64_Ehdr header;
    memcpy(&header, file.data(), sizeof(header));
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        memcpy(&segment, file.data() + header.e_phoff + i * sizeof(segment), sizeof(segment));
        for (size_t at = segment.p_offset;
             segment.p_type == PT_NOTE && at + 12 <= segment.p_offset + segment.p_filesz;)
        {
            const uint32_t nameSize = Read32(file, at), size = Read32(file, at + 4),
                           type = Read32(file, at + 8);
            const size_t description = at + 12 + ((nameSize + 3) & ~3u);
            if (type == NT_GNU_BUILD_ID && file.compare(at + 12, 4, std::string("GNU\0", 4)) == 0)
                return file.substr(description, size);
            at = description + ((size + 3) & ~3u);
        }
    }
    return "";
}

// Where the memory list keeps the address's bytes, or 0 when it holds none.
inline uint32_t MemoryAt(const SDump& dump, uint64_t address, uint64_t size = 1)
{
    const uint32_t list = dump.Find(kStreamMemoryList);
    for (uint32_t i = 0; list && i < Read32(dump.bytes, list); ++i)
    {
        const uint32_t descriptor = list + 4 + i * kFormatMemoryDescriptorSize;
        const uint64_t start = Read64(dump.bytes, descriptor);
        const uint32_t length = Read32(dump.bytes, descriptor + 8);
        if (address >= start && address + size <= start + length)
            return Read32(dump.bytes, descriptor + 12) + uint32_t(address - start);
    }
    return 0;
}
