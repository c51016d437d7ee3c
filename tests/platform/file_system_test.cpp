/*
 * Checks the file system helpers against real folders and files: finding the documents folder,
 * creating directories, resolving paths and reading or changing attributes. Each test works in a
 * temporary folder that is removed when its scope ends. Environment changes are undone the same
 * way, while the current folder is put back by hand in the one test that moves it.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/tollbeck_platform_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string path;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    // A null value unsets the variable. The old value is copied before the change, because setenv
    // may invalidate the pointer getenv returned.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // No stored value means that the variable was unset before, which is not the same as
        // empty.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};
} // namespace

TEST(DocumentsFolder, ComesFromXdgThenUserDirsFileThenHome)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path.c_str());
    // Together with the replaced HOME this keeps the real user's settings out of the lookup.
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    std::string out;

    {
        ScopedEnv docs("XDG_DOCUMENTS_DIR", "/somewhere/docs/");
        ASSERT_TRUE(GetDocumentsFolder(out));
        EXPECT_EQ(out, "/somewhere/docs");
    }
    ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
    ASSERT_TRUE(GetDocumentsFolder(out));
    EXPECT_EQ(out, home.path + "/Documents");

    fs::create_directories(home.path + "/.config");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next lookup, which must skip the comment and expand $HOME.
    std::ofstream(home.path + "/.config/user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    ASSERT_TRUE(GetDocumentsFolder(out));
    EXPECT_EQ(out, home.path + "/Dokumente");
}

TEST(CreateDirectories, SingleNeedsParentTreeMakesEveryLevel)
{
    TempFolder temp;
    EXPECT_EQ(CreateSingleDirectory(temp.path + "/a"), DIRECTORY_CREATED);
    EXPECT_EQ(CreateSingleDirectory(temp.path + "/a"), DIRECTORY_ALREADY_EXISTS);
    EXPECT_EQ(CreateSingleDirectory(temp.path + "/missing/b"), DIRECTORY_PATH_NOT_FOUND);
    // A plain file in the parent's place counts as a missing path, not as something that already
    // exists.
    std::ofstream(temp.path + "/file") << "x";
    EXPECT_EQ(CreateSingleDirectory(temp.path + "/file/c"), DIRECTORY_PATH_NOT_FOUND);

    EXPECT_EQ(CreateDirectoryTree(temp.path + "/x/y/z"), DIRECTORY_CREATED);
    EXPECT_TRUE(fs::is_directory(temp.path + "/x/y/z"));
    EXPECT_EQ(CreateDirectoryTree(temp.path + "/x/y/z/"), DIRECTORY_ALREADY_EXISTS);
    EXPECT_EQ(CreateDirectoryTree(temp.path + "/file/d/e"), DIRECTORY_PATH_NOT_FOUND);
}

TEST(FullPathName, ResolvesRelativeToCurrentFolderByText)
{
    TempFolder temp;
    const fs::path before = fs::current_path();
    fs::current_path(temp.path);
    struct Case
    {
        const char* in;
        std::string out;
    };
    // The folders named need not exist. A trailing slash survives, ".." at the root stays there,
    // and an empty path stays empty instead of becoming the current folder.
    const Case cases[] = {
        {"users", temp.path + "/users"},
        {"./a/../b/", temp.path + "/b/"},
        {"/x//y/./z", "/x/y/z"},
        {"/x/../..", "/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFullPathName(c.in), c.out) << c.in;
    // The checks above are non-fatal, so this is reached even after a mismatch, and before the
    // temporary folder is removed.
    fs::current_path(before);
}

TEST(FileAttributes, TellFoldersFromFilesAndMissing)
{
    TempFolder temp;
    std::ofstream(temp.path + "/f") << "x";
    EXPECT_EQ(GetFileAttributes(temp.path), FILE_ATTRIBUTES_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(temp.path + "/f"), FILE_ATTRIBUTES_NORMAL);
    EXPECT_EQ(GetFileAttributes(temp.path + "/none"), FILE_ATTRIBUTES_INVALID);
}

TEST(FileAttributes, NormalGivesTheOwnerTheWriteBitAndFailsForMissingFiles)
{
    TempFolder temp;
    const std::string file = temp.path + "/read_only";
    std::ofstream(file) << "x";
    // Starts without any write bit, so the owner's can only come from the call below.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    ASSERT_TRUE(SetFileAttributesNormal(file));
    const fs::perms perms = fs::status(file).permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::group_read, fs::perms::none) << "other bits stay";
    EXPECT_FALSE(SetFileAttributesNormal(temp.path + "/none"));
    EXPECT_FALSE(SetFileAttributesNormal(""));
}
