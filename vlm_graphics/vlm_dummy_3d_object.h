// The placeholder 3D object: a transform and a size that give it a box and a sphere, so that it can
// be picked, culled and attached to, but nothing to draw; and its type, of which the process has
// one static instance.
#pragma once

#include "vlm_graphics/vlm_3d_object.h"

class CVlmDummy3DObject;

class CVlmDummy3DType : public CVlm3DTypeHelper<CVlmDummy3DType, CVlmDummy3DObject>
{
public:
    CVlmDummy3DType() : CVlm3DTypeHelper(kToken3DNone) {}
};

class CVlmDummy3DObject : public CVlm3DObjectHelper<CVlmDummy3DType>
{
public:
    using CVlm3DObjectHelper::CVlm3DObjectHelper;

    // Position +- size on each axis; rotation and scale do not enter.
    bool ComputeBoundingBox(SAabb& box) override;
    // Radius size x the largest axis scale.
    bool ComputeBoundingSphere(SSphere& sphere) override;
    // Never drawn.
    void Submit(int, const CCamera&) override {}

    // Half extent of the box and radius of the sphere before scaling; the creator sets it.
    float size = 0.0f;
};

// The process's dummy type, from static initialisation to exit; the entity registry names it.
CVlmDummy3DType& GetDummy3DType();
