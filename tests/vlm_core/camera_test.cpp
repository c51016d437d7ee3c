/*
 * Checks the matrix and vector helpers, then a camera set up by Init, through its stored matrices,
 * frustum planes and shader constants. Points are row vectors, so translation sits in row 3 of a
 * matrix and a chain of transforms reads left to right. The helpers at the top recompute
 * transforms and plane distances by hand, which keeps the expectations independent of the camera's
 * own code. Each camera test starts from a freshly initialised fixture; tests that change a public
 * field call Update() afterwards, because the matrices and planes are stored results.
 */
#include "vlm_core/vlm_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{

constexpr float kSixtyDegrees = 1.0471976f;

// Treats p as the row vector (x, y, z, 1) and does not divide by w, so callers working with a
// projection have to divide themselves.
CVector4f TransformPoint(const CVector3f& p, const SMatrix4x4& matrix)
{
    CVector4f out;
    for (int j = 0; j < 4; ++j)
        out[j] = p.x * matrix.m[0][j] + p.y * matrix.m[1][j] + p.z * matrix.m[2][j] + matrix.m[3][j];
    return out;
}

// Positive means outside and zero or negative means inside. It is a distance in world units only
// while the plane normal has length 1.
float PlaneDistance(const CPlane& plane, const CVector3f& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

void ExpectNearMatrix(const SMatrix4x4& actual, const SMatrix4x4& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

SMatrix4x4 Identity()
{
    SMatrix4x4 identity;
    return SetIdentityMatrix(identity);
}

SMatrix4x4 Product(const SMatrix4x4& a, const SMatrix4x4& b)
{
    SMatrix4x4 result;
    return MultiplyMatrix4x4(result, a, b);
}

// The lens covers depths 0.01 to 100; the tests below rely on these numbers for their near, far
// and lens expectations.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override { camera.Init(kSixtyDegrees, 1.0f, 0.01f, 100.0f); }
    CCamera camera;
};

// Fixes the argument order: Product(a, b) is b x a in written notation, so with row vectors b is
// applied first. For element [0][0] that gives 2*0 + 3*4 + 4*8 + 5*12 = 104, while a x b would
// give 19. All values are small whole numbers, so exact float comparison holds.
TEST(MatrixTest, ProductIsSecondTimesFirst)
{
    SMatrix4x4 a, b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            a.m[i][j] = static_cast<float>(i * 4 + j);
            b.m[i][j] = static_cast<float>((i + 1) * (j + 2) % 7);
        }
    const SMatrix4x4 result = Product(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float expected = 0.0f;
            for (int k = 0; k < 4; ++k)
                expected += b.m[i][k] * a.m[k][j];
            EXPECT_EQ(result.m[i][j], expected) << i << "," << j;
        }
    ExpectNearMatrix(Product(a, Identity()), a, 0.0f, "a x identity");
}

TEST(VectorTest, NormalizeGivesUnitLengthOrZero)
{
    // The length is 5, hence 0.6 and 0.8. A zero vector comes back as zero instead of NaN, which
    // the camera's degenerate case depends on.
    EXPECT_EQ(NormalizeVector3(CVector3f(3.0f, 0.0f, 4.0f)), CVector3f(0.6f, 0.0f, 0.8f));
    EXPECT_EQ(NormalizeVector3(CVector3f()), CVector3f());
    EXPECT_EQ(Cross(CVector3f(1, 0, 0), CVector3f(0, 1, 0)), CVector3f(0, 0, 1));
}

TEST(VectorTest, ComponentsAreNamedIndexedAndCompared)
{
    CVector4f v(1.0f, 2.0f, 3.0f, 4.0f);
    v[3] = 8.0f;
    EXPECT_EQ(v.w, 8.0f);
    EXPECT_EQ(v - CVector4f(1, 1, 1, 1), CVector4f(0, 1, 2, 7));
    EXPECT_EQ(CVector2i(2, 3) * 2, CVector2i(4, 6));
    // Equality follows float rules and not bit patterns: NaN differs from itself, and 0 equals -0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CVector2f(nan, 0.0f) == CVector2f(nan, 0.0f));
    EXPECT_TRUE(CVector2f(0.0f, -0.0f) == CVector2f(-0.0f, 0.0f));
    EXPECT_EQ(CQuaternion(), (CQuaternion{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(CameraTest, InitPlacesTheCameraAndMapsTheTargetAlongItsDepth)
{
    EXPECT_EQ(camera.position, CVector3f(0.0f, 5.0f, -5.0f));
    EXPECT_EQ(camera.target, CVector3f());
    EXPECT_EQ(camera.up, CVector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.sideMargin, 0.0f);

    const CVector4f target = TransformPoint(camera.target, camera.view);
    EXPECT_NEAR(target.x, 0.0f, 1e-6f);
    EXPECT_NEAR(target.y, 0.0f, 1e-6f);
    // The target is sqrt(5*5 + 5*5) = 7.0710678 away from the camera, and all of it lands on
    // positive view z.
    EXPECT_NEAR(target.z, 7.0710678f, 1e-5f);
    EXPECT_FLOAT_EQ(target.w, 1.0f);
}

TEST_F(CameraTest, ProjectionMapsNearToDepthZeroAndFarToOne)
{
    // The second x lies off the axis, showing that depth after the divide by w depends on z alone.
    for (float x : {0.0f, 0.003f})
    {
        const CVector4f nearPoint = TransformPoint(CVector3f(x, 0.0f, 0.01f), camera.projection);
        const CVector4f farPoint = TransformPoint(CVector3f(x, 0.0f, 100.0f), camera.projection);
        EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f) << x;
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f) << x;
    }
    // The same through the whole chain: the point on the near plane in front of the camera.
    const CVector3f direction = NormalizeVector3(camera.target - camera.position);
    // A looser tolerance than above, since rounding from the view matrix adds to that of the
    // projection.
    const CVector4f nearWorld = TransformPoint(camera.position + direction * 0.01f, camera.viewProjection);
    EXPECT_NEAR(nearWorld.z / nearWorld.w, 0.0f, 1e-4f);
}

TEST_F(CameraTest, InversesUndoTheirMatrices)
{
    ExpectNearMatrix(Product(camera.inverseView, camera.view), Identity(), 1e-5f, "view x inverse view");
    ExpectNearMatrix(Product(camera.inverseProjection, camera.projection), Identity(), 1e-4f,
                     "projection x inverse projection");
    // Only view x projection, undone by inverse projection x inverse view, gives the identity here.
    ExpectNearMatrix(Product(camera.inverseViewProjection, camera.viewProjection), Identity(), 1e-3f,
                     "view-projection x its inverse");
    // Tolerance zero demands the very same product: view first, then projection.
    ExpectNearMatrix(camera.viewProjection, Product(camera.projection, camera.view), 0.0f,
                     "view x projection");
}

TEST_F(CameraTest, PlanesKeepInsideAndOutsidePointsApart)
{
    // The last point is near the far end: it lies 65 * sqrt(2), about 91.9, along the view
    // direction, still below 100.
    const CVector3f inside[] = {CVector3f(), CVector3f(0.5f, 0.5f, 0.5f), CVector3f(0.0f, -60.0f, 60.0f)};
    for (const CVector3f& p : inside)
        for (int plane = 0; plane < FRUSTUM_PLANE_COUNT; ++plane)
            EXPECT_LE(PlaneDistance(camera.planes[plane], p), 0.0f) << "plane " << plane << " at " << p.y;

    struct Case
    {
        CVector3f point;
        int plane; // the plane it lies beyond
    };
    // Each point is tested only against the plane named beside it and may lie beyond others too.
    // The camera's own position has depth 0, short of the near distance 0.01; (0, -80, 80) has
    // depth of about 120, past 100.
    const Case outside[] = {
        {CVector3f(0.0f, 5.0f, -5.0f), FRUSTUM_NEAR},      {CVector3f(0.0f, 100.0f, -100.0f), FRUSTUM_NEAR},
        {CVector3f(0.0f, -80.0f, 80.0f), FRUSTUM_FAR},     {CVector3f(-20.0f, 0.0f, 0.0f), FRUSTUM_LEFT},
        {CVector3f(20.0f, 0.0f, 0.0f), FRUSTUM_RIGHT},     {CVector3f(0.0f, 10.0f, 10.0f), FRUSTUM_TOP},
        {CVector3f(0.0f, -10.0f, -10.0f), FRUSTUM_BOTTOM},
    };
    for (const Case& c : outside)
        EXPECT_GT(PlaneDistance(camera.planes[c.plane], c.point), 0.0f) << "plane " << c.plane;

    // Unit normals are what allow sideMargin to be given in world units.
    for (const CPlane& plane : camera.planes)
        EXPECT_NEAR(CVector3f(plane.x, plane.y, plane.z).Length(), 1.0f, 1e-5f);
}

TEST_F(CameraTest, SideMarginWidensOnlyTheSidePlanes)
{
    CPlane before[FRUSTUM_PLANE_COUNT];
    // Update() overwrites the planes, so the old ones are copied first.
    std::copy(std::begin(camera.planes), std::end(camera.planes), before);
    camera.sideMargin = 1.0f;
    camera.Update();
    for (int plane = 0; plane < FRUSTUM_PLANE_COUNT; ++plane)
    {
        const bool side = plane != FRUSTUM_NEAR && plane != FRUSTUM_FAR;
        EXPECT_EQ(CVector3f(camera.planes[plane].x, camera.planes[plane].y, camera.planes[plane].z),
                  CVector3f(before[plane].x, before[plane].y, before[plane].z));
        // Lowering w by 1 lowers every distance to that plane by 1, so points up to one unit
        // beyond a side plane now count as inside. Near and far must stay put.
        EXPECT_FLOAT_EQ(camera.planes[plane].w, before[plane].w - (side ? 1.0f : 0.0f)) << plane;
    }
}

TEST_F(CameraTest, DegenerateInputGivesZeroAxesAndUnnormalisedPlanes)
{
    // With target and position equal there is no view direction. The axes collapse to zero, and
    // the planes derived from them must not turn into NaN through a division by zero length.
    camera.target = camera.position;
    camera.Update();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(camera.view.m[i][j], 0.0f);
    for (const CPlane& plane : camera.planes)
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(std::isnan(plane[i]));
}

TEST_F(CameraTest, ConstantsHoldTheMatricesAndTheLens)
{
    SCameraConstants constants;
    // The filler marks elements GetMatrices leaves alone; -7 is expected again in the last element
    // of row 27.
    for (auto& row : constants.rows)
        for (float& value : row)
            value = -7.0f;
    SMatrix4x4 extra;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            extra.m[i][j] = static_cast<float>(100 + i * 4 + j);
    camera.GetMatrices(constants, extra);

    // Each block takes four rows, in this order. The null entry stands for rows 24 to 27, which
    // hold no matrix and are compared separately below.
    const SMatrix4x4* blocks[] = {
        &camera.viewProjection, &camera.inverseViewProjection, &camera.view, &camera.inverseView,
        &camera.projection,     &camera.inverseProjection,     nullptr,      &extra};
    for (int block = 0; block < 8; ++block)
    {
        if (!blocks[block])
            continue;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(constants.rows[block * 4 + i][j], blocks[block]->m[i][j]) << block;
    }

    // The camera axes are the columns of the view matrix: column 2 is the depth axis, column 1 up
    // and column 0 sideways. The fourth elements carry lens values, such as the far distance 100
    // in row 24.
    const float expected[4][4] = {
        {0.0f, 5.0f, -5.0f, 100.0f},
        {camera.view.m[0][2], camera.view.m[1][2], camera.view.m[2][2], kSixtyDegrees},
        {camera.view.m[0][1], camera.view.m[1][1], camera.view.m[2][1], 1.0f},
        {camera.view.m[0][0], camera.view.m[1][0], camera.view.m[2][0], -7.0f},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(constants.rows[24 + i][j], expected[i][j]) << "row " << 24 + i;
}

} // namespace
