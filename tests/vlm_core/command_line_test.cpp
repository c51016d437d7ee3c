/*
 * Checks how CVlmCommandLine turns an argv array into named options, how those are looked up, and
 * how they are printed back as text. The tests build argv from std::string objects, since Parse
 * takes pointers to writable characters, and put a program name in front that is not an option.
 * The strings have to stay in place while Parse runs. The unmatched quote test goes through the
 * global g_commandLine and deletes it again at the end.
 */
#include "vlm_core/vlm_command_line.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Options = std::vector<std::pair<std::string, std::string>>;

struct SParsed
{
    bool ok;
    Options options;
};

// Takes the arguments by value, since it inserts the program path and hands out writable pointers.
// The insert comes first, because growing the vector moves the strings and would leave collected
// pointers dangling.
SParsed ParseArguments(std::vector<std::string> args)
{
    args.insert(args.begin(), "C:/game/tollbeck.exe");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    CVlmCommandLine commandLine;
    SParsed parsed;
    parsed.ok = commandLine.Parse(static_cast<int>(argv.size()), argv.data());
    for (const SCommandLineOption& o : commandLine.GetOptions())
        parsed.options.emplace_back(o.name, o.value);
    return parsed;
}
} // namespace

TEST(CommandLine, ParsesTheOptionSyntax)
{
    struct Case
    {
        std::vector<std::string> args;
        Options options;
    };
    // Arguments behave like one text joined by spaces, so the path with a space gives the same
    // result whole or split in two. Expected options stand in name order: -b, -ab, -a gives a, ab,
    // b, and A sorts before a. Unquoted, a value runs on over spaces until a space followed by -
    // or +.
    const Case cases[] = {
        {{}, {}},
        {{"-crashdir=C:\\my dir\\c1 -nocancel"}, {{"crashdir", "C:\\my dir\\c1"}, {"nocancel", ""}}},
        {{"-crashdir=C:\\my", "dir\\c1", "-nocancel"}, {{"crashdir", "C:\\my dir\\c1"}, {"nocancel", ""}}},
        {{"-userdir", "C:\\u"}, {{"userdir", "C:\\u"}}},
        {{"nocancel"}, {{"nocancel", ""}}},
        {{"/opengl", "+dx11"}, {{"dx11", ""}, {"opengl", ""}}},
        {{"--taskthreads=3"}, {{"taskthreads", "3"}}},
        {{"---a"}, {{"-a", ""}}},
        {{"-a=b=c"}, {{"a", "b=c"}}},
        {{"-a="}, {{"a", ""}}},
        {{"-a= b"}, {{"a=", "b"}}},
        {{"-a=C:\\x -y"}, {{"a", "C:\\x"}, {"y", ""}}},
        {{"-a=C:\\x +y"}, {{"a", "C:\\x"}, {"y", ""}}},
        {{"-a=C:\\x y"}, {{"a", "C:\\x y"}}},
        {{"-a=\"q -r=s\""}, {{"a", "q -r=s"}}},
        {{"\"ab\" cd"}, {{"ab", "cd"}}},
        {{"-", "--", "-=x"}, {}},
        {{"-A", "-a"}, {{"A", ""}, {"a", ""}}},
        {{"-a=x\ty"}, {{"a", "x\ty"}}},
        {{"-a=\" \tv\r\n\""}, {{"a", "v"}}},
        {{"", "-a"}, {{"a", ""}}},
        {{"-b", "-ab", "-a"}, {{"a", ""}, {"ab", ""}, {"b", ""}}},
        {{"-n=\xC3\xA9t\xC3\xA9"}, {{"n", "\xC3\xA9t\xC3\xA9"}}},
    };
    for (const Case& c : cases)
    {
        std::string joined;
        for (const std::string& a : c.args)
            joined += "[" + a + "]";
        const SParsed parsed = ParseArguments(c.args);
        EXPECT_TRUE(parsed.ok) << joined;
        EXPECT_EQ(parsed.options, c.options) << joined;
    }
}

TEST(CommandLine, UnmatchedQuoteClearsEveryOptionAndLogs)
{
    CLogCapture log;
    std::vector<std::string> args = {"tollbeck", "-nocancel", "-a=\"q"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());

    EXPECT_FALSE(CreateCommandLine(static_cast<int>(argv.size()), argv.data()));
    // Creation fails but still leaves an empty object in place, which holds no options, not even
    // the nocancel that stood before the bad quote.
    ASSERT_NE(g_commandLine, nullptr);
    EXPECT_TRUE(g_commandLine->GetOptions().GetSize() == 0);
    EXPECT_FALSE(g_commandLine->HasCommandLineOption("nocancel"));
    EXPECT_TRUE(
        log.Contains(4096, "String literal with unmatched \" in command line argument, clearing arguments"));
    EXPECT_TRUE(log.Contains(4096, "Failed creating commandline"));
    DeleteCommandLine();
    EXPECT_EQ(g_commandLine, nullptr);
}

TEST(CommandLine, LookupIsExactAndFirstGivenWins)
{
    std::vector<std::string> args = {"tollbeck", "-b=1", "-a", "-b=2", "-abc=x"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    CVlmCommandLine commandLine;
    ASSERT_TRUE(commandLine.Parse(static_cast<int>(argv.size()), argv.data()));

    CString value = "unchanged";
    EXPECT_TRUE(commandLine.GetCommandLineValue("b", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(commandLine.GetCommandLineValue(CString("a"), value));
    EXPECT_EQ(value, "");
    // Reset to a marker, so that the three failed lookups, one of them with a null name, can be
    // seen to leave the output alone.
    value = "unchanged";
    EXPECT_FALSE(commandLine.GetCommandLineValue("ab", value));
    EXPECT_FALSE(commandLine.GetCommandLineValue("B", value));
    EXPECT_FALSE(commandLine.GetCommandLineValue(nullptr, value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_TRUE(commandLine.HasCommandLineOption("abc"));
    EXPECT_FALSE(commandLine.HasCommandLineOption("abcd"));
}

TEST(CommandLine, RebuiltTextNamesOptionsButNeverValues)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string text;
    };
    const std::string longName(200, 'n');
    // The long name is cut to 125 characters, which with the two dashes makes 127. In the last
    // case the cut also removes the ="" that stands for a hidden value.
    const Case cases[] = {
        {{}, ""},
        {{"-b=1", "-a"}, "--a --b=\"\""},
        {{"-" + longName}, "--" + longName.substr(0, 125)},
        {{"-" + longName + "=v"}, "--" + longName.substr(0, 125)},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "tollbeck");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        CVlmCommandLine commandLine;
        ASSERT_TRUE(commandLine.Parse(static_cast<int>(argv.size()), argv.data()));
        // Starts with old text to show that the result replaces the string instead of being
        // appended.
        CString out = "old";
        EXPECT_EQ(&commandLine.BuildCommandLineString(out), &out);
        EXPECT_EQ(out, c.text);
    }
}
