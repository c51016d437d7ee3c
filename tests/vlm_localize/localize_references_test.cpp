/*
 * Checks how a text with $...$ references becomes its final string. The first tests hand arguments
 * straight to the expansion, the scaling functions, the tag helpers and FormatLocalizedValue,
 * without creating a localisation state; the later ones build a language with MakeLanguage and go
 * through Localize. A reference that no argument answers is taken as a key, and an unknown key
 * leaves its name in the text. The last tests drive nesting and length to their limits, where the
 * output stops or is cut instead of running past the buffer.
 */
#include "vlm_localize/localize.h"

#include "tests/vlm_localize/localization_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// An argument of any kind: numbers from value (raw thousandths or raw 1/32768 for the fixed-point
// kinds), texts from text.
SLocalizeArgument Arg(ELocalizeArgumentType type, const char* name, double value, const char* text = nullptr)
{
    SLocalizeArgument argument;
    argument.type = type;
    argument.name = name;
    switch (type)
    {
    case LOCALIZE_ARGUMENT_STRING:
        // Named by its name text rather than a pointer.
        argument.name = nullptr;
        argument.nameText = name;
        argument.text = text;
        break;
    case LOCALIZE_ARGUMENT_CHARS:
        argument.scalar.chars = text;
        break;
    case LOCALIZE_ARGUMENT_FLOAT:
        argument.scalar.floatValue = static_cast<float>(value);
        break;
    case LOCALIZE_ARGUMENT_DOUBLE:
        argument.scalar.doubleValue = value;
        break;
    case LOCALIZE_ARGUMENT_INT:
        argument.scalar.intValue = static_cast<int32_t>(value);
        break;
    case LOCALIZE_ARGUMENT_UINT:
        argument.scalar.uintValue = static_cast<uint32_t>(value);
        break;
    case LOCALIZE_ARGUMENT_FIXED:
        argument.fixedValue = CFixedPoint::FromRaw(static_cast<int32_t>(value));
        break;
    case LOCALIZE_ARGUMENT_FIXED64:
        argument.longFixedValue = CFixedPoint64::FromRaw(static_cast<long long>(value));
        break;
    default:
        break;
    }
    return argument;
}

SLocalizeArgument Int(const char* name, int32_t value)
{
    return Arg(LOCALIZE_ARGUMENT_INT, name, value);
}

SLocalizeArgument Text(const char* name, const char* text)
{
    return Arg(LOCALIZE_ARGUMENT_STRING, name, 0, text);
}

// Runs with a single argument, so another name in the text is treated as a key and, when unknown,
// comes out as the bare name.
CString Expand(const char* text, const SLocalizeArgument& argument)
{
    return ExpandLocalizationReferences(text, &argument, 1, 0);
}

std::string Tagged(const std::string& tag, const std::string& text)
{
    return "\x15" + tag + " " + text + "\x15!";
}
} // namespace

TEST(LocalizeValueFormat, FlagsShapeEachKindOfValue)
{
    struct Case
    {
        const char* text;
        SLocalizeArgument argument;
        std::string expected;
    };
    // Fixed-point arguments are raw counts: 1500 thousandths are 1.5, and 32768 + 16384 = 49152
    // parts of 1/32768 are also 1.5. The flags + and - pick a colour tag by sign, = writes a plus
    // sign, and _ empties a zero but leaves a colour tag around it.
    const Case cases[] = {
        // Scaling by thousands, cut rather than rounded.
        {"$N|*1$", Int("N", 1500), "1.5k"},
        {"$N|*0$", Int("N", 1500), "1k"},
        {"$N$", Int("N", 1500), "1500"},
        {"$N|*$", Int("N", 1234567), "1.23M"},
        {"$N|*1$", Int("N", 1050000), "1.0M"},
        {"$N|*$", Int("N", 999), "999"},
        {"$N|*1$", Int("N", -1500), "-1.5k"},
        {"$N|*2$", Arg(LOCALIZE_ARGUMENT_UINT, "N", 4294967295u), "4.29G"},
        {"$N$", Arg(LOCALIZE_ARGUMENT_UINT, "N", 4294967295u), "4294967295"},
        {"$N|*1$", Arg(LOCALIZE_ARGUMENT_FIXED, "N", 1500), "1.5"},
        {"$N|*1$", Arg(LOCALIZE_ARGUMENT_FIXED, "N", 1500000), "1.5k"},
        {"$N|*1$", Arg(LOCALIZE_ARGUMENT_FIXED64, "N", 1500LL * 32768), "1.5k"},
        {"$N|*1$", Arg(LOCALIZE_ARGUMENT_FIXED64, "N", 32768 + 16384), "1.5"},
        // Percentages, decimals and trimming.
        {"$N|%$", Arg(LOCALIZE_ARGUMENT_FLOAT, "N", 0.256f), "25.60%"},
        {"$N|%1$", Arg(LOCALIZE_ARGUMENT_FLOAT, "N", 0.256f), "25.6%"},
        {"$N|%/$", Arg(LOCALIZE_ARGUMENT_FLOAT, "N", 0.256f), "0.26%"},
        {"$N|^$", Arg(LOCALIZE_ARGUMENT_DOUBLE, "N", 2.5), "2.5"},
        {"$N|3$", Arg(LOCALIZE_ARGUMENT_DOUBLE, "N", 2.5), "2.500"},
        {"$N|05$", Arg(LOCALIZE_ARGUMENT_DOUBLE, "N", 2.5), "2.50000"},
        {"$N|%$", Arg(LOCALIZE_ARGUMENT_FIXED, "N", 256), "25.60%"},
        {"$N|^$", Arg(LOCALIZE_ARGUMENT_FIXED, "N", 2250), "2.25"},
        {"$N|%$", Arg(LOCALIZE_ARGUMENT_FIXED64, "N", 8192), "25.00%"},
        {"$N|%$", Int("N", 25), "25%"},
        // Sign colours, plus sign and hidden zeros.
        {"$N|+$", Int("N", 5), Tagged("positive_value", "5")},
        {"$N|-$", Int("N", 5), Tagged("negative_value", "5")},
        {"$N|+$", Int("N", -5), Tagged("negative_value", "-5")},
        {"$N|+$", Int("N", 0), Tagged("zero_value", "0")},
        {"$N|-+$", Int("N", 5), Tagged("positive_value", "5")},
        {"$N|_$", Int("N", 0), ""},
        {"$N|_$", Arg(LOCALIZE_ARGUMENT_UINT, "N", 0), ""},
        {"$N|_G$", Int("N", 0), "\x15G \x15!"},
        {"$N|=$", Int("N", 5), "+5"},
        {"$N|=$", Int("N", -5), "-5"},
        {"$N|=+%$", Arg(LOCALIZE_ARGUMENT_DOUBLE, "N", 0.5), Tagged("positive_value", "+50.00%")},
        // Texts: case of the first character, colour letters; number flags do not apply.
        {"$W|U$", Text("W", "word"), "Word"},
        {"$W|lU$", Text("W", "word"), "Word"},
        {"$W|l$", Arg(LOCALIZE_ARGUMENT_CHARS, "W", 0, "Word"), "word"},
        {"$W|U$", Text("W", "\xC3\xA9lan"), "\xC3\x89lan"},
        {"$W|U$", Text("W", ""), ""},
        {"$W|U$", Arg(LOCALIZE_ARGUMENT_CHARS, "W", 0, nullptr), ""},
        {"$W|G$", Text("W", "value"), Tagged("G", "value")},
        {"$W|%=+*$", Text("W", "as is"), "as is"},
        {"$N|G$", Int("N", 7), Tagged("G", "7")},
        // Surrounding text stays.
        {"You have $N$ new $W$.", Int("N", 3), "You have 3 new W."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text, c.argument), c.expected) << c.text;
}

TEST(LocalizeValueFormat, ArgumentsAreFoundByExactNameSkippingEmptyRecords)
{
    // The record for NN comes before the one for N, so a match on the first letter alone would
    // give the wrong number. The result 1 2 +1 also shows that the record without a kind was
    // passed over.
    SLocalizeArgument arguments[3];
    arguments[0].name = "N"; // kind 0: skipped although the name matches
    arguments[1] = Int("NN", 2);
    arguments[2] = Int("N", 1);
    EXPECT_EQ(ExpandLocalizationReferences("$N$ $NN$ $N|=$", arguments, 3, 0), "1 2 +1");
    EXPECT_EQ(ExpandLocalizationReferences("$N$", nullptr, 0, 0), "N");
}

TEST(LocalizeValueFormat, ScalingStaysInItsSuffixTableAndTakesExtremeValues)
{
    // With only two suffixes, scaling must stop at k however large the number is, and with a count
    // of 0 it must not scale at all.
    const char* const suffixes[] = {"", "k"};
    struct Case
    {
        std::string got;
        const char* expected;
    };
    // The calls below share this buffer, and text copies each result into a string before the next
    // call overwrites it. Elements of a braced list are evaluated in order, so the results cannot
    // mix.
    char buffer[kLocalizeNumberBufferSize];
    const auto text = [&buffer](char* end)
    {
        EXPECT_EQ(*end, '\0');
        return std::string(buffer, end);
    };
    // Raw INT_MIN is -2147483.648, cut to -2.14M. Raw -999999 is -999.999, which stays below a
    // thousand and is cut to -999.99 instead of being rounded to 1000. Raw LLONG_MIN divided by
    // 32768 is -281474976710656, which still ends in G, hence -281474.97G. Asking for nine
    // decimals of 1000 gives only the three digits that lie below the k.
    const Case cases[] = {
        {text(ScaleInt(buffer, INT_MIN, 2)), "-2.14G"},
        {text(ScaleInt(buffer, INT_MAX, 4)), "2.1474G"},
        {text(ScaleSigned(buffer, LLONG_MIN, suffixes, 2, 1)), "-9223372036854775.8k"},
        {text(ScaleUnsigned(buffer, 1234567, suffixes, 2, 2)), "1234.56k"},
        {text(ScaleUnsigned(buffer, 1234567, suffixes, 0, 2)), "1234567"},
        {text(ScaleFixed(buffer, CFixedPoint::FromRaw(INT_MIN), 2)), "-2.14M"},
        {text(ScaleFixed(buffer, CFixedPoint::FromRaw(-999999), 2)), "-999.99"},
        {text(ScaleFixed64(buffer, CFixedPoint64::FromRaw(LLONG_MIN), 2)), "-281474.97G"},
        {text(ScaleFixed64(buffer, CFixedPoint64::FromRaw(LLONG_MAX), 0)), "281474G"},
        {text(ScaleInt(buffer, 1000, 9)), "1.000k"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(LocalizeValueFormat, TagHelpersWrapTheirText)
{
    EXPECT_EQ(FormatTextBold("bold"), Tagged("BOLD", "bold"));
    EXPECT_EQ(FormatTextItalic("it"), Tagged("ITALIC", "it"));
    EXPECT_EQ(FormatTextColor(1.0f, 0.5f, 0.25f, 0.125f, "c"), Tagged("COLOR:{1,0.5,0.25,0.125}", "c"));
}

TEST(LocalizeValueFormat, AValueIsCutToItsDestination)
{
    CLogCapture log;
    const std::string longText(100, 'x');
    const SLocalizeArgument argument = Text("T", longText.c_str());
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    const char reference[] = "$T|G$";
    bool handled = false;
    // The end of the reference is its closing $ at index 4, and the destination is the first 8 of
    // the 16 bytes. The tag start takes 3 of them and five x fill the rest, so the closing tag is
    // lost as well.
    char* end = FormatLocalizedValue(buffer, buffer + 8, reference, reference + 4, &argument, 1, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(end, buffer + 8);
    EXPECT_EQ(std::string(buffer, 8), "\x15G xxxxx");
    EXPECT_EQ(std::string(buffer + 8, 8), "########") << "nothing is written past the destination";
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "was cut"));

    end = FormatLocalizedValue(buffer, buffer + 8, "$X$", "$X$" + 2, &argument, 1, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(end, buffer);
}

TEST_F(LocalizationStateTest, ReferencesExpandKeysAndKeepLiteralDollars)
{
    // $$ stands for one $, so $$$NAME$ is a literal dollar followed by a reference.
    MakeLanguage("l_english", {
                                  {"NAME", "Tollbeck"},
                                  {"GREETING", "Hello $NAME$!"},
                                  {"NESTED", "[$GREETING$]"},
                                  {"MISSING", "see $NO_SUCH_KEY$"},
                                  {"PRICE", "$$5 and $$$NAME$"},
                                  {"UNMATCHED", "costs $5"},
                                  {"WITH_ARG", "$COUNT$ of $COUNT|x$"},
                              });
    EXPECT_EQ(Localize("GREETING", nullptr, 0, 0), "Hello Tollbeck!");
    EXPECT_EQ(Localize("NESTED", nullptr, 0, 0), "[Hello Tollbeck!]");
    EXPECT_EQ(Localize("MISSING", nullptr, 0, 0), "see NO_SUCH_KEY");
    EXPECT_EQ(Localize("PRICE", nullptr, 0, 0), "$5 and $Tollbeck");

    CLogCapture log;
    EXPECT_EQ(Localize("UNMATCHED", nullptr, 0, 0), "costs $5");
    EXPECT_EQ(LoggedLines(log, LOG_CHANNEL_TEXT_WARNINGS),
              std::vector<std::string>{": Unmatched \"$\" in string \"costs $5\""});

    // Arguments reach nested keys; a name with flags whose argument is missing is a key.
    const SLocalizeArgument count = Int("COUNT", 4);
    EXPECT_EQ(Localize("WITH_ARG", &count, 1, 0), "4 of \x15x 4\x15!");
    EXPECT_EQ(Localize("WITH_ARG", nullptr, 0, 0), "COUNT of COUNT|x");
}

TEST_F(LocalizationStateTest, ASelfReferenceStopsAtTheDepthLimit)
{
    MakeLanguage("l_english", {{"SELF", "word $SELF$"}});
    std::string expected;
    // Counts depth 0 as well, so the word appears kMaxLocalizeDepth + 1 times: a limit of 2 would
    // give three. The reference after the last word is replaced by the marker.
    for (int depth = 0; depth <= kMaxLocalizeDepth; ++depth)
        expected += "word ";
    expected += "MAX_RECURSIVE_DEPTH";
    EXPECT_EQ(Localize("SELF", nullptr, 0, 0), expected);
}

TEST_F(LocalizationStateTest, LongTextsAndDeepExpansionsAreCutInsideTheBuffer)
{
    const std::string huge(40 * 1024, 'v');
    // 31 KiB of text, then a reference: the value passes the limit and ends the expansion.
    const std::string nearFull = std::string(31 * 1024 + 100, 'n') + "$N$ tail";
    // Each level adds 20 KiB, so the third level passes the buffer while copying a nested text.
    const std::string twenty(20 * 1024, 't');
    // Fills all but one of the 32767 usable bytes, then adds two euro signs of three bytes each.
    // Neither fits in the byte left, so the text must end at 32766 bytes.
    std::string multiByte(kLocalizeBufferSize - 2, 'm');
    multiByte += "\xE2\x82\xAC\xE2\x82\xAC";
    // The joined strings are temporaries that live until the end of this statement, so
    // MakeLanguage must have copied the texts into the state before it returns.
    MakeLanguage("l_english", {{"HUGE", huge.c_str()},
                               {"NEAR_FULL", nearFull.c_str()},
                               {"LEVEL1", (twenty + "$LEVEL2$").c_str()},
                               {"LEVEL2", (twenty + "$HUGE$").c_str()},
                               {"MULTI_BYTE", multiByte.c_str()}});
    CLogCapture log;

    const CString cut = Localize("HUGE", nullptr, 0, 0);
    EXPECT_EQ(cut.size(), size_t(kLocalizeBufferSize - 1));
    EXPECT_EQ(cut, huge.substr(0, cut.size()));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Localized text was cut at 32767 bytes"));

    const SLocalizeArgument argument = Int("N", 12);
    // 31844 characters and the value 12 make 31846 bytes, still inside the buffer, yet expansion
    // stops there and the tail is left off.
    EXPECT_EQ(Localize("NEAR_FULL", &argument, 1, 0), nearFull.substr(0, 31 * 1024 + 100) + "12");

    const CString deep = Localize("LEVEL1", nullptr, 0, 0);
    EXPECT_EQ(deep.size(), size_t(kLocalizeBufferSize - 1));
    // 20480 bytes come from LEVEL1 and 12287 from LEVEL2, which makes 32767. The cut falls in
    // LEVEL2's own text, so $HUGE$ adds nothing.
    EXPECT_EQ(deep, (twenty + twenty).substr(0, deep.size()));

    // A cut never splits a character.
    const CString whole = Localize("MULTI_BYTE", nullptr, 0, 0);
    EXPECT_EQ(whole, multiByte.substr(0, kLocalizeBufferSize - 2));
}

// A text the GUI shows is expanded again at every update: a cut is said once per key, naming it.
TEST_F(LocalizationStateTest, ACutIsReportedOncePerKeyNamingTheKey)
{
    const std::string huge(40 * 1024, 'v');
    const std::string value(40 * 1024, 'v');
    MakeLanguage("l_english",
                 {{"HUGE", huge.c_str()}, {"OTHER_HUGE", huge.c_str()}, {"HUGE_VALUE", "value: $T$"}});
    const SLocalizeArgument argument = Text("T", value.c_str());
    struct Case
    {
        const char* key;
        const char* message;
    };
    // OTHER_HUGE holds the same text as HUGE but must still be reported, so past cuts are
    // remembered by key and not by text. The test before this one cuts a key HUGE too, so that
    // memory must not carry over when both run in one process.
    const Case cases[] = {{"HUGE", "Localized text was cut at 32767 bytes: key 'HUGE'"},
                          {"OTHER_HUGE", "Localized text was cut at 32767 bytes: key 'OTHER_HUGE'"},
                          {"HUGE_VALUE", "Localized value 'T' of key 'HUGE_VALUE' was cut"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        CLogCapture log;
        for (int pass = 0; pass < 3; ++pass)
            Localize(c.key, &argument, 1, 0);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.message), 1);
        const std::vector<std::string> errors = LoggedLines(log, LOG_CHANNEL_ERROR);
        EXPECT_EQ(std::set<std::string>(errors.begin(), errors.end()).size(), errors.size())
            << "a line repeated";
        for (const std::string& line : errors)
        {
            EXPECT_NE(line.find(std::string("'") + c.key + "'"), std::string::npos) << line;
            EXPECT_EQ(line.find("vvvv"), std::string::npos) << "the key names it, not its text: " << line;
        }
    }
}
