// The offline stand-in of the platform-services library: instances by handle, callbacks queued
// until VORN_RunCallbacks, a local file store and a telemetry file under the root folder. The
// account and social calls live in vorn_api_social.cpp.
#include "platform/vorn_api/vorn_api.h"
#include "platform/vorn_api/vorn_api_internal.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn_stand_in
{
namespace
{
// Held around the instance map, the handle counter and the pending queues. It is not recursive, so
// code holding it must not call Find or Post, nor run a callback that may call back into the
// library.
std::mutex g_mutex;
std::map<VORN_Handle, std::shared_ptr<SInstance>> g_instances;
// Starts at 1 because 0 means no library, and is not rewound by a shutdown, so an old handle does
// not reach a newer instance until the counter wraps.
VORN_Handle g_nextHandle = 1;
} // namespace

// Returns shared ownership, so a call that is already working on an instance keeps it alive even
// when VORN_Shutdown erases it meanwhile. Null for an unknown handle.
std::shared_ptr<SInstance> Find(VORN_Handle handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_instances.find(handle);
    return it == g_instances.end() ? nullptr : it->second;
}

// A delivery for a handle that is not in the map is dropped without notice, so its callback never
// runs.
void Post(VORN_Handle handle, std::function<void()> delivery)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_instances.find(handle);
    if (it != g_instances.end())
        it->second->pending.push_back(std::move(delivery));
}
} // namespace vorn_stand_in

using namespace vorn_stand_in;

namespace
{
// The answer for a stored file the store does not hold; clients treat it as already deleted.
constexpr const char* kMissingFileText = "search-exception";
constexpr const char* kInvalidNameText = "invalid-file-name";
constexpr const char* kUnreadableFileText = "file-unreadable";
constexpr const char* kUnwritableFileText = "file-unwritable";

// Under the root folder: the stored files, the store's list of names and tags, the events sent.
constexpr const char* kStoreFolder = "vorn_cloud";
constexpr const char* kStoreManifest = "vorn_cloud/manifest.txt";
constexpr const char* kTelemetryFile = "vorn_telemetry.log";

constexpr std::size_t kReadChunk = 4096;

// Queues one answer for the next VORN_RunCallbacks. With a null callback only the answer is
// skipped: the file work its caller did before stays done.
void PostResult(VORN_Handle handle, void* context, VORN_ResultCallback callback, bool success,
                std::string text, std::string data = std::string(), bool hasData = false)
{
    if (!callback)
        return;
    // The closure owns copies of both strings, and the result points into them, so a client must
    // copy what it wants to keep before its callback returns. hasData is separate from data so
    // that an empty string can still be handed over as a non-null pointer.
    Post(handle,
         [=]()
         {
             VORN_Result result{success ? nullptr : text.c_str(), static_cast<std::uint8_t>(success ? 1 : 0),
                                hasData ? data.c_str() : nullptr};
             callback(handle, context, &result);
         });
}

// With the root "saves", "vorn_telemetry.log" becomes "saves/vorn_telemetry.log"; with no root the
// relative path goes to the file functions unchanged.
std::string NativePath(const SInstance& instance, const std::string& relative)
{
    return instance.root.empty() ? relative : instance.root + "/" + relative;
}

// Leaves out untouched when no file functions are set or the file does not open; callers that
// ignore the result rely on that.
bool ReadWhole(const SInstance& instance, const std::string& path, std::string& out)
{
    if (!instance.hasIo)
        return false;
    void* file = instance.io.open(path.c_str(), "rb");
    if (!file)
        return false;
    out.clear();
    char buffer[kReadChunk];
    for (;;)
    {
        const std::uint64_t got = instance.io.read(buffer, 1, sizeof(buffer), file);
        // A short read is not the end, only a count of 0 is: 5000 bytes may arrive as 4096, then
        // 904, then 0.
        if (got == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    instance.io.close(file);
    return true;
}

bool WriteWhole(const SInstance& instance, const std::string& path, const std::string& bytes)
{
    if (!instance.hasIo)
        return false;
    void* file = instance.io.open(path.c_str(), "wb");
    if (!file)
        return false;
    // Empty bytes skip the write call, as opening with "wb" already leaves an empty file. The
    // element size is 1, so the returned count compares directly with the byte count.
    const bool written =
        bytes.empty() || instance.io.write(bytes.data(), 1, bytes.size(), file) == bytes.size();
    instance.io.close(file);
    return written;
}

// A stored name stays inside the store: no absolute path, no parent step, no backslash.
bool IsStoreName(const char* name)
{
    if (!name || !*name || name[0] == '/' || std::strchr(name, '\\'))
        return false;
    const std::string text = name;
    std::size_t start = 0;
    // The test includes equality so that a trailing slash is caught: for "a/" start becomes 2, the
    // size of the text, and one more round finds an empty last part and refuses the name.
    // "a/b.sav" passes as the parts "a" and "b.sav".
    while (start <= text.size())
    {
        const std::size_t end = text.find('/', start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Quoted like an HTTP entity tag: the FNV-1a hash of the bytes.
std::string MakeTag(const std::string& bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Two quotes, 16 hexadecimal digits and the terminator take 19 of the 24 characters.
    char text[24];
    std::snprintf(text, sizeof(text), "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

using Manifest = std::vector<std::pair<std::string, std::string>>;

// A manifest that cannot be read counts as an empty store, which is how the first save starts.
// Lines are kept in file order, split at their first tab into name and tag; a line without a tab
// is skipped, and a last line without a newline is still read.
Manifest ReadManifest(const SInstance& instance)
{
    Manifest manifest;
    std::string text;
    if (!ReadWhole(instance, NativePath(instance, kStoreManifest), text))
        return manifest;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            manifest.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return manifest;
}

bool WriteManifest(const SInstance& instance, const Manifest& manifest)
{
    std::string text;
    for (const auto& [name, tag] : manifest)
        text += name + "\t" + tag + "\n";
    return WriteWhole(instance, NativePath(instance, kStoreManifest), text);
}

// The name must have passed IsStoreName. The extra "files" folder keeps a stored file called
// "manifest.txt" from landing on the manifest itself.
std::string StorePath(const SInstance& instance, const std::string& name)
{
    return NativePath(instance, std::string(kStoreFolder) + "/files/" + name);
}

// Control characters would break the one-line-per-event form of the telemetry file.
std::string OneLine(const char* text, std::size_t room)
{
    std::string out;
    // room bounds the scan because a fixed-size field filled to its last byte has no terminator.
    // Tabs become spaces too, which keeps the tab as the separator between pairs; the unsigned
    // cast lets bytes from 0x80 up, as in UTF-8 text, pass unchanged.
    for (std::size_t i = 0; i < room && text[i]; ++i)
        out += static_cast<unsigned char>(text[i]) < 0x20 ? ' ' : text[i];
    return out;
}
} // namespace

VORN_API VORN_Handle VORN_Initialize(const void* parameters)
{
    Record("VORN_Initialize", {});
    // The block is only tested for null; none of its fields is read here.
    if (!parameters)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const VORN_Handle handle = g_nextHandle++;
    g_instances[handle] = std::make_shared<SInstance>();
    return handle;
}

VORN_API void VORN_SetFileIO(VORN_Handle handle, const VORN_FileIO* functions)
{
    Record("VORN_SetFileIO", {});
    std::shared_ptr<SInstance> instance = Find(handle);
    // A table with any function missing is refused whole, and the one set earlier stays in use.
    // Until a complete table arrives, ReadWhole and WriteWhole fail, and so do the operations that
    // need them.
    if (!instance || !functions || !functions->open || !functions->read || !functions->write ||
        !functions->seek || !functions->tell || !functions->close)
        return;
    instance->io = *functions;
    instance->hasIo = true;
}

VORN_API void VORN_SetRootPath(VORN_Handle handle, const char* path)
{
    Record("VORN_SetRootPath", {Text(path)});
    if (std::shared_ptr<SInstance> instance = Find(handle))
        instance->root = path ? path : "";
}

VORN_API void VORN_RunCallbacks(VORN_Handle handle)
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_instances.find(handle);
        // Swapping the queue out lets the deliveries run without the lock, so a callback may start
        // another operation, whose Find and Post take it again. A callback may even shut the
        // instance down: the rest of this batch is held locally and still delivered.
        if (it == g_instances.end())
            return;
        // What the callbacks start now is delivered by the next call.
        due.swap(it->second->pending);
    }
    for (std::function<void()>& delivery : due)
        delivery();
}

VORN_API void VORN_Shutdown(VORN_Handle handle)
{
    Record("VORN_Shutdown", {});
    std::lock_guard<std::mutex> lock(g_mutex);
    // Answers still queued are never delivered after this, as VORN_RunCallbacks no longer finds
    // the handle; a client waiting on one must release its context itself.
    g_instances.erase(handle);
}

// Works at once, without a callback: 0 when the file was written, -1 for an unknown handle, bad
// arguments or a failed write. A count of 0 is valid even with null arrays.
VORN_API int VORN_TelemetrySendMulti(VORN_Handle handle, const char* const* names, int count,
                                     const VORN_TelemetryPair* const* pairs, const int* pairCounts)
{
    Record("VORN_TelemetrySendMulti", {std::to_string(count)});
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance || count < 0 || (count > 0 && (!names || !pairs || !pairCounts)))
        return -1;
    const std::string path = NativePath(*instance, kTelemetryFile);
    std::string text;
    // The new events are appended in memory and the whole file is written again. The result is
    // ignored because before the first event there is no file, and text then stays empty.
    ReadWhole(*instance, path, text);
    for (int i = 0; i < count; ++i)
    {
        text += names[i] ? OneLine(names[i], std::strlen(names[i])) : std::string();
        // Clamped to 0 and the maximum: -1 gives no pairs and 20 gives 12. An event "start" with
        // the pair map and arena becomes "start", a tab, "map=arena" and a newline.
        const int pairCount = pairCounts[i] < 0                        ? 0
                              : pairCounts[i] > kVornTelemetryMaxPairs ? kVornTelemetryMaxPairs
                                                                       : pairCounts[i];
        for (int p = 0; p < pairCount && pairs[i]; ++p)
            text += "\t" + OneLine(pairs[i][p].key, kVornTelemetryTextSize) + "=" +
                    OneLine(pairs[i][p].value, kVornTelemetryTextSize);
        text += "\n";
    }
    return WriteWhole(*instance, path, text) ? 0 : -1;
}

VORN_API void VORN_FileStorageList(VORN_Handle handle, void* context, VORN_FileListCallback callback)
{
    Record("VORN_FileStorageList", {}, context, callback != nullptr);
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance || !callback)
        return;
    const Manifest manifest = ReadManifest(*instance);
    // The list is the store's state at the time of the call, not of the delivery. The closure
    // keeps its own copy of the manifest, since the entries point into its strings; size and time
    // are 0 because the manifest holds neither.
    Post(handle,
         [=]()
         {
             std::vector<VORN_FileEntry> entries;
             for (const auto& [name, tag] : manifest)
                 entries.push_back({name.c_str(), 0, 0, tag.c_str()});
             VORN_Result result{nullptr, 1, nullptr};
             callback(handle, context, entries.data(), static_cast<int>(entries.size()), &result);
         });
}

VORN_API void VORN_FileStorageRead(VORN_Handle handle, const char* name, const char* localPath, void* context,
                                   VORN_ResultCallback callback)
{
    Record("VORN_FileStorageRead", {Text(name), Text(localPath)}, context, callback != nullptr);
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance)
        return;
    if (!IsStoreName(name) || !localPath)
        return PostResult(handle, context, callback, false, kInvalidNameText);
    // The manifest, not the presence of a file, decides what is stored: a deleted file leaves
    // emptied bytes behind that must not be found again.
    const Manifest manifest = ReadManifest(*instance);
    for (const auto& [stored, tag] : manifest)
    {
        if (stored != name)
            continue;
        std::string bytes;
        if (!ReadWhole(*instance, StorePath(*instance, stored), bytes))
            return PostResult(handle, context, callback, false, kUnreadableFileText);
        // localPath is used as given, without the root folder. The copy is written before this
        // call returns; only the answer waits for VORN_RunCallbacks.
        if (!WriteWhole(*instance, localPath, bytes))
            return PostResult(handle, context, callback, false, kUnwritableFileText);
        return PostResult(handle, context, callback, true, std::string(), tag, true);
    }
    PostResult(handle, context, callback, false, kMissingFileText);
}

VORN_API void VORN_FileStorageSave(VORN_Handle handle, const char* localPath, const char* name, int,
                                   void* context, VORN_ResultCallback callback)
{
    Record("VORN_FileStorageSave", {Text(localPath), Text(name)}, context, callback != nullptr);
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance)
        return;
    if (!IsStoreName(name) || !localPath)
        return PostResult(handle, context, callback, false, kInvalidNameText);
    std::string bytes;
    if (!ReadWhole(*instance, localPath, bytes))
        return PostResult(handle, context, callback, false, kUnreadableFileText);
    // The bytes go first and the manifest after them, so that a failure here leaves the list as it
    // was and no new name is listed without its file.
    if (!WriteWhole(*instance, StorePath(*instance, name), bytes))
        return PostResult(handle, context, callback, false, kUnwritableFileText);
    // The tag depends on the bytes alone, so saving the same content again gives the same tag.
    const std::string tag = MakeTag(bytes);
    Manifest manifest = ReadManifest(*instance);
    bool listed = false;
    for (auto& entry : manifest)
        if (entry.first == name)
        {
            entry.second = tag;
            listed = true;
        }
    if (!listed)
        manifest.emplace_back(name, tag);
    if (!WriteManifest(*instance, manifest))
        return PostResult(handle, context, callback, false, kUnwritableFileText);
    PostResult(handle, context, callback, true, std::string(), tag, true);
}

VORN_API void VORN_FileStorageDelete(VORN_Handle handle, const char* name, void* context,
                                     VORN_ResultCallback callback)
{
    Record("VORN_FileStorageDelete", {Text(name)}, context, callback != nullptr);
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance)
        return;
    if (!IsStoreName(name))
        return PostResult(handle, context, callback, false, kInvalidNameText);
    Manifest manifest = ReadManifest(*instance);
    for (auto it = manifest.begin(); it != manifest.end(); ++it)
    {
        if (it->first != name)
            continue;
        // Erasing invalidates the iterator, so every path from here must leave the loop.
        manifest.erase(it);
        // The file functions cannot remove a file; the emptied bytes are no longer listed.
        WriteWhole(*instance, StorePath(*instance, name), std::string());
        if (!WriteManifest(*instance, manifest))
            return PostResult(handle, context, callback, false, kUnwritableFileText);
        return PostResult(handle, context, callback, true, std::string());
    }
    PostResult(handle, context, callback, false, kMissingFileText);
}
