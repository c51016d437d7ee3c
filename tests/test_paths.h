// Where the tests and benchmarks find the source tree and the build tree: read at run time from the
// build folder that holds the running executable, never compiled in, so that every compilation is
// the same in any clone's folder and the compile cache serves them all.
#pragma once

#include <deque>
#include <fstream>
#include <mutex>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace TestPathsDetail
{

struct SFolders
{
    std::string build;
    std::string source;
};

inline SFolders FindFolders()
{
    SFolders folders;
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length <= 0)
        return folders;
    std::string folder(executable, size_t(length));
    // The build folder is the nearest one above the executable with CMake's cache in it.
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/'))
    {
        folder.resize(slash);
        std::ifstream cache(folder + "/CMakeCache.txt");
        if (!cache)
            continue;
        folders.build = folder;
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);)
            if (line.compare(0, key.size(), key) == 0)
                folders.source = line.substr(key.size());
        break;
    }
    return folders;
}

inline const SFolders& GetFolders()
{
    static const SFolders folders = FindFolders();
    return folders;
}

// Paths handed out stay valid for the life of the process, so callers may keep the pointer.
inline const char* Keep(std::string path)
{
    static std::mutex mutex;
    static std::deque<std::string> kept;
    const std::lock_guard<std::mutex> lock(mutex);
    kept.push_back(std::move(path));
    return kept.back().c_str();
}

} // namespace TestPathsDetail

// The root of the source tree, without a trailing slash.
inline const std::string& TestSourceDir()
{
    return TestPathsDetail::GetFolders().source;
}

// The build folder (build/), without a trailing slash.
inline const std::string& TestBuildDir()
{
    return TestPathsDetail::GetFolders().build;
}

// The source root followed by the relative path, which starts with '/'.
inline const char* SourcePath(const char* relative)
{
    return TestPathsDetail::Keep(TestSourceDir() + relative);
}

// The build folder followed by the relative path, which starts with '/'.
inline const char* BuildPath(const char* relative)
{
    return TestPathsDetail::Keep(TestBuildDir() + relative);
}
