// Start-up of the virtual file system in a program folder of its own: a copy of a small probe
// program is started inside a temporary tree of data folders and prints what it mounted.
#include "temp_folder.h"
#include "tests/test_paths.h"
#include "text_pattern.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// What one run of the probe left behind: its exit code, the values from its "key=value" output
// lines and its raw standard error. A line that was not printed and one with an empty value both
// leave an empty string.
struct SProbeRun
{
    // Stays -1 when the command did not exit normally, for instance when a signal ended it.
    int exitCode = -1;
    std::string user;
    std::string write;
    std::vector<std::string> searchPath;
    std::string errors;
    // Kept as text because it is spliced into the expected log line.
    std::string errorLine;
};

class VfsStartupTest : public testing::Test
{
protected:
    // Makes the program folder and an empty home, but no data folders: each test adds those it
    // needs. The probe sits in root/bin, so a candidate such as ../game/ means root/game.
    void SetUp() override
    {
        root = tree.path + "/root";
        home = tree.path + "/home";
        fs::create_directories(root + "/bin");
        fs::create_directories(home);
        fs::copy_file(BuildPath("/tests/vfs_probe"), root + "/bin/vfs_probe");
    }

    // Runs the probe through the shell, waits for it and parses what it printed. Both output files
    // are truncated on each call, so a test may run the probe repeatedly. The arguments go in
    // unquoted and the shell splits them at blanks; an empty working folder means the top of the
    // tree.
    SProbeRun Run(const std::string& arguments, const std::string& workingFolder = "")
    {
        const std::string out = tree.path + "/out.txt";
        const std::string err = tree.path + "/err.txt";
        // HOME points into the tree and the XDG folder variables are removed, so the settings of
        // the machine running the test cannot move the documents folder elsewhere.
        const std::string command =
            "cd '" + (workingFolder.empty() ? tree.path : workingFolder) +
            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR -u XDG_CONFIG_HOME "
            // The probe's log lines reach its standard error through the debug channel, which
            // speaks only when asked.
            "TOLLBECK_DEBUG_OUTPUT=1 HOME='" +
            home + "' '" + root + "/bin/vfs_probe' " + arguments + " >'" + out + "' 2>'" + err + "'";
        // std::system gives a wait status, not the exit code itself, so it has to be unpacked
        // before a comparison with 0 or 1.
        const int status = std::system(command.c_str());
        SProbeRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream lines(tree.Read("out.txt"));
        for (std::string line; std::getline(lines, line);)
        {
            // Searching backwards from position 0 can match only at the start of the line, which
            // makes this a prefix test. The substr offsets are the prefix lengths, such as 5 for
            // "user=". Lines with other beginnings are ignored.
            if (line.rfind("user=", 0) == 0)
                run.user = line.substr(5);
            else if (line.rfind("write=", 0) == 0)
                run.write = line.substr(6);
            else if (line.rfind("error_line=", 0) == 0)
                run.errorLine = line.substr(11);
            else if (line.rfind("path=", 0) == 0)
                run.searchPath.push_back(line.substr(5));
        }
        run.errors = tree.Read("err.txt");
        return run;
    }

    CTempFolder tree;
    std::string root;
    std::string home;
};
} // namespace

TEST_F(VfsStartupTest, UserDirFileNamesTheUserFolderInFrontOfTheDataFolders)
{
    // Both data folders name a user folder and the one in game wins. Its text is trimmed of blanks
    // and line ends, and "./users" is taken relative to the folder holding the file, not the
    // working folder.
    tree.Write("root/karvane/userdir.txt", "./engine_users");
    tree.Write("root/game/userdir.txt", "  ./users \r\n");
    const SProbeRun run = Run("-probe_log");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string user = root + "/game/users/";
    EXPECT_EQ(run.user, user);
    EXPECT_EQ(run.write, user);
    // The order matters: user folder first, then game, then karvane. Only the user folder carries
    // a trailing slash.
    EXPECT_EQ(run.searchPath, (std::vector<std::string>{user, root + "/game", root + "/karvane"}));
    EXPECT_TRUE(fs::is_directory(user));

    // The error channel reaches error.log with time and place; debug lines and anything logged
    // after the loggers are gone do not.
    const std::string errorLog = tree.Read("root/game/users/logs/error.log");
    // The # places take the digits of the clock time. The probe reports the line of its own error
    // call, so edits to its source do not break the expected text.
    const std::string expected = "[##:##:##][vfs_probe.cpp:" + run.errorLine + "]: probe error 7\r\n";
    EXPECT_TRUE(MatchesDigitPattern(errorLog, expected)) << errorLog;
    EXPECT_TRUE(fs::exists(user + "logs/system.log"));
    EXPECT_TRUE(fs::exists(user + "logs/random.log"));
}

TEST_F(VfsStartupTest, WithoutDataFoldersStartUpGoesOnWithTheDocumentsFolder)
{
    const SProbeRun run = Run("");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Data folders that cannot be mounted are logged but do not stop start-up: the exit code stays
    // 0 and the search path holds the user folder alone.
    EXPECT_NE(run.errors.find("Failed to mount game dir from candidates: ../karvane"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("Failed to mount game dir from candidates: ../game/, ../../game/"),
              std::string::npos);
    const std::string user = home + "/Documents/Velmora/Tollbeck/";
    EXPECT_EQ(run.user, user);
    EXPECT_EQ(run.searchPath, std::vector<std::string>{user});
    EXPECT_TRUE(fs::is_directory(user));
}

TEST_F(VfsStartupTest, GameFolderTwoLevelsUpIsTheSecondCandidate)
{
    // Seen from root/bin, ../../game/ is this folder. There is no root/game, so the first
    // candidate fails and the second is used.
    fs::create_directories(tree.path + "/game");
    const SProbeRun run = Run("");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Must be an ASSERT, because the next line indexes the second entry.
    ASSERT_EQ(run.searchPath.size(), 2u);
    EXPECT_EQ(run.searchPath[1], tree.path + "/game");
}

TEST_F(VfsStartupTest, UserFolderOptionWinsAndEmptyChoicesFallThrough)
{
    tree.Write("root/game/userdir.txt", "./from_file");
    struct Case
    {
        std::string arguments;
        std::string user;
    };
    // An option with a path beats userdir.txt, and its missing parent folders are created too. An
    // empty value, or the option without "=", counts as no choice and leaves the decision to the
    // file.
    const Case cases[] = {
        {"-userdir=" + tree.path + "/made/by/option", tree.path + "/made/by/option/"},
        {"-userdir=", root + "/game/from_file/"},
        {"-userdir", root + "/game/from_file/"},
    };
    for (const Case& c : cases)
    {
        const SProbeRun run = Run(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.arguments << run.errors;
        EXPECT_EQ(run.user, c.user) << c.arguments;
        EXPECT_EQ(run.write, c.user) << c.arguments;
        EXPECT_TRUE(fs::is_directory(c.user)) << c.arguments;
    }

    // A file of blanks alone is no choice either, so the documents folder under HOME is used last.
    tree.Write("root/game/userdir.txt", " \t\r\n ");
    EXPECT_EQ(Run("-userdir=").user, home + "/Documents/Velmora/Tollbeck/");
}

TEST_F(VfsStartupTest, RelativeUserFolderIsUsedAsGivenOrReported)
{
    fs::create_directories(tree.path + "/work/rel/u");
    // The path is resolved against the working folder but reported as it was given, with only a
    // slash added.
    const SProbeRun found = Run("-userdir=rel/u", tree.path + "/work");
    ASSERT_EQ(found.exitCode, 0) << found.errors;
    EXPECT_EQ(found.user, "rel/u/");
    EXPECT_EQ(found.searchPath.front(), "rel/u/");

    // A relative folder is not created; the write directory then cannot be set, and says so.
    const SProbeRun missing = Run("-userdir=rel/none", tree.path + "/work");
    // Unlike an unreachable absolute folder, this does not end the program: the exit code is 0 and
    // both directories are empty.
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.user, "");
    EXPECT_EQ(missing.write, "");
    EXPECT_NE(missing.errors.find("Could not set write directory: rel/none/"), std::string::npos)
        << missing.errors;
    EXPECT_NE(missing.errors.find(
                  "Could not create or read directory: Could not create or read directory: rel/none/"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(tree.path + "/work/rel/none"));
}

TEST_F(VfsStartupTest, UnreachableUserFolderShowsTheBoxAndEndsWithCodeOne)
{
    // The parent folder "no" does not exist. Missing levels are not created for a path from
    // userdir.txt, as they are for one from the option.
    tree.Write("root/game/userdir.txt", tree.path + "/no/parent");
    const SProbeRun missingParent = Run("");
    EXPECT_EQ(missingParent.exitCode, 1);
    EXPECT_NE(missingParent.errors.find(
                  "Could not create or read directory: Could not create or read directory: " + tree.path +
                  "/no/parent"),
              std::string::npos)
        << missingParent.errors;
    EXPECT_EQ(missingParent.user, "");

    // No documents folder can be made under a home that is a file: nothing is left to choose.
    fs::remove(tree.path + "/root/game/userdir.txt");
    // The folder has to go before a file can take its name.
    fs::remove_all(home);
    tree.Write("home", "not a folder");
    const SProbeRun noDefault = Run("-userdir=");
    EXPECT_EQ(noDefault.exitCode, 1);
    EXPECT_NE(
        noDefault.errors.find("Could not create or read directory: " + home + "/Documents/Velmora/Tollbeck"),
        std::string::npos)
        << noDefault.errors;
}
