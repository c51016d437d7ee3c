// The web window as every GUI factory gets it, and the property replacement the tools' default
// descriptions use.
#include "vlm_gui/tools_gui/vlm_gui_property_edit.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kGfxTypeToken = 100;
constexpr int32_t kOtherToken = 7;

SVlmGuiProperty Record(int32_t tokenId, const char* text)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(CString(text));
    return property;
}

const char* TextOf(const SVlmGuiProperty& property)
{
    const CString* text = property.value.Get<CString>();
    return text ? text->c_str() : "(none)";
}

TEST(GuiPropertyEditTest, SetGuiPropertyLeavesOneRecordOfTheTokenLast)
{
    SVlmGuiWidgetDesc description;
    for (const SVlmGuiProperty& property : {Record(kGfxTypeToken, "a"), Record(kOtherToken, "keep"),
                                            Record(kGfxTypeToken, "b"), Record(kGfxTypeToken, "c")})
        description.properties.Add(property);

    SetGuiProperty(description, kGfxTypeToken, CString("webwindowgfx"));
    ASSERT_EQ(description.properties.GetSize(), 2);
    EXPECT_EQ(description.properties[0].tokenId, kOtherToken);
    EXPECT_STREQ(TextOf(description.properties[0]), "keep");
    const SVlmGuiProperty& last = description.properties[1];
    EXPECT_EQ(last.tokenId, kGfxTypeToken);
    EXPECT_STREQ(TextOf(last), "webwindowgfx");
    ASSERT_TRUE(last.debugData);
    const uint64_t first = last.debugData->nodeId;

    SetGuiProperty(description, kGfxTypeToken, CString("again"));
    ASSERT_EQ(description.properties.GetSize(), 2);
    EXPECT_GT(description.properties[1].debugData->nodeId, first) << "each record gets the next serial";
}

TEST(GuiPropertyEditTest, RemoveGuiPropertyErasesAdjacentRecordsToo)
{
    SVlmGuiWidgetDesc description;
    for (const SVlmGuiProperty& property : {Record(kGfxTypeToken, "a"), Record(kGfxTypeToken, "b"),
                                            Record(kOtherToken, "keep"), Record(kGfxTypeToken, "c")})
        description.properties.Add(property);
    RemoveGuiProperty(description, kGfxTypeToken);
    ASSERT_EQ(description.properties.GetSize(), 1);
    EXPECT_STREQ(TextOf(description.properties[0]), "keep");
    RemoveGuiProperty(description, kGfxTypeToken);
    EXPECT_EQ(description.properties.GetSize(), 1);
}
} // namespace
