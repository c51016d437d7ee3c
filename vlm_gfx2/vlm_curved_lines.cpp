/*
 * Computes connector curves and cuts them into line segments. BuildCurve decides between the
 * cornered route and the S-curve and stores control points in an SCurvedLine; AppendCurve then
 * walks that route from start to end and emits point pairs, with TessellateCubic handling the
 * curved parts. These functions use no object state, but they read the tweakable globals on each
 * call, so a changed value affects the next curve built or tessellated.
 */
#include "vlm_gfx2/vlm_curved_lines.h"

#include "vlm_core/tweakable.h"

#include <algorithm>
#include <cmath>

float g_curvedLinesSegmentLength = 10.0f;
float g_curvedLinesOutDist = 30.0f;
float g_curvedLinesCurveRatio = 1.9f;
bool g_curvedLinesCurveCenter = false;
bool g_curvedLinesRenderDebug = true;

namespace
{

// Registers the addresses of the globals, which have constant initial values and so are set before
// this runs.
const bool g_curvedLinesTweakablesRegistered = []
{
    RegisterTweakableFloat("CurvedLines.SegmentLength", &g_curvedLinesSegmentLength);
    RegisterTweakableFloat("CurvedLines.OutDist", &g_curvedLinesOutDist);
    RegisterTweakableFloat("CurvedLines.CurveRatio", &g_curvedLinesCurveRatio);
    RegisterTweakableBool("CurvedLines.CurveCenter", &g_curvedLinesCurveCenter);
    RegisterTweakableBool("CurvedLines.RenderDebug", &g_curvedLinesRenderDebug);
    return true;
}();

float Distance(const CVector2f& a, const CVector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

CVector2f EvaluateCubic(const CVector2f& p0, const CVector2f& p1, const CVector2f& p2, const CVector2f& p3,
                        float t)
{
    // The Bezier polynomial sorted by powers of t. Rounding can make t = 1 miss p3 slightly, which
    // is why TessellateCubic uses p3 itself for the end.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return p0 + 3.0f * t * (p1 - p0) + 3.0f * t2 * (p0 - 2.0f * p1 + p2) + t3 * (p3 - p0 + 3.0f * (p1 - p2));
}

} // namespace

CVlmCurvedLines::CVlmCurvedLines(const SVlmCurvedLinesDesc& description)
    : m_settings{description.settings[0], description.settings[1]},
      m_lineRenderer(std::make_unique<CVlmLineRenderer>(true))
{
}

void CVlmCurvedLines::BuildCurve(const CVector2f& a, const CVector2f& b, SCurvedLine& line)
{
    const float d = g_curvedLinesOutDist;
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Capped at half the height, so the first corner never passes the midpoint: a height of 20
    // gives an offset of 10, not 30.
    const float o = std::min(d, std::fabs(dy) * 0.5f);
    const float v = dy < 0.0f ? o : -o;
    const CVector2f q = {a.x + o, a.y + v};
    // A third of the height left after the first corner, signed. From (0, 0) to (200, 100) with an
    // OutDist of 30, q is (30, 30), m is (30, 76.7) and c is (53.3, 100).
    const float t = (q.y - b.y) / 3.0f;
    const CVector2f m = {q.x, b.y + t};
    const CVector2f c = {q.x + std::fabs(t), b.y};
    // The last test keeps the horizontal run from going backwards, from c to an end on its left.
    line.straight = g_curvedLinesCurveCenter || std::fabs(dx) < 2.0f * d || dist < 2.0f * d ||
                    b.x <= a.x + d || b.x < c.x;
    if (line.straight)
    {
        const float r = dist / g_curvedLinesCurveRatio;
        line.sCurve[0] = a;
        line.sCurve[1] = {a.x + r, a.y};
        line.sCurve[2] = {b.x - r, b.y};
        line.sCurve[3] = b;
        return;
    }
    line.firstCorner[0] = a;
    // Both inner points sit on the sharp corner, so the curve leaves a horizontally and meets the
    // vertical run without a kink.
    line.firstCorner[1] = {q.x, a.y};
    line.firstCorner[2] = {q.x, a.y};
    line.firstCorner[3] = q;
    line.verticalRun[0] = q;
    line.verticalRun[1] = m;
    line.secondCorner[0] = m;
    line.secondCorner[1] = {q.x, m.y + (b.y - m.y) * 0.5f};
    line.secondCorner[2] = {c.x - (c.x - q.x) * 0.5f, b.y};
    line.secondCorner[3] = c;
    line.horizontalRun[0] = c;
    line.horizontalRun[1] = b;
}

void CVlmCurvedLines::AppendCurve(const SCurvedLine& line, CVlmArray<CVector2f>& points)
{
    if (line.straight)
    {
        TessellateCubic(line.sCurve[0], line.sCurve[1], line.sCurve[2], line.sCurve[3], points);
        return;
    }
    TessellateCubic(line.firstCorner[0], line.firstCorner[1], line.firstCorner[2], line.firstCorner[3],
                    points);
    // The runs are straight, so one pair each is enough. Every part adds an even number of points,
    // which keeps the pairs aligned.
    points.Add(line.verticalRun[0]);
    points.Add(line.verticalRun[1]);
    TessellateCubic(line.secondCorner[0], line.secondCorner[1], line.secondCorner[2], line.secondCorner[3],
                    points);
    points.Add(line.horizontalRun[0]);
    points.Add(line.horizontalRun[1]);
}

void CVlmCurvedLines::TessellateCubic(const CVector2f& p0, const CVector2f& p1, const CVector2f& p2,
                                      const CVector2f& p3, CVlmArray<CVector2f>& points)
{
    // The chord, not the arc length, sets the step count.
    const float chord = Distance(p0, p3);
    // With a NaN or infinite chord the end test of the loop below would never be true.
    if (!std::isfinite(chord))
    {
        points.Add(p0);
        points.Add(p3);
        return;
    }
    // A segment length not above 0 would never advance: step by the chord instead. A tiny one is
    // held to the segment limit, which also keeps the step from vanishing against the chord.
    float step = g_curvedLinesSegmentLength > 0.0f ? g_curvedLinesSegmentLength : chord;
    step = std::max(step, chord / float(kCurvedLinesMaxSegments));
    CVector2f previous = p0;
    for (uint32_t i = 0;; ++i)
    {
        // Multiplied from the index, so rounding errors do not add up. A chord of 25 and a step of
        // 10 give u = 0, 10, 20 and 30, the last replaced by p3: four pairs.
        const float u = float(i) * step;
        // The step that reaches the chord is the last and ends exactly at p3; a chord of 0 takes
        // it at once.
        const bool last = u >= chord;
        const CVector2f point = last ? p3 : EvaluateCubic(p0, p1, p2, p3, u / chord);
        points.Add(previous);
        points.Add(point);
        previous = point;
        if (last)
            break;
    }
}
