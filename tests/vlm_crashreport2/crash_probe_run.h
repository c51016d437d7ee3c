// Runs the crash probe, a small game that installs the crash handler and crashes, as a child
// process over a user folder and a tool folder of its own, with a stand-in reporter that records
// the arguments it was started with.
#pragma once

#include "platform/process.h"
#include "tests/platform/minidump_reader.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// What a shell command writes to its standard output.
inline std::string RunAndRead(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

class CrashProbeTest : public testing::Test
{
protected:
    // Far more than a crash's handling takes; a probe still running then has hung.
    static constexpr int kCrashDeadlineMs = 20000;

    void SetUp() override
    {
        // The probe's own handler must see the crash, not the sanitizer's.
        setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0", 1);
    }

    // Writes a reporter that records its arguments, one a line, beside itself, and then runs the
    // Python lines given (its own folder is "here").
    void InstallFakeReporter(const std::string& then = "")
    {
        const std::string script =
            tool.Write("binaries/tollbeck", "#!/usr/bin/env python3\n"
                                            "import sys, os\n"
                                            "here = os.path.dirname(__file__)\n"
                                            "with open(os.path.join(here, 'args.txt'), 'w') as f:\n"
                                            "    f.write('\\n'.join(sys.argv[1:]))\n" +
                                                then);
        chmod(script.c_str(), 0755);
    }

    // The probe's exit code, minus the signal that ended it (-SIGSEGV), as WaitForChild tells it; a
    // probe still running after the deadline is killed and counts as hung (kChildTimedOut). The
    // time it took is given in seconds.
    int Run(const std::string& mode, const std::string& url = "http://127.0.0.1:9/upload",
            double* seconds = nullptr, bool* hung = nullptr)
    {
        const std::string probe = TestBuildDir() + "/tests/crash_probe";
        const auto start = std::chrono::steady_clock::now();
        SProcess process;
        if (!StartProcess({probe, user.path, tool.path, user.path + "/stderr.txt", mode, url}, &process))
            return -100;
        const int result = WaitForChild(process.id, kCrashDeadlineMs);
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds)
            *seconds = taken;
        if (hung)
            *hung = result == kChildTimedOut;
        return result;
    }

    // The crash folder and everything in it are the user's alone, and nothing in it was cut short
    // (a file whose writing failed is removed, never left under its temporary name).
    static void ExpectPrivateAndWhole(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        const auto modeOf = [](const fs::path& path)
        { return fs::status(path).permissions() & fs::perms::all; };
        EXPECT_EQ(modeOf(folder), fs::perms::owner_all) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
        {
            EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
            EXPECT_EQ(modeOf(entry.path()), entry.is_directory()
                                                ? fs::perms::owner_all
                                                : fs::perms::owner_read | fs::perms::owner_write)
                << entry.path();
        }
    }

    // The one crash folder the run wrote.
    std::filesystem::path CrashFolder()
    {
        std::vector<std::filesystem::path> folders;
        const std::filesystem::path root = std::filesystem::path(user.path) / "crashes";
        if (std::filesystem::is_directory(root))
            for (const auto& entry : std::filesystem::directory_iterator(root))
                folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? std::filesystem::path() : folders[0];
    }

    // The ids the probe wrote to threads.txt before it dumped.
    std::set<uint32_t> ProbeThreads()
    {
        std::set<uint32_t> ids;
        std::istringstream lines(ReadFile(std::filesystem::path(user.path) / "threads.txt"));
        for (std::string line; std::getline(lines, line);)
            ids.insert(uint32_t(std::stoul(line)));
        return ids;
    }

    CTempFolder user;
    CTempFolder tool;
};
