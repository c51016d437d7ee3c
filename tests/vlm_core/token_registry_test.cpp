/*
 * Checks the table of predefined keywords, the lookup from text to id and the way back from id to
 * text. Lookups go through a ternary search tree that ignores the case of ASCII letters and answer
 * 12 for a text that is no keyword; id texts come from a table that outlives a cleared tree. Most
 * tests read the shared registry, while those that clear one build their own or run in a child
 * process. The tree is also tested alone, for its shape after a batch insert and for replaced
 * keys, prefixes and bytes above 127.
 */
#include "vlm_core/parser/token_registry.h"

#include "log_capture.h"
#include "tests/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Ids between 11 and 1538 that have no entry in the keyword table. The span holds 1528 ids, and
// without these 52 it leaves the 1476 entries that the loops below count. When an id gains a
// keyword, it has to leave this list and both counts change.
const int kUnassignedIds[] = {12,   13,   14,   15,   16,   17,   18,   19,   20,   23,   506,  685,  686,
                              687,  688,  689,  690,  691,  692,  693,  694,  695,  696,  697,  698,  893,
                              909,  910,  911,  912,  913,  914,  915,  916,  1100, 1160, 1168, 1173, 1174,
                              1175, 1178, 1179, 1193, 1273, 1274, 1275, 1294, 1460, 1497, 1498, 1511, 1512};

std::string Upper(std::string text)
{
    // The cast to unsigned char matters for bytes above 127: where char is signed they are
    // negative, and toupper is undefined for such values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(PredefinedTokens, CoverElevenTo1538ExceptTheUnassignedIds)
{
    const CToken* tokens = GetPredefinedTokens();
    const std::set<int> unassigned(std::begin(kUnassignedIds), std::end(kUnassignedIds));
    // A set drops duplicates, so the size also shows that no id is listed twice.
    ASSERT_EQ(unassigned.size(), 52u);
    int expected = 11;
    for (int i = 0; i < 1476; ++i)
    {
        // Steps over the gaps. After the first entry, id 11, expected is 12 and moves on to 21,
        // because 12 to 20 are all unassigned.
        while (unassigned.count(expected) != 0)
            ++expected;
        // Stops at the first mismatch, since one missing or extra entry would shift the ids after
        // it and flood the output.
        ASSERT_EQ(tokens[i].m_Id, expected) << "entry " << i;
        EXPECT_FALSE(tokens[i].m_Quoted);
        EXPECT_EQ(tokens[i].GetTextSize(), tokens[i].GetTextLength() + 1);
        EXPECT_GT(tokens[i].GetTextLength(), 0);
        ++expected;
    }
    // One past the last id, 1538. The token count below is the same number because it counts ids
    // from 0, gaps included.
    EXPECT_EQ(expected, 1539);
    EXPECT_EQ(GetHighestPredefinedTokenId(), 1538);
    EXPECT_EQ(GetTokenCount(), 1539);
}

TEST(PredefinedTokens, KeepTheSpellingOfTheirKeywords)
{
    struct Case
    {
        int id;
        const char* text;
    };
    const Case cases[] = {{11, "id"},
                          {34, "fontName"},
                          {171, "3dButtonType"},
                          {304, "EffectStartFrame"},
                          {467, "greater_than"},
                          {507, "smoothListboxType"},
                          {1038, "yes"},
                          {1101, "comparefunction"},
                          {1264, "directly_eq"},
                          {1499, "description"},
                          {1538, "clamp_pan_position"}};
    for (const Case& c : cases)
        EXPECT_STREQ(FindPredefinedToken(c.id).GetText(), c.text) << c.id;
    // Ids without a keyword fall back to the first entry.
    for (int id : {12, 7, 0, 1539, -5})
    {
        EXPECT_EQ(FindPredefinedToken(id).m_Id, 11) << id;
        EXPECT_STREQ(FindPredefinedToken(id).GetText(), "id");
    }
}

TEST(PredefinedTokens, GeneratedTableMatchesItsSource)
{
    // Runs the generator through the shell, so python3 has to be on the path; a missing
    // interpreter gives a non-zero status and fails the test as well.
    const std::string command = std::string("python3 ") + SourcePath("/scripts/gen_tokens.py") + " --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run scripts/gen_tokens.py";
}

TEST(TokenRegistry, LooksUpKeywordsWithoutCase)
{
    struct Case
    {
        const char* text;
        int id;
    };
    // The rows that answer 12 include the start of a keyword, a keyword with more text or a space
    // after it, an operator sign and a letter outside ASCII. "textureFile" and "textureFile1" show
    // that one keyword may begin another and both are found.
    const Case cases[] = {
        {"yes", 1038},
        {"YES", 1038},
        {"yEs", 1038},
        {"fontname", 34},
        {"FONTNAME", 34},
        {"fontName", 34},
        {"greater_than", 467},
        {"textureFile", 37},
        {"textureFile1", 38},
        {"3dposition", 175},
        {"id", 11},
        {"clamp_pan_position", 1538},
        {"", 12},
        {"textureFil", 12},
        {"12abc", 12},
        {"i", 12},
        {"idx", 12},
        {">", 12},
        {"yes ", 12},
        {"\xc3\x89tat", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupToken(c.text), c.id) << '"' << c.text << '"';
    // A null pointer counts as a text that is no keyword.
    EXPECT_EQ(LookupToken(nullptr), 12);

    const CToken* tokens = GetPredefinedTokens();
    for (int i = 0; i < 1476; ++i)
    {
        // The round trip also shows that no two keywords are equal without case, because one of
        // them would then answer the id of the other.
        EXPECT_EQ(LookupToken(tokens[i].GetText()), tokens[i].m_Id) << tokens[i].GetText();
        EXPECT_EQ(LookupToken(Upper(tokens[i].GetText()).c_str()), tokens[i].m_Id) << tokens[i].GetText();
    }
}

TEST(TokenRegistry, AnswersTheTextOfEveryId)
{
    struct Case
    {
        int id;
        const char* text;
    };
    // Operators answer their sign and not their keyword: 467 is "greater_than" in the keyword
    // table, but its text here is ">". The way back is closed, as looking up ">" gives 12. Ids
    // without any text answer an empty one.
    const Case cases[] = {{0, ""},
                          {1, "="},
                          {2, "\""},
                          {3, "{"},
                          {4, "}"},
                          {5, "("},
                          {6, ")"},
                          {7, ""},
                          {8, ","},
                          {9, "#"},
                          {10, ""},
                          {12, ""},
                          {13, ""},
                          {16, "\n"},
                          {17, "\t"},
                          {18, " "},
                          {19, ""},
                          {20, ""},
                          {23, ""},
                          {27, "name"},
                          {467, ">"},
                          {468, "<"},
                          {971, ">="},
                          {972, "<="},
                          {1038, "yes"},
                          {1264, "=="},
                          {1371, "!"},
                          {1372, "!="},
                          {1538, "clamp_pan_position"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetTokenText(c.id), c.text) << c.id;
    // The operators keep their keyword ids for lookups.
    EXPECT_EQ(LookupToken("directly_eq"), 1264);
    EXPECT_EQ(LookupToken("not_eq"), 1372);
}

TEST(TokenRegistry, BuildsTheIdTextsOnceAndRejectsIdsOutOfRange)
{
    // Keeps the address and not just the text, since a rebuilt table could hold an equal text in
    // another place.
    const CString* name = &GetTokenText(27);
    EXPECT_EQ(&GetTokenText(27), name) << "a second call must not rebuild the table";

    CLogCapture log;
    // The first id past the end and the last one before the start. Both answer an empty text and
    // leave a line with the id in the error channel.
    for (int id : {1539, -1})
    {
        EXPECT_EQ(GetTokenText(id), "") << id;
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, ("Token id " + std::to_string(id)).c_str())) << id;
    }
}

TEST(TokenRegistry, ClearingDropsLookupsButKeepsTexts)
{
    // A registry of its own, so that clearing it leaves the shared one intact for the other tests.
    CTokenTreeContainer registry;
    registry.Build();
    EXPECT_TRUE(registry.IsBuilt());
    EXPECT_EQ(registry.Lookup("name"), 27);
    EXPECT_EQ(registry.GetText(27), "name");
    registry.ClearAll();
    EXPECT_FALSE(registry.IsBuilt());
    EXPECT_EQ(registry.GetRoot(), nullptr);
    EXPECT_EQ(registry.Lookup("name"), 12);
    EXPECT_EQ(registry.GetText(27), "name");
    EXPECT_EQ(registry.GetText(1264), "==");
    EXPECT_EQ(registry.GetCount(), 1539);

    // A registry cleared before its texts were ever asked for still knows them.
    CTokenTreeContainer unasked;
    unasked.Build();
    unasked.ClearAll();
    EXPECT_EQ(unasked.GetText(34), "fontName");
}

TEST(TokenRegistryDeathTest, GlobalClearAnswersNumberForEveryText)
{
    // The statement runs in a child process, so the cleared global registry does not reach the
    // other tests. The child reports its result through the exit code, where 0 means that lookups
    // fail but texts remain.
    EXPECT_EXIT(
        {
            ClearTokenRegistry();
            const bool cleared = LookupToken("name") == 12 && LookupToken("yes") == 12;
            std::exit(cleared && GetTokenText(27) == "name" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TokenRegistry, BatchBuildPutsTheMiddleKeyAtTheRoot)
{
    // Sorted by bytes, case-sensitive, as the batch sorts its keys.
    std::vector<std::string> sorted;
    const CToken* tokens = GetPredefinedTokens();
    for (int i = 0; i < 1476; ++i)
        sorted.emplace_back(tokens[i].GetText());
    std::sort(sorted.begin(), sorted.end());
    // Half of 1476 is 738, the index at which the batch is expected to split the sorted keys.
    const std::string& middle = sorted[738];

    // The first key inserted owns the root and the whole chain of equal children below it.
    std::string chain;
    const CTokenTreeContainer::SNode* node = GetTokenRegistry().GetRoot();
    const CTokenTreeContainer::SNode* last = nullptr;
    // Follows the equal links from the root and collects one character per node until the chain is
    // as long as the middle key. A different first key would show up here as different characters.
    for (; node != nullptr && chain.size() < middle.size(); node = node->equal)
    {
        chain += node->split;
        last = node;
    }
    ASSERT_NE(last, nullptr);
    // A node holds a value only where a key ends, so the last node of the chain must have one.
    ASSERT_NE(last->value, nullptr);
    // The keys are sorted as they are spelled but stored in lower case, so the expected key is
    // folded before the comparison.
    std::string folded = middle;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) { return std::tolower(c); });
    EXPECT_EQ(chain, folded);
    EXPECT_EQ(*last->value, LookupToken(middle.c_str()));
}

TEST(Ternary, BatchInsertionBalancesTheTree)
{
    int values[7] = {0, 1, 2, 3, 4, 5, 6};
    CTernary<int*> tree;
    tree.BeginBatchInsert();
    for (int i : {6, 2, 0, 4, 1, 5, 3}) // a to g, scrambled
        tree.Insert(CString(1, static_cast<char>('a' + i)), &values[i]);
    EXPECT_EQ(tree.GetRoot(), nullptr) << "nothing is inserted before the batch ends";
    EXPECT_EQ(tree.Find("d"), nullptr);
    tree.EndBatchInsert();

    // The sorted keys are a to g. The middle one, d at index 3, becomes the root; the halves a to
    // c and e to g put b and f below it, and a, c, e and g become the leaves. Inserting the
    // scrambled order directly would have put g at the root.
    const CTernary<int*>::SNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->split, 'd');
    ASSERT_NE(root->lower, nullptr);
    ASSERT_NE(root->higher, nullptr);
    EXPECT_EQ(root->lower->split, 'b');
    EXPECT_EQ(root->higher->split, 'f');
    EXPECT_EQ(root->lower->lower->split, 'a');
    EXPECT_EQ(root->lower->higher->split, 'c');
    EXPECT_EQ(root->higher->lower->split, 'e');
    EXPECT_EQ(root->higher->higher->split, 'g');
    // Looks up A to G although a to g were inserted, so folding is checked for batch keys too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tree.Find(CString(1, static_cast<char>('A' + i))), &values[i]);
}

TEST(Ternary, InsertReplacesAndPrefixesFindNothing)
{
    int first = 1;
    int second = 2;
    int other = 3;
    CTernary<int*> tree;
    tree.Insert(CString("Alpha"), &first);
    tree.Insert(CString("alphabet"), &other);
    tree.Insert(CString("ALPHA"), &second); // same key without case
    tree.Insert(CString(""), &other);       // ignored
    EXPECT_EQ(tree.Find("alpha"), &second);
    EXPECT_EQ(tree.Find("alphabet"), &other);
    // The nodes for these four letters exist as part of "alpha", but no key ends at the last of
    // them.
    EXPECT_EQ(tree.Find("alph"), nullptr);
    EXPECT_EQ(tree.Find("alphabets"), nullptr);
    EXPECT_EQ(tree.Find(""), nullptr);
    // Bytes above 127 compare as negative and never fold.
    tree.Insert(CString("\xe9t\xc9"), &first);
    // Only the ASCII letter folds. E9 54 C9 finds the stored E9 74 C9, but E9 74 E9 does not,
    // although C9 and E9 are the two cases of one letter in Latin-1.
    EXPECT_EQ(tree.Find("\xe9T\xc9"), &first);
    EXPECT_EQ(tree.Find("\xe9t\xe9"), nullptr);
    tree.Clear();
    EXPECT_EQ(tree.Find("alpha"), nullptr);
    // A cleared tree has to accept new keys again.
    tree.Insert(CString("again"), &first);
    EXPECT_EQ(tree.Find("AGAIN"), &first);
}
} // namespace

namespace
{
// Script files are read on task threads: lookups and the first text queries may come at once.
TEST(TokenRegistryThreadTest, LookupsAndTheFirstTextQueriesMayRace)
{
    // A fresh registry, because another test may already have asked the shared one for a text, and
    // then there would be no first query to race for.
    CTokenTreeContainer registry;
    registry.Build();
    const CToken* tokens = GetPredefinedTokens();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int n = 0; n < 1476; ++n)
                {
                    // Since 7 has no factor in common with 1476, each thread visits every entry
                    // once. The starts 0, 311, 622 and 933 keep the threads on different entries.
                    const CToken& token = tokens[(n * 7 + t * 311) % 1476];
                    // The text is checked only for not being empty, because operator ids answer
                    // their sign and would not match the keyword.
                    if (registry.Lookup(token.GetText()) != token.m_Id ||
                        registry.GetText(token.m_Id).empty())
                        ++wrong;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The threads only count mismatches, and the one assertion on the counter runs here, after the
    // joins.
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(registry.GetText(27), "name");
}
} // namespace
