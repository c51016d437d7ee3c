// Shared libraries opened while the program runs, for what only some runs need: the start-up then
// does not load and relocate them.
#pragma once

#include <string>

// How the functions a library calls (in itself and in the libraries it needs) are bound: all when it
// is opened, so that a missing one fails there, or each at its first call, which makes opening a
// library of many dependencies much cheaper.
enum class ESharedLibraryBinding
{
    Now,
    Lazy,
};

// Opens the library by its file name, found as the system's loader finds the libraries a program
// names; null when it cannot be opened, with the loader's reason in error. The library stays
// loaded until the process ends.
void* OpenSharedLibrary(const char* fileName, std::string* error,
                        ESharedLibraryBinding binding = ESharedLibraryBinding::Now);

// The address of the named function or variable of an opened library; null when it has none.
void* FindSharedLibrarySymbol(void* library, const char* name);

// Fills a table of an opened library's functions, each one's name being the prefix and its own.
class CSharedLibraryLookup
{
public:
    CSharedLibraryLookup(void* library, const char* prefix) : m_library(library), m_prefix(prefix) {}

    template <typename TFunction>
    void Find(TFunction& function, const char* name)
    {
        const std::string full = m_prefix + name;
        function = reinterpret_cast<TFunction>(FindSharedLibrarySymbol(m_library, full.c_str()));
        if (!function && m_missing.empty())
            m_missing = full;
    }
    // The first function the library lacks; empty when it has all so far.
    const std::string& GetMissing() const { return m_missing; }

private:
    void* m_library;
    std::string m_prefix;
    std::string m_missing;
};

// Opens the library and fills the table through fill(table, lookup); false, with the reason in
// error ("Cannot load FILE: ..." or "FILE has no FUNCTION") and the table as it was, when the file
// cannot be opened or lacks one of the functions.
template <typename TTable, typename TFill>
bool OpenSharedLibraryTable(const char* fileName, const char* prefix, TTable& table, TFill&& fill,
                            std::string& error, ESharedLibraryBinding binding = ESharedLibraryBinding::Now)
{
    std::string reason;
    void* library = OpenSharedLibrary(fileName, &reason, binding);
    if (!library)
    {
        error = std::string("Cannot load ") + fileName + ": " + reason;
        return false;
    }
    TTable found;
    CSharedLibraryLookup lookup(library, prefix);
    fill(found, lookup);
    if (!lookup.GetMissing().empty())
    {
        error = std::string(fileName) + " has no " + lookup.GetMissing();
        return false;
    }
    table = found;
    return true;
}
