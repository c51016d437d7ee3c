/*
 * Derives a camera's view and projection matrices, their inverses and six frustum planes from its
 * pose and lens values, and lays them out as shader constants. Points are row vectors: translation
 * sits in row 3, and each clip coordinate is a point multiplied by one matrix column. Init sets a
 * default pose and ends with Update, which computes the rest. GetMatrices only copies, so Update
 * has to run after a field changes, or old matrices go out beside the new position and lens
 * values.
 */
#include "vlm_core/vlm_camera.h"

#include <cmath>
#include <initializer_list>

namespace
{

void SetProjection(SMatrix4x4& matrix, float fieldOfView, float aspect, float nearDistance, float farDistance)
{
    const float yScale = 1.0f / std::tan(fieldOfView * 0.5f);
    const float xScale = yScale / aspect;
    matrix = SMatrix4x4();
    matrix.m[0][0] = xScale;
    matrix.m[1][1] = yScale;
    // With near 1 and far 100, z = 1 gives depth 0, and z = 100 gives 100, which the divide by w =
    // z turns into 1. Near and far must differ.
    matrix.m[2][2] = farDistance / (farDistance - nearDistance);
    matrix.m[2][3] = 1.0f;
    matrix.m[3][2] = -(nearDistance * farDistance) / (farDistance - nearDistance);
}

// Built from the lens values rather than by inverting, so it stays exact for small near distances.
void SetInverseProjection(SMatrix4x4& matrix, float fieldOfView, float aspect, float nearDistance,
                          float farDistance)
{
    const float t = std::tan(fieldOfView * 0.5f);
    matrix = SMatrix4x4();
    matrix.m[0][0] = t * aspect;
    matrix.m[1][1] = t;
    // Together with the 1 / near term this yields 1 / z as w: for near 1 and far 100, depth 1
    // gives -0.99 + 1 = 0.01, so z = 100. Near must not be 0.
    matrix.m[2][3] = -(farDistance - nearDistance) / (nearDistance * farDistance);
    matrix.m[3][2] = 1.0f;
    matrix.m[3][3] = 1.0f / nearDistance;
}

void SetRow(SMatrix4x4& matrix, int row, const CVector3f& v, float fourth)
{
    matrix.m[row][0] = v.x;
    matrix.m[row][1] = v.y;
    matrix.m[row][2] = v.z;
    matrix.m[row][3] = fourth;
}

CPlane Column(const SMatrix4x4& matrix, int column)
{
    return CPlane(matrix.m[0][column], matrix.m[1][column], matrix.m[2][column], matrix.m[3][column]);
}

void CopyMatrixRows(float (*rows)[4], const SMatrix4x4& matrix)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            rows[i][j] = matrix.m[i][j];
}

void CopyAxisRow(float* row, const SMatrix4x4& matrix, int column, float fourth)
{
    for (int i = 0; i < 3; ++i)
        row[i] = matrix.m[i][column];
    row[3] = fourth;
}

} // namespace

void CCamera::Init(float fieldOfViewRadians, float aspect, float nearPlane, float farPlane)
{
    view = projection = viewProjection = SMatrix4x4();
    inverseView = inverseProjection = inverseViewProjection = SMatrix4x4();
    position = CVector3f(0.0f, 5.0f, -5.0f);
    target = CVector3f();
    up = CVector3f(0.0f, 1.0f, 0.0f);
    aspectRatio = aspect;
    nearDistance = nearPlane;
    farDistance = farPlane;
    fieldOfView = fieldOfViewRadians;
    sideMargin = 0.0f;
    for (CPlane& plane : planes)
        plane = CPlane();
    Update();
}

void CCamera::Update()
{
    SetProjection(projection, fieldOfView, aspectRatio, nearDistance, farDistance);

    // Left-handed look-at; a degenerate direction or up gives zero axes rather than a failure.
    const CVector3f zAxis = NormalizeVector3(target - position);
    const CVector3f xAxis = NormalizeVector3(Cross(up, zAxis));
    const CVector3f yAxis = NormalizeVector3(Cross(zAxis, xAxis));
    // The axes form columns here and rows in inverseView; for perpendicular unit axes that
    // transpose undoes the rotation.
    SetRow(view, 0, CVector3f(xAxis.x, yAxis.x, zAxis.x), 0.0f);
    SetRow(view, 1, CVector3f(xAxis.y, yAxis.y, zAxis.y), 0.0f);
    SetRow(view, 2, CVector3f(xAxis.z, yAxis.z, zAxis.z), 0.0f);
    SetRow(view, 3, CVector3f(-xAxis.Dot(position), -yAxis.Dot(position), -zAxis.Dot(position)), 1.0f);

    MultiplyMatrix4x4(viewProjection, projection, view);
    SetInverseProjection(inverseProjection, fieldOfView, aspectRatio, nearDistance, farDistance);
    SetRow(inverseView, 0, xAxis, 0.0f);
    SetRow(inverseView, 1, yAxis, 0.0f);
    SetRow(inverseView, 2, zAxis, 0.0f);
    SetRow(inverseView, 3, position, 1.0f);
    MultiplyMatrix4x4(inverseViewProjection, inverseView, inverseProjection);

    const CPlane c0 = Column(viewProjection, 0);
    const CPlane c1 = Column(viewProjection, 1);
    const CPlane c2 = Column(viewProjection, 2);
    const CPlane c3 = Column(viewProjection, 3);
    // A visible point has -w <= x <= w, -w <= y <= w and 0 <= z <= w in clip space; each plane is
    // one of these inequalities, positive inside until the sign flip below.
    planes[FRUSTUM_LEFT] = c3 + c0;
    planes[FRUSTUM_RIGHT] = c3 - c0;
    planes[FRUSTUM_TOP] = c3 - c1;
    planes[FRUSTUM_BOTTOM] = c3 + c1;
    planes[FRUSTUM_NEAR] = c2;
    planes[FRUSTUM_FAR] = c3 - c2;
    for (CPlane& plane : planes)
    {
        // A unit normal makes plane.w a distance, which the side margin relies on; zero axes can
        // leave a normal of length 0, which must not be divided by.
        const float length = CVector3f(plane.x, plane.y, plane.z).Length();
        if (length != 0.0f)
            plane *= 1.0f / length;
        plane = -plane;
    }
    if (sideMargin != 0.0f)
    {
        // With w = -10 and a margin of 2, w becomes -12, so points up to 2 units outside the old
        // plane still count as inside.
        for (int side : {FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_TOP, FRUSTUM_BOTTOM})
            planes[side].w -= sideMargin;
    }
}

void CCamera::GetMatrices(SCameraConstants& constants, const SMatrix4x4& extra) const
{
    CopyMatrixRows(constants.rows + 0, viewProjection);
    CopyMatrixRows(constants.rows + 4, inverseViewProjection);
    CopyMatrixRows(constants.rows + 8, view);
    CopyMatrixRows(constants.rows + 12, inverseView);
    CopyMatrixRows(constants.rows + 16, projection);
    CopyMatrixRows(constants.rows + 20, inverseProjection);
    constants.rows[24][0] = position.x;
    constants.rows[24][1] = position.y;
    constants.rows[24][2] = position.z;
    constants.rows[24][3] = farDistance;
    CopyAxisRow(constants.rows[25], view, 2, fieldOfView);
    CopyAxisRow(constants.rows[26], view, 1, aspectRatio);
    // CopyAxisRow writes all four floats, so the caller's value is read first and handed back.
    const float keptFourth = constants.rows[27][3];
    CopyAxisRow(constants.rows[27], view, 0, keptFourth);
    CopyMatrixRows(constants.rows + 28, extra);
}
