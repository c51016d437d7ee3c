// The line widget and its two looks: properties, hit testing, what moves the line, the straight
// line's renderer and colour, and the node line's drawer lines.
#include "vlm_gui/widgets/vlm_gui_line.h"

#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gfx2/vlm_curved_lines.h"
#include "vlm_gfx2/vlm_line_renderer.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"

#include <cmath>

namespace
{

class GuiLineTest : public GuiSpriteTest
{
protected:
    void SetUp() override
    {
        GuiSpriteTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without the
        // default effects.
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetDrawer(drawer);
        context->SetScreenSize({640.0f, 480.0f});
    }

    // A line widget under the default layer with the look of that gfx type and its properties.
    CVlmGuiLine* MakeLine(const char* gfxType, std::initializer_list<SVlmGuiProperty> properties)
    {
        auto* line = new CVlmGuiLine(context);
        line->SetParent(context->GetDefaultLayer());
        // The look has to exist before the properties are set, because the widget's SetProperty
        // also has to reach values such as "from" and "to" that the look keeps. Each property must
        // be accepted by one of the two.
        context->GetFactory().CreateGfxType(line, LookupToken(gfxType));
        for (const SVlmGuiProperty& property : properties)
            EXPECT_TRUE(line->SetProperty(property));
        return line;
    }

    void Draw(CVlmGuiWidget* widget)
    {
        // Calls the look directly with the widget's global rectangle instead of drawing a whole
        // frame. The lambda captures widget by reference, so it must have finished before this
        // method returns; the tests also read the recorded lines straight afterwards.
        OnRenderThread([&] { widget->GetGfxType()->Draw(widget->GetGlobalRect()); });
    }
};

TEST_F(GuiLineTest, LooksTakeTheirPropertiesAndRefuseWrongTypes)
{
    // "shaderfile" must be accepted like the others, since MakeLine expects true for every
    // property.
    CVlmGuiLine* line = MakeLine(
        "linegfx", {Property("color", CColor(0.5f, 0.25f, 1.0f, 1.0f)), Property("from", CVector2f(10, 20)),
                    Property("to", CVector2f(30, 40)), Property("shaderfile", CString("ignored"))});
    auto* look = dynamic_cast<CVlmGuiGfxTypeLine*>(line->GetGfxType());
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(look->HasWidget());
    EXPECT_EQ(look->GetColor(), CColor(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(look->GetFrom(), CVector2f(10, 20));
    EXPECT_EQ(look->GetTo(), CVector2f(30, 40));
    for (const char* name : {"color", "from", "to"})
    {
        // A fresh capture for each name, so the count of one belongs to that property alone. The
        // integer 7 is neither a colour nor a vector.
        CLogCapture wrong;
        EXPECT_FALSE(look->SetProperty(Property(name, 7))) << name;
        EXPECT_EQ(wrong.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1) << name;
    }
    // A refused value leaves the earlier one in place.
    EXPECT_EQ(look->GetFrom(), CVector2f(10, 20));
}

TEST_F(GuiLineTest, LineLooksOnAnotherWidgetHaveNoWidget)
{
    CRecordingWidget* other = Make("other");
    for (const char* gfxType : {"linegfx", "nodelinegfx"})
    {
        // The look is created on a widget that is not a CVlmGuiLine, so it finds no line widget to
        // belong to. It must still exist and tolerate being drawn.
        context->GetFactory().CreateGfxType(other, LookupToken(gfxType));
        ASSERT_NE(other->GetGfxType(), nullptr) << gfxType;
        EXPECT_FALSE(other->GetGfxType()->HasWidget()) << gfxType;
        drawer->lines.clear();
        Draw(other);
        EXPECT_TRUE(drawer->lines.empty()) << gfxType;
    }
}

TEST_F(GuiLineTest, ClicksGoToTheWidgetBelow)
{
    CRecordingWidget* below = Make("below", nullptr, {200, 200});
    below->SetTransparent(false);
    CVlmGuiLine* line =
        MakeLine("linegfx", {Property("from", CVector2f(0, 0)), Property("to", CVector2f(200, 200))});
    // The line widget covers the clicked point, and the point (50, 50) even lies on the diagonal
    // from (0, 0) to (200, 200). With transparency switched off as well, the click must still
    // reach the widget below.
    line->Resize({200, 200}, kGuiAnchorTopLeft, false, false);
    line->SetTransparent(false);
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 50, 50),
          MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 50, 50)});
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_MOUSE_PRESS}), std::vector<std::string>{"below:13"});
    EXPECT_EQ(context->GetDefaultLayer()->GetWidgetAt({50, 50}, false, false), below);
}

TEST_F(GuiLineTest, StraightLineDrawsFromToWithPackedColourWhereverTheWidgetIs)
{
    CVlmGuiLine* line =
        MakeLine("linegfx", {Property("color", CColor(1.0f, 0.5f, 0.0f, 1.0f)),
                             Property("from", CVector2f(10, 20)), Property("to", CVector2f(300, 40))});
    auto* look = static_cast<CVlmGuiGfxTypeLine*>(line->GetGfxType());
    // The renderer is made by the first draw, not together with the look, and later draws must
    // reuse it.
    EXPECT_EQ(look->GetLineRenderer(), nullptr);
    struct Case
    {
        CVector2f position;
        float scale;
    };
    const Case cases[] = {{{0, 0}, 1.0f}, {{100, 70}, 1.0f}, {{-40, 10}, 3.0f}};
    CVlmLineRenderer* first = nullptr;
    for (const Case& c : cases)
    {
        line->Move(c.position);
        line->SetScale(c.scale);
        Draw(line);
        ASSERT_NE(look->GetLineRenderer(), nullptr);
        if (!first)
            first = look->GetLineRenderer();
        EXPECT_EQ(look->GetLineRenderer(), first) << "made once";
        // The index comes from the address of c, so the loop has to iterate by reference. The ring
        // position then reads 1, 2 and 3 after the three draws, meaning each draw adds one line
        // whatever the position and scale.
        EXPECT_EQ(look->GetLineRenderer()->GetRingPosition(), uint32_t(&c - cases + 1)) << "one line a draw";
        const CGfxDepthStencilState* depth = look->GetLineRenderer()->GetDepthStencilState();
        ASSERT_NE(depth, nullptr);
        EXPECT_TRUE(depth->GetProperties().depthTest);
    }
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

TEST_F(GuiLineTest, ColourPacksEachComponentTimes255)
{
    struct Case
    {
        float value;
        uint32_t byte;
    };
    // Values are clamped to 0..1 and the product is cut off, not rounded: 0.5 * 255 = 127.5 gives
    // 127. All four components are equal, so the expected word repeats one byte, here 0x7F7F7F7F.
    const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {1.5f, 255}, {-0.5f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PackGuiColor({c.value, c.value, c.value, c.value}),
                  c.byte << 24 | c.byte << 16 | c.byte << 8 | c.byte)
            << c.value;
}

TEST_F(GuiLineTest, NodeLineDrawsDrawerLinesOfTheCurveWithTheDefaultEffect)
{
    struct Case
    {
        CVector2f from, to;
        const char* what;
    };
    const Case cases[] = {
        {{10, 50}, {300, 50}, "horizontal"},
        {{0, 0}, {200, 100}, "two corners"},
        {{200, 10}, {20, 90}, "S-curve"},
    };
    CVlmGuiLine* line = MakeLine("nodelinegfx", {Property("color", CColor(0.0f, 1.0f, 0.0f, 1.0f))});
    for (const Case& c : cases)
    {
        EXPECT_TRUE(line->SetProperty(Property("from", c.from)));
        EXPECT_TRUE(line->SetProperty(Property("to", c.to)));
        // The drawer keeps adding to this list, so it is emptied before each draw to hold only the
        // current curve.
        drawer->lines.clear();
        Draw(line);
        ASSERT_FALSE(drawer->lines.empty()) << c.what;
        float length = 0.0f;
        for (const CRecordingDrawer::SQuad& segment : drawer->lines)
        {
            EXPECT_EQ(segment.effect, drawer->GetDefaultEffect()) << c.what;
            EXPECT_EQ(segment.texRect, CVector4f(0, 0, 1, 1)) << c.what;
            EXPECT_EQ(segment.color, CColor(0.0f, 1.0f, 0.0f, 1.0f)) << c.what;
            // A segment's rect holds its start point and a signed extent, so width or height can
            // be negative; hypot gives the length either way.
            length += std::hypot(segment.rect.width, segment.rect.height);
        }
        // A path between two points cannot be shorter than the straight distance. For "horizontal"
        // that is 290, so the segments must add up to more than 287.1; the one percent leaves room
        // for rounding.
        EXPECT_GT(length, std::hypot(c.to.x - c.from.x, c.to.y - c.from.y) * 0.99f) << c.what;
        const SVlmGuiRect& last = drawer->lines.back().rect;
        // Start plus extent is the end of the last segment, which has to meet "to".
        EXPECT_NEAR(last.x + last.width, c.to.x, 1e-3f) << c.what;
        EXPECT_NEAR(last.y + last.height, c.to.y, 1e-3f) << c.what;
    }
    // Moving or scaling the widget leaves the line where "from" and "to" put it.
    const std::vector<CRecordingDrawer::SQuad> drawn = drawer->lines;
    // The line still has the S-curve's end points from the last case, and its segments were copied
    // above because the list is about to be cleared.
    line->Move({120, 80});
    line->SetScale(2.5f);
    drawer->lines.clear();
    Draw(line);
    ASSERT_EQ(drawer->lines.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawer->lines[i].rect, drawn[i].rect) << i;
    ASSERT_NE(GetGuiCurvedLines(), nullptr);
    // The pointer is taken before another node line look is created and this line is drawn again,
    // so a second instance would show as a different address.
    CVlmCurvedLines* shared = GetGuiCurvedLines();
    MakeLine("nodelinegfx", {});
    Draw(line);
    EXPECT_EQ(GetGuiCurvedLines(), shared) << "made once for the program";
}

TEST_F(GuiLineTest, WidgetAndLookShareTheLineProperties)
{
    // Both values go in through the widget's SetProperty: "name" ends up on the widget and "to" on
    // its look.
    CVlmGuiLine* line =
        MakeLine("linegfx", {Property("name", CString("wire")), Property("to", CVector2f(5, 6))});
    EXPECT_EQ(line->GetName(), "wire");
    EXPECT_EQ(static_cast<CVlmGuiGfxTypeLine*>(line->GetGfxType())->GetTo(), CVector2f(5, 6));
    const SVlmGuiWidgetRegistration* record = context->GetFactory().FindWidgetType(LookupToken("line"));
    ASSERT_NE(record, nullptr);
    // Created without a parent, unlike the lines from MakeLine, so the test has to destroy it
    // itself.
    CVlmGuiWidget* registered = record->create(context, nullptr);
    EXPECT_NE(dynamic_cast<CVlmGuiLine*>(registered), nullptr);
    CVlmGuiWidget::Destroy(registered);
}

} // namespace
