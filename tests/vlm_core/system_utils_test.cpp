/*
 * Covers the path text helpers, the UTF-8 to UTF-16 conversion, directory creation and the local
 * time. The path tests compare texts and need no files, while the directory tests work below a
 * temporary folder and look at the disk afterwards.
 */
#include "vlm_core/system_utils.h"

#include "log_capture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(PathText, FileNameExtensionJoinAndSuffix)
{
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* extension;
    };
    // Trailing separators are dropped before the last name is taken, so "a/b/" gives "b". If a
    // slash is present the name starts after it, even when a backslash follows. The extension is
    // what follows the last dot of the whole path, hence "d/file" for "dir.d/file".
    const Case cases[] = {
        {"a/b/", "b", ""},
        {"a\\b\\", "b", ""},
        {"name", "name", ""},
        {"/", "", ""},
        {"", "", ""},
        {"a/b\\c", "b\\c", ""},
        {"archive.tar.gz", "archive.tar.gz", "gz"},
        {"README", "README", ""},
        {"dir.d/file", "file", "d/file"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
    }

    // Slashes where the parts meet become a single one. A backslash there is kept as ordinary
    // text, and an empty part still gets the slash.
    EXPECT_EQ(JoinPath("a//", "//b"), "a/b");
    EXPECT_EQ(JoinPath("a\\", "b"), "a\\/b");
    EXPECT_EQ(JoinPath("", "b"), "/b");
    EXPECT_EQ(JoinPath("a", ""), "a/");

    EXPECT_EQ(JoinStrings({}, ", "), "");
    EXPECT_EQ(JoinStrings({"x"}, ", "), "x");
    EXPECT_EQ(JoinStrings({"../game/", "../../game/"}, ", "), "../game/, ../../game/");

    EXPECT_TRUE(EndsWith("a.gui", ".gui"));
    EXPECT_FALSE(EndsWith("a.GUI", ".gui"));
    EXPECT_FALSE(EndsWith("ui", ".gui"));
    EXPECT_TRUE(EndsWith("", ""));
}

TEST(PathText, AbsolutePaths)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    // A drive letter makes a path absolute only with a separator after the colon: on Windows "C:x"
    // depends on the current folder of that drive. Null is accepted and is not absolute.
    const Case cases[] = {{"/x", true},   {"\\x", true},  {"C:/", true}, {"C:\\x", true}, {"C:", false},
                          {"C:x", false}, {"x/y", false}, {"", false},   {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << (c.path ? c.path : "null");
}

TEST(PathText, NormalizeResolvesDotsWithNativeSeparators)
{
    struct Case
    {
        const char* base;
        const char* relative;
        const char* out;
    };
    // A relative path is resolved against the base, and the result has forward slashes and no
    // trailing one. An absolute second path replaces the base and comes back untouched, so
    // "/etc\x" keeps its backslash. If either text is empty, the result is empty.
    const Case cases[] = {
        {"C:\\x\\bin\\", "../game/", "C:/x/game"},
        {"C:\\x", "./y/../z", "C:/x/z"},
        {"/opt/game/bin/", "../karvane", "/opt/game/karvane"},
        {"/opt/game/bin/", "../../game/", "/opt/game"},
        {"C:\\x", "D:/data", "D:/data"},
        {"/opt", "/etc\\x", "/etc\\x"},
        {"", "x", ""},
        {"C:\\x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePath(c.base, c.relative), c.out) << c.base << " + " << c.relative;
}

TEST(Utf8ToUtf16, ConvertsValidTextAndRejectsBrokenSequences)
{
    // The sequences of two and three bytes each become one unit; the one of four bytes becomes a
    // surrogate pair.
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(Utf8ToUtf16(""), u"");

    // In order: an overlong form, a surrogate, a value above U+10FFFF, a cut-off sequence, a lone
    // continuation byte and an invalid byte after good text. The last one shows that no valid
    // beginning is returned.
    const char* broken[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "ok\xFF"};
    for (const char* text : broken)
    {
        CLogCapture log;
        EXPECT_EQ(Utf8ToUtf16(text), u"");
        EXPECT_TRUE(
            log.Contains(4096, (std::string("Failed to convert ") + text + " from utf8 to utf16.").c_str()));
    }
}

TEST(NativeDirectories, CreateOneOrEveryLevelUpToTheLastSeparator)
{
    CTempFolder temp;
    const std::string root = temp.path;
    EXPECT_TRUE(CreateNativeDirectory(root + "/one"));
    // A directory that already exists counts as success.
    EXPECT_TRUE(CreateNativeDirectory(root + "/one"));
    EXPECT_FALSE(CreateNativeDirectory(root + "/missing/two"));

    EXPECT_TRUE(CreateDirectoryRecursive(root + "\\a\\b\\c\\"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
    // What follows the last separator is taken as a file name and not created; a trailing
    // separator, as in the call before, makes the last name a directory too.
    EXPECT_TRUE(CreateDirectoryRecursive(root + "\\d\\e\\file.txt"));
    EXPECT_TRUE(fs::is_directory(root + "/d/e"));
    EXPECT_FALSE(fs::exists(root + "/d/e/file.txt"));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/f//g/"));
    EXPECT_TRUE(fs::is_directory(root + "/f/g"));

    // A plain file in the middle of the path cannot hold directories, so creation has to fail and
    // report it.
    temp.Write("blocker", "x");
    EXPECT_FALSE(CreateDirectoryRecursive(root + "/blocker/h/i/"));
    EXPECT_FALSE(fs::exists(root + "/blocker/h"));
}

TEST(LocalTime, MatchesTheRunTimeLibrary)
{
    std::tm now{};
    const std::time_t before = std::time(nullptr);
    GetCurrentLocalTime(now);
    // mktime may adjust the structure it is given, so it works on a copy.
    std::tm copy = now;
    const std::time_t back = std::mktime(&copy);
    EXPECT_LE(before, back);
    // Allows for the clock moving on between the two readings.
    EXPECT_LE(back - before, 2);
}
