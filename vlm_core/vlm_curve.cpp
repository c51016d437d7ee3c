/*
 * Reads, writes and evaluates curves made of x/y points, and maps curve types to their names.
 * ReadBlock accepts a single number or a braced list of points; ReadPoint parses each point,
 * reports smaller x values and limits the coordinates before storing it. Both evaluators look for
 * the first point whose x lies beyond the requested one and blend around it, so they expect points
 * in ascending x order.
 */
#include "vlm_core/vlm_curve.h"

#include <cstdio>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_log.h"

namespace
{

// Indexed directly by the type value, so the order has to match the curve type constants.
const char* const kCurveTypeNames[] = {"Linear", "Bezier", "Catmull-Rom"};

int CurveKeyX()
{
    static const int id = LookupToken("x");
    return id;
}

int CurveKeyY()
{
    static const int id = LookupToken("y");
    return id;
}

// Peeking makes the next token the lexer's current one without consuming it, so callers still call
// NextToken for the brace. End of input counts as an end too, which stops the loops on truncated
// text.
bool PeekShowsBlockEnd(CReader& reader)
{
    reader.PeekToken();
    const int peeked = reader.GetLexer().GetCurrentToken().m_Id;
    return peeked == TOKEN_CLOSE_BRACE || peeked == TOKEN_END_OF_INPUT;
}

// The value token's text read with "%f"; a text that does not begin with a number is recorded.
void ReadCoordinate(CReader& reader, float& out)
{
    if (std::sscanf(reader.m_ValueToken.GetText(), "%f", &out) != 1)
        reader.AddTokenError("Malformed token");
}

// Limits one value to 0.0 to 1.0; a value that is not a number stays as it is.
void LimitToUnit(CReader& reader, float& value)
{
    if (!(value < 0.0f) && !(value > 1.0f))
        return;
    value = value < 0.0f ? 0.0f : 1.0f;
    VLM_LOG_ERROR("Curve point has values outside of the allowed 0.0-1.0 range. %s",
                  reader.GetLocationText().c_str());
}

} // namespace

CString GetCurveTypeName(int type)
{
    if (type < CURVE_TYPE_LINEAR || type > CURVE_TYPE_CATMULL_ROM)
        return CString("UNSUPPORTED_TYPE");
    return CString(kCurveTypeNames[type]);
}

void GetCurveTypeNames(CVlmArray<CString>& names)
{
    // The listing order differs from the numeric type order, so a position in names is not a type
    // value.
    for (int type : {CURVE_TYPE_LINEAR, CURVE_TYPE_CATMULL_ROM, CURVE_TYPE_BEZIER})
        names.Add(CString(kCurveTypeNames[type]));
}

int GetCurveTypeFromName(const CString& name)
{
    for (int type : {CURVE_TYPE_LINEAR, CURVE_TYPE_CATMULL_ROM, CURVE_TYPE_BEZIER})
        if (name == kCurveTypeNames[type])
            return type;
    // Unknown names, "UNSUPPORTED_TYPE" among them, fall back to Catmull-Rom.
    return CURVE_TYPE_CATMULL_ROM;
}

void CVlmCurve::Write(CWriter& writer)
{
    for (const Point& point : m_Points)
    {
        writer.WriteIndent();
        // At a negative depth the point is written without braces. The depth is lowered again
        // before the closing test, so both tests agree.
        if (writer.GetDepth() >= 0)
        {
            writer.WriteToken(TOKEN_OPEN_BRACE);
            writer.WriteToken(TOKEN_SPACE);
        }
        writer.SetDepth(writer.GetDepth() + 1);
        const int keys[] = {CurveKeyX(), CurveKeyY()};
        for (int i = 0; i < 2; ++i)
        {
            writer.WriteToken(keys[i]);
            writer.WriteToken(TOKEN_SPACE);
            writer.WriteToken(TOKEN_EQUALS);
            writer.WriteToken(TOKEN_SPACE);
            writer.WriteFloat(point[i]);
            writer.WriteToken(TOKEN_SPACE);
        }
        writer.SetDepth(writer.GetDepth() - 1);
        if (writer.GetDepth() >= 0)
        {
            writer.WriteToken(TOKEN_CLOSE_BRACE);
            writer.WriteToken(TOKEN_NEWLINE);
        }
    }
}

void CVlmCurve::ReadBlock(CReader& reader)
{
    const CToken& value = reader.m_ValueToken;
    if (value.m_Id == TOKEN_NUMBER)
    {
        // A lone number replaces the points by one at x = 0, for which EvaluateLinear returns the
        // same y at every x.
        m_Points.Clear();
        Point point(0.0f, static_cast<float>(FixedPointFromString(value.GetText()).GetRaw()) / 1000.0f);
        ValidatePoint(reader, point);
        m_Points.Add(point);
        return;
    }
    if (value.m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    while (!PeekShowsBlockEnd(reader))
    {
        if (!ReadPoint(reader))
            return;
    }
    // Consumes the closing brace that the loop only peeked at.
    reader.NextToken();
}

// False when the block held something other than a point: the rest of the curve block is skipped.
bool CVlmCurve::ReadPoint(CReader& reader)
{
    reader.NextToken();
    if (reader.GetLexer().GetCurrentToken().m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        reader.SkipBlock();
        return false;
    }
    Point point;
    while (!PeekShowsBlockEnd(reader))
    {
        if (!reader.ReadNextStatement())
            continue;
        const int key = reader.m_KeyToken.m_Id;
        if (key == CurveKeyX())
        {
            ReadCoordinate(reader, point.x);
            // Equal x values are fine; a smaller one is kept but reported.
            if (!m_Points.IsEmpty() && m_Points[m_Points.GetSize() - 1].x > point.x)
                VLM_LOG_ERROR(
                    "Curve has unordered points. Each point's x-component should be greater than or "
                    "equal to the previous point. %s",
                    reader.GetLocationText().c_str());
        }
        else if (key == CurveKeyY())
            ReadCoordinate(reader, point.y);
        else
            reader.AddError("Unexpected token");
    }
    // Limiting follows the order check, which therefore sees x as written: 1.5 after 1.0 passes as
    // ordered and is then cut to 1.0.
    ValidatePoint(reader, point);
    m_Points.Add(point);
    reader.NextToken();
    return true;
}

void CVlmCurve::ValidatePoint(CReader& reader, Point& point) const
{
    LimitToUnit(reader, point.x);
    if (m_YLimited)
        LimitToUnit(reader, point.y);
}

float CVlmCurve::EvaluateLinear(float x) const
{
    const int count = m_Points.GetSize();
    if (count == 0)
        return 0.0f;
    int next = 0;
    // Stops at the first point strictly beyond x, so of several points with equal x the last one
    // starts the segment.
    while (next < count && !(m_Points[next].x > x))
        ++next;
    if (next == count)
        return m_Points[count - 1].y;
    if (next == 0)
        return m_Points[0].y;
    const Point& a = m_Points[next - 1];
    const Point& b = m_Points[next];
    // Here a.x <= x < b.x, so the divisor is not 0. Between (0, 0.2) and (0.5, 0.6), x = 0.25
    // gives t = 0.5 and y = 0.4.
    const float t = (x - a.x) / (b.x - a.x);
    return a.y + (b.y - a.y) * t;
}

float EvaluateCatmullRom(const CVlmArray<CVlmCurve::Point>& points, float x)
{
    using Point = CVlmCurve::Point;
    const int count = points.GetSize();
    if (count < 2)
        return 0.0f;
    // A phantom point beyond each end mirrors the neighbour through the end point, giving the
    // outer segments the four points they need; this takes at least two real points.
    const Point start = points[0] * 2.0f - points[1];
    const Point end = points[count - 1] * 2.0f - points[count - 2];
    auto at = [&](int k) -> Point { return k < 0 ? start : k >= count ? end : points[k]; };

    int i = 0;
    while (i < count && !(x < points[i].x))
        ++i;
    const Point p0 = at(i - 2);
    const Point p1 = at(i - 1);
    const Point p2 = at(i);
    const Point p3 = at(i + 1);
    const float span = p2.x - p1.x;
    // Two equal x at an end leave no span to the phantom point: the end point's own y holds there.
    if (span == 0.0f)
        return i == 0 ? points[0].y : points[count - 1].y;
    const float t = (x - p1.x) / span;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights sum to 2, hence the factor 0.5. For (0, 0), (0.5, 1), (1, 0) and x = 0.25, the
    // start phantom is (-0.5, -1), t is 0.5 and the result is 0.5 * (0.125 + 1.125) = 0.625.
    return 0.5f * ((2.0f * t2 - t3 - t) * p0.y + (3.0f * t3 - 5.0f * t2 + 2.0f) * p1.y +
                   (4.0f * t2 - 3.0f * t3 + t) * p2.y + (t3 - t2) * p3.y);
}
