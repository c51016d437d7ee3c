/*
 * Drives localization from files on disk: initialisation reads a language list and a folder,
 * further folders are loaded and remembered, and a switch or reload rebuilds the texts from them.
 * A switch also runs the registered change callbacks, while a reload leaves that to its caller.
 * The callback registry belongs to the whole process, so most tests register through a helper that
 * erases its owners again. The last test reads the program's own data and checks the texts of the
 * reporter's keys.
 */
#include "vlm_localize/vlm_localize.h"

#include "tests/vlm_localize/localization_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Copies the names into a standard vector, which gtest can compare and print as a whole; the order
// is kept.
std::vector<std::string> LanguageNames()
{
    CVlmArray<CString> names;
    ListLanguageNames(names);
    return std::vector<std::string>(names.begin(), names.end());
}

// Owners registered through it are erased again at the end of the test, since the registry lives
// as long as the process.
class CCallbackOwners
{
public:
    ~CCallbackOwners()
    {
        // Goes through all eight slots, registered or not. Find gives End() for an unknown owner,
        // and Erase accepts that.
        for (const int& owner : m_Owners)
            Remove(&owner);
    }

    // Registers owner number i with a callback that counts its calls and then runs then.
    const void* Add(int i, const boost::function<void()>& then = {})
    {
        // An owner is known by its address alone, so i must be 0 to 7 and each slot stands for one
        // owner.
        const void* owner = &m_Owners[i];
        LocalizationChangedCallbacks::GetInstance().Register(owner,
                                                             [this, i, then]
                                                             {
                                                                 // The callback holds this object's address, so the
                                                                 // object must outlive the registration; the
                                                                 // destructor sees to that. An owner that was never
                                                                 // called has no element in the map, which lets tests
                                                                 // compare the whole map.
                                                                 ++calls[i];
                                                                 if (then)
                                                                     then();
                                                             });
        return owner;
    }

    static void Remove(const void* owner)
    {
        LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
        callbacks.Erase(callbacks.Find(owner));
    }

    const void* Owner(int i) const { return &m_Owners[i]; }

    std::map<int, int> calls;

private:
    int m_Owners[8] = {};
};

class LocalizationSwitchTest : public LocalizationFilesTest
{
protected:
    void SetUp() override
    {
        LocalizationFilesTest::SetUp();
        // English comes first in the list, which makes it the fallback when an unlisted language
        // is asked for.
        WriteYml("languages.yml", "l_english:\nl_german:\n");
        WriteYml("english/ui_l_english.yml", "l_english:\n TITLE: \"Crash Reporter\"\n");
        WriteYml("german/ui_l_german.yml", "l_german:\n TITLE: \"Absturzmelder\"\n");
        // A second folder, remembered with all languages on.
        extra = folder + "_extra";
        // One file carries both languages under their own headings. The bytes EF BB BF are the
        // UTF-8 byte order mark, and the literal holds them explicitly.
        user.Write(extra + "/extra.yml",
                   "\xEF\xBB\xBFl_english:\n EXTRA: \"extra\"\nl_german:\n EXTRA: \"zusatz\"\n");
    }

    void Init(const char* language) { InitLocalization(language, folder.c_str(), listFile.c_str(), true); }

    std::string extra;
};
} // namespace

TEST_F(LocalizationSwitchTest, InitialisationSelectsTheLanguageOrTheListsFirst)
{
    Init("l_german");
    EXPECT_EQ(LanguageNames(), (std::vector<std::string>{"l_english", "l_german"}));
    EXPECT_EQ(LocalizeKey("TITLE"), "Absturzmelder");

    // French is not in the list, so the first listed language, English, becomes current.
    Init("l_french");
    EXPECT_EQ(GetLocalizationState()->current->name, "l_english");
    EXPECT_EQ(LocalizeString("TITLE"), "Crash Reporter");
    // The second initialisation starts the list of folders again; otherwise the same folder would
    // be remembered twice.
    ASSERT_EQ(GetLocalizationFolders().size(), 1u);
    EXPECT_EQ(GetLocalizationFolders()[0].folder, folder);
    EXPECT_FALSE(GetLocalizationFolders()[0].allLanguages);
}

TEST_F(LocalizationSwitchTest, WithoutLanguagesEveryLookupGivesItsKey)
{
    // The first pass has no list file, and the second has one that holds just a comment. Both must
    // end in the same state with the same error.
    for (const bool listExists : {false, true})
    {
        if (listExists)
            WriteYml("no_languages.yml", "# nothing listed yet\n");
        const std::string list = folder + "/no_languages.yml";
        // A capture made anew in each pass lets the check demand exactly one error line per
        // initialisation.
        CLogCapture log;
        InitLocalization("l_english", folder.c_str(), list.c_str(), true);
        EXPECT_TRUE(LanguageNames().empty());
        EXPECT_EQ(LocalizeKey("TITLE"), "TITLE");
        EXPECT_EQ(LoggedLines(log, LOG_CHANNEL_ERROR),
                  std::vector<std::string>{"Localization list '" + list +
                                           "' names no language, texts show their keys"});
    }
    ForgetLocalization();
    EXPECT_TRUE(LanguageNames().empty());
    EXPECT_EQ(LocalizeKey("TITLE"), "TITLE");
}

TEST_F(LocalizationSwitchTest, ASwitchRebuildsEveryFolderAndCallsEachCallbackOnce)
{
    Init("l_english");
    // Passing true is remembered with the folder, so the rebuild after a switch loads it the same
    // way again.
    ASSERT_TRUE(LoadLanguageFolder(extra.c_str(), true));
    CCallbackOwners owners;
    for (int i = 0; i < 5; ++i)
        owners.Add(i);
    owners.Add(0, [] { FAIL() << "a second callback of an owner is dropped"; });
    CCallbackOwners::Remove(owners.Owner(4));

    SetLocalizationLanguage("l_german");
    EXPECT_EQ(LocalizeKey("TITLE"), "Absturzmelder");
    EXPECT_EQ(LocalizeKey("EXTRA"), "zusatz");
    // Comparing the whole map also proves that owner 4, removed before the switch, was not called:
    // it would show up as an extra element.
    EXPECT_EQ(owners.calls, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    ASSERT_EQ(GetLocalizationFolders().size(), 2u);
    EXPECT_FALSE(GetLocalizationFolders()[0].allLanguages);
    EXPECT_EQ(GetLocalizationFolders()[1].folder, extra);
    EXPECT_TRUE(GetLocalizationFolders()[1].allLanguages);

    // Switching again reads the same folders once more.
    SetLocalizationLanguage("l_english");
    EXPECT_EQ(LocalizeKey("EXTRA"), "extra");
    // The rebuild goes through the remembered folders without adding them again, so the count
    // stays at two after any number of switches.
    EXPECT_EQ(GetLocalizationFolders().size(), 2u);
    EXPECT_EQ(owners.calls[0], 2);
}

TEST_F(LocalizationSwitchTest, AReloadReadsChangedFilesOfEveryFolder)
{
    Init("l_english");
    ASSERT_TRUE(LoadLanguageFolder(extra.c_str(), true));
    // Both folders are rewritten after loading, so the new texts can appear only if the reload
    // reads the files again.
    WriteYml("english/ui_l_english.yml", "l_english:\n TITLE: \"Changed\"\n");
    user.Write(extra + "/extra.yml", "\xEF\xBB\xBFl_english:\n EXTRA: \"changed too\"\n");
    CCallbackOwners owners;
    owners.Add(0);

    EXPECT_TRUE(ReloadLocalization("l_english"));
    EXPECT_EQ(LocalizeKey("TITLE"), "Changed");
    EXPECT_EQ(LocalizeKey("EXTRA"), "changed too");
    EXPECT_TRUE(owners.calls.empty()) << "the console's reload tells the callbacks itself";

    // A language the list does not name gets an empty table of its own.
    EXPECT_TRUE(ReloadLocalization("l_klingon"));
    EXPECT_EQ(GetLocalizationState()->current->name, "l_klingon");
    EXPECT_EQ(LocalizeKey("TITLE"), "TITLE");
    // The reload takes the listed languages first and adds the unlisted one after them.
    EXPECT_EQ(LanguageNames(), (std::vector<std::string>{"l_english", "l_german", "l_klingon"}));
}

TEST_F(LocalizationSwitchTest, ASwitchBeforeInitialisationIsRefused)
{
    CCallbackOwners owners;
    owners.Add(0);
    CLogCapture log;
    SetLocalizationLanguage("l_german");
    // The refused switch must not create a state as a side effect, nor run the callbacks.
    EXPECT_EQ(GetLocalizationState(), nullptr);
    EXPECT_TRUE(owners.calls.empty());
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Localization is not initialised, cannot switch to 'l_german'"));
}

TEST(LocalizationChangedCallbacksTest, CallbacksMayChangeTheRegistryWhileItRuns)
{
    LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
    CCallbackOwners owners;
    // Owner 0 removes owners 1 and 2 and itself, and adds owner 5; whichever of them comes first in
    // table order, a removed owner is never called after its removal and owner 5 waits.
    bool removed = false;
    // If owner 0 runs first, owners 1 and 2 are skipped; if they run earlier, removed is still
    // false. Both orders are valid, so their calls are not counted below.
    owners.Add(0,
               [&]
               {
                   removed = true;
                   CCallbackOwners::Remove(owners.Owner(1));
                   CCallbackOwners::Remove(owners.Owner(2));
                   CCallbackOwners::Remove(owners.Owner(0));
                   // The callback goes on using its captures after erasing its own registration,
                   // so NotifyAll has to keep a running callback alive until it returns.
                   owners.Add(5);
               });
    owners.Add(1, [&] { EXPECT_FALSE(removed) << "called after its removal"; });
    owners.Add(2, [&] { EXPECT_FALSE(removed) << "called after its removal"; });
    owners.Add(3);
    const int before = callbacks.GetCount();

    callbacks.NotifyAll();
    EXPECT_EQ(owners.calls[0], 1);
    EXPECT_EQ(owners.calls[3], 1);
    // Uses count, since the subscript would insert an element for owner 5.
    EXPECT_EQ(owners.calls.count(5), 0u);
    // Three owners left and one joined: minus 3 plus 1 is minus 2. Comparing with the earlier
    // count allows for other registrations in the process.
    EXPECT_EQ(callbacks.GetCount(), before - 2);

    callbacks.NotifyAll();
    EXPECT_EQ(owners.calls[0], 1);
    EXPECT_EQ(owners.calls[3], 2);
    EXPECT_EQ(owners.calls[5], 1);
}

TEST(LocalizationChangedCallbacksTest, AnEmptyCallbackIsRefused)
{
    LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
    const int owner = 0;
    CLogCapture log;
    // Calling an empty boost::function throws, so it has to be turned away here and not when the
    // callbacks run.
    callbacks.Register(&owner, {});
    EXPECT_EQ(callbacks.Find(&owner), callbacks.End());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "An empty localization change callback was not registered"));
    callbacks.NotifyAll();
    callbacks.Erase(callbacks.End());
}

// The program's own data folder, which the build lays out beside bin/ and the file system mounts.
TEST_F(VfsTest, TheProgramsEnglishTextsDefineEveryReporterKey)
{
    // The capture starts before initialisation, so messages logged while the files load are
    // checked at the end too.
    CLogCapture log;
    InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder, kDefaultLocalizationListFile,
                     true);
    EXPECT_EQ(LanguageNames(), std::vector<std::string>{"l_english"});
    for (const char* key : {"TOLLBECK_TITLE", "TOLLBECK_NO_STANDALONE", "TOLLBECK_CANNOT_FIND_CRASH",
                            "TOLLBECK_INVALID_URL", "UPLOAD_SUCCESSFUL", "TOLLBECK_UPLOAD_SUCCESSFUL",
                            "TOLLBECK_UPLOAD_FAILED_GENERIC", "AN_ERROR_OCCURED"})
    {
        const CString text = LocalizeKey(key);
        // An undefined key would come back as itself, so a different text shows that the key is
        // defined.
        EXPECT_NE(text, key);
        EXPECT_FALSE(text.empty()) << key;
        // The reporter's texts must hold neither of the control bytes that "#" and "@" turn into,
        // nor a "$".
        EXPECT_EQ(text.find_first_of("\x15\x16$"), CString::npos) << key << ": " << text;
    }
    EXPECT_TRUE(LoggedLines(log, LOG_CHANNEL_ERROR).empty());
    EXPECT_TRUE(LoggedLines(log, LOG_CHANNEL_TEXT_WARNINGS).empty());
    ForgetLocalization();
}
