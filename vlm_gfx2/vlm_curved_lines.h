// CVlmCurvedLines: connector lines between two points of a GUI graph. A line leaves its start to
// the right, bends with a rounded corner into a vertical run, bends again into a horizontal run and
// reaches its end from the left; without room for that, one S-shaped cubic Bezier curve joins the
// points. BuildCurve computes the control points from the CurvedLines tweakables, AppendCurve
// tessellates them into segments that the caller draws.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/vlm_line_renderer.h"

#include <cstdint>
#include <memory>

// Mirrors of the tweakables CurvedLines.SegmentLength, CurvedLines.OutDist, CurvedLines.CurveRatio
// and CurvedLines.CurveCenter; CurvedLines.RenderDebug is listed and settable, and nothing reads it.
extern float g_curvedLinesSegmentLength;
extern float g_curvedLinesOutDist;
extern float g_curvedLinesCurveRatio;
extern bool g_curvedLinesCurveCenter;
extern bool g_curvedLinesRenderDebug;

// The most segments one cubic is cut into, however short the segment length is set.
constexpr uint32_t kCurvedLinesMaxSegments = 4096;

struct SVlmCurvedLinesDesc
{
    // Kept for the users; the GUI passes the screen width and height in whole pixels.
    uint32_t settings[2] = {0, 0};
};

// One connector; points are (x, y) with y down.
struct SCurvedLine
{
    CVector2f firstCorner[4];
    CVector2f secondCorner[4];
    CVector2f sCurve[4];
    CVector2f verticalRun[2];
    CVector2f horizontalRun[2];
    // Only the S-curve is used.
    bool straight = false;
};

class CVlmCurvedLines : public CVlmRefCounted
{
public:
    // Makes the line renderer with depth testing on.
    explicit CVlmCurvedLines(const SVlmCurvedLinesDesc& description);

    static void BuildCurve(const CVector2f& from, const CVector2f& to, SCurvedLine& line);
    // Appends the line's segments as pairs of points, each pair one segment.
    static void AppendCurve(const SCurvedLine& line, CVlmArray<CVector2f>& points);
    // Appends the segments of one cubic, ending exactly at p3.
    static void TessellateCubic(const CVector2f& p0, const CVector2f& p1, const CVector2f& p2,
                                const CVector2f& p3, CVlmArray<CVector2f>& points);

    const uint32_t* GetSettings() const { return m_settings; }
    CVlmLineRenderer* GetLineRenderer() const { return m_lineRenderer.get(); }

private:
    uint32_t m_settings[2];
    std::unique_ptr<CVlmLineRenderer> m_lineRenderer;
};
