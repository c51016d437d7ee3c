#include "vlm_crashreport2/curl_library.h"

#include "platform/shared_library.h"
#include "vlm_core/vlm_log.h"

#include <string>

bool LoadCurlLibrary(const char* fileName, SCurlLibrary& library)
{
    std::string error;
    void* handle = OpenSharedLibrary(fileName, &error);
    if (!handle)
    {
        VLM_LOG_ERROR("Cannot load %s, so no crash report can be uploaded: %s", fileName, error.c_str());
        return false;
    }
    SCurlLibrary found;
    const char* missing = nullptr;
#define VLM_CURL_FIND_FUNCTION(name)                                                                         \
    found.name = reinterpret_cast<decltype(found.name)>(FindSharedLibrarySymbol(handle, "curl_" #name));     \
    if (!found.name && !missing)                                                                             \
        missing = "curl_" #name;
    VLM_CURL_FUNCTIONS(VLM_CURL_FIND_FUNCTION)
#undef VLM_CURL_FIND_FUNCTION
    if (missing)
    {
        VLM_LOG_ERROR("%s has no %s, so no crash report can be uploaded", fileName, missing);
        return false;
    }
    library = found;
    return true;
}

const SCurlLibrary* GetCurlLibrary()
{
    // The global state must be made once, before the first handle, and not concurrently: a static
    // local's initialisation is both.
    static const SCurlLibrary* const loaded = []() -> const SCurlLibrary*
    {
        static SCurlLibrary library;
        if (!LoadCurlLibrary(kCurlLibraryFileName, library))
            return nullptr;
        library.global_init(CURL_GLOBAL_DEFAULT);
        return &library;
    }();
    return loaded;
}
