// 4x4 float matrices stored row after row: points are row vectors multiplied from the left, so a
// chain of transforms reads left to right (world x view x projection).
#pragma once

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
