// The web window as every GUI factory gets it, and the property replacement the tools' default
// descriptions use.
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/tools_gui/vlm_gui_property_edit.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_gui/vlm_gui_type_registry.h"

#include <gtest/gtest.h>

namespace
{
// The empty subclass only gives these tests their own suite name. What they use without declaring
// it, such as context and drawer, comes from the fixture or the included support headers.
class WebWindowTest : public GuiSpriteTest
{
};

TEST_F(WebWindowTest, EveryFactoryGetsBothTypesWithOneClassId)
{
    // A second factory must find both types as the first did, so registering them cannot be
    // something that works once per process. Comparing the class id with the same GetWidgetTypeId
    // value in both rounds also shows that it does not change from one factory to the next.
    for (int round = 0; round < 2; ++round)
    {
        CVlmGuiFactory factory(context);
        const SVlmGuiGfxTypeRegistration* look = factory.FindGfxType(LookupToken("webwindowgfx"));
        const SVlmGuiWidgetRegistration* widget = factory.FindWidgetType(LookupToken("webwindow"));
        ASSERT_NE(look, nullptr) << round;
        ASSERT_NE(widget, nullptr) << round;
        EXPECT_EQ(look->key.name, "webwindowgfx");
        EXPECT_FALSE(look->prepare.empty()) << "sprite looks make their default effects";
        EXPECT_TRUE(widget->prepare.empty());
        EXPECT_EQ(widget->widgetClassId, GetWidgetTypeId<CVlmGuiWebWindow>()) << round;
        // The key only proves the name, so the look is built and its dynamic type checked as well.
        CVlmPtr<CVlmGuiGfxType> made = look->create(nullptr);
        EXPECT_NE(dynamic_cast<CVlmGuiGfxTypeImageSprite*>(made.Get()), nullptr);
    }
}

TEST_F(WebWindowTest, AWebWindowFromAGuiFileHoldsNoBrowserAndDrawsOnlyItsLook)
{
    CVlmGuiFactory& factory = context->GetFactory();
    CRegistryStatementReader reader(factory);
    ReadStatements("name = \"store_page\"\nsize = { 64 32 }\ngfxtype = webwindowgfx\n", reader);
    ASSERT_TRUE(reader.unknownKeys.empty());
    // The statements read above carry no widget type, so it is filled in by hand; the widget type
    // id in the optimized description has to lead back to CVlmGuiWebWindow.
    reader.description.name = "webwindow";
    SVlmGuiResolvedDesc resolved(reader.description);
    // Carries the parsed properties over, gfxtype among them, which is where the expected
    // gfxTypeId comes from.
    resolved.properties = reader.description.properties;
    SVlmGuiOptimizedDesc optimized(resolved);
    ASSERT_TRUE(OptimizeGuiDesc(context, resolved, optimized));
    EXPECT_EQ(optimized.gfxTypeId, LookupToken("webwindowgfx"));

    const SVlmGuiWidgetRegistration* type = factory.FindWidgetType(optimized.widgetTypeId);
    ASSERT_NE(type, nullptr);
    auto* window = dynamic_cast<CVlmGuiWebWindow*>(type->create(context, nullptr));
    ASSERT_NE(window, nullptr);
    window->SetParent(context->GetDefaultLayer());
    EXPECT_FALSE(window->HasBrowser());
    factory.CreateGfxType(window, optimized.gfxTypeId);
    auto* look = dynamic_cast<CVlmGuiGfxTypeImageSprite*>(window->GetGfxType());
    ASSERT_NE(look, nullptr);

    MakeEffects();
    look->SetDefaultEffects({effects, disabledEffects});
    const CVlmPtr<CGfxTexture> page = MakeTexture("gfx/interface/page.dds", 64, 32);
    look->SetProperty(Property("texture", page.Get()));
    context->SetDrawer(drawer);
    const SVlmGuiRect rect{0.0f, 0.0f, 64.0f, 32.0f};
    // Draws the look by itself first, as the reference for what the window may draw.
    OnRenderThread([&] { look->Draw(rect); });
    ASSERT_EQ(drawer->quads.size(), 1u);
    const CRecordingDrawer::SQuad alone = drawer->quads[0];
    // Without this the count after the window's draw would still include the look's own quad.
    drawer->quads.clear();
    // One quad of the same kind and effect as the reference means that the window adds nothing of
    // its own.
    OnRenderThread([&] { window->Draw(rect); });
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].kind, alone.kind);
    EXPECT_EQ(drawer->quads[0].effect, alone.effect);
    EXPECT_EQ(drawer->quads[0].firstTexture, page.Get());
}

constexpr int32_t kGfxTypeToken = 100;
constexpr int32_t kOtherToken = 7;

// Sets the token and the value only; debugData stays as constructed, so the serial checked later
// comes from SetGuiProperty.
SVlmGuiProperty Record(int32_t tokenId, const char* text)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(CString(text));
    return property;
}

// A value that holds no CString yields a readable word, so a failed comparison prints something
// useful.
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

    // The list goes from a, keep, b, c to keep, webwindowgfx: all three records of the token are
    // dropped and the new one is appended, not put in the place of the first.
    SetGuiProperty(description, kGfxTypeToken, CString("webwindowgfx"));
    ASSERT_EQ(description.properties.GetSize(), 2);
    EXPECT_EQ(description.properties[0].tokenId, kOtherToken);
    EXPECT_STREQ(TextOf(description.properties[0]), "keep");
    const SVlmGuiProperty& last = description.properties[1];
    EXPECT_EQ(last.tokenId, kGfxTypeToken);
    EXPECT_STREQ(TextOf(last), "webwindowgfx");
    ASSERT_TRUE(last.debugData);
    // The id is copied out because the next SetGuiProperty replaces the record that the reference
    // names.
    const uint64_t first = last.debugData->nodeId;

    SetGuiProperty(description, kGfxTypeToken, CString("again"));
    ASSERT_EQ(description.properties.GetSize(), 2);
    EXPECT_GT(description.properties[1].debugData->nodeId, first) << "each record gets the next serial";
}

TEST(GuiPropertyEditTest, RemoveGuiPropertyErasesAdjacentRecordsToo)
{
    SVlmGuiWidgetDesc description;
    // The records a and b are neighbours on purpose. Erasing a moves b into its index, and a loop
    // that then stepped on would miss it.
    for (const SVlmGuiProperty& property : {Record(kGfxTypeToken, "a"), Record(kGfxTypeToken, "b"),
                                            Record(kOtherToken, "keep"), Record(kGfxTypeToken, "c")})
        description.properties.Add(property);
    RemoveGuiProperty(description, kGfxTypeToken);
    ASSERT_EQ(description.properties.GetSize(), 1);
    EXPECT_STREQ(TextOf(description.properties[0]), "keep");
    // Removing a token that has no record left changes nothing.
    RemoveGuiProperty(description, kGfxTypeToken);
    EXPECT_EQ(description.properties.GetSize(), 1);
}
} // namespace
