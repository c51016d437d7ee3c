/*
 * Follows a localization key to its finished text through DataLocalize and DataLocalizeKey.
 * References are expanded first, the result is split into plain runs and bracketed statements, and
 * the statements are evaluated with the installed data factory and written as text. The tests work
 * on one global localization state, which has to be created, filled, sorted and selected before a
 * look-up. The larger ones build keys that double or select themselves, and check the depth limit,
 * the look-up budget and how often each is reported. The last ones test the value writer directly
 * and the case without a factory.
 */
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_datasystem/vlm_data_localize_helper.h"

#include "tests/vlm_datasystem/data_test_support.h"

#include "vlm_core/vlm_utf8_string.h"
#include "vlm_localize/localize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Sets the localization state up on top of the data factory and takes it down in the reverse
// order, so the factory is there for as long as texts can be localized.
class DataLocalizeTest : public DataFactoryTest
{
protected:
    void SetUp() override
    {
        DataFactoryTest::SetUp();
        CreateLocalizationState(true);
    }
    void TearDown() override
    {
        DestroyLocalizationState();
        DataFactoryTest::TearDown();
    }

    // Entries are all in place before the indexes are sorted and the language is selected.
    void Define(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
        for (const auto& [key, text] : entries)
            AddLocalizationEntry(table, key, text, 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage("l_english");
    }
    // The same steps for keys and texts that are generated in loops.
    void DefineAll(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
        for (const auto& [key, text] : entries)
            AddLocalizationEntry(table, key.c_str(), text.c_str(), 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage("l_english");
    }
};

SLocalizeArgument TextArgument(const char* name, const char* text)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_STRING;
    argument.name = name;
    argument.text = text;
    return argument;
}

// Without a format the visitor gets a null pointer, not an empty string. With one it gets the
// address of formatText, which therefore has to live until Accept is done. The result of Accept is
// dropped, so an unsupported value shows as empty text.
std::string Written(const CVlmDataValue& value, const char* format = nullptr)
{
    CString output;
    CVlmDataWriteVariableVisitor visitor(&output);
    const CString formatText = format ? format : "";
    visitor.SetFormat(format ? &formatText : nullptr);
    value.Accept(visitor);
    return output;
}
} // namespace

TEST_F(DataLocalizeTest, TextsAreSplitIntoRunsAndValues)
{
    Define({{"PLAIN", "Hello $WHO$ and $$"},
            {"WHO", "world"},
            {"COUNT", "Count: [FixedPointToInt('(CFixedPoint)12.5')] items"},
            {"TWO", "[Not('(bool)yes')][Not('(bool)no')] end"},
            {"SCALED", "About [Select_int32(Not('(bool)no'), '(int32)1560', '(int32)0')|*1] left"},
            {"EMPTY", ""}});
    struct Case
    {
        const char* key;
        std::string text;
    };
    // FixedPointToInt drops the fraction of 12.5, and 1560 with the flag *1 is cut to 1.5k, not
    // rounded to 1.6k. TWO has no run between its statements, so their results 0 and 1 stand side
    // by side. An undefined key serves as its own text and is split like any other, which is why
    // the statement inside it gives 1.
    const Case cases[] = {
        {"PLAIN", Localize("PLAIN", nullptr, 0, 0)},
        {"COUNT", "Count: 12 items"},
        {"TWO", "01 end"},
        {"SCALED", "About 1.5k left"},
        {"EMPTY", ""},
        {"UNDEFINED [Not('(bool)no')]", "UNDEFINED 1"},
        {"UNDEFINED_KEY", "UNDEFINED_KEY"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        EXPECT_EQ(DataLocalizeKey(c.key), c.text) << c.key;
        EXPECT_TRUE(ErrorLines(log).empty()) << c.key;
    }
    // The PLAIN row shows just that both roads agree; this pins the text itself, with $$ written
    // as one dollar sign.
    EXPECT_EQ(DataLocalizeKey("PLAIN"), "Hello world and $");
}

TEST_F(DataLocalizeTest, AFormattedValueWritesAsTheValueFormatterDoes)
{
    Define({{"SCALED", "[Select_int32(Not('(bool)no'), '(int32)1234567', '(int32)0')|*1]"}});
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_INT;
    argument.name = "F";
    argument.scalar.intValue = 1234567;
    char buffer[64];
    // The 5 below counts the characters of "$F|*1" without the terminator, so the end pointer is
    // one past the last flag. The F in it has to match the argument's name.
    const char format[] = "$F|*1";
    char* end =
        FormatLocalizedValue(buffer, buffer + sizeof(buffer), format, format + 5, &argument, 1, nullptr);
    // The first check ties the statement's flags to the formatter's, the second fixes the value:
    // 1234567 is 1.2M.
    EXPECT_EQ(DataLocalizeKey("SCALED"), std::string(buffer, end));
    EXPECT_EQ(DataLocalizeKey("SCALED"), "1.2M");
}

TEST_F(DataLocalizeTest, BrokenPiecesAreLeftOutWithTheirMessages)
{
    Define({{"UNTERMINATED", "before [Not('(bool)no')] middle [Not("},
            {"BLANK_FLAGS", "gone [Not('(bool)no')|  ] kept"},
            {"NO_BUILD", "gone [Nope] kept"},
            {"NO_VALUE", "x [Not('text')] y [Not('(bool)no')]"}});
    struct Case
    {
        const char* key;
        const char* text;
        std::vector<std::string> lines;
    };
    // How much is lost depends on where a piece fails. A statement that cannot be built, or has
    // blank flags, takes the run before it along: "gone " disappears and " kept" stays. An
    // unterminated bracket likewise loses " middle ", but "before 1" remains. A statement that
    // builds and then gives no value drops out alone, so NO_VALUE keeps the spaces on both sides
    // of the gap. Blank flags are the one case here without a message.
    const Case cases[] = {
        {"UNTERMINATED",
         "before 1",
         {"Unterminated '[' when reading property 'UNTERMINATED'", "Data error in loc key 'UNTERMINATED'"}},
        {"BLANK_FLAGS", " kept", {}},
        {"NO_BUILD",
         " kept",
         {"loc key 'NO_BUILD' - Could not find function for 'Nope' in 'Nope'",
          "loc key 'NO_BUILD' - Failed converting statement for 'Nope'"}},
        {"NO_VALUE", "x  y 1", {"Data error in loc key 'NO_VALUE'"}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        EXPECT_EQ(DataLocalizeKey(c.key), c.text) << c.key;
        EXPECT_EQ(ErrorLines(log), c.lines) << c.key;
    }
}

TEST_F(DataLocalizeTest, ReferencesAreExpandedBeforeTheTextIsSplit)
{
    // OUTER becomes "Total: [Not('(bool)no')] of [Not('(bool)yes')]!" before it is split, which
    // gives "Total: 1 of 0!". In IN_SPAN the expansion lands between the quotes, so $FLAG$ turns
    // the second statement into Not('(bool)yes').
    Define({{"OUTER", "Total: $INNER$!"},
            {"INNER", "[Not('(bool)no')] of $DEEPER$"},
            {"DEEPER", "[Not('(bool)yes')]"},
            {"IN_SPAN", "[Select_CString(Not('(bool)no'), '$WORD$', 'no')] and [Not('$FLAG$')]"},
            {"WORD", "yes"},
            {"FLAG", "(bool)yes"},
            {"ARGUMENT_IN_SPAN", "[Select_CString(Not('(bool)no'), '$NAME$', 'no')]"}});
    const SLocalizeArgument name = TextArgument("NAME", "Ada");
    struct Case
    {
        const char* key;
        const SLocalizeArgument* arguments;
        const char* text;
    };
    const Case cases[] = {
        // A referenced key's statements are values, through every level.
        {"OUTER", nullptr, "Total: 1 of 0!"},
        // References inside a statement's span are part of the statement.
        {"IN_SPAN", nullptr, "yes and 0"},
        {"ARGUMENT_IN_SPAN", &name, "Ada"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        EXPECT_EQ(DataLocalize(c.key, c.arguments, c.arguments ? 1 : 0, CVlmAnyDataContainer()), c.text)
            << c.key;
        EXPECT_TRUE(ErrorLines(log).empty()) << c.key;
    }
}

TEST_F(DataLocalizeTest, ArgumentValuesAreNeverReadAsStatements)
{
    Define({{"OPENING", "Opening $FILE$ [StringIsEmpty('')]"}});
    // The value looks like one complete statement and one unterminated one. Reading either as a
    // statement would change the text or leave an error line.
    const SLocalizeArgument file = TextArgument("FILE", "[TestGlobal] and [Not(");
    CLogCapture log;
    EXPECT_EQ(DataLocalize("OPENING", &file, 1, CVlmAnyDataContainer()), "Opening [TestGlobal] and [Not( 1");
    EXPECT_TRUE(ErrorLines(log).empty());
}

TEST_F(DataLocalizeTest, TextsThatSelectThemselvesStopAtTheDepthLimit)
{
    // Each level writes its own run before the text it selects. PING therefore piles up "ping pong
    // ping" until the limit's text ends the chain, while SELF has no run of its own and comes out
    // as that text alone.
    Define({{"SELF", "[SelectLocalization(Not('(bool)no'), 'SELF', 'OTHER')]"},
            {"PING", "ping [SelectLocalization(Not('(bool)no'), 'PONG', 'OTHER')]"},
            {"PONG", "pong [SelectLocalization(Not('(bool)no'), 'PING', 'OTHER')]"},
            {"CHOICE", "[SelectLocalization(Not('(bool)yes'), 'NOWHERE', 'UNDEFINED_CHOICE')]"}});
    CLogCapture log;
    EXPECT_EQ(DataLocalizeKey("SELF"), kMaxRecursiveDepthText);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localized texts select each other deeper than 50 at 'SELF'"), 1);
    const CString chain = DataLocalizeKey("PING");
    // Searching backwards from position 0 can match at 0 alone, so this tests the beginning of the
    // text.
    EXPECT_EQ(chain.rfind("ping pong ping", 0), 0u);
    EXPECT_NE(chain.find(kMaxRecursiveDepthText), CString::npos);
    EXPECT_EQ(DataLocalizeKey("CHOICE"), "UNDEFINED_CHOICE") << "a missing key selects itself as text";
}

TEST_F(DataLocalizeTest, OneKeysExpansionStopsWhereItsWorkRunsOutAndSaysSoOnce)
{
    // TWICE_i names TWICE_i+1 twice: 2^15 look-ups below ROOT unless the work is bounded, while the
    // text stays small. LONG_i is 30,000 bytes and then LONG_i+1: few look-ups, many bytes.
    constexpr int kDoublingLevels = 14;
    // Forty texts of 30,000 bytes make 1.2 million bytes out of roughly forty look-ups.
    constexpr int kLongLevels = 40;
    std::vector<std::pair<std::string, std::string>> entries = {{"ROOT", "start $TWICE_0$ end"},
                                                                {"LONG_ROOT", "$LONG_0$ end"}};
    // Each level is asked for twice as often as the one above it: TWICE_14 would be reached 16,384
    // times, and all the levels together need 32,767 look-ups.
    for (int i = 0; i < kDoublingLevels; ++i)
    {
        const std::string next = "$TWICE_" + std::to_string(i + 1) + "$";
        entries.emplace_back("TWICE_" + std::to_string(i), next + next);
    }
    for (int i = 0; i < kLongLevels; ++i)
        entries.emplace_back("LONG_" + std::to_string(i),
                             std::string(30000, 'b') + "$LONG_" + std::to_string(i + 1) + "$");
    // Ends the chain on a defined key.
    entries.emplace_back("LONG_" + std::to_string(kLongLevels), "");
    using Expand = CString (*)(const char*);
    struct Road
    {
        const char* name;
        Expand expand;
    };
    // The plain and the data road are held to the same bound; the lambdas give them one signature.
    const Road roads[] = {{"Localize", [](const char* key) { return Localize(key, nullptr, 0, 0); }},
                          {"DataLocalizeKey", [](const char* key) { return DataLocalizeKey(key); }}};
    struct Case
    {
        const char* leaf;
        // What the result is made of after "start ".
        char filler;
    };
    // With the empty leaf the doubling writes nothing at all, so a limit on the length of the text
    // would not stop it. The remainder must then be empty.
    const Case cases[] = {{"", 0}, {"x", 'x'}};
    for (const Case& c : cases)
    {
        for (const Road& road : roads)
        {
            SCOPED_TRACE(std::string(road.name) + " with the leaf '" + c.leaf + "'");
            // Built again for each road: a spent key is reported once until then.
            DestroyLocalizationState();
            CreateLocalizationState(true);
            // The leaf is the one entry that differs between cases. It is taken off again after
            // the build, so the shared list can be used for the next one.
            entries.emplace_back("TWICE_" + std::to_string(kDoublingLevels), c.leaf);
            DefineAll(entries);
            entries.pop_back();
            CLogCapture log;
            const std::string text = road.expand("ROOT").c_str();
            ASSERT_EQ(text.rfind("start ", 0), 0u) << text;
            const std::string rest = text.substr(6);
            EXPECT_EQ(rest, std::string(rest.size(), c.filler)) << "what was expanded, and nothing after";
            // Each x costs at least one look-up of the leaf, so the text cannot be longer than the
            // look-ups allowed.
            EXPECT_LE(rest.size(), size_t(kLocalizeMaxLookups));
            const std::vector<std::string> errors = ErrorLines(log);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("Localization key 'ROOT'"), std::string::npos) << errors[0];

            CLogCapture longLog;
            const CString longText = road.expand("LONG_ROOT");
            // The first long text comes out whole although the chain is stopped later.
            EXPECT_EQ(longText.substr(0, 30000), std::string(30000, 'b'));
            EXPECT_EQ(longLog.Count(LOG_CHANNEL_ERROR, "Localization key 'LONG_ROOT'"), 1);
        }
    }
}

namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

// NAME_0 to NAME_levels-1, each naming the next level twice through level(next key), and the last
// level's leaf: 2^levels look-ups unless one budget covers them all.
void AddDoubling(Entries& entries, const std::string& name, int levels,
                 std::string (*level)(const std::string&), const char* leaf)
{
    // For TWICE through KeyReference, level 0 is "$TWICE_1$$TWICE_1$". The two dollar signs in the
    // middle are the end of one reference and the start of the next, not an escaped dollar.
    for (int i = 0; i < levels; ++i)
    {
        const std::string next = level(name + "_" + std::to_string(i + 1));
        entries.emplace_back(name + "_" + std::to_string(i), next + next);
    }
    entries.emplace_back(name + "_" + std::to_string(levels), leaf);
}

std::string KeyReference(const std::string& key)
{
    return "$" + key + "$";
}

// Both choices name the same key, so the result does not hang on the condition. The name sits
// inside the statement and is localized when that is evaluated, after the split.
std::string Selection(const std::string& key)
{
    return "[SelectLocalization(Not('(bool)no'), '" + key + "', '" + key + "')]";
}

// The full doubling has to need more look-ups than kLocalizeMaxLookups, or the texts would come
// out whole and without an error line. Fourteen levels give 2^14 = 16,384 leaves.
constexpr int kDoublingLevels = 14;

// The text checked after its expected start: a run of the filler, what was expanded until the
// budget ran out and no longer than its look-ups, then the expected end.
void ExpectStartFillerEnd(const std::string& text, const std::string& start, char filler,
                          const std::string& end)
{
    ASSERT_EQ(text.rfind(start, 0), 0u) << text;
    // Keeps start and end from overlapping and the length of the middle from wrapping below zero:
    // "start " and " end" need at least 10 characters.
    ASSERT_GE(text.size(), start.size() + end.size()) << text;
    ASSERT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << text;
    const std::string middle = text.substr(start.size(), text.size() - start.size() - end.size());
    // An empty middle would mean that the budget threw away what it had already expanded.
    EXPECT_FALSE(middle.empty()) << text;
    EXPECT_EQ(middle, std::string(middle.size(), filler)) << text;
    EXPECT_LE(middle.size(), size_t(kLocalizeMaxLookups)) << text;
}
} // namespace

// A key's text reaches other keys on two roads: $KEY$ references, and statements that localise
// again. On both the budget stops what doubles, not what is long: many references, or a statement
// whose text localises many keys, come out whole; a doubling stops with one line naming its key.
TEST_F(DataLocalizeTest, OnEveryRoadTheBudgetStopsWhatDoublesAndLeavesLongTextsWhole)
{
    // Both counts have to fit within one key's budget, since these texts are expected whole and
    // without an error line.
    constexpr int kManyReferences = 5000;
    constexpr int kManyKeysOfAStatement = 2000;
    struct Road
    {
        const char* name;
        std::string (*reference)(const std::string& key);
        // A statement is one piece of the text: the runs after it stay when its budget is spent.
        const char* keptEnd;
    };
    // A doubling through references is cut before the split, and the " end" after it goes too;
    // hence the empty end for that road.
    const Road roads[] = {{"$KEY$", &KeyReference, ""}, {"statement", &Selection, " end"}};
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        // Both roads use the same key names. Building the state again drops the first road's texts
        // and its record of having reported DOUBLING, which would otherwise silence the second.
        DestroyLocalizationState();
        CreateLocalizationState(true);
        Entries entries;
        std::string many = "start ";
        std::string words;
        // MANY holds all 5000 words and should come to 6 + 5000 + 4 characters. WORDS repeats the
        // first 2000 of them for the text that STATEMENT localizes from inside its statement.
        for (int i = 0; i < kManyReferences; ++i)
        {
            const std::string word = "WORD_" + std::to_string(i);
            entries.emplace_back(word, "w");
            many += road.reference(word);
            if (i < kManyKeysOfAStatement)
                words += road.reference(word);
        }
        entries.emplace_back("MANY", many + " end");
        entries.emplace_back("WORDS", words);
        entries.emplace_back("STATEMENT", "start " + Selection("WORDS") + " end");
        entries.emplace_back("DOUBLING", "start " + road.reference("TWICE_0") + " end");
        AddDoubling(entries, "TWICE", kDoublingLevels, road.reference, "x");
        DefineAll(entries);

        struct Case
        {
            const char* key;
            int words;
        };
        const Case whole[] = {{"MANY", kManyReferences}, {"STATEMENT", kManyKeysOfAStatement}};
        for (const Case& c : whole)
        {
            SCOPED_TRACE(c.key);
            CLogCapture log;
            const std::string text = DataLocalizeKey(c.key).c_str();
            const std::string expected = "start " + std::string(size_t(c.words), 'w') + " end";
            EXPECT_EQ(text.size(), expected.size());
            // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of several
            // thousand characters.
            EXPECT_TRUE(text == expected) << "not the whole text";
            EXPECT_EQ(ErrorLines(log), std::vector<std::string>());
        }

        CLogCapture log;
        // Each call starts with a budget of its own, so all the passes expand something, but the
        // error line comes once.
        for (int pass = 0; pass < 3; ++pass)
            ExpectStartFillerEnd(DataLocalizeKey("DOUBLING").c_str(), "start ", 'x', road.keptEnd);
        const std::vector<std::string> errors = ErrorLines(log);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Localization key 'DOUBLING'"), std::string::npos) << errors[0];
    }
}

// Keys referenced inside a statement are expanded before the text is split: a budget spent there
// cuts the statement, not the text before it, and says so in its one line.
TEST_F(DataLocalizeTest, ABudgetSpentInsideAStatementKeepsTheTextBeforeIt)
{
    Entries entries = {
        {"GREETING", "Hello $NAME$, [SelectLocalization(Not('(bool)no'), 'A$TWICE_0$', 'B')] more"}};
    AddDoubling(entries, "TWICE", kDoublingLevels, &KeyReference, "x");
    DefineAll(entries);
    const SLocalizeArgument name = TextArgument("NAME", "Bob");
    CLogCapture log;
    // The doubling sits between the quotes of the statement, so the cut leaves a bracket that
    // never closes. The statement and " more" are lost, the text before them stays, and no second
    // line complains about the bracket.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(DataLocalize("GREETING", &name, 1, CVlmAnyDataContainer()), "Hello Bob, ");
    const std::vector<std::string> errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Localization key 'GREETING'"), std::string::npos) << errors[0];
}

TEST_F(DataLocalizeTest, OneBudgetCoversTheStatementsOfAWholeText)
{
    // SELECT_i selects SELECT_i+1 in two statements; MIXED_i selects a text that references
    // TWICE_0, which doubles through key references by itself.
    Entries entries = {{"SELECTS", "start " + Selection("SELECT_0")},
                       {"MIXES", "start " + Selection("MIXED_0") + KeyReference("TWICE_0")},
                       {"MIXED_LEAF", KeyReference("TWICE_0")}};
    AddDoubling(entries, "SELECT", kDoublingLevels, &Selection, "x");
    AddDoubling(entries, "MIXED", kDoublingLevels, &Selection, "MIXED_LEAF");
    AddDoubling(entries, "TWICE", kDoublingLevels, &KeyReference, "x");
    DefineAll(entries);
    // MIXES spends on both roads at once. The one line names the key that was asked for, not the
    // nested key at which the budget ran out.
    for (const char* key : {"SELECTS", "MIXES"})
    {
        SCOPED_TRACE(key);
        CLogCapture log;
        // The expected end is empty because neither text has a run after its doubling part.
        ExpectStartFillerEnd(DataLocalizeKey(key).c_str(), "start ", 'x', "");
        const std::vector<std::string> errors = ErrorLines(log);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Localization key '" + std::string(key) + "'"), std::string::npos)
            << errors[0];
    }
}

TEST_F(DataLocalizeTest, ASpentBudgetKeepsWhatTheTextExpandedBeforeAndBesideIt)
{
    struct Case
    {
        const char* text;
        const char* start;
        const char* end;
    };
    // In the first two rows the doubling is a reference and the last thing in the text, so nothing
    // is expected after it. In the third it is inside a statement, and the pieces that follow are
    // still written.
    const Case cases[] = {
        // The argument pass after the split runs on a spent budget: it fills arguments in, and
        // drops nothing of the text before the spent reference.
        {"Hello $NAME$, $TWICE_0$", "Hello Bob, ", ""},
        {"$$5 for $NAME$, $TWICE_0$", "$5 for Bob, ", ""},
        // A spent statement gives what it expanded; the runs and values beside it stay.
        {"Hello $NAME$, [SelectLocalization(Not('(bool)no'), 'SELECT_0', 'SELECT_0')] and [Not('(bool)no')] "
         "more",
         "Hello Bob, ", " and 1 more"},
    };
    const SLocalizeArgument name = TextArgument("NAME", "Bob");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each row defines GREETING anew and expects its report again, so it needs a fresh state.
        DestroyLocalizationState();
        CreateLocalizationState(true);
        Entries entries = {{"GREETING", c.text}};
        AddDoubling(entries, "TWICE", kDoublingLevels, &KeyReference, "x");
        AddDoubling(entries, "SELECT", kDoublingLevels, &Selection, "x");
        DefineAll(entries);
        CLogCapture log;
        ExpectStartFillerEnd(DataLocalize("GREETING", &name, 1, CVlmAnyDataContainer()).c_str(), c.start, 'x',
                             c.end);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localization key 'GREETING'"), 1);
    }
}

TEST_F(DataLocalizeTest, ASpentBudgetIsReportedOncePerKeyUntilTheLanguageIsBuiltAgain)
{
    Entries entries = {
        {"SELECTS", Selection("SELECT_0")}, {"OTHER", Selection("SELECT_0")}, {"SELF", Selection("SELF")}};
    AddDoubling(entries, "SELECT", kDoublingLevels, &Selection, "x");
    DefineAll(entries);
    CLogCapture log;
    // SELECTS and OTHER run through the same SELECT keys and are still reported separately,
    // because the record goes by the key asked for. SELF stops at the depth limit instead, and
    // that message too comes once. Nine calls leave three lines.
    for (int i = 0; i < 3; ++i)
        for (const char* key : {"SELECTS", "OTHER", "SELF"})
            DataLocalizeKey(key);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localization key 'SELECTS'"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localization key 'OTHER'"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localized texts select each other deeper than 50 at 'SELF'"), 1);
    EXPECT_EQ(ErrorLines(log).size(), 3u);

    DestroyLocalizationState();
    CreateLocalizationState(true);
    DefineAll(entries);
    DataLocalizeKey("SELECTS");
    DataLocalizeKey("SELF");
    // The capture is still the one from above, so 2 is the earlier line plus one after the
    // rebuild.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Localization key 'SELECTS'"), 2) << "reported again once rebuilt";
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "deeper than 50 at 'SELF'"), 2);
}

TEST_F(DataLocalizeTest, TheNamedValuesAreTheStatementsDataContext)
{
    // The statement begins with this registered name, and the container passed to DataLocalize is
    // the object it stands for. The type comes first because a function for an id without a record
    // is refused.
    CVlmDataFactory::RegisterType(GetDataTypeId<CVlmAnyDataContainer>(), "TestDataContainer");
    RegisterTypeDataFunction<CVlmAnyDataContainer, int32_t>(
        "ItemCount",
        [](const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
        {
            // The object arrives untyped, so the cast has to name the type the function was
            // registered for.
            result.SetValue(static_cast<const CVlmAnyDataContainer*>(object)->items.GetSize());
            return true;
        },
        nullptr, nullptr, nullptr, 0);
    Define({{"ITEMS", "[TestDataContainer.ItemCount] items"}});
    CVlmAnyDataContainer named;
    named.items.Add({"a", 1});
    named.items.Add({"b", 2});
    EXPECT_EQ(DataLocalize("ITEMS", nullptr, 0, named), "2 items");
}

TEST(DataWriteVariableVisitorTest, ValuesWriteAsText)
{
    struct Case
    {
        CVlmDataValue value;
        const char* format;
        std::string text;
    };
    // Raw fixed-point values count thousandths: 2500 is 2.5. A whole CFixedPoint keeps one
    // decimal, while a whole CFixedPoint64 writes none unless the format asks for it. The flag U
    // raises the first letter and leaves the rest.
    const Case cases[] = {
        {CVlmDataValue(CFixedPoint::FromRaw(2500)), nullptr, "2.5"},
        {CVlmDataValue(CFixedPoint::FromRaw(2000)), nullptr, "2.0"},
        {CVlmDataValue(CFixedPoint::FromRaw(-500)), nullptr, "-0.5"},
        {CVlmDataValue(CFixedPoint64(2.0)), nullptr, "2"},
        {CVlmDataValue(CFixedPoint64(2.0)), "$F|1", "2.0"},
        {CVlmDataValue(CFixedPoint64(2.5)), nullptr, "2.5"},
        {CVlmDataValue(0.5f), "$F|%", "50.00%"},
        {CVlmDataValue(2.125f), nullptr, "2.125"},
        {CVlmDataValue(2.0), nullptr, "2"},
        {CVlmDataValue(-3), nullptr, "-3"},
        {CVlmDataValue(7u), nullptr, "7"},
        {CVlmDataValue(true), nullptr, "1"},
        {CVlmDataValue(false), nullptr, "0"},
        {CVlmDataValue(true), "$F|+", "\x15positive_value 1\x15!"},
        {CVlmDataValue(CString("word")), "$F|U", "Word"},
        {CVlmDataValue(CString("word")), nullptr, "word"},
        {CVlmDataValue(CUTF8String("\xc3\xa9t\xc3\xa9")), nullptr, "\xc3\xa9t\xc3\xa9"},
        {CVlmDataValue(CUTF8String("x")), "$F|U", "X"},
        // No typed visitor for these: nothing is written.
        {CVlmDataValue(int8_t(5)), nullptr, ""},
        {CVlmDataValue(static_cast<const int*>(nullptr)), nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.value, c.format), c.text) << c.text;
    CString output;
    CVlmDataWriteVariableVisitor visitor(&output);
    // The return value separates a type the visitor cannot write from a value whose text is empty.
    // The int at the end is the counterpart that is accepted.
    EXPECT_FALSE(CVlmDataValue(int8_t(5)).Accept(visitor));
    EXPECT_FALSE(CVlmDataValue(static_cast<int*>(nullptr)).Accept(visitor));
    EXPECT_TRUE(CVlmDataValue(5).Accept(visitor));
}

TEST(DataWriteVariableVisitorTest, AFormattedValueLongerThanTheWorkBufferIsCut)
{
    CLogCapture log;
    // Has to be longer than kWorkBufferSize for the cut to happen.
    const CVlmDataValue value(CString(5000, 'a'));
    const std::string text = Written(value, "$F|U");
    // The text ends one character short of the buffer size. The capital A shows that the flag was
    // still applied to the part that was kept.
    EXPECT_EQ(text.size(), static_cast<size_t>(CVlmDataWriteVariableVisitor::kWorkBufferSize - 1));
    EXPECT_EQ(text[0], 'A');
    EXPECT_FALSE(ErrorLines(log).empty());
}

TEST_F(LocalizationStateTest, WithoutADataFactoryStatementPiecesAreLeftOut)
{
    // This fixture installs no factory, so the test depends on the others having uninstalled
    // theirs.
    ASSERT_EQ(GetDataFactory(), nullptr);
    MakeLanguage("l_english", {{"KEY", "gone [Not('(bool)no')] kept"}});
    CLogCapture log;
    // As with a statement that cannot be built, the run before it goes too.
    EXPECT_EQ(DataLocalizeKey("KEY"), " kept");
    EXPECT_EQ(ErrorLines(log),
              std::vector<std::string>{"No data factory for the statement 'Not('(bool)no')' of 'KEY'"});
}
