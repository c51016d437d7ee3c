/*
 * Derives an object's box and sphere from its transform and size alone, so both calls succeed
 * without any geometry.
 */
#include "vlm_graphics/vlm_dummy_3d_object.h"

#include <algorithm>
#include <cmath>

namespace
{

CVlmDummy3DType g_dummy3DType;

} // namespace

CVlmDummy3DType& GetDummy3DType()
{
    return g_dummy3DType;
}

bool CVlmDummy3DObject::ComputeBoundingBox(SAabb& box)
{
    const float* position = GetPosition();
    for (int axis = 0; axis < 3; ++axis)
    {
        box.minimum[axis] = position[axis] - size;
        box.maximum[axis] = position[axis] + size;
    }
    return true;
}

bool CVlmDummy3DObject::ComputeBoundingSphere(SSphere& sphere)
{
    const float* position = GetPosition();
    float largestSquared = 0.0f;
    for (int row = 0; row < 3; ++row)
    {
        const float* axis = transform.m[row];
        // Squared lengths are compared so that one square root is enough: axis lengths 1, 2 and 3
        // leave 9 here, and size 2 then gives radius 6.
        largestSquared = std::max(largestSquared, axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    }
    std::copy(position, position + 3, sphere.centre);
    sphere.radius = size * std::sqrt(largestSquared);
    return true;
}
