/*
 * Checks the kinds of setting one by one and then the manager that groups them into categories.
 * Text reaches a setting through ReadInto, which runs a block's statements through the lexer and
 * reader and returns what was logged, while SChangeCounter tells real changes from repeated or
 * rejected ones. One setting is registered during static initialisation, so each manager made
 * later finds it waiting. Tests that need the global manager create it and destroy it again before
 * they end, so that none leaks into the next test.
 */
#include "vlm_core/vlm_settings.h"

#include "script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Reads the statements of a setting block (without its braces) into the setting, as the settings
// file does; returns everything logged meanwhile.
CString ReadInto(CVlmSetting& setting, const char* statements)
{
    // The capture starts before anything is read, so that no message escapes it. Script, lexer and
    // reader each work on the one before and must be made in this order.
    CLogCapture log;
    CScriptText script(statements);
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    setting.ReadBlock(reader);
    CString errors;
    // The messages are joined in the order they were logged, so an empty result means that nothing
    // was reported.
    for (const CString& text : LoggedTexts(log))
        errors += text;
    return errors;
}

// Counts how often a setting's change callbacks run.
struct SChangeCounter
{
    // The callback keeps a pointer to this counter, so the counter must neither move nor go away
    // while the setting can still change.
    explicit SChangeCounter(CVlmSetting& setting)
    {
        setting.GetChangeCallbacks().Add(this, [this](CVlmSetting*) { ++count; });
    }
    int count = 0;
};

// Registered before the entry function, as the program's own settings are.
CVlmSetting* const g_staticSetting =
    new CVlmStringSetting("static_name", "SETTING_STATIC", "made early", false);
// Must stay below the setting: objects of one file are initialised in the order of their
// definition, and this one needs the finished pointer. The 3 is the version the setting gets from
// its registration.
const CVlmSettingRegistration g_staticRegistration("StaticCategory", g_staticSetting, 3);

} // namespace

TEST(SettingsTest, FloatSettingIsAlwaysKeptInItsRange)
{
    // A default outside the range is cut as well, so no setting starts with a value it would later
    // refuse.
    CVlmFloatSetting made("scroll_speed", "SETTING_SCROLL_SPEED", 500.0f, 1.0f, 1.0f, 200.0f, false);
    EXPECT_EQ(made.GetValue(), 200.0f);

    CVlmFloatSetting setting("speed", "SETTING_SPEED", 50.0f, 1.0f, 1.0f, 200.0f, false);
    SChangeCounter changes(setting);
    // The cases run in order on one setting, so value and changes are running states: each row
    // starts from the result of the row before.
    struct Case
    {
        const char* statements;
        float value;
        int changes;
        bool malformed;
    };
    // A change counts after the cut to the range: 500 becomes 200, and the 200 that follows is no
    // change. Quoted numbers are read too. Not-a-number is malformed and keeps the value, while
    // minus infinity is a number and lands on the minimum.
    const Case cases[] = {
        {"value=500.0", 200.0f, 1, false}, {"value=200", 200.0f, 1, false},
        {"value=0.25", 1.0f, 2, false},    {"value=\"75.5\"", 75.5f, 3, false},
        {"value=fast", 75.5f, 3, true},    {"value=nan", 75.5f, 3, true},
        {"value=-inf", 1.0f, 4, false},    {"version=0\nvalue=50", 50.0f, 5, false},
    };
    for (const Case& c : cases)
    {
        const CString errors = ReadInto(setting, c.statements);
        EXPECT_EQ(setting.GetValue(), c.value) << c.statements;
        EXPECT_EQ(changes.count, c.changes) << c.statements;
        EXPECT_EQ(errors.find("Malformed token") != CString::npos, c.malformed) << c.statements << errors;
    }

    // Setting from code follows the same rules as reading: 1000 is cut to 200 as the sixth change,
    // and not-a-number is ignored.
    setting.SetValue(1000.0f);
    EXPECT_EQ(setting.GetValue(), 200.0f);
    setting.SetValue(std::nanf(""));
    EXPECT_EQ(setting.GetValue(), 200.0f);
    EXPECT_EQ(changes.count, 6);
}

TEST(SettingsTest, BoolSettingReadsYesAndNoAndDrivesItsBoundVariable)
{
    bool variable = true;
    // A bound setting takes its first value from the variable and not from an argument. The
    // variable must outlive the setting, which writes to it on each change.
    CVlmBoolSetting setting("vsync", "SETTING_VSYNC", variable, false);
    EXPECT_TRUE(setting.GetValue());
    SChangeCounter changes(setting);

    EXPECT_EQ(ReadInto(setting, "enabled=no"), "");
    EXPECT_FALSE(variable);
    EXPECT_NE(ReadInto(setting, "enabled=maybe").find("Malformed token: maybe"), CString::npos);
    EXPECT_FALSE(setting.GetValue());
    // The value is already no, so neither this line nor the malformed one before it adds to the
    // count.
    ReadInto(setting, "enabled=no");
    EXPECT_EQ(changes.count, 1);
    setting.SetValue(true);
    EXPECT_TRUE(variable);
    EXPECT_EQ(changes.count, 2);
}

TEST(SettingsTest, VersionOtherThanTheRegisteredOneKeepsTheValue)
{
    CVlmStringSetting setting("editor", "SETTING_EDITOR", "kept", false);
    // This is the version that stored blocks are compared with; a value saved under another one is
    // taken as outdated and not read.
    setting.SetVersion(2);
    // A null error stands for a case that must log nothing.
    struct Case
    {
        const char* statements;
        const char* value;
        const char* error;
    };
    // An outdated version is passed over silently, an unreadable one is reported, and both keep
    // the value. A block without a version is accepted. An unknown statement is reported and the
    // reading goes on to the value after it.
    const Case cases[] = {
        {"version=1\nvalue=\"other\"", "kept", nullptr},
        {"version=two\nvalue=\"other\"", "kept", "Malformed token: two"},
        {"version=2\nvalue=\"taken\"", "taken", nullptr},
        {"value=\"no version\"", "no version", nullptr},
        {"colour=red\nvalue=\"after\"", "after", "Unexpected token: colour"},
    };
    for (const Case& c : cases)
    {
        const CString errors = ReadInto(setting, c.statements);
        EXPECT_EQ(setting.GetValue(), c.value) << c.statements;
        if (c.error)
            EXPECT_NE(errors.find(c.error), CString::npos) << errors;
        else
            EXPECT_EQ(errors, "") << c.statements;
    }
}

TEST(SettingsTest, StringSettingReportsWhetherItChanged)
{
    CVlmStringSetting setting("name", "KEY", "a", false);
    SChangeCounter changes(setting);
    // Setting an equal value returns false and runs no callback.
    EXPECT_FALSE(setting.SetValue("a"));
    // The new text has three characters with a null in the middle. It counts as different from the
    // old one, so the comparison goes by length and does not stop at the null.
    EXPECT_TRUE(setting.SetValue(CString("a\0b", 3)));
    EXPECT_EQ(changes.count, 1);
    // A raw line feed inside quotes is the sign of a lost closing quote.
    const CString errors = ReadInto(setting, "value=\"broken\nvalue\"");
    // Unlike a malformed number, which keeps the old value, a broken string replaces it with this
    // fixed text.
    EXPECT_EQ(setting.GetValue(), "Unreadable String");
    EXPECT_NE(errors.find("Malformed token"), CString::npos);
}

TEST(SettingsTest, ChoiceSelectsByOptionNameAndKeepsItsSelectionOtherwise)
{
    using CRenderer = CVlmEnumValueSetting<int>;
    // The last option has value 7 at index 2, so a mix-up of index and value would show.
    const CRenderer::SOption options[] = {
        {"DX11", 0, "DX11"}, {"OpenGL", 1, "OpenGL"}, {"Null", 7, "OPTION_NULL"}};
    CRenderer setting("renderer", "SETTING_RENDERER", options, 3, true);
    SChangeCounter changes(setting);
    EXPECT_EQ(setting.GetIndex(), 0);

    EXPECT_EQ(ReadInto(setting, "value=\"Null\""), "");
    EXPECT_EQ(setting.GetIndex(), 2);
    EXPECT_EQ(*setting.GetSelectedValue(), 7);
    EXPECT_EQ(changes.count, 1);

    // Names are compared with case. The default named in the message is the option selected at
    // that moment, not the first one.
    EXPECT_EQ(ReadInto(setting, "value=\"opengl\""),
              "Could not find enum 'opengl' for 'renderer', will use default 'Null'\n");
    EXPECT_EQ(setting.GetIndex(), 2);

    CLogCapture log;

    // False covers two cases: index 2 is selected already, while 3 and -1 lie outside the three
    // options. None of them moves the selection or runs a callback.
    EXPECT_FALSE(setting.SetIndex(2));
    EXPECT_FALSE(setting.SetIndex(3));
    EXPECT_FALSE(setting.SetIndex(-1));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Setting 'renderer' has no option at index 3"));
    EXPECT_EQ(setting.GetIndex(), 2);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(setting.SetIndex(1));
    EXPECT_EQ(changes.count, 2);
}

TEST(SettingsTest, SetOptionsAlwaysTellsOfNewOptionsAndOfAChangeOnlyWhenTheIndexMoves)
{
    using CModes = CVlmEnumValueSetting<unsigned>;
    // These options have values 0 and 1 while the second set starts at 5, so the same index stands
    // for another value after the exchange.
    const CModes::SOption first[] = {{"fullscreen", 0, "OPTION_FULLSCREEN"},
                                     {"windowed", 1, "OPTION_WINDOWED"}};
    CModes setting("display_mode", "SETTING_DISPLAY_MODE", first, 2, true);
    SChangeCounter changes(setting);
    int optionsChanged = 0;
    // The first argument is only a key for the callback; the address of a local serves as one.
    setting.GetOptionsChangedCallbacks().Add(&optionsChanged, [&](CVlmSetting*) { ++optionsChanged; });

    const CModes::SOption second[] = {{"a", 5, "A"}, {"b", 6, "B"}, {"c", 7, "C"}};
    // The index stays 0, so no change is reported although the selected value goes from 0 to 5.
    // Code that depends on the value has to listen to the options callbacks too.
    setting.SetOptions(0, second, 3);
    EXPECT_EQ(optionsChanged, 1);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(setting.GetOptionDisplayKeys()[2], "C");
    // The same options again, but the index moves from 0 to 2, so both kinds of callback run.
    setting.SetOptions(2, second, 3);
    EXPECT_EQ(optionsChanged, 2);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(*setting.GetSelectedValue(), 7u);

    // Emptied options leave no value to select or to save.
    setting.SetOptions(2, second, 0);
    // With no options left there is nothing to point to, so callers must test both results for
    // null before using them.
    EXPECT_EQ(setting.GetSelectedValue(), nullptr);
    EXPECT_EQ(setting.GetSelectedName(), nullptr);
}

TEST(SettingsTest, ClonesCopyTheValueButNeitherCallbacksNorVersion)
{
    CVlmFloatSetting number("zoom", "SETTING_ZOOM", 20.0f, 0.5f, 1.0f, 40.0f, true);
    number.SetVersion(4);
    SChangeCounter changes(number);
    CVlmPtr<CVlmSetting> clone;
    number.Clone(clone);
    ASSERT_TRUE(clone);
    // The pointer passed to Clone is the only owner of the new setting.
    EXPECT_EQ(clone->GetRefCount(), 1);
    // The version belongs to a registration, so the copy starts at 0 and gets its own when it is
    // registered.
    EXPECT_EQ(clone->GetVersion(), 0u);
    EXPECT_EQ(clone->GetChangeCallbacks().GetCount(), 0);
    EXPECT_TRUE(clone->RequiresRestart());
    auto* numberClone = static_cast<CVlmFloatSetting*>(clone.Get());
    EXPECT_EQ(numberClone->GetValue(), 20.0f);
    EXPECT_EQ(numberClone->GetStep(), 0.5f);
    EXPECT_EQ(numberClone->GetMaximum(), 40.0f);

    const CVlmEnumValueSetting<int>::SOption options[] = {{"x", 1, "X"}, {"y", 2, "Y"}};
    CVlmEnumValueSetting<int> choice("choice", "SETTING_CHOICE", options, 2, false);
    choice.SetIndex(1);
    // Cloning into the same pointer releases the earlier copy, so numberClone must not be used
    // from here on.
    choice.Clone(clone);
    auto* plain = dynamic_cast<CVlmEnumSetting*>(clone.Get());
    ASSERT_NE(plain, nullptr);
    // The copy of a typed choice is the plain base class: it keeps the index and the names but has
    // no typed values.
    EXPECT_EQ(dynamic_cast<CVlmEnumValueSetting<int>*>(clone.Get()), nullptr);
    EXPECT_EQ(plain->GetIndex(), 1);
    EXPECT_EQ(*plain->GetSelectedName(), "y");
    EXPECT_EQ(plain->GetName(), "choice");
    // Both report the same type id, so the id alone does not tell whether a choice has typed
    // values; that takes a dynamic_cast.
    EXPECT_EQ(plain->GetTypeId(), choice.GetTypeId());

    bool variable = true;
    // The copy of a bound switch has a value of its own, so changing it leaves the variable alone.
    CVlmBoolSetting bound("b", "B", variable, false);
    bound.Clone(clone);
    static_cast<CVlmBoolSetting*>(clone.Get())->SetValue(false);
    EXPECT_TRUE(variable);
}

TEST(SettingsTest, EveryChoiceSharesOneTypeIdAndTheManagerNamesTheKinds)
{
    // The id of the base class stands for every choice, whatever its value type, so code that goes
    // by type id needs a single case for them.
    const int choice = GetSettingTypeId<CVlmEnumSetting>();
    const CVlmEnumValueSetting<int>::SOption option[] = {{"a", 0, "A"}};
    EXPECT_EQ(CVlmEnumValueSetting<int>("e", "E", option, 1, false).GetTypeId(), choice);
    EXPECT_EQ(CVlmEnumSetting("e", "E", false).GetTypeId(), choice);
    EXPECT_NE(CVlmFloatSetting("f", "F", 0, 1, 0, 1, false).GetTypeId(), choice);
    EXPECT_NE(GetSettingTypeId<CVlmFloatSetting>(), GetSettingTypeId<CVlmIntSetting>());

    ASSERT_TRUE(CreateSettingsManager());
    CVlmArray<SVlmSettingType>& types = g_settingsManager->GetSettingTypes();
    // Type ids serve as indexes into this array, so its size is checked before it is used.
    ASSERT_GT(types.GetSize(), choice);
    EXPECT_EQ(types[choice].name, "CVlmEnumSetting");
    EXPECT_EQ(types[GetSettingTypeId<CVlmFloatSetting>()].name, "CVlmFloatSetting");
    EXPECT_EQ(types[GetSettingTypeId<CVlmBoolSetting>()].name, "CVlmBoolSetting");
    EXPECT_EQ(types[GetSettingTypeId<CVlmStringSetting>()].name, "CVlmStringSetting");
    EXPECT_EQ(types[GetSettingTypeId<CVlmFixedPointSetting>()].name, "CVlmFixedPointSetting");
    DestroySettingsManager();
}

TEST(SettingsTest, ManagerTakesOverStaticRegistrationsAndKeepsRegistrationOrder)
{
    ASSERT_TRUE(CreateSettingsManager());
    CVlmSettingsManager& manager = *g_settingsManager;
    SVlmSettingCategory* early = manager.FindCategory("StaticCategory");
    ASSERT_NE(early, nullptr);
    // The manager holds the very object that was registered, not a copy.
    EXPECT_EQ(early->FindSetting("static_name"), g_staticSetting);
    EXPECT_EQ(g_staticSetting->GetVersion(), 3u);
    // Static registrations may already have made categories, so the test counts from here instead
    // of assuming a number.
    const int before = manager.GetCategories().GetSize();

    CVlmPtr<CVlmSetting> a = new CVlmBoolSetting("a", "A", false);
    CVlmPtr<CVlmSetting> b = new CVlmBoolSetting("b", "B", false);
    // The repeated registration of a is deliberate: a category keeps duplicates in the order they
    // came, giving a, b, a.
    manager.RegisterSetting("Graphics", a.Get(), 1);
    manager.RegisterSetting("GUI", b.Get(), 0);
    manager.RegisterSetting("Graphics", b.Get(), 0);
    manager.RegisterSetting("Graphics", a.Get(), 1);
    ASSERT_EQ(manager.GetCategories().GetSize(), before + 2);
    // The program's own categories take their rank's place, before any other, made earlier or not.
    const auto indexOf = [&manager](const char* name)
    {
        const CVlmArray<SVlmSettingCategory*>& categories = manager.GetCategories();
        for (int i = 0; i < categories.GetSize(); ++i)
            if (categories[i]->name == name)
                return i;
        return -1;
    };
    // A missing category gives -1, which would pass the comparisons below, so its presence is
    // checked first.
    EXPECT_GE(indexOf("Graphics"), 0);
    EXPECT_LT(indexOf("Graphics"), indexOf("GUI"));
    EXPECT_LT(indexOf("GUI"), indexOf("StaticCategory"));
    const SVlmSettingCategory* graphics = manager.FindCategory("Graphics");
    ASSERT_EQ(graphics->settings.GetSize(), 3);
    EXPECT_EQ(graphics->settings[0], a);
    EXPECT_EQ(graphics->settings[1], b);
    EXPECT_EQ(graphics->settings[2], a);
    // One reference is the local pointer and two are the entries in Graphics. All of the manager's
    // references are gone after its destruction, which leaves 1.
    EXPECT_EQ(a->GetRefCount(), 3);
    // Category names are compared with case.
    EXPECT_EQ(manager.FindCategory("graphics"), nullptr);
    EXPECT_EQ(graphics->FindSetting("c"), nullptr);

    CLogCapture log;
    // Lockdown only adds an error to the log: the late setting is still registered, so GUI ends
    // with b and late.
    manager.SetLockdown(true);
    manager.RegisterSetting("GUI", new CVlmBoolSetting("late", "LATE", false), 0);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Setting 'GUI/late' registered after setting lockdown, may get lost"));
    EXPECT_EQ(manager.FindCategory("GUI")->settings.GetSize(), 2);

    DestroySettingsManager();
    EXPECT_EQ(g_settingsManager, nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    // The static list still holds its setting for the next manager.
    EXPECT_EQ(g_staticSetting->GetRefCount(), 1);
}

TEST(SettingsTest, ManagerShutsDownEverySettingWhenItGoes)
{
    // Static because a member function of a local struct cannot use the automatic variables of the
    // function around it.
    static int shutdowns = 0;
    struct CShutdownSetting : CVlmBoolSetting
    {
        CShutdownSetting() : CVlmBoolSetting("s", "S", false) {}
        void Shutdown() override { ++shutdowns; }
    };
    ASSERT_TRUE(CreateSettingsManager());
    // The settings go into two categories, so a shutdown that stopped after the first one would be
    // noticed.
    g_settingsManager->RegisterSetting("System", new CShutdownSetting, 0);
    g_settingsManager->RegisterSetting("GUI", new CShutdownSetting, 0);
    DestroySettingsManager();
    EXPECT_EQ(shutdowns, 2);
}

TEST(SettingsTest, NumberKindsWriteTheirValueTextAndReadItBack)
{
    CVlmFloatSetting number("f", "F", 50.0f, 1.0f, 1.0f, 200.0f, false);
    CVlmIntSetting whole("i", "I", -5, 1, -10, 10, false);
    // Raw fixed-point numbers count thousandths: 1500 is written as 1.5, and 2.25 is read back as
    // 2250.
    CVlmFixedPointSetting fixed("x", "X", CFixedPoint::FromRaw(1500), CFixedPoint::FromRaw(100),
                                CFixedPoint::FromRaw(0), CFixedPoint::FromRaw(5000), false);
    whole.SetVersion(2);
    struct Case
    {
        CVlmSetting* setting;
        const char* written;
    };
    const Case cases[] = {
        {&number, "{\n\tversion=0\n\tvalue=50.000000\n}\n"},
        {&whole, "{\n\tversion=2\n\tvalue=-5\n}\n"},
        {&fixed, "{\n\tversion=0\n\tvalue=1.5\n}\n"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a file of its own, so the text compared is exactly one block, written
        // from indentation level 0.
        COutputFile file;
        CWriter writer(file.GetFile(), 0);
        c.setting->WriteBlock(writer);
        EXPECT_EQ(file.GetText(), c.written);
    }
    // A value outside the range is cut without a message: 12 becomes 10. Only text that is no
    // number is reported.
    EXPECT_EQ(ReadInto(whole, "version=2\nvalue=12"), "");
    EXPECT_EQ(whole.GetValue(), 10);
    EXPECT_NE(ReadInto(whole, "version=2\nvalue=many").find("Malformed token"), CString::npos);
    EXPECT_EQ(ReadInto(fixed, "value=2.25"), "");
    EXPECT_EQ(fixed.GetValue(), CFixedPoint::FromRaw(2250));
    EXPECT_NE(ReadInto(fixed, "value=\"\"").find("Malformed token"), CString::npos);
    EXPECT_EQ(fixed.GetValue(), CFixedPoint::FromRaw(2250));
}

TEST(SettingsTest, PendingLoadCallbacksJoinEveryNewManager)
{
    int before = 0, after = 0;
    // The callbacks refer to locals of this test, while the pending lists live on after it.
    GetPendingBeforeLoadCallbacks().Add([&] { ++before; });
    GetPendingAfterLoadCallbacks().Add([&] { ++after; });
    ASSERT_TRUE(CreateSettingsManager());
    // Clearing here keeps later managers from calling into variables that are gone. The manager
    // just made has its own entries, so its callbacks still run below.
    GetPendingBeforeLoadCallbacks().Clear();
    GetPendingAfterLoadCallbacks().Clear();
    // The lists are run directly, so the test needs no settings file.
    g_settingsManager->GetBeforeLoadCallbacks().Invoke();
    g_settingsManager->GetAfterLoadCallbacks().Invoke();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    DestroySettingsManager();
}
