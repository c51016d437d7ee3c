/*
 * Exercises the in-memory side of localization: a state holds language tables, each with its
 * entries, its files and an index, and Localize answers from the table that is current. Tests fill
 * a table directly or through MakeLanguage, sort the indexes after plain additions, select a
 * language and then compare what lookups give. The rest covers the characters that become control
 * bytes, keys that are defined twice or share a hash, and replacement of texts already stored.
 */
#include "vlm_core/murmur_hash3.h"
#include "vlm_localize/localize.h"

#include "tests/vlm_localize/localization_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Keeps the two middle arguments of Localize at null and 0, so the tests vary just the key and the
// depth.
CString Lookup(const char* key, int depth = 0)
{
    return Localize(key, nullptr, 0, depth);
}

// Hashes the characters without the terminating zero; the seed, if there is one, stays at its
// default.
uint32_t Hash(const char* key)
{
    return MurmurHash3(key, static_cast<int>(std::strlen(key)));
}

// Two keys whose MurmurHash3 values are equal.
constexpr const char* kCollidingKeyA = "KEY_158282";
constexpr const char* kCollidingKeyB = "KEY_274072";
} // namespace

TEST_F(LocalizationStateTest, LookupGivesTheTextOrTheKeyItself)
{
    MakeLanguage("l_english", {{"HELLO", "Hello"}, {"EMPTY", ""}});
    EXPECT_EQ(Lookup("HELLO"), "Hello");
    // An empty text counts as defined, so it comes back empty and does not fall back to the key
    // "EMPTY".
    EXPECT_EQ(Lookup("EMPTY"), "");
    EXPECT_EQ(Lookup("UNDEFINED_KEY"), "UNDEFINED_KEY");
    EXPECT_EQ(Lookup("hello"), "hello") << "keys are case-sensitive";
    EXPECT_EQ(Lookup(nullptr), "");
}

TEST_F(LocalizationStateTest, DepthBeyondFiftyIsNotLookedUp)
{
    MakeLanguage("l_english", {{"HELLO", "Hello"}});
    // The limit itself is still looked up. One level deeper gives the fixed marker text, even
    // though the key is defined.
    EXPECT_EQ(Lookup("HELLO", kMaxLocalizeDepth), "Hello");
    EXPECT_EQ(Lookup("HELLO", kMaxLocalizeDepth + 1), "MAX_RECURSIVE_DEPTH");
}

TEST_F(LocalizationStateTest, WithoutCurrentLanguageOrStateLookupsGiveTheKey)
{
    // MakeLanguage leaves its language current, which would defeat this test, so the table is
    // filled by hand and no language is selected.
    SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
    AddLocalizationEntry(table, "HELLO", "Hello", 0, -1, false);
    SortLanguageIndexes();
    EXPECT_EQ(Lookup("HELLO"), "HELLO") << "no language selected";
    DestroyLocalizationState();
    EXPECT_EQ(Lookup("HELLO"), "HELLO") << "no state at all";
}

TEST_F(LocalizationStateTest, OnlyTheCurrentLanguageAnswers)
{
    MakeLanguage("l_german", {{"ONLY_GERMAN", "Nur deutsch"}});
    MakeLanguage("l_english", {{"HELLO", "Hello"}});
    EXPECT_EQ(Lookup("ONLY_GERMAN"), "ONLY_GERMAN");
    // MakeLanguage made English current last. Selecting German swaps the answers: its own key now
    // resolves, and the English one falls back to the key.
    SelectLanguage("l_german");
    EXPECT_EQ(Lookup("ONLY_GERMAN"), "Nur deutsch");
    EXPECT_EQ(Lookup("HELLO"), "HELLO");
}

TEST_F(LocalizationStateTest, TagCharactersBecomeControlBytesUnlessDoubled)
{
    struct Case
    {
        const char* stored;
        const char* enabled;
    };
    // Characters pair up from the left: "###" is a doubled "#" followed by a single one, giving
    // "#" and then 0x15. Some expected literals are split because a hex escape takes in every hex
    // digit after it, so "\x15" directly before "c" would be read as one longer escape.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"##", "#"},
        {"#", "\x15"},
        {"@@", "@"},
        {"@", "\x16"},
        {"#G green#!", "\x15G green\x15!"},
        {"a##b#c@@d@e", "a#b\x15"
                        "c@d\x16"
                        "e"},
        {"###", "#\x15"},
        {"#@", "\x15\x16"},
    };
    for (const bool enabled : {true, false})
    {
        // Each pass starts a new state with its own setting, so KEY_0 to KEY_9 are stored afresh.
        // When disabled, even doubled characters must come back as stored.
        CreateLocalizationState(enabled);
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
        for (size_t i = 0; i < std::size(cases); ++i)
            AddLocalizationEntry(table, ("KEY_" + std::to_string(i)).c_str(), cases[i].stored, 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage("l_english");
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const char* expected = enabled ? cases[i].enabled : cases[i].stored;
            EXPECT_EQ(Lookup(("KEY_" + std::to_string(i)).c_str()), expected)
                << cases[i].stored << (enabled ? " enabled" : " disabled");
        }
    }
}

TEST_F(LocalizationStateTest, DelimitersAreAddedOnlyForShortEncodings)
{
    SLocalizationState* state = GetLocalizationState();
    ASSERT_EQ(state->delimiters.size(), 2u);
    EXPECT_EQ(state->delimiters[0].bytes[0], '#');
    EXPECT_EQ(state->delimiters[0].controlByte, 0x15);
    EXPECT_EQ(state->delimiters[1].bytes[0], '@');
    EXPECT_EQ(state->delimiters[1].controlByte, 0x16);

    // In UTF-8 U+20AC is E2 82 AC, which is too long, so the list stays at two. U+00A7 is C2 A7
    // and becomes the third delimiter.
    AddTextTagDelimiter(state, 0x20AC, 0x17); // the euro sign takes three bytes
    EXPECT_EQ(state->delimiters.size(), 2u);
    AddTextTagDelimiter(state, 0xA7, 0x17); // the section sign takes two
    ASSERT_EQ(state->delimiters.size(), 3u);

    char converted[16];
    // The input is a, C2 A7, b, C2 A7, C2 A7. The single sign becomes 0x17 and the doubled one
    // shrinks to one sign, leaving five bytes; the returned 6 also counts the terminating zero.
    EXPECT_EQ(MatchTextTagDelimiter(converted, "a\xC2\xA7"
                                               "b\xC2\xA7\xC2\xA7"),
              6);
    EXPECT_STREQ(converted, "a\x17"
                            "b\xC2\xA7");
}

TEST_F(LocalizationStateTest, AKeyDefinedTwiceAnswersWithTheTextThatSortsFirst)
{
    SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
    AddLocalizationEntry(table, "TWICE", "B", 0, -1, false);
    AddLocalizationEntry(table, "TWICE", "A", 1, -1, false);
    SortLanguageIndexes();
    SelectLanguage("l_english");
    // "A" was added last and still answers, so the order of addition does not decide. Neither
    // definition is dropped: both keep a record and an index element.
    EXPECT_EQ(Lookup("TWICE"), "A");
    EXPECT_EQ(table->index.size(), 2u);
    EXPECT_EQ(table->entries.size(), 2u);
}

TEST_F(LocalizationStateTest, KeysWhoseHashesCollideKeepTheirOwnTexts)
{
    // Stops the test if the hash function ever changes, because the checks below prove nothing
    // unless the two keys really collide.
    ASSERT_EQ(Hash(kCollidingKeyA), Hash(kCollidingKeyB));
    SLanguageTable* table = MakeLanguage("l_english", {{kCollidingKeyA, "text of A"}});
    // A matching hash is not enough for a hit; the key itself has to match as well.
    EXPECT_EQ(Lookup(kCollidingKeyB), kCollidingKeyB) << "an undefined key that collides shows its own name";

    AddLocalizationEntry(table, kCollidingKeyB, "text of B", 0, -1, false);
    SortLanguageIndexes();
    EXPECT_EQ(Lookup(kCollidingKeyA), "text of A");
    EXPECT_EQ(Lookup(kCollidingKeyB), "text of B");

    // Replacing one of them leaves the other alone.
    AddLocalizationEntry(table, kCollidingKeyB, "new B", 1, -1, true);
    // No sort is needed after replacing a key that is already indexed.
    EXPECT_EQ(Lookup(kCollidingKeyA), "text of A");
    EXPECT_EQ(Lookup(kCollidingKeyB), "new B");
}

TEST_F(LocalizationStateTest, ReplacementMovesTheOneIndexElementToTheNewText)
{
    SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
    const int first = FindOrAddLanguageFile(table, "a.yml");
    const int second = FindOrAddLanguageFile(table, "replace/b.yml");
    AddLocalizationEntry(table, "KEY", "old", first, 3, false);
    SortLanguageIndexes();
    SelectLanguage("l_english");

    AddLocalizationEntry(table, "KEY", "new #", second, -1, true);
    EXPECT_EQ(Lookup("KEY"), "new \x15");
    // The replacement comes from another file, so it gets its own record beside the old one, while
    // the single index element now leads to the new text.
    ASSERT_EQ(table->index.size(), 1u);
    ASSERT_EQ(table->entries.size(), 2u);
    EXPECT_EQ(table->entries[0].fileIndex, first);
    EXPECT_EQ(table->entries[1].fileIndex, second);

    // Within one file the record is updated; a version of -1 keeps the stored one.
    ReplaceLocalizationEntry(table, "KEY", "newer", first, -1);
    // The first file already has a record for this key, so that one is rewritten and answers
    // again; the count of records stays at two.
    EXPECT_EQ(Lookup("KEY"), "newer");
    ASSERT_EQ(table->entries.size(), 2u);
    EXPECT_EQ(table->entries[0].version, 3);
    ReplaceLocalizationEntry(table, "KEY", "newest", first, 0);
    // Zero is a real version and overwrites the stored 3, unlike -1.
    EXPECT_EQ(table->entries[0].version, 0);
    EXPECT_EQ(table->index.size(), 1u);

    // A new key in replace mode is added, and a later replacement finds it before any sort.
    AddLocalizationEntry(table, "FRESH", "one", second, -1, true);
    AddLocalizationEntry(table, "FRESH", "two", second, -1, true);
    // The two elements are KEY and FRESH; the second "FRESH" did not add another.
    EXPECT_EQ(table->index.size(), 2u);
    SortLanguageIndexes();
    EXPECT_EQ(Lookup("FRESH"), "two");
}

TEST_F(LocalizationStateTest, LanguagesAndFilesAreFoundOrAppended)
{
    SLocalizationState* state = GetLocalizationState();
    SLanguageTable* english = FindOrCreateLanguage(state, "l_english");
    SLanguageTable* german = FindOrCreateLanguage(state, "l_german");
    EXPECT_EQ(FindOrCreateLanguage(state, "l_english"), english);
    EXPECT_NE(english, german);

    // Without a file name there is nothing to append, and the result is -1 instead of an index.
    EXPECT_EQ(FindOrAddLanguageFile(english, nullptr), -1);
    EXPECT_EQ(FindOrAddLanguageFile(english, "a.yml"), 0);
    EXPECT_EQ(FindOrAddLanguageFile(english, "b.yml"), 1);
    EXPECT_EQ(FindOrAddLanguageFile(english, "a.yml"), 0);

    int count = 0;
    // With a null array the call just reports how many languages exist.
    GetLanguageNames(nullptr, &count);
    EXPECT_EQ(count, 2);
    const char* names[2] = {};
    // The count goes in as the room in the array and comes out as the total: 1 goes in, 2 comes
    // out, and the second slot is left alone.
    count = 1;
    GetLanguageNames(names, &count);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(names[0], "l_english");
    EXPECT_EQ(names[1], nullptr) << "only as many names as asked for are copied";

    // Selecting a language that does not exist yet creates it, here as the third.
    SelectLanguage("l_french");
    ASSERT_NE(state->current, nullptr);
    EXPECT_EQ(state->current->name, "l_french");
    EXPECT_EQ(state->languages.size(), 3u);
}
