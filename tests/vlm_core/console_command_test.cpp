/*
 * Exercises the console command registry: registering, lookup by name or alias, usage text, and
 * the sorted listing that also holds tweakables. The registry is one instance shared by the tests,
 * and nothing here removes a command, so tests that register use command names with a prefix of
 * their own. Reusing a prefix could change the listing another test expects.
 */
#include "vlm_core/console_command.h"

#include <gtest/gtest.h>

#include "vlm_core/tweakable.h"

namespace
{

SConsoleCommandResult AnswerFirst(const ConsoleArguments&)
{
    return {true, "first"};
}

// Puts the argument count in its output, so one check shows both that the new callback runs and
// that the arguments reach it.
SConsoleCommandResult AnswerSecond(const ConsoleArguments& arguments)
{
    return {true, CString("second ") + CString(std::to_string(arguments.size()))};
}

SConsoleCommandDesc MakeDesc(const char* name, const char* help, SConsoleCommandDesc::Callback callback)
{
    SConsoleCommandDesc desc;
    desc.name = name;
    desc.help = help;
    desc.callback = callback;
    return desc;
}

TEST(ConsoleCommandTest, RegisteringTheSameNameReplacesInPlace)
{
    CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    RegisterConsoleCommand(MakeDesc("ReplaceTest.A", "old help", &AnswerFirst));
    RegisterConsoleCommand(MakeDesc("ReplaceTest.B", "b", &AnswerFirst));
    // Taken after both registrations, because the registry may already hold other commands; what
    // matters is that the count does not grow.
    const int count = registry.GetCommands().GetSize();
    const SConsoleCommand* first = registry.Find("ReplaceTest.A");
    RegisterConsoleCommand(MakeDesc("ReplaceTest.A", "new help", &AnswerSecond));

    EXPECT_EQ(registry.GetCommands().GetSize(), count);
    const SConsoleCommand* replaced = registry.Find("ReplaceTest.A");
    EXPECT_EQ(replaced, first); // same place in the order
    EXPECT_EQ(replaced->help, "new help");
    EXPECT_EQ(replaced->callback(ConsoleArguments{"x", "y"}).output, "second 2");
}

TEST(ConsoleCommandTest, FindByNameOrAliasIsCaseSensitive)
{
    SConsoleCommandDesc desc = MakeDesc("AliasTest.Command", "help", &AnswerFirst);
    desc.aliasCount = 2;
    desc.aliases[0] = "atc";
    desc.aliases[1] = "alias_two";
    RegisterConsoleCommand(desc);
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    const SConsoleCommand* command = registry.Find("AliasTest.Command");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(registry.Find("atc"), command);
    EXPECT_EQ(registry.Find("alias_two"), command);
    EXPECT_EQ(registry.Find("aliastest.command"), nullptr);
    EXPECT_EQ(registry.Find("ATC"), nullptr);
    // Find is case-sensitive, but the listing filter is not: the upper-case prefix matches, and
    // the line comes out in lower case with the aliases in brackets.
    EXPECT_EQ(registry.ListCommands("ALIASTEST"), "aliastest.command(atc,alias_two)\n");
}

TEST(ConsoleCommandTest, UsageLines)
{
    struct Case
    {
        const char* name;
        uint32_t aliasCount;
        const char* aliases[3];
        const char* arguments[3];
        const char* usage;
    };
    // Arguments are printed up to the first empty description. GapFirst has an empty first and a
    // filled second one, so neither is shown, while Aliases shows x and y and stops at the empty
    // third.
    const Case cases[] = {
        {"UsageTest.Plain", 0, {}, {}, "UsageTest.Plain"},
        {"UsageTest.Args",
         0,
         {},
         {"The number of task threads"},
         "UsageTest.Args [The number of task threads]"},
        {"UsageTest.Aliases", 3, {"a", "b", "c"}, {"x", "y"}, "UsageTest.Aliases(a,b,c) [x] [y]"},
        {"UsageTest.GapFirst", 0, {}, {"", "second"}, "UsageTest.GapFirst"},
    };
    CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    for (const Case& c : cases)
    {
        SConsoleCommandDesc desc = MakeDesc(c.name, "help", &AnswerFirst);
        desc.aliasCount = c.aliasCount;
        for (int i = 0; i < 3; ++i)
        {
            // Array elements left out of a case are null pointers; they become empty strings here,
            // so the descriptor is not given a null.
            desc.aliases[i] = c.aliases[i] ? c.aliases[i] : "";
            desc.argumentDescriptions[i] = c.arguments[i] ? c.arguments[i] : "";
        }
        RegisterConsoleCommand(desc);
        EXPECT_EQ(registry.GetUsage(c.name), c.usage);
    }
    EXPECT_EQ(registry.GetUsage("UsageTest.Missing"), "Unknown command");
    EXPECT_EQ(registry.DescribeCommand("UsageTest.Args"),
              "UsageTest.Args [The number of task threads]\n - help");
}

TEST(ConsoleCommandTest, ListingHoldsCommandsAndTweakablesLowerCasedAndSorted)
{
    // Static, so that the address handed over at registration stays valid after the test returns.
    static bool flag = false;
    // Registered in reverse order, so the sorted result cannot come from the order of
    // registration; the tweakable has to land between the two commands.
    RegisterConsoleCommand(MakeDesc("ListTest.Zeta", "", &AnswerFirst));
    RegisterConsoleCommand(MakeDesc("ListTest.Alpha", "", &AnswerFirst));
    RegisterTweakableBool("ListTest.Middle", &flag);
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();

    EXPECT_EQ(registry.ListCommands("listtest."), "listtest.alpha\nlisttest.middle\nlisttest.zeta\n");
    // A word that is not a command is described by the listing it filters, which may be empty.
    EXPECT_EQ(registry.DescribeCommand("ListTest.M"), "listtest.middle\n");
    EXPECT_EQ(registry.DescribeCommand("NoSuchCommandAnywhere"), "");

    const CString everything = registry.ListCommands("");
    // Searched instead of compared whole, because an empty filter also lists what other tests have
    // registered.
    EXPECT_NE(everything.find("listtest.alpha\n"), CString::npos);
    EXPECT_NE(everything.find("listtest.middle\n"), CString::npos);
    EXPECT_EQ(everything, registry.ListCommands("")); // stable
    CString lower = everything;
    lower.ToLower();
    EXPECT_EQ(everything, lower);
}

TEST(ConsoleCommandTest, OverlongListingEntryIsCutButKeepsItsLineEnd)
{
    // The name has 8 + 600 = 608 characters. The entry is cut to 511 in total, that is 510
    // characters of the name and the line end.
    const CString longName = CString("CutTest.") + CString(600, 'x');
    RegisterConsoleCommand(MakeDesc(longName.c_str(), "", &AnswerFirst));
    const CString listing = CConsoleCommandRegistry::GetInstance().ListCommands("cuttest.");
    ASSERT_EQ(listing.size(), 511u);
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(listing.compare(0, 8, "cuttest."), 0);
}

TEST(ConsoleCommandTest, CategoryAndTextLookupsOfEmptyTables)
{
    const CConsoleCommandRegistry& registry = CConsoleCommandRegistry::GetInstance();
    // A category that is not found gives -1, so the result has to be checked before it is used as
    // an index.
    EXPECT_EQ(registry.FindNameIndex("Graphics"), -1);
    EXPECT_EQ(registry.FindText("anything"), "");
}

} // namespace
