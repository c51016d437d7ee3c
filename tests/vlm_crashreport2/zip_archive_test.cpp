#include "vlm_crashreport2/zip_archive.h"

#include "tests/vlm_core/temp_folder.h"
#include "vlm_core/vlm_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

CVlmArray<char> ToArray(const std::string& bytes)
{
    CVlmArray<char> array;
    array.Assign(bytes.data(), int(bytes.size()));
    return array;
}

std::string ToString(const CVlmArray<char>& array)
{
    return std::string(array.GetData(), size_t(array.GetSize()));
}

uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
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
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 7, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&s, uLong(in.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

std::string Slice(const std::string& bytes, size_t at, size_t size)
{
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
    bool Read(void* buffer, int count) override { return !m_failReads && CMemoryFile::Read(buffer, count); }

private:
    bool m_failReads;
};

// An output that only goes forward, like a pipe: it cannot be positioned back to a header.
class CStreamFile : public CMemoryFile
{
public:
    explicit CStreamFile(CVlmArray<char>* bytes) : CMemoryFile(bytes, 0, 1, false) {}
    bool SetPosition(int position) override { return position == int(GetPosition()); }
};

class ZipArchiveTest : public ::testing::Test
{
protected:
    std::string Save(const std::string& bytes, const char* name = "out.zip")
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }

    // Both outside tools must accept the archive and find every entry's CRC right.
    void ExpectToolsAccept(const std::string& bytes)
    {
        const std::string path = Save(bytes);
        EXPECT_EQ(std::system(("python3 -m zipfile -t '" + path + "' >/dev/null").c_str()), 0);
        EXPECT_EQ(std::system(("unzip -tq '" + path + "' >/dev/null").c_str()), 0);
    }

    // The entries as python's zipfile reads them back, "name=content" joined by newlines.
    std::string Extract(const std::string& bytes)
    {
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

    CTempFolder m_temp;
    const fs::path m_dir = m_temp.path;
};

void BuildArchive(CFile& out, const std::vector<std::pair<std::string, std::string>>& entries)
{
    ZipArchive zip(&out);
    for (const auto& [name, content] : entries)
    {
        CSourceFile source(content);
        ASSERT_TRUE(zip.AddFile(source, CString(name.c_str())));
    }
    out.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    zip.Close();
}

TEST_F(ZipArchiveTest, EmptyArchiveIsTheEndRecordAtTheOutputsSize)
{
    for (const std::string prefix : {"", "hello"})
    {
        CVlmArray<char> array = ToArray(prefix);
        CMemoryFile out(&array, 0, 0, false);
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
    const Case cases[] = {{"abc", 0x352441C2u}, {"", 0u}};
    for (const Case& c : cases)
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        BuildArchive(out, {{"a/b.txt", c.content}});
        const std::string bytes = ToString(array);
        const std::string deflated = RawDeflate(c.content);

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

        const size_t central = 37 + deflated.size();
        EXPECT_EQ(U32At(bytes, central), 0x02014b50u);
        EXPECT_EQ(U16At(bytes, central + 4), 63u);
        EXPECT_EQ(U16At(bytes, central + 6), 20u);
        EXPECT_EQ(U16At(bytes, central + 8), 0u);
        EXPECT_EQ(U32At(bytes, central + 16), c.crc);
        EXPECT_EQ(U32At(bytes, central + 20), deflated.size());
        EXPECT_EQ(U32At(bytes, central + 24), c.content.size());
        EXPECT_EQ(U16At(bytes, central + 28), 7u);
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
    std::mt19937 random(7);
    for (size_t i = 0; i < content.size(); i += 4)
    {
        const uint32_t r = random();
        std::memcpy(&content[i], &r, 4);
    }
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    BuildArchive(out, {{"noise.bin", content}, {"small.txt", "tail"}});
    const std::string bytes = ToString(array);
    EXPECT_EQ(U32At(bytes, 14), ZipCrc32Update(0xFFFFFFFFu, content.data(), content.size()) ^ 0xFFFFFFFFu);
    EXPECT_EQ(U32At(bytes, 22), content.size());
    ExpectToolsAccept(bytes);
}

TEST_F(ZipArchiveTest, AppendingKeepsOldEntriesAndReplacesTheDirectory)
{
    CVlmArray<char> array;
    CMemoryFile out(&array, 0, 1, false);
    BuildArchive(out, {{"one.txt", "first"}, {"two.txt", "second"}});
    const uint32_t oldDirectory = U32At(ToString(array), size_t(array.GetSize()) - 6);

    out.SeekToEnd();
    ZipArchive zip(&out);
    EXPECT_TRUE(zip.WasDirectoryRead());
    ASSERT_EQ(zip.GetEntries().size(), 2u);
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

    EXPECT_EQ(U16At(bytes, 6), 8u) << "local flags";
    EXPECT_EQ(U32At(bytes, 14), 0u) << "local CRC stays 0";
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
    std::string valid;
    {
        CVlmArray<char> array;
        CMemoryFile out(&array, 0, 1, false);
        BuildArchive(out, {{"one.txt", "first"}, {"two.txt", "second"}});
        valid = ToString(array);
    }
    const size_t end = valid.size() - 22;
    const size_t directory = U32At(valid, end + 16);

    struct Case
    {
        const char* what;
        void (*mutate)(std::string&, size_t end, size_t directory);
    };
    const Case cases[] = {
        {"truncated end record", [](std::string& b, size_t, size_t) { b.resize(b.size() - 5); }},
        {"truncated directory",
         [](std::string& b, size_t e, size_t d)
         {
             b.erase(d + 10, e - d - 10);
             PutU32(b, b.size() - 6, uint32_t(d));
         }},
        {"offset past the data", [](std::string& b, size_t e, size_t) { PutU32(b, e + 16, 0x7FFFFFF0u); }},
        {"size past the data", [](std::string& b, size_t e, size_t) { PutU32(b, e + 12, 0xFFFFFF00u); }},
        {"more entries than the directory holds",
         [](std::string& b, size_t e, size_t)
         {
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
        EXPECT_EQ(zip.GetEndRecord().totalEntries, 0u) << c.what;
        zip.Close();
    }
}
} // namespace
