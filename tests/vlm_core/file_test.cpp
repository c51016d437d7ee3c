/*
 * Checks two CFile implementations, one over a CVlmArray<char> and one over named files, and the
 * exception that carries a place and a description. The memory tests inspect the array behind the
 * file, so they pin down where bytes are stored as well as what is read. The archive tests put
 * content in place or inspect it through the fixture's user object, and open the same names with
 * CArchiveFile. Both kinds share the line, checksum and block rules but fail differently: a memory
 * read past the end returns false, while an archive read at the end throws.
 */
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"

#include "log_capture.h"
#include "vfs_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The array comes from new and the tests never delete it: they pass it to CMemoryFile with true as
// the last argument, while arrays on the stack go with false.
CVlmArray<char>* MakeArray(const std::string& bytes)
{
    CVlmArray<char>* array = new CVlmArray<char>();
    array->Resize(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->GetData());
    return array;
}

std::string Contents(const CVlmArray<char>& array)
{
    // The explicit length keeps zero bytes and needs no terminator in the array.
    return std::string(array.GetData(), array.GetSize());
}

struct SBlocks
{
    std::vector<int> sizes;
    // Kept only to compare addresses. The contents are copied into bytes during the callback, so a
    // block need not outlive it.
    std::vector<const void*> starts;
    std::string bytes;
};

void CollectBlock(void* context, const void* data, int size)
{
    // The cast is unchecked, so the context given to ForEachBlock must be an SBlocks.
    SBlocks* blocks = static_cast<SBlocks*>(context);
    blocks->sizes.push_back(size);
    blocks->starts.push_back(data);
    blocks->bytes.append(static_cast<const char*>(data), size);
}

// Reads every byte with GetChar and records the line after each read.
std::vector<int> LinesWhileReading(CFile& file, int count)
{
    std::vector<int> lines;
    for (int i = 0; i < count; ++i)
    {
        file.GetChar();
        lines.push_back(file.GetLine());
    }
    return lines;
}
} // namespace

TEST(MemoryFile, GetCharCountsLinesAndUngetStepsBack)
{
    CMemoryFile file(MakeArray("a\nb"), 0, VFS_OPEN_READ, true);
    EXPECT_EQ(LinesWhileReading(file, 2), (std::vector<int>{1, 1}));
    file.UngetChar();
    // Stepping back over the newline takes one off, so reading it again returns to 1 instead of
    // reaching 2.
    EXPECT_EQ(file.GetLine(), 0);
    EXPECT_EQ(file.GetChar(), '\n');
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_EQ(file.GetChar(), 'b');
    EXPECT_EQ(file.GetLine(), 2);
    EXPECT_EQ(file.GetChar(), -1);
    EXPECT_FALSE(file.IsGood());
    EXPECT_TRUE(file.Rewind());
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.GetChar(), 'a');

    CMemoryFile empty(MakeArray(""), 0, VFS_OPEN_READ, true);
    // Even with no bytes the file starts out good; the failed read clears that state and Rewind
    // restores it.
    EXPECT_EQ(empty.GetChar(), -1);
    EXPECT_FALSE(empty.IsGood());
    EXPECT_TRUE(empty.Rewind());
    EXPECT_TRUE(empty.IsGood());
}

TEST(MemoryFile, WritesOverwriteThenAppend)
{
    CVlmArray<char> bytes;
    CMemoryFile file(&bytes, 0, VFS_OPEN_WRITE, false);
    file.Write("01234567", 8);
    ASSERT_TRUE(file.SetPosition(5));
    file.Write("ABCDEFGHIJ", 10);
    // Writing at position 5 replaces the three bytes 567 and adds seven more: 5 + 10 = 15.
    EXPECT_EQ(Contents(bytes), "01234ABCDEFGHIJ");
    EXPECT_EQ(file.GetSize(), 15);
    EXPECT_EQ(file.GetPosition(), 15);

    file.WriteInt32(0x04030201u);
    file.WriteByte(0xFF);
    file.WriteString("z");
    // The integer goes out low byte first, and the string without a terminator: 4 + 1 + 1 = 6
    // bytes.
    EXPECT_EQ(Contents(bytes).substr(15), std::string("\x01\x02\x03\x04\xFFz", 6));

    // A read past the end leaves the position beyond the size; a write then appends.
    EXPECT_EQ(file.GetChar(), -1);
    file.Write("!", 1);
    EXPECT_EQ(Contents(bytes).back(), '!');
    // The size was 15 + 6 = 21, so the byte landed at index 21 and the failed read left no gap.
    EXPECT_EQ(file.GetSize(), 22);

    // Append mode keeps the 22 bytes and starts behind them; write mode further down empties the
    // array.
    ASSERT_TRUE(file.Open(0, VFS_OPEN_APPEND));
    EXPECT_EQ(file.GetPosition(), 22);
    file.WriteString("+");
    EXPECT_EQ(file.GetSize(), 23);
    ASSERT_TRUE(file.Open(0, VFS_OPEN_WRITE));
    EXPECT_EQ(file.GetSize(), 0);
    ASSERT_TRUE(file.Open(1, VFS_OPEN_READ));
    EXPECT_EQ(file.GetTextMode(), 1);

    // Without an array a write is dropped, and the file reports size 0 and a bad state instead of
    // crashing.
    CMemoryFile none(nullptr, 0, VFS_OPEN_WRITE, false);
    none.Write("x", 1);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_FALSE(none.IsGood());
}

TEST(MemoryFile, ReserveMakesRoomThatWritingFillsWithoutMovingIt)
{
    CVlmArray<char> bytes;
    CMemoryFile file(&bytes, 0, VFS_OPEN_WRITE, false);
    file.Write("head", 4);
    // Large enough for huge pages where they are offered: the advice must change no byte.
    const int room = 8 << 20;
    file.Reserve(room);
    const char* data = bytes.GetData();
    // Reserve sets the capacity to exactly the requested room and leaves the size at 4.
    EXPECT_EQ(bytes.GetCapacity(), room);
    EXPECT_EQ(Contents(bytes), "head");
    const std::string block(1 << 20, 'x');
    // Four bytes plus seven blocks of 1 MiB stay below the 8 MiB room, so no write needs larger
    // storage.
    for (int i = 0; i < 7; ++i)
        file.Write(block.data(), int(block.size()));
    EXPECT_EQ(bytes.GetData(), data) << "written up to the room, the bytes never moved";
    EXPECT_EQ(file.GetSize(), 4 + (7 << 20));
    EXPECT_EQ(Contents(bytes).substr(0, 5), "headx");
    file.Reserve(16);
    EXPECT_EQ(bytes.GetCapacity(), room) << "a smaller reserve keeps the room";

    CMemoryFile none(nullptr, 0, VFS_OPEN_WRITE, false);
    none.Reserve(64);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(MemoryFile, ReadsPositionsAndWholeContents)
{
    CMemoryFile file(MakeArray("abcdef"), 0, VFS_OPEN_READ, true);
    char buffer[8] = {};
    ASSERT_TRUE(file.Read(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Only two bytes are left, so a request for three fails as a whole and the position stays at
    // 4.
    EXPECT_FALSE(file.Read(buffer, 3));
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_FALSE(file.SetPosition(7));
    EXPECT_FALSE(file.SetPosition(-1));
    // The end itself is a valid position: 6 is accepted for six bytes, 7 is not.
    EXPECT_TRUE(file.SetPosition(6));
    file.SeekToEnd();
    EXPECT_EQ(file.GetPosition(), 6);

    CVlmArray<char> out;
    ASSERT_TRUE(file.SetPosition(2));
    ASSERT_TRUE(file.ReadAll(out));
    EXPECT_EQ(Contents(out), "abcdef");
    // ReadAll returned everything from the start despite position 2, then added the six bytes to
    // that position: 2 + 6 = 8, beyond the size.
    EXPECT_EQ(file.GetPosition(), 8);
}

TEST(MemoryFile, ChecksumAndBlocksComeStraightFromTheStorage)
{
    CVlmArray<char>* bytes = MakeArray("abc");
    CMemoryFile file(bytes, 0, VFS_OPEN_READ, true);
    // The sum of the bytes, 294, times 65536, plus the sum of the running sums, 97 + 195 + 294 =
    // 586. A length of -1 takes the whole file.
    EXPECT_EQ(file.GetChecksum(-1), 19268170u);
    EXPECT_EQ(file.GetPosition(), 3);
    // Summing starts at the first byte although the position was 3, and leaves the position behind
    // the last byte summed.
    EXPECT_EQ(file.GetChecksum(2), (97u + 98u) * 65536u + (97u + 97u + 98u));
    EXPECT_EQ(file.GetPosition(), 2);

    SBlocks blocks;
    ASSERT_TRUE(file.ForEachBlock(1, -1, CollectBlock, &blocks));
    EXPECT_EQ(blocks.sizes, std::vector<int>{2});
    // The callback gets a pointer into the array itself, not a copy, and the whole range arrives
    // as one block.
    EXPECT_EQ(blocks.starts[0], bytes->GetData() + 1);
    EXPECT_EQ(file.GetPosition(), 3);
    // Nine bytes from offset 2 would run past the three that exist.
    EXPECT_FALSE(file.ForEachBlock(2, 9, CollectBlock, &blocks));
}

TEST(Exception, MessageNamesPlaceAndDescription)
{
    const CFileException error(42, "C:/src/file.cpp", "Failed writing file");
    CString message;
    error.GetMessage(message);
    EXPECT_EQ(message, "Exception in: C:/src/file.cpp, line: 42. Description: Failed writing file");
    const CFileException copy = error;
    EXPECT_EQ(copy.GetLine(), 42);
    EXPECT_EQ(copy.GetDescription(), "Failed writing file");
}

using ArchiveFileTest = VfsTest;

TEST_F(ArchiveFileTest, MissingFileThrowsWithItsName)
{
    CLogCapture log;
    try
    {
        CArchiveFile file("missing.txt", 0, VFS_OPEN_READ);
        FAIL() << "no exception";
    }
    catch (const CFileException& error)
    {
        EXPECT_EQ(error.GetDescription(), "Could not open file: missing.txt");
        CString message;
        error.GetMessage(message);
        // The text before this part names the place of the throw, so only the rest is compared.
        EXPECT_NE(message.find(". Description: Could not open file: missing.txt"), CString::npos);
    }
    EXPECT_TRUE(log.Contains(4096, "Could not open file: missing.txt, error: "));
}

TEST_F(ArchiveFileTest, TextModeWritesCarriageReturnBeforeLineFeed)
{
    {
        // The inner scope destroys both files before their contents are read back; the text file
        // is not flushed explicitly.
        CArchiveFile text("text.txt", 1, VFS_OPEN_WRITE);
        text.WriteString("a\n");
        CArchiveFile binary("binary.txt", 0, VFS_OPEN_WRITE);
        binary.WriteString("a\n");
        binary.WriteInt32(0x64636261u);
        binary.WriteByte('!');
        binary.Write("xy", 2);
        EXPECT_TRUE(binary.Flush());
    }
    EXPECT_EQ(user.Read("text.txt"), "a\r\n");
    EXPECT_EQ(user.Read("binary.txt"), "a\nabcd!xy");
}

TEST_F(ArchiveFileTest, ReadsLinesBlocksAndEnd)
{
    user.Write("lines.txt", "a\nb");
    CArchiveFile file("lines.txt", 0, VFS_OPEN_READ);
    EXPECT_EQ(LinesWhileReading(file, 2), (std::vector<int>{1, 1}));
    file.UngetChar();
    EXPECT_EQ(file.GetLine(), 0);
    EXPECT_EQ(file.GetChar(), '\n');
    EXPECT_EQ(file.GetChar(), 'b');
    EXPECT_EQ(file.GetLine(), 2);
    EXPECT_EQ(file.GetChar(), -1);
    EXPECT_FALSE(file.IsGood());
    EXPECT_TRUE(file.Rewind());
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.GetSize(), 3);
    // Same formula as for the memory file: the bytes 97, 10 and 98 have the running sums 97, 107
    // and 205.
    EXPECT_EQ(file.GetChecksum(-1), (97u + 10u + 98u) * 65536u + (97u + 107u + 205u));
    EXPECT_GT(file.GetLastModifiedTime(), 0);
    EXPECT_EQ(file.GetRealDirectory(), userDir);

    std::string big(150000, '\0');
    // 251 does not divide the block size, so each block starts at a different value (0, 25, 50),
    // and a repeated or swapped block would show in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    user.Write("big.bin", big);
    CArchiveFile blocksFile("big.bin", 0, VFS_OPEN_READ);
    SBlocks blocks;
    ASSERT_TRUE(blocksFile.ForEachBlock(0, -1, CollectBlock, &blocks));
    // Two full blocks of 65536 and the rest: 150000 - 131072 = 18928.
    EXPECT_EQ(blocks.sizes, (std::vector<int>{65536, 65536, 18928}));
    EXPECT_EQ(blocks.bytes, big);
}

TEST_F(ArchiveFileTest, ShortReadsFailInsteadOfPassingUnreadBytes)
{
    user.Write("data.bin", "0123456789");
    CArchiveFile file("data.bin", 0, VFS_OPEN_READ);
    char head[3];
    ASSERT_TRUE(file.Read(head, 3));

    CVlmArray<char> out;
    // Unlike the memory file, ReadAll starts at the current position. It gets seven of the ten
    // bytes, returns false and cuts the array to what was read.
    EXPECT_FALSE(file.ReadAll(out));
    EXPECT_EQ(Contents(out), "3456789");

    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.ReadAll(out));
    EXPECT_EQ(Contents(out), "0123456789");

    try
    {
        // The position is at the end after ReadAll, so even one byte is too many, and Read throws
        // instead of returning false.
        file.Read(head, 1);
        FAIL() << "no exception";
    }
    catch (const CFileException& error)
    {
        EXPECT_EQ(error.GetDescription(), "Failed to read from file");
    }
    try
    {
        file.WriteString("x");
        FAIL() << "no exception";
    }
    catch (const CFileException& error)
    {
        EXPECT_EQ(error.GetDescription(), "Failed writing file");
    }
}

TEST_F(ArchiveFileTest, ReopenChangesModeAndAFailedReopenLeavesASafeFile)
{
    user.Write("re.txt", "old");
    CArchiveFile file("re.txt", 0, VFS_OPEN_READ);
    EXPECT_EQ(file.GetChar(), 'o');
    ASSERT_TRUE(file.Open(0, VFS_OPEN_WRITE));
    EXPECT_EQ(file.GetLine(), 1);
    file.WriteString("new!");
    // Reopening for reading makes the bytes just written visible without an explicit Flush.
    ASSERT_TRUE(file.Open(0, VFS_OPEN_READ));
    CVlmArray<char> out;
    ASSERT_TRUE(file.ReadAll(out));
    EXPECT_EQ(Contents(out), "new!");

    CLogCapture log;
    EXPECT_FALSE(file.Open(0, 7));
    EXPECT_FALSE(file.IsGood());
    // After the failed open even a valid mode is refused, so this object cannot be brought back.
    EXPECT_FALSE(file.Open(0, VFS_OPEN_READ));
    // ReadAll reports success here but empties the array, which still held "new!". Callers cannot
    // tell this from an empty file by the result alone.
    EXPECT_TRUE(file.ReadAll(out));
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_FALSE(file.SetPosition(0));
    EXPECT_FALSE(file.Rewind());
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.GetSize(), 0);
    file.SeekToEnd();
}
