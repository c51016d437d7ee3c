// CCamera: the perspective camera with its view, projection and frustum, and its shader constants.
#pragma once

#include "vlm_core/vlm_matrix.h"
#include "vlm_core/vlm_vector.h"

// A plane (a, b, c, d): a point p lies on it when a*p.x + b*p.y + c*p.z + d = 0.
using CPlane = CVector<float, 4>;

enum EFrustumPlane : int
{
    FRUSTUM_LEFT,
    FRUSTUM_RIGHT,
    FRUSTUM_TOP,
    FRUSTUM_BOTTOM,
    FRUSTUM_NEAR,
    FRUSTUM_FAR,
    FRUSTUM_PLANE_COUNT
};

// The camera as shaders see it, 32 rows of four floats (see CCamera::GetMatrices).
struct SCameraConstants
{
    static constexpr int kRows = 32;
    float rows[kRows][4];
};

// Left-handed perspective camera; depth runs from 0 at the near plane to 1 at the far plane. Owners
// change position, target, up or the lens values directly and then call Update.
class CCamera
{
public:
    void Init(float fieldOfView, float aspectRatio, float nearDistance, float farDistance);
    // Recomputes the matrices and the frustum planes from position, target, up and the lens.
    void Update();
    // Rows 0-23: view-projection, its inverse, view, its inverse, projection, its inverse; row 24 the
    // position and the far distance; 25 the viewing direction and the field of view; 26 the up axis
    // and the aspect ratio; 27 the right axis (its fourth value is left as it was); 28-31 extra.
    void GetMatrices(SCameraConstants& constants, const SMatrix4x4& extra) const;

    SMatrix4x4 view;
    SMatrix4x4 projection;
    SMatrix4x4 viewProjection;
    SMatrix4x4 inverseView;
    SMatrix4x4 inverseProjection;
    SMatrix4x4 inverseViewProjection;
    CVector3f position;
    CVector3f target;
    CVector3f up;
    float aspectRatio = 1.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    // Vertical, in radians.
    float fieldOfView = 0.0f;
    // Widens the frustum sideways by this distance; near and far stay.
    float sideMargin = 0.0f;
    // Normals point out of the frustum: a point p is inside when a*p.x + b*p.y + c*p.z + d <= 0 for all.
    CPlane planes[FRUSTUM_PLANE_COUNT];
};
