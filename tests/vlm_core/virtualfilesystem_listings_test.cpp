/*
 * Tests the listing, deletion, caching and wildcard filtering of folders in the virtual file
 * system. Test files are written to the real disk and then read back through virtual paths, which
 * works because the inherited fixture has mounted the user folder. Captured log messages show
 * steps that the results alone do not, such as a folder skipped or a listing made only once. The
 * cache test also uses the shared long task pool, starting a worker and stopping it again before
 * it ends.
 */
#include "vlm_core/virtualfilesystem_listings.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/thread/vlm_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace
{
namespace fs = std::filesystem;

using TNameSet = std::multiset<std::string>;

// Drops the order, which most comparisons here do not depend on, but keeps duplicates, so a name
// listed twice still fails a test.
TNameSet AsSet(const TVfsFileList& list)
{
    return TNameSet(list.begin(), list.end());
}

// The user folder of a started virtual file system is the write directory and the first search
// path entry; every fixture lives under "listed/" there, clear of the data folders.
class VfsListingTest : public VfsTest
{
protected:
    // Callers pass nested paths without making the folders first.
    void MakeFile(const std::string& path, const std::string& content = "x")
    {
        user.Write("listed/" + path, content);
    }
    // The real path on disk, for checks that must not go through the virtual file system under
    // test.
    fs::path Native(const std::string& path) const { return fs::path(user.path) / "listed" / path; }

    // gui/ holds files of several extensions, nested folders and a folder with a non-ASCII name.
    void MakeGuiFixture()
    {
        // a.gui and A.GUI are separate files only on a file system that distinguishes case.
        for (const char* path : {"gui/a.gui", "gui/b.txt", "gui/A.GUI", "gui/sub/c.gui",
                                 "gui/sub/deeper/d.gui", "gui/\xc3\xbcmlaut/e.gui"})
            MakeFile(path);
    }
};

TEST_F(VfsListingTest, ListFilesFiltersByExtensionNameAndDepth)
{
    MakeGuiFixture();
    struct Case
    {
        // A null extension or filter means no restriction. A depth limit of -1 means no limit, and
        // 0 means only the folder itself.
        const char* extension;
        const char* filter;
        int depthLimit;
        TNameSet expected;
        int depthMessages;
    };
    // Names come back relative to the listed folder, and the extension is compared with case. The
    // filter "b" finds b.txt but not sub/c.gui, so it looks at the file name and not at the path.
    // With limit 1, sub is entered and sub/deeper is refused with one message. With limit 0, sub
    // itself is not entered, so no message names sub/deeper.
    const Case cases[] = {
        {".gui", nullptr, -1, {"a.gui", "sub/c.gui", "sub/deeper/d.gui", "\xc3\xbcmlaut/e.gui"}, 0},
        {".gui", nullptr, 0, {"a.gui"}, 0},
        {nullptr, nullptr, 0, {"a.gui", "b.txt", "A.GUI"}, 0},
        {".gui", nullptr, 1, {"a.gui", "sub/c.gui", "\xc3\xbcmlaut/e.gui"}, 1},
        {nullptr, "b", -1, {"b.txt"}, 0},
        {".GUI", nullptr, -1, {"A.GUI"}, 0},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        // The old entry must vanish: ListFiles replaces the content of its output list.
        TVfsFileList out = {"stale"};
        ListFiles("listed/gui", out, c.extension, c.filter, c.depthLimit);
        EXPECT_EQ(AsSet(out), c.expected)
            << (c.extension ? c.extension : "none") << " depth " << c.depthLimit;
        EXPECT_GE(out.capacity(), kVfsListingReserve);
        EXPECT_EQ(
            log.Count(4096, "Reached max depth when enumerating files recursive: listed/gui/sub/deeper"),
            c.depthMessages);
    }

    CLogCapture log;
    TVfsFileList out;
    // A missing folder gives an empty list and no log message.
    ListFiles("listed/missing", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.GetMessages().empty());
}

TEST_F(VfsListingTest, ListFilesWithSizesGivesEveryFileItsSizeBesideItsName)
{
    struct Case
    {
        const char* path;
        const char* content;
        // An unknown size is -1, which keeps it apart from the 0 of an empty file.
        std::int64_t size;
    };
    // PhysFS refuses names with ':' although the folder listing shows them: their size is unknown.
    const Case cases[] = {
        {"four.bin", "abcd", 4},
        {"empty.txt", "", 0},
        {"sub/deeper/nine.txt", "123456789", 9},
        {"odd:name.txt", "x", -1},
    };
    std::map<std::string, std::int64_t> expected;
    for (const Case& c : cases)
    {
        MakeFile(std::string("sized/") + c.path, c.content);
        expected[c.path] = c.size;
    }
    // Both outputs start with leftovers to show that they are replaced together.
    TVfsFileList names = {"stale"};
    std::vector<std::int64_t> sizes = {7};
    std::vector<std::pair<std::string, std::int64_t>> found;
    ListFilesWithSizes("listed/sized", names, sizes,
                       [&](const CString& name, std::int64_t size)
                       {
                           found.emplace_back(name, size);
                           return true;
                       });
    // The loops below index both lists and the calls side by side, so the test cannot go on if the
    // sizes differ.
    ASSERT_EQ(names.size(), sizes.size());
    ASSERT_EQ(found.size(), names.size()) << "each file is told of once, as it is listed";
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i], std::make_pair(std::string(names[i]), sizes[i])) << i;
    std::map<std::string, std::int64_t> listed;
    for (size_t i = 0; i < names.size(); ++i)
        listed[names[i]] = sizes[i];
    EXPECT_EQ(listed, expected) << "folders are descended into, not listed";
    TVfsFileList plain;
    ListFiles("listed/sized", plain);
    // Compared as lists, not sets: both calls must walk the folders in the same order, and the
    // loop below relies on that too.
    EXPECT_EQ(names, plain) << "the names and their order are those of the plain listing";

    // An answer of false ends the listing there, in a folder below as at the top.
    for (size_t stopAt = 0; stopAt < plain.size(); ++stopAt)
    {
        // With stopAt 1, the first call compares 0 and goes on, the second compares 1 and returns
        // false, and told ends as 2. The file that got the false answer stays in the list, hence
        // stopAt + 1 entries.
        size_t told = 0;
        ListFilesWithSizes("listed/sized", names, sizes,
                           [&](const CString&, std::int64_t) { return told++ != stopAt; });
        EXPECT_EQ(told, stopAt + 1);
        EXPECT_EQ(sizes.size(), names.size());
        EXPECT_EQ(names, TVfsFileList(plain.begin(), plain.begin() + long(stopAt) + 1)) << stopAt;
    }

    // The callback may be left out. The entries from the last round must be gone afterwards.
    ListFilesWithSizes("listed/missing", names, sizes);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(sizes.empty());
}

TEST_F(VfsListingTest, ListDirectoriesLeavesOutNonAsciiNames)
{
    MakeGuiFixture();
    CLogCapture log;
    TVfsFileList out;
    ListDirectories("listed/gui", out);
    // ListFiles does enter this folder, so the restriction to ASCII names applies to listing
    // folders only.
    EXPECT_EQ(AsSet(out), TNameSet({"sub"}));
    EXPECT_EQ(log.Count(4096, "Invalid directoryname found: \xc3\xbcmlaut"), 1);
}

TEST_F(VfsListingTest, DeleteRemovesTheFolderAndNothingBeside)
{
    // Deep enough that its paths pass 511 bytes: a path cut to that length would name the
    // empty sibling, which must survive.
    const std::string target =
        "crashes/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
    // The full path has 617 bytes. Cut to 511 and without "listed/", 504 remain: 410 up to the
    // last slash and then 94 of the 200 letters c. The sibling thus lies beside the target in the
    // same parent folder.
    const std::string sibling = ("listed/" + target).substr(0, 511).substr(7);
    ASSERT_EQ(sibling.find('/', 420), std::string::npos) << "the cut ends inside the last component";
    MakeFile(target + "/meta.yml");
    MakeFile(target + "/logs/deep/x.log");
    fs::create_directories(Native(sibling));
    MakeFile("crashes/other/keep.txt");

    DeleteDirectoryRecursive(("listed/" + target).c_str());
    EXPECT_FALSE(fs::exists(Native(target)));
    EXPECT_TRUE(fs::is_directory(Native(sibling)));
    EXPECT_TRUE(fs::exists(Native("crashes/other/keep.txt")));

    // A folder that cannot be emptied (its non-ASCII sub-folder is skipped) stays and is logged.
    MakeFile("crashes/old/\xc3\xbc/f.txt");
    CLogCapture log;
    // The text after the colon in the expected message, the reason for the failure, is not
    // checked.
    DeleteDirectoryRecursive("listed/crashes/old");
    EXPECT_TRUE(fs::exists(Native("crashes/old/\xc3\xbc/f.txt")));
    EXPECT_EQ(log.Count(8192, "Failed to delete directory 'listed/crashes/old': "), 1);
}

TEST_F(VfsListingTest, PreListingIsMadeOnceAndServedFromTheCache)
{
    // The cache lives as long as the process, so every run of this test lists a folder of its own.
    static int run = 0;
    const std::string name = "prelist" + std::to_string(run++);
    const std::string dir = "listed/" + name;
    MakeFile(name + "/a.gui");
    MakeFile(name + "/sub/b.gui");
    MakeFile(name + "/c.txt");
    // One worker, so the listing runs in the background and the first reader waits for it.
    StartTaskThreads(GetLongTaskPool(), 1);
    CLogCapture log;
    // The second call has the same folder, extension, filter and depth, so it starts no new
    // listing and the message appears once.
    PreEnumerateDirectory(dir.c_str(), ".gui");
    PreEnumerateDirectory(dir.c_str(), ".gui");
    EXPECT_EQ(log.Count(8192, ("Starting pre-enumerating '" + dir + "'(.gui, (null), -1)").c_str()), 1);

    TVfsFileList out;
    GetPreEnumeratedFiles(dir.c_str(), out, ".gui");
    EXPECT_EQ(AsSet(out), TNameSet({"a.gui", "sub/b.gui"}));
    // Counted as soon as the reader returns, so the message has to be logged before a waiting
    // reader is released.
    EXPECT_EQ(log.Count(8192, ("Done enumerating '" + dir + "'(.gui, (null), -1) in ").c_str()), 1);
    // TearDown shuts the file system down, so the worker is stopped here, while the file system is
    // still running.
    StopTaskThreads(GetLongTaskPool(), 1);

    // Nothing invalidates the cache; only the direct listing sees a new file.
    MakeFile(name + "/new.gui");
    // The output already holds both names and is replaced, not extended; otherwise each would be
    // counted twice.
    GetPreEnumeratedFiles(dir.c_str(), out, ".gui");
    EXPECT_EQ(AsSet(out), TNameSet({"a.gui", "sub/b.gui"}));
    TVfsFileList cached, direct;
    // The fifth argument chooses the source: false takes the cached listing, true reads the folder
    // again. Both put the folder in front of each name, unlike the two functions above.
    ListDirectoryFiles(dir.c_str(), cached, {}, nullptr, false, ".gui");
    ListDirectoryFiles(dir.c_str(), direct, {}, nullptr, true, ".gui");
    EXPECT_EQ(AsSet(cached), TNameSet({dir + "/a.gui", dir + "/sub/b.gui"}));
    EXPECT_EQ(AsSet(direct), TNameSet({dir + "/a.gui", dir + "/sub/b.gui", dir + "/new.gui"}));

    // A key that nothing pre-listed is listed at once and then kept.
    TVfsFileList texts;
    // The extension is part of the key, so this is a new entry beside the .gui one. It is filled
    // with c.txt now, and d.txt, written afterwards, does not show up.
    GetPreEnumeratedFiles(dir.c_str(), texts, ".txt");
    MakeFile(name + "/d.txt");
    GetPreEnumeratedFiles(dir.c_str(), texts, ".txt");
    EXPECT_EQ(AsSet(texts), TNameSet({"c.txt"}));
    // A null part is written as NULL, and the depth is -1 when none is given.
    EXPECT_EQ(MakePreEnumerationKey("gui", ".gui"), "gui|.gui|NULL|-1");
    EXPECT_EQ(MakePreEnumerationKey("gui", nullptr), "gui|NULL|NULL|-1");
}

TEST_F(VfsListingTest, ListDirectoryFilesMatchesASubstringIgnoringCase)
{
    MakeFile("gui/Main.gui");
    MakeFile("gui/sub/mainmenu.gui");
    MakeFile("gui/other.gui");
    MakeFile("gui/main.txt");
    // ListDirectoryFiles adds to its output, so the entry already there must survive.
    TVfsFileList out = {"kept"};
    ListDirectoryFiles("listed/gui", out, {}, "MAIN", true, ".gui");
    EXPECT_EQ(AsSet(out), TNameSet({"kept", "listed/gui/Main.gui", "listed/gui/sub/mainmenu.gui"}));

    out.clear();
    ListDirectoryFiles("listed/gui", out, {"listed/gui/sub/*"}, nullptr, true, ".gui");
    EXPECT_EQ(AsSet(out), TNameSet({"listed/gui/sub/mainmenu.gui"}));
}

// Works on plain lists of names and needs no started file system, hence no fixture.
TEST(VfsWildcardTest, PatternsMatchAsTheyAreWalked)
{
    struct Case
    {
        TVfsFileList patterns;
        TVfsFileList in;
        TVfsFileList expected;
    };
    const Case cases[] = {
        {{"*.gui", "gui/*"}, {"gui/a.gui", "gui/", "x.txt"}, {"kept", "gui/a.gui", "gui/a.gui"}},
        {{}, {"a", "b"}, {"kept", "a", "b"}},
        {{"*"}, {"", "a"}, {"kept", "a"}},
        {{"exact.gui"}, {"exact.gui", "exact.gui2", "xexact.gui"}, {"kept", "exact.gui"}},
        {{"a*b*c"}, {"abc", "aXbYc", "acb", "abcc", "ab"}, {"kept", "abc", "aXbYc", "abcc"}},
    };
    for (const Case& c : cases)
    {
        // Matches are appended behind what the list already holds, and this comparison includes
        // their order.
        TVfsFileList out = {"kept"};
        FilterByWildcards(out, c.in, c.patterns);
        EXPECT_EQ(out, c.expected) << (c.patterns.empty() ? "no patterns" : c.patterns[0].c_str());
    }
}
} // namespace
