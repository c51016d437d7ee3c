// The pie chart: how its slices share the arc, their hit tests and colours, the fan a slice is drawn
// as, what a draw binds and logs, and a slice that outlives its chart.
#include <cmath>

#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/widgets/vlm_gui_piechart.h"

namespace
{

// Slice angles are read in radians, while the startangle and endangle properties are set in
// degrees: 90 comes back as kPi / 2.
constexpr float kPi = 3.14159265f;

// Makes charts whose slices are child widgets, each with its own pie slice look. A slice joins by
// SetParent and leaves by getting another parent, and the chart then shares its arc again among
// those it still has. The tests read the resulting angles, hit tests and colours straight from the
// slices, while drawing runs on the render thread through the sprite fixture's drawer and effects.
class PieChartTest : public GuiSpriteTest
{
protected:
    CVlmGuiPieChart* Chart(std::initializer_list<float> values, CVector2f size = {100.0f, 100.0f})
    {
        CVlmGuiPieChart* chart = new CVlmGuiPieChart(context);
        chart->SetParent(context->GetDefaultLayer());
        chart->Resize(size, kGuiAnchorTopLeft, false, false);
        for (float value : values)
            Slice(chart, value);
        return chart;
    }

    // The parent is set last, so the slice joins the chart with its look and value already in
    // place and can be given its angles and colour.
    CVlmGuiPieSlice* Slice(CVlmGuiPieChart* chart, float value)
    {
        CVlmGuiPieSlice* slice = new CVlmGuiPieSlice(context);
        slice->SetGfxType(new CVlmGuiGfxTypePieSlice(slice));
        slice->SetValue(value);
        slice->SetParent(chart);
        return slice;
    }

    static std::vector<std::pair<float, float>> Angles(const CVlmGuiPieChart* chart)
    {
        std::vector<std::pair<float, float>> angles;
        for (const CVlmGuiPieSlice* slice : chart->GetSlices())
            angles.emplace_back(slice->GetStartAngle(), slice->GetEndAngle());
        return angles;
    }

    // The angles come from float divisions, hence the tolerance. A failed size assertion leaves
    // only this helper, before it can index past the end, and the calling test goes on.
    static void ExpectAngles(const CVlmGuiPieChart* chart, std::vector<std::pair<float, float>> expected)
    {
        const std::vector<std::pair<float, float>> angles = Angles(chart);
        ASSERT_EQ(angles.size(), expected.size());
        for (size_t i = 0; i < angles.size(); ++i)
        {
            EXPECT_NEAR(angles[i].first, expected[i].first, 1e-5f) << i;
            EXPECT_NEAR(angles[i].second, expected[i].second, 1e-5f) << i;
        }
    }

    // The cast is unchecked and holds because Slice gives its slices this type of look.
    static CVlmGuiGfxTypePieSlice* Look(CVlmGuiPieSlice* slice)
    {
        return static_cast<CVlmGuiGfxTypePieSlice*>(slice->GetGfxType());
    }
};

} // namespace

TEST_F(PieChartTest, SlicesShareTheArcByValueAndEquallyWithoutAPositiveTotal)
{
    CVlmGuiPieChart* chart = Chart({1.0f, 1.0f, 2.0f});
    // The values add up to 4, so the slices get a quarter, a quarter and half of the turn, each
    // starting where the one before it ends.
    ExpectAngles(chart, {{0.0f, kPi / 2}, {kPi / 2, kPi}, {kPi, 2 * kPi}});
    // Compared exactly, unlike the other angles: the last slice must close the circle without a
    // rounding gap.
    EXPECT_EQ(chart->GetSlices()[2]->GetEndAngle(), kGuiPieFullTurn);

    CVlmGuiPieChart* half = Chart({3.0f, 3.0f});
    // An arc from 90 to 270 degrees is half a turn, and two equal values take 90 degrees each.
    EXPECT_TRUE(half->SetProperty(Property("startangle", 90.0f)));
    EXPECT_TRUE(half->SetProperty(Property("endangle", 270.0f)));
    ExpectAngles(half, {{kPi / 2, kPi}, {kPi, 3 * kPi / 2}});

    // The second set adds up to zero through a negative value. Dividing by such a total is
    // impossible, so both sets must fall back to equal thirds.
    for (std::initializer_list<float> values :
         {std::initializer_list<float>{0.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}})
    {
        CVlmGuiPieChart* zero = Chart(values);
        ExpectAngles(zero, {{0.0f, 2 * kPi / 3}, {2 * kPi / 3, 4 * kPi / 3}, {4 * kPi / 3, 2 * kPi}});
    }

    // A value change, a removed slice and a slice added later all share the arc again; an added
    // slice takes the chart's size.
    chart->GetSlices()[2]->SetValue(0.0f);
    // Values 1, 1 and 0: the zero slice stays in the list with an empty range at the end of the
    // arc.
    ExpectAngles(chart, {{0.0f, kPi}, {kPi, 2 * kPi}, {2 * kPi, 2 * kPi}});
    CVlmGuiPieSlice* first = chart->GetSlices()[0];
    // Giving the slice another parent is what removes it. Values 1 and 0 remain, so the former
    // second slice takes the full turn.
    first->SetParent(context->GetDefaultLayer());
    ExpectAngles(chart, {{0.0f, 2 * kPi}, {2 * kPi, 2 * kPi}});
    CVlmGuiPieSlice* late = Slice(chart, 1.0f);
    EXPECT_EQ(late->GetSize(), CVector2f(100.0f, 100.0f));
    // The values are now 1, 0 and 1, so the empty slice sits between two halves.
    ExpectAngles(chart, {{0.0f, kPi}, {kPi, kPi}, {kPi, 2 * kPi}});
    chart->Resize({60.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(late->GetSize(), CVector2f(60.0f, 40.0f));
    // Other children are no slices.
    CVlmGuiWidget* label = new CVlmGuiWidget(context);
    label->SetParent(chart);
    EXPECT_EQ(chart->GetSlices().GetSize(), 3);
}

TEST_F(PieChartTest, ASliceIsHitOnlyInsideItsSectorAndItsRectangle)
{
    // Four equal slices are the quadrants, counted counterclockwise from the right. Screen y grows
    // downwards, so slice 0 is the upper right quarter.
    CVlmGuiPieChart* chart = Chart({1.0f, 1.0f, 1.0f, 1.0f});
    struct SCase
    {
        CVector2f point;
        // Index of the one slice that should be hit, or -1 for none.
        int slice;
    };
    // The first four points lie one in each quadrant. The others are on or past an edge: x = 100
    // in a chart 100 wide is already outside, so the right and bottom edges do not belong to the
    // rectangle.
    const SCase cases[] = {
        {{90.0f, 40.0f}, 0},   {{10.0f, 40.0f}, 1},   {{10.0f, 60.0f}, 2},  {{90.0f, 60.0f}, 3},
        {{100.0f, 40.0f}, -1}, {{50.0f, 100.0f}, -1}, {{-1.0f, 50.0f}, -1}, {{50.0f, -0.5f}, -1},
    };
    // Asking each slice about each point also proves that no two slices claim the same one.
    for (const SCase& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(chart->GetSlices()[i]->HitTest(c.point), c.slice == i)
                << c.point.x << "," << c.point.y << " slice " << i;
    // Straight above the centre lies at pi/2, straight below at 3pi/2.
    CVlmGuiPieChart* up = Chart({1.0f});
    // The sector is only 20 degrees wide around the vertical, and the points share the centre's x,
    // where a plain slope of dy / dx would divide by zero.
    up->SetProperty(Property("startangle", 80.0f));
    up->SetProperty(Property("endangle", 100.0f));
    CVlmGuiPieChart* down = Chart({1.0f});
    down->SetProperty(Property("startangle", 260.0f));
    down->SetProperty(Property("endangle", 280.0f));
    EXPECT_TRUE(up->GetSlices()[0]->HitTest({50.0f, 10.0f}));
    EXPECT_FALSE(up->GetSlices()[0]->HitTest({50.0f, 90.0f}));
    EXPECT_TRUE(down->GetSlices()[0]->HitTest({50.0f, 90.0f}));
    EXPECT_FALSE(down->GetSlices()[0]->HitTest({50.0f, 10.0f}));
}

TEST_F(PieChartTest, ColoursGoInOrderToSlicesWithoutTheirOwn)
{
    CVlmGuiPieChart* chart = Chart({1.0f});
    // Created between two slices without a colour, to show that a slice with its own colour does
    // not use one up.
    CVlmGuiPieSlice* own = Slice(chart, 1.0f);
    const CColor mine{0.2f, 0.4f, 0.6f, 1.0f};
    EXPECT_TRUE(own->SetProperty(Property("color", mine)));
    Slice(chart, 1.0f);
    const CColor red{1.0f, 0.0f, 0.0f, 1.0f};
    const CColor green{0.0f, 1.0f, 0.0f, 1.0f};
    // The colours arrive after the slices, so they must reach slices that already exist: red goes
    // to the first, green passes over the second to the third.
    EXPECT_TRUE(chart->SetProperty(Property("add_color", red)));
    EXPECT_TRUE(chart->SetProperty(Property("add_color", green)));
    const CColor expected[] = {red, mine, green};
    for (int i = 0; i < 3; ++i)
    {
        const CColor& colour = Look(chart->GetSlices()[i])->GetColour();
        EXPECT_EQ(PackGuiColor(colour), PackGuiColor(expected[i])) << i;
    }
    // A fourth slice finds no colour left.
    CVlmGuiPieSlice* fourth = Slice(chart, 1.0f);
    // Zero in all four channels, alpha included, so the slice has no colour and no opacity.
    EXPECT_EQ(PackGuiColor(Look(fourth)->GetColour()), 0u);
}

TEST_F(PieChartTest, TheFanRunsFromTheStartThroughEachCornerToTheEnd)
{
    CVector2f points[CVlmGuiGfxTypePieSlice::kMaxFanPoints];
    // The corner points come from float trigonometry, so they are compared with a tolerance.
    const auto near = [](const CVector2f& a, const CVector2f& b)
    { return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f; };

    // Every three points form a triangle that starts at the centre. The outline is a square from
    // -1 to 1 with y pointing down; the corner at pi/4 splits a quarter turn into two triangles.
    ASSERT_EQ(CVlmGuiGfxTypePieSlice::BuildFan(0.0f, kPi / 2, points), 6);
    const CVector2f quarter[] = {{0, 0}, {1, 0}, {1, -1}, {0, 0}, {1, -1}, {0, -1}};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(near(points[i], quarter[i])) << i << ": " << points[i].x << "," << points[i].y;

    // A full turn passes four corners, which cut it into five triangles, or 15 points, the last
    // one ending where the first began.
    ASSERT_EQ(CVlmGuiGfxTypePieSlice::BuildFan(0.0f, kGuiPieFullTurn, points), 15);
    const CVector2f full[] = {{0, 0},  {1, 0}, {1, -1}, {0, 0}, {1, -1}, {-1, -1}, {0, 0}, {-1, -1},
                              {-1, 1}, {0, 0}, {-1, 1}, {1, 1}, {0, 0},  {1, 1},   {1, 0}};
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(near(points[i], full[i])) << i << ": " << points[i].x << "," << points[i].y;

    // Within one side there is no corner: a single triangle, whichever angle comes first.
    ASSERT_EQ(CVlmGuiGfxTypePieSlice::BuildFan(kPi, 1.0f, points), 6);
    // From 0.1 to 0.2 no corner is met, the first being at pi/4, about 0.79. The swapped pair
    // before it covers 1 to pi and meets the one at 3pi/4, about 2.36, hence its two triangles.
    ASSERT_EQ(CVlmGuiGfxTypePieSlice::BuildFan(0.1f, 0.2f, points), 3);
}

TEST_F(PieChartTest, ADrawBindsTheMaskTintAndPackedColourAndLogsAMissingMaskEachTime)
{
    context->SetDrawer(drawer);
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    CVlmGuiPieChart* chart = Chart({1.0f});
    CVlmGuiPieSlice* slice = chart->GetSlices()[0];
    CVlmGuiGfxTypePieSlice* look = Look(slice);
    MakeEffects();
    EXPECT_TRUE(look->SetProperty(Property("effect", CVlmGuiGfxTypePieSlice::SPieSliceEffects{effects})));
    const SVlmGuiRect rect{10.0f, 20.0f, 100.0f, 100.0f};
    // Drawn twice because the error is expected for every draw, not just the first.
    for (int i = 0; i < 2; ++i)
        OnRenderThread([&] { look->Draw(rect); });
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "no mask texture bound for piechart, will be invisible"), 2);
    // Without the mouse over the slice nothing is added to its colour, so the three tint constants
    // are zero.
    EXPECT_EQ(drawer->gfxTypeConstants, (std::vector<float>{0.0f, 0.0f, 0.0f}));

    CVlmPtr<CGfxTexture> mask = MakeTexture("gfx/pie_mask.dds", 64, 64);
    EXPECT_TRUE(
        slice->SetProperty(Property("mask", CVlmPtr<SVlmGuiTexture>(new SVlmGuiTexture(mask.Get())))));
    CVlmGuiMouseEnterEvent enter(nullptr);
    // Called directly instead of moving a mouse; the entered state is what raises the tint to 0.1
    // in the next draw.
    slice->OnMouseEnter(enter);
    EXPECT_TRUE(enter.IsAccepted());
    uint32_t primitivesBefore = 0;
    OnRenderThread(
        [&]
        {
            CGfxRenderContext* render = CGfxRenderContext::GetThreadRenderContext();
            // The counter keeps running over earlier draws, so only its difference belongs to this
            // one.
            primitivesBefore = render->GetBackEnd()->m_statistics.primitives;
            look->Draw(rect);
            EXPECT_EQ(render->m_textures[g_namedTextureVlmTexture + CVlmGuiGfxTypePieSlice::kMaskTextureSlot],
                      mask.Get());
            // One full turn: five triangles.
            EXPECT_EQ(render->GetBackEnd()->m_statistics.primitives - primitivesBefore, 5u);
        });
    // Still the two errors from before: the draw with a mask adds none.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "no mask texture bound"), 2);
    EXPECT_EQ(drawer->gfxTypeConstants, (std::vector<float>{0.1f, 0.1f, 0.1f}));

    const SVlmGuiQuadInstance instance =
        CVlmGuiGfxTypePieSlice::MakeInstance(rect, CColor{1.0f, 0.5f, 0.25f, 0.75f});
    // Alpha is in the top byte, followed by red, green and blue. Channels are cut off, not
    // rounded: 0.75 * 255 = 191.25 gives 191, 0.5 gives 127 and 0.25 * 255 = 63.75 gives 63.
    EXPECT_EQ(instance.color, (191u << 24) | (255u << 16) | (127u << 8) | 63u);
    EXPECT_EQ(instance.rect[0], 10.0f);
    EXPECT_EQ(instance.rect[3], 100.0f);
    EXPECT_EQ(instance.texRect[0] + instance.texRect[1] + instance.texRect[2] + instance.texRect[3], 0.0f);
}

TEST_F(PieChartTest, ARemovedSliceOutlivesItsChart)
{
    CVlmGuiPieChart* chart = Chart({1.0f, 2.0f});
    CVlmGuiPieSlice* slice = chart->GetSlices()[0];
    // Moved out first, since a slice that is still a child would go down with its chart.
    slice->SetParent(context->GetDefaultLayer());
    EXPECT_EQ(slice->GetChart(), nullptr);
    CVlmGuiWidget::Destroy(chart);
    // Destroy leaves the deletion for later; running it here makes sure the chart's memory is
    // really gone before the slice is used again.
    context->ProcessDeferredDeletions();
    // A value change normally makes the chart share its arc again, so the slice must have dropped
    // its pointer to the chart by now.
    EXPECT_TRUE(slice->SetProperty(Property("value", 5.0f)));
    EXPECT_EQ(slice->GetValue(), 5.0f);
}

TEST_F(PieChartTest, EffectsComeFromTheShaderFileWithTheDefaultSuffixOrAreReportedMissing)
{
    SVlmGuiOptimizedDesc description;
    description.gfxTypeId = LookupToken("pieslicegfx");
    description.properties.Add(Property("shaderfile", CString("gfx/FX/vlmgui.shader")));
    description.properties.Add(Property("effectname", CString("VlmPieSlice")));
    EXPECT_TRUE(CVlmGuiGfxTypePieSlice::CreateDefaultEffects(description));
    // The two text properties are consumed and a single property holding the finished effects
    // takes their place.
    ASSERT_EQ(description.properties.GetSize(), 1);
    // Get gives null when the value holds another type, so this also checks what was stored.
    const auto* made = description.properties[0].value.Get<CVlmGuiGfxTypePieSlice::SPieSliceEffects>();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->effects.defaultEffect && made->effects.spriteEffect && made->effects.frameBlendEffect);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating"), 0);

    SVlmGuiOptimizedDesc bare;
    bare.gfxTypeId = LookupToken("pieslicegfx");
    SVlmGuiFileRecord* file = new SVlmGuiFileRecord;
    file->fileName = "gui/chart.gui";
    // The file name and the 7 supply the "gui/chart.gui:7" prefix that the error below must carry.
    bare.debugData = SVlmGuiDebugData::Create(7, file);
    bare.properties.Add(Property("effectname", CString("VlmPieSlice")));
    // A missing shader is reported in the log, not by the return value, and the effect name is
    // still taken out of the properties.
    EXPECT_TRUE(CVlmGuiGfxTypePieSlice::CreateDefaultEffects(bare));
    EXPECT_TRUE(bare.properties.IsEmpty());
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "gui/chart.gui:7 - No shader specified for gfxtype 'pieslicegfx'"));
}
