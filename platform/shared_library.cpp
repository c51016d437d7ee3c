#include "platform/shared_library.h"

#include <dlfcn.h>

void* OpenSharedLibrary(const char* fileName, std::string* error)
{
    // Every symbol is bound now: a missing one fails here, not in the middle of a transfer.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library && error)
    {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return library;
}

void* FindSharedLibrarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}
