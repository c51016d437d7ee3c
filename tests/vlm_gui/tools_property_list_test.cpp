// Tool property rows on the shipped tools_dialogs.gui: the text rules of the registered setters with
// values as an edit box hands them on, rows and their clones, the row templates' names, and the
// binding of a row array to a list widget over data passes.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/tools_gui/tools_property_list.h"
#include "vlm_gui/tools_gui/tools_values.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using VlmTools::CVlmProperty;
using VlmTools::CVlmStoredValue;
using VlmTools::CVlmValue;
using VlmTools::SSearchList;

// A value over a local target that counts its setter's calls.
template <typename T>
struct STarget
{
    T value{};
    // Counts setter calls, so a test can tell a refused edit from one that wrote the same value
    // again.
    int writes = 0;
    // Both lambdas capture this, so the target must stay at its address and outlive the returned
    // value and its clones.
    CVlmPtr<CVlmValue<T>> Make()
    {
        return new CVlmValue<T>([this] { return value; },
                                [this](const T& v)
                                {
                                    value = v;
                                    ++writes;
                                });
    }
};

class ToolsPropertyListTest : public CToolsGuiTest
{
protected:
    // Runs the setter statement with the text as an edit box hands it on.
    template <typename T>
    bool Edit(const char* statement, CVlmValue<T>* value, const CString& text)
    {
        // The text goes in as a CString, and RunOn gets no result slot because a setter statement
        // returns nothing to read.
        CVlmDataValue word;
        word.Set(text);
        return RunOn(statement, value, nullptr, &word);
    }

    // Keeps two failures apart: a statement that does not run gives "<failed>", and one that runs
    // but yields something other than a CString gives "<not text>".
    template <typename T>
    CString Read(const char* statement, CVlmValue<T>* value)
    {
        CVlmDataValue result;
        if (!RunOn(statement, value, &result))
            return "<failed>";
        const CString* text = result.Get<CString>();
        return text ? *text : CString("<not text>");
    }

    static bool HasContext(CVlmGuiWidget* widget, int32_t typeId)
    {
        SVlmGuiWidgetDataProperties* record = GetOrCreateWidgetDataProperties(widget);
        return record && record->FindDataContext(typeId);
    }
};

TEST_F(ToolsPropertyListTest, NumberTextsFollowTheTextRules)
{
    struct Case
    {
        const char* text;
        float value;
    };
    STarget<float> real;
    CVlmPtr<CVlmValue<float>> floatValue = real.Make();
    // A comma counts as the decimal point, so "1,5" reads as 1.5, and letters after the number are
    // dropped. Texts without a usable finite number give 0: "abc" has no digits, 1e39 is beyond
    // the largest float of about 3.4e38, and "inf" and "nan" are not taken as numbers.
    for (const Case& c : {Case{"1,5", 1.5f}, Case{"2.5kg", 2.5f}, Case{"abc", 0.0f}, Case{"1e39", 0.0f},
                          Case{"inf", 0.0f}, Case{"nan", 0.0f}, Case{"-0.25", -0.25f}})
    {
        // Starting from 7 shows that the cases expecting 0 really wrote 0 and did not just leave
        // the old value alone.
        real.value = 7.0f;
        ASSERT_TRUE(Edit("ToolPropertyFloat.SetFloat", floatValue.Get(), c.text)) << c.text;
        EXPECT_EQ(real.value, c.value) << c.text;
    }

    struct IntCase
    {
        const char* statement;
        const char* text;
        // Signed and unsigned results are compared as the same 32 bits, so -7 is expected as
        // 4294967289.
        uint32_t bits;
    };
    STarget<uint32_t> unsignedTarget;
    STarget<int32_t> signedTarget;
    CVlmPtr<CVlmValue<uint32_t>> uintValue = unsignedTarget.Make();
    CVlmPtr<CVlmValue<int32_t>> intValue = signedTarget.Make();
    // The unsigned setter gives what a signed 32-bit read would give: 3000000000 stops at
    // 2147483647, and -1 keeps its bits and becomes 4294967295. The signed setter drops trailing
    // letters, so "12abc" is 12, and a text without digits is 0.
    for (const IntCase& c :
         {IntCase{"ToolPropertyUint.SetUint", "3000000000", 2147483647u},
          IntCase{"ToolPropertyUint.SetUint", "-1", 4294967295u},
          IntCase{"ToolPropertyInt.SetInt", "12abc", 12u},
          IntCase{"ToolPropertyInt.SetInt", "-7", uint32_t(-7)}, IntCase{"ToolPropertyInt.SetInt", "x", 0u}})
    {
        // The search is case sensitive: "ToolPropertyUint.SetUint" contains "Uint", while
        // "ToolPropertyInt.SetInt" does not. The answer picks the value object and the target to
        // compare, because each setter needs a value of its own type.
        const bool isUint = std::string(c.statement).find("Uint") != std::string::npos;
        const bool ran =
            isUint ? Edit(c.statement, uintValue.Get(), c.text) : Edit(c.statement, intValue.Get(), c.text);
        ASSERT_TRUE(ran) << c.text;
        EXPECT_EQ(isUint ? unsignedTarget.value : uint32_t(signedTarget.value), c.bits) << c.text;
    }
}

TEST_F(ToolsPropertyListTest, PercentComponentsReadTheirSignAndWriteItBack)
{
    struct Case
    {
        const char* text;
        float value;
        bool percent;
    };
    STarget<VlmTools::CPercentVec1f> target;
    CVlmPtr<CVlmValue<VlmTools::CPercentVec1f>> value = target.Make();
    // The sign decides both the scale and the flag: "50%" stores 0.5 with the flag set, while "50"
    // stores 50 without it. The order matters for the last case, since the empty text follows "%"
    // and so has to clear a flag that was set.
    for (const Case& c :
         {Case{"50%", 0.5f, true}, Case{"50", 50.0f, false}, Case{"%", 0.0f, true}, Case{"", 0.0f, false}})
    {
        ASSERT_TRUE(Edit("ToolPropertyVec1fPercent.SetX", value.Get(), c.text)) << c.text;
        EXPECT_FLOAT_EQ(target.value.values[0], c.value) << c.text;
        EXPECT_EQ(target.value.percent[0], c.percent) << c.text;
    }
    // Writing to the target directly leaves the setter out, so only the getter is tested: 0.25
    // with the flag reads as "25%", and without it the same number is printed unscaled.
    target.value.values[0] = 0.25f;
    target.value.percent[0] = true;
    EXPECT_EQ(Read("ToolPropertyVec1fPercent.GetX", value.Get()), "25%");
    target.value.percent[0] = false;
    EXPECT_EQ(Read("ToolPropertyVec1fPercent.GetX", value.Get()), FloatToString(0.25f));
}

TEST_F(ToolsPropertyListTest, AComponentSetterKeepsTheOtherComponents)
{
    STarget<CVector2f> target;
    target.value = CVector2f(1.0f, 2.0f);
    CVlmPtr<CVlmValue<CVector2f>> value = target.Make();
    // The value can only be set as a whole vector, so the component setter has to carry the
    // untouched part over: (1, 2) with x set from "3,5" becomes (3.5, 2).
    ASSERT_TRUE(Edit("ToolPropertyVec2f.SetX", value.Get(), "3,5"));
    EXPECT_EQ(target.value, CVector2f(3.5f, 2.0f));
    EXPECT_EQ(Read("ToolPropertyVec2f.GetY", value.Get()), FloatToString(2.0f));

    STarget<CVector2i> whole;
    whole.value = CVector2i(4, 5);
    CVlmPtr<CVlmValue<CVector2i>> ints = whole.Make();
    // The same rule for whole numbers, this time on the second component: x stays 4.
    ASSERT_TRUE(Edit("ToolPropertyVec2i.SetY", ints.Get(), "-9"));
    EXPECT_EQ(whole.value, CVector2i(4, -9));
    EXPECT_EQ(Read("ToolPropertyVec2i.GetY", ints.Get()), "-9");
}

TEST_F(ToolsPropertyListTest, TextSettersTakeBothTextKindsAndRefuseOtherValues)
{
    STarget<CString> target;
    CVlmPtr<CVlmValue<CString>> value = target.Make();
    CVlmDataValue utf8;
    // This word holds a CUTF8String, while Edit passes a CString; the setter has to accept either.
    utf8.Set(CUTF8String("wide"));
    ASSERT_TRUE(RunOn("ToolPropertyCString.SetString", value.Get(), nullptr, &utf8));
    EXPECT_EQ(target.value, "wide");
    // The length of 7 is given explicitly so that the zero byte and "off" are part of the string;
    // built from the literal alone it would already end after "cut".
    ASSERT_TRUE(Edit("ToolPropertyCString.SetString", value.Get(), CString("cut\0off", 7)));
    EXPECT_EQ(target.value, "cut") << "taken up to the first zero byte";

    CLogCapture log;
    // The count is taken after the two good edits, so a refused number has to leave it unchanged.
    const int writes = target.writes;
    CVlmDataValue number;
    number.Set<int32_t>(3);
    EXPECT_FALSE(RunOn("ToolPropertyCString.SetString", value.Get(), nullptr, &number));
    EXPECT_EQ(target.writes, writes) << "the setter never ran";
    EXPECT_EQ(target.value, "cut");
}

TEST_F(ToolsPropertyListTest, CopiesShareTheValueAndClonesTheTarget)
{
    STarget<float> target;
    CVlmPtr<CVlmValue<float>> value = target.Make();
    // Put on the original so that its absence on the clone further down means something.
    value->GetExtensionData().Set<int>(5);
    const CVlmProperty row(value.Get(), "Speed", "metres a second", CVector4f(1.0f, 0.5f, 0.5f, 1.0f));
    // A copied row keeps the id and points to the same context object, so both rows edit one
    // value.
    const CVlmProperty copy = row;
    EXPECT_EQ(copy.GetId(), row.GetId());
    EXPECT_EQ(copy.GetContext().Get(), row.GetContext().Get());
    EXPECT_EQ(copy.GetColor(), CVector4f(1.0f, 0.5f, 0.5f, 1.0f));

    CVlmPtr<CVlmProperty::CContext> clone = value->Clone();
    // Clone returns the context base type; the cast checks that the clone is still a float value.
    // The pointer is borrowed from clone, which keeps the object alive.
    auto* cloned = dynamic_cast<CVlmValue<float>*>(clone.Get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetExtensionData().Find<int>(), nullptr) << "no extension data";
    // The clone is a separate object that reads and writes the same target: 4 written through it
    // arrives there, and 6 put into the target is read back through it.
    cloned->Set(4.0f);
    EXPECT_EQ(target.value, 4.0f) << "the same target";
    target.value = 6.0f;
    EXPECT_EQ(cloned->Get(), 6.0f);
}

TEST_F(ToolsPropertyListTest, RowWidgetsAreMadeFromTheirPrefixedTemplate)
{
    EXPECT_EQ(VlmTools::MakeValueWidgetTypeName("dialog_property", "float"), "dialog_property_float");
    // Names are cut at 255 characters. With a prefix of 300 the cut falls inside the prefix, so
    // the underscore and the type part are lost and only p's remain.
    const CString name = VlmTools::MakeValueWidgetTypeName(CString(300, 'p'), "float");
    EXPECT_EQ(name.size(), 255u);
    EXPECT_EQ(name, CString(255, 'p'));

    STarget<float> target;
    CVlmPtr<CVlmValue<float>> value = target.Make();
    {
        CLogCapture log;
        // Without a template of that name no widget is made, and the error names the full composed
        // name, not just the prefix.
        EXPECT_EQ(value->CreateWidget("no_such_prefix"), nullptr);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "no_such_prefix_float"));
    }
    CVlmGuiWidget* widget = value->CreateWidget("dialog_property");
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(HasContext(widget, GetDataTypeId<CVlmValue<float>>()));
    // The widget was made without a parent, so the test has to destroy it itself.
    CVlmGuiWidget::Destroy(widget);

    CVlmArray<CString> texts;
    texts.Add("Linear");
    CVlmPtr<SSearchList> list = SSearchList::Create("Linear", texts, {}, VlmTools::CSearch::DENSITY_COMPACT);
    CVlmPtr<CVlmStoredValue<CVlmPtr<SSearchList>>> listValue =
        CVlmStoredValue<CVlmPtr<SSearchList>>::Create(list);
    widget = listValue->CreateWidget("dialog_property");
    ASSERT_NE(widget, nullptr);
    // The object is a CVlmStoredValue, but the widget holds it under the id of its CVlmValue base,
    // so data functions written for the base type find it.
    EXPECT_TRUE(HasContext(widget, GetDataTypeId<CVlmValue<CVlmPtr<SSearchList>>>()));
    EXPECT_TRUE(HasContext(widget, GetDataTypeId<SSearchList>())) << "the list it holds";
    // Taken while the widget is alive, so references held through it are already counted. Setting
    // the same list again must leave the count as it is; a reference kept twice or dropped once
    // would show here.
    const int count = list->GetRefCount();
    listValue->Set(list);
    EXPECT_EQ(list->GetRefCount(), count) << "replacing a list by itself";
    CVlmGuiWidget::Destroy(widget);
}

TEST_F(ToolsPropertyListTest, TheListWidgetIsChosenByName)
{
    // The list widget is bound to this array by address, so the array has to outlive the bound
    // widgets.
    CVlmArray<CVlmProperty> rows;
    STarget<bool> target;
    CVlmPtr<CVlmValue<bool>> value = target.Make();
    rows.Add(CVlmProperty(value.Get(), "On", ""));
    struct Case
    {
        const char* name;
        const char* child;
        bool toChild;
    };
    // A widget named "list" takes the rows itself. Under another name, a child named "list" takes
    // them, and if there is no such child the rows go into the bound widget after all.
    for (const Case& c :
         {Case{"list", "list", false}, Case{"dialog", "list", true}, Case{"dialog", "other", false}})
    {
        CVlmGuiWidget* widget = Make(c.name, nullptr, {300.0f, 200.0f}, {0.0f, 0.0f});
        CVlmGuiWidget* child = Make(c.child, widget, {300.0f, 200.0f}, {0.0f, 0.0f});
        VlmTools::BindPropertyList(widget, &rows, "dialog_property");
        // Binding alone is not checked for rows; they are expected after this pass.
        Step();
        CVlmGuiWidget* list = c.toChild ? child : widget;
        // When the bound widget holds the rows itself, the child made above is counted among its
        // children too, so 2 - 1 leaves the single row. A list child holds nothing but the row.
        EXPECT_EQ(list->GetChildren().GetSize() - (c.toChild ? 0 : 1), 1) << c.name << " " << c.child;
        // The array context sits on the widget that was bound, also when the rows went into its
        // child.
        EXPECT_TRUE(HasContext(widget, GetDataTypeId<CVlmArray<CVlmProperty>>()));
        CVlmGuiWidget::Destroy(widget);
        Step();
    }
}

TEST_F(ToolsPropertyListTest, RowWidgetsAnswerTheRowAndTheValueAndStayWhileTheirRowDoes)
{
    STarget<float> first;
    STarget<float> second;
    first.value = 1.5f;
    CVlmPtr<CVlmValue<float>> a = first.Make();
    CVlmPtr<CVlmValue<float>> b = second.Make();
    CVlmArray<CVlmProperty> rows;
    rows.Add(CVlmProperty(a.Get(), "First", "the first"));
    CVlmGuiWidget* list = Make("list", nullptr, {300.0f, 200.0f}, {0.0f, 0.0f});
    VlmTools::BindPropertyList(list, &rows, "dialog_property");
    Step();
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    CVlmGuiWidget* row = list->GetChildren()[0];
    // A row widget answers for two types: the row with its name and description, and the value
    // behind it. Its template can use the data functions of both.
    EXPECT_TRUE(HasContext(row, GetDataTypeId<CVlmProperty>()));
    EXPECT_TRUE(HasContext(row, GetDataTypeId<CVlmValue<float>>()));
    // A further pass over unchanged rows must not rebuild them, so the widget is compared by
    // address.
    Step();
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    EXPECT_EQ(list->GetChildren()[0], row) << "an unchanged row keeps its widget";

    // Replaces the row in its cell. The array keeps its size and only the row's id differs, so a
    // check on the count alone would miss the change.
    rows[0] = CVlmProperty(b.Get(), "Second", "another row");
    Step();
    Step();
    // Still one child: the old widget has to be gone and not just joined by the new one.
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    // The old pointer is only compared here and never followed, since its widget may no longer
    // exist.
    EXPECT_NE(list->GetChildren()[0], row) << "another id in the cell: a new widget";
    CVlmGuiWidget::Destroy(list);
    Step();
}

} // namespace
