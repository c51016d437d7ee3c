/*
 * Lists files and folders through PhysFS and caches whole listings that a background task can
 * prepare ahead of use. ListFilesBelow does the recursive walk behind the file listings; the
 * functions above it choose filters, depth and whether sizes are gathered. PreEnumerateDirectory
 * starts a task and publishes its entry in a shared map guarded by a spin lock.
 * GetPreEnumeratedFiles waits for that task, or lists the folder itself and stores the result.
 * Finished listings are not refreshed, so files added later appear only in direct listings.
 */
#include "vlm_core/virtualfilesystem_listings.h"

#include "vlm_core/system_utils.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_key_hash.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_spin_lock.h"

#include <physfs.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace
{
// One cached listing. The job that fills it holds its own reference, so replacing the entry in
// the map never frees a list that a job still writes.
struct SPreEnumeration
{
    // Set while the job may still be running; null means files is complete and may be read. Read
    // and changed only with g_preEnumerationLock held.
    CVlmPtr<CTask> task;
    TVfsFileList files;
};

using TPreEnumerationMap = std::unordered_map<CString, std::shared_ptr<SPreEnumeration>, CVlmKeyHash>;

// Guards the map and the task of each entry. The job fills files without this lock, which is why
// readers must first wait for the task.
TSpinLockWord g_preEnumerationLock{0};

TPreEnumerationMap& PreEnumerations()
{
    static TPreEnumerationMap* map = new TPreEnumerationMap; // lives until the process ends
    return *map;
}

// PhysFS's listing of one folder, freed when it goes out of scope. Empty before the file system is
// started: PhysFS would list through an allocator it has not set up yet.
class CVfsNameList
{
public:
    explicit CVfsNameList(const char* directory)
        : m_names(PHYSFS_isInit() ? PHYSFS_enumerateFiles(directory) : nullptr)
    {
    }
    ~CVfsNameList()
    {
        if (m_names)
            PHYSFS_freeList(m_names);
    }
    // A copy would free the same PhysFS list twice.
    CVfsNameList(const CVfsNameList&) = delete;
    CVfsNameList& operator=(const CVfsNameList&) = delete;

    char** begin() const { return m_names; }
    // PhysFS ends its list with a null pointer. For a null list end equals begin, so a loop over
    // it does nothing.
    char** end() const
    {
        char** p = m_names;
        while (p && *p)
            ++p;
        return p;
    }

private:
    char** m_names;
};

bool IsVfsDirectory(const CString& path)
{
    PHYSFS_Stat stat;
    return PHYSFS_stat(path.c_str(), &stat) != 0 && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool IsAscii(const char* name)
{
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as ASCII.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

CString JoinVfsPath(const char* directory, const char* name)
{
    CString path(directory);
    path += '/';
    path += name;
    return path;
}

// The files below a folder and, when sizes is given, each one's size from the same status query
// that tells it from a folder: -1 when the query failed or the size is unknown; with sizes, only
// regular files, every other kind of entry told to other.
// False once found ended the listing.
bool ListFilesBelow(const char* directory, TVfsFileList& out, std::vector<std::int64_t>* sizes,
                    const TVfsFileFound& found, const char* extension, const char* filter,
                    const CString& prefix, int depth, int depthLimit, const TVfsEntryFound* other = nullptr)
{
    // A limit of 0 lists one folder only, a negative one has no bound, and a positive one counts
    // levels: with 2, depths 0 to 2 are listed and a folder at depth 3 is logged and skipped,
    // without ending the rest of the walk.
    if (depthLimit > 0 && depth > depthLimit)
    {
        VLM_LOG_ERROR("Reached max depth when enumerating files recursive: %s", directory);
        return true;
    }
    // The temporary list lives until the loop ends and is freed on an early return too.
    for (const char* name : CVfsNameList(directory))
    {
        const CString path = JoinVfsPath(directory, name);
        PHYSFS_Stat stat;
        const bool known = PHYSFS_stat(path.c_str(), &stat) != 0;
        if (known && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
        {
            // Folders are entered whatever their name, as extension and filter apply to files
            // only. The prefix grows with each level, so results are relative to the starting
            // folder: "maps/a.txt" for "data/maps/a.txt" when listing "data".
            if (depthLimit != 0 && !ListFilesBelow(path.c_str(), out, sizes, found, extension, filter,
                                                   prefix + name + "/", depth + 1, depthLimit, other))
                return false;
            continue;
        }
        if (sizes && known && stat.filetype != PHYSFS_FILETYPE_REGULAR)
        {
            if (other && *other)
                (*other)(prefix + name);
            continue;
        }
        if (extension && !EndsWith(name, extension))
            continue;
        // Only the bare name is searched, not the folders in the prefix.
        if (filter && !std::strstr(name, filter))
            continue;
        out.push_back(prefix + name);
        if (sizes)
            sizes->push_back(known ? std::int64_t(stat.filesize) : -1);
        // The entry is already in both lists when found sees it, and stays there if found returns
        // false. That false is passed up through every level and ends the whole walk.
        if (found && sizes && !found(out.back(), sizes->back()))
            return false;
    }
    return true;
}

const char* TextOrNull(const char* text)
{
    return text ? text : "(null)";
}

// Looks the key up with the cache lock held; a running job is waited for with the lock released.
std::shared_ptr<SPreEnumeration> FindPreEnumeration(const CString& key, TSpinLockWord& lock)
{
    // Each wait releases the lock, and the map may change meanwhile, so the key is looked up
    // afresh afterwards instead of trusting the old entry.
    for (;;)
    {
        TPreEnumerationMap& map = PreEnumerations();
        auto found = map.find(key);
        if (found == map.end())
            return nullptr;
        std::shared_ptr<SPreEnumeration> entry = found->second;
        if (!entry->task)
            return entry;
        CVlmPtr<CTask> task = entry->task;
        // Waiting with the lock held would keep every other user of the cache spinning until the
        // job ends. The local reference keeps the task alive meanwhile.
        UnlockSpinLock(lock);
        task->Wait();
        LockSpinLock(lock);
        // Another waiter may have cleared the task first; only the task that was waited for may be
        // marked finished.
        if (entry->task == task)
            entry->task = nullptr;
    }
}

bool MatchesWildcard(const CString& text, const CString& pattern)
{
    const std::vector<CString> pieces = pattern.Split('*');
    if (pieces.empty())
        return true;
    if (pieces.size() == 1)
        return text == pattern;
    const CString& first = pieces.front();
    const CString& last = pieces.back();
    if (!first.empty() && text.compare(0, first.size(), first) != 0)
        return false;
    if (!last.empty() && !EndsWith(text.c_str(), last.c_str()))
        return false;
    // The pieces must also occur in order, so each search starts behind the previous match.
    size_t position = 0;
    for (const CString& piece : pieces)
    {
        const size_t at = text.find(piece, position);
        if (at == CString::npos || at >= text.size())
            return false;
        position = at + piece.size();
    }
    return true;
}
} // namespace

void ListDirectories(const char* directory, TVfsFileList& out)
{
    out.clear();
    out.reserve(kVfsListingReserve);
    for (const char* name : CVfsNameList(directory))
    {
        if (!IsVfsDirectory(JoinVfsPath(directory, name)))
            continue;
        // A folder name with a byte outside ASCII is logged and left out of the result.
        if (IsAscii(name))
            out.push_back(name);
        else
            VLM_LOG_ERROR("Invalid directoryname found: %s", name);
    }
}

void ListFiles(const char* directory, TVfsFileList& out, const char* extension, const char* filter,
               int depthLimit)
{
    out.clear();
    out.reserve(kVfsListingReserve);
    EnumerateFilesRecursive(directory, out, extension, filter, CString(), 0, depthLimit);
}

void EnumerateFilesRecursive(const char* directory, TVfsFileList& out, const char* extension,
                             const char* filter, const CString& prefix, int depth, int depthLimit)
{
    // Without sizes, whatever is not a folder is listed as a file, including entries whose status
    // query failed.
    ListFilesBelow(directory, out, nullptr, nullptr, extension, filter, prefix, depth, depthLimit);
}

void ListFilesWithSizes(const char* directory, TVfsFileList& out, std::vector<std::int64_t>& sizes,
                        const TVfsFileFound& found, const TVfsEntryFound& other)
{
    out.clear();
    out.reserve(kVfsListingReserve);
    sizes.clear();
    sizes.reserve(kVfsListingReserve);
    // The limit of -1 walks the whole tree. Both lists grow together, so sizes[i] belongs to
    // out[i].
    ListFilesBelow(directory, out, &sizes, found, nullptr, nullptr, CString(), 0, -1, &other);
}

void ListFilesTimed(const char* directory, TVfsFileList& out, const char* extension, const char* filter,
                    int depthLimit)
{
    // The steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    ListFiles(directory, out, extension, filter, depthLimit);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    VLM_LOG_DEBUG("Done enumerating '%s'(%s, %s, %d) in %f seconds", directory, TextOrNull(extension),
                  TextOrNull(filter), depthLimit, double(float(nanoseconds) / 1000000000.0f));
}

void DeleteDirectoryRecursive(const char* directory)
{
    // Paths are built whole, never cut to a buffer: a cut path could name another folder.
    TVfsFileList directories;
    TVfsFileList files;
    ListDirectories(directory, directories);
    // Depth 0 gives only the files directly in this folder; the recursion below handles the
    // subfolders.
    ListFiles(directory, files, nullptr, nullptr, 0);
    for (const CString& file : files)
        PHYSFS_delete(JoinVfsPath(directory, file.c_str()).c_str());
    for (const CString& sub : directories)
        DeleteDirectoryRecursive(JoinVfsPath(directory, sub.c_str()).c_str());
    // PhysFS deletes a folder only when it is empty, so this comes after its files and subfolders.
    // It also deletes only in the write directory, though listings cover the whole search path.
    if (!PHYSFS_delete(directory))
        VLM_LOG_DEBUG("Failed to delete directory '%s': %s", directory, GetVfsLastError().c_str());
}

// Joins all the settings of a listing: "data" with ".txt" gives "data|.txt|NULL|-1". The fixed
// tail stands for no filter and no depth limit, so a cached listing must be made with exactly
// those.
CString MakePreEnumerationKey(const char* directory, const char* extension)
{
    CString key(directory);
    key += '|';
    key += extension ? extension : "NULL";
    key += "|NULL|-1";
    return key;
}

void PreEnumerateDirectory(const char* directory, const char* extension)
{
    const CString key = MakePreEnumerationKey(directory, extension);
    {
        // The lock covers only this check. AddLongTask may run the job at once on this thread, and
        // holding the lock then would block the cache for the whole listing.
        CScopedSpinLock lock(g_preEnumerationLock);
        if (PreEnumerations().count(key) != 0)
            return;
    }
    VLM_LOG_DEBUG("Starting pre-enumerating '%s'(%s, %s, %d)", directory, TextOrNull(extension), "(null)",
                  -1);

    // The job keeps its own copies of the texts, so callers may pass temporaries.
    auto entry = std::make_shared<SPreEnumeration>();
    const CString folder(directory);
    const bool hasExtension = extension != nullptr;
    const CString suffix(extension ? extension : "");
    CVlmPtr<CTask> task = AddLongTask(
        [entry, folder, hasExtension, suffix]() {
            ListFilesTimed(folder.c_str(), entry->files, hasExtension ? suffix.c_str() : nullptr, nullptr,
                           -1);
        });

    // The task is set before the entry enters the map, under one lock, so no reader can find an
    // entry with an unfinished list and no task to wait for.
    CScopedSpinLock lock(g_preEnumerationLock);
    // A task that ran at once (no worker threads) is finished already; its entry needs no wait.
    if (!task->IsDone())
        entry->task = task;
    PreEnumerations()[key] = entry;
}

void GetPreEnumeratedFiles(const char* directory, TVfsFileList& out, const char* extension)
{
    const CString key = MakePreEnumerationKey(directory, extension);
    LockSpinLock(g_preEnumerationLock);
    if (std::shared_ptr<SPreEnumeration> entry = FindPreEnumeration(key, g_preEnumerationLock))
    {
        // Copied under the lock, so the caller owns its list and may change it without touching
        // the cache.
        out = entry->files;
    }
    else
    {
        // The lock stays held during this listing, so other callers wait for it and then find the
        // stored entry instead of listing the folder again.
        ListFiles(directory, out, extension, nullptr, -1);
        auto made = std::make_shared<SPreEnumeration>();
        made->files = out;
        PreEnumerations()[key] = made;
    }
    UnlockSpinLock(g_preEnumerationLock);
}

void FilterByWildcards(TVfsFileList& out, const TVfsFileList& in, const TVfsFileList& patterns)
{
    if (patterns.empty())
    {
        // No patterns means no restriction. Results are appended; out is not cleared here.
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    // Keeps the order of the input, with one entry for each pattern a text matches.
    for (const CString& text : in)
        for (const CString& pattern : patterns)
            if (MatchesWildcard(text, pattern))
                out.push_back(text);
}

void ListDirectoryFiles(const char* directory, TVfsFileList& out, const TVfsFileList& patterns,
                        const char* substring, bool direct, const char* extension)
{
    TVfsFileList listed;
    // A direct listing reads the folder as it is now; the other way may return an older cached
    // one.
    if (direct)
        ListFiles(directory, listed, extension, nullptr, -1);
    else
        GetPreEnumeratedFiles(directory, listed, extension);
    for (CString& path : listed)
        path = JoinVfsPath(directory, path.c_str());

    TVfsFileList matched;
    FilterByWildcards(matched, listed, patterns);
    if (!substring)
    {
        out.insert(out.end(), matched.begin(), matched.end());
        return;
    }
    // Both sides are lowered for the search, while the path is returned in its own spelling. The
    // wildcard match before it does no such lowering.
    CString needle(substring);
    needle.ToLower();
    for (const CString& path : matched)
    {
        CString lowered(path);
        lowered.ToLower();
        if (lowered.find(needle) != CString::npos)
            out.push_back(path);
    }
}
