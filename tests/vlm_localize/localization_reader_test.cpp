/*
 * Feeds localisation text to the reader, first as buffers in memory and then as files in a mounted
 * folder, and checks the language tables, the looked-up texts and the logged messages. The buffer
 * tests get a state from their fixture, while the folder fixture only writes files, so its tests
 * create the state themselves. Text passes through load, index sort and language selection before
 * a lookup reads it. A key that is not found comes back as its own name, so checks for absence
 * often compare a lookup with the key.
 */
#include "vlm_localize/localization_reader.h"
#include "vlm_localize/localize.h"

#include "tests/vlm_localize/localization_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace
{
const std::string kBom = "\xEF\xBB\xBF";

CString Lookup(const char* key)
{
    return Localize(key, nullptr, 0, 0);
}

// The size is passed along, so empty bytes or a last line without a line feed reach the reader
// unchanged. The indexes are sorted before a language is selected, as in MakeLanguage.
void LoadText(const std::string& bytes, const char* fileName = "f.yml")
{
    LoadLocalizationBuffer(bytes.data(), bytes.size(), fileName, false);
    SortLanguageIndexes();
}

// Compares the key text at each keyOffset in the state's pool, so the state must still exist.
// Unlike Lookup, it tells a missing entry from one whose text equals its key.
const SLocalizationEntry* FindEntry(const SLanguageTable* table, const char* key)
{
    for (const SLocalizationEntry& entry : table->entries)
    {
        if (GetLocalizationState()->pool.data() + entry.keyOffset == std::string(key))
            return &entry;
    }
    return nullptr;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}
} // namespace

TEST_F(LocalizationStateTest, LinesAreReadAsHeadersEntriesOrReportedErrors)
{
    // The number at the end of a row is the line that the error messages give. Columns start at 1
    // and include the indent: in row 7 the space is column 1, the opening quote 14, the backslash
    // 16, and the refused x, code 120, is 17.
    const std::string file = kBom + "# a comment\n"                              // 1
                                    " \t \n"                                     // 2
                                    "l_english:\n"                               // 3
                                    " GOOD: \"good\"\n"                          // 4
                                    " VERSIONED:12 \"versioned\"\n"              // 5
                                    " ESCAPES: \"q\\\"s\\\\e\\nN\\Nt\\tT\\T\"\n" // 6
                                    " BAD_ESCAPE: \"a\\xb\"\n"                   // 7
                                    " TRAILING: \"kept\" # comment\n"            // 8
                                    " COMMENT_QUOTE: \"one\" # say \"x\"\n"      // 9
                                    " TWO_QUOTES: \"a\"b\"\n"                    // 10
                                    " KEY : \"x\"\n"                             // 11
                                    " !BAD: \"x\"\n"                             // 12
                                    " NOQUOTE: x\n"                              // 13
                                    " OPEN: \"ab\n"                              // 14
                                    " SHORT: \"a\n"                              // 15
                                    " l_header_comment: # note\n"                // 16
                                    " BACKSLASH_END: \"end\\\"\n"                // 17
                                    " CRLF: \"crlf\"\r\n"                        // 18
                                    " BIG:99999999999 \"big\"\n"                 // 19
                                    " Dotted.key_with-'marks': \"marks\"\n"      // 20
                                    "l_german:\n"                                // 21
                                    " GOOD: \"gut\"\n"                           // 22
                                    "l_forgot_value:\n"                          // 23
                                    " ORPHAN: \"orphan\"";                       // 24, no line feed
    CLogCapture log;
    LoadText(file);
    EXPECT_EQ(LoggedLines(log, LOG_CHANNEL_ERROR),
              (std::vector<std::string>{
                  "Illegal break character (utf32=120) at line 7 and column 17 in f.yml",
                  "Expected colon(:) at line 11 and column 5 in f.yml",
                  "Invalid key name at line 12 and column 2 in f.yml",
                  "Expected quotation mark (\") at line 13 and column 11 in f.yml",
                  "Expected quotation mark (\") at end of line 14 in f.yml",
                  "Expected quotation mark (\") at line 16 and column 20 in f.yml",
              }));

    SelectLanguage("l_english");
    struct Case
    {
        const char* key;
        const char* text;
    };
    // The last quote on the line closes the value, so COMMENT_QUOTE runs on to the quote after x,
    // with its lone # turned into \x15, and BACKSLASH_END keeps its backslash. An unknown escape
    // loses only the backslash, so a\xb reads as ab. KEY, NOQUOTE and ORPHAN come back as their
    // names because English has no text for them, whereas OPEN and SHORT are entries with empty
    // text.
    const Case cases[] = {
        {"GOOD", "good"},
        {"VERSIONED", "versioned"},
        {"ESCAPES", "q\"s\\e\nN\nt\tT\t"},
        {"BAD_ESCAPE", "ab"},
        {"TRAILING", "kept"},
        {"COMMENT_QUOTE", "one\" \x15 say \"x"},
        {"TWO_QUOTES", "a\"b"},
        {"KEY", "KEY"},
        {"NOQUOTE", "NOQUOTE"},
        {"OPEN", ""},
        {"SHORT", ""},
        {"BACKSLASH_END", "end\\"},
        {"CRLF", "crlf"},
        {"Dotted.key_with-'marks'", "marks"},
        {"ORPHAN", "ORPHAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.key), c.text) << c.key;

    const SLanguageTable* english = GetLocalizationState()->current;
    ASSERT_NE(FindEntry(english, "VERSIONED"), nullptr);
    // The digits after the colon are the version: 12 here, -1 when there are none, and a number
    // too large for an int, such as 99999999999, is held at INT_MAX.
    EXPECT_EQ(FindEntry(english, "VERSIONED")->version, 12);
    EXPECT_EQ(FindEntry(english, "GOOD")->version, -1);
    EXPECT_EQ(FindEntry(english, "BIG")->version, INT_MAX);
    EXPECT_EQ(english->files, std::vector<CString>{"f.yml"});

    // A key and colon alone is a header: the lines after it belong to a language of that name.
    SelectLanguage("l_german");
    EXPECT_EQ(Lookup("GOOD"), "gut");
    SelectLanguage("l_forgot_value");
    EXPECT_EQ(Lookup("ORPHAN"), "orphan");
    EXPECT_NE(FindEntry(GetLocalizationState()->current, "ORPHAN"), nullptr);
    SelectLanguage("l_header_comment");
    EXPECT_TRUE(GetLocalizationState()->current->entries.empty()) << "a header with a comment is no header";
}

// A null file name is reported as Unknown file. A mark with nothing after it counts as a valid
// empty file, and a key ahead of the first header is reported and dropped.
TEST_F(LocalizationStateTest, FilesNeedTheByteOrderMarkAndAHeader)
{
    struct Case
    {
        std::string bytes;
        const char* fileName;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"", "empty.yml", {"Missing UTF8 BOM in empty.yml"}},
        {"\xEF\xBB", "short.yml", {"Missing UTF8 BOM in short.yml"}},
        {"l_english:\n KEY: \"x\"\n", nullptr, {"Missing UTF8 BOM in Unknown file"}},
        {kBom, "bom_only.yml", {}},
        {kBom + "KEY: \"x\"\n",
         "no_header.yml",
         {"Trying to import a localization key outside of a language: KEY"}},
        {kBom + "l_english:\n BROKEN: \"a\xFF"
                "b\"\n",
         "broken.yml",
         {"Invalid UTF-8 at line 2 in broken.yml, shown as U+FFFD"}},
    };
    for (const Case& c : cases)
    {
        // A new state for each case keeps earlier cases out of the lookup. The one made for the
        // last case stays in place for the check after the loop.
        CreateLocalizationState(true);
        CLogCapture log;
        LoadText(c.bytes, c.fileName);
        EXPECT_EQ(LoggedLines(log, LOG_CHANNEL_ERROR), c.errors) << (c.fileName ? c.fileName : "null");
        SelectLanguage("l_english");
        EXPECT_EQ(Lookup("KEY"), "KEY") << (c.fileName ? c.fileName : "null");
    }
    // Reads the entry left by the last case, so broken.yml has to stay last. The byte FF became EF
    // BF BD, the UTF-8 form of U+FFFD, and the text around it was kept.
    EXPECT_EQ(Lookup("BROKEN"), "a\xEF\xBF\xBD"
                                "b");
}

TEST_F(LocalizationStateTest, OnlyTheListedWhitespaceIsSkipped)
{
    // The accepted codes are not one range: 0x14 counts but its neighbours 0x13 and 0x15 do not,
    // and 0x2007 counts while 0x2000 does not.
    for (const uint32_t space : {0x09u, 0x0Du, 0x14u, 0x1Cu, 0x1Fu, 0x20u, 0xA0u, 0x2007u, 0x202Fu})
        EXPECT_TRUE(IsLocalizationSpace(space)) << space;
    for (const uint32_t other : {0x08u, 0x0Eu, 0x13u, 0x15u, 0x21u, 0x2000u, 0x3000u})
        EXPECT_FALSE(IsLocalizationSpace(other)) << other;

    // A no-break space before the key and between the colon and the value.
    CLogCapture log;
    // U+00A0 is stored as C2 A0 and U+202F as E2 80 AF, so the reader has to decode whole
    // characters before it tests for space.
    LoadText(kBom + "l_english:\n\xC2\xA0SPACED:\xE2\x80\xAF\"spaced\"\n");
    SelectLanguage("l_english");
    EXPECT_EQ(Lookup("SPACED"), "spaced");
    EXPECT_TRUE(LoggedLines(log, LOG_CHANNEL_ERROR).empty());
}

// The folder holds two languages, a second English file redefining a key, an override under
// replace/, a file without byte-order mark and malformed lines.
class LocalizationFolderTest : public LocalizationFilesTest
{
protected:
    // The base class runs first because it sets the folder name that WriteYml puts before each
    // path. No state is created here, so each test calls CreateLocalizationState before it loads.
    void SetUp() override
    {
        LocalizationFilesTest::SetUp();
        WriteYml("languages.yml", "l_english:\n LISTED: \"from the list\"\nl_german:\n");
        WriteYml("english/main_l_english.yml", "l_english:\n"
                                               " GREETING: \"Hello $NAME$, ##1 #G green#! @@ @\"\n"
                                               " NAME: \"Tollbeck\"\n"
                                               " DUP: \"second\"\n"
                                               " OVERRIDDEN: \"base\"\n"
                                               " ESCAPED: \"say \\\"hi\\\"\\n\"\n"
                                               " broken line\n");
        WriteYml("english/more_l_english.yml", "l_english:\n DUP: \"first\"\n");
        WriteYml("german/main_l_german.yml", "l_german:\n GREETING: \"Hallo\"\n");
        WriteYml("replace/fix_l_english.yml", "l_english:\n OVERRIDDEN: \"fixed\"\n NEW: \"new\"\n");
        WriteYml("english/nobom_l_english.yml", "l_english:\n NOBOM: \"x\"\n", false);
        WriteYml("english/notes_l_english.txt", "l_english:\n TXT: \"x\"\n");
    }

    // The list is read first, and a language must be selected before the folder is read, since
    // LoadLanguageFolder fails without a current one. A failed ASSERT_TRUE leaves only this
    // helper, and the calling test goes on.
    void LoadFolder(bool allLanguages)
    {
        CVlmArray<char> buffer;
        ASSERT_TRUE(LoadLocalizationFile(listFile.c_str(), buffer, true));
        SelectLanguage("l_english");
        ASSERT_TRUE(LoadLanguageFolder(folder.c_str(), allLanguages));
    }

    std::string Path(const char* relative) const { return folder + "/" + relative; }
};

TEST_F(LocalizationFolderTest, LoadsTheLanguagesFilesWithOverridesAndReportsDuplicates)
{
    CreateLocalizationState(true);
    CLogCapture log;
    LoadFolder(false);

    // A doubled mark stands for itself and a single one becomes a control byte: ## gives #, #
    // gives \x15, @@ gives @ and @ gives \x16.
    EXPECT_EQ(Lookup("GREETING"), "Hello Tollbeck, #1 \x15G green\x15! @ \x16");
    EXPECT_EQ(Lookup("LISTED"), "from the list");
    EXPECT_EQ(Lookup("DUP"), "first");
    // The file under replace/ wins, and the full list of warnings below shows that an override is
    // not reported as a duplicate.
    EXPECT_EQ(Lookup("OVERRIDDEN"), "fixed");
    EXPECT_EQ(Lookup("NEW"), "new");
    EXPECT_EQ(Lookup("ESCAPED"), "say \"hi\"\n");
    EXPECT_EQ(Lookup("NOBOM"), "NOBOM");
    EXPECT_EQ(Lookup("TXT"), "TXT");

    const std::string noBom = Path("english/nobom_l_english.yml");
    const std::vector<std::string> errors = LoggedLines(log, LOG_CHANNEL_ERROR);
    EXPECT_EQ(Sorted(errors),
              (std::vector<std::string>{
                  "Expected colon(:) at line 7 and column 8 in " + Path("english/main_l_english.yml"),
                  "Localization file '" + noBom + "' should be in in utf-8-bom encoding",
                  "Missing UTF8 BOM in " + noBom,
              }));
    // Files are listed in the file system's order, but a file's own messages keep theirs.
    const auto position = [&errors](const std::string& prefix)
    {
        return std::find_if(errors.begin(), errors.end(),
                            [&](const std::string& e) { return e.starts_with(prefix); });
    };
    EXPECT_LT(position("Localization file"), position("Missing UTF8 BOM"));
    EXPECT_EQ(Sorted(LoggedLines(log, LOG_CHANNEL_TEXT_WARNINGS)),
              Sorted({"l_english: Duplicate localization found, key: DUP, file: " +
                          Path("english/main_l_english.yml") + ", value: second",
                      "l_english: Duplicate localization found, key: DUP, file: " +
                          Path("english/more_l_english.yml") + ", value: first"}));

    // German files were not read; the German table comes from the list alone.
    SelectLanguage("l_german");
    EXPECT_EQ(Lookup("GREETING"), "GREETING");
    ASSERT_EQ(GetLocalizationFolders().size(), 1u);
    EXPECT_EQ(GetLocalizationFolders()[0].folder, folder);
    EXPECT_FALSE(GetLocalizationFolders()[0].allLanguages);
}

TEST_F(LocalizationFolderTest, AllLanguagesLoadsEveryFileButTheListItself)
{
    CreateLocalizationState(true);
    // The list file lies inside the folder that is about to be read whole, so its name must be set
    // before the load. A second reading would define LISTED twice and bring a duplicate warning.
    SetLocalizationListFile(listFile);
    CLogCapture log;
    LoadFolder(true);
    EXPECT_EQ(Lookup("LISTED"), "from the list");
    for (const std::string& line : LoggedLines(log, LOG_CHANNEL_TEXT_WARNINGS))
        EXPECT_EQ(line.find("LISTED"), std::string::npos) << line;
    SelectLanguage("l_german");
    EXPECT_EQ(Lookup("GREETING"), "Hallo");
    EXPECT_TRUE(GetLocalizationFolders()[0].allLanguages);
}

TEST_F(LocalizationFolderTest, MissingFilesAndFoldersLoadNothing)
{
    CreateLocalizationState(true);
    // Zero bytes long, without even the mark. As a file it only makes the load return false, while
    // the same empty text given as a buffer is logged as lacking its mark.
    WriteYml("empty.yml", "", false);
    CLogCapture log;
    CVlmArray<char> buffer;
    EXPECT_FALSE(LoadLocalizationFile(Path("no_such.yml").c_str(), buffer, false));
    EXPECT_FALSE(LoadLocalizationFile(Path("empty.yml").c_str(), buffer, false));
    EXPECT_FALSE(LoadLocalizationFile("", buffer, false));
    EXPECT_FALSE(LoadLanguageFolder(folder.c_str(), false)) << "no current language";
    SelectLanguage("l_english");
    LoadLocalizationFolder("no_such_folder", "l_english", false);
    LoadLocalizationFolder("", "l_english", false);
    EXPECT_TRUE(GetLocalizationState()->current->entries.empty());
    EXPECT_TRUE(log.GetMessages().empty());

    DestroyLocalizationState();
    EXPECT_FALSE(LoadLanguageFolder(folder.c_str(), true)) << "no state";
}
