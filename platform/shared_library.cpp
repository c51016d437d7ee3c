/*
 * Wraps dlopen and dlsym, keeping a library's symbols out of the lookup scope of libraries loaded
 * later.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

void* OpenSharedLibrary(const char* fileName, std::string* error, ESharedLibraryBinding binding)
{
    void* library =
        dlopen(fileName, (binding == ESharedLibraryBinding::Now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
    if (!library && error)
    {
        // dlerror may return null, which a std::string cannot be assigned.
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return library;
}

void* FindSharedLibrarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}
