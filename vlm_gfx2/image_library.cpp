#include "vlm_gfx2/image_library.h"

#include "platform/shared_library.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/vlm_log.h"

#include <mutex>
#include <string>
#include <thread>

namespace
{
// Never destroyed unjoined: a process that ends without FinishImageLibrary must not abort in a
// static destructor.
std::thread* s_opening = nullptr;
// FreeImage's own state, made again for a read after FinishImageLibrary (as tests do).
std::mutex s_stateMutex;
bool s_initialised = false;
} // namespace

bool LoadImageLibrary(const char* fileName, SImageLibrary& library)
{
    const auto fill = [](SImageLibrary& table, CSharedLibraryLookup& lookup)
    {
#define VLM_IMAGE_FIND_FUNCTION(name) lookup.Find(table.name, #name);
        VLM_IMAGE_LIBRARY_FUNCTIONS(VLM_IMAGE_FIND_FUNCTION)
#undef VLM_IMAGE_FIND_FUNCTION
    };
    std::string error;
    // Bound as the program's own libraries are: the codecs' C++ libraries have thousands of
    // functions, most of which a run never calls.
    if (OpenSharedLibraryTable(fileName, "FreeImage_", library, fill, error, ESharedLibraryBinding::Lazy))
        return true;
    VLM_LOG_ERROR("%s, so no image can be read or saved", error.c_str());
    return false;
}

namespace
{
const SImageLibrary* OpenImageLibraryOnce()
{
    // A static local's initialisation runs once, and a caller that comes while it runs waits.
    static const SImageLibrary* const loaded = []() -> const SImageLibrary*
    {
        static SImageLibrary library;
        return LoadImageLibrary(kImageLibraryFileName, library) ? &library : nullptr;
    }();
    return loaded;
}
} // namespace

const SImageLibrary* GetImageLibrary()
{
    const SImageLibrary* loaded = OpenImageLibraryOnce();
    if (loaded)
    {
        std::lock_guard<std::mutex> lock(s_stateMutex);
        // Only the formats built into the library: no plug-in files are looked for.
        if (!s_initialised)
            loaded->Initialise(TRUE);
        s_initialised = true;
    }
    return loaded;
}

void StartImageLibrary()
{
    if (!s_opening)
        // An engine thread, with the alternate signal stack a crash on it needs.
        s_opening = StartThread(
            [](void*) -> void*
            {
                GetImageLibrary();
                return nullptr;
            },
            nullptr);
}

void FinishImageLibrary()
{
    if (s_opening)
    {
        s_opening->join();
        delete s_opening;
        s_opening = nullptr;
    }
    std::lock_guard<std::mutex> lock(s_stateMutex);
    if (s_initialised)
        OpenImageLibraryOnce()->DeInitialise();
    s_initialised = false;
}
