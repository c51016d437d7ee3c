/*
 * Maps an ELF file read-only and finds the function symbol that covers an address. Open checks the
 * headers, notes the lowest load address and picks one symbol table with its string table; Find
 * then scans that table inside the mapping. LoadBias gives the difference a caller subtracts from
 * a loaded address before calling Find. A name from Find points into the mapping, so it is valid
 * only until Close, another Open or destruction.
 */
#include "platform/elf_symbols.h"

#include "platform/bare_syscall.h"
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace
{
constexpr uint64_t kPageBytes = 4096;

// The section's place in the file, checked to lie inside it.
bool SectionInFile(const Elf64_Shdr& section, size_t fileSize)
{
    // The offset is tested first so that the subtraction cannot wrap, as adding offset and size
    // could. In a file of 1000 bytes, offset 900 with size 200 fails, since only 100 bytes remain.
    return section.sh_type != SHT_NOBITS && section.sh_offset <= fileSize &&
           section.sh_size <= fileSize - section.sh_offset;
}
} // namespace

bool CElfSymbols::Open(const char* path)
{
    Close();
    const int file = int(Sys(SYS_openat, AT_FDCWD, long(path), O_RDONLY | O_CLOEXEC));
    if (file < 0)
        return false;
    struct stat status;
    // The minimum size lets the header be copied below without reading past the mapping.
    const bool regular = Sys(SYS_fstat, file, long(&status)) == 0 && S_ISREG(status.st_mode) &&
                         size_t(status.st_size) >= sizeof(Elf64_Ehdr);
    const long memory =
        regular ? Sys(SYS_mmap, 0, long(status.st_size), PROT_READ, MAP_PRIVATE, file, 0) : -1;
    // The mapping outlives its descriptor, so this closes it on success and failure alike.
    Sys(SYS_close, file);
    if (memory == -1)
        return false;
    m_file = reinterpret_cast<const unsigned char*>(memory);
    m_size = size_t(status.st_size);

    Elf64_Ehdr header;
    memcpy(&header, m_file, sizeof(header));
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > m_size ||
        uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) > m_size - header.e_phoff)
    {
        Close();
        return false;
    }
    // All ones means no loadable segment seen yet; if none turns up, it becomes 0 below.
    m_firstLoadAddress = ~uint64_t(0);
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        memcpy(&segment, m_file + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD && segment.p_vaddr < m_firstLoadAddress)
            m_firstLoadAddress = segment.p_vaddr;
    }
    if (m_firstLoadAddress == ~uint64_t(0))
        m_firstLoadAddress = 0;
    // Segments are mapped in whole pages, so the image starts at the rounded address: 0x401234
    // becomes 0x401000.
    m_firstLoadAddress &= ~(kPageBytes - 1);

    // A missing or unusable section table is no failure: the symbol count stays 0 and Find returns
    // false.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff > m_size ||
        uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > m_size - header.e_shoff)
        return true;
    // The static table names every function, the file's own too; the dynamic one only the exported.
    for (uint32_t type : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)})
    {
        for (uint32_t i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr section;
            memcpy(&section, m_file + header.e_shoff + i * sizeof(section), sizeof(section));
            // A symbol table's sh_link is the index of its string table, so it is checked before
            // it is used to compute an offset.
            if (section.sh_type != type || section.sh_entsize != sizeof(Elf64_Sym) ||
                !SectionInFile(section, m_size) || section.sh_link >= header.e_shnum)
                continue;
            Elf64_Shdr strings;
            memcpy(&strings, m_file + header.e_shoff + section.sh_link * sizeof(strings), sizeof(strings));
            if (strings.sh_type != SHT_STRTAB || !SectionInFile(strings, m_size))
                continue;
            m_symbolsAt = section.sh_offset;
            // The division drops an incomplete entry at the end, so Find reads whole symbols
            // inside the section.
            m_symbolCount = section.sh_size / sizeof(Elf64_Sym);
            m_stringsAt = strings.sh_offset;
            m_stringsSize = strings.sh_size;
            return true;
        }
    }
    return true;
}

void CElfSymbols::Close()
{
    if (m_file)
        Sys(SYS_munmap, long(m_file), long(m_size));
    m_file = nullptr;
    m_size = 0;
    m_symbolsAt = m_symbolCount = m_stringsAt = m_stringsSize = 0;
}

uint64_t CElfSymbols::LoadBias(uint64_t imageStart) const
{
    // An image at 0x7f0000001000 whose first load address is 0x1000 has the bias 0x7f0000000000.
    return imageStart - m_firstLoadAddress;
}

bool CElfSymbols::Find(uint64_t address, const char*& name, uint64_t& start) const
{
    // Holds a value only once found is true; the tests below check found first.
    Elf64_Sym best;
    bool found = false;
    for (size_t i = 0; i < m_symbolCount; ++i)
    {
        Elf64_Sym symbol;
        memcpy(&symbol, m_file + m_symbolsAt + i * sizeof(symbol), sizeof(symbol));
        const unsigned type = ELF64_ST_TYPE(symbol.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
            symbol.st_name >= m_stringsSize || address < symbol.st_value)
            continue;
        // A symbol without a size (one written in assembly) holds only its first byte.
        const uint64_t size = symbol.st_size ? symbol.st_size : 1;
        // The end is exclusive: a start of 0x1000 with size 0x20 covers 0x1000 to 0x101f. Smaller
        // addresses were skipped above, so the difference cannot wrap.
        if (address - symbol.st_value >= size)
            continue;
        // Of aliases, the global name rather than a local one.
        if (!found ||
            (ELF64_ST_BIND(best.st_info) == STB_LOCAL && ELF64_ST_BIND(symbol.st_info) != STB_LOCAL))
            best = symbol;
        found = true;
    }
    if (!found)
        return false;
    const char* text = reinterpret_cast<const char*>(m_file + m_stringsAt + best.st_name);
    const size_t room = m_stringsSize - best.st_name;
    // A name that runs past its table is none.
    if (strnlen(text, room) == room || !*text)
        return false;
    name = text;
    start = best.st_value;
    return true;
}
