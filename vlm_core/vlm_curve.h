// CVlmCurve: a curve over the unit interval with its interpolation type, read and written as a script
// block, and its evaluations.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

enum ECurveType : int
{
    CURVE_TYPE_LINEAR = 0,
    // Named and selectable, but nothing evaluates it.
    CURVE_TYPE_BEZIER = 1,
    CURVE_TYPE_CATMULL_ROM = 2,
};

// "Linear", "Bezier", "Catmull-Rom", or "UNSUPPORTED_TYPE" for any other number.
CString GetCurveTypeName(int type);
// Appends "Linear", "Catmull-Rom" and "Bezier", in that order.
void GetCurveTypeNames(CVlmArray<CString>& names);
// The type of an exact (case-sensitive) name; any other text gives Catmull-Rom.
int GetCurveTypeFromName(const CString& name);

class CVlmCurve : public CPersistent
{
public:
    // A point is x then y.
    using Point = CVector2f;

    CVlmCurve() = default;
    CVlmCurve(const CVlmCurve&) = default;
    CVlmCurve& operator=(const CVlmCurve&) = default;

    // Each point as "{ x = <x> y = <y> }" on its own line.
    void Write(CWriter& writer) override;
    // A block of point blocks, appended to the points already held; or a single number, which makes
    // the curve the one point (0, number).
    void ReadBlock(CReader& reader) override;

    // The y of x between the two points around it; before the first and after the last point their
    // y; 0 without points.
    float EvaluateLinear(float x) const;

    CVlmArray<Point>& GetPoints() { return m_Points; }
    const CVlmArray<Point>& GetPoints() const { return m_Points; }
    int GetInterpolationType() const { return m_InterpolationType; }
    void SetInterpolationType(int type) { m_InterpolationType = type; }
    // When set, y values read are limited to 0.0 to 1.0 like x.
    bool IsYLimited() const { return m_YLimited; }
    void SetYLimited(bool limited) { m_YLimited = limited; }

private:
    // Limits x, and y when so set, to 0.0 to 1.0, logging each change.
    void ValidatePoint(CReader& reader, Point& point) const;
    bool ReadPoint(CReader& reader);

    CVlmArray<Point> m_Points;
    int m_InterpolationType = CURVE_TYPE_LINEAR;
    bool m_YLimited = false;
};

// The Catmull-Rom spline through the points, extended by a phantom point at each end that continues
// the first and the last segment; 0 with fewer than two points.
float EvaluateCatmullRom(const CVlmArray<CVlmCurve::Point>& points, float x);
