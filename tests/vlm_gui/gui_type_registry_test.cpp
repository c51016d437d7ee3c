// The registered GUI vocabulary: its size, flags and type ids, duplicate registrations, the placeholder
// types, and the converters of keyword, bit-set, sound, gfx type and data model values.
#include <cstring>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/vlm_data_types.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/vlm_gui_type_registry.h"
#include "vlm_gui/widgets/vlm_gui_piechart.h"
#include "vlm_gui/widgets/vlm_gui_progressbar.h"
#include "vlm_gui/widgets/vlm_gui_tabwidget.h"

namespace
{

// Most tests here share one path: build a property with MakeGuiProperty, pass it to Convert, then
// read the outcome from optimized and the captured log. The result stays in optimized until the
// next Convert call, so it must be checked before another property is converted.
class GuiTypeRegistry : public CGuiTest
{
protected:
    CVlmGuiFactory& Factory() { return context->GetFactory(); }

    // Runs the property's registered converter into a fresh widget description.
    bool Convert(const SVlmGuiProperty& property)
    {
        // The converter is found by token id alone. An unregistered property is reported by name
        // and gives false, so a missing registration fails the test rather than dereferencing
        // null.
        const SVlmGuiPropertyRegistration* record = Factory().FindProperty(property.tokenId);
        EXPECT_NE(record, nullptr) << GetTokenText(property.tokenId);
        if (!record)
            return false;
        // Starting from a new description keeps results from piling up: the tests read
        // properties[0] and expect an exact count after each call.
        optimized = SVlmGuiOptimizedDesc();
        // The record's own mayRepeat flag is handed on, so the converter runs with the setting it
        // was registered with. The same resolved member goes into each call and Convert does not
        // reset it.
        return record->convert(context, property, resolved, optimized, record->mayRepeat);
    }

    SVlmGuiResolvedDesc resolved;
    SVlmGuiOptimizedDesc optimized;
};

// The stored keyword or bit-set value as a number, whatever its enumeration; -1 when nothing fits.
template <typename... T>
int64_t StoredNumber(const SVlmGuiProperty& property)
{
    // The fold below tests each type of the pack in turn and assigns only when the value holds
    // exactly that type. The trailing ", 0" gives both arms of the conditional the type int. A
    // type left out of the pack leaves -1, which no table in this file expects.
    int64_t number = -1;
    ((property.value.Holds<T>() ? (number = static_cast<int64_t>(*property.value.Get<T>()), 0) : 0), ...);
    return number;
}

// This overload supplies the list of types to try. The explicit template arguments in its body
// select the template above, so it does not call itself. A converter that stores a new enumeration
// needs that type added here, or its cases will read -1.
int64_t StoredNumber(const SVlmGuiProperty& property)
{
    return StoredNumber<int32_t, uint8_t, VlmGui::EDirection, VlmGui::EAnchor, VlmGui::EModality,
                        VlmGui::EStackMode, VlmGui::EInheritVisibilityMode, VlmGui::EScrollBarPolicy,
                        VlmGui::EAlign, VlmGui::ELayoutPolicy, VlmGui::EElide, VlmGui::EFontWeight,
                        VlmGui::EButtonTrigger, VlmGui::EButtonIgnore, VlmGui::EReorderOnMouse, EMirror>(
        property);
}

TEST_F(GuiTypeRegistry, EveryNameIsAPredefinedTokenAndCountsMatch)
{
    // The three totals are exact, so adding or removing a registration means changing them here,
    // and also in the duplicate registration test, which uses the same numbers.
    EXPECT_EQ(Factory().GetProperties().GetSize(), 251);
    EXPECT_EQ(Factory().GetWidgetTypes().GetSize(), 33);
    EXPECT_EQ(Factory().GetGfxTypes().GetSize(), 14);
    // An empty name means the id has no text to show, so the failure message prints the numeric
    // token id instead.
    for (const SVlmGuiPropertyRegistration& record : Factory().GetProperties())
        EXPECT_FALSE(record.key.name.empty()) << record.key.tokenId;
    for (const SVlmGuiWidgetRegistration& record : Factory().GetWidgetTypes())
        EXPECT_FALSE(record.key.name.empty()) << record.key.tokenId;
    for (const SVlmGuiGfxTypeRegistration& record : Factory().GetGfxTypes())
        EXPECT_FALSE(record.key.name.empty()) << record.key.tokenId;
}

TEST_F(GuiTypeRegistry, FlagsAndTypeIdsFollowTheValueKind)
{
    // This id is expected in both type slots of properties that have no single value type, such as
    // onclick, background and using.
    const int32_t none = GetInvalidDataTypeId();
    struct Case
    {
        const char* name;
        bool nested, statement, repeat, callback;
        // The type the value has when read from a file, then the type kept after conversion. They
        // differ for keywords: direction is read as a CString and stored as an EDirection.
        int32_t typeRead, typeStored;
        // Whether the record has each of the three callbacks; the flags are independent. A
        // callback property has none of them, background can only be converted, and using can be
        // read and converted but not written.
        bool read, convert, write;
    };
    // One row stands for each kind of property: a plain value, text that allows no data statement,
    // a repeatable value, a callback, a nested widget, a keyword and using.
    const Case cases[] = {
        {"enabled", false, true, false, false, GetDataTypeId<bool>(), GetDataTypeId<bool>(), true, true,
         true},
        {"text", false, false, false, false, GetDataTypeId<CString>(), GetDataTypeId<CString>(), true, true,
         true},
        {"addcolumn", false, true, true, false, GetDataTypeId<CVlmGuiPercentValue<1>>(),
         GetDataTypeId<CVlmGuiPercentValue<1>>(), true, true, true},
        {"onclick", false, true, true, true, none, none, false, false, false},
        {"background", true, true, true, false, none, none, false, true, false},
        {"direction", false, true, false, false, GetDataTypeId<CString>(),
         GetDataTypeId<VlmGui::EDirection>(), true, true, true},
        {"using", false, false, true, false, none, none, true, true, false},
    };
    for (const Case& c : cases)
    {
        const SVlmGuiPropertyRegistration* record = Factory().FindProperty(LookupToken(c.name));
        // The assertion ends the test here because the checks below dereference the record.
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->nestedWidget, c.nested) << c.name;
        EXPECT_EQ(record->dataStatementAllowed, c.statement) << c.name;
        EXPECT_EQ(record->mayRepeat, c.repeat) << c.name;
        EXPECT_EQ(record->callback, c.callback) << c.name;
        // Slot 0 of dataTypeIds is the type as read and slot 1 the type as stored.
        EXPECT_EQ(record->dataTypeIds[0], c.typeRead) << c.name;
        EXPECT_EQ(record->dataTypeIds[1], c.typeStored) << c.name;
        EXPECT_EQ(!record->read.empty(), c.read) << c.name;
        EXPECT_EQ(!record->convert.empty(), c.convert) << c.name;
        EXPECT_EQ(!record->write.empty(), c.write) << c.name;
    }
}

TEST_F(GuiTypeRegistry, ASecondRegistrationIsRefusedAndTheFirstRecordsStay)
{
    CLogCapture log;
    // The fixture's factory already holds the vocabulary, as the count test shows without
    // registering anything, so each entry of this second pass meets an existing one.
    RegisterGuiTypes(Factory());
    EXPECT_EQ(Factory().GetProperties().GetSize(), 251);
    // Property messages carry both name and id, while widget and gfx type messages carry only the
    // id.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Property 'enabled'(773) already registered"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Widget '652' already registered"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "GfxType '826' already registered"), 1);
    // One refusal is expected for each entry, 251 + 33 + 14 = 298 in all, which also shows that
    // the pass carries on after the first duplicate.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already registered"), 251 + 33 + 14);
}

TEST_F(GuiTypeRegistry, ToolsTableMakesItsClass)
{
    const SVlmGuiWidgetRegistration* table = Factory().FindWidgetType(LookupToken("tools_table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->widgetClassId, GetWidgetTypeId<VlmTools::CVlmGuiToolsTable>());
    // The class id in the record and the object made by create are set separately, so the cast
    // below checks that they agree.
    CVlmGuiWidget* widget = table->create(context, nullptr);
    ASSERT_NE(dynamic_cast<VlmTools::CVlmGuiToolsTable*>(widget), nullptr);
    // The test never deletes the widget itself; it hangs it under the context's default layer
    // instead.
    widget->SetParent(context->GetDefaultLayer());
}

TEST_F(GuiTypeRegistry, TabsProgressBarsAndPieChartsMakeTheirClassesAndLooks)
{
    struct SWidgetCase
    {
        const char* name;
        int32_t classId;
    };
    const SWidgetCase widgets[] = {
        {"tabbar", GetWidgetTypeId<CVlmGuiTabBar>()},
        {"stackedwidget", GetWidgetTypeId<CVlmGuiStackedWidget>()},
        {"tabwidget", GetWidgetTypeId<CVlmGuiTabWidget>()},
        {"progressbar", GetWidgetTypeId<CVlmGuiProgressBar>()},
        {"piechart", GetWidgetTypeId<CVlmGuiPieChart>()},
        {"pieslice", GetWidgetTypeId<CVlmGuiPieSlice>()},
    };
    for (const SWidgetCase& c : widgets)
    {
        const SVlmGuiWidgetRegistration* record = Factory().FindWidgetType(LookupToken(c.name));
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->widgetClassId, c.classId) << c.name;
    }
    // The lookups are dereferenced unchecked because the loop above has already asserted that both
    // names are registered.
    CVlmGuiWidget* bar = Factory().FindWidgetType(LookupToken("progressbar"))->create(context, nullptr);
    CVlmGuiWidget* slice = Factory().FindWidgetType(LookupToken("pieslice"))->create(context, nullptr);
    bar->SetParent(context->GetDefaultLayer());
    slice->SetParent(context->GetDefaultLayer());
    struct SLookCase
    {
        const char* name;
        CVlmGuiWidget* widget;
    };
    // Each look is created on a widget of the class it is meant for: both progress bar looks share
    // the one bar, and the slice look gets the slice.
    for (const SLookCase& c : {SLookCase{"progressbargfx", bar}, SLookCase{"framedprogressbargfx", bar},
                               SLookCase{"pieslicegfx", slice}})
    {
        const SVlmGuiGfxTypeRegistration* record = Factory().FindGfxType(LookupToken(c.name));
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_FALSE(record->prepare.empty()) << c.name;
        // The pointer holds the new look for this iteration only, while the widget it refers to
        // lives on under the layer.
        CVlmPtr<CVlmGuiGfxType> look(record->create(c.widget));
        ASSERT_TRUE(look) << c.name;
        EXPECT_TRUE(look->HasWidget()) << c.name;
    }
}

// Words are trimmed and matched without regard to case, as " tab " and "Vertical" show. An unknown
// word does not fail the conversion: it is logged and adds nothing, so "diagonal" gives 0. The
// same goes for an empty part between two bars, so "left||top" still gives 17.
TEST_F(GuiTypeRegistry, KeywordAndBitSetWordsConvertToTheirNumbers)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Anchor values are sums of one horizontal and one vertical bit, and left is used when no
        // horizontal word is given: "bottom" is 32 + 1 = 33. With "top|bottom|right" the vertical
        // conflict falls back to top, giving 16 + 2 = 18.
        int64_t value;
        // Null means the conversion must log nothing at all, not merely lack a certain message.
        const char* message;
    };
    // Alignment adds a further bit unless nobaseline is given: "left|nobaseline" is 64 + 1 = 65,
    // while "left|right" falls back to left and gives 128 + 64 + 1 = 193. "top|bottom" reaches 193
    // too, through the default left and the fallback vcenter. For mirror, none clears what came
    // before it, so "horizontal|none|vertical" keeps only vertical, 2.
    const Case cases[] = {
        {"direction", "Vertical", 1, nullptr},
        {"direction", "diagonal", 0, "gui/t.gui:3 - Unknown direction 'diagonal'\n"},
        {"focuspolicy", " tab ", 2, nullptr},
        {"layoutpolicy_horizontal", "expanding", 5, nullptr},
        {"stackmode", "Top", 1, nullptr},
        {"inherit_visibility", "yes", 3, nullptr},
        {"modality", "gui", 1, nullptr},
        {"reorder_on_mouse", "sideways", 0, "Unknown reorder 'sideways'"},
        {"align", "center", 196, nullptr},
        {"align", "left|nobaseline", 65, nullptr},
        {"align", "left|right", 193,
         "Unknown horizontal alignment in 'left|right', will use left for horizontal alignment"},
        {"align", "top|bottom", 193,
         "Unknown vertical alignment in 'top|bottom', will use vcenter for vertical alignment"},
        {"widgetanchor", "bottom", 33, nullptr},
        {"widgetanchor", "top|bottom|right", 18,
         "Unknown vertical anchor in 'top|bottom|right', will use top for vertical anchor"},
        {"parentanchor", "left||top", 17, "gui/t.gui:3 - Unknown anchor ''\n"},
        {"tooltip_widgetanchor", "hcenter|left|vcenter", 65,
         "Unknown horizontal anchor in 'hcenter|left|vcenter', will use left for horizontal anchor"},
        {"mirror", "horizontal|none|vertical", 2, nullptr},
        {"mirror", "Horizontal|upside", 1, "Unknown mirror 'upside'"},
        {"filter_mouse", "none|left", 1, nullptr},
        {"filter_mouse", "all|left", 255, nullptr},
        {"filter_mouse", " Foo", 0, "Unknown mouse filter option 'foo'"},
    };
    for (const Case& c : cases)
    {
        // A capture per case keeps an earlier case's messages from breaking the check for an empty
        // log.
        CLogCapture log;
        ASSERT_TRUE(Convert(MakeGuiProperty(c.name, CString(c.text)))) << c.name << " " << c.text;
        ASSERT_EQ(optimized.properties.GetSize(), 1) << c.name << " " << c.text;
        EXPECT_EQ(StoredNumber(optimized.properties[0]), c.value) << c.name << " " << c.text;
        EXPECT_EQ(optimized.properties[0].tokenId, LookupToken(c.name));
        ASSERT_NE(optimized.properties[0].debugData.Get(), nullptr);
        EXPECT_EQ(optimized.properties[0].debugData->line, 3);
        if (c.message)
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.name << " " << c.text;
        else
            EXPECT_TRUE(log.GetMessages().empty()) << c.name << " " << c.text;
    }
}

TEST_F(GuiTypeRegistry, AValueThatIsNoStringFailsBitSetsAndZeroesKeywords)
{
    CLogCapture log;
    // Bit-set converters give up on a value that is not a string: they return false and add no
    // property.
    EXPECT_FALSE(Convert(MakeGuiProperty("align", 5)));
    EXPECT_EQ(optimized.properties.GetSize(), 0);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "gui/t.gui:3 - Missing CString property for ETextAlignment\n"));
    EXPECT_FALSE(Convert(MakeGuiProperty("filter_mouse", 5)));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Missing CString property for EFilterMouse"));

    // A keyword converter goes on with an empty word instead. It therefore logs two errors, the
    // missing string and the unknown direction '', yet succeeds and stores 0.
    EXPECT_TRUE(Convert(MakeGuiProperty("direction", 5)));
    ASSERT_EQ(optimized.properties.GetSize(), 1);
    EXPECT_EQ(StoredNumber(optimized.properties[0]), 0);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Missing CString property when processing enum"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown direction ''"));
}

TEST_F(GuiTypeRegistry, SoundsAreTheAudioContextsEventsAndNullWithoutOne)
{
    // With no audio context the conversion still succeeds and stores a typed null pointer, so Get
    // finds a value and only the pointer inside it is null.
    EXPECT_TRUE(Convert(MakeGuiProperty("clicksound", CString("click"))));
    ASSERT_EQ(optimized.properties.GetSize(), 1);
    EXPECT_EQ(*optimized.properties[0].value.Get<CVlmAudio2EventInfo*>(), nullptr);

    // The context is reached globally rather than passed to the converter, so it must exist before
    // the next conversions and be destroyed when the test ends.
    CreateAudioContext(SVlmAudio2Config());
    for (const char* name : {"clicksound", "default_oversound"})
    {
        EXPECT_TRUE(Convert(MakeGuiProperty(name, CString("click"))));
        CVlmAudio2EventInfo* event = *optimized.properties[0].value.Get<CVlmAudio2EventInfo*>();
        ASSERT_NE(event, nullptr) << name;
        CString path;
        event->GetPath(path);
        EXPECT_EQ(path, "event:/Null");
    }
    // A default-constructed name gives null even while the context exists.
    EXPECT_TRUE(Convert(MakeGuiProperty("oversound", CString())));
    EXPECT_EQ(*optimized.properties[0].value.Get<CVlmAudio2EventInfo*>(), nullptr);
    DestroyAudioContext();
}

TEST_F(GuiTypeRegistry, GfxTypeNamesARegisteredLookAndAddsNoProperty)
{
    CLogCapture log;
    EXPECT_TRUE(Convert(MakeGuiProperty("gfxtype", CString("icongfx"))));
    // The look is stored in its own field of the description, which is why the property list stays
    // empty.
    EXPECT_EQ(optimized.gfxTypeId, 826);
    EXPECT_EQ(optimized.properties.GetSize(), 0);
    EXPECT_FALSE(Convert(MakeGuiProperty("gfxtype", CString("nonsense"))));
    EXPECT_EQ(optimized.gfxTypeId, 0);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/t.gui:3 - Invalid gfxtype 'nonsense'\n"));
    // 826 is the id that "icongfx" just produced, but only a name is accepted, so the bare number
    // is refused.
    EXPECT_FALSE(Convert(MakeGuiProperty("gfxtype", 826)));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Missing CString property for SGfxType"));
}

TEST_F(GuiTypeRegistry, APlainDataModelIsRefused)
{
    CLogCapture log;
    // A plain string is no data model: the conversion fails, adds nothing and quotes the string in
    // its message.
    EXPECT_FALSE(Convert(MakeGuiProperty("datamodel", CString("GetList"))));
    EXPECT_EQ(optimized.properties.GetSize(), 0);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Invalid data property 'GetList'"));
}

TEST_F(GuiTypeRegistry, MessagesNameTheirPlaceOrUnknownAndAreCutToTheBuffer)
{
    CLogCapture log;
    // The null argument leaves the property without a source file, and the message then names its
    // place as "Unknown:0".
    Convert(MakeGuiProperty("direction", CString("diagonal"), nullptr));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown:0 - Unknown direction 'diagonal'\n"));

    // The name alone is longer than 4096 characters, so the whole message cannot fit and has to be
    // cut.
    const CString longName(5000, 'x');
    Convert(MakeGuiProperty("gfxtype", longName));
    const std::vector<CLogCapture::SMessage> messages = log.GetMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_LT(messages[1].text.size(), 4096u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix:
    // the cut takes the end of the message and keeps the place.
    EXPECT_EQ(messages[1].text.rfind("gui/t.gui:3 - Invalid gfxtype 'xxx", 0), 0u);
}

} // namespace
