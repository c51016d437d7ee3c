// The text look on the recording drawer: colours, font sizes at scales, relayout, autoresize,
// selection quads and a missing font.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"

#include "tests/vlm_gui/gui_text_widget_support.h"

namespace
{

// Each test builds a label, sets its properties, draws it and compares the look's layout with the
// texts and quads that the recording drawer collected. Look gives access to the text look behind a
// label, where the font, the layout and the sprite are read. The drawer keeps its records from one
// draw to the next, so tests clear them before counting entries or reading them by index.
class TextGfxTypeTest : public TextWidgetFixture
{
protected:
    CVlmGuiGfxTypeTextWidget* Look(CVlmGuiTextWidget* label) { return label->GetTextGfxType(); }
};

TEST_F(TextGfxTypeTest, DisabledTextIsHalfBrightAndOpaqueAndAlphaTintsOnlyTheText)
{
    CTestTextWidget* label = MakeLabel("abc", {200.0f, 40.0f});
    EXPECT_TRUE(label->SetProperty(GuiProperty("fontcolor", CColor{1.0f, 0.0f, 0.0f, 0.5f})));
    EXPECT_TRUE(label->SetProperty(GuiProperty("alpha", 0.5f)));
    Draw(label);
    // Opacity reaches the drawer apart from the layout colour, so the font colour keeps its own
    // alpha of 0.5 here.
    EXPECT_EQ(Look(label)->GetLayout().color, (CColor{1.0f, 0.0f, 0.0f, 0.5f}));
    label->SetEnabled(false);
    drawer->texts.clear();
    Draw(label);
    // Disabling halves red from 1.0 to 0.5 and puts alpha at 1.0, whatever alpha the font colour
    // had.
    EXPECT_EQ(Look(label)->GetLayout().color, (CColor{0.5f, 0.0f, 0.0f, 1.0f}));
    ASSERT_EQ(drawer->texts.size(), 1u);
    EXPECT_EQ(drawer->texts[0].quads, 3);
    EXPECT_EQ(drawer->texts[0].color, (CColor{1.0f, 1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(Look(label)->GetSprite().GetColor().a, 1.0f) << "the picture keeps its opacity";

    // The property starts at 0.0 so that the 0.5 read back can only come from the look.
    SVlmGuiProperty alpha = GuiProperty("alpha", 0.0f);
    EXPECT_TRUE(Look(label)->GetProperty(alpha));
    EXPECT_EQ(*alpha.value.Get<float>(), 0.5f);
}

TEST_F(TextGfxTypeTest, FontSizeFollowsTheAccumulatedScale)
{
    CTestTextWidget* label = MakeLabel("abc", {200.0f, 40.0f});
    EXPECT_TRUE(label->SetProperty(GuiProperty("fontsize", uint32_t(20))));
    // The pixel size is the font size times the scale with the fraction dropped: 20 * 0.33 = 6.6
    // gives 6. The unscaled size stays 20 throughout.
    for (auto [scale, pixels] : {std::pair{1.5f, 30}, std::pair{0.33f, 6}, std::pair{1.0f, 20}})
    {
        label->SetScale(scale);
        ASSERT_NE(Look(label)->GetFont(), nullptr);
        EXPECT_EQ(Look(label)->GetFont()->size, pixels) << scale;
        EXPECT_EQ(Look(label)->GetLayout().scale, scale);
    }
    EXPECT_EQ(Look(label)->GetFontSize(), 20u);
    CString debug;
    label->GetGfxTypeDebugText(debug);
    EXPECT_NE(debug.find("Font Name: box\nFont Size: 20\n"), CString::npos) << debug;
}

TEST_F(TextGfxTypeTest, ASizeChangeRelaysOutMultilineText)
{
    CTestTextWidget* label = MakeLabel("aaaa bbbb cccc", {400.0f, 200.0f}, false);
    EXPECT_TRUE(label->SetProperty(GuiProperty("multiline", true)));
    Draw(label);
    // Holding a reference lets the second check see the lines made by the later draw without
    // fetching the layout again.
    const SVlmTextLayout& layout = Look(label)->GetLayout();
    EXPECT_EQ(layout.lines.GetSize(), 1);
    label->Resize({70.0f, 200.0f}, kGuiAnchorTopLeft, false, false);
    Draw(label);
    EXPECT_EQ(layout.lines.GetSize(), 3);
}

TEST_F(TextGfxTypeTest, AutoresizeFitsTheTextPlusMarginsWithinTheMinimum)
{
    CTestTextWidget* label = MakeLabel("abcdef", {400.0f, 200.0f});
    label->SetProperty(GuiProperty("margin_left", 2.0f));
    label->SetProperty(GuiProperty("margin_right", 3.0f));
    label->SetProperty(GuiProperty("margin_top", 1.0f));
    label->SetProperty(GuiProperty("margin_bottom", 4.0f));
    EXPECT_TRUE(label->SetProperty(GuiProperty("autoresize", true)));
    const SVlmTextRect& bounds = Look(label)->GetLayout().bounds;
    ASSERT_GT(bounds.width, 0.0f);
    // The width is the text bounds plus 0.01 plus the side margins, 2 + 3 = 5. The height adds 1 +
    // 4 = 5 in the same way.
    EXPECT_FLOAT_EQ(label->GetSize().x, bounds.width + 0.01f + 5.0f);
    EXPECT_FLOAT_EQ(label->GetSize().y, bounds.height + 0.01f + 5.0f);
    EXPECT_FALSE(Look(label)->GetLayout().dirty) << "the fitted text needs no new layout";

    label->SetMinimumSize({300.0f, 10.0f});
    label->SetText("ab");
    label->UpdateTextLayout(label->GetMinimumSize(), label->GetMaximumSize());
    EXPECT_FLOAT_EQ(label->GetSize().x, 300.0f) << "the minimum's text area is the least";

    // Margins refit an autoresized widget at once.
    label->SetMinimumSize({0.0f, 0.0f});
    // The x part of the margin applies to both left and right, so 2 * 10 = 20 is added to the
    // width.
    label->SetProperty(GuiProperty("margin", CVector2f(10.0f, 0.0f)));
    EXPECT_FLOAT_EQ(label->GetSize().x, Look(label)->GetLayout().bounds.width + 0.01f + 20.0f);
}

TEST_F(TextGfxTypeTest, SelectionOverThreeLinesIsThreeQuads)
{
    CTestTextWidget* label = MakeLabel("aaa\nbbbbb\ncc", {400.0f, 200.0f}, false);
    label->SetProperty(GuiProperty("multiline", true));
    label->SetProperty(GuiProperty("selectioncolor", CColor{0.0f, 0.0f, 1.0f, 1.0f}));
    label->SetSelection(1, 9);
    drawer->quads.clear();
    Draw(label);
    ASSERT_EQ(drawer->quads.size(), 3u);
    CVlmGuiGfxTypeTextWidget* look = Look(label);
    SVlmGuiRect lines[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(look->GetLineRect(i, lines[i]));
    CVector2f start;
    CVector2f end;
    int32_t line = 0;
    ASSERT_TRUE(look->GetCharacterRect(1, start, line));
    ASSERT_TRUE(look->GetCharacterRect(10, end, line));
    EXPECT_EQ(line, 2);
    const auto& q = drawer->quads;
    EXPECT_FLOAT_EQ(q[0].rect.x, std::round(start.x));
    // Only the left edge is rounded. The width still runs from the exact start to the end of the
    // line, so the right edge shifts by the same rounding.
    EXPECT_FLOAT_EQ(q[0].rect.x + q[0].rect.width,
                    std::round(start.x) + lines[0].x + lines[0].width - start.x);
    EXPECT_FLOAT_EQ(q[1].rect.width, lines[1].width);
    EXPECT_FLOAT_EQ(q[2].rect.x, std::round(lines[2].x));
    EXPECT_FLOAT_EQ(q[2].rect.width, end.x - lines[2].x);
    for (const auto& quad : q)
        EXPECT_EQ(quad.color, (CColor{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_F(TextGfxTypeTest, TextPositionSnapsToPixelsUnlessTurnedOff)
{
    CTestTextWidget* label = MakeLabel("abc", {200.0f, 41.0f});
    label->SetScale(1.25f);
    drawer->texts.clear();
    Draw(label);
    label->SetProperty(GuiProperty("snap_to_pixels", false));
    Draw(label);
    ASSERT_EQ(drawer->texts.size(), 2u);
    // This is the layout's origin in widget space, brought to drawn pixels by the label's scale of
    // 1.25.
    const CVector2f exact = Look(label)->LayoutToWidget({0.0f, 0.0f}) * 1.25f;
    EXPECT_FLOAT_EQ(drawer->texts[1].position.y, exact.y);
    // The first recorded text was drawn with snapping on and the second with it off, so both are
    // measured against the same exact position.
    EXPECT_FLOAT_EQ(drawer->texts[0].position.y, RoundTextOffset(exact.y));
}

TEST_F(TextGfxTypeTest, UnknownFontIsLoggedAndDrawsNoText)
{
    CTestTextWidget* label = MakeLabel("abc", {200.0f, 40.0f});
    // An unknown name still counts as a property that was set. Only a value of the wrong type, as
    // with "big" below, makes SetProperty return false.
    EXPECT_TRUE(label->SetProperty(GuiProperty("font", CString("nope"))));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed getting font 'nope'"));
    EXPECT_EQ(Look(label)->GetFont(), nullptr);
    label->SelectAll();
    drawer->texts.clear();
    Draw(label);
    // The text call is still made without a font, but it carries no quads.
    ASSERT_EQ(drawer->texts.size(), 1u);
    EXPECT_EQ(drawer->texts[0].quads, 0);
    EXPECT_FALSE(label->SetProperty(GuiProperty("fontsize", CString("big"))));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
}

} // namespace
