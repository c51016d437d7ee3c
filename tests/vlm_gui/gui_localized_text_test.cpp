// Localised text properties: converting them out of a description, what a widget shows through its
// data passes and language changes, their failures, and the life of their callbacks.
#include "vlm_gui/text/vlm_gui_localized_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../vlm_core/gui_debug_data.h"
#include "../vlm_core/log_capture.h"
#include "gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

namespace
{

// The object behind the tests' statements; its address is the widget's data context, and GetCount
// reads it from there.
struct STestItem
{
    int32_t count = 0;
};

bool GetCount(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // Without an object the call fails instead of reading through null. The cast below it is
    // unchecked, so the function may only be registered for STestItem.
    if (!object)
        return false;
    result.Set(static_cast<const STestItem*>(object)->count);
    return true;
}

// Its argument, so that statements with arguments need room on the call stack.
bool Echo(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    // Reads the first argument without looking at how many there are; the registration below
    // states that it takes one.
    result = arguments[0];
    return true;
}

// GetCount belongs to a type and needs an object, while the echo is global and can be called from
// any text.
struct STestItemRegistrations
{
    STestItemRegistrations()
    {
        RegisterDataType<STestItem>("TestItem");
        RegisterTypeDataFunction<STestItem, int32_t>("GetCount", &GetCount, nullptr, nullptr, nullptr, 0);
        RegisterGlobalDataFunction<CString>("LocalizedTextEcho", &Echo, nullptr, nullptr, nullptr, 1);
    }
};

// An object at file scope, so that its constructor has registered the type and both functions
// before a test runs and builds its data factory.
const STestItemRegistrations g_TestItemRegistrations;

constexpr const char* kFirstLanguage = "l_english";
constexpr const char* kSecondLanguage = "l_german";

// The tests follow one path: Convert parses a property into the description, Show binds the
// description to the widget, and Pass evaluates it again. The widget reads from the item through a
// pointer, so a changed count needs no new binding.
class LocalizedTextTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        SetDataFactory(&dataFactory);
        CreateLocalizationState(true);
        // The second language leaves a bracket open in BREAKS_LATER. The same key reads well in
        // the first one, so it breaks only on a switch.
        AddLanguage(kSecondLanguage, {{"TOLLBECK_TITLE", "Absturzbericht"}, {"BREAKS_LATER", "kaputt ["}});
        AddLanguage(kFirstLanguage, {{"TOLLBECK_TITLE", "Crash Reporter"}, {"BREAKS_LATER", "still fine"}});
        SelectLanguage(kFirstLanguage);
        // Other callbacks may be registered already, so the tests compare with this count and not
        // with 0.
        callbacksBefore = LocalizationChangedCallbacks::GetInstance().GetCount();
        widget = Make("textbox");
        SetWidgetDataContext(widget, &item, nullptr, GetDataTypeId<STestItem>(), true);
    }
    void TearDown() override
    {
        // The data factory is a member of the fixture, so the global pointer to it is cleared
        // before the member goes.
        DestroyLocalizationState();
        SetDataFactory(nullptr);
    }

    static void AddLanguage(const char* name,
                            std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        // An existing table is extended rather than replaced, so a test can add entries to a
        // language that SetUp has made.
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), name);
        for (const auto& [key, text] : entries)
            AddLocalizationEntry(table, key, text, 0, -1, false);
        SortLanguageIndexes();
    }

    static void SwitchLanguage(const char* name)
    {
        // Selecting comes first, because the callbacks parse their text again during NotifyAll and
        // must find the new language by then.
        SelectLanguage(name);
        LocalizationChangedCallbacks::GetInstance().NotifyAll();
    }

    // Converts the property into the description, as reading a .gui file does.
    template <typename T>
    bool Convert(const char* name, const T& value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value.Set(value);
        // Error messages take their place from here, which is why they begin with
        // "gui/dialog.gui:7".
        property.debugData = place;
        return ConvertGuiLocalizedTextProperty(context, property, resolved, description, false);
    }

    // Binds the description's data properties to the widget and runs one data pass.
    std::string Show()
    {
        // Called once for each widget, as it adds the bindings; later updates go through Pass
        // alone.
        AddWidgetDataProperties(widget, description.dataProperties);
        return Pass();
    }

    std::string Pass()
    {
        UpdateDataProperties(widget);
        // Searched from the back, so the latest entry for the text wins over an earlier one.
        for (auto it = widget->properties.rbegin(); it != widget->properties.rend(); ++it)
            if (it->tokenId == LookupToken("text"))
                if (const CString* text = it->value.Get<CString>())
                    return *text;
        // Tells a widget that has no text property from one whose text is empty.
        return "<none>";
    }

    CVlmDataFactory dataFactory;
    // Must stay declared before the resolved description, whose initialiser copies it: members are
    // initialised in the order of their declaration.
    CVlmPtr<SVlmGuiDebugData> place = MakeDebugData("gui/dialog.gui", 7);
    SVlmGuiResolvedDesc resolved = [this]
    {
        SVlmGuiResolvedDesc desc;
        desc.debugData = place;
        return desc;
    }();
    SVlmGuiOptimizedDesc description;
    STestItem item;
    CRecordingWidget* widget = nullptr;
    int callbacksBefore = 0;
};

TEST_F(LocalizedTextTest, TextWithAStatementFollowsItsDataPassByPass)
{
    item.count = 3;
    // A text with a statement has no fixed value, so it becomes a data property and leaves the
    // plain properties empty.
    ASSERT_TRUE(Convert("text", CString("Count: [TestItem.GetCount]")));
    EXPECT_TRUE(description.properties.IsEmpty());
    ASSERT_EQ(description.dataProperties.GetSize(), 1);
    EXPECT_EQ(description.dataProperties[0].debugData.Get(), place.Get());
    EXPECT_EQ(Show(), "Count: 3");
    // Only the data changes here. The next pass has to show it without another conversion.
    item.count = 4;
    EXPECT_EQ(Pass(), "Count: 4");
}

TEST_F(LocalizedTextTest, CallStackHasRoomForTheLargestStatement)
{
    ASSERT_TRUE(
        Convert("text", CString("[LocalizedTextEcho('a')] and [LocalizedTextEcho(LocalizedTextEcho('b'))]")));
    ASSERT_EQ(description.dataProperties.GetSize(), 1);
    // The first statement makes one call, the second two, one inside the other. The depth is that
    // of the larger, 2, and not the sum of 3, so the statements share the room.
    EXPECT_EQ(description.dataProperties[0].callback->callStackDepth, 2);
    EXPECT_EQ(Show(), "a and b");
}

TEST_F(LocalizedTextTest, KeyShowsTheCurrentLanguageAndFollowsASwitch)
{
    ASSERT_TRUE(Convert("text", CString("TOLLBECK_TITLE")));
    EXPECT_EQ(Show(), "Crash Reporter");
    // The description is not converted again; the callback bound to the widget has to look its key
    // up anew.
    SwitchLanguage(kSecondLanguage);
    EXPECT_EQ(Pass(), "Absturzbericht");
}

TEST_F(LocalizedTextTest, FailedReparseKeepsTheOldText)
{
    ASSERT_TRUE(Convert("text", CString("BREAKS_LATER")));
    EXPECT_EQ(Show(), "still fine");
    CLogCapture log;
    // The open bracket makes parsing fail during the switch itself, so the error is there before
    // the next pass. The pass then still shows the text parsed last.
    SwitchLanguage(kSecondLanguage);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "failed reading property from localization string 'BREAKS_LATER'"),
              1);
    EXPECT_EQ(Pass(), "still fine");
}

TEST_F(LocalizedTextTest, BadValuesAreReportedAtTheDescriptionAndAddNothing)
{
    struct Case
    {
        const char* name;
        bool isInt;
        const char* text;
        const char* message;
    };
    // An integer where a string is needed, and a statement without its closing bracket. The second
    // message quotes the whole text.
    const Case cases[] = {
        {"text", true, nullptr, "gui/dialog.gui:7 - Missing CString property for localized text"},
        {"tooltip", false, "Count: [TestItem.GetCount",
         "gui/dialog.gui:7 - Failed parsing localized text: Count: [TestItem.GetCount"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        // The type of the argument picks the instance of Convert, so the first case really stores
        // an integer in the property.
        const bool converted = c.isInt ? Convert(c.name, int32_t(5)) : Convert(c.name, CString(c.text));
        EXPECT_FALSE(converted) << c.message;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.message), 1) << c.message;
        EXPECT_TRUE(description.dataProperties.IsEmpty()) << c.message;
        EXPECT_TRUE(description.properties.IsEmpty()) << c.message;
    }
    // The failed conversions must not leave a callback registered for language changes either.
    EXPECT_EQ(LocalizationChangedCallbacks::GetInstance().GetCount(), callbacksBefore);
}

TEST_F(LocalizedTextTest, EmptyTextAddsNothing)
{
    // An empty text counts as success, though there is nothing to bind or store.
    EXPECT_TRUE(Convert("text", CString()));
    EXPECT_TRUE(description.dataProperties.IsEmpty());
    EXPECT_TRUE(description.properties.IsEmpty());
}

TEST_F(LocalizedTextTest, DefaultFormatKeepsItsFirstPieceAsAPlainStringOnce)
{
    // The text splits at the brackets into "%d items ", the statement and " left". Only the first
    // piece is kept, as a plain property that no data pass changes.
    ASSERT_TRUE(Convert("default_format", CString("%d items [TestItem.GetCount] left")));
    EXPECT_TRUE(description.dataProperties.IsEmpty());
    ASSERT_EQ(description.properties.GetSize(), 1);
    EXPECT_EQ(*description.properties[0].value.Get<CString>(), "%d items ");

    CLogCapture log;
    // The description already holds the property from above, so the second one is refused and the
    // first stays.
    EXPECT_FALSE(Convert("default_format", CString("again")));
    // The message carries the token's number, which is looked up here instead of being written
    // out.
    const std::string duplicate =
        "Duplicate property 'default_format'(" + std::to_string(LookupToken("default_format")) + ")";
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, duplicate.c_str()), 1);
    EXPECT_EQ(description.properties.GetSize(), 1);
}

TEST_F(LocalizedTextTest, DebugNameShowsTheTranslationAndItsKey)
{
    const struct
    {
        const char* source;
        // A plain text appears once. A key appears after its translation, in brackets, so that
        // both can be seen.
        const char* name;
    } cases[] = {{"hello", "hello"}, {"TOLLBECK_TITLE", "Crash Reporter (TOLLBECK_TITLE)"}};
    for (const auto& c : cases)
    {
        SVlmGuiLocalizedText parsed;
        ASSERT_TRUE(ParseLocalizedText(parsed, CString(c.source)));
        CVlmPtr<CVlmGuiLocalizeDataCallback> callback(new CVlmGuiLocalizeDataCallback(parsed));
        CString name = "name: ";
        // The name is appended to what the string already holds, so the prefix has to survive.
        callback->GetDebugName(name, false);
        EXPECT_EQ(name, std::string("name: ") + c.name);
    }
}

TEST_F(LocalizedTextTest, CallbackLivesAsLongAsADescriptionOrWidgetHoldsIt)
{
    const int liveBefore = CVlmGuiLocalizeDataCallback::GetLiveCount();
    ASSERT_TRUE(Convert("text", CString("TOLLBECK_TITLE")));
    // Converting alone registers the callback, before any widget is bound to it.
    EXPECT_EQ(LocalizationChangedCallbacks::GetInstance().GetCount(), callbacksBefore + 1);
    EXPECT_EQ(Show(), "Crash Reporter");

    // An empty description takes the place of the old one and lets go of its callback, which
    // leaves the widget as the only holder.
    description = SVlmGuiOptimizedDesc();
    EXPECT_EQ(CVlmGuiLocalizeDataCallback::GetLiveCount(), liveBefore + 1) << "the widget still holds it";
    CVlmGuiWidget::Destroy(widget);
    // A destroyed widget gives up its properties only once a frame has run its deletion pass, so
    // the counts are read after an empty frame.
    Feed({});
    EXPECT_EQ(CVlmGuiLocalizeDataCallback::GetLiveCount(), liveBefore);
    EXPECT_EQ(LocalizationChangedCallbacks::GetInstance().GetCount(), callbacksBefore);
}

TEST_F(LocalizedTextTest, AWholeTextIsOneBudgetSpentTextsAreReportedOnceUntilTheLanguageIsBuiltAgain)
{
    // Each level's work doubles: SELECT_i selects SELECT_i+1 in two statements, TWICE_i references
    // TWICE_i+1 twice, and LOOKS_UP looks TWICE_0 up in two statements of its own.
    constexpr int kLevels = 14;
    // Written out in full, SELECT_0 and TWICE_0 would each give 2^14 = 16384 letters, and LOOKS_UP
    // twice as many.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"SELECTS", "start [SelectLocalization(Not('(bool)no'), 'SELECT_0', 'SELECT_0')]"},
        {"LOOKS_UP", "start [Localize('TWICE_0')][Localize('TWICE_0')]"}};
    for (int i = 0; i < kLevels; ++i)
    {
        const std::string next = std::to_string(i + 1);
        // Both choices name the same key, so the result does not depend on the condition; only the
        // amount of work matters.
        const std::string select =
            "[SelectLocalization(Not('(bool)no'), 'SELECT_" + next + "', 'SELECT_" + next + "')]";
        entries.emplace_back("SELECT_" + std::to_string(i), select + select);
        entries.emplace_back("TWICE_" + std::to_string(i), "$TWICE_" + next + "$$TWICE_" + next + "$");
    }
    // The last level ends both chains with a single letter, so whatever is shown can be counted in
    // letters x.
    entries.emplace_back("SELECT_" + std::to_string(kLevels), "x");
    entries.emplace_back("TWICE_" + std::to_string(kLevels), "x");
    // Builds the localisation from nothing, so that it can be called again after the state was
    // destroyed and give the same texts.
    const auto build = [&entries]
    {
        CreateLocalizationState(true);
        SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), kFirstLanguage);
        for (const auto& [key, text] : entries)
            AddLocalizationEntry(table, key.c_str(), text.c_str(), 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage(kFirstLanguage);
    };
    build();
    for (const char* key : {"SELECTS", "LOOKS_UP"})
    {
        SCOPED_TRACE(key);
        description = SVlmGuiOptimizedDesc();
        ASSERT_TRUE(Convert("text", CString(key)));
        CLogCapture log;
        const std::string shown = Show();
        // Searching backwards from position 0 tests for a prefix: the work done before the budget
        // ran out must still be shown.
        ASSERT_EQ(shown.rfind("start x", 0), 0u) << shown;
        // Position 6 is the first one after "start ". From there on nothing but x may follow, so
        // no unfinished statement or key shows through.
        EXPECT_EQ(shown.find_first_not_of('x', 6), std::string::npos) << shown;
        // Each letter costs at least one lookup, so the budget also limits the length.
        EXPECT_LE(shown.size(), 6u + kLocalizeMaxLookups);
        // Every data pass evaluates the text again.
        EXPECT_EQ(Pass(), shown);
        const std::string named = std::string("Localization key '") + key + "'";
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, named.c_str()), 1);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 1);

        DestroyLocalizationState();
        build();
        // The texts are the same as before, yet the rebuilt localisation has a fresh record of
        // what was reported, so the error comes a second time.
        LocalizationChangedCallbacks::GetInstance().NotifyAll();
        EXPECT_EQ(Pass(), shown);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, named.c_str()), 2) << "reported again once rebuilt";
        CVlmGuiWidget::Destroy(widget);
        Feed({});
        // The next key starts with a new widget. It needs no data context, as these texts do not
        // read the item.
        widget = Make("textbox");
    }
}

// A text that spent its budget would spend it again at every data pass: its result is kept until
// the localisation changes. The one line names the key, or quotes a text that is no key.
TEST_F(LocalizedTextTest, ASpentTextKeepsItsResultUntilTheLocalisationChanges)
{
    constexpr int kLevels = 14;
    // The count stands in front of the costly part, so the first letter of the result tells which
    // item it was worked out from, and when.
    const std::string spending =
        "[TestItem.GetCount] [SelectLocalization(Not('(bool)no'), 'SELECT_0', 'SELECT_0')]";
    std::vector<std::pair<std::string, std::string>> entries = {{"SPENT_COUNT", spending}};
    for (int i = 0; i < kLevels; ++i)
    {
        const std::string next = std::to_string(i + 1);
        const std::string select =
            "[SelectLocalization(Not('(bool)no'), 'SELECT_" + next + "', 'SELECT_" + next + "')]";
        entries.emplace_back("SELECT_" + std::to_string(i), select + select);
    }
    entries.emplace_back("SELECT_" + std::to_string(kLevels), "x");
    SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), kFirstLanguage);
    for (const auto& [key, text] : entries)
        AddLocalizationEntry(table, key.c_str(), text.c_str(), 0, -1, false);
    SortLanguageIndexes();
    struct Case
    {
        std::string source;
        std::string named;
    };
    // The same text is reached once through a key and once directly, as both have to keep their
    // result.
    const Case cases[] = {{"SPENT_COUNT", "Localization key 'SPENT_COUNT'"},
                          {spending, "Localized text \"[TestItem.GetCount] [SelectLocalization"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        description = SVlmGuiOptimizedDesc();
        ASSERT_TRUE(Convert("text", CString(c.source.c_str())));
        CLogCapture log;
        item.count = 3;
        const std::string shown = Show();
        ASSERT_EQ(shown.rfind("3 x", 0), 0u) << shown;
        // A new evaluation would begin with 4, so an unchanged text proves that the old result was
        // used.
        item.count = 4;
        EXPECT_EQ(Pass(), shown) << "kept, not worked out again";
        // A second row made from the same description keeps its own result, not the first row's.
        STestItem otherItem;
        // This item lives until the end of the round, past the frame that deletes the widget
        // pointing to it.
        otherItem.count = 7;
        // Show and Pass work on the member, so the first row is put aside while the second takes
        // its place.
        CRecordingWidget* first = widget;
        widget = Make("textbox");
        SetWidgetDataContext(widget, &otherItem, nullptr, GetDataTypeId<STestItem>(), true);
        EXPECT_EQ(Show().rfind("7 x", 0), 0u) << "the second row's own count";
        CVlmGuiWidget::Destroy(widget);
        widget = first;
        EXPECT_EQ(Pass(), shown) << "the first row keeps its own result";
        // Both rows spent the budget, but they share one text, and it is reported once.
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.named.c_str()), 1);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 1);

        // No text has changed; the notification alone makes the widget drop its kept result, and
        // the count of 4 set earlier appears at last.
        LocalizationChangedCallbacks::GetInstance().NotifyAll();
        EXPECT_EQ(Pass().rfind("4 x", 0), 0u) << "worked out again once the localisation changed";
        CVlmGuiWidget::Destroy(widget);
        Feed({});
        widget = Make("textbox");
        // A new widget has no data context, and the statement of the next case needs the item
        // again.
        SetWidgetDataContext(widget, &item, nullptr, GetDataTypeId<STestItem>(), true);
    }
}

TEST_F(LocalizedTextTest, TagDelimitersBecomeTheirCodes)
{
    SVlmGuiLocalizedText parsed;
    // A single # becomes the code \x15, also in front of the closing !, while a doubled ## stands
    // for one plain #.
    ASSERT_TRUE(ParseLocalizedText(parsed, CString("#bold Hi#! ##1")));
    ASSERT_EQ(parsed.pieces.GetSize(), 1);
    // The source stays as it was written; only the pieces hold the codes.
    EXPECT_EQ(parsed.source, "#bold Hi#! ##1");
    // The literal is split after \x15 because the b of "bold" is a hexadecimal digit and would be
    // read as part of the escape.
    EXPECT_EQ(parsed.pieces[0].text, std::string("\x15") + "bold Hi\x15! #1");
}

} // namespace
