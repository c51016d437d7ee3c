// What the file-reader fuzzers share: a log that keeps quiet, a started virtual file system over a
// fresh user folder, and script bytes read into a persistent object the way a file of its kind is.
#pragma once

#include "tests/test_paths.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// Messages are still formatted, so their code runs, but not written: at thousands of inputs a second
// the writing would be most of the time. FUZZ_LOG=1 keeps them on stderr.
class CFuzzQuietLogger : public CLogger
{
public:
    void Write(std::uint32_t, const CString&, std::int32_t, const CString&) override {}
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }
};

inline void QuietFuzzLog()
{
    if (!std::getenv("FUZZ_LOG"))
        SetLogger(new CFuzzQuietLogger);
}

// The user folder StartFuzzVfs made.
inline std::string& FuzzUserFolder()
{
    static std::string folder;
    return folder;
}

// Starts the file system as the program's start-up does, with a fresh folder (in memory where the
// system has /dev/shm) as user and write folder, removed at exit; a finding ends the process without
// that, so folders of processes that are gone are removed first. More options go on the command line.
// Data folders of the source tree named in mounts (such as "/data/karvane") are mounted after the
// user folder.
inline void StartFuzzVfs(const std::vector<std::string>& options = {},
                         const std::vector<const char*>& mounts = {})
{
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string prefix = "tollbeck_fuzz_";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string pid = name.substr(prefix.size(), name.find('_', prefix.size()) - prefix.size());
        if (!pid.empty() && !fs::exists("/proc/" + pid))
            fs::remove_all(entry.path(), error);
    }
    std::string& folder = FuzzUserFolder();
    std::string pattern = (base / (prefix + std::to_string(getpid()) + "_XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        std::abort();
    folder = name.data();
    std::atexit([] { std::filesystem::remove_all(FuzzUserFolder()); });

    static std::vector<std::string> arguments;
    arguments = {"tollbeck", "-userdir=" + folder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    static std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!InitVirtualFileSystem() || SetupVfsUserDirectory("Tollbeck").empty())
        std::abort();
    for (const char* mount : mounts)
        MountVfsDirectory(SourcePath(mount));
}

// The bytes as the whole file at path in the user folder, written past the file system: writing is
// not what is fuzzed.
inline void WriteFuzzFile(const char* path, const uint8_t* data, size_t size)
{
    std::ofstream file(FuzzUserFolder() + "/" + path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file)
        std::abort();
}

// The bytes as a script file of that name, read into the object through the lexer and the reader.
inline void ReadScriptBytes(const uint8_t* data, size_t size, const char* name, CPersistent& object)
{
    CVlmArray<char> bytes;
    bytes.Assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CMemoryFile file(&bytes, 1, VFS_OPEN_READ, false);
    file.SetName(name);
    CTextLexer lexer(file);
    CReader reader(lexer);
    object.ReadBlock(reader);
}
