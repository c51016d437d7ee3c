/*
 * Reads a 3D type's shared settings from script text and tests rays against the bounds of its
 * placed objects. A pick asks the object's virtual bounds functions for a shape and misses if
 * there is none. The slab test treats the ray as an endless line, so the box picks add their own
 * check that the box is not behind the origin. Oriented picks turn the ray into the box's frame
 * and reuse that slab test, relying on the unit axes that MakeOrientedBox produces.
 */
#include "vlm_graphics/vlm_3d_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_log.h"

int32_t g_vlm3DFrameNumber = 0;

namespace
{

constexpr float kLargestFloat = std::numeric_limits<float>::max();

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A hit needs the box at least partly ahead of the origin, or the origin inside it.
bool IsAhead(float near, float far)
{
    // Entering at -1 and leaving at 2 puts the origin inside, a hit; -5 and -3 lie behind it. An
    // all-zero direction with the origin below all three minima passes the slab test with infinite
    // parameters, and the first comparison rejects it.
    return near < kLargestFloat && far > 0.0f;
}

} // namespace

void CVlm3DType::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case kToken3DName:
        reader.ReadString(name);
        break;
    case kToken3DScale:
        reader.ReadFloat(scale);
        break;
    case kToken3DCullDistance:
        reader.ReadFloat(cullDistanceSquared);
        // Squared whether or not the value converted, so that distance tests need no root.
        cullDistanceSquared *= cullDistanceSquared;
        break;
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void CVlm3DType::CopyFrom(const CVlm3DType& other)
{
    name = other.name;
    scale = other.scale;
    // Already squared, so it must not be squared again here. The logged flag is not copied: each
    // type reports its own first refusal.
    cullDistanceSquared = other.cullDistanceSquared;
}

CVlm3DObject::CVlm3DObject(CVlm3DType* type) : type(type)
{
    SetIdentityMatrix(transform);
}

bool CVlm3DObject::Pick(const float origin[3], const float direction[3])
{
    SAabb box;
    if (!ComputeBoundingBox(box))
        return false;
    float near = 0.0f;
    float far = 0.0f;
    return IntersectRayAabb(origin, direction, box.minimum, box.maximum, near, far) && IsAhead(near, far);
}

bool CVlm3DObject::PickDistance(const float origin[3], const float direction[3], float&)
{
    // Pick is virtual, so a class that overrides it changes this answer too.
    return Pick(origin, direction);
}

bool CVlm3DObject::PickSphereDistance(const float origin[3], const float direction[3], float& distance)
{
    SSphere sphere;
    return ComputeBoundingSphere(sphere) &&
           IntersectRaySphere(origin, direction, sphere.centre, sphere.radius, distance);
}

bool CVlm3DObject::PickSphere(const float origin[3], const float direction[3])
{
    SSphere sphere;
    if (!ComputeBoundingSphere(sphere))
        return false;
    const float d[3] = {origin[0] - sphere.centre[0], origin[1] - sphere.centre[1],
                        origin[2] - sphere.centre[2]};
    const float c = Dot3(d, d) - sphere.radius * sphere.radius;
    // A negative c means the origin is inside the sphere, a hit whatever the direction.
    if (c < 0.0f)
        return true;
    const float b = Dot3(direction, d);
    if (b >= 0.0f)
        return false;
    // For a unit direction this asks whether the line comes within the radius. With radius 1,
    // centre 0 and direction (0, 0, 1), origin (0, 0, -5) gives 25 >= 24, a hit; origin (2, 0, -5)
    // gives 25 < 28, a miss.
    return b * b >= c;
}

bool CVlm3DObject::PickOrientedBoxNear(const float origin[3], const float direction[3], float& near)
{
    SOrientedBox box;
    if (!GetOrientedBoundingBox(box))
        return false;
    const float offset[3] = {origin[0] - box.centre[0], origin[1] - box.centre[1], origin[2] - box.centre[2]};
    float localOrigin[3];
    float localDirection[3];
    float minimum[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Projecting onto unit axes keeps lengths, so the parameters found in the box's frame hold
        // for the original ray as well.
        localOrigin[axis] = Dot3(offset, box.axes[axis]);
        localDirection[axis] = Dot3(direction, box.axes[axis]);
        minimum[axis] = -box.halfExtents[axis];
    }
    float entering = 0.0f;
    float leaving = 0.0f;
    if (!IntersectRayAabb(localOrigin, localDirection, minimum, box.halfExtents, entering, leaving) ||
        !IsAhead(entering, leaving))
        return false;
    near = entering;
    return true;
}

bool CVlm3DObject::PickOrientedBoxDistance(const float origin[3], const float direction[3], float& distance)
{
    return PickOrientedBoxNear(origin, direction, distance);
}

bool CVlm3DObject::PickOrientedBox(const float origin[3], const float direction[3])
{
    float near = 0.0f;
    return PickOrientedBoxNear(origin, direction, near);
}

void CVlm3DObject::StampFrame()
{
    if (frameStamp == g_vlm3DFrameNumber)
        return;
    // Stamped before the hook runs, so a nested call in the same frame returns at once.
    frameStamp = g_vlm3DFrameNumber;
    OnFrameStamped();
}

bool IntersectRayAabb(const float origin[3], const float direction[3], const float minimum[3],
                      const float maximum[3], float& near, float& far)
{
    const float* bounds[2] = {minimum, maximum};
    float inverse[3];
    int sign[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component gives an infinity of its sign, which the slabs then handle.
        inverse[axis] = 1.0f / direction[axis];
        // The sign picks the bound met first. For slab 1 to 3, origin 5 and direction -2, the
        // inverse is -0.5: the line enters at 3 with parameter 1 and leaves at 1 with parameter 2.
        sign[axis] = inverse[axis] < 0.0f ? 1 : 0;
    }
    float tNear = (bounds[sign[0]][0] - origin[0]) * inverse[0];
    float tFar = (bounds[1 - sign[0]][0] - origin[0]) * inverse[0];
    for (int axis = 1; axis < 3; ++axis)
    {
        const float axisNear = (bounds[sign[axis]][axis] - origin[axis]) * inverse[axis];
        const float axisFar = (bounds[1 - sign[axis]][axis] - origin[axis]) * inverse[axis];
        // The line is in the box only while it is in all slabs at once, so disjoint intervals are
        // a miss; intervals that just touch still count.
        if (tNear > axisFar || axisNear > tFar)
            return false;
        tNear = std::max(tNear, axisNear);
        tFar = std::min(tFar, axisFar);
    }
    near = tNear;
    far = tFar;
    return true;
}

bool IntersectRaySphere(const float origin[3], const float direction[3], const float centre[3], float radius,
                        float& distance)
{
    const float toCentre[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    const float b = Dot3(toCentre, direction);
    // Squared distance from the centre to the line, by Pythagoras; it needs a unit direction, as b
    // is then the length along the ray.
    const float h = Dot3(toCentre, toCentre) - b * b;
    const float radiusSquared = radius * radius;
    if (h > radiusSquared)
        return false;
    const float s = static_cast<float>(std::sqrt(static_cast<double>(radiusSquared - h)));
    // b + s is the exit point; below zero, the whole sphere is behind the origin.
    if (b + s < 0.0f)
        return false;
    distance = b - s;
    return true;
}

void MakeOrientedBox(SOrientedBox& out, const SAabb& box, const SMatrix4x4& transform)
{
    float middle[3];
    for (int axis = 0; axis < 3; ++axis)
        middle[axis] = (box.minimum[axis] + box.maximum[axis]) * 0.5f;
    for (int i = 0; i < 3; ++i)
        out.centre[i] = middle[0] * transform.m[0][i] + middle[1] * transform.m[1][i] +
                        middle[2] * transform.m[2][i] + transform.m[3][i];
    for (int axis = 0; axis < 3; ++axis)
    {
        float* row = out.axes[axis];
        for (int i = 0; i < 3; ++i)
            row[i] = transform.m[axis][i];
        // Measured before the row is normalised, since the half extent needs the scale: a box from
        // 0 to 2 under a row of length 3 gets half extent 3.
        const float length = std::sqrt(Dot3(row, row));
        out.halfExtents[axis] = (box.maximum[axis] - box.minimum[axis]) * 0.5f * length;
        if (length > 0.0f)
            for (int i = 0; i < 3; ++i)
                row[i] /= length;
    }
}

// The atomic exchange lets one caller log even when several threads are refused together; later
// refusals of that type stay silent, whichever index caused them.
bool CanEnterRenderList(const CVlm3DType& type, int cameraIndex)
{
    if (cameraIndex >= 0 && cameraIndex < kVlm3DCameraCount && type.renderListIndex >= 0)
        return true;
    // Objects are submitted every frame: one line per type says what is wrong.
    if (!type.renderListErrorLogged.exchange(true))
        VLM_LOG_ERROR("3D type \"%s\" not drawn: render-list index %d or camera index %d is out of range",
                      type.name.c_str(), int(type.renderListIndex), cameraIndex);
    return false;
}
