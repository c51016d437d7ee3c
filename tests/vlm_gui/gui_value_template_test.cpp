// Plain property values through the real vocabulary (reading, writing back, typed access) and the
// GUI's values held in CVlmAny.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_event_filter.h"

namespace
{

// ReadProperty takes a statement through the real parser, and Written sends the result back out,
// so a case can check both directions with one short text.
class GuiValues : public CGuiFileTest
{
protected:
    // The one property of the one widget of a file holding the statement.
    const SVlmGuiProperty* ReadProperty(const std::string& statement)
    {
        // The statement is wrapped in a widget because properties belong to one; the widget in
        // turn becomes the first property of the file's root description.
        Read(("widget = { " + statement + " }").c_str(), "gui/value.gui", true);
        const SVlmGuiFileDesc* root = Root("gui/value.gui");
        if (!root || root->properties.IsEmpty())
            return nullptr;
        const SVlmGuiFileDesc* widget = root->properties[0].value.Get<SVlmGuiFileDesc>();
        // The result points into the parsed description, so it is valid only as long as that
        // description. Null means nothing was parsed for the statement.
        return widget && !widget->properties.IsEmpty() ? &widget->properties[0] : nullptr;
    }

    // The property written back through its registration.
    std::string Written(const SVlmGuiProperty& property)
    {
        // The inner scope ends the writer before the text is fetched, so the text is read only
        // once writing is over.
        COutputFile output;
        {
            CWriter writer(output.GetFile());
            Factory().FindProperty(property.tokenId)->write(Factory(), writer, property);
        }
        return output.GetText();
    }
};

TEST_F(GuiValues, ReadAndWrittenBack)
{
    struct Case
    {
        const char* statement;
        const char* value;
        const char* written;
        // Text that must occur in exactly one error; null means no error at all may be logged.
        const char* error;
    };
    // Booleans accept only the exact words: "Yes" and "true" are errors and leave no. Integers
    // follow C prefixes, so 010 is octal 8 and 0x10 is 16. A short array is filled with zeros, { 5
    // } becoming (5 0), while surplus items are dropped with an error. Negative zero keeps its
    // sign. Even a malformed value leaves a property behind, which is why each row can be written
    // back.
    const Case cases[] = {
        {"enabled = yes", "yes", "enabled = yes", nullptr},
        {"enabled = Yes", "no", "enabled = no", "Malformed token"},
        {"enabled = true", "no", "enabled = no", "Malformed token"},
        {"frame = 010", "8", "frame = 8", nullptr},
        {"frame = 0x10", "16", "frame = 16", nullptr},
        {"alpha = 0.25", "0.25", "alpha = 0.25", nullptr},
        {"alpha = 3.0", "3", "alpha = 3", nullptr},
        {"alpha = -0", "-0", "alpha = -0", nullptr},
        {"minimumsize = { 5 }", "(5 0)", "minimumsize = { 5 0 }", nullptr},
        {"minimumsize = { 1 2 3 }", "(1 2)", "minimumsize = { 1 2 }",
         "Cannot read this many items into array"},
        {"minimumsize = 5", "(0 0)", "minimumsize = { 0 0 }", "expected { after \"minimumsize\", got"},
        {"name = \"two words\"", "two words", "name = \"two words\"", nullptr},
    };
    for (const Case& c : cases)
    {
        // The capture has to start before the statement is read, since the errors come from
        // parsing.
        CLogCapture caseLog;
        const SVlmGuiProperty* property = ReadProperty(c.statement);
        ASSERT_NE(property, nullptr) << c.statement;
        EXPECT_EQ(ValueText(property->value), c.value) << c.statement;
        EXPECT_EQ(Written(*property), c.written) << c.statement;
        if (c.error)
            EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, c.error), 1) << c.statement;
        else
            EXPECT_EQ(caseLog.Count(LOG_CHANNEL_ERROR, ""), 0) << c.statement;
    }
}

// The two setters take their argument differently, by value and by const reference, and
// ApplyGuiProperty is used with both.
struct CTarget
{
    void SetFrame(int32_t value) { frame = value; }
    void SetName(const CString& value) { name = value; }

    int32_t frame = -1;
    CString name;
};

TEST_F(GuiValues, TypedAccessNeverConverts)
{
    // This is a copy, so the writes below do not touch the parsed file.
    SVlmGuiProperty property = *ReadProperty("frame = 7");
    float asFloat = 2.5f;
    {
        CLogCapture accessLog;
        EXPECT_FALSE(GetGuiPropertyValue(property, asFloat));
        EXPECT_FALSE(SetGuiPropertyValue(property, 1.0f));
        CTarget target;
        // The property holds an int32_t, so asking for a CString is refused before the setter is
        // called.
        EXPECT_FALSE(ApplyGuiProperty<CString>(property, target, &CTarget::SetName));
        // One error for each refused access: the read, the write and the apply.
        EXPECT_EQ(accessLog.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 3);
    }
    // A refused read leaves the output variable as it was, and a refused write leaves the stored
    // type unchanged.
    EXPECT_EQ(asFloat, 2.5f);
    EXPECT_TRUE(property.value.Holds<int32_t>());

    // The literal 9 is an int, matching the held type, so the same call that refused 1.0f now
    // succeeds.
    EXPECT_TRUE(SetGuiPropertyValue(property, 9));
    CTarget target;
    EXPECT_TRUE(ApplyGuiProperty<int32_t>(property, target, &CTarget::SetFrame));
    EXPECT_EQ(target.frame, 9);
}

TEST_F(GuiValues, FindGivesTheFirstOfRepeatedProperties)
{
    // Another property stands between the two shortcuts, so the lookup must search by token and
    // stop at the first match, "a".
    Read("widget = { shortcut = \"a\" frame = 1 shortcut = \"b\" }", "gui/find.gui");
    const SVlmGuiFileDesc& widget = *Root("gui/find.gui")->properties[0].value.Get<SVlmGuiFileDesc>();
    const int32_t shortcut = LookupToken("shortcut");
    ASSERT_TRUE(HasGuiProperty(widget.properties, shortcut));
    EXPECT_EQ(ValueText(FindGuiProperty(widget.properties, shortcut)->value), "a");
    EXPECT_FALSE(HasGuiProperty(widget.properties, LookupToken("alpha")));
    EXPECT_EQ(FindGuiProperty(CVlmArray<SVlmGuiProperty>(), shortcut), nullptr);
}

TEST_F(GuiValues, KeywordsAreMatchedAsTheirTablesSay)
{
    // The quotes keep the space in front of Top. Stack mode and layout policy ignore case and that
    // space, whereas anchor behaviours compare the text exactly.
    Read("widget = {\n"
         "  stackmode = \" Top\"\n"
         "  layoutpolicy_horizontal = Expanding\n"
         "  anchor_horizontalbehavior = Flip\n"
         "  anchor_verticalbehavior = mirror\n"
         "}\n",
         "gui/keywords.gui");
    SVlmGuiOptimizedDesc optimized;
    // Resolving is the step that turns the words into enumeration values; the file description
    // still holds what was read.
    Factory().ResolveDesc(*Root("gui/keywords.gui"), optimized);
    ASSERT_EQ(optimized.children.GetSize(), 1);
    const CVlmArray<SVlmGuiProperty>& properties = optimized.children[0].properties;
    ASSERT_EQ(properties.GetSize(), 4);
    ASSERT_TRUE(properties[2].value.Holds<VlmGui::EAnchorBehavior>()) << ValueText(properties[2].value);
    EXPECT_EQ(*properties[0].value.Get<VlmGui::EStackMode>(), VlmGui::STACK_MODE_TOP);
    EXPECT_EQ(*properties[1].value.Get<VlmGui::ELayoutPolicy>(), VlmGui::LAYOUT_POLICY_EXPANDING);
    // Anchor behaviours are matched as written; an unknown one is reported and flips.
    EXPECT_EQ(*properties[2].value.Get<VlmGui::EAnchorBehavior>(), VlmGui::ANCHOR_BEHAVIOR_FLIP);
    EXPECT_EQ(*properties[3].value.Get<VlmGui::EAnchorBehavior>(), VlmGui::ANCHOR_BEHAVIOR_MIRROR);
    // "Flip" with a capital is unknown, but the fallback is also flip, so the stored value alone
    // cannot show the mismatch; the error does. The total of one proves that the other three words
    // matched.
    EXPECT_EQ(Errors("Flip"), 1);
    EXPECT_EQ(Errors(""), 1);
}

TEST(GuiHandles, HandlesCountUpAndNeverGiveTheNoneValue)
{
    const uint64_t first = GetNextGuiHandle();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(GetNextGuiHandle(), first + 1);
    // Creating a source record draws from the same counter. Two handles have been taken already,
    // so its node id is first + 2, provided nothing else draws one in between.
    CVlmPtr<SVlmGuiDebugData> record(SVlmGuiDebugData::Create(4, nullptr));
    EXPECT_EQ(record->nodeId, first + 2);
    EXPECT_EQ(record->line, 4);
}

// Both sides are the same object, so a false result can come only from how the held type is
// compared, not from differing contents.
template <typename T>
bool EqualToItself(const T& value)
{
    const auto any = std::make_unique<CVlmAny<32>>(value);
    return *any == *any;
}

TEST(GuiAnyValues, ValuesWhoseIdentityMattersNeverCompareEqual)
{
    EXPECT_FALSE(EqualToItself(VlmGui::SAttachToWidget{}));
    EXPECT_FALSE(EqualToItself(STooltipData{}));
    EXPECT_FALSE(EqualToItself(SVlmGuiWidgetDataHandlerData{}));
    EXPECT_FALSE(EqualToItself(SVlmGuiOptimizedDesc{}));
    EXPECT_FALSE(EqualToItself(CVlmGuiWidgetEventFilterWrapper<CVlmGuiWidgetEventFilterHelper>{}));

    EXPECT_TRUE(EqualToItself(VlmGui::STACK_MODE_BEHIND));
    EXPECT_TRUE(EqualToItself(CVlmArray<CString>()));
    CVlmGuiPercentValue<2> size;
    size.values[0] = 50.0f;
    EXPECT_TRUE(EqualToItself(size));
    // The numbers stay equal and only one percent flag differs, so 50 and 50% must count as
    // different sizes.
    CVlmGuiPercentValue<2> percent = size;
    percent.percent[0] = true;
    EXPECT_FALSE(CVlmAny<32>(size) == CVlmAny<32>(percent));
    // NaN is unequal even to itself, so one such component makes the whole size unequal to itself.
    size.values[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(EqualToItself(size));
}

TEST(GuiAnyValues, ADataHandlerRecordIsMovedNeverCopied)
{
    SVlmGuiWidgetDataHandlerData data;
    data.wrapCount = 3;
    data.reuseWidgets = true;
    // The record owns its item description through a unique_ptr, which cannot be copied; this is
    // what makes copying the record special.
    data.itemDescription = std::make_unique<SVlmGuiOptimizedDesc>();
    data.itemDescription->name = "item";

    CVlmAny<32> held;
    held.SetValue(std::move(data));
    // The pointer has left the source, so the held value is now the sole owner.
    EXPECT_EQ(data.itemDescription, nullptr);
    const SVlmGuiWidgetDataHandlerData* stored = held.Get<SVlmGuiWidgetDataHandlerData>();
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->itemDescription, nullptr);
    EXPECT_EQ(stored->itemDescription->name, "item");

    // Copying the holder gives a record with default values rather than a partial copy: wrapCount
    // is -1, not the 3 set above, and there is no item description.
    const CVlmAny<32> copy = held;
    const SVlmGuiWidgetDataHandlerData* copied = copy.Get<SVlmGuiWidgetDataHandlerData>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->itemDescription, nullptr);
    EXPECT_EQ(copied->wrapCount, -1);

    CVlmAny<32> assigned = copy;
    // Assigning over an existing value follows the same rule as copy construction, and the source
    // keeps its description.
    assigned = held;
    EXPECT_EQ(assigned.Get<SVlmGuiWidgetDataHandlerData>()->itemDescription, nullptr);
    EXPECT_NE(held.Get<SVlmGuiWidgetDataHandlerData>()->itemDescription, nullptr);
}

// The typed base names the one type this visitor handles. Accept returns true for a value of that
// type and false for others, without calling Visit.
class CAttachVisitor : public CVlmAnyVisitor, public CVlmAnyTypedVisitor<VlmGui::SAttachToWidget>
{
public:
    void Visit(const VlmGui::SAttachToWidget* value) override { seen = value; }
    const VlmGui::SAttachToWidget* seen = nullptr;
};

class GuiWidgetData : public CGuiTest
{
};

TEST_F(GuiWidgetData, AWidgetKeepsOneValuePerType)
{
    CRecordingWidget* widget = Make("w");
    EXPECT_FALSE(HasWidgetData<VlmGui::SAttachToWidget>(*widget));
    VlmGui::SAttachToWidget attach;
    attach.widgetId = "first";
    SetWidgetData(*widget, attach);
    SetWidgetData(*widget, STooltipData{});
    attach.widgetId = "second";
    // Setting a type that is already present replaces its value, so the count below stays 2 after
    // three calls. The returned pointer refers to the stored object, not to the local one.
    VlmGui::SAttachToWidget* stored = SetWidgetData(*widget, attach);
    EXPECT_EQ(widget->GetExtensionData().GetCount(), 2);
    EXPECT_EQ(FindWidgetData<VlmGui::SAttachToWidget>(*widget)->widgetId, "second");

    // The visitor is handed the stored object of an allocated value.
    CAttachVisitor visitor;
    // The replaced value has kept its first position, so index 0 is still the attachment and index
    // 1 the tooltip.
    EXPECT_TRUE(widget->GetExtensionData().GetAt(0).Accept(visitor));
    EXPECT_EQ(visitor.seen, stored);
    EXPECT_FALSE(widget->GetExtensionData().GetAt(1).Accept(visitor));

    SVlmGuiWidgetDataHandlerData handler;
    handler.itemDescription = std::make_unique<SVlmGuiOptimizedDesc>();
    // The record must be moved in, since a copy would arrive without its item description.
    SetWidgetData(*widget, std::move(handler));
    // Removal goes by type; the checks below make sure that the other two values stay, with the
    // owned description intact.
    RemoveWidgetData<VlmGui::SAttachToWidget>(*widget);
    EXPECT_FALSE(HasWidgetData<VlmGui::SAttachToWidget>(*widget));
    EXPECT_NE(FindWidgetData<STooltipData>(*widget), nullptr);
    EXPECT_NE(FindWidgetData<SVlmGuiWidgetDataHandlerData>(*widget)->itemDescription, nullptr);
}

} // namespace
