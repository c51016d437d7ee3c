/*
 * Fills, multiplies and chains row-vector matrices, each function handing back the matrix it wrote
 * so that calls can be nested.
 */
#include "vlm_core/vlm_matrix.h"

SMatrix4x4& SetIdentityMatrix(SMatrix4x4& matrix)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix.m[i][j] = i == j ? 1.0f : 0.0f;
    return matrix;
}

SMatrix4x4& MultiplyMatrix4x4(SMatrix4x4& result, const SMatrix4x4& a, const SMatrix4x4& b)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += b.m[i][k] * a.m[k][j];
            // Stored while later elements still read both operands, so a shared matrix would spoil
            // them.
            result.m[i][j] = sum;
        }
    }
    return result;
}

SMatrix4x4& PreMultiplyMatrix4x4(SMatrix4x4& m, const SMatrix4x4& other)
{
    SMatrix4x4 product;
    // The third argument is the left factor, which gives other x m.
    MultiplyMatrix4x4(product, m, other);
    m = product;
    return m;
}
