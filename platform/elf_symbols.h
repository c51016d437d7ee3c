// A module's ELF symbol table, read from its file on disk: which function an address of the module
// lies in. The static table (.symtab) where the file keeps one, else the dynamic one (.dynsym); the
// file is mapped, never read into the heap, so this serves in a crashed process's copy.
#pragma once

#include <cstddef>
#include <cstdint>

class CElfSymbols
{
public:
    CElfSymbols() = default;
    ~CElfSymbols() { Close(); }
    CElfSymbols(const CElfSymbols&) = delete;
    CElfSymbols& operator=(const CElfSymbols&) = delete;

    // False when the file cannot be mapped or is no 64-bit ELF file; a file without either table
    // (stripped) opens and names nothing.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The difference between where the module is loaded and the addresses its file gives, from the
    // address its first byte is loaded at.
    uint64_t LoadBias(uint64_t imageStart) const;

    // The function holding the address (one of the file's, that is loaded address minus the load
    // bias): its linker name and its start. False when no symbol holds it.
    bool Find(uint64_t address, const char*& name, uint64_t& start) const;

private:
    const unsigned char* m_file = nullptr;
    size_t m_size = 0;
    uint64_t m_firstLoadAddress = 0;
    size_t m_symbolsAt = 0;
    size_t m_symbolCount = 0;
    size_t m_stringsAt = 0;
    size_t m_stringsSize = 0;
};
