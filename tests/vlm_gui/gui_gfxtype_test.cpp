// The looks' effect creation from shader files and the two plain sprite looks.
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{

// Covers two stages of a look: descriptions whose shader statements are turned into effect
// properties, and live looks that are given those effects and drawn. The descriptions need no
// widget, while the drawing tests get theirs from Look().
class GfxTypeTest : public GuiSpriteTest
{
protected:
    // An icon widget's description with that gfx type and those properties.
    static SVlmGuiOptimizedDesc IconDesc(const char* gfxType,
                                         std::initializer_list<SVlmGuiProperty> properties)
    {
        SVlmGuiOptimizedDesc description;
        description.widgetTypeId = LookupToken("icon");
        // A null gfx type leaves the id at 0, which the log messages print as 'untyped'.
        description.gfxTypeId = gfxType ? LookupToken(gfxType) : 0;
        for (const SVlmGuiProperty& property : properties)
            description.properties.Add(property);
        return description;
    }

    // Counts the entries with that token, so a test can tell a removed property (0) from one that
    // was added twice (2).
    static int Count(const SVlmGuiOptimizedDesc& description, const char* name)
    {
        int count = 0;
        for (const SVlmGuiProperty& property : description.properties)
            count += property.tokenId == LookupToken(name);
        return count;
    }

    // Makes a new icon widget, stores it in the member that DrawLook() measures, and attaches a
    // look of type T to it. The look gets no texture or effects here; each test sets what it
    // needs.
    template <typename T>
    T* Look(const char* type, CVector2f widgetSize = {50.0f, 50.0f})
    {
        widget = Make("icon", nullptr, widgetSize);
        T* look = new T(widget);
        look->SetType(LookupToken(type));
        widget->SetGfxType(look);
        context->SetDrawer(drawer);
        return look;
    }

    // Draws at the widget's current size from the origin, so a Resize() between two calls is
    // followed. Recorded quads are not cleared and add up over a test.
    void DrawLook(CVlmGuiGfxType& look)
    {
        OnRenderThread([&] { look.Draw({0.0f, 0.0f, widget->GetSize().x, widget->GetSize().y}); });
    }

    CRecordingWidget* widget = nullptr;
};

TEST_F(GfxTypeTest, ShaderFileBecomesAnEffectPairOfTheDefaultAndDisabledEffect)
{
    SVlmGuiOptimizedDesc description =
        IconDesc("icongfx", {Property("shaderfile", CString("gfx/FX/vlmgui.shader"))});
    // The shaderfile property is exchanged for a single effect property, which is why the pair can
    // be read from index 0 afterwards.
    EXPECT_TRUE(CreateDefaultGfxTypeEffects(description));
    EXPECT_EQ(Count(description, "shaderfile"), 0);
    ASSERT_EQ(Count(description, "effect"), 1);
    const auto* pair = description.properties[0].value.Get<CVlmGuiGfxType::SDefaultEffects>();
    ASSERT_NE(pair, nullptr);
    for (const SVlmGuiEffects* set : {&pair->normal, &pair->disabled})
        ASSERT_TRUE(set->defaultEffect && set->spriteEffect && set->frameBlendEffect);
    // Without an effectname the base name is VlmGuiDefault, and the disabled set appends
    // "Disabled" to it. All three effects of a set share that effect name.
    EXPECT_EQ(pair->normal.defaultEffect->m_properties.effect, "VlmGuiDefault");
    EXPECT_EQ(pair->disabled.frameBlendEffect->m_properties.effect, "VlmGuiDefaultDisabled");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // An effect name the shader file lacks still leaves an effect property, with empty sets.
    SVlmGuiOptimizedDesc named = IconDesc("icongfx", {Property("shaderfile", CString("gfx/FX/vlmgui.shader")),
                                                      Property("effectname", CString("VlmGuiMissing"))});
    // An unknown effect name is handled differently from a missing shader: the effect property is
    // still added, though its effects are null.
    CreateDefaultGfxTypeEffects(named);
    EXPECT_EQ(Count(named, "effectname"), 0);
    ASSERT_EQ(Count(named, "effect"), 1);
    EXPECT_FALSE(named.properties[0].value.Get<CVlmGuiGfxType::SDefaultEffects>()->normal.defaultEffect);
    // One message comes from each of the three effects in the disabled set: default, sprite and
    // frame blend. The closing summary is logged once and begins with "Unknown:0" because this
    // description has no debug data.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "'gfx/FX/vlmgui.shader:VlmGuiMissingDisabled' for gui"), 3);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR,
                        "Unknown:0 - Failed creating effects for gfxtype 'icongfx' (widget "
                        "'icon'). See previous errors for details."),
              1);
}

TEST_F(GfxTypeTest, ShaderFileBesideAnEffectStatementMakesNothing)
{
    struct Case
    {
        const char* shaderFile;
        int messages;
    };
    for (const Case& c : {Case{"gfx/FX/vlmgui.shader", 1}, Case{"", 0}})
    {
        SVlmGuiOptimizedDesc description =
            IconDesc("icongfx", {Property("shaderfile", CString(c.shaderFile))});
        // The effect is placed among the data properties, not the ordinary ones. A count of 0
        // below therefore shows that no effect was made from the shader file, while the shaderfile
        // entry is removed all the same.
        SVlmGuiDataProperty effect;
        effect.tokenId = LookupToken("effect");
        description.dataProperties.Add(effect);
        // The log keeps growing over both cases, so each one compares only the messages it added
        // itself.
        const int before = log.Count(LOG_CHANNEL_ERROR, "Both effect and shaderfile");
        CreateDefaultGfxTypeEffects(description);
        EXPECT_EQ(Count(description, "effect"), 0) << c.shaderFile;
        EXPECT_EQ(Count(description, "shaderfile"), 0) << c.shaderFile;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR,
                            "Both effect and shaderfile scripted for gfxtype 'icongfx' (widget "
                            "'icon')") -
                      before,
                  c.messages)
            << c.shaderFile;
    }
}

TEST_F(GfxTypeTest, MissingShaderIsReportedUnlessOptionalOrAnEffectIsGiven)
{
    SVlmGuiOptimizedDesc icon = IconDesc("icongfx", {});
    CreateDefaultGfxTypeEffects(icon);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "No shader specified for gfxtype 'icongfx' (widget 'icon')"), 1);
    SVlmGuiOptimizedDesc untyped = IconDesc(nullptr, {});
    CreateDefaultGfxTypeEffects(untyped);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "No shader specified for gfxtype 'untyped' (widget 'icon')"), 1);

    SVlmGuiOptimizedDesc optional = IconDesc("icongfx", {});
    // The third argument marks the shader as optional, so its absence is not reported.
    CVlmGuiGfxType::CreateEffects(optional, "VlmGuiDefault", true, CVlmArray<CString>());
    CVlmGuiGfxType::SDefaultEffects pair;
    // The pair was never filled with effects. An effect property being present is enough to stop
    // the report, and the description keeps exactly that one entry.
    SVlmGuiOptimizedDesc given = IconDesc("icongfx", {Property("effect", pair)});
    CreateDefaultGfxTypeEffects(given);
    EXPECT_EQ(Count(given, "effect"), 1);
    // Both messages stem from the first two descriptions, so the optional one and the one with its
    // own effect added none.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "No shader specified"), 2);
}

TEST_F(GfxTypeTest, IconTakesItsFrameOrTextureSizeAsPreferredSizeUnlessSized)
{
    const CVlmPtr<CGfxTexture> picture = MakeTexture("gfx/interface/icon.dds", 256, 64);
    struct Case
    {
        bool frameGrid;
        bool sized;
        bool expected;
        CVector2f size;
    };
    // With a frame grid the preferred size is one 64x32 cell, without it the whole 256x64 texture.
    // The last row has a size property in its description, so the look must leave the setting
    // alone.
    const Case cases[] = {
        {true, false, true, {64.0f, 32.0f}},
        {false, false, true, {256.0f, 64.0f}},
        {true, true, false, {}},
    };
    for (const Case& c : cases)
    {
        // Settings are worked out before any widget is involved, so the look is made without one.
        CVlmGuiGfxTypeImageSprite look(nullptr);
        look.SetProperty(Property("texture", picture.Get()));
        if (c.frameGrid)
            look.SetProperty(Property("framesize", CVector2i(64, 32)));
        SVlmGuiOptimizedDesc description = IconDesc("icongfx", {});
        // Only the presence of a size property matters here, so a default value will do.
        if (c.sized)
            description.properties.Add(Property("size", CVlmGuiPercentValue<2>{}));
        SVlmGuiWidgetSettingsList settings;
        // An entry already there is overwritten.
        SetWidgetSetting(settings, CVlmGuiWidget::SPreferredSize{1.0f, 1.0f});
        EXPECT_TRUE(look.ApplyWidgetSettings(description, &settings));
        const CVlmGuiWidget::SPreferredSize* preferred =
            FindWidgetSetting<CVlmGuiWidget::SPreferredSize>(settings);
        ASSERT_NE(preferred, nullptr);
        // The 1x1 entry stored above acts as a marker: reading it back shows that the look did not
        // write a size of its own.
        const CVector2f expected = c.expected ? c.size : CVector2f(1.0f, 1.0f);
        EXPECT_EQ(CVector2f(preferred->width, preferred->height), expected);
    }
}

TEST_F(GfxTypeTest, TextAndBackgroundLooksGiveTheirOwnersTheirTexturesSize)
{
    // A textured text box and a widget with a textured background, neither given a size.
    const CVlmPtr<CGfxTexture> frame = MakeTexture("gfx/interface/field.dds", 96, 28);
    auto* textbox = new CVlmGuiTextbox(context);
    textbox->SetParent(context->GetRoot());
    auto* text = new CVlmGuiGfxTypeTextWidget(textbox, false);
    textbox->SetGfxType(text);
    text->SetProperty(Property("texture", frame.Get()));
    // The description is empty, so nothing in it competes with the texture and the text box takes
    // on 96x28.
    EXPECT_TRUE(textbox->ApplyDescription(SVlmGuiOptimizedDesc()));
    EXPECT_EQ(textbox->GetSize(), CVector2f(96.0f, 28.0f));

    SVlmGuiOptimizedDesc background;
    background.properties.Add(Property("texture", frame.Get()));
    SVlmGuiOptimizedDesc panel;
    panel.properties.Add(Property("background", background));
    CRecordingWidget* owner = Make("panel", nullptr, {10.0f, 10.0f});
    // The owner begins at 10x10 and gets its size from the texture of the background nested in its
    // description, without having a texture property itself.
    EXPECT_TRUE(owner->ApplyDescription(panel));
    EXPECT_EQ(owner->GetSize(), CVector2f(96.0f, 28.0f));

    // A size of the description's own wins.
    panel.properties.Add(Property("size", CVlmGuiPercentValue<2>{}));
    // The same description now carries a size whose default value comes out as 0x0. That replaces
    // the initial 10x10 as well, and the texture's size is not used.
    CRecordingWidget* sized = Make("sized", nullptr, {10.0f, 10.0f});
    sized->ApplyDescription(panel);
    EXPECT_EQ(sized->GetSize(), CVector2f(0.0f, 0.0f));
}

TEST_F(GfxTypeTest, ProportionalIconShowsTheMiddleOfTheLongerSide)
{
    MakeEffects();
    const CVlmPtr<CGfxTexture> wide = MakeTexture("gfx/interface/wide.dds", 200, 100);
    auto* look = Look<CVlmGuiGfxTypeProportionallyStretchedIcon>("propstretchedicongfx");
    look->SetDefaultEffects({effects, disabledEffects});
    look->SetProperty(Property("texture", wide.Get()));
    DrawLook(*look);
    ASSERT_EQ(drawer->quads.size(), 1u);
    // The square widget shows a square part of the 200x100 picture, which is half its width and
    // its full height. The hidden half is split evenly, so the part starts at (1 - 0.5) / 2 =
    // 0.25. The values are x, y, width and height.
    EXPECT_EQ(drawer->quads[0].texRect, CVector4f(0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(drawer->quads[0].effect, effects.defaultEffect.Get());
    EXPECT_EQ(drawer->quads[0].firstTexture, wide.Get());

    // A taller widget keeps the full height: of the picture, or of the frame cell with a frame grid.
    widget->Resize({50.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    // A 50x100 widget has an aspect of 0.5 against the picture's 2, so 0.5 / 2 = 0.25 of the width
    // is visible, starting at (1 - 0.25) / 2 = 0.375.
    EXPECT_EQ(look->GetUvRect(), (SVlmGuiUvRect{0.375f, 0.0f, 0.25f, 1.0f}));
    // Cells of 100x50 divide the picture into a 2x2 grid, and frame 4 is the lower right cell,
    // starting at 0.5, 0.5. The cell has the picture's aspect, so the same 0.375 and 0.25 apply,
    // halved to the cell's width: x = 0.6875 and width = 0.125.
    look->SetProperty(Property("framesize", CVector2i(100, 50)));
    look->SetProperty(Property("frame", 4));
    EXPECT_EQ(look->GetUvRect(), (SVlmGuiUvRect{0.5f + 0.375f * 0.5f, 0.5f, 0.25f * 0.5f, 0.5f}));
}

TEST_F(GfxTypeTest, DisabledWidgetDrawsWithTheDisabledEffects)
{
    MakeEffects();
    const CVlmPtr<CGfxTexture> picture = MakeTexture("gfx/interface/icon.dds", 32, 32);
    auto* look = Look<CVlmGuiGfxTypeImageSprite>("icongfx");
    CVlmGuiGfxType::SDefaultEffects pair{effects, disabledEffects};
    EXPECT_TRUE(look->SetProperty(Property("effect", pair)));
    look->SetProperty(Property("texture", picture.Get()));
    DrawLook(*look);
    // The effect set is chosen at draw time from the widget's state, so the look needs no new
    // properties when the widget is disabled. The rectangle is the same in both states.
    widget->SetEnabled(false);
    DrawLook(*look);
    ASSERT_EQ(drawer->quads.size(), 2u);
    EXPECT_EQ(drawer->quads[0].effect, effects.defaultEffect.Get());
    EXPECT_EQ(drawer->quads[1].effect, disabledEffects.defaultEffect.Get());
    EXPECT_EQ(drawer->quads[1].rect, (SVlmGuiRect{0.0f, 0.0f, 50.0f, 50.0f}));
}

TEST_F(GfxTypeTest, IconPropertiesDebugTextAndReadBack)
{
    const CVlmPtr<CGfxTexture> picture = MakeTexture("gfx/interface/icon.dds", 256, 64);
    auto* look = Look<CVlmGuiGfxTypeImageSprite>("icongfx");
    CString text;
    // Before a texture is set, the text has no frame line.
    look->GetDebugText(text);
    EXPECT_EQ(text, "GfxType: icongfx\n");
    look->SetProperty(Property("texture", picture.Get()));
    look->SetProperty(Property("framesize", CVector2i(64, 32)));
    look->SetProperty(Property("frame", 3));
    // Emptied so that the next comparison sees only what the second call writes.
    text.clear();
    look->GetDebugText(text);
    // 256 / 64 = 4 columns by 64 / 32 = 2 rows makes 8 frames, of which the third is selected.
    EXPECT_EQ(text, "GfxType: icongfx\nFrame: 3/8\n");

    // An effect of another type is reported and handed to the sprite, which does not take it.
    EXPECT_FALSE(look->SetProperty(Property("effect", CString("x"))));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);

    look->SetProperty(Property("alpha", 0.25f));
    // The property passed in states which type is wanted, and its value of 0 is overwritten with
    // the look's 0.25.
    SVlmGuiProperty alpha = Property("alpha", 0.0f);
    EXPECT_TRUE(look->GetProperty(alpha));
    EXPECT_EQ(*alpha.value.Get<float>(), 0.25f);
    look->SetProperty(Property("modify_texture", SVlmGuiOptimizedDesc()));
    // The null pointer only supplies the type to ask for. What comes back is the address of the
    // sprite's own layer list and not a copy, so it is valid only as long as the look.
    SVlmGuiProperty layers =
        Property("modify_textures", static_cast<CVlmArray<CVlmGuiImageSprite::SSpriteTexture>*>(nullptr));
    EXPECT_TRUE(look->GetProperty(layers));
    EXPECT_EQ(*layers.value.Get<CVlmArray<CVlmGuiImageSprite::SSpriteTexture>*>(),
              &look->GetSprite().GetLayers());
    // Alpha is a float, so asking for it with an integer is refused.
    SVlmGuiProperty wrong = Property("alpha", 1);
    EXPECT_FALSE(look->GetProperty(wrong));
    // A frame can be set on this look but not read back through GetProperty(). One of the two
    // messages counted below is from the wrong effect type above, so these two refused reads add
    // just one between them.
    SVlmGuiProperty other = Property("frame", 0);
    EXPECT_FALSE(look->GetProperty(other));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 2);
}

} // namespace
