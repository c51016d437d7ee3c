/*
 * Checks the file functions given to the library, which map C-style open, read, write, seek and
 * tell onto the virtual file system. Paths may be relative or native ones under the write folder,
 * with either kind of slash. Reads and writes return bytes, not items, and the handle returned by
 * an open goes to the later calls until it is closed.
 */
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_vorn_wrapper/vorn_file_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class VornFileIoTest : public VfsTest
{
protected:
    std::string Native(const std::string& relative) const
    {
        return std::string(GetWriteFolderNativePath().c_str()) + "/" + relative;
    }
};

TEST_F(VornFileIoTest, TheWriteFolderIsTheUserFolderWithoutItsSeparator)
{
    EXPECT_EQ(GetWriteFolderNativePath(), user.path);
}

TEST_F(VornFileIoTest, OnlyTheListedModesWrite)
{
    user.Write("probe.txt", "old");
    struct Case
    {
        const char* mode;
        bool writes;
    };
    // The four modes with a "w" open for writing. The others, among them "ab", open for reading.
    const Case cases[] = {{"rb", false},  {"wb", true},  {"rwb", true}, {"wb+", true},
                          {"rwb+", true}, {"ab", false}, {"r", false},  {"", false}};
    for (const Case& c : cases)
    {
        // Written again for each mode because the writing modes empty the file. The content is
        // read after the close, when the handle no longer has the file open.
        user.Write("probe.txt", "old");
        void* file = VornFileOpen("probe.txt", c.mode);
        ASSERT_NE(file, nullptr) << c.mode;
        EXPECT_EQ(static_cast<SVfsFileHandle*>(file)->writable != 0, c.writes) << c.mode;
        EXPECT_EQ(VornFileClose(file), 0);
        // Opening for writing starts the file afresh; reading leaves it.
        EXPECT_EQ(user.Read("probe.txt"), c.writes ? "" : "old") << c.mode;
    }
}

TEST_F(VornFileIoTest, NativePathsUnderTheWriteFolderOpenRelativeToIt)
{
    user.Write("sub/dir/file.bin", "payload");
    const std::string backslashed = Native("sub\\dir\\file.bin");
    for (const std::string& path : {Native("sub/dir/file.bin"), backslashed, std::string("sub/dir/file.bin"),
                                    std::string("sub\\dir\\file.bin")})
    {
        void* file = VornFileOpen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        char buffer[16] = {};
        // The read asks for 16 bytes and returns the 7 that exist. The zero-filled buffer ends the
        // text for the comparison.
        EXPECT_EQ(VornFileRead(buffer, 1, sizeof(buffer), file), 7u) << path;
        EXPECT_STREQ(buffer, "payload");
        VornFileClose(file);
    }
}

TEST_F(VornFileIoTest, ASiblingFolderSharingThePrefixIsNotTakenForTheWriteFolder)
{
    // The path is the write folder's name with an "x" added and no separator. Cutting off the
    // folder as a bare prefix would leave "x" and open this file by mistake, so the test puts one
    // there.
    user.Write("x", "inside");
    const std::string sibling = user.path + "x";
    EXPECT_EQ(VornFileOpen(sibling.c_str(), "rb"), nullptr);
    EXPECT_EQ(VornFileOpen(nullptr, "rb"), nullptr);
}

TEST_F(VornFileIoTest, ReadWriteSeekAndTellCountBytes)
{
    void* file = VornFileOpen(Native("data/counts.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // size times count, of the low 32 bits of each.
    EXPECT_EQ(VornFileWrite("abcdefghij", 2, 5, file), 10u);
    // The low 32 bits of the size are 1, and 1 times 2 gives 2 bytes. The 10 bytes before them
    // bring the position to 12.
    EXPECT_EQ(VornFileWrite("zz", 0x100000001ull, 2, file), 2u);
    EXPECT_EQ(VornFileTell(file), 12);
    VornFileClose(file);
    EXPECT_EQ(user.Read("data/counts.bin"), "abcdefghijzz");

    file = VornFileOpen("data/counts.bin", "rb");
    ASSERT_NE(file, nullptr);
    struct Case
    {
        std::int64_t offset;
        int origin;
        std::int64_t position;
    };
    // The cases build on each other in a file of 12 bytes. Origin 0 counts from the start, 1 from
    // the current position and 2 from the end: 3, then 3 + 2 = 5, then 12 - 2 = 10. The unknown
    // origin 7 counts from the start and gives 4, and one back from there is 3.
    const Case cases[] = {{3, 0, 3}, {2, 1, 5}, {-2, 2, 10}, {4, 7, 4}, {-1, 1, 3}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VornFileSeek(file, c.offset, c.origin), 0) << c.origin;
        EXPECT_EQ(VornFileTell(file), c.position) << c.origin;
    }
    // Twenty back from 3 lies before the start, so the seek returns 1 and the position stays. The
    // read that follows therefore begins at "d".
    EXPECT_EQ(VornFileSeek(file, -20, 1), 1);
    char buffer[4] = {};
    EXPECT_EQ(VornFileRead(buffer, 1, 4, file), 4u);
    EXPECT_EQ(std::string(buffer, 4), "defg");
    // A write on a file opened for reading stores nothing.
    EXPECT_EQ(VornFileWrite("q", 1, 1, file), 0u);
    VornFileClose(file);

    // A null handle is accepted by all four: tell gives -1, seek reports failure, read gives no
    // bytes, and close counts as success.
    EXPECT_EQ(VornFileTell(nullptr), -1);
    EXPECT_EQ(VornFileSeek(nullptr, 0, 0), 1);
    EXPECT_EQ(VornFileRead(buffer, 1, 4, nullptr), 0u);
    EXPECT_EQ(VornFileClose(nullptr), 0);
}
} // namespace
