/*
 * Tests the program's settings from the text of a settings file to their effect, and the hardware
 * report and small persistent objects beside them. The setting objects are global and live as long
 * as the process, while the manager that loads and saves them is created and destroyed within a
 * test. A test therefore writes a file, creates a manager, loads, and afterwards puts the objects
 * back to their defaults. The language tests add a running localisation, which a change of the
 * language setting switches.
 */
#include "karvanelib/systemsettings.h"
#include "karvanelib/vlm_language_setting.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_localize/localization_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_file.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The program's own setting objects, loaded from a settings file written by the test; every
// value goes back to its default afterwards, since the objects live as long as the process.
class SettingsFileFixtureTest : public VfsTest
{
protected:
    // Covers the settings the tests usually change. The vsync setting is not among them, so a test
    // that changes it must restore it itself.
    void TearDown() override
    {
        DestroySettingsManager();
        g_scrollSpeedSetting->SetValue(50.0f);
        g_cameraRotationSpeedSetting->SetValue(50.0f);
        g_zoomSpeedSetting->SetValue(50.0f);
        g_mousePanningSetting->SetValue(true);
        g_inputTypeSetting->SetIndex(0);
        g_languageSetting->SelectLanguage("l_english");
        ForgetLocalization();
        VfsTest::TearDown();
    }

    // The file has to exist before the manager reads it. A test that loads twice destroys the
    // first manager in between.
    void Load(const std::string& text)
    {
        user.Write("vlm_settings.txt", text);
        CreateSettingsManager();
        g_settingsManager->Load();
    }
};

} // namespace

TEST_F(SettingsFileFixtureTest, ValueAboveItsLimitIsClampedWithOneChangeCallback)
{
    int changes = 0;
    // The callback refers to a local counter, but the setting outlives the test, so it must be
    // removed before the test ends. The fixture pointer is the key for that.
    g_scrollSpeedSetting->GetChangeCallbacks().Add(this, [&](CVlmSetting*) { ++changes; });
    // The limits work at both ends: 500 becomes 200 and 0.25 becomes 1. A single callback shows
    // that the value is limited before the change is announced, not set to 500 first and then
    // corrected.
    Load("\"System\"={ \"scroll_speed\"={ value=500 } \"zoom_speed\"={ value=0.25 } }");
    EXPECT_FLOAT_EQ(g_scrollSpeedSetting->GetValue(), 200.0f);
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(g_zoomSpeedSetting->GetValue(), 1.0f);

    // Reading the value it already holds runs nothing.
    DestroySettingsManager();
    // The setting kept its 200 when the manager went away, so this load brings no change.
    Load("\"System\"={ \"scroll_speed\"={ value=200 } }");
    EXPECT_EQ(changes, 1);
    g_scrollSpeedSetting->GetChangeCallbacks().RemoveOwner(this);
}

TEST_F(SettingsFileFixtureTest, MissingSystemCategoryKeepsTheDefaults)
{
    Load("\"Graphics\"={ \"vsync\"={ enabled=no } }");
    EXPECT_TRUE(g_mousePanningSetting->GetValue());
    // Holds pointers to the global smart pointers, so the loop makes no copies of them.
    for (const CVlmPtr<CVlmFloatSetting>* speed :
         {&g_scrollSpeedSetting, &g_cameraRotationSpeedSetting, &g_zoomSpeedSetting})
        EXPECT_FLOAT_EQ((*speed)->GetValue(), 50.0f) << (*speed)->GetName();
    ASSERT_NE(g_inputTypeSetting->GetSelectedName(), nullptr);
    EXPECT_EQ(*g_inputTypeSetting->GetSelectedName(), "MOUSE_AND_KEYBOARD");
    EXPECT_EQ(*g_languageSetting->GetSelectedName(), "l_english");
    // TearDown does not reset this one, and the file above switched it off.
    g_vsyncSetting->SetValue(true);
}

// Each library registers its settings from its own static initialisers, which run in link order:
// the file a fresh start writes is the same whichever of them runs first.
TEST_F(SettingsFileFixtureTest, TheWrittenFileIsTheSameWhicheverLibraryRegistersFirst)
{
    // The units that register apart from the application's own, one category each.
    const std::vector<std::vector<std::string>> libraries = {{"mesh_lod_bias", "mesh_lod_fade"},
                                                             {"scale"},
                                                             {"animation_time_scale"},
                                                             {"StringEncryptionKey"},
                                                             {"crash_upload_url"}};
    // A copy, not a reference: the list itself is cleared and refilled below and is restored from
    // this at the end.
    const CVlmArray<SVlmPendingSetting> registered = GetSettingCategoryRegistrations();
    // The program's registrations as units: each library's, then the application's per category.
    std::vector<std::vector<SVlmPendingSetting>> units(libraries.size());
    // The first five units are reserved for the libraries and matched by setting name. A record
    // that matches none goes to a later unit with the same category, which is created when the
    // category first appears.
    for (const SVlmPendingSetting& record : registered)
    {
        const std::string name = record.setting->GetName().c_str();
        size_t unit = 0;
        while (unit < libraries.size() &&
               std::find(libraries[unit].begin(), libraries[unit].end(), name) == libraries[unit].end())
            ++unit;
        if (unit == libraries.size())
        {
            unit = libraries.size();
            // Calling front() is allowed here because the search starts behind the library units,
            // which may still be empty. Each later unit gets its first record in the same pass
            // that creates it.
            while (unit < units.size() && units[unit].front().category != record.category)
                ++unit;
            if (unit == units.size())
                units.emplace_back();
        }
        units[unit].push_back(record);
    }
    // More than six units means the five libraries and at least two categories of the application.
    ASSERT_GT(units.size(), libraries.size() + 1) << "the application registers System and Graphics";
    // An empty unit would mean that a library named above registered nothing, and the reversal
    // would then test less than it seems to.
    for (const std::vector<SVlmPendingSetting>& unit : units)
        ASSERT_FALSE(unit.empty());

    // Reverses the order of the units but keeps the records within each, as a different link order
    // would. With seven units the reversed run starts with unit 6 and ends with unit 0. Since the
    // libraries hold the first units, one run registers them before the application and the other
    // after it.
    const auto written = [&](bool reversed)
    {
        CVlmArray<SVlmPendingSetting>& pending = GetSettingCategoryRegistrations();
        // The list is refilled before the manager is created, because the manager takes its
        // settings from what is registered by then.
        pending.Clear();
        for (size_t i = 0; i < units.size(); ++i)
            for (const SVlmPendingSetting& record : units[reversed ? units.size() - 1 - i : i])
                pending.Add(record);
        CreateSettingsManager();
        g_settingsManager->Save();
        DestroySettingsManager();
        return user.Read("vlm_settings.txt");
    };
    const std::string linked = written(false);
    const std::string reversed = written(true);
    // Later tests create managers from this list, so the registrations are put back before the
    // results are checked.
    GetSettingCategoryRegistrations() = registered;
    EXPECT_EQ(linked, reversed);
    // The program's categories in their order: its own first.
    const size_t system = linked.find("\"System\"");
    const size_t graphics = linked.find("\"Graphics\"");
    const size_t gui = linked.find("\"GUI\"");
    EXPECT_LT(system, graphics);
    EXPECT_LT(graphics, gui);
    // A missing text gives npos, the largest value. The comparisons above fail if System or
    // Graphics is missing, but would pass without GUI, so that one needs its own check.
    EXPECT_NE(gui, std::string::npos);
}

TEST_F(SettingsFileFixtureTest, SystemCategoryListsItsSettingsInOrderInTheWrittenFile)
{
    // The settings of the libraries below follow the application's own in the file: the platform
    // services' string key and the crash reports' upload endpoint.
    const std::vector<std::string> system = {
        "mouse_panning",   "scroll_speed",   "camera_rotation_speed",   "zoom_speed", "input_type",
        "editor",          "editor_postfix", "editor_open_file_format", "language",   "StringEncryptionKey",
        "crash_upload_url"};
    // With an empty file everything listed comes from the registrations alone.
    Load("");
    const SVlmSettingCategory* category = g_settingsManager->FindCategory("System");
    ASSERT_NE(category, nullptr);
    // The libraries below register theirs in their own units, in link order; their rank places them.
    for (const std::string& name : system)
        EXPECT_NE(category->FindSetting(name.c_str()), nullptr) << name;
    const SVlmSettingCategory* graphics = g_settingsManager->FindCategory("Graphics");
    ASSERT_NE(graphics, nullptr);
    // The 3D layer's settings of another library join the category; the graphics settings keep
    // their order.
    const std::vector<CString> graphicsOwn = {"renderer", "display_mode", "vsync", "display_index"};
    std::vector<CString> graphicsNames;
    // Picks out only the four named settings, so others may stand anywhere between them without
    // breaking the comparison.
    for (const CVlmPtr<CVlmSetting>& setting : graphics->settings)
        if (std::find(graphicsOwn.begin(), graphicsOwn.end(), setting->GetName()) != graphicsOwn.end())
            graphicsNames.push_back(setting->GetName());
    EXPECT_EQ(graphicsNames, graphicsOwn);
    EXPECT_NE(graphics->FindSetting("mesh_lod_bias"), nullptr);

    // The file a fresh start writes names them in the same order.
    g_settingsManager->Save();
    const std::string text = user.Read("vlm_settings.txt");
    // The next place of the whole word, quoted or not.
    const auto findWord = [&text](const std::string& word, size_t from)
    {
        // The cast is needed because isalnum is undefined for negative char values. The underscore
        // counts as part of a name, so that "editor" does not match inside "editor_postfix".
        const auto isNamePart = [](char c)
        { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
            if ((at == 0 || !isNamePart(text[at - 1])) &&
                (at + word.size() == text.size() || !isNamePart(text[at + word.size()])))
                return at;
        return std::string::npos;
    };
    size_t at = findWord("System", 0);
    ASSERT_NE(at, std::string::npos) << text;
    for (const std::string& name : system)
    {
        // Each search starts behind the previous name, so a setting written too early is not found
        // and the assertion fails.
        const size_t next = findWord(name, at);
        ASSERT_NE(next, std::string::npos) << name << " after offset " << at << "\n" << text;
        at = next + name.size();
    }
}

// A folder with two languages, localisation started in English.
class LanguageSettingTest : public SettingsFileFixtureTest
{
protected:
    void SetUp() override
    {
        SettingsFileFixtureTest::SetUp();
        // A folder per test, since the listing cache outlives a test.
        m_folder = std::string("loc_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // The UTF-8 byte order mark, put in front of each localisation file.
        const std::string bom = "\xEF\xBB\xBF";
        user.Write(m_folder + "/languages.yml", bom + "l_english:\nl_french:\n");
        user.Write(m_folder + "/english/texts_l_english.yml", bom + "l_english:\n HELLO: \"Hello\"\n");
        user.Write(m_folder + "/french/texts_l_french.yml", bom + "l_french:\n HELLO: \"Bonjour\"\n");
    }
    // Kept out of SetUp because one test must select a language before any localisation exists.
    void StartLocalization()
    {
        const std::string list = m_folder + "/languages.yml";
        InitLocalization("l_english", m_folder.c_str(), list.c_str(), true);
    }
    // Returns "none" when there is no state or no current language, so a comparison fails readably
    // instead of following a null pointer.
    static CString Current()
    {
        const SLocalizationState* state = GetLocalizationState();
        return state && state->current ? state->current->name : CString("none");
    }

    std::string m_folder;
};

TEST_F(LanguageSettingTest, AnotherLanguageFromTheFileIsAddedAndSwitchedTo)
{
    // Must come before the load, so that the language change finds a localisation to switch.
    StartLocalization();
    ASSERT_EQ(LocalizeKey("HELLO"), "Hello");
    int changes = 0;
    g_languageSetting->GetChangeCallbacks().Add(this, [&](CVlmSetting*) { ++changes; });

    Load("\"System\"={ \"language\"={ value=\"l_french\" } }");
    // English is option 0 and the language from the file is appended as option 1, with its own
    // name as display key.
    EXPECT_EQ(g_languageSetting->GetOptionNames().GetSize(), 2);
    EXPECT_EQ(g_languageSetting->GetOptionDisplayKeys()[1], "l_french");
    EXPECT_EQ(g_languageSetting->GetIndex(), 1);
    EXPECT_EQ(Current(), "l_french");
    EXPECT_EQ(LocalizeKey("HELLO"), "Bonjour");
    EXPECT_EQ(changes, 1);

    // The language already selected changes and switches nothing.
    SetLocalizationLanguage("l_english");
    g_languageSetting->SelectLanguage("l_french");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Current(), "l_english");

    // A known language is selected, not added again.
    g_languageSetting->SelectLanguage("l_english");
    EXPECT_EQ(g_languageSetting->GetOptionNames().GetSize(), 2);
    EXPECT_EQ(g_languageSetting->GetIndex(), 0);
    g_languageSetting->GetChangeCallbacks().RemoveOwner(this);
}

TEST_F(LanguageSettingTest, SelectingBeforeTheLocalisationExistsChangesOnlyTheSetting)
{
    // A local object, so the languages added here do not stay behind in the global setting.
    CVlmLanguageSetting setting("language");
    // The test folder has no German, yet the name is accepted: it is not checked against a list of
    // languages here.
    setting.SelectLanguage("l_german");
    EXPECT_EQ(*setting.GetSelectedName(), "l_german");
    EXPECT_EQ(GetLocalizationState(), nullptr);

    // Once the localisation exists, the next change switches it.
    StartLocalization();
    setting.SelectLanguage("l_french");
    EXPECT_EQ(Current(), "l_french");
}

TEST_F(LanguageSettingTest, EmptyLanguageNameIsRefused)
{
    StartLocalization();
    // Compared with its own earlier value, not a fixed number, since TearDown selects English
    // again but removes no options.
    const int options = g_languageSetting->GetOptionNames().GetSize();
    Load("\"System\"={ \"language\"={ value=\"\" } }");
    EXPECT_EQ(g_languageSetting->GetOptionNames().GetSize(), options);
    EXPECT_EQ(*g_languageSetting->GetSelectedName(), "l_english");
    EXPECT_EQ(Current(), "l_english");
}

namespace
{

// A machine described by fixed files.
class CFixedMachine : public ISysInfoSource
{
public:
    bool GetKernel(CString& name, CString& release, CString& machine) const override
    {
        name = "Linux";
        release = "6.1.0";
        machine = "x86_64";
        return true;
    }
    bool ReadTextFile(const char* path, CString& text) const override
    {
        if (std::string(path) == "/proc/cpuinfo")
        {
            // One processor block, closed by an empty line, describing a single core at 3400 MHz.
            text = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 3.40GHz\n"
                   "cpu MHz\t\t: 3400.000\nphysical id\t: 0\ncore id\t\t: 0\ncpu cores\t: 1\n\n";
            return true;
        }
        if (std::string(path) == "/proc/meminfo")
        {
            // 8388608 kB divided by 1024 gives the 8192 expected in the report.
            text = "MemTotal:        8388608 kB\n";
            return true;
        }
        // Every other path counts as unreadable, and the text is left untouched.
        return false;
    }
    CString GetEnvironment(const char* name) const override
    {
        return std::string(name) == "LANG" ? "de_DE.UTF-8" : "";
    }
    uint32_t GetOnlineProcessorCount() const override { return 1; }
};

} // namespace

TEST(SystemSettingsTest, HardwareReportLogsSevenSystemLines)
{
    // Capturing starts before the settings object is made, so that lines logged during its
    // construction are caught.
    CLogCapture log;
    // The braces matter: with parentheses this line would declare a function instead of an object.
    CSystemSettings settings{CFixedMachine()};
    const SSysInfo& info = settings.GetSysInfo();
    // Built from the same structure the report uses, so this checks that log and structure agree.
    // The speed and memory checks at the end pin two of the lines to the fixed input.
    const std::vector<std::string> expected = {
        "CPU Model: " + std::string(info.cpuName.c_str()),
        "CPU Speed: " + std::to_string(info.cpuSpeed) + "MHz",
        "CPU Physical Cores: " + std::to_string(info.physicalCores),
        "CPU Logical Cores: " + std::to_string(info.logicalCores),
        "System Memory: " + std::to_string(info.physicalMemory),
        "OS: " + std::string(info.osName.c_str()),
        "OS Language: " + std::string(info.osLanguage.c_str()),
    };
    // Each line ends once: the log adds the line end itself.
    std::vector<std::string> logged;
    // Only the system channel is compared, so messages on other channels do not disturb the count
    // or order.
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.channel == LOG_CHANNEL_SYSTEM)
            logged.push_back(message.text.c_str());
    std::vector<std::string> lines;
    for (const std::string& line : expected)
        lines.push_back(line + "\n");
    EXPECT_EQ(logged, lines);
    EXPECT_EQ(expected[1], "CPU Speed: 3400MHz");
    EXPECT_EQ(expected[4], "System Memory: 8192");
    EXPECT_EQ(GetGraphicsSettings(), &settings.GetGraphicsSettings());
}

namespace
{
std::string WriteToText(CPersistent& object)
{
    CVlmArray<char> bytes;
    // The writer lives in its own scope, so it is finished and destroyed before the bytes are
    // read.
    CMemoryFile file(&bytes, 1, 1, false);
    {
        CWriter writer(file);
        object.Write(writer);
    }
    return std::string(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}
} // namespace

TEST(OOSCheckSettingsTest, WritesOnlyTheFieldsThatAreSet)
{
    COOSCheckSettings empty;
    // With nothing set the output is empty, without even a frame around it.
    EXPECT_EQ(WriteToText(empty), "");

    COOSCheckSettings some;
    some.localCheck = true;
    some.deepSyncScan = true;
    some.randomLogFrames = 30;
    const std::string text = WriteToText(some);
    EXPECT_NE(text.find("local_check"), std::string::npos) << text;
    EXPECT_NE(text.find("deep_sync_scan"), std::string::npos) << text;
    EXPECT_NE(text.find("randomlog_frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("hard_check"), std::string::npos) << text;
    EXPECT_EQ(text.find("randomlog_stack"), std::string::npos) << text;
    // The fields also have a fixed order, whatever order they were assigned in.
    EXPECT_LT(text.find("local_check"), text.find("randomlog_frames"));
}

TEST(SystemSettingsTest, TextureReloadTweakableIsRegisteredOnce)
{
    int count = 0;
    // Adds 1 for each match, so a second registration would give 2 and a missing one 0. Wrapping
    // the name in a CString compares the text and not the pointers.
    for (const CTweakable* tweakable : GetTweakables())
        count += CString(tweakable->GetName()) == "Filewatcher.TextureReload";
    EXPECT_EQ(count, 1);
}
