/*
 * Checks how a curved line between two points is shaped and then cut into straight segments.
 * BuildCurve chooses between one S curve and two corners joined by a vertical and a horizontal
 * run; AppendCurve turns the result into points, and TessellateCubic does the same for a single
 * cubic. Points come in pairs, the start and end of a segment, so n segments give 2n points. The
 * tweakables that steer this are globals, which the fixture resets so that one test cannot affect
 * the next.
 */
#include "vlm_gfx2/vlm_curved_lines.h"

#include "vlm_core/tweakable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Puts the tweakables back to their defaults around each test.
class CurvedLinesTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        g_curvedLinesSegmentLength = 10.0f;
        g_curvedLinesOutDist = 30.0f;
        g_curvedLinesCurveRatio = 1.9f;
        g_curvedLinesCurveCenter = false;
    }

    static CVlmArray<CVector2f> Tessellate(const CVector2f& from, const CVector2f& to)
    {
        SCurvedLine line;
        CVlmCurvedLines::BuildCurve(from, to, line);
        CVlmArray<CVector2f> points;
        CVlmCurvedLines::AppendCurve(line, points);
        return points;
    }
};

void ExpectPoint(const CVector2f& point, float x, float y, const char* what)
{
    // The tolerance matches expected values that are written to two decimals, such as 76.67.
    EXPECT_NEAR(point.x, x, 0.01f) << what;
    EXPECT_NEAR(point.y, y, 0.01f) << what;
}

TEST_F(CurvedLinesTest, TweakablesAreRegisteredWithTheirDefaults)
{
    EXPECT_NE(FindTweakableFloat("CurvedLines.SegmentLength", &g_curvedLinesSegmentLength), nullptr);
    EXPECT_NE(FindTweakableFloat("CurvedLines.OutDist", &g_curvedLinesOutDist), nullptr);
    EXPECT_NE(FindTweakableFloat("CurvedLines.CurveRatio", &g_curvedLinesCurveRatio), nullptr);
    EXPECT_NE(FindTweakableBool("CurvedLines.CurveCenter", &g_curvedLinesCurveCenter), nullptr);
}

TEST_F(CurvedLinesTest, RoomyLineBendsThroughTwoCornersAndEndsAtItsEnd)
{
    SCurvedLine line;
    CVlmCurvedLines::BuildCurve({0, 0}, {200, 100}, line);
    ASSERT_FALSE(line.straight);
    ExpectPoint(line.firstCorner[1], 30, 0, "first corner's control points");
    ExpectPoint(line.firstCorner[3], 30, 30, "Q");
    // The second corner begins 23.33 above the turn at (30, 100) and ends 23.33 to its right, a
    // third of the 70 left below Q. Its control points lie at half that distance, 11.67.
    ExpectPoint(line.verticalRun[1], 30, 76.67f, "M");
    ExpectPoint(line.secondCorner[1], 30, 88.33f, "second corner, first control");
    ExpectPoint(line.secondCorner[2], 41.67f, 100, "second corner, second control");
    ExpectPoint(line.secondCorner[3], 53.33f, 100, "C");
    ExpectPoint(line.horizontalRun[1], 200, 100, "B");

    CVlmArray<CVector2f> points;
    CVlmCurvedLines::AppendCurve(line, points);
    // Four pieces of one segment each would give 8 points, so more than 8 means that at least one
    // piece was divided.
    ASSERT_GT(points.GetSize(), 8);
    ASSERT_EQ(points.GetSize() % 2, 0);
    EXPECT_EQ(points[0], CVector2f(0, 0));
    // Compared exactly: the line has to finish on the given end, not on a computed point close to
    // it.
    EXPECT_EQ(points[points.GetSize() - 1], CVector2f(200, 100));
    // Each segment starts where the one before ended.
    for (int i = 2; i < points.GetSize(); i += 2)
        EXPECT_NEAR(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y), 0.0f, 1e-4f)
            << i;
}

TEST_F(CurvedLinesTest, CrampedPointsGiveOneSCurve)
{
    struct Case
    {
        CVector2f from, to;
        bool center;
        const char* what;
    };
    // With OutDist at 30, the third pair is 50 apart and so under twice that distance. The last
    // pair is the roomy line of the test above, which only the tweakable turns into an S curve.
    const Case cases[] = {
        {{0, 0}, {30, 100}, false, "B.x at A.x + 30"},
        {{0, 0}, {-200, 100}, false, "B left of A"},
        {{0, 0}, {40, 30}, false, "under 60 apart"},
        {{0, 0}, {200, 100}, true, "CurveCenter set"},
    };
    for (const Case& c : cases)
    {
        g_curvedLinesCurveCenter = c.center;
        SCurvedLine line;
        CVlmCurvedLines::BuildCurve(c.from, c.to, line);
        ASSERT_TRUE(line.straight) << c.what;
        // The control points lie this far out sideways from the ends. For (40, 30) the distance is
        // 50 and r is 26.32, which puts them at (26.32, 0) and (13.68, 30).
        const float r = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y) / 1.9f;
        ExpectPoint(line.sCurve[0], c.from.x, c.from.y, c.what);
        ExpectPoint(line.sCurve[1], c.from.x + r, c.from.y, c.what);
        ExpectPoint(line.sCurve[2], c.to.x - r, c.to.y, c.what);
        ExpectPoint(line.sCurve[3], c.to.x, c.to.y, c.what);
        const CVlmArray<CVector2f> points = Tessellate(c.from, c.to);
        EXPECT_EQ(points[points.GetSize() - 1], c.to) << c.what;
    }
}

TEST_F(CurvedLinesTest, ChordSetsTheStepsAndTheLastStepReachesTheEnd)
{
    // A straight cubic along x: the point at t lies at 25 t.
    const CVector2f p0 = {0, 0};
    const CVector2f p3 = {25, 0};
    const CVector2f p1 = {25.0f / 3, 0};
    const CVector2f p2 = {50.0f / 3, 0};
    CVlmArray<CVector2f> points;
    CVlmCurvedLines::TessellateCubic(p0, p1, p2, p3, points);
    // A length of 10 on a chord of 25 steps t by 0.4, so the points fall at 0, 10 and 20. The next
    // step would pass t = 1 and is cut to the end, which leaves a short segment of 5.
    const float expected[][2] = {{0, 0}, {0, 10}, {10, 20}, {20, 25}};
    ASSERT_EQ(points.GetSize(), 8);
    for (int segment = 0; segment < 4; ++segment)
    {
        EXPECT_NEAR(points[2 * segment].x, expected[segment][0], 1e-4f) << segment;
        EXPECT_NEAR(points[2 * segment + 1].x, expected[segment][1], 1e-4f) << segment;
    }
    EXPECT_EQ(points[7], p3);
}

TEST_F(CurvedLinesTest, DegenerateLengthsAndChordsEnd)
{
    struct Case
    {
        float segmentLength;
        CVector2f p3;
        int segments;
        const char* what;
    };
    // The control points used below lie off the chord, so the curve has some extent even where its
    // ends coincide; the count follows the chord and not the length of the curve.
    const Case cases[] = {
        {10.0f, {0, 0}, 1, "chord 0"},
        {0.0f, {0, 0}, 1, "chord 0 at length 0"},
        {0.0f, {25, 0}, 2, "length 0: a zero-length segment, then one to the end"},
        {-5.0f, {25, 0}, 2, "length -5"},
        {1e-30f, {25, 0}, int(kCurvedLinesMaxSegments) + 1, "a vanishing length is held to the limit"},
        {3.0e38f, {25, 0}, 2, "a huge length still reaches the end"},
    };
    for (const Case& c : cases)
    {
        g_curvedLinesSegmentLength = c.segmentLength;
        CVlmArray<CVector2f> points;
        CVlmCurvedLines::TessellateCubic({0, 0}, {5, 5}, {10, -5}, c.p3, points);
        ASSERT_EQ(points.GetSize(), 2 * c.segments) << c.what;
        // A length of 3.0e38 over a chord of 25 is a step of 1.2e37, whose cube does not fit a
        // float, so an unclamped step would show up here as infinity or NaN.
        for (const CVector2f& point : points)
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y)) << c.what;
        EXPECT_EQ(points[points.GetSize() - 1], c.p3) << c.what;
    }
}

} // namespace
