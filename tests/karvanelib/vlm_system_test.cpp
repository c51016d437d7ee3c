/*
 * Checks the system's file services against real files in the fixture's user folder: existence
 * through the virtual file system, creating directories and making a file writable.
 */
#include "karvanelib/vlm_system.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class SystemServicesTest : public VfsTest
{
protected:
    CVlmSystem system;
};

TEST_F(SystemServicesTest, FileExistsAsksTheVirtualFileSystemAndIsFalseForAnEmptyPath)
{
    user.Write("gfx/exe_icon.bmp", "BM");
    EXPECT_TRUE(system.FileExists("gfx/exe_icon.bmp"));
    EXPECT_FALSE(system.FileExists("gfx/none.bmp"));
    EXPECT_FALSE(system.FileExists(""));
}

TEST_F(SystemServicesTest, CreateDirectoryMakesOneLevelOnlyAndMakeWritableNeedsAFile)
{
    // Two levels are missing, so creation fails and leaves nothing behind.
    const std::string nested = user.path + "/missing/child";
    EXPECT_FALSE(system.CreateDirectory(nested.c_str())) << "the parent is missing";
    EXPECT_FALSE(std::filesystem::exists(nested));
    const std::string single = user.path + "/single";
    EXPECT_TRUE(system.CreateDirectory(single.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(single));
    // False means "not created", so a caller cannot read it as "the directory is absent".
    EXPECT_FALSE(system.CreateDirectory(single.c_str())) << "it exists already";

    const std::string file = user.Write("locked.txt", "x");
    // Only the owner's read permission is left, so the write bit found below must come from
    // MakeWritable.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_TRUE(system.MakeWritable(file.c_str()));
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_FALSE(system.MakeWritable((user.path + "/none.txt").c_str()));
}
} // namespace
