/*
 * Checks named tweakables that are bound to program variables and can be set by value, by text,
 * from the console or from launch arguments. Text is converted to the type of the variable,
 * numbers are limited to their range, and the callbacks fire if the stored value changes.
 * Registered tweakables stay in one list shared by the whole process, so the tests use their own
 * names and bind static variables. Launch arguments also fill an override table, from which a
 * tweakable registered later takes its value.
 */
#include "vlm_core/tweakable.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "log_capture.h"

namespace
{

TEST(TweakableTest, BoolTextIsFalseOnlyForThreeExactWords)
{
    // Static because the tweakable stays registered after the test and keeps pointing at this
    // variable.
    static bool value = false;
    CTweakableBool* tweakable = RegisterTweakableBool("TextTest.Bool", &value);
    struct Case
    {
        const char* text;
        bool expected;
    };
    // The words are compared exactly, with case and spaces, so "No", "FALSE" and " 0" all read as
    // true, and so does an empty text.
    const Case cases[] = {{"no", false}, {"false", false}, {"0", false}, {"No", true},  {"FALSE", true},
                          {"off", true}, {"", true},       {"1", true},  {"yes", true}, {" 0", true}};
    for (const Case& c : cases)
    {
        // Starts from the opposite value, so every row has to store something to pass.
        value = !c.expected;
        tweakable->SetFromText(c.text);
        EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(tweakable->ValueToText(true), "1");
    EXPECT_EQ(tweakable->GetValueText(), "1");
}

TEST(TweakableTest, BoolConsoleTogglesOrSetsAndAnswersItsState)
{
    static bool value = false;
    CTweakableBool* tweakable = RegisterTweakableBool("ConsoleTest.Bool", &value);
    int changes = 0;
    tweakable->GetChangeCallbacks().Add(&changes,
                                        [&](CTweakable* changed)
                                        {
                                            EXPECT_EQ(changed, tweakable);
                                            ++changes;
                                        });

    // Without arguments the command toggles, here from false to true. With arguments the first one
    // is read as text and the rest are ignored.
    SConsoleCommandResult result = tweakable->Execute({});
    EXPECT_TRUE(value);
    EXPECT_EQ(result.output, "Enabled");
    EXPECT_FALSE(result.success);
    result = tweakable->Execute({});
    EXPECT_FALSE(value);
    EXPECT_EQ(result.output, "Disabled");
    result = tweakable->Execute({"yes", "ignored"});
    EXPECT_TRUE(value);
    EXPECT_EQ(result.output, "Enabled");
    tweakable->SetValue(true); // unchanged: no callback
    // The three console calls took the value from false to true, back to false and to true again,
    // one callback each.
    EXPECT_EQ(changes, 3);
}

TEST(TweakableTest, FloatFiresOnlyOnChangeAndIsLimitedToItsRange)
{
    static float value = 1.5f;
    CTweakableNumber<float>* tweakable = RegisterTweakableFloat("RangeTest.Float", &value);
    int changes = 0;
    tweakable->GetChangeCallbacks().Add(&changes, [&](CTweakable*) { ++changes; });

    tweakable->SetValue(1.5f);
    EXPECT_EQ(changes, 0);
    // Reading stops at the first character that does not belong to the number, so "2.5abc" is 2.5.
    // A text without any number, like "junk" below, gives 0.
    tweakable->SetFromText("2.5abc");
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tweakable->Execute({}).output, "Value 2.5");
    EXPECT_EQ(tweakable->Execute({"junk"}).output, "Value 0");

    // Without a range of its own, a float tweakable spans all finite floats, so an infinity ends
    // up at the nearest end.
    tweakable->SetValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(value, std::numeric_limits<float>::max());
    tweakable->SetValue(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(value, std::numeric_limits<float>::lowest());

    changes = 0;
    tweakable->SetValue(std::nanf(""));
    tweakable->SetValue(std::nanf(""));
    // NaN is stored as it is and not moved to either end of the range.
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(changes, 2); // NaN never equals the stored value
}

TEST(TweakableTest, WholeNumbersReadSaturatedTextAndKeepTheirRange)
{
    static int whole = 0;
    static unsigned int natural = 0;
    // Built directly and not registered, which lets the test choose the range -5 to 1000 and
    // leaves the shared list alone.
    CTweakableNumber<int> signedNumber("WholeTest.Int", &whole, -5, 1000);
    CTweakableNumber<unsigned int> unsignedNumber("WholeTest.Uint", &natural);
    struct Case
    {
        const char* text;
        int whole;
        unsigned int natural;
    };
    // Fractions are cut towards zero: "-2.7" gives -2, and the unsigned number stops at 0. "1e20"
    // fits neither type, so it ends at the upper limits, 1000 and the largest unsigned value;
    // "-1e20" ends at -5 and 0. A text that is not a number gives 0.
    const Case cases[] = {
        {"7", 7, 7},      {"-2.7", -2, 0}, {"1e20", 1000, std::numeric_limits<unsigned int>::max()},
        {"-1e20", -5, 0}, {"nan", 0, 0},   {"junk", 0, 0},
    };
    for (const Case& c : cases)
    {
        signedNumber.SetFromText(c.text);
        unsignedNumber.SetFromText(c.text);
        EXPECT_EQ(whole, c.whole) << c.text;
        EXPECT_EQ(natural, c.natural) << c.text;
    }
    int changes = 0;
    signedNumber.GetChangeCallbacks().Add(&changes, [&](CTweakable*) { ++changes; });
    // The last row left the value at 0, so the first call changes it and the second does not.
    signedNumber.SetValue(3);
    signedNumber.SetValue(3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(signedNumber.GetValueText(), "3");
    EXPECT_EQ(signedNumber.As<CTweakableNumber<int>>(), &signedNumber);
    // The cast helper tells number types apart and answers null for the wrong one, even though
    // both are whole numbers.
    EXPECT_EQ(signedNumber.As<CTweakableNumber<unsigned int>>(), nullptr);
    EXPECT_EQ(unsignedNumber.As<CTweakableNumber<unsigned int>>(), &unsignedNumber);
}

TEST(TweakableTest, StringTweakableTakesTheTextAsItStands)
{
    static CString text = "a";
    CTweakableString tweakable("StringTest.Text", &text);
    int changes = 0;
    tweakable.GetChangeCallbacks().Add(&changes, [&](CTweakable*) { ++changes; });
    tweakable.SetFromText(" two words ");
    // Setting the same text again is no change, so the callback count stays at 1.
    tweakable.SetFromText(" two words ");
    EXPECT_EQ(text, " two words ");
    EXPECT_EQ(tweakable.GetValueText(), " two words ");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tweakable.As<CTweakableString>(), &tweakable);
}

TEST(TweakableTest, RegistrationRebindsTheSameKindAndAddsAnotherKind)
{
    static float first = 1.0f, second = 2.0f;
    static bool flag = false;
    CTweakableNumber<float>* number = RegisterTweakableFloat("Rebind.Value", &first);
    // Same name and same kind: the existing object comes back and now points at the second
    // variable, so its value reads 2 without any write.
    EXPECT_EQ(RegisterTweakableFloat("Rebind.Value", &second), number);
    EXPECT_EQ(number->GetValue(), 2.0f);

    // Measured here and compared as a difference, because other tests add to the same list.
    const int before = GetTweakables().GetSize();
    CTweakableBool* other = RegisterTweakableBool("Rebind.Value", &flag);
    EXPECT_NE(static_cast<CTweakable*>(other), static_cast<CTweakable*>(number));
    EXPECT_EQ(GetTweakables().GetSize(), before + 1);
    // The list now holds two entries of this name, and the search gives the first one, the float.
    EXPECT_EQ(GetTweakables()[FindTweakableIndex(GetTweakables(), "Rebind.Value")], number);
    EXPECT_EQ(FindTweakableBool("Rebind.Value", &flag), nullptr); // the first of that name is a float
    // This search respects letter case, while registering does not, as the last test shows.
    EXPECT_EQ(FindTweakableIndex(GetTweakables(), "rebind.value"), -1);
    EXPECT_EQ(number->As<CTweakableBool>(), nullptr);
    EXPECT_EQ(number->As<CTweakableNumber<float>>(), number);
}

TEST(TweakableTest, CallbackTweakableReceivesTheArguments)
{
    ConsoleArguments received;
    CTweakableCallback* tweakable = RegisterTweakableCallback(
        "CallbackTest.Call", [&](const ConsoleArguments& arguments) { received = arguments; });
    const SConsoleCommandResult result = tweakable->Execute({"a", "b"});
    EXPECT_EQ(received, (ConsoleArguments{"a", "b"}));
    EXPECT_EQ(result.output, "Called ");
    EXPECT_FALSE(result.success);
    // A callback has no value, so setting text changes nothing that could be read back.
    tweakable->SetFromText("ignored");
    EXPECT_EQ(tweakable->GetValueText(), "");

    CLogCapture log;
    CTweakableCallback* empty =
        RegisterTweakableCallback("CallbackTest.Empty", CTweakableCallback::Function());
    // A callback without a function still answers the same text; the missing function shows up
    // only in the error channel, under the tweakable's name.
    EXPECT_EQ(empty->Execute({}).output, "Called ");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "CallbackTest.Empty"));
}

TEST(TweakableTest, LaunchArgumentsSetTweakablesAndTheOverrideTable)
{
    static bool enabled = true, named = false, dir = false, crash = false;
    static float lodBias = 0.0f, scale = 1.0f;
    RegisterTweakableBool("Launch.Enabled", &enabled);
    RegisterTweakableBool("Launch.Named", &named);
    // This one and "crash" are there to catch wrong splitting. The value "/tmp/my-crash-dir"
    // contains both names after a dash, and cutting it there would set them to true.
    RegisterTweakableBool("dir", &dir);
    RegisterTweakableBool("crash", &crash);
    RegisterTweakableFloat("Launch.LodBias", &lodBias);
    RegisterTweakableFloat("Launch.Scale", &scale);

    // The first entry is the program path. A name may have one or two dashes, and "=" and the
    // value may be separate arguments, so the three entries from "--Launch.Scale" on make one
    // assignment. An argument with two "=" signs is dropped.
    const char* argv[] = {"/games/tollbeck",
                          "-Launch.Enabled=0",
                          "-launch.named",
                          "-Launch.LodBias=-1",
                          "-crashdir=/tmp/my-crash-dir",
                          "-uploadurl=http://host/up-load",
                          "--Launch.Scale",
                          "=",
                          "2.5",
                          "-Launch.Later=a=b",
                          "-Launch.Pending=7"};
    ApplyCommandLineTweakables(static_cast<int>(std::size(argv)), argv);

    EXPECT_FALSE(enabled);
    EXPECT_TRUE(named); // a name without '=' means true, matched ignoring case
    EXPECT_EQ(lodBias, -1.0f);
    EXPECT_EQ(scale, 2.5f);
    EXPECT_FALSE(dir); // dashes inside values start no new argument
    EXPECT_FALSE(crash);

    const TweakableOverrides& overrides = GetTweakableOverrides();
    // Names are kept in lower case in the table, while values stay as written. A name without a
    // value is stored as "true".
    EXPECT_EQ(overrides.at("launch.lodbias"), "-1");
    EXPECT_EQ(overrides.at("launch.named"), "true");
    EXPECT_EQ(overrides.at("crashdir"), "/tmp/my-crash-dir");
    EXPECT_EQ(overrides.count("launch.later"), 0u); // more than one '='
    EXPECT_EQ(overrides.count("dir"), 0u);

    // A tweakable registered after the launch arguments takes its value from the table.
    static float pending = 0.0f;
    // The name is spelled differently from the launch argument on purpose: the table entry
    // "launch.pending" has to be found in any letter case.
    RegisterTweakableFloat("Launch.PENDING", &pending);
    EXPECT_EQ(pending, 7.0f);
}

} // namespace

TEST(TweakableTest, RegistrationRebindsANameRegisteredInOtherLetterCase)
{
    static bool early = false, late = false;
    static float earlyNumber = 0.0f, lateNumber = 0.0f;
    CTweakableBool* flag = RegisterTweakableBool("case.rebind.FLAG", &early);
    // Built by hand to get the narrow range 0 to 1, and with new because it stays in the shared
    // list after the test.
    auto* number = new CTweakableNumber<float>("CASE.REBIND.number", &earlyNumber, 0.0f, 1.0f);
    number->Register();
    const int before = GetTweakables().GetSize();
    EXPECT_EQ(RegisterTweakableBool("Case.Rebind.Flag", &late), flag);
    EXPECT_EQ(RegisterTweakableFloat("Case.Rebind.Number", &lateNumber), number);
    EXPECT_EQ(GetTweakables().GetSize(), before);
    // The object takes over the spelling of the latest registration.
    EXPECT_EQ(flag->GetName(), "Case.Rebind.Flag");
    flag->SetValue(true);
    // 5 lies outside the old range 0 to 1. It is stored whole only because registering again
    // replaced the range along with the variable.
    number->SetValue(5.0f);
    EXPECT_TRUE(late);
    EXPECT_FALSE(early);
    EXPECT_EQ(lateNumber, 5.0f);
    EXPECT_EQ(number->GetMinimum(), std::numeric_limits<float>::lowest());
}
