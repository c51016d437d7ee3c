#include "vlm_crashreport2/curl_library.h"

#include "platform/shared_library.h"
#include "vlm_core/vlm_log.h"

#include <string>

bool LoadCurlLibrary(const char* fileName, SCurlLibrary& library)
{
    const auto fill = [](SCurlLibrary& table, CSharedLibraryLookup& lookup)
    {
#define VLM_CURL_FIND_FUNCTION(name) lookup.Find(table.name, #name);
        VLM_CURL_FUNCTIONS(VLM_CURL_FIND_FUNCTION)
#undef VLM_CURL_FIND_FUNCTION
    };
    std::string error;
    // Every function is bound now: a missing one fails here, not in the middle of a transfer.
    if (OpenSharedLibraryTable(fileName, "curl_", library, fill, error, ESharedLibraryBinding::Now))
        return true;
    VLM_LOG_ERROR("%s, so no crash report can be uploaded", error.c_str());
    return false;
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
