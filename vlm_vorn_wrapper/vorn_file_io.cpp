/*
 * Serves the library's file callbacks from the virtual file system. Opening turns a native path
 * into one relative to the write folder and yields a handle, which the other callbacks take back
 * as a void pointer until it is closed. Failures are translated into the callbacks' own results:
 * null from open, 0 from read and write, nonzero from seek.
 */
#include "vlm_vorn_wrapper/vorn_file_io.h"

#include "vlm_core/virtualfilesystem_physfs.h"

#include <physfs.h>

#include <cstring>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

int OpenModeOf(const char* mode)
{
    // Compared as whole strings, so a mode outside this list, such as "ab", opens for reading.
    static const char* const kWriteModes[] = {"wb", "rwb", "wb+", "rwb+"};
    if (mode)
        for (const char* writeMode : kWriteModes)
            if (std::strcmp(mode, writeMode) == 0)
                return VFS_OPEN_WRITE;
    // "rb" and every mode the library is not expected to use read.
    return VFS_OPEN_READ;
}

// Only the low 32 bits of size and count count, as the library passes them.
std::uint64_t ByteCount(std::uint64_t size, std::uint64_t count)
{
    // Both factors are widened from 32 bits, so the product cannot overflow 64. A size of
    // 0x100000002 with a count of 3 gives 6.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(size)) * static_cast<std::uint32_t>(count);
}
} // namespace

bool IsVfsStarted()
{
    return PHYSFS_isInit() != 0;
}

CString GetWriteFolderNativePath()
{
    // PhysFS returns null when no write folder is set; that and a file system not yet started both
    // give an empty path.
    const char* folder = IsVfsStarted() ? PHYSFS_getWriteDir() : nullptr;
    CString path = folder ? folder : "";
    // Stops at one character, so a path that is only a separator is kept.
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

VORN_FileIO GetVornFileIO()
{
    return VORN_FileIO{VornFileOpen, VornFileRead, VornFileWrite, VornFileSeek, VornFileTell, VornFileClose};
}

void* VornFileOpen(const char* path, const char* mode)
{
    if (!path || !IsVfsStarted())
        return nullptr;
    CString relative = path;
    const CString root = GetWriteFolderNativePath();
    // The prefix goes only when a separator follows it: a sibling folder whose name merely starts
    // with the write folder's name is not inside it.
    if (!root.empty() && relative.size() > root.size() && relative.StartsWith(root) &&
        IsSeparator(relative[root.size()]))
        relative.erase(0, root.size() + 1);
    // PhysFS paths use forward slashes only. With the write folder /data/save, the path
    // /data/save/a\b.bin ends up as a/b.bin.
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return OpenVfsFile(relative.c_str(), OpenModeOf(mode));
}

std::uint64_t VornFileRead(void* buffer, std::uint64_t size, std::uint64_t count, void* file)
{
    const std::int64_t got = ReadVfsFile(static_cast<SVfsFileHandle*>(file), buffer,
                                         static_cast<std::int64_t>(ByteCount(size, count)));
    // The result counts bytes, not items, and a failed read looks the same as the end of the file.
    return got < 0 ? 0 : static_cast<std::uint64_t>(got);
}

std::uint64_t VornFileWrite(const void* data, std::uint64_t size, std::uint64_t count, void* file)
{
    const std::uint64_t bytes = ByteCount(size, count);
    const std::int64_t written =
        WriteVfsFile(static_cast<SVfsFileHandle*>(file), data, static_cast<std::int64_t>(bytes));
    // A partial write is reported as 0, so the result is either the full byte count or nothing.
    return written >= 0 && static_cast<std::uint64_t>(written) == bytes ? bytes : 0;
}

int VornFileSeek(void* file, std::int64_t offset, int origin)
{
    // Any other origin counts from the start of the file.
    if (origin != VFS_SEEK_CURRENT && origin != VFS_SEEK_END)
        origin = VFS_SEEK_START;
    // Turned round to the convention of fseek, where 0 means success.
    return SeekVfsFile(static_cast<SVfsFileHandle*>(file), origin, offset) ? 0 : 1;
}

std::int64_t VornFileTell(void* file)
{
    return TellVfsFile(static_cast<SVfsFileHandle*>(file));
}

int VornFileClose(void* file)
{
    CloseVfsFile(static_cast<SVfsFileHandle*>(file));
    return 0;
}
