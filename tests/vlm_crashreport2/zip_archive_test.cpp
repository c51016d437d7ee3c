/*
 * Drives ZipArchive against files held in memory, then checks the resulting bytes both field by
 * field and through python3 and unzip, which must be installed. A normal run adds or queues the
 * entries, flushes the queue if one was used, positions the output at GetOffset, writes the
 * central directory and closes. The later tests take the archive written entry by entry on the
 * calling thread as the reference, and demand the same bytes with other worker counts, queued
 * sources and files read by path. Scope objects change the shared task pool and threading switch
 * and put them back when they are destroyed. Failure tests spoil one source, one allocation or one
 * file, and demand that the remaining entries come out as if it had never been queued.
 */
#include "vlm_crashreport2/zip_archive.h"

#include "tests/test_paths.h"
#include "tests/vlm_core/temp_folder.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The length is narrowed to int, so the contents must not exceed INT_MAX bytes. NUL bytes are kept
// because the length is passed along instead of being looked for.
CVlmArray<char> ToArray(const std::string& bytes)
{
    CVlmArray<char> array;
    array.Assign(bytes.data(), int(bytes.size()));
    return array;
}

std::string ToString(const CVlmArray<char>& array)
{
    // Building from pointer and length keeps NUL bytes, which zip headers are full of; a plain C
    // string constructor would stop at the first one.
    return std::string(array.GetData(), size_t(array.GetSize()));
}

uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Zip fields are little-endian, so the walk goes from the highest byte down: 50 4B 05 06
    // becomes 0x06054b50. The uint8_t cast matters where char is signed, since a byte such as 0xC2
    // would otherwise extend its sign over the upper bits.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

uint16_t U16At(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

void PutU32(std::string& bytes, size_t at, uint32_t v)
{
    // The cast to char keeps the low 8 bits of each shifted value, so the bytes go out lowest
    // first, the reverse of U32At. The four bytes must already exist, as nothing here grows the
    // string.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

void PutU16(std::string& bytes, size_t at, uint16_t v)
{
    bytes[at] = char(v);
    bytes[at + 1] = char(v >> 8);
}

// Raw deflate at the writer's settings, done independently of the writer.
std::string RawDeflate(const std::string& in)
{
    // Zeroing the stream leaves the allocator fields null, which makes zlib use its own default
    // allocator.
    z_stream s{};
    // Negative window bits ask for raw deflate with no zlib header or checksum trailer, the form a
    // zip entry holds. Level and memory level also shape the output, so they must equal the
    // writer's or the byte comparisons fail.
    EXPECT_EQ(deflateInit2(&s, 7, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can reach
    // Z_STREAM_END without growing the buffer.
    std::string out(deflateBound(&s, uLong(in.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // avail_out is what was left unused, so the subtraction gives the bytes produced. Empty input
    // still gives 2 bytes, because a deflate stream needs its end marker.
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

std::string Slice(const std::string& bytes, size_t at, size_t size)
{
    // substr cuts the size short at the end of the string but throws when the start lies beyond
    // it, so an archive that is too short shows up as a mismatch or an exception.
    return bytes.substr(at, size);
}

// A source held in memory; reads can be made to fail to stand for a file that breaks off.
class CSourceFile : public CMemoryFile
{
public:
    explicit CSourceFile(const std::string& content, bool failReads = false)
        : CMemoryFile(new CVlmArray<char>(ToArray(content)), 0, 0, true), m_failReads(failReads)
    {
    }
    // With failReads set the base is never called, so a failed read neither fills the buffer nor
    // moves the position.
    bool Read(void* buffer, int count) override { return !m_failReads && CMemoryFile::Read(buffer, count); }

private:
    bool m_failReads;
};

// An output that only goes forward, like a pipe: it cannot be positioned back to a header.
class CStreamFile : public CMemoryFile
{
public:
    // The array belongs to the test and is read after the archive is closed, hence false here,
    // where the in-memory sources pass true with an array made by new.
    explicit CStreamFile(CVlmArray<char>* bytes) : CMemoryFile(bytes, 0, 1, false) {}
    // Asking for the current position succeeds and any other fails, and neither moves anything.
    // Setting the position to where the output already stands, as BuildArchive does before the
    // directory, therefore still works.
    bool SetPosition(int position) override { return position == int(GetPosition()); }
};

// Gives each test its own temporary folder and the outside readers. Save must come before a reader
// runs, because those tools take a path and not the bytes in memory.
class ZipArchiveTest : public ::testing::Test
{
protected:
    std::string Save(const std::string& bytes, const char* name = "out.zip")
    {
        const fs::path path = m_dir / name;
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before a tool opens it. A second Save under the same name replaces the first.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }

    // Both outside tools must accept the archive and find every entry's CRC right.
    void ExpectToolsAccept(const std::string& bytes)
    {
        const std::string path = Save(bytes);
        // Exit status 0 is the whole verdict; the listing is thrown away to keep the test log
        // readable.
        EXPECT_EQ(std::system(("python3 -m zipfile -t '" + path + "' >/dev/null").c_str()), 0);
        EXPECT_EQ(std::system(("unzip -tq '" + path + "' >/dev/null").c_str()), 0);
    }

    // The entries as python's zipfile reads them back, "name=content" joined by newlines.
    std::string Extract(const std::string& bytes)
    {
        // The contents are decoded as text and joined without a final newline, so this suits short
        // text entries only. ReadBack goes through files and takes arbitrary bytes.
        const std::string path = Save(bytes);
        const std::string listing = (m_dir / "listing.txt").string();
        const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "sys.stdout.write(chr(10).join(n+'='+z.read(n).decode() for n in "
                                    "z.namelist()))\" '" +
                                    path + "' > '" + listing + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(listing, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay declared before m_dir: members are initialised in order of declaration, and m_dir
    // copies its path from here.
    CTempFolder m_temp;
    const fs::path m_dir = m_temp.path;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, so
// the calling test goes on with an output that has no directory.
void BuildArchive(CFile& out, const std::vector<std::pair<std::string, std::string>>& entries)
{
    ZipArchive zip(&out);
    for (const auto& [name, content] : entries)
    {
        CSourceFile source(content);
        ASSERT_TRUE(zip.AddFile(source, CString(name.c_str())));
    }
    // GetOffset is the end of the entries, and the directory has to start exactly there because
    // the end record names that place as its offset.
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    zip.Close();
}

TEST_F(ZipArchiveTest, EmptyArchiveIsTheEndRecordAtTheOutputsSize)
{
    // An output may already hold bytes that are not an archive. With "hello" the end record starts
    // at 5, the total is 5 + 22 = 27 bytes, and the directory offset must read 5, counted from the
    // start of the output and not of the archive.
    for (const std::string prefix : {"", "hello"})
    {
        CVlmArray<char> array = ToArray(prefix);
        CMemoryFile out(&array, 0, 0, false);
        // The archive is opened with the output at its end, so that the prefix is kept and the
        // record goes behind it.
        out.SeekToEnd();
        BuildArchive(out, {});
        const std::string bytes = ToString(array);
        ASSERT_EQ(bytes.size(), prefix.size() + 22) << prefix;
        const size_t end = prefix.size();
        EXPECT_EQ(U32At(bytes, end), 0x06054b50u);
        EXPECT_EQ(Slice(bytes, end + 4, 8), std::string(8, '\0')) << "disks and counts";
        EXPECT_EQ(U32At(bytes, end + 12), 0u) << "directory size";
        EXPECT_EQ(U32At(bytes, end + 16), uint32_t(prefix.size())) << "directory offset";
        EXPECT_EQ(U16At(bytes, end + 20), 0u);
    }
}

TEST_F(ZipArchiveTest, EntryHeadersHoldTheFinalValues)
{
    struct Case
    {
        std::string content;
        uint32_t crc;
    };
    // The empty content matters because its CRC is 0 while its deflated size is 2, so a writer
    // that skipped the compressor for empty files would not match.
    const Case cases[] = {{"abc", 0x352441C2u}, {"", 0u}};
    for (const Case& c : cases)
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        BuildArchive(out, {{"a/b.txt", c.content}});
        const std::string bytes = ToString(array);
        const std::string deflated = RawDeflate(c.content);

        // The local header is 30 fixed bytes and then the 7-byte name, so the data starts at 37.
        // This output can be positioned back, so CRC and sizes must stand in the header itself,
        // with no descriptor behind the data.
        EXPECT_EQ(U32At(bytes, 0), 0x04034b50u);
        EXPECT_EQ(U16At(bytes, 4), 20u) << "version needed";
        EXPECT_EQ(U16At(bytes, 6), 0u) << "flags once rewritten";
        EXPECT_EQ(U16At(bytes, 8), 8u) << "deflate";
        EXPECT_EQ(U32At(bytes, 10), 0u) << "time and date";
        EXPECT_EQ(U32At(bytes, 14), c.crc);
        EXPECT_EQ(U32At(bytes, 18), deflated.size());
        EXPECT_EQ(U32At(bytes, 22), c.content.size());
        EXPECT_EQ(U16At(bytes, 26), 7u);
        EXPECT_EQ(U16At(bytes, 28), 0u);
        EXPECT_EQ(Slice(bytes, 30, 7), "a/b.txt");
        EXPECT_EQ(Slice(bytes, 37, deflated.size()), deflated);

        // The directory follows the data directly. For the empty content that is 37 + 2 = 39, the
        // single entry takes 46 + 7 = 53 bytes, the end record starts at 92 and the archive is 114
        // bytes long.
        const size_t central = 37 + deflated.size();
        EXPECT_EQ(U32At(bytes, central), 0x02014b50u);
        EXPECT_EQ(U16At(bytes, central + 4), 63u);
        EXPECT_EQ(U16At(bytes, central + 6), 20u);
        EXPECT_EQ(U16At(bytes, central + 8), 0u);
        EXPECT_EQ(U32At(bytes, central + 16), c.crc);
        EXPECT_EQ(U32At(bytes, central + 20), deflated.size());
        EXPECT_EQ(U32At(bytes, central + 24), c.content.size());
        EXPECT_EQ(U16At(bytes, central + 28), 7u);
        // These 16 bytes are the extra and comment lengths, disk number, internal and external
        // attributes and local header offset. The offset is 0 because this is the first entry.
        EXPECT_EQ(Slice(bytes, central + 30, 16), std::string(16, '\0')) << "lengths, attributes, offset 0";
        EXPECT_EQ(Slice(bytes, central + 46, 7), "a/b.txt");

        const size_t end = central + 53;
        ASSERT_EQ(bytes.size(), end + 22);
        EXPECT_EQ(U32At(bytes, end), 0x06054b50u);
        EXPECT_EQ(U16At(bytes, end + 8), 1u);
        EXPECT_EQ(U16At(bytes, end + 10), 1u);
        EXPECT_EQ(U32At(bytes, end + 12), 53u);
        EXPECT_EQ(U32At(bytes, end + 16), central);
        ExpectToolsAccept(bytes);
    }
}

TEST_F(ZipArchiveTest, LargeSourceIsDeflatedInSeveralPasses)
{
    // 60 MB of noise does not fit one 25,000,000-byte pass, and deflate cannot shrink it.
    std::string content(60 * 1000 * 1000, '\0');
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t i = 0; i < content.size(); i += 4)
    {
        const uint32_t r = random();
        // Four bytes are written per step, which ends exactly at the last byte only because
        // 60,000,000 is a multiple of 4.
        std::memcpy(&content[i], &r, 4);
    }
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    // The small entry behind the large one shows that the offset was carried on correctly after
    // several passes; a wrong sum would make the tools miss its header.
    BuildArchive(out, {{"noise.bin", content}, {"small.txt", "tail"}});
    const std::string bytes = ToString(array);
    // ZipCrc32Update works on the running value without the final inversion, so the caller starts
    // from all ones and inverts at the end.
    EXPECT_EQ(U32At(bytes, 14), ZipCrc32Update(0xFFFFFFFFu, content.data(), content.size()) ^ 0xFFFFFFFFu);
    EXPECT_EQ(U32At(bytes, 22), content.size());
    ExpectToolsAccept(bytes);
}

TEST_F(ZipArchiveTest, AppendingKeepsOldEntriesAndReplacesTheDirectory)
{
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    BuildArchive(out, {{"one.txt", "first"}, {"two.txt", "second"}});
    // The end record closes the archive with 22 bytes and holds the directory offset 16 bytes in,
    // which is 6 bytes before the end. This holds only while there is no archive comment.
    const uint32_t oldDirectory = U32At(ToString(array), size_t(array.GetSize()) - 6);

    out.SeekToEnd();
    ZipArchive zip(&out);
    EXPECT_TRUE(zip.WasDirectoryRead());
    ASSERT_EQ(zip.GetEntries().size(), 2u);
    // The writer stands where the old directory began, so the new entry overwrites it. The old
    // entries survive because they were read into GetEntries and are written out again with the
    // new directory.
    EXPECT_EQ(zip.GetOffset(), oldDirectory);
    CSourceFile source("third");
    ASSERT_TRUE(zip.AddFile(source, "three.txt"));
    EXPECT_EQ(zip.GetEntries()[2].header.localHeaderOffset, oldDirectory);
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    zip.Close();

    EXPECT_EQ(Extract(ToString(array)), "one.txt=first\ntwo.txt=second\nthree.txt=third");
    ExpectToolsAccept(ToString(array));
}

TEST_F(ZipArchiveTest, ForwardOnlyOutputGetsDataDescriptors)
{
    CVlmArray<char> array;
    CStreamFile out(&array);
    BuildArchive(out, {{"a.txt", "abc"}, {"b.txt", ""}});
    const std::string bytes = ToString(array);

    // Flag value 8 is bit 3, which tells a reader that CRC and sizes follow the data, since the
    // header was already sent before they were known.
    EXPECT_EQ(U16At(bytes, 6), 8u) << "local flags";
    EXPECT_EQ(U32At(bytes, 14), 0u) << "local CRC stays 0";
    // Header 30, name 5 and the 5 bytes "abc" deflates to put the descriptor at 40. It holds
    // signature, CRC, compressed size and original size in four bytes each, so the original size
    // is 12 bytes in.
    const size_t descriptor = 30 + 5 + RawDeflate("abc").size();
    EXPECT_EQ(U32At(bytes, descriptor), 0x08074b50u);
    EXPECT_EQ(U32At(bytes, descriptor + 4), 0x352441C2u);
    EXPECT_EQ(U32At(bytes, descriptor + 12), 3u);
    const size_t central = U32At(bytes, bytes.size() - 6);
    EXPECT_EQ(U16At(bytes, central + 8), 8u) << "central flags";
    EXPECT_EQ(Extract(bytes), "a.txt=abc\nb.txt=");
    ExpectToolsAccept(bytes);
}

TEST_F(ZipArchiveTest, UnreadableSourceFailsAndLeavesNoEntry)
{
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    ZipArchive zip(&out);
    CSourceFile good("good"), broken("broken bytes", true);
    ASSERT_TRUE(zip.AddFile(good, "good.txt"));
    // Taken after the good entry, so that the comparison below shows the failed one being rolled
    // back to exactly this point.
    const uint32_t offset = zip.GetOffset();
    EXPECT_FALSE(zip.AddFile(broken, "broken.txt"));
    EXPECT_EQ(zip.GetOffset(), offset);
    EXPECT_EQ(zip.GetEntries().size(), 1u);

    // The next entry takes the failed one's place, so the archive stays sound.
    CSourceFile later("later");
    ASSERT_TRUE(zip.AddFile(later, "later.txt"));
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    zip.Close();
    EXPECT_EQ(Extract(ToString(array)), "good.txt=good\nlater.txt=later");
}

TEST_F(ZipArchiveTest, UnsoundDirectoryIsRefused)
{
    // The inner block ends the array and its file once the bytes are copied; each case then spoils
    // its own copy of this one sound archive.
    std::string valid;
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        BuildArchive(out, {{"one.txt", "first"}, {"two.txt", "second"}});
        valid = ToString(array);
    }
    // Both places are measured on the sound archive and passed to the cases, so a case that
    // changes the length still addresses the original layout.
    const size_t end = valid.size() - 22;
    const size_t directory = U32At(valid, end + 16);

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; all they need
        // comes in as arguments.
        void (*mutate)(std::string&, size_t end, size_t directory);
    };
    // In the end record, counts stand at 8 and 10, the directory size at 12, its offset at 16 and
    // the comment length at 20. In a directory entry the name length is at 28 and the comment
    // length at 32. The two large values also probe the arithmetic: 0x7FFFFFF0 plus the 106-byte
    // directory passes the signed 32-bit maximum, and 0xFFFFFF00 reads as -256 when taken as
    // signed.
    const Case cases[] = {
        {"truncated end record", [](std::string& b, size_t, size_t) { b.resize(b.size() - 5); }},
        {"truncated directory",
         [](std::string& b, size_t e, size_t d)
         {
             // Two entries of 53 bytes make a directory of 106. Ten bytes stay and 96 go, so the
             // end record moves up while its size field still claims 106.
             b.erase(d + 10, e - d - 10);
             PutU32(b, b.size() - 6, uint32_t(d));
         }},
        {"offset past the data", [](std::string& b, size_t e, size_t) { PutU32(b, e + 16, 0x7FFFFFF0u); }},
        {"size past the data", [](std::string& b, size_t e, size_t) { PutU32(b, e + 12, 0xFFFFFF00u); }},
        {"more entries than the directory holds",
         [](std::string& b, size_t e, size_t)
         {
             // Both counts get the same number, so they agree with each other and only the space
             // contradicts them: 900 entries need at least 900 * 46 = 41,400 bytes.
             PutU16(b, e + 8, 900);
             PutU16(b, e + 10, 900);
         }},
        {"name longer than the directory",
         [](std::string& b, size_t, size_t d) { PutU16(b, d + 28, 0xFFFF); }},
        {"comment longer than the directory",
         [](std::string& b, size_t, size_t d) { PutU16(b, d + 32, 0x4000); }},
        {"wrong header signature", [](std::string& b, size_t, size_t d) { b[d] = 'X'; }},
        {"archive comment", [](std::string& b, size_t e, size_t) { PutU16(b, e + 20, 3); }},
    };
    for (const Case& c : cases)
    {
        std::string bytes(valid);
        c.mutate(bytes, end, directory);
        CVlmArray<char> array = ToArray(bytes);
        CMemoryFile out(&array, 0, 0, false);
        ZipArchive zip(&out);
        EXPECT_FALSE(zip.WasDirectoryRead()) << c.what;
        EXPECT_TRUE(zip.GetEntries().empty()) << c.what;
        EXPECT_EQ(zip.GetOffset(), bytes.size()) << c.what << ": new entries go behind the old bytes";
        // The refused record must not leave its count behind, or the next end record written could
        // include entries that are not in the list.
        EXPECT_EQ(zip.GetEndRecord().totalEntries, 0u) << c.what;
        zip.Close();
    }
}

// The end record says the directory is empty and starts at 0, with 400 bytes between: accepted, the
// appended entry and its directory went over those bytes and left the old end record last, so the
// archive read back held nothing.
TEST_F(ZipArchiveTest, AppendingBehindBytesBeforeTheEndRecordKeepsTheNewEntry)
{
    std::ifstream file(SourcePath("/tests/fixtures/zip/gap_before_end_record.zip"), std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(file)), {});
    // A file that cannot be opened reads as an empty string, so this stops the test there. 422 is
    // the gap of 400 bytes plus the 22-byte end record.
    ASSERT_EQ(fixture.size(), 422u);
    CVlmArray<char> array = ToArray(fixture);
    CMemoryFile out(&array, 0, 1, false);
    out.SeekToEnd();
    {
        ZipArchive zip(&out);
        EXPECT_FALSE(zip.WasDirectoryRead());
        EXPECT_EQ(zip.GetOffset(), fixture.size()) << "new entries go behind the old bytes";
        CSourceFile source("third");
        ASSERT_TRUE(zip.AddFile(source, "three.txt"));
        out.SetPosition(int(zip.GetOffset()));
        zip.WriteCentralDirectory();
        zip.Close();
    }
    // Reading the output again proves that the new end record is the one found, and no longer the
    // old one still lying among the earlier bytes.
    out.SeekToEnd();
    ZipArchive reread(&out);
    EXPECT_TRUE(reread.WasDirectoryRead());
    ASSERT_EQ(reread.GetEntries().size(), 1u);
    EXPECT_EQ(std::string(reread.GetEntries()[0].name.begin(), reread.GetEntries()[0].name.end()),
              "three.txt");
    reread.Close();
    EXPECT_EQ(Extract(ToString(array)), "three.txt=third");
}

// Sizes below are given in terms of the writer's own piece size, so the edge cases stay on the
// piece boundary if that size changes.
constexpr size_t kChunk = ZipArchive::kChunkSize;

// Text that deflate shrinks, or noise that it cannot.
std::string Content(size_t size, uint32_t seed, bool noise)
{
    static const char* const kWords[] = {"frame ", "texture ", "0x7ff6a0 ", "draw ", "ok\n", "thread "};
    std::mt19937 random(seed);
    std::string out;
    // The longest word has 9 bytes and the loop stops once size is reached, so the text overshoots
    // by at most 8 bytes. The 16 spare bytes therefore prevent a reallocation, and resize cuts off
    // the excess.
    out.reserve(size + 16);
    while (out.size() < size)
    {
        if (noise)
            out += char(random());
        else
            out += kWords[random() % 6];
    }
    out.resize(size);
    return out;
}

using TEntries = std::vector<std::pair<std::string, std::string>>;

// Empty files, files of exactly one piece and one byte more, a large mixed one, one of more pieces
// than 1 or 2 workers have room for in flight (so that the threads wait for the writer), and many
// small ones.
TEntries MixedFolder()
{
    TEntries entries = {
        {"empty.txt", ""},
        {"one_piece.log", Content(kChunk, 1, false)},
        {"one_piece_and_a_byte.log", Content(kChunk + 1, 2, false)},
        {"minidump.dmp",
         Content(kChunk / 2, 3, false) + Content(kChunk, 4, true) + Content(kChunk / 2 + 17, 5, false)},
        {"noise.bin", Content(kChunk + 5, 6, true)},
        {"logs/system.log", Content(20 * kChunk + 9, 7, false)},
    };
    // Sizes step by 37 and wrap at 3000: file 0 is empty, file 81 has 2997 bytes and file 82 has
    // 34. Each ninth file is noise, and the separate seeds keep the contents apart.
    for (int i = 0; i < 150; ++i)
        entries.push_back(
            {"extra/file_" + std::to_string(i) + ".txt", Content(size_t(i * 37 % 3000), 10 + i, i % 9 == 0)});
    return entries;
}

// A source that tells a size larger than it holds, so the reads break off inside a piece; it can
// throw as a file of the virtual file system does.
class CShortSourceFile : public CMemoryFile
{
public:
    CShortSourceFile(const std::string& content, int claimedSize, bool throws)
        : CMemoryFile(new CVlmArray<char>(ToArray(content)), 0, 0, true), m_heldSize(int(content.size())),
          m_claimedSize(claimedSize), m_throws(throws)
    {
    }
    // The claimed size is what the archive plans its pieces from, while Read goes by the bytes
    // really held.
    int GetSize() const override { return m_claimedSize; }
    bool Read(void* buffer, int count) override
    {
        // A read that would cross the end of the held bytes fails as a whole and hands over no
        // partial data.
        if (GetPosition() + count <= m_heldSize)
            return CMemoryFile::Read(buffer, count);
        if (m_throws)
            VLM_THROW_FILE_EXCEPTION("short read");
        return false;
    }

private:
    int m_heldSize;
    int m_claimedSize;
    bool m_throws;
};

// Long Task workers for the test, on top of the two every test of this program has.
class CExtraWorkers
{
public:
    // Keeps the count StartTaskThreads returns, not the one asked for, so the destructor stops
    // that same number.
    explicit CExtraWorkers(int count) : m_count(StartTaskThreads(GetLongTaskPool(), count)) {}
    ~CExtraWorkers() { StopTaskThreads(GetLongTaskPool(), m_count); }

private:
    int m_count;
};

// The Long Task pool with exactly this many workers while it lives.
class CWorkerCount
{
public:
    // The old count is stored before Set changes the pool. Scopes may nest, as each one restores
    // what it found.
    explicit CWorkerCount(int count) : m_was(GetLongTaskPool().GetThreadCount()) { Set(count); }
    ~CWorkerCount() { Set(m_was); }

private:
    // Starts or stops only the difference: from 4 workers to 1 it stops 3, and on the way back it
    // starts 3.
    static void Set(int count)
    {
        const int now = GetLongTaskPool().GetThreadCount();
        if (count > now)
            StartTaskThreads(GetLongTaskPool(), count - now);
        else if (count < now)
            StopTaskThreads(GetLongTaskPool(), now - count);
    }
    int m_was;
};

// Everything runs on the calling thread, as with the threading switch off.
class CNoWorkers
{
public:
    // The switch is global, so tasks are affected for the whole scope; the destructor restores the
    // earlier value and does not simply switch it on.
    CNoWorkers() : m_was(g_EnableTaskThreads) { g_EnableTaskThreads = false; }
    ~CNoWorkers() { g_EnableTaskThreads = m_was; }

private:
    bool m_was;
};

// Makes the archive by either route, so that two results can be compared byte for byte. It uses
// EXPECT and not ASSERT because a fatal assertion cannot be used in a function that returns a
// value.
std::string BuildWith(const TEntries& entries, bool queued)
{
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    ZipArchive zip(&out);
    for (const auto& [name, content] : entries)
    {
        // The source is destroyed at the end of each round, long before FlushQueue, so QueueFile
        // must have finished with it by the time it returns.
        CSourceFile source(content);
        EXPECT_TRUE(queued ? zip.QueueFile(source, name.c_str()) : zip.AddFile(source, name.c_str())) << name;
    }
    // Called on both routes: with nothing queued it has to report success, and with queued files
    // the entries are complete only after it.
    EXPECT_TRUE(zip.FlushQueue());
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    zip.Close();
    return ToString(array);
}

TEST_F(ZipArchiveTest, Crc32CombineEqualsTheCrcOfTheJoinedBytes)
{
    const std::string bytes = Content(kChunk + 3, 9, true);
    // The combine function takes finished CRCs, so the final inversion is done here on each part.
    const auto crc = [](const std::string& b) { return ~ZipCrc32Update(0xFFFFFFFFu, b.data(), b.size()); };
    // The first and last split leave one side empty, whose CRC is 0, and the split at kChunk
    // leaves just 3 bytes on the right.
    for (size_t split : {size_t(0), size_t(1), size_t(32768), kChunk, bytes.size()})
    {
        const std::string a = bytes.substr(0, split), b = bytes.substr(split);
        EXPECT_EQ(ZipCrc32Combine(crc(a), crc(b), b.size()), crc(bytes)) << split;
    }
}

TEST_F(ZipArchiveTest, SourceOfOnePieceIsOnePlainDeflateStream)
{
    // One byte to exactly one piece must give the same stream as plain zlib, with no extra block
    // where a piece ends. At kChunk a second, empty piece would be the likely mistake.
    for (size_t size : {size_t(1), size_t(4000), kChunk - 1, kChunk})
    {
        const std::string content = Content(size, uint32_t(size), false);
        for (bool queued : {false, true})
        {
            const std::string bytes = BuildWith({{"a.log", content}}, queued);
            const std::string deflated = RawDeflate(content);
            EXPECT_EQ(U32At(bytes, 18), deflated.size()) << size;
            // The data starts at 30 + 5 = 35. Comparing inside EXPECT_TRUE keeps a mismatch from
            // printing whole binary strings into the log.
            EXPECT_TRUE(Slice(bytes, 35, deflated.size()) == deflated) << size << " queued " << queued;
        }
    }
}

class ZipArchiveParallelTest : public ZipArchiveTest
{
protected:
    // The entries as python's zipfile reads them, after both readers checked every CRC.
    TEntries ReadBack(const std::string& bytes)
    {
        ExpectToolsAccept(bytes);
        const std::string path = Save(bytes, "read_back.zip");
        const fs::path into = m_dir / "read_back";
        const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "assert z.testzip() is None; "
                                    "[open(sys.argv[2]+'/'+str(i),'wb').write(z.read(n)) for i,n in "
                                    "enumerate(z.namelist())]; open(sys.argv[2]+'/names','w').write("
                                    "chr(10).join(z.namelist()))\" '" +
                                    path + "' '" + into.string() + "'";
        // Files from an earlier call in the same test would otherwise be left lying under the same
        // numbers.
        fs::remove_all(into);
        fs::create_directories(into);
        EXPECT_EQ(std::system(command.c_str()), 0);
        // A file that cannot be opened reads as empty, so the exit status checked above is what
        // tells a failed extraction from an empty entry.
        const auto read = [&](const std::string& name)
        {
            std::ifstream in(into / name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        TEntries entries;
        // Contents are stored under the entry's index, so names with folders such as
        // logs/system.log need no directories. The index is the number of entries collected so
        // far, which relies on the names file having the same order.
        std::istringstream names(read("names"));
        for (std::string name; std::getline(names, name);)
            entries.push_back({name, read(std::to_string(entries.size()))});
        return entries;
    }

    CExtraWorkers m_workers{2};
};

TEST_F(ZipArchiveParallelTest, ParallelArchiveReadsBackExactlyAndEqualsTheSerialOne)
{
    const TEntries folder = MixedFolder();
    std::string serial;
    {
        // The scope ends before the queued build, so only the reference is made without workers.
        CNoWorkers noWorkers;
        serial = BuildWith(folder, false);
    }
    const std::string queued = BuildWith(folder, true);
    EXPECT_TRUE(queued == serial) << "queued on four workers, the bytes are those of the serial writer";
    EXPECT_TRUE(BuildWith(folder, false) == serial) << "one entry at a time on four workers as well";
    EXPECT_TRUE(ReadBack(queued) == folder);
    // The writer with 1, 2 and 7 workers, as on 2, 3 and 8 cores: pieces in flight and who deflates
    // which change, the bytes do not.
    for (int workers : {1, 2, 7})
    {
        CWorkerCount count(workers);
        EXPECT_TRUE(BuildWith(folder, true) == serial) << "queued with " << workers << " workers";
        EXPECT_TRUE(BuildWith(folder, false) == serial) << "one at a time with " << workers << " workers";
    }
}

TEST_F(ZipArchiveParallelTest, SourceThatBreaksOffInsideAPieceLeavesNoTrace)
{
    // With two and a half pieces held and more than three claimed, the first two pieces read well
    // and the third breaks off, at a time when earlier ones may already be deflated or written.
    const std::string held = Content(2 * kChunk + kChunk / 2, 21, false);
    const int claimed = int(3 * kChunk + 100);
    for (bool queued : {false, true})
        for (bool throws : {false, true})
        {
            CVlmArray<char> array;
            CMemoryFile out(&array, 0, 1, false);
            ZipArchive zip(&out);
            CSourceFile before("before"), after("after");
            CShortSourceFile broken(held, claimed, throws);
            const auto add = [&](CFile& source, const char* name)
            { return queued ? zip.QueueFile(source, name) : zip.AddFile(source, name); };
            EXPECT_TRUE(add(before, "before.txt"));
            // The throwing source must also end in a plain false: the exception may not leave the
            // call in either mode.
            EXPECT_FALSE(add(broken, "broken.dmp")) << "queued " << queued << " throws " << throws;
            EXPECT_TRUE(add(after, "after.txt"));
            EXPECT_TRUE(zip.FlushQueue()) << "the caller was told of the broken source, the rest is sound";
            EXPECT_EQ(zip.GetEntries().size(), 2u);
            out.SetPosition(int(zip.GetOffset()));
            zip.WriteCentralDirectory();
            zip.Close();
            // What the broken entry wrote before it broke off stays behind the end record, in an
            // output the caller throws away; up to the end record it is the archive of the rest.
            const TEntries rest = {{"before.txt", "before"}, {"after.txt", "after"}};
            const std::string archive = ToString(array).substr(0, size_t(out.GetPosition()));
            EXPECT_TRUE(archive == BuildWith(rest, false)) << "queued " << queued << " throws " << throws;
        }
}

TEST_F(ZipArchiveParallelTest, CloseWithPiecesInFlightWaitsForThemAndWritesNothingMore)
{
    // Closed before the flush, while pieces of many small and large sources are being deflated and
    // written: Close waits for every task, and none of them touches the archive or the output after.
    const TEntries folder = MixedFolder();
    for (int workers : {1, 7})
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        // Recorded right after Close and compared once the archive is gone and the worker count is
        // restored, so that a task finishing late would show as growth.
        int sizeAtClose = -1;
        {
            CWorkerCount count(workers);
            {
                ZipArchive zip(&out);
                for (const auto& [name, content] : folder)
                {
                    CSourceFile source(content);
                    EXPECT_TRUE(zip.QueueFile(source, name.c_str())) << name;
                }
                zip.Close();
                sizeAtClose = array.GetSize();
                // Close empties the entry list, so a test that wants to look at the entries has to
                // do so before closing.
                EXPECT_TRUE(zip.GetEntries().empty()) << workers << " workers";
                CSourceFile more("more");
                EXPECT_FALSE(zip.QueueFile(more, "more.txt")) << "a closed archive takes nothing";
            }
        }
        EXPECT_EQ(array.GetSize(), sizeAtClose) << workers << " workers: nothing written after Close";
    }
}

// zlib's memory, from the heap, but for one allocation that fails.
struct SFailingAllocator
{
    static void* Allocate(void* opaque, unsigned items, unsigned size)
    {
        SFailingAllocator* self = static_cast<SFailingAllocator*>(opaque);
        // The counter is atomic because several threads create compressors at once; each
        // allocation gets its own number, so a positive limit is hit exactly once.
        const int number = ++self->count;
        return number == self->failing || self->failing < 0 ? nullptr : std::calloc(items, size);
    }
    static void Release(void*, void* address) { std::free(address); }

    std::atomic<int> count{0};
    int failing; // the allocation that fails, counting from 1; -1 for every one
};

TEST_F(ZipArchiveParallelTest, DeflateFailureFailsTheArchiveAndLeavesNoHalfEntry)
{
    // The second compressor's first allocation fails: exactly one piece, of any entry, is lost.
    const TEntries folder = MixedFolder();
    SFailingAllocator allocator;
    // zlib makes five allocations for one deflate compressor, so numbers 1 to 5 serve the first
    // and number 6 opens the second.
    allocator.failing = 6;
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    ZipArchive zip(&out);
    zip.SetDeflateAllocator({&SFailingAllocator::Allocate, &SFailingAllocator::Release, &allocator});
    for (const auto& [name, content] : folder)
    {
        CSourceFile source(content);
        EXPECT_TRUE(zip.QueueFile(source, name.c_str())) << "reading went well";
    }
    // Deflating happens after QueueFile has returned, so this is the first call that can report
    // the loss.
    EXPECT_FALSE(zip.FlushQueue());
    EXPECT_TRUE(zip.FlushQueue()) << "the failure is told once";
    ASSERT_EQ(zip.GetEntries().size(), folder.size() - 1);
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    // Rebuilds the expected list by walking the folder and the written entries side by side,
    // skipping a name that does not match. The size check comes first so that the index stays in
    // range. A changed order would stall the walk and leave the list short. It has to run before
    // Close, which empties the entries.
    TEntries rest;
    for (const auto& entry : folder)
        if (rest.size() < zip.GetEntries().size() &&
            std::string(zip.GetEntries()[rest.size()].name.begin(),
                        zip.GetEntries()[rest.size()].name.end()) == entry.first)
            rest.push_back(entry);
    zip.Close();
    ASSERT_EQ(rest.size(), folder.size() - 1) << "the entries written keep their order";
    const std::string archive = ToString(array).substr(0, size_t(out.GetPosition()));
    EXPECT_TRUE(archive == BuildWith(rest, true))
        << "the rest is written as if the lost entry had never been";
    EXPECT_TRUE(ReadBack(archive) == rest);

    // One entry at a time, a compressor that cannot be made fails the entry and nothing else.
    SFailingAllocator never;
    never.failing = -1;
    CVlmArray<char> single;
    CMemoryFile singleOut(&single, 0, 1, false);
    ZipArchive one(&singleOut);
    one.SetDeflateAllocator({&SFailingAllocator::Allocate, &SFailingAllocator::Release, &never});
    CSourceFile big(Content(2 * kChunk, 31, false)), later("later");
    EXPECT_FALSE(one.AddFile(big, "big.log"));
    // Nothing of the failed entry counts, so the next one starts at 0 again.
    EXPECT_EQ(one.GetOffset(), 0u);
    // The same archive goes on with an empty allocator setting, which shows that the failure did
    // not stick to it.
    one.SetDeflateAllocator({});
    EXPECT_TRUE(one.AddFile(later, "later.txt"));
    singleOut.SetPosition(int(one.GetOffset()));
    one.WriteCentralDirectory();
    one.Close();
    EXPECT_TRUE(ReadBack(ToString(single)) == (TEntries{{"later.txt", "later"}}));
}
} // namespace

namespace
{
// Files of a started virtual file system, queued by path and size: the threads that deflate the
// slices read them.
class ZipArchiveFileTest : public ZipArchiveParallelTest
{
protected:
    // The folder is a member and exists by now. TearDown runs before members are destroyed, so the
    // file system is stopped while its folder is still there.
    void SetUp() override { ASSERT_FALSE(StartTestVfs(m_user).empty()); }
    void TearDown() override { StopTestVfs(); }

    void WriteFolder(const TEntries& files)
    {
        // On disk the files lie under crash/, while the entries are named without it, so path and
        // entry name cannot be mixed up unnoticed.
        for (const auto& [name, content] : files)
            m_user.Write("crash/" + name, content);
    }

    // The archive of the files queued with the sizes given (their own when -1), in room reserved
    // from those sizes; the names of those left out go to leftOut.
    std::string BuildFromFiles(const TEntries& files, std::vector<CString>& leftOut,
                               const std::vector<int64_t>& sizes = {})
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        ZipArchive zip(&out);
        // The totals come from the contents given, not from the listed sizes, which a case may set
        // wrong on purpose.
        uint64_t total = 0, nameBytes = 0;
        for (const auto& [name, content] : files)
        {
            total += content.size();
            nameBytes += name.size();
        }
        zip.ReserveOutput(total, files.size(), nameBytes);
        // Noted before the first file is queued and compared after Close; a different capacity
        // would mean the reserved amount was too small for data, headers and names together.
        const int room = array.GetCapacity();
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto& [name, content] = files[i];
            // A missing or negative size falls back to the real one. With {-1, 5, -1} and "longer"
            // in the middle, that file is queued as 5 bytes although it has 6.
            const int64_t size = i < sizes.size() && sizes[i] >= 0 ? sizes[i] : int64_t(content.size());
            // Queuing by path succeeds even for a file that is gone or has another size; such
            // trouble comes out only in FlushQueue.
            EXPECT_TRUE(zip.QueueFile(("crash/" + name).c_str(), uint64_t(size), name.c_str())) << name;
        }
        const bool flushed = zip.FlushQueue(&leftOut);
        // Holds only if leftOut was empty on entry, since a name kept from an earlier call would
        // contradict a good flush.
        EXPECT_EQ(flushed, leftOut.empty());
        EXPECT_TRUE(zip.FlushQueue()) << "what was left out is told once";
        out.SetPosition(int(zip.GetOffset()));
        zip.WriteCentralDirectory();
        zip.Close();
        EXPECT_EQ(array.GetCapacity(), room) << "the archive never outgrew the room reserved for it";
        return ToString(array).substr(0, size_t(out.GetPosition()));
    }

    CTempFolder m_user;
};

TEST_F(ZipArchiveFileTest, FilesReadByTheDeflatingThreadsGiveTheBytesOfTheSerialWriter)
{
    const TEntries folder = MixedFolder();
    WriteFolder(folder);
    std::string serial;
    // Shared by all the builds below, so a file left out by one of them would still be in the list
    // at the end.
    std::vector<CString> leftOut;
    {
        CNoWorkers noWorkers;
        serial = BuildWith(folder, false);
        EXPECT_TRUE(BuildFromFiles(folder, leftOut) == serial) << "read on the calling thread alone";
    }
    // As on 2, 3 and 8 cores: which thread reads and deflates each slice changes, the bytes do not.
    for (int workers : {1, 2, 7})
    {
        CWorkerCount count(workers);
        EXPECT_TRUE(BuildFromFiles(folder, leftOut) == serial) << workers << " workers";
    }
    EXPECT_TRUE(leftOut.empty());
    EXPECT_TRUE(ReadBack(serial) == folder);
}

TEST_F(ZipArchiveFileTest, HeldWritesReachTheOutputOnlyInFlushQueue)
{
    const TEntries folder = MixedFolder();
    WriteFolder(folder);
    std::string serial;
    {
        CNoWorkers noWorkers;
        serial = BuildWith(folder, false);
    }
    CWorkerCount count(7);
    // The same queued state is ended in two ways: by Close alone, which must drop the held pieces,
    // and by FlushQueue, which must write them all in order.
    for (bool flushed : {false, true})
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        ZipArchive zip(&out);
        zip.HoldWrites();
        for (const auto& [name, content] : folder)
            EXPECT_TRUE(zip.QueueFile(("crash/" + name).c_str(), uint64_t(content.size()), name.c_str()));
        // Time for the workers to deflate every piece they have room for.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The wait before this gives a write that slipped past the hold time to show itself;
        // without it the check could pass just because no piece was ready.
        EXPECT_EQ(array.GetSize(), 0) << "flushed " << flushed;
        if (!flushed)
        {
            zip.Close();
            EXPECT_EQ(array.GetSize(), 0) << "called off: the output is as it was";
            continue;
        }
        EXPECT_TRUE(zip.FlushQueue());
        out.SetPosition(int(zip.GetOffset()));
        zip.WriteCentralDirectory();
        zip.Close();
        EXPECT_TRUE(ToString(array).substr(0, size_t(out.GetPosition())) == serial);
    }
}

TEST_F(ZipArchiveFileTest, FileNotReadableAtItsListedSizeIsLeftOutAndNamed)
{
    const std::string large = Content(2 * kChunk + 100, 41, false);
    struct Case
    {
        const char* what;
        std::string content; // what the archive would hold
        bool written;        // whether the file is there at all
        int64_t listed;      // -1 for its own size
    };
    // The sizes miss by one in both directions: "longer" has 6 bytes and is listed with 5, "short"
    // has 5 and is listed with 6. The large file is out by a single byte over several slices yet
    // must be named once. The missing empty file shows that a listed size of 0 does not excuse
    // opening it.
    const Case cases[] = {
        {"gone before it was read", "lost", false, 4},
        {"grown since it was listed", "longer", true, 5},
        {"shrunk since it was listed", "short", true, 6},
        {"large, every slice at the wrong size", large, true, int64_t(large.size()) - 1},
        {"empty, gone", "", false, 0},
    };
    for (const Case& c : cases)
    {
        // Clears the folder of the previous case, or its broken.dmp would still be there when a
        // case needs it gone.
        fs::remove_all(fs::path(m_user.path) / "crash");
        const TEntries rest = {{"before.txt", Content(3000, 1, false)}, {"after.log", large}};
        WriteFolder(rest);
        if (c.written)
            m_user.Write("crash/broken.dmp", c.content);
        // The bad file sits between two good ones, so the large entry behind it has to move up
        // into its place, with its offset to match.
        const TEntries queued = {rest[0], {"broken.dmp", c.content}, rest[1]};
        std::vector<CString> leftOut;
        const std::string archive = BuildFromFiles(queued, leftOut, {-1, c.listed, -1});
        // Fatal, because the next line reads the first element.
        ASSERT_EQ(leftOut.size(), 1u) << c.what;
        EXPECT_EQ(leftOut[0], CString("broken.dmp")) << c.what;
        EXPECT_TRUE(archive == BuildWith(rest, false))
            << c.what << ": up to the end record it is the archive of the rest";
    }
}
} // namespace
