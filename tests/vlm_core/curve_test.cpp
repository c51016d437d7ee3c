/*
 * Checks curves: type names, linear and Catmull-Rom evaluation, and reading and writing the script
 * form. Evaluation tests fill curves directly through MakeCurve. Reading tests pass text through
 * the lexer and CReader to CCurveHolder, which hands curve statements to the curve and stores the
 * others; a later "after = 1" then shows that reading went on behind the curve. Log captures are
 * set up before the read, so that messages can be counted along with the points.
 */
#include "vlm_core/vlm_curve.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"

namespace
{

const char* const kUnordered =
    "Curve has unordered points. Each point's x-component should be greater than or "
    "equal to the previous point.";
const char* const kOutOfRange = "Curve point has values outside of the allowed 0.0-1.0 range.";

CVlmCurve MakeCurve(std::initializer_list<CVlmCurve::Point> points)
{
    CVlmCurve curve;
    for (const CVlmCurve::Point& point : points)
        curve.GetPoints().Add(point);
    return curve;
}

// Copied into a std::vector so that whole point lists can be compared in one check.
std::vector<CVlmCurve::Point> Points(const CVlmCurve& curve)
{
    return std::vector<CVlmCurve::Point>(curve.GetPoints().begin(), curve.GetPoints().end());
}

// A file holding "curve = <value>" statements and plain ones, the way a curve's owner reads it.
class CCurveHolder : public CPersistent
{
public:
    // The curve reads its own value from the same reader, be it a number or a block, and must
    // leave the reader ready for the next statement. Other values are kept as text under their
    // key.
    void ReadStatement(CReader& reader, int) override
    {
        const CString key = reader.m_KeyToken.GetText();
        if (key == "curve")
            curve.ReadBlock(reader);
        else
            values[key] = reader.m_ValueToken.GetText();
    }

    CVlmCurve curve;
    std::map<CString, CString> values;
};

// Does not clear the holder, so a second read works on the curve left by the first. The file name
// given here appears in logged positions.
void Read(const char* text, CCurveHolder& holder)
{
    CScriptText script(text, "gfx/curves.txt");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    holder.ReadBlock(reader);
}

TEST(CurveTest, TypeNamesAndTheirLookup)
{
    EXPECT_EQ(GetCurveTypeName(0), "Linear");
    EXPECT_EQ(GetCurveTypeName(1), "Bezier");
    EXPECT_EQ(GetCurveTypeName(2), "Catmull-Rom");
    EXPECT_EQ(GetCurveTypeName(3), "UNSUPPORTED_TYPE");
    EXPECT_EQ(GetCurveTypeName(-1), "UNSUPPORTED_TYPE");

    CVlmArray<CString> names;
    names.Add(CString("kept"));
    // Names are appended to what the array holds. Their order is not that of the type numbers:
    // Catmull-Rom comes second but has type 2, and Bezier comes last with type 1.
    GetCurveTypeNames(names);
    EXPECT_EQ(std::vector<CString>(names.begin(), names.end()),
              (std::vector<CString>{"kept", "Linear", "Catmull-Rom", "Bezier"}));

    struct Case
    {
        const char* name;
        int type;
    };
    // The lookup is exact; an empty or differently cased name falls back to 2, the type of
    // Catmull-Rom.
    const Case cases[] = {{"Linear", 0}, {"Catmull-Rom", 2}, {"Bezier", 1},
                          {"bezier", 2}, {"linear", 2},      {"", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCurveTypeFromName(c.name), c.type) << c.name;
}

TEST(CurveTest, LinearEvaluationInterpolatesAndHoldsTheEnds)
{
    const CVlmCurve diagonal = MakeCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // Two points share x = 0.5, which makes a jump. At exactly 0.5 the later point wins with 0.8;
    // at 0.75, halfway to (1.0, 0.4), the result is 0.8 + 0.5 * (0.4 - 0.8) = 0.6.
    const CVlmCurve bent = MakeCurve({{0.0f, 1.0f}, {0.5f, 0.0f}, {0.5f, 0.8f}, {1.0f, 0.4f}});
    struct Case
    {
        const CVlmCurve* curve;
        float x;
        float y;
    };
    const Case cases[] = {
        {&diagonal, 0.25f, 0.25f}, {&diagonal, -1.0f, 0.0f}, {&diagonal, 1.0f, 1.0f}, {&diagonal, 3.0f, 1.0f},
        {&bent, 0.25f, 0.5f},      {&bent, 0.5f, 0.8f},      {&bent, 0.75f, 0.6f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.curve->EvaluateLinear(c.x), c.y) << c.x;

    const CVlmCurve single = MakeCurve({{0.3f, 0.7f}});
    for (float x : {-1.0f, 0.0f, 0.3f, 0.9f, 2.0f})
        EXPECT_EQ(single.EvaluateLinear(x), 0.7f) << x;
    EXPECT_EQ(CVlmCurve().EvaluateLinear(0.5f), 0.0f);
}

TEST(CurveTest, CatmullRomPassesThroughItsPointsAndContinuesLines)
{
    // Below two points the spline gives 0, even for a single point, unlike EvaluateLinear, which
    // returns that point's y.
    EXPECT_EQ(EvaluateCatmullRom(CVlmCurve().GetPoints(), 0.5f), 0.0f);
    EXPECT_EQ(EvaluateCatmullRom(MakeCurve({{0.5f, 0.5f}}).GetPoints(), 0.5f), 0.0f);

    const CVlmCurve diagonal = MakeCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    for (float x : {0.0f, 0.25f, 0.5f, 0.9f})
        EXPECT_NEAR(EvaluateCatmullRom(diagonal.GetPoints(), x), x, 1e-6f) << x;

    const CVlmCurve hump = MakeCurve({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_NEAR(EvaluateCatmullRom(hump.GetPoints(), 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(EvaluateCatmullRom(hump.GetPoints(), 0.25f), EvaluateCatmullRom(hump.GetPoints(), 0.75f),
                1e-6f);
    EXPECT_GT(EvaluateCatmullRom(hump.GetPoints(), 0.25f), 0.5f); // a spline, not the straight segment

    // Equal x at an end leaves no span to the phantom point: the end holds its own y.
    const CVlmCurve step = MakeCurve({{0.0f, 0.2f}, {0.0f, 0.4f}, {1.0f, 0.6f}, {1.0f, 0.9f}});
    EXPECT_EQ(EvaluateCatmullRom(step.GetPoints(), -0.5f), 0.2f);
    EXPECT_EQ(EvaluateCatmullRom(step.GetPoints(), 1.0f), 0.9f);
}

TEST(CurveTest, ReadsASingleNumberAsOnePoint)
{
    struct Case
    {
        const char* text;
        bool yLimited;
        float y;
        bool rangeMessage;
    };
    // With the y limit on, 1.5 is clamped to 1 and reported; with it off, the value passes through
    // without a message.
    const Case cases[] = {
        {"curve = 0.5\n", false, 0.5f, false},
        {"curve = 1.5\n", true, 1.0f, true},
        {"curve = 1.5\n", false, 1.5f, false},
        {"curve = -2\n", true, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CCurveHolder holder;
        // Starts with two points to show that a single number replaces them with one point at x =
        // 0.
        holder.curve = MakeCurve({{0.1f, 0.1f}, {0.2f, 0.2f}});
        holder.curve.SetYLimited(c.yLimited);
        Read(c.text, holder);
        EXPECT_EQ(Points(holder.curve), (std::vector<CVlmCurve::Point>{{0.0f, c.y}})) << c.text;
        EXPECT_EQ(CountLogged(log, kOutOfRange), c.rangeMessage ? 1 : 0) << c.text;
    }
}

TEST(CurveTest, ReadsPointBlocksLimitingAndReportingThem)
{
    CLogCapture log;
    CCurveHolder holder;
    Read("curve = {\n\t{ x = 0 y = 0.25 }\n\t{ x = 1.2 y = 1.5 }\n\t{ x = 0.5 y = -1 }\n\t{ x = 0.5 }\n}\n"
         "after = 1\n",
         holder);
    EXPECT_EQ(Points(holder.curve),
              (std::vector<CVlmCurve::Point>{{0.0f, 0.25f}, {1.0f, 1.5f}, {0.5f, -1.0f}, {0.5f, 0.0f}}));
    EXPECT_EQ(CountLogged(log, kOutOfRange), 1);
    EXPECT_EQ(CountLogged(log, kUnordered), 1); // 0.5 after 1.0; the equal 0.5 that follows is fine
    EXPECT_EQ(CountLogged(log, " file: gfx/curves.txt line: 4"), 1);
    EXPECT_EQ(holder.values["after"], "1");

    holder.curve.SetYLimited(true);
    Read("curve = { { x = 0.9 y = 2 } }\n", holder); // a block appends to what is there
    ASSERT_EQ(holder.curve.GetPoints().GetSize(), 5);
    EXPECT_EQ(holder.curve.GetPoints()[4], CVlmCurve::Point(0.9f, 1.0f));
}

TEST(CurveTest, BadPointsAreRecordedAndReadingGoesOn)
{
    struct Case
    {
        const char* text;
        const char* error;
        std::vector<CVlmCurve::Point> points;
    };
    // A component that cannot be read stays 0 and an unknown key is skipped, with the rest of the
    // point kept. The stray 7 ends the list: the points at 0.75 and 1 are not added, yet the
    // statement after the block is still read.
    const Case cases[] = {
        {"curve = { { x = abc y = 0.5 } }\nafter = 1\n", "Malformed token", {{0.0f, 0.5f}}},
        {"curve = { { x = 0.5 y = high } }\nafter = 1\n", "Malformed token", {{0.5f, 0.0f}}},
        {"curve = { { x = 0.5 z = 3 y = 1 } }\nafter = 1\n", "Unexpected token", {{0.5f, 1.0f}}},
        {"curve = { { x = 0.5 } 7 { x = 0.75 } { x = 1 } }\nafter = 1\n", "Unexpected token", {{0.5f, 0.0f}}},
        {"curve = yes\nafter = 1\n", "Malformed token", {}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CCurveHolder holder;
        Read(c.text, holder);
        EXPECT_EQ(Points(holder.curve), c.points) << c.text;
        EXPECT_EQ(CountLogged(log, c.error), 1) << c.text;
        EXPECT_EQ(holder.values["after"], "1") << c.text;
    }
}

TEST(CurveTest, WritesOnePointBlockPerLineAndReadsItBack)
{
    // These values are exact both in binary and in six decimals, so reading the text back gives
    // equal floats.
    CVlmCurve curve = MakeCurve({{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 0.75f}});
    COutputFile output;
    {
        CWriter writer(output.GetFile());
        curve.WriteBlock(writer);
    }
    EXPECT_EQ(output.GetText(), "{\n"
                                "\t{ x = 0.000000 y = 0.000000 }\n"
                                "\t{ x = 0.500000 y = 0.250000 }\n"
                                "\t{ x = 1.000000 y = 0.750000 }\n"
                                "}\n");

    CLogCapture log;
    CCurveHolder holder;
    Read((CString("curve = ") + output.GetText()).c_str(), holder);
    EXPECT_EQ(Points(holder.curve), Points(curve));
    EXPECT_TRUE(LoggedTexts(log).empty());

    curve.SetInterpolationType(CURVE_TYPE_CATMULL_ROM);
    curve.SetYLimited(true);
    // The type and the y limit are set beforehand, because a copy has to carry them along with the
    // points.
    const CVlmCurve copy(curve);
    EXPECT_EQ(Points(copy), Points(curve));
    EXPECT_EQ(copy.GetInterpolationType(), CURVE_TYPE_CATMULL_ROM);
    EXPECT_TRUE(copy.IsYLimited());
}

} // namespace
