// Property values written back as .gui text through the registry's write functions, in text and in
// binary token form.
#include <cfloat>

#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

// Builds the array in the order given, because the writer must keep that order.
CVlmArray<CString> StringList(std::initializer_list<const char*> items)
{
    CVlmArray<CString> list;
    for (const char* item : items)
        list.Add(item);
    return list;
}

// Finds the writer through the registry by the property's token, so these tests cover the
// registration as well as the formatting.
class GuiPropertyWriters : public CGuiTest
{
protected:
    // What the property's registered writer puts into a text (or binary) file; "-" when it refused.
    CString Write(const SVlmGuiProperty& property, int textMode = 1)
    {
        const SVlmGuiPropertyRegistration* record = context->GetFactory().FindProperty(property.tokenId);
        EXPECT_TRUE(record && !record->write.empty()) << GetTokenText(property.tokenId);
        // Expectations do not end the function, so a missing record or writer has to be caught
        // here before it is called.
        if (!record || record->write.empty())
            return "-";
        COutputFile output(textMode);
        CWriter writer(output.GetFile());
        const bool written = record->write(context->GetFactory(), writer, property);
        // A writer that refuses must leave the file empty, with not even the property's name in
        // it, and one that succeeds must have written something.
        EXPECT_EQ(written, !output.GetText().empty()) << GetTokenText(property.tokenId);
        return written ? output.GetText() : CString("-");
    }
};

TEST_F(GuiPropertyWriters, ValuesAreWrittenInTheirTextForms)
{
    struct Case
    {
        SVlmGuiProperty property;
        const char* text;
    };
    // Percent values are scaled back, so 0.5 becomes 50%. Floats are written with six decimals and
    // then trimmed, which turns 0.0000001 into 0 and keeps the sign of -0. Quoting depends on the
    // property and not on the type: gfxtype and widgetanchor are bare, while name and blend_mode
    // are quoted, with quotes and backslashes escaped.
    const Case cases[] = {
        {MakeGuiProperty("size", CVlmGuiPercentValue<2>{{0.5f, 200.0f}, {true, false}}),
         "size = { 50% 200 }"},
        {MakeGuiProperty("addcolumn", CVlmGuiPercentValue<1>{{0.7f}, {true}}), "addcolumn = 70%"},
        {MakeGuiProperty("alpha", 1.0f), "alpha = 1"},
        {MakeGuiProperty("alpha", 0.1f), "alpha = 0.1"},
        {MakeGuiProperty("alpha", 0.0000001f), "alpha = 0"},
        {MakeGuiProperty("alpha", -0.0f), "alpha = -0"},
        {MakeGuiProperty("alpha", FLT_MAX), "alpha = 340282346638528859811704183484516925440"},
        {MakeGuiProperty("frame", 8), "frame = 8"},
        {MakeGuiProperty("fontsize", 12u), "fontsize = 12"},
        {MakeGuiProperty("visible", false), "visible = no"},
        {MakeGuiProperty("minimumsize", CVector2f(1.5f, 2.0f)), "minimumsize = { 1.5 2 }"},
        {MakeGuiProperty("spriteborder", CVector2i(3, -4)), "spriteborder = { 3 -4 }"},
        {MakeGuiProperty("color", CColor{1.0f, 0.25f, 0.0f, 1.0f}), "color = { 1 0.25 0 1 }"},
        {MakeGuiProperty("gfxtype", CString("icongfx")), "gfxtype = icongfx"},
        {MakeGuiProperty("widgetanchor", CString("top|left")), "widgetanchor = top|left"},
        {MakeGuiProperty("blend_mode", CString("add")), "blend_mode = \"add\""},
        {MakeGuiProperty("name", CString("say \"hi\" \\o/")), "name = \"say \\\"hi\\\" \\\\o/\""},
        {MakeGuiProperty("taborder", StringList({"a", "b"})), "taborder = { a b }"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Write(c.property), c.text) << c.text;
}

TEST_F(GuiPropertyWriters, AValueOfAnotherTypeWritesNothing)
{
    // No conversion is tried, not even from a whole number to a float: the stored type must be
    // exactly the registered one.
    for (const SVlmGuiProperty& property :
         {MakeGuiProperty("alpha", 1), MakeGuiProperty("size", CVector2f(1.0f, 2.0f)),
          MakeGuiProperty("name", 3), MakeGuiProperty("taborder", CString("a"))})
        EXPECT_EQ(Write(property), "-") << GetTokenText(property.tokenId);
}

TEST_F(GuiPropertyWriters, BinaryModeWritesEachPieceAsAStringToken)
{
    // The lengths are passed because the bytes contain zeros, where a plain C string would end.
    // The literals are split before \"alpha\" and \"0.5\" because a hex escape takes in every hex
    // digit that follows, so the a or the 0 would become part of it.
    const CString bytes = Write(MakeGuiProperty("alpha", 0.5f), 0);
    const CString expected = CString("\x0f\x00\x05\x00"
                                     "alpha",
                                     9) +
                             CString("\x0f\x00\x03\x00 = ", 7) +
                             CString("\x0f\x00\x03\x00"
                                     "0.5",
                                     7);
    EXPECT_EQ(bytes, expected);
}

TEST(GuiFloatText, TrailingZerosAndPointGo)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Zeros are removed only behind a decimal point: 120 keeps its zero, and 10.0 becomes 10, not
    // 1. The point goes too once nothing is left after it.
    const Case cases[] = {{"1.500000", "1.5"}, {"2.000000", "2"},   {"0.333333", "0.333333"},
                          {"120", "120"},      {"-0.000000", "-0"}, {"10.0", "10"}};
    for (const Case& c : cases)
    {
        CString text(c.in);
        // Trims the string in place, so each case needs its own copy of the input.
        TrimFloatText(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

} // namespace
