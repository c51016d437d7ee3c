// 4x4 float matrices stored row after row: points are row vectors multiplied from the left, so a
// chain of transforms reads left to right (world x view x projection). Beside them, the float
// bounds of placed objects.
#pragma once

#include <limits>

struct SMatrix4x4
{
    float m[4][4] = {};

    friend bool operator==(const SMatrix4x4&, const SMatrix4x4&) = default;
};

// 1 on the diagonal, 0 elsewhere; returns the matrix.
SMatrix4x4& SetIdentityMatrix(SMatrix4x4& matrix);

// Writes b x a into result (result[i][j] is the sum over k of b[i][k] x a[k][j]) and returns it.
// result must be neither operand.
SMatrix4x4& MultiplyMatrix4x4(SMatrix4x4& result, const SMatrix4x4& a, const SMatrix4x4& b);
// m = other x m, through a temporary, so that m may be transformed in place.
SMatrix4x4& PreMultiplyMatrix4x4(SMatrix4x4& m, const SMatrix4x4& other);

// An axis-aligned box; the default one is empty (minimum above maximum on every axis), so that
// growing it by a first point gives that point.
struct SAabb
{
    float minimum[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max()};
    float maximum[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                        std::numeric_limits<float>::lowest()};
};

struct SSphere
{
    float centre[3] = {};
    float radius = 0.0f;
};

// A box turned by its three unit axes; extents are halves along each axis.
struct SOrientedBox
{
    float centre[3] = {};
    float axes[3][3] = {};
    float halfExtents[3] = {};
};
