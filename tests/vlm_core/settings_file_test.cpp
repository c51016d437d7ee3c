/*
 * Exercises how the settings manager writes its text file, reads it back and copes when either
 * step fails. The fixture gives each test a user folder and sets the waiting static registrations
 * aside, so the file holds what the test itself registers. A typical test creates the global
 * manager, registers settings, changes values, saves or loads, and then checks the text on disk,
 * the values and the log. Because the manager is a global, SSettings ties its life to a scope, and
 * a test that needs a second run lets the first manager go before making the next.
 */
#include "vlm_core/vlm_settings.h"

#include "log_capture.h"
#include "vfs_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{

// A manager with one setting of every kind, as the program registers them.
struct SSettings
{
    // The members below are initialised before this body runs, so their pointers can already be
    // handed to the manager. All four share one rank, which makes the order of these calls their
    // order within a category of the saved file.
    SSettings()
    {
        CreateSettingsManager();
        CVlmSettingsManager& manager = *g_settingsManager;
        manager.RegisterSetting("System", panning.Get(), 0);
        manager.RegisterSetting("System", speed.Get(), 0);
        manager.RegisterSetting("Graphics", editor.Get(), 0);
        manager.RegisterSetting("Graphics", renderer.Get(), 0);
    }
    // The body runs before the members are released, so the manager goes while the settings are
    // still held here.
    ~SSettings() { DestroySettingsManager(); }

    // Each option is its name, its value and its display key. The file stores the name, so options
    // can be renumbered without spoiling saved files, but not renamed.
    static constexpr CVlmEnumValueSetting<int>::SOption kRenderers[] = {{"DX11", 0, "DX11"},
                                                                        {"OpenGL", 1, "OpenGL"}};

    CVlmPtr<CVlmBoolSetting> panning = new CVlmBoolSetting("mouse_panning", "SETTING_MOUSE_PANNING", false);
    // The numbers are the default, the step, the minimum and the maximum: 50 in steps of 1, kept
    // within 1 to 200. The last argument says whether a change requires a restart.
    CVlmPtr<CVlmFloatSetting> speed =
        new CVlmFloatSetting("scroll_speed", "SETTING_SCROLL_SPEED", 50.0f, 1.0f, 1.0f, 200.0f, false);
    CVlmPtr<CVlmStringSetting> editor = new CVlmStringSetting("editor", "SETTING_EDITOR", "", false);
    CVlmPtr<CVlmEnumValueSetting<int>> renderer =
        new CVlmEnumValueSetting<int>("renderer", "SETTING_RENDERER", kRenderers, 2, true);
};

// The exact bytes of a saved file: one tab for each level, a carriage return before each line feed
// and six decimals for a float. A switch is stored as enabled=yes or enabled=no, while the other
// kinds use value=.
const char kExampleFile[] = "\"System\"={\r\n"
                            "\t\"mouse_panning\"={\r\n"
                            "\t\tversion=0\r\n"
                            "\t\tenabled=yes\r\n"
                            "\t}\r\n"
                            "\t\"scroll_speed\"={\r\n"
                            "\t\tversion=0\r\n"
                            "\t\tvalue=50.000000\r\n"
                            "\t}\r\n"
                            "}\r\n";

// The file tests see only the settings they register: the static registrations of the test
// program are set aside for their run.
class SettingsFileTest : public VfsTest
{
protected:
    // Moving the list out leaves the tests a pending list of their own to fill.
    void SetUp() override
    {
        VfsTest::SetUp();
        m_staticSettings = std::move(GetSettingCategoryRegistrations());
    }
    // Undoes SetUp in reverse order. The assignment also discards whatever a test left pending;
    // without it, later tests in the same program would miss the static registrations.
    void TearDown() override
    {
        GetSettingCategoryRegistrations() = std::move(m_staticSettings);
        VfsTest::TearDown();
    }

    std::string Saved() { return user.Read("vlm_settings.txt"); }

    // The file a manager made from the pending registrations saves holds the texts in this order;
    // the registrations are dropped after.
    void ExpectSavedInOrder(std::initializer_list<const char*> texts)
    {
        // A new manager takes over the pending registrations as it is made, so callers must queue
        // theirs before calling this helper.
        CreateSettingsManager();
        g_settingsManager->Save();
        DestroySettingsManager();
        // The manager leaves the pending list filled, so it has to be emptied by hand or the next
        // manager would get these settings again.
        GetSettingCategoryRegistrations().Clear();
        const std::string saved = Saved();
        size_t at = 0;
        for (const char* text : texts)
        {
            // Each search starts where the previous text was found, so a text that stands earlier
            // in the file counts as missing.
            const size_t found = saved.find(text, at);
            // A failed ASSERT leaves this helper only; the calling test goes on.
            ASSERT_NE(found, std::string::npos) << text << " in order in\n" << saved;
            at = found;
        }
    }

private:
    CVlmArray<SVlmPendingSetting> m_staticSettings;
};

} // namespace

TEST_F(SettingsFileTest, SaveWritesTheIndentedTextWithCarriageReturns)
{
    {
        CreateSettingsManager();
        CVlmPtr<CVlmBoolSetting> panning = new CVlmBoolSetting("mouse_panning", "M", false);
        panning->SetValue(true);
        g_settingsManager->RegisterSetting("System", panning.Get(), 0);
        // No local pointer holds this setting: the reference kept by the manager is what keeps it
        // alive until the manager is destroyed.
        g_settingsManager->RegisterSetting(
            "System", new CVlmFloatSetting("scroll_speed", "S", 50, 1, 1, 200, false), 0);
        g_settingsManager->Save();
        DestroySettingsManager();
        EXPECT_EQ(Saved(), kExampleFile);
        // The new text is written beside the real file under this name first, and a successful
        // save must not leave it behind.
        EXPECT_FALSE(fs::exists(user.path + "/vlm_settings.txt.tmp"));
    }

    // Made after the block above has destroyed its manager, so this part starts with fresh
    // settings.
    SSettings settings;
    // The quotes, the backslash and the line feed must each come out escaped, so that the value
    // stays on one line of the file.
    settings.editor->SetValue("say \"hi\"\\now\nnext");
    settings.renderer->SetIndex(1);
    settings.speed->SetVersion(7);
    g_settingsManager->Save();
    const std::string saved = Saved();
    EXPECT_NE(saved.find("\t\tversion=7\r\n\t\tvalue=50.000000\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Graphics\"={\r\n\t\"editor\"={\r\n\t\tversion=0\r\n"
                         "\t\tvalue=\"say \\\"hi\\\"\\\\now\\nnext\"\r\n\t}\r\n"
                         "\t\"renderer\"={\r\n\t\tversion=0\r\n\t\tvalue=\"OpenGL\"\r\n\t}\r\n}\r\n"),
              std::string::npos)
        << saved;
}

// Libraries register their settings of one category from their own static initialisers, which run
// in link order: the rank, not that order, places them in the file.
TEST_F(SettingsFileTest, SaveListsACategoryByRankAndEqualRanksInRegistrationOrder)
{
    struct Case
    {
        const char* name;
        std::uint32_t rank;
    };
    // The two settings of rank 0 lead in the order they were made, then rank 1, then rank 2:
    // first, second, key, url.
    const Case registered[] = {{"key", 1}, {"first", 0}, {"url", 2}, {"second", 0}};
    // The registration object is a temporary; the entry it adds to the pending list outlasts it.
    for (const Case& c : registered)
        CVlmSettingRegistration("System", new CVlmStringSetting(c.name, c.name, "", false), 0, c.rank);
    ExpectSavedInOrder({"\"first\"={", "\"second\"={", "\"key\"={", "\"url\"={"});
}

// The category a library makes first does not lead the file: the program's own come in their order,
// any other after them as made.
TEST_F(SettingsFileTest, SaveListsTheCategoriesByRank)
{
    // System, Graphics and GUI have fixed places however late they are made. Tools and Audio have
    // none, so they follow in the order of this list.
    for (const char* category : {"Tools", "GUI", "Graphics", "Audio", "System"})
        CVlmSettingRegistration(category, new CVlmStringSetting(category, category, "", false));
    ExpectSavedInOrder({"\"System\"={", "\"Graphics\"={", "\"GUI\"={", "\"Tools\"={", "\"Audio\"={"});
}

TEST_F(SettingsFileTest, SavedValuesComeBackInTheNextRun)
{
    const CString text = "say \"hi\" to C:\\games\\\nand a second line";
    {
        SSettings first;
        first.panning->SetValue(true);
        first.speed->SetValue(123.5f);
        first.editor->SetValue(text);
        first.renderer->SetIndex(1);
        g_settingsManager->Save();
    }
    // The first manager is gone by now, so these settings start from their defaults and can get
    // the saved values from the file alone.
    SSettings second;
    int before = 0, after = 0;
    // The two formulas prove the order: before becomes 1 and then after becomes 2. Run the other
    // way round, they would give after 1 and before 2.
    g_settingsManager->GetBeforeLoadCallbacks().Add(g_settingsManager, [&] { before = after + 1; });
    g_settingsManager->GetAfterLoadCallbacks().Add(g_settingsManager, [&] { after = before + 1; });
    CLogCapture log;
    g_settingsManager->Load();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(second.panning->GetValue());
    EXPECT_EQ(second.speed->GetValue(), 123.5f);
    EXPECT_EQ(second.editor->GetValue(), text);
    EXPECT_EQ(second.renderer->GetIndex(), 1);
    EXPECT_TRUE(log.GetMessages().empty()) << log.GetMessages()[0].text;
    // The manager keeps the whole text it loaded, byte for byte as long as the file.
    EXPECT_EQ(g_settingsManager->GetStoredText().GetSize(), static_cast<int>(Saved().size()));
}

TEST_F(SettingsFileTest, LateRegistrationsReadTheKeptText)
{
    user.Write("vlm_settings.txt", "\"GUI\"={\n"
                                   "\t\"scale\"={ version=0 value=1.5 }\n"
                                   "\t\"old\"={ version=1 value=9 }\n"
                                   "\t\"other\"={ value=3 }\n"
                                   "}\n");
    SSettings settings;
    g_settingsManager->Load();
    // The kept text stays what was loaded, whatever is saved afterwards.
    g_settingsManager->Save();
    // Registered after the load, these settings are looked up in the kept text by category, name
    // and version, with no second call of Load.
    CVlmPtr<CVlmFloatSetting> scale = new CVlmFloatSetting("scale", "S", 1, 0.1f, 0.5f, 3, false);
    CVlmPtr<CVlmFloatSetting> old = new CVlmFloatSetting("old", "O", 2, 1, 0, 10, false);
    CVlmPtr<CVlmFloatSetting> other = new CVlmFloatSetting("other", "O", 2, 1, 0, 10, false);
    g_settingsManager->RegisterSetting("GUI", scale.Get(), 0);
    g_settingsManager->RegisterSetting("GUI", old.Get(), 2);
    g_settingsManager->RegisterSetting("System", other.Get(), 0);
    // Only scale matches: old is stored with version 1 but registered with 2, and other is stored
    // under GUI but registered under System, so both keep their default of 2.
    EXPECT_EQ(scale->GetValue(), 1.5f);
    EXPECT_EQ(old->GetValue(), 2.0f);
    EXPECT_EQ(other->GetValue(), 2.0f);
}

TEST_F(SettingsFileTest, HandWrittenFilesLoadWhatTheyCanAndSkipTheRest)
{
    user.Write("vlm_settings.txt",
               "# settings by hand\n"
               "\"Unknown\" = { \"mouse_panning\" = { enabled = yes } }\n"
               "System = {\n"
               "  ; a comment of the other kind\n"
               "  \"missing\" = { version = 0 value = { nested = 1 } }\n"
               "  \"scroll_speed\" = { version = 0 value = 500 }\n"
               "  \"mouse_panning\" = { version = 0 enabled = no enabled = maybe }\n"
               "}\n"
               "\"Graphics\" = 5\n"
               "\"Graphics\" = { \"renderer\" = { value = \"Vulkan\" } \"editor\" = { value = \"vi\" } }\n");
    SSettings settings;
    // The default is false already, so without this the enabled=no in the file would have no
    // visible effect.
    settings.panning->SetValue(true);
    CLogCapture log;
    g_settingsManager->Load();
    // The 500 in the file is cut to the maximum. That it arrives at all shows that the unknown
    // setting before it was skipped together with its nested block.
    EXPECT_EQ(settings.speed->GetValue(), 200.0f);
    // The good statement counts and the malformed one after it changes nothing.
    EXPECT_FALSE(settings.panning->GetValue());
    EXPECT_EQ(settings.renderer->GetIndex(), 0);
    EXPECT_EQ(settings.editor->GetValue(), "vi");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG,
                             "Could not find enum 'Vulkan' for 'renderer', will use default 'DX11'"));
    // The reader's messages name the memory file, which has no name.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Malformed token: maybe"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "\" in file: \"\" near line: "));
    // A category without a block is reported with its line, and reading goes on: the Graphics
    // block on the next line still sets the editor.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unexpected token: Graphics, near line: 9"));
}

TEST_F(SettingsFileTest, TwoSettingsOfOneNameBothFeedTheFirst)
{
    SSettings settings;
    CVlmPtr<CVlmFloatSetting> twin = new CVlmFloatSetting("scroll_speed", "S", 10, 1, 1, 200, false);
    g_settingsManager->RegisterSetting("System", twin.Get(), 0);
    // The save writes two blocks of one name, 30 for the first setting and then 20 for the twin.
    // On loading, the lookup by name finds the first setting both times, so it ends at 20 and the
    // twin keeps the 1 set before the load.
    twin->SetValue(20);
    settings.speed->SetValue(30);
    g_settingsManager->Save();
    settings.speed->SetValue(1);
    twin->SetValue(1);
    g_settingsManager->Load();
    EXPECT_EQ(settings.speed->GetValue(), 20.0f);
    EXPECT_EQ(twin->GetValue(), 1.0f);
}

TEST_F(SettingsFileTest, MissingOrUnreadableFileLeavesEverySettingAsMade)
{
    SSettings settings;
    int after = 0;
    // These callbacks must run after every load, even one that found no file or failed to read it,
    // since listeners wait for them.
    g_settingsManager->GetAfterLoadCallbacks().Add(g_settingsManager, [&] { ++after; });
    g_settingsManager->Load();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(g_settingsManager->GetStoredText().IsEmpty());

    // A folder by the file's name exists but cannot be read as a file.
    fs::create_directories(user.path + "/vlm_settings.txt");
    CLogCapture log;
    g_settingsManager->Load();
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not read the whole settings file vlm_settings.txt"));
    EXPECT_EQ(settings.speed->GetValue(), 50.0f);
    EXPECT_TRUE(g_settingsManager->GetStoredText().IsEmpty());
}

TEST_F(SettingsFileTest, SettingsOptionNamesTheFileForReadingAndWriting)
{
    // The strings behind argv must stay alive and writable while the command line is built, hence
    // the named variable and the vector.
    std::string userOption = "-userdir=" + user.path;
    std::vector<char*> argv = {const_cast<char*>("tollbeck"), userOption.data(),
                               const_cast<char*>("-settings=cfg/mine.txt")};
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    user.Write("cfg/mine.txt", "\"System\"={ \"scroll_speed\"={ value=75 } }");
    // A second file under the default name holds another value, so reading or writing the wrong
    // one would show.
    user.Write("vlm_settings.txt", "\"System\"={ \"scroll_speed\"={ value=5 } }");
    SSettings settings;
    EXPECT_EQ(g_settingsManager->GetFileName(), "cfg/mine.txt");
    g_settingsManager->Load();
    EXPECT_EQ(settings.speed->GetValue(), 75.0f);
    settings.speed->SetValue(80);
    g_settingsManager->Save();
    EXPECT_NE(user.Read("cfg/mine.txt").find("value=80.000000"), std::string::npos);
    EXPECT_EQ(Saved(), "\"System\"={ \"scroll_speed\"={ value=5 } }");
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileAsItWas)
{
    const std::string old = "\"System\"={ \"scroll_speed\"={ value=75 } }";
    user.Write("vlm_settings.txt", old);
    SSettings settings;
    settings.speed->SetValue(99);

    // A full disk: no write beyond a few bytes succeeds.
    {
        CLogCapture log;
        // Going over the file size limit raises this signal, which by default ends the process.
        // Ignored, it lets the write fail with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tiny = saved;
        // Only the soft limit is lowered, because a process may raise that again up to its hard
        // limit.
        tiny.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        g_settingsManager->Save();
        // The limit holds for the whole process, so it is lifted before the checks, whose own
        // output may go to a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
        EXPECT_EQ(Saved(), old);
        EXPECT_FALSE(fs::exists(user.path + "/vlm_settings.txt.tmp"));
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                                 "The settings were not saved; vlm_settings.txt keeps its previous content"));
    }

    // The new text cannot even be started.
    fs::create_directories(user.path + "/vlm_settings.txt.tmp/in_the_way");
    {
        // A folder now stands where the temporary file should go, and the entry inside it keeps a
        // plain remove from clearing it away.
        CLogCapture log;
        g_settingsManager->Save();
        EXPECT_EQ(Saved(), old);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                                 "The settings were not saved; vlm_settings.txt keeps its previous content"));
    }
    fs::remove_all(user.path + "/vlm_settings.txt.tmp");

    // With the obstacle gone the same manager saves normally, so the failed attempts lost neither
    // the value nor the ability to save.
    g_settingsManager->Save();
    EXPECT_NE(Saved().find("value=99.000000"), std::string::npos);
}
