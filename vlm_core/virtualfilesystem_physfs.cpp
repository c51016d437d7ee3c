/*
 * Connects the program's file access to PhysFS. Start-up mounts the engine and game data folders,
 * then the user folder is chosen, mounted in front of them and made the write directory, so reads
 * search every mounted folder while writes and deletions land in the user folder. Opening a name
 * yields a heap-allocated handle that the read, write, seek and checksum functions take and that
 * CloseVfsFile frees. Two lists are shared state: the data folders mounted at start-up and a copy
 * of the search path, which is only as fresh as its last refresh. Opening and closing run under
 * one spin lock; the other handle calls take no lock here.
 */
#include "vlm_core/virtualfilesystem_physfs.h"

#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "vlm_core/system_utils.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_spin_lock.h"

#include <physfs.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr PHYSFS_uint64 kVfsFileBufferSize = 1048576;
constexpr std::int64_t kChecksumBlockSize = 262144;
constexpr int kUserDirFileMaxBytes = 511;
constexpr const char* kUserDirFileName = "userdir.txt";
constexpr const char* kUserFolderParent = "Velmora";
constexpr const char* kUserDirErrorCaption = "Could not create or read directory";

// Guards PhysFS's open and close calls, which may come from any thread.
TSpinLockWord g_vfsLock{0};
// Filled in mount order, so the last entry is the folder mounted most recently at start-up.
std::vector<CString> g_mountedDataDirectories;
// A copy with forward slashes that RefreshVfsSearchPath rebuilds; a PHYSFS_mount call without a
// refresh after it does not show here.
std::vector<CString> g_cachedSearchPath;

// Logs before showing the box, since the process ends with exit code 1 right after it. Callers
// rely on this not returning: SetupVfsUserDirectory goes on to read the last character of a path
// that must not be empty.
void ShowUserDirErrorAndExit(const CString& path)
{
    const CString text = CString("Could not create or read directory: ") + path;
    VLM_LOG_ERROR("%s", text.c_str());
    ShowMessageBox(nullptr, text.c_str(), kUserDirErrorCaption, MESSAGEBOX_ICON_ERROR);
    ExitProcessWithCode(1);
}

// The documents-folder user folder, whether or not it exists yet; false when there is no
// documents folder.
bool BuildDocumentsUserDir(const char* applicationName, CString& out)
{
    std::string documents;
    if (!GetDocumentsFolder(documents))
        return false;
    // With documents "/home/u/Documents" and application "App" the result is that folder, then
    // kUserFolderParent, then "App", joined by slashes. A null name leaves the path ending in a
    // slash.
    out = CString(documents) + "/" + kUserFolderParent + "/" + (applicationName ? applicationName : "");
    return true;
}

} // namespace

bool InitVirtualFileSystem()
{
    const bool initialised = PHYSFS_init(nullptr) != 0;
    if (!initialised)
        VLM_LOG_ERROR("Error initialising VFS: %s", GetVfsLastError().c_str());
    MountDataDirectories();
    return initialised;
}

bool ShutdownVirtualFileSystem()
{
    // Both lists are emptied before PhysFS is asked to stop, so they are empty even when
    // PHYSFS_deinit fails and this returns false.
    g_cachedSearchPath.clear();
    g_mountedDataDirectories.clear();
    return PHYSFS_deinit() != 0;
}

// The engine folder is mounted before the game folder. Each mount goes to the front of the search
// path, so a game file hides an engine file of the same name. The cached search path is not
// refreshed here; MountVfsDirectory or SetupVfsUserDirectory does that later.
void MountDataDirectories()
{
    static const std::vector<CString> engineCandidates = {"../karvane"};
    static const std::vector<CString> gameCandidates = {"../game/", "../../game/"};
    MountFirstCandidate(engineCandidates);
    MountFirstCandidate(gameCandidates);
}

// Tries the candidates in order, relative to the program's own folder rather than the current one,
// and stops at the first that mounts: "../../game/" is tried only when "../game/" failed. When
// none mounts, that is only a debug line and start-up goes on.
void MountFirstCandidate(const std::vector<CString>& candidates)
{
    const char* baseDir = PHYSFS_getBaseDir();
    const CString programFolder = baseDir ? baseDir : "";
    for (const CString& candidate : candidates)
    {
        const CString path = NormalizePath(programFolder, candidate);
        // The final 0 puts the folder at the front of the search path, and the null mount point
        // makes its content appear at the root.
        if (path.empty() || PHYSFS_mount(path.c_str(), nullptr, 0) == 0)
            continue;
        VLM_LOG_DEBUG("Mounted Data: %s", path.c_str());
        g_mountedDataDirectories.push_back(path);
        return;
    }
    const CString message =
        CString("Failed to mount game dir from candidates: ") + JoinStrings(candidates, ", ");
    VLM_LOG_DEBUG("%s", message.c_str());
}

CString GetLastMountedDataDirectory()
{
    return g_mountedDataDirectories.empty() ? CString() : g_mountedDataDirectories.back();
}

std::vector<CString> MountedDataDirectories()
{
    return g_mountedDataDirectories;
}

void MountVfsDirectory(const char* directory)
{
    // A null directory mounts nothing but still refreshes the cached search path.
    if (directory)
        PHYSFS_mount(directory, nullptr, 0);
    RefreshVfsSearchPath();
}

void RefreshVfsSearchPath()
{
    g_cachedSearchPath.clear();
    char** list = PHYSFS_getSearchPath();
    if (!list)
        return;
    // PhysFS ends the list with a null pointer. The names are copied because PHYSFS_freeList
    // releases both the list and its strings.
    for (char** entry = list; *entry; ++entry)
    {
        CString path = *entry;
        path.ReplaceBackslashes();
        g_cachedSearchPath.push_back(path);
    }
    PHYSFS_freeList(list);
}

std::vector<CString> GetVfsSearchPath()
{
    return g_cachedSearchPath;
}

// Creates the folder if it is missing and copies its path to out. On any failure out is left
// unwritten, but a path that proves too long has already had its folder created by then.
bool GetDocumentsUserDir(const char* applicationName, char out[kVfsUserDirBufferSize])
{
    CString path;
    if (!BuildDocumentsUserDir(applicationName, path))
        return false;
    if (GetFileAttributes(path) != FILE_ATTRIBUTES_DIRECTORY &&
        CreateDirectoryTree(path) != DIRECTORY_CREATED)
        return false;
    // The terminating zero needs a byte too, so with a buffer of 520 the longest path accepted is
    // 519 bytes.
    if (path.size() >= static_cast<size_t>(kVfsUserDirBufferSize))
    {
        VLM_LOG_ERROR("User folder path is too long: %s", path.c_str());
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

CString GetDefaultUserDirectory(const char* applicationName)
{
    char buffer[kVfsUserDirBufferSize];
    return GetDocumentsUserDir(applicationName, buffer) ? CString(buffer) : CString();
}

// SetupVfsUserDirectory calls this before it mounts the user folder, so the file is looked up in
// the folders mounted up to then. A missing, unreadable or blank file gives an empty string, which
// makes the caller fall back to the default folder.
CString ReadUserDirFile()
{
    if (!VfsFileExists(kUserDirFileName))
        return CString();
    CString text;
    try
    {
        CArchiveFile file(kUserDirFileName, 0, VFS_OPEN_READ);
        char buffer[kUserDirFileMaxBytes + 1] = {};
        // At most 511 of the 512 zeroed bytes are filled, so the text stays zero-terminated
        // however long the file is.
        const int count = std::min(file.GetSize(), kUserDirFileMaxBytes);
        if (count > 0)
            file.Read(buffer, count);
        text = buffer;
    }
    catch (const CFileException&)
    {
        return CString();
    }
    text.Trim();
    if (text.empty())
        return CString();
    // A leading dot stands for the folder that holds the file: "./save" in a file found under
    // "/data" becomes "/data/save".
    if (text[0] == '.')
        text = GetVfsRealDirectory(kUserDirFileName) + text.substr(1);

    // Only DIRECTORY_PATH_NOT_FOUND ends the program here; any other result goes on with the path
    // as given.
    if (CreateSingleDirectory(text) == DIRECTORY_PATH_NOT_FOUND)
        ShowUserDirErrorAndExit(text);
    return CString(GetFullPathName(text));
}

CString SetupVfsUserDirectory(const char* applicationName)
{
    CString userDir;
    // An empty choice would make the filesystem root the write directory: treat it as absent.
    if (g_commandLine)
        g_commandLine->GetCommandLineValue("userdir", userDir);
    // Trimming turns a value of blanks alone into an empty one, so the next sources are tried.
    userDir.Trim();
    if (userDir.empty())
        userDir = ReadUserDirFile();
    if (userDir.empty())
        userDir = GetDefaultUserDirectory(applicationName);
    if (userDir.empty())
    {
        // GetDefaultUserDirectory returns nothing on failure, so the path is built again just to
        // name it in the message; it stays empty when there is no documents folder.
        CString attempted;
        BuildDocumentsUserDir(applicationName, attempted);
        ShowUserDirErrorAndExit(attempted);
    }

    if (userDir.back() != '/' && userDir.back() != '\\')
        userDir += kNativePathSeparator;
    // The folder has to exist before the calls below, because PhysFS neither mounts a missing
    // folder nor accepts one as write directory.
    if (IsAbsolutePath(userDir.c_str()))
        CreateDirectoryRecursive(userDir);

    PHYSFS_mount(userDir.c_str(), nullptr, 0);
    if (PHYSFS_setWriteDir(userDir.c_str()) == 0)
    {
        const CString error = GetVfsLastError();
        VLM_LOG_ERROR("Could not set write directory: %s, error: %s", userDir.c_str(), error.c_str());
        const CString text = CString("Could not create or read directory: ") + userDir;
        ShowMessageBox(nullptr, text.c_str(), kUserDirErrorCaption, MESSAGEBOX_ICON_ERROR);
        // The mount above may have succeeded even though the write directory was refused, so the
        // cached search path is refreshed on this way out too.
        RefreshVfsSearchPath();
        return CString();
    }
    RefreshVfsSearchPath();
    return userDir;
}

// Returns a new handle that the caller must give to CloseVfsFile, or null for a null name, an
// unknown mode or a failed open. The lock covers just the PhysFS open and the creation of parent
// folders; it is released before logging and buffer set-up.
SVfsFileHandle* OpenVfsFile(const char* name, int mode)
{
    if (!name)
        return nullptr;
    PHYSFS_File* file = nullptr;
    {
        CScopedSpinLock lock(g_vfsLock);
        switch (mode)
        {
        case VFS_OPEN_READ:
            file = PHYSFS_openRead(name);
            break;
        case VFS_OPEN_WRITE:
            // PhysFS does not create missing parent folders when it opens a file for writing or
            // appending, so they are made first.
            CreateVfsDirectories(name);
            file = PHYSFS_openWrite(name);
            break;
        case VFS_OPEN_APPEND:
            CreateVfsDirectories(name);
            file = PHYSFS_openAppend(name);
            break;
        default:
            return nullptr;
        }
    }
    if (!file)
    {
        // A log file that cannot be opened must not log, or the logger would call itself.
        if (std::strstr(name, ".log"))
            return nullptr;
        VLM_LOG_ERROR("Could not open file: %s, error: %s", name, GetVfsLastError().c_str());
        return nullptr;
    }
    // A read needs no more room than the file holds: the small files most reads are for then do
    // not each cost a megabyte.
    PHYSFS_uint64 bufferSize = kVfsFileBufferSize;
    if (mode == VFS_OPEN_READ)
    {
        const PHYSFS_sint64 length = PHYSFS_fileLength(file);
        // A file of 3000 bytes gets a 3000-byte buffer, while one of 5 MiB, or of unknown length
        // (-1), keeps the full 1 MiB.
        if (length >= 0 && static_cast<PHYSFS_uint64>(length) < bufferSize)
            bufferSize = static_cast<PHYSFS_uint64>(length);
    }
    // A failed buffer is only logged; the file stays open and the handle is still returned.
    if (PHYSFS_setBuffer(file, bufferSize) == 0)
        VLM_LOG_ERROR("Error setting buffer for file: %s. File may not read/write correctly.", name);
    return new SVfsFileHandle{file, mode != VFS_OPEN_READ ? 1 : 0};
}

void CloseVfsFile(SVfsFileHandle* handle)
{
    if (!handle)
        return;
    CScopedSpinLock lock(g_vfsLock);
    PHYSFS_close(handle->file);
    delete handle;
}

std::int64_t GetVfsFileLength(SVfsFileHandle* handle)
{
    if (!handle)
        return 0;
    const PHYSFS_sint64 length = PHYSFS_fileLength(handle->file);
    return length < 0 ? 0 : length;
}

// Turns the origin and offset into an absolute position, the only kind PhysFS takes. In a file of
// 100 bytes, VFS_SEEK_END with -10 seeks to 90, and with -101 it is refused.
bool SeekVfsFile(SVfsFileHandle* handle, int origin, std::int64_t offset)
{
    if (!handle)
        return false;
    std::int64_t base = 0;
    if (origin == VFS_SEEK_CURRENT)
        base = PHYSFS_tell(handle->file);
    else if (origin == VFS_SEEK_END)
        base = PHYSFS_fileLength(handle->file);
    // Catches an unknown position or length (-1) as well as a target before the start, which the
    // unsigned cast below would turn into a huge position.
    if (base < 0 || base + offset < 0)
        return false;
    return PHYSFS_seek(handle->file, static_cast<PHYSFS_uint64>(base + offset)) != 0;
}

// Sums the first length bytes, or the whole file for -1, always from the start. The earlier
// position is not restored: the handle is left after the last byte read.
std::uint32_t VfsFileChecksum(SVfsFileHandle* handle, int length)
{
    if (!handle)
        return 0;
    const std::int64_t total = length == -1 ? GetVfsFileLength(handle) : length;
    PHYSFS_seek(handle->file, 0);
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (PHYSFS_eof(handle->file))
        return 0;
    unsigned char block[kChecksumBlockSize];
    std::int64_t consumed = 0;
    while (consumed < total)
    {
        // The sums a and b carry over from block to block: 600000 bytes are taken as 262144,
        // 262144 and 75712. A failed or empty read ends the loop, and the checksum then covers
        // what was read so far.
        const std::int64_t wanted = std::min(total - consumed, kChecksumBlockSize);
        const PHYSFS_sint64 got = PHYSFS_readBytes(handle->file, block, static_cast<PHYSFS_uint64>(wanted));
        if (got <= 0)
            break;
        AccumulateFileChecksum(block, got, a, b);
        consumed += got;
        if (PHYSFS_eof(handle->file))
            break;
    }
    // The sum a is shifted up by 16 bits and b is added: a = 1 and b = 2 give 65538. The
    // arithmetic wraps at 32 bits.
    return a * 65536u + b;
}

std::int64_t ReadVfsFile(SVfsFileHandle* handle, void* buffer, std::int64_t count)
{
    // A negative count would become an enormous unsigned one in the cast below. WriteVfsFile has
    // the same guard.
    if (!handle || count < 0)
        return -1;
    return PHYSFS_readBytes(handle->file, buffer, static_cast<PHYSFS_uint64>(count));
}

std::int64_t WriteVfsFile(SVfsFileHandle* handle, const void* buffer, std::int64_t count)
{
    if (!handle || count < 0)
        return -1;
    return PHYSFS_writeBytes(handle->file, buffer, static_cast<PHYSFS_uint64>(count));
}

bool ReadVfsFileToEnd(SVfsFileHandle* handle, CVlmArray<char>& out)
{
    const std::int64_t length = GetVfsFileLength(handle);
    // An array counts its elements in an int: a file of 2 GiB or more would wrap.
    if (length < 0 || length > std::numeric_limits<int>::max())
    {
        VLM_LOG_ERROR("File too large to read whole: %lld bytes", static_cast<long long>(length));
        out.Clear();
        return false;
    }
    out.Resize(static_cast<int>(length));
    if (length == 0)
        return true;
    const std::int64_t got = ReadVfsFile(handle, out.GetData(), length);
    if (got == length)
        return true;
    // Shrinks the array to the bytes that arrived; an error result of -1 becomes an empty array.
    out.Resize(static_cast<int>(std::max<std::int64_t>(got, 0)));
    return false;
}

std::int64_t TellVfsFile(SVfsFileHandle* handle)
{
    return handle ? PHYSFS_tell(handle->file) : -1;
}

bool IsVfsFileAtEnd(SVfsFileHandle* handle)
{
    // A null handle counts as being at the end, so a loop that reads until the end stops at once.
    return !handle || PHYSFS_eof(handle->file) != 0;
}

bool FlushVfsFile(SVfsFileHandle* handle)
{
    return handle && PHYSFS_flush(handle->file) != 0;
}

std::int64_t GetVfsLastModifiedTime(const char* name)
{
    PHYSFS_Stat stat;
    if (!name || PHYSFS_stat(name, &stat) == 0)
        return -1;
    return stat.modtime;
}

CString GetVfsLastError()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? CString(text) : CString();
}

bool VfsFileExists(const CString& path)
{
    // Asked before the file system started (a tool or test without one), nothing exists yet.
    return !path.empty() && PHYSFS_isInit() && PHYSFS_exists(path.c_str()) != 0;
}

CString GetVfsRealDirectory(const char* path)
{
    // When several mounted folders hold the name, PhysFS answers with the first in search order,
    // the one a read would open.
    const char* directory = path ? PHYSFS_getRealDir(path) : nullptr;
    return directory ? CString(directory) : CString();
}

CString GetVfsRealDirectory(const CString& path)
{
    return GetVfsRealDirectory(path.c_str());
}

// Builds the path on disk from the mounted folder that holds the file and the name without its
// mount point. False, with out empty, when no mounted folder has the file.
bool GetVfsNativePath(const CString& path, CString& out)
{
    out = GetVfsRealDirectory(path);
    if (out.empty())
        return false;
    CString rest = path;
    if (const char* mountPoint = PHYSFS_getMountPoint(out.c_str()))
    {
        const CString point = mountPoint;
        // The mount point may be matched with or without a leading slash. For mount point "mods/"
        // in folder "/data", "mods/a.txt" leaves "a.txt" and "/mods/a.txt" leaves "/a.txt"; the
        // step below adds a slash only to the first, so both give "/data/a.txt".
        if (rest.StartsWith(point) ||
            (!rest.empty() && rest[0] == '/' && rest.compare(1, point.size(), point) == 0))
            rest.erase(0, point.size());
    }
    if (rest.empty() || rest[0] != '/')
        out += '/';
    out += rest;
    return true;
}

CString GetVfsWriteDirectory()
{
    const char* directory = PHYSFS_getWriteDir();
    return directory ? directory : "";
}

CString GetVfsBaseDirectory()
{
    const char* directory = PHYSFS_getBaseDir();
    return directory ? directory : "";
}

// Creates the folders leading to a file, in the write directory. The result is not reported; if it
// fails, the open that follows fails and logs.
void CreateVfsDirectories(const char* path)
{
    if (!path || IsAbsolutePath(path))
        return;
    CString directory;
    const char* componentStart = path;
    for (const char* p = path; *p; ++p)
    {
        if (*p != '/' && *p != '\\')
            continue;
        // Doubled separators add no empty component, and the text after the last separator is
        // never added: "a//b\c.txt" creates "a/b/".
        if (p > componentStart)
        {
            directory.append(componentStart, p - componentStart);
            directory += '/';
        }
        componentStart = p + 1;
    }
    if (!directory.empty())
        PHYSFS_mkdir(directory.c_str());
}

namespace
{
// PhysFS's own rule for names in the write directory.
bool IsSafeWriteName(const char* path)
{
    if (!path || !*path || *path == '/' || std::strpbrk(path, "\\:"))
        return false;
    // Whole components are compared, so "save/../a.txt" is refused while "a..b" passes.
    for (const CString& component : CString(path).Split('/'))
        if (component == "." || component == "..")
            return false;
    return true;
}
} // namespace

bool DeleteVfsFile(const char* path)
{
    if (!IsSafeWriteName(path))
    {
        VLM_LOG_ERROR("Refusing to delete '%s': not a name inside the write directory", path ? path : "");
        return false;
    }
    if (PHYSFS_delete(path) == 0)
    {
        VLM_LOG_ERROR("Could not delete file: %s, error: %s", path, GetVfsLastError().c_str());
        return false;
    }
    return true;
}

bool ReplaceVfsFile(const char* source, const char* target)
{
    // PhysFS has no call to rename a file, so the move works on native paths, where PhysFS checks
    // nothing. Both names therefore have to pass IsSafeWriteName before they are joined to the
    // write directory.
    const char* writeDirectory = PHYSFS_getWriteDir();
    if (!writeDirectory || !IsSafeWriteName(source) || !IsSafeWriteName(target))
    {
        VLM_LOG_ERROR("Refusing to move '%s' to '%s': %s", source ? source : "", target ? target : "",
                      writeDirectory ? "not names inside the write directory"
                                     : "there is no write directory");
        return false;
    }
    const CString directory = writeDirectory;
    std::string message;
    if (!ReplaceFileAtomically(JoinPath(directory, source), JoinPath(directory, target), message))
    {
        VLM_LOG_ERROR("Could not move file %s to %s, error: %s", source, target, message.c_str());
        return false;
    }
    return true;
}
