// Directory listings of the virtual file system, recursive deletion and the pre-listing cache.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <functional>
#include <vector>

using TVfsFileList = std::vector<CString>;

// Every listing is empty while the file system is not started.

// Result lists reserve this many names before listing.
constexpr size_t kVfsListingReserve = 1024;

// The names of the sub-folders of a folder (every search path entry together). Names with bytes
// of 0x80 and above are left out with an error.
void ListDirectories(const char* directory, TVfsFileList& out);

// The files below a folder, relative to it, sub-folders joined with '/'. extension (may be null):
// a name must end with it; filter (may be null): a name must contain it, both case-sensitive.
// depthLimit 0 lists the folder alone, a negative one descends without limit, n descends n levels.
void ListFiles(const char* directory, TVfsFileList& out, const char* extension = nullptr,
               const char* filter = nullptr, int depthLimit = -1);
void EnumerateFilesRecursive(const char* directory, TVfsFileList& out, const char* extension,
                             const char* filter, const CString& prefix, int depth, int depthLimit);

// ListFiles at any depth with each file's size at the same place in sizes, from the status query
// that tells files from folders: a folder of thousands is asked once a name. -1 where the query
// failed or the size is unknown. found, when given, is told of each file as it is listed. Only
// regular files are listed: an entry that is neither one nor a folder (a named pipe, a socket, a
// device, a link) has no size and no content to read to an end; other, when given, is told of each.
// found answering false ends the listing there, with what was listed so far.
using TVfsFileFound = std::function<bool(const CString& name, std::int64_t size)>;
using TVfsEntryFound = std::function<void(const CString& name)>;
void ListFilesWithSizes(const char* directory, TVfsFileList& out, std::vector<std::int64_t>& sizes,
                        const TVfsFileFound& found = nullptr, const TVfsEntryFound& other = nullptr);

// ListFiles with a debug line giving the time taken.
void ListFilesTimed(const char* directory, TVfsFileList& out, const char* extension, const char* filter,
                    int depthLimit);

// Deletes a folder of the write directory with everything in it.
void DeleteDirectoryRecursive(const char* directory);

// Starts a recursive listing on the "Long Task" pool unless the cache already holds the key.
void PreEnumerateDirectory(const char* directory, const char* extension);
// The cached recursive listing (waiting for a running job), or one made at once and cached.
void GetPreEnumeratedFiles(const char* directory, TVfsFileList& out, const char* extension);
// The cache key of a recursive, unfiltered listing: "directory|extension|NULL|-1".
CString MakePreEnumerationKey(const char* directory, const char* extension);

// Appends the strings of in that match one of the '*' patterns (every match appends once); no
// patterns append everything.
void FilterByWildcards(TVfsFileList& out, const TVfsFileList& in, const TVfsFileList& patterns);

// Appends the full paths of a folder's files at any depth ending in extension, from the cache
// unless direct, filtered by the patterns and by a substring compared ignoring case.
void ListDirectoryFiles(const char* directory, TVfsFileList& out, const TVfsFileList& patterns,
                        const char* substring, bool direct, const char* extension);
