// CVlm3DType and CVlm3DObject: the shared, named description of a 3D thing read from script text,
// and one placed instance of it with its transform, bounds and ray picks; the ray tests behind the
// picks, and the 3D frame number that objects are stamped with.
#pragma once

#include <atomic>
#include <cstdint>

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_matrix.h"
#include "vlm_core/vlm_string.h"

class CCamera;
class CVlm3DObject;

// Predefined keyword ids of the 3D type's keys and kinds.
constexpr int kToken3DName = 27;
constexpr int kToken3DScale = 93;
constexpr int kToken3DNone = 357;
constexpr int kToken3DCullDistance = 368;
constexpr int kToken3DMesh = 384;
constexpr int kToken3DParticle = 385;

// Advanced once per drawn frame by whoever drives the 3D drawing; objects compare their stamp with
// it. Starts at 0.
extern int32_t g_vlm3DFrameNumber;

class CVlm3DType : public CPersistent
{
public:
    explicit CVlm3DType(int32_t kind) : kind(kind) {}
    ~CVlm3DType() override = default;

    // Types write nothing back.
    void Write(CWriter&) override {}
    // `name`, `scale` and `cull_distance` (stored squared); anything else is an unexpected token.
    void ReadStatement(CReader& reader, int keyId) override;

    // Name, scale and cull distance; the render-list index and the kind stay.
    virtual void CopyFrom(const CVlm3DType& other);
    // A new object of the type's object class, owned by the caller.
    virtual CVlm3DObject* CreateObject() = 0;

    CString name;
    float scale = 1.0f;
    float cullDistanceSquared = 3.4028235e38f;
    int16_t renderListIndex = 0;
    int32_t kind;
    // Set once CanEnterRenderList has named the type in the log.
    mutable std::atomic<bool> renderListErrorLogged{false};
};

// Binds a type class to its object class.
template <typename T, typename O>
class CVlm3DTypeHelper : public CVlm3DType
{
public:
    using CVlm3DType::CVlm3DType;
    CVlm3DObject* CreateObject() override { return new O(static_cast<T*>(this)); }
};

class CVlm3DObject
{
public:
    static constexpr uint8_t kFlagVisible = 1;
    static constexpr uint8_t kFlagSphereStale = 2;
    static constexpr uint8_t kFlagBoxStale = 4;

    explicit CVlm3DObject(CVlm3DType* type);
    virtual ~CVlm3DObject() = default;
    CVlm3DObject(const CVlm3DObject&) = delete;
    CVlm3DObject& operator=(const CVlm3DObject&) = delete;

    // Origin and direction are three floats each; the direction need not be a unit vector, though
    // the sphere tests are exact only for one. A miss writes no distance.
    virtual bool Pick(const float origin[3], const float direction[3]);
    // Answers as Pick; the distance is left as it was.
    virtual bool PickDistance(const float origin[3], const float direction[3], float& distance);
    virtual bool PickSphereDistance(const float origin[3], const float direction[3], float& distance);
    virtual bool PickSphere(const float origin[3], const float direction[3]);
    // The distance is negative when the origin lies inside the box.
    virtual bool PickOrientedBoxDistance(const float origin[3], const float direction[3], float& distance);
    virtual bool PickOrientedBox(const float origin[3], const float direction[3]);
    virtual void OnVisibilityChanged() {}
    virtual void OnFrameStamped() {}
    virtual bool ComputeBoundingBox(SAabb& box) = 0;
    // Classes with a cache answer from it.
    virtual bool GetBoundingBox(SAabb& box) { return ComputeBoundingBox(box); }
    virtual bool ComputeBoundingSphere(SSphere&) { return false; }
    virtual bool GetBoundingSphere(SSphere& sphere) { return ComputeBoundingSphere(sphere); }
    virtual bool GetOrientedBoundingBox(SOrientedBox&) { return false; }
    // Hands the object to the drawing of camera index 0, 1 or 2.
    virtual void Submit(int cameraIndex, const CCamera& camera) = 0;

    // Stores the current 3D frame number and runs OnFrameStamped when the stamp differs from it.
    void StampFrame();

    const float* GetPosition() const { return transform.m[3]; }

    SMatrix4x4 transform;
    int32_t frameStamp = -1;
    CVlm3DType* type;
    uint8_t flags = kFlagVisible | kFlagSphereStale | kFlagBoxStale;

private:
    // The oriented box's ray test shared by both oriented picks; writes t-near on a hit.
    bool PickOrientedBoxNear(const float origin[3], const float direction[3], float& near);
};

// The object-side binding to a type class; adds nothing.
template <typename T>
class CVlm3DObjectHelper : public CVlm3DObject
{
public:
    explicit CVlm3DObjectHelper(T* type) : CVlm3DObject(type) {}
};

// Camera indices name one per-camera list each: 0, 1 and 2.
constexpr int kVlm3DCameraCount = 3;

// True when the camera index and the type's render-list index name an entry of a per-camera list of
// objects; otherwise the object is not listed, and the first refusal is logged.
bool CanEnterRenderList(const CVlm3DType& type, int cameraIndex);

// Slab test of the ray's whole line against the box: true with the entering and leaving line
// parameters (both may be negative); false, writing nothing, when the line misses.
bool IntersectRayAabb(const float origin[3], const float direction[3], const float minimum[3],
                      const float maximum[3], float& near, float& far);
// The entry distance of the ray into the sphere, negative from inside; false when the line misses or
// the sphere lies wholly behind the origin.
bool IntersectRaySphere(const float origin[3], const float direction[3], const float centre[3], float radius,
                        float& distance);
// The box placed by the transform: centre transformed as a point, the rows as unit axes whose
// lengths scale the half extents; a zero axis stays zero.
void MakeOrientedBox(SOrientedBox& out, const SAabb& box, const SMatrix4x4& transform);
