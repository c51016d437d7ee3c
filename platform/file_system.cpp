/*
 * Works out the user's folders from the environment, the password database and the user-dirs file,
 * and wraps the POSIX calls for folders, attributes and renaming. The XDG variables and TMPDIR
 * count only when they start with a slash; otherwise the next source is tried. CreateDirectoryTree
 * builds on GetFileAttributes and CreateSingleDirectory, which turns errno into a result code. No
 * state is kept here, so each call reads the environment and the disk afresh.
 */
#include "platform/file_system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{
std::string GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // An unset or empty HOME falls back to the password entry. Its text lies in storage the C
    // library reuses, so it is returned as a string copy.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

std::string WithoutTrailingSlashes(std::string path)
{
    // Stopping at one character keeps the root: "/" stays "/", while "/home/a//" becomes
    // "/home/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Reads XDG_DOCUMENTS_DIR="..." from a user-dirs file; "$HOME" at the start stands for the home folder.
std::string ReadUserDirsFile(const std::string& file, const std::string& home)
{
    // A file that cannot be opened yields no lines, so the result is empty, as when the key is
    // absent.
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With the home folder "/home/a", "$HOME/Docs" becomes "/home/a/Docs".
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // The first absolute value wins; a relative or empty one is passed over and the search
        // goes on.
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSlashes(value);
    }
    return std::string();
}

// XDG_CONFIG_HOME when absolute, else home/.config; empty when both are missing.
std::string ConfigFolderOf(const std::string& home)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return configHome;
    // Without a home folder the result stays empty rather than becoming "/.config" at the root.
    return home.empty() ? std::string() : home + "/.config";
}
} // namespace

bool GetDocumentsFolder(std::string& out)
{
    const char* fromEnvironment = std::getenv("XDG_DOCUMENTS_DIR");
    if (fromEnvironment && fromEnvironment[0] == '/')
    {
        out = WithoutTrailingSlashes(fromEnvironment);
        return true;
    }
    // Unlike GetConfigFolder, this accepts the home folder from the password database. On failure,
    // out is left unchanged.
    const std::string home = GetHomeFolder();
    if (home.empty())
        return false;
    std::string fromFile = ReadUserDirsFile(ConfigFolderOf(home) + "/user-dirs.dirs", home);
    out = fromFile.empty() ? WithoutTrailingSlashes(home) + "/Documents" : fromFile;
    return true;
}

bool GetConfigFolder(std::string& out)
{
    // Only the environment counts: a process started without HOME has no folder of its own.
    const char* home = std::getenv("HOME");
    // A null HOME becomes an empty string, so an absolute XDG_CONFIG_HOME still gives a folder
    // without it. On failure, out is left empty.
    out = WithoutTrailingSlashes(ConfigFolderOf(WithoutTrailingSlashes(home ? home : "")));
    return !out.empty();
}

namespace
{
// The folder, made when missing, when it is the user's own and closed to everyone else.
bool IsPrivateFolder(const std::string& path)
{
    // EEXIST is let through because the checks below decide whether what is there will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status;
    // Not followed: a link another user planted in a shared folder must not lead the files away.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
           (status.st_mode & 077) == 0;
}
} // namespace

std::string GetPrivateRuntimeFolder(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
    {
        const std::string folder = WithoutTrailingSlashes(runtime) + "/" + name;
        // A folder that fails the check is not an error yet: the temporary folder is tried next.
        if (IsPrivateFolder(folder))
            return folder;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary && temporary[0] == '/' ? WithoutTrailingSlashes(temporary) : "/tmp";
    // The user id keeps users who share the temporary folder apart: "game" for user 1000 gives
    // "/tmp/game-1000".
    const std::string folder = base + "/" + name + "-" + std::to_string(getuid());
    return IsPrivateFolder(folder) ? folder : std::string();
}

EDirectoryResult CreateSingleDirectory(const std::string& path)
{
    if (path.empty())
        return DIRECTORY_PATH_NOT_FOUND;
    // The process's umask takes bits away from this mode: with 022 the folder gets 0755.
    if (mkdir(path.c_str(), 0777) == 0)
        return DIRECTORY_CREATED;
    switch (errno)
    {
    case EEXIST:
        return DIRECTORY_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR:
        return DIRECTORY_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return DIRECTORY_ACCESS_DENIED;
    case ENAMETOOLONG:
    case EINVAL:
        return DIRECTORY_INVALID_NAME;
    default:
        return DIRECTORY_OTHER_ERROR;
    }
}

EDirectoryResult CreateDirectoryTree(const std::string& path)
{
    if (path.empty())
        return DIRECTORY_PATH_NOT_FOUND;
    if (GetFileAttributes(path) != FILE_ATTRIBUTES_INVALID)
        return DIRECTORY_ALREADY_EXISTS;
    // Every level above the last one; a level that already exists is fine.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const EDirectoryResult level = CreateSingleDirectory(path.substr(0, slash));
        if (level != DIRECTORY_CREATED && level != DIRECTORY_ALREADY_EXISTS)
            return level;
    }
    const EDirectoryResult last = CreateSingleDirectory(path);
    // The path was missing at the start, so finding it now counts as created. "a/b/" gets here:
    // the loop already made "a/b".
    return last == DIRECTORY_ALREADY_EXISTS ? DIRECTORY_CREATED : last;
}

std::string GetFullPathName(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string joined = path;
    if (path[0] != '/')
    {
        std::vector<char> buffer(4096);
        while (!getcwd(buffer.data(), buffer.size()))
        {
            // ERANGE means the buffer is too small, so it is doubled, 4096 to 8192 and so on; any
            // other error ends the attempt.
            if (errno != ERANGE)
                return std::string();
            buffer.resize(buffer.size() * 2);
        }
        joined = std::string(buffer.data()) + "/" + path;
    }

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size())
    {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        const std::string part = joined.substr(start, slash - start);
        if (part == "..")
        {
            // At the root there is nothing to drop, so "/../a" gives "/a". From "/home/a",
            // "../b/./c/" gives "/home/b/c/".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }

    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // No parts left means the root itself, which still needs its slash.
    if (result.empty() || path.back() == '/')
        result += "/";
    return result;
}

std::uint32_t GetFileAttributes(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link reports what it points to, and a dangling one counts as
    // nothing there.
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return FILE_ATTRIBUTES_INVALID;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTES_DIRECTORY : FILE_ATTRIBUTES_NORMAL;
}

bool SetFileAttributesNormal(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    // The mask drops the file type and keeps the other mode bits: 0444 becomes 0644.
    return chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool ReplaceFileAtomically(const std::string& source, const std::string& target, std::string& message)
{
    // Both paths must be on the same file system, or rename fails. The message is set only on
    // failure.
    if (std::rename(source.c_str(), target.c_str()) == 0)
        return true;
    message = std::strerror(errno);
    return false;
}
