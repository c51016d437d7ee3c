// Property values read from .gui text through the registry's read functions: plain values, fixed
// number lists, pixel-or-percent values and string lists, with the reader's messages.
#include <cmath>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

// Runs whole snippets through the registry's readers, so a test sees both the stored value and how
// the reader goes on with the following statement.
class GuiPropertyReaders : public CGuiTest
{
protected:
    // Reads the text as one block; its first property must hold a T.
    template <typename T>
    T ReadOne(const char* text)
    {
        // A new reader for each call keeps properties of an earlier text out of the first slot. It
        // stays in the member so that a test can look at the remaining properties afterwards; the
        // value itself is returned as a copy.
        holder = std::make_unique<CRegistryStatementReader>(context->GetFactory());
        ReadStatements(text, *holder);
        EXPECT_FALSE(holder->description.properties.IsEmpty()) << text;
        // The expectation above does not stop the test, so this return keeps the index below from
        // reading an empty array.
        if (holder->description.properties.IsEmpty())
            return T{};
        // Get gives null when the property holds another type, which fails the test and returns a
        // default value.
        const T* value = holder->description.properties[0].value.Get<T>();
        EXPECT_NE(value, nullptr) << text;
        return value ? *value : T{};
    }

    std::unique_ptr<CRegistryStatementReader> holder;
};

TEST_F(GuiPropertyReaders, PlainValuesReadAsWrittenAndMalformedOnesAsZero)
{
    CLogCapture log;
    // The words are case sensitive. A malformed value also reads as false, so the log is what
    // tells it apart from a plain no.
    EXPECT_FALSE(ReadOne<bool>("visible = Yes\n"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Malformed token: Yes"));
    EXPECT_TRUE(ReadOne<bool>("visible = yes\n"));
    EXPECT_EQ(ReadOne<int32_t>("frame = 0x10\n"), 16);
    // Whole numbers follow the C prefixes: 0x10 is 16, and a leading zero means octal, so 010 is
    // 8.
    EXPECT_EQ(ReadOne<int32_t>("frame = 010\n"), 8);
    EXPECT_EQ(ReadOne<int32_t>("frame = many\n"), 0);
    EXPECT_EQ(ReadOne<uint32_t>("fontsize = 14\n"), 14u);
    EXPECT_FLOAT_EQ(ReadOne<float>("alpha = 0.25\n"), 0.25f);
    EXPECT_EQ(ReadOne<CString>("name = \"send button\"\n"), "send button");
    EXPECT_EQ(ReadOne<CVector2i>("framesize = { 0x10 -2 }\n"), CVector2i(16, -2));
    // Only three of the four components are given; the missing last one becomes 0, not 1.
    EXPECT_EQ(ReadOne<CColor>("color = { 1 0.5 0 }\n"), (CColor{1.0f, 0.5f, 0.0f, 0.0f}));
    // Quoted and bare words may be mixed in one list and give the same kind of string.
    const CVlmArray<CString> order = ReadOne<CVlmArray<CString>>("taborder = { \"send\" cancel }\n");
    ASSERT_EQ(order.GetSize(), 2);
    EXPECT_EQ(order[0], "send");
    EXPECT_EQ(order[1], "cancel");
}

TEST_F(GuiPropertyReaders, FixedListsKeepWhatFitsAndReportTheRest)
{
    struct Case
    {
        const char* text;
        CVector2f value;
        const char* message;
    };
    // Missing and malformed items leave 0 in their place, and items beyond the second are dropped
    // with a message giving the full count, 3. A value without braces is reported, yet the
    // property is still set, to zeros.
    const Case cases[] = {
        {"minimumsize = { 1 2 }\nalpha = 1\n", {1.0f, 2.0f}, nullptr},
        {"minimumsize = { 5 }\nalpha = 1\n", {5.0f, 0.0f}, nullptr},
        {"minimumsize = { 1 2 3 }\nalpha = 1\n", {1.0f, 2.0f}, "Cannot read this many items into array: 3"},
        {"minimumsize = { 1 x }\nalpha = 1\n", {1.0f, 0.0f}, "Malformed token: x"},
        {"minimumsize = 10\nalpha = 1\n", {}, "expected { after \"minimumsize\", got: 10"},
    };
    for (const Case& c : cases)
    {
        // A log for each case, so that a message from one row cannot satisfy or spoil the next.
        CLogCapture log;
        EXPECT_EQ(ReadOne<CVector2f>(c.text), c.value) << c.text;
        // The statement after the list is read as its own.
        ASSERT_EQ(holder->description.properties.GetSize(), 2) << c.text;
        EXPECT_EQ(holder->description.properties[1].tokenId, LookupToken("alpha")) << c.text;
        if (c.message)
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.text;
        else
            EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Error")) << c.text;
    }
}

TEST_F(GuiPropertyReaders, PercentVectorsReadPixelsAndFractions)
{
    struct Case
    {
        const char* text;
        CVlmGuiPercentValue<2> value;
    };
    // A percent sign divides by a hundred and sets the flag, so 50% is stored as 0.5 with true,
    // while 20 stays 20 pixels with false. Each component is judged alone: a malformed first one
    // becomes 0 and the 100% after it is still read. The @w row puts the variable's value, 30, in
    // its place.
    const Case cases[] = {
        {"size = { 50% 20 }\n", {{0.5f, 20.0f}, {true, false}}},
        {"size = { 10 }\n", {{10.0f, 0.0f}, {false, false}}},
        {"size = {}\n", {{0.0f, 0.0f}, {false, false}}},
        {"size = { wide 100% }\n", {{0.0f, 1.0f}, {false, true}}},
        {"@w = 30\nposition = { @w 5 }\n", {{30.0f, 5.0f}, {false, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOne<CVlmGuiPercentValue<2>>(c.text), c.value) << c.text;
}

TEST_F(GuiPropertyReaders, AThirdComponentIsLoggedAndDropped)
{
    CLogCapture log;
    EXPECT_EQ(ReadOne<CVlmGuiPercentValue<2>>("size = { 1 2 3 }\nalpha = 1\n"),
              (CVlmGuiPercentValue<2>{{1.0f, 2.0f}, {false, false}}));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Index out of bounds for gui percent value 2 >= 2 at: file: gui/t.gui"));
    // The list is read to its closing brace despite the surplus item, so alpha is still found as
    // the second property.
    EXPECT_EQ(holder->description.properties.GetSize(), 2);
}

TEST_F(GuiPropertyReaders, APercentVectorWithoutBracesIsMalformedAndNotSet)
{
    CLogCapture log;
    // ReadOne is not used, since it would take the first stored property, and here that is alpha.
    holder = std::make_unique<CRegistryStatementReader>(context->GetFactory());
    ReadStatements("size = 10\nalpha = 1\n", *holder);
    // There is one result per statement. Unlike a fixed list such as minimumsize, a percent vector
    // without braces is refused and stores nothing.
    EXPECT_EQ(holder->results, (std::vector<bool>{false, true}));
    ASSERT_EQ(holder->description.properties.GetSize(), 1);
    EXPECT_EQ(holder->description.properties[0].tokenId, LookupToken("alpha"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Malformed token: 10"));
}

TEST_F(GuiPropertyReaders, PercentColumnsRepeatAndScaleByAHundredth)
{
    holder = std::make_unique<CRegistryStatementReader>(context->GetFactory());
    ReadStatements("addcolumn = 33.3%\naddcolumn = 120\nalpha = 1\nalpha = 2\n", *holder);
    // addcolumn may be repeated and keeps each entry, while the second alpha is refused, so four
    // statements leave three properties.
    EXPECT_EQ(holder->results, (std::vector<bool>{true, true, true, false}));
    const CVlmArray<SVlmGuiProperty>& properties = holder->description.properties;
    ASSERT_EQ(properties.GetSize(), 3);
    const CVlmGuiPercentValue<1>* third = properties[0].value.Get<CVlmGuiPercentValue<1>>();
    ASSERT_NE(third, nullptr);
    // The comparison is exact, so the expected value repeats the reader's steps: round 33.3 to
    // float, then multiply by 0.01f. Writing 0.333f could differ in the last bit.
    EXPECT_EQ(third->values[0], static_cast<float>(static_cast<float>(33.3) * 0.01f));
    EXPECT_TRUE(third->percent[0]);
    EXPECT_EQ(*properties[1].value.Get<CVlmGuiPercentValue<1>>(),
              (CVlmGuiPercentValue<1>{{120.0f}, {false}}));
}

TEST_F(GuiPropertyReaders, FileConstructsNeverReadAsProperties)
{
    holder = std::make_unique<CRegistryStatementReader>(context->GetFactory());
    ReadStatements("using = base\ntemplate = t\n", *holder);
    // Both statements are turned down by the property reader, and neither leaves an entry behind.
    EXPECT_EQ(holder->results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(holder->description.properties.IsEmpty());
}

} // namespace
