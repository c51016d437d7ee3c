// The virtual file system over PhysFS: start-up, data folders, the user folder, mounting, file
// handles with their modes, lengths, seeking, checksums and path questions.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <vector>

struct PHYSFS_File;

struct SVfsFileHandle
{
    PHYSFS_File* file;
    // Non-zero when opened for writing or appending.
    int writable;
};

enum EVfsOpenMode : int
{
    VFS_OPEN_READ = 0,
    VFS_OPEN_WRITE = 1,
    VFS_OPEN_APPEND = 2,
};

enum EVfsSeekOrigin : int
{
    VFS_SEEK_START = 0,
    VFS_SEEK_CURRENT = 1,
    VFS_SEEK_END = 2,
};

// Room of the default user folder's path, in bytes with the terminating zero.
constexpr int kVfsUserDirBufferSize = 520;

// Start-up and search path.
bool InitVirtualFileSystem();
bool ShutdownVirtualFileSystem();
void MountDataDirectories();
void MountFirstCandidate(const std::vector<CString>& candidates);
CString GetLastMountedDataDirectory();
// The program's data directories in mount order, as mounted at start-up.
std::vector<CString> MountedDataDirectories();
void MountVfsDirectory(const char* directory);
void RefreshVfsSearchPath();
// The cached search path, front first, with slashes only; empty before the first refresh.
std::vector<CString> GetVfsSearchPath();

// The user folder.
bool GetDocumentsUserDir(const char* applicationName, char out[kVfsUserDirBufferSize]);
CString GetDefaultUserDirectory(const char* applicationName);
CString ReadUserDirFile();
// Chooses the user folder (the userdir option, else userdir.txt of the data folders, else the
// documents-folder default), mounts it in front of the search path and makes it the write
// directory. Returns the folder, ending in a separator. When no folder can be had at all it shows
// the fatal box and ends the process with exit code 1; a write directory that cannot be set is
// logged and shown, and the result is then empty.
CString SetupVfsUserDirectory(const char* applicationName);

// Files.
SVfsFileHandle* OpenVfsFile(const char* name, int mode);
void CloseVfsFile(SVfsFileHandle* handle);
std::int64_t GetVfsFileLength(SVfsFileHandle* handle);
bool SeekVfsFile(SVfsFileHandle* handle, int origin, std::int64_t offset);
std::uint32_t VfsFileChecksum(SVfsFileHandle* handle, int length);
// Byte reads and writes of an open handle: the count done, -1 on error.
std::int64_t ReadVfsFile(SVfsFileHandle* handle, void* buffer, std::int64_t count);
std::int64_t WriteVfsFile(SVfsFileHandle* handle, const void* buffer, std::int64_t count);
// Reads from the position to the file's length into out; a short read keeps what was read and
// fails. True for an empty file.
bool ReadVfsFileToEnd(SVfsFileHandle* handle, CVlmArray<char>& out);
// The position, -1 when PhysFS cannot tell.
std::int64_t TellVfsFile(SVfsFileHandle* handle);
bool IsVfsFileAtEnd(SVfsFileHandle* handle);
bool FlushVfsFile(SVfsFileHandle* handle);
// Seconds since 1970 of the file's last change, -1 when unknown.
std::int64_t GetVfsLastModifiedTime(const char* name);
// Text of PhysFS's last error on this thread; reading it clears it.
CString GetVfsLastError();

// Paths.
bool VfsFileExists(const CString& path);
CString GetVfsRealDirectory(const char* path);
CString GetVfsRealDirectory(const CString& path);
bool GetVfsNativePath(const CString& path, CString& out);
// The native write directory, empty when none is set; the running program's folder, ending in a
// separator, empty before the file system starts.
CString GetVfsWriteDirectory();
CString GetVfsBaseDirectory();
void CreateVfsDirectories(const char* path);
// Files of the write directory, named relative to it. Names that could leave it (absolute ones,
// "." or ".." components, backslashes, drive colons) are refused like PhysFS refuses them.
bool DeleteVfsFile(const char* path);
// Moves source onto target in one step, replacing the old target; logged on failure.
bool ReplaceVfsFile(const char* source, const char* target);
