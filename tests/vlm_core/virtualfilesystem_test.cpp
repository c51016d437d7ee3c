/*
 * Drives the file layer's free functions and its CVfsFile class against a temporary user folder,
 * which serves as the write directory and as the front of the search path. Files go in through one
 * side and come out through the other: some are written through the layer and read straight from
 * disk, others are placed on disk and read through a handle. Log captures then show which failures
 * are reported and which stay silent.
 */
#include "vlm_core/virtualfilesystem.h"

#include "log_capture.h"
#include "vfs_fixture.h"
#include "vlm_core/vlm_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST_F(VfsTest, WritingCreatesTheFoldersOfThePathInTheUserFolder)
{
    // Opening for writing has to make one folder for the first name and two nested ones for the
    // second.
    for (const char* name : {"logs/error.log", "a/b/c.txt"})
    {
        SVfsFileHandle* handle = OpenVfsFile(name, VFS_OPEN_WRITE);
        ASSERT_NE(handle, nullptr) << name;
        EXPECT_EQ(handle->writable, 1);
        EXPECT_EQ(WriteVfsFile(handle, "x", 1), 1);
        CloseVfsFile(handle);
    }
    EXPECT_EQ(user.Read("logs/error.log"), "x");
    EXPECT_EQ(user.Read("a/b/c.txt"), "x");
    // Backslashes count as separators here, and the last part is taken for a file name: a and a/d
    // are made, e.txt is not.
    CreateVfsDirectories("a\\d\\e.txt");
    EXPECT_TRUE(fs::is_directory(user.path + "/a/d"));
    EXPECT_FALSE(fs::exists(user.path + "/a/d/e.txt"));

    // Appending must keep the "x" written above, giving "xy"; an open that truncated would leave
    // "y".
    SVfsFileHandle* append = OpenVfsFile("logs/error.log", VFS_OPEN_APPEND);
    ASSERT_NE(append, nullptr);
    WriteVfsFile(append, "y", 1);
    CloseVfsFile(append);
    EXPECT_EQ(user.Read("logs/error.log"), "xy");
}

TEST_F(VfsTest, OpenFailuresAreLoggedExceptForLogFilesAndBadModes)
{
    CLogCapture log;
    // The missing .log file fails without a message, and so do the modes 3 and -1, which must also
    // create nothing on disk.
    EXPECT_EQ(OpenVfsFile("x.log", VFS_OPEN_READ), nullptr);
    EXPECT_EQ(OpenVfsFile("x.txt", 3), nullptr);
    EXPECT_EQ(OpenVfsFile("x.txt", -1), nullptr);
    EXPECT_EQ(log.GetMessages().size(), 0u);
    EXPECT_FALSE(fs::exists(user.path + "/x.txt"));

    // The same missing file with another extension gives exactly one message.
    EXPECT_EQ(OpenVfsFile("x.txt", VFS_OPEN_READ), nullptr);
    const std::vector<CLogCapture::SMessage> messages = log.GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].channel, 4096u);
    // rfind with position 0 works as a starts-with test; the reason that follows is left open
    // because it depends on the system.
    EXPECT_EQ(messages[0].text.rfind("Could not open file: x.txt, error: ", 0), 0u) << messages[0].text;
    // Being longer than the prefix and its newline shows that a reason was filled in.
    EXPECT_GT(messages[0].text.size(), std::string("Could not open file: x.txt, error: \n").size());
}

TEST_F(VfsTest, ChecksumLengthAndSeek)
{
    struct Case
    {
        std::string bytes;
        int length;
        std::uint32_t checksum;
    };
    // The high half is the sum of the bytes and the low half the sum of the running sums. For
    // "abc" these are 97 + 98 + 99 = 294 and 97 + 195 + 294 = 586, so 294 * 65536 + 586 =
    // 19268170. A length of -1 takes the whole file, while 3 stops "abcdef" after "abc". Sums
    // above 65535 are reduced by 65535: 258 bytes of 255 add up to 65790, which becomes 255.
    const Case cases[] = {
        {"", -1, 0},
        {"abc", -1, 19268170},
        {"abcdef", 3, 19268170},
        {std::string(257, '\xFF'), -1, 0xFFFFFFFFu}, // both sums reach 65535 and stay there
        {std::string(258, '\xFF'), -1, 255u * 65536u + 255u},
    };
    for (const Case& c : cases)
    {
        user.Write("sum.bin", c.bytes);
        SVfsFileHandle* handle = OpenVfsFile("sum.bin", VFS_OPEN_READ);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GetVfsFileLength(handle), static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(VfsFileChecksum(handle, c.length), c.checksum) << c.bytes.size();
        CloseVfsFile(handle);
    }

    // Larger than one 256 KiB block: the archive and the memory file must agree.
    std::string big(600000, '\0');
    // The bytes vary along the file, so a block skipped or read twice would change the sums.
    // 600000 bytes make two full blocks of 262144 and a rest of 75712.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    user.Write("big.bin", big);
    SVfsFileHandle* handle = OpenVfsFile("big.bin", VFS_OPEN_READ);
    ASSERT_NE(handle, nullptr);
    CVlmArray<char> bytes;
    bytes.Resize(static_cast<int>(big.size()));
    std::copy(big.begin(), big.end(), bytes.GetData());
    CMemoryFile memory(&bytes, 0, VFS_OPEN_READ, false);
    EXPECT_EQ(VfsFileChecksum(handle, -1), memory.GetChecksum(-1));

    // The checksum has moved the handle's position, so the next read starts from a seek of its
    // own; -1 from the end is the last byte.
    ASSERT_TRUE(SeekVfsFile(handle, VFS_SEEK_END, -1));
    char last = 0;
    EXPECT_EQ(ReadVfsFile(handle, &last, 1), 1);
    EXPECT_EQ(last, big.back());
    ASSERT_TRUE(SeekVfsFile(handle, VFS_SEEK_START, 10));
    ASSERT_TRUE(SeekVfsFile(handle, VFS_SEEK_CURRENT, 5));
    EXPECT_EQ(TellVfsFile(handle), 15);
    // 15 - 100 lies before the start of the file, so the seek is refused.
    EXPECT_FALSE(SeekVfsFile(handle, VFS_SEEK_CURRENT, -100));
    CloseVfsFile(handle);
    EXPECT_EQ(GetVfsFileLength(nullptr), 0);
}

TEST_F(VfsTest, PathQuestions)
{
    user.Write("sub/file.txt", "x");
    EXPECT_TRUE(VfsFileExists("sub/file.txt"));
    EXPECT_FALSE(VfsFileExists(""));
    EXPECT_FALSE(VfsFileExists("sub/none.txt"));
    // The answer is the mounted folder that holds the file, without the "sub" part of the name.
    EXPECT_EQ(GetVfsRealDirectory("sub/file.txt"), userDir);
    EXPECT_EQ(GetVfsRealDirectory(CString("none")), "");

    CString native;
    ASSERT_TRUE(GetVfsNativePath("sub/file.txt", native));
    EXPECT_EQ(native, userDir + "/sub/file.txt");
    EXPECT_TRUE(fs::exists(std::string(native)));
    // The path is given for a file that exists, so a caller cannot use this to build the name of a
    // new one.
    EXPECT_FALSE(GetVfsNativePath("none.txt", native));

    // Absolute paths do not lie in the write directory.
    CreateVfsDirectories("/x/y.txt");
    CreateVfsDirectories("C:/x/y.txt");
    CreateVfsDirectories(nullptr);
    // Had the absolute names been joined to the write directory, these folders would now exist.
    EXPECT_FALSE(fs::exists(user.path + "/x"));
    EXPECT_FALSE(fs::exists(user.path + "/C:"));
}

TEST_F(VfsTest, MountingPutsAFolderInFrontOfTheSearchPath)
{
    CTempFolder extra;
    // Both folders hold the same name, so the order of the search path alone decides which text is
    // read.
    extra.Write("shared.txt", "extra");
    user.Write("shared.txt", "user");
    ASSERT_FALSE(GetVfsSearchPath().empty());
    EXPECT_EQ(GetVfsSearchPath().front(), userDir);

    MountVfsDirectory(extra.path.c_str());
    ASSERT_GE(GetVfsSearchPath().size(), 2u);
    EXPECT_EQ(GetVfsSearchPath()[0], extra.path);
    EXPECT_EQ(GetVfsSearchPath()[1], userDir);
    EXPECT_EQ(GetVfsRealDirectory("shared.txt"), extra.path);

    CVfsFile file("shared.txt", VFS_OPEN_READ);
    CVlmArray<char> bytes;
    ASSERT_TRUE(file.ReadAll(bytes));
    EXPECT_EQ(std::string(bytes.GetData(), bytes.GetSize()), "extra");
}

TEST_F(VfsTest, VfsFileReadsWritesAndCloses)
{
    {
        CVfsFile file("notes/a.txt", VFS_OPEN_WRITE);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetPath(), "notes/a.txt");
        // Writing an empty string succeeds although no byte is written, so a count of 0 is not
        // taken for a failure here.
        EXPECT_TRUE(file.WriteString(""));
        EXPECT_TRUE(file.WriteString("hello "));
        EXPECT_EQ(file.Write("world", 5), 5);
        EXPECT_TRUE(file.Flush());
        file.Close();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetPath(), "");
    }
    EXPECT_EQ(user.Read("notes/a.txt"), "hello world");

    CVfsFile file("notes/a.txt", VFS_OPEN_READ);
    char head[5];
    EXPECT_EQ(file.Read(head, 5), 5);
    // A handle opened for reading accepts no bytes, and the position stays at 5 for the read
    // below.
    EXPECT_EQ(file.Write("x", 1), 0);
    CVlmArray<char> rest;
    // Reading on from the position cannot give the whole length: only what was read is kept.
    EXPECT_FALSE(file.ReadAll(rest));
    // These are the 6 bytes left of 11 after the first read.
    EXPECT_EQ(std::string(rest.GetData(), rest.GetSize()), " world");

    CLogCapture log;
    CVfsFile missing("none.txt", VFS_OPEN_READ);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Read(head, 5), 0);
    EXPECT_FALSE(missing.WriteString("x"));
    // Unlike the short read above, reading a file that never opened reports success and empties
    // the array, so callers must ask IsOpen() to tell it from an empty file.
    EXPECT_TRUE(missing.ReadAll(rest));
    EXPECT_EQ(rest.GetSize(), 0);
}

TEST_F(VfsTest, FileOfTwoGibibytesIsRefusedByReadAll)
{
    // Sparse, so the test needs no disk space; the length alone must stop the read.
    user.Write("huge.bin", "");
    // 2^31 is one more than the largest int, the type in which the array is sized.
    fs::resize_file(user.path + "/huge.bin", std::uintmax_t(1) << 31);
    CVfsFile file("huge.bin", VFS_OPEN_READ);
    ASSERT_TRUE(file.IsOpen());
    CVlmArray<char> bytes;
    // The byte added beforehand shows that a refused read still empties the array.
    bytes.Add('x');
    CLogCapture log;
    EXPECT_FALSE(file.ReadAll(bytes));
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "File too large to read whole: 2147483648 bytes"), 1);
}

TEST_F(VfsTest, ReplaceAndDeleteStayInsideTheWriteDirectory)
{
    user.Write("settings.txt", "old");
    user.Write("settings.txt.tmp", "new");
    // The target already exists and is overwritten, and the source name disappears, as a file
    // saved under a temporary name needs.
    ASSERT_TRUE(ReplaceVfsFile("settings.txt.tmp", "settings.txt"));
    EXPECT_EQ(user.Read("settings.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(user.path + "/settings.txt.tmp"));

    user.Write("cfg/a.txt", "a");
    EXPECT_TRUE(ReplaceVfsFile("cfg/a.txt", "cfg/b.txt"));
    EXPECT_EQ(user.Read("cfg/b.txt"), "a");
    EXPECT_TRUE(DeleteVfsFile("cfg/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(user.path + "/cfg/b.txt"));

    CLogCapture log;
    // The names cover a step to the parent, an absolute path, a "." part, a backslash, a colon and
    // the empty name. Each is tried as target, as source and for deletion; settings.txt exists, so
    // a missing file is not what makes the first call fail.
    for (const char* bad : {"../outside.txt", "/etc/passwd", "cfg/./b.txt", "a\\b", "c:x", ""})
    {
        EXPECT_FALSE(ReplaceVfsFile("settings.txt", bad)) << bad;
        EXPECT_FALSE(ReplaceVfsFile(bad, "settings.txt")) << bad;
        EXPECT_FALSE(DeleteVfsFile(bad)) << bad;
    }
    EXPECT_EQ(user.Read("settings.txt"), "new");
    // This name is well formed, so the failure comes from the move itself and is logged with both
    // names.
    EXPECT_FALSE(ReplaceVfsFile("missing.txt", "settings.txt"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not move file missing.txt to settings.txt"));
    EXPECT_FALSE(DeleteVfsFile("missing.txt"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not delete file: missing.txt"));
}
