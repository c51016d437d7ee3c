/*
 * Draws one camera's opaque and transparent mesh passes and, after the opaque one, whichever debug
 * overlays are switched on. Pass geometry comes from the camera's flush data and batch table.
 * Apart from the normals, the overlays reduce the flush instances to a list of distinct objects
 * and turn those into world-space lines or text labels. They share one line renderer, one point
 * buffer and one object list, reused from call to call, so a buffer or list must be consumed
 * before it is requested again. A sub-pass draws only once enabled, and labels need a text hook.
 */
#include "vlm_graphics/vlm_mesh_passes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_gfx2/vlm_line_renderer.h"
#include "vlm_graphics/vlm_mesh_draw.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_particle_object.h"

namespace
{

// Picked with the index from GetMeshLodColorIndex, so the order of the rows decides which colour a
// level or a percentage band gets.
const float kLodColors[kMeshLodColorCount][4] = {
    {1, 0, 0, 1},       {0, 1, 0, 1},       {0, 0, 1, 1},          {1, 1, 0, 1},
    {0, 1, 1, 1},       {1, 0, 1, 1},       {1, 1, 1, 1},          {0, 0, 0, 1},
    {0.5f, 0, 0, 1},    {0, 0.5f, 0, 1},    {0, 0, 0.5f, 1},       {0.5f, 0.5f, 0, 1},
    {0, 0.5f, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0, 1, 1},
};
// Screen percentages, descending.
const float kPercentageBands[kMeshLodColorCount] = {50, 25, 15,   10,   7.5f, 5,    4,    3,
                                                    2,  1,  0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.05f};

// Bounds overlay colours as RGBA bytes: cyan for the world-aligned box, red for the type's own
// box, green for the current oriented box, blue for the sphere. The two oriented boxes are drawn
// after the world box.
const uint8_t kWorldBoxColor[4] = {5, 237, 255, 255};
const uint8_t kTypeBoxColor[4] = {255, 5, 5, 255};
const uint8_t kCurrentBoxColor[4] = {5, 237, 15, 255};
const uint8_t kSphereColor[4] = {5, 13, 255, 255};
const uint8_t kCollisionColor[4] = {255, 0, 255, 255};
// x, y and z in turn.
const uint8_t kGizmoColors[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
const uint8_t kBoneColor[4] = {0, 195, 255, 255};

constexpr char kDebugFont[] = "Debug";
constexpr int32_t kDebugTextSize = 14;
constexpr int32_t kLabelWidth = 500;
constexpr int32_t kLabelHeight = 50;
// In the joint's local units: the joint matrix is applied afterwards, so a scaled joint shows
// longer or shorter axes.
constexpr float kJointAxisLength = 0.1f;

// One byte per sub-pass slot, nonzero when enabled. A slot past the end counts as disabled.
CVlmArray<uint8_t> g_subPassEnableList;
// Null means no labels. CallTextHook does not test it, so its callers must.
MeshDebugTextHook g_debugTextHook = nullptr;
// Released by the 3D teardown, never by a static destructor: the graphics system is gone by then.
CVlmLineRenderer* g_overlayLines = nullptr;

// The set removes duplicates and the list holds its keys for the overlays to walk;
// CollectDrawnMeshObjects refills both together.
struct SDrawnObjects
{
    // 8-byte address keys, at the default maximum load of 0.9.
    CVlmRobinHoodTable<CVlmMeshObject*, bool> set;
    CVlmArray<CVlmMeshObject*> list;
};

SDrawnObjects& GetDrawnObjects()
{
    static SDrawnObjects drawn;
    return drawn;
}

// Points of the lines of one overlay call; keeps its capacity.
std::vector<float>& LinePoints()
{
    // Every caller gets this same vector, emptied. A reference from an earlier call therefore
    // loses its points, and they must be drawn before the next call.
    static std::vector<float> points;
    points.clear();
    return points;
}

void AddPoint(std::vector<float>& points, const float p[3])
{
    points.insert(points.end(), p, p + 3);
}

// Row-vector convention: the axes are rows 0 to 2 and the translation is row 3. There is no divide
// by w, so this suits object, locator and joint matrices but not a projection.
void TransformPoint(const SMatrix4x4& m, const float p[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

// Window pixels of a world point, y down; false when they are no whole pixels a label can take: a
// point on the camera plane (clip w 0) or one projected past the integer range.
bool ProjectToScreen(const SMeshScreenSize& screen, const CCamera& camera, const float p[3], float& x,
                     float& y)
{
    const SMatrix4x4& m = camera.viewProjection;
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    if (clip[3] == 0.0f)
        return false;
    // Clip -1 to 1 maps to 0 to the full size, with y flipped. On a 1920 by 1080 screen, x/w = 0
    // gives 960 and y/w = 1 gives 0, the top edge.
    x = float(screen.width) * (clip[0] / clip[3] * 0.5f + 0.5f);
    y = float(screen.height) * (clip[1] / clip[3] * -0.5f + 0.5f);
    // The label's rectangle adds its size to the point.
    constexpr float kLimit = float(std::numeric_limits<int32_t>::max() / 2);
    // A NaN coordinate fails the comparison too, so it also answers false and never reaches the
    // integer cast in CallTextHook.
    return std::fabs(x) < kLimit && std::fabs(y) < kLimit;
}

// Rounds to nearest, so 0.5 becomes 128 (127.5 rounded up). There is no clamp: components must lie
// within 0 to 1.
void ToBytes(const float color[4], uint8_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(std::lround(color[i] * 255.0f));
}

void DrawLines(const CCamera& camera, const std::vector<float>& points, const uint8_t* colors,
               uint32_t colorCount)
{
    CVlmLineRenderer* lines = GetMeshOverlayLineRenderer();
    // Two points of three floats make a line, hence the division by 6. Points must be added in
    // pairs, or the lines after an odd one join the wrong ends.
    if (lines && !points.empty())
        lines->DrawLines3D(&camera.viewProjection.m[0][0], uint32_t(points.size() / 6), points.data(), colors,
                           colorCount);
}

// Only the diagonal is written; the zeros elsewhere come from SMatrix4x4's default construction.
SMatrix4x4 Identity()
{
    SMatrix4x4 m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Compares squared row lengths and takes a single root at the end: rows of length 1, 2 and 3 give
// squares 1, 4 and 9 and the result 3. The translation row is left out.
float LargestAxisScale(const SMatrix4x4& transform)
{
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float* row = transform.m[axis];
        largest = std::fmax(largest, row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    }
    return std::sqrt(largest);
}

// The hook must be set, and x and y must have passed ProjectToScreen, whose limit keeps the casts
// and the added label size within int32_t. A null colour is passed on as it is, which is what the
// name labels do.
void CallTextHook(const char* text, float x, float y, bool labelRect, const float* color)
{
    const int32_t ix = static_cast<int32_t>(x);
    const int32_t iy = static_cast<int32_t>(y);
    const int32_t rect[4] = {ix, iy, labelRect ? ix + kLabelWidth : kLabelWidth,
                             labelRect ? iy + kLabelHeight : kLabelHeight};
    g_debugTextHook(CString(text), kDebugFont, rect, kDebugTextSize, color);
}

// Instances and batches of one sub-pass, when it is enabled.
void DrawSubPass(int cameraIndex, int subPass)
{
    if (!IsMeshSubPassEnabled(subPass))
        return;
    CFlushData& flushData = GetFlushData(cameraIndex);
    // The slot is checked against the pass count because the enable list grows independently of
    // the flush data and may be longer.
    if (g_drawMeshInstances && flushData.HasJob() && subPass < flushData.GetPassCount())
    {
        // The wait must come before the draw data is read, and it covers this slot only.
        flushData.WaitForPass(subPass);
        flushData.GetPass(subPass).drawData.DrawInstances(cameraIndex, subPass);
    }
    // Batches do not depend on the flush job, so they are drawn even when the camera has none.
    if (g_drawMeshBatches)
        DrawMeshBatches(GetMeshBatchTable(cameraIndex), cameraIndex, subPass);
}

} // namespace

// Handed out by mutable reference, so a caller can also switch a slot off; EnableMeshSubPass
// itself only switches on.
CVlmArray<uint8_t>& GetMeshSubPassEnableList()
{
    return g_subPassEnableList;
}

// A negative slot is ignored. A slot past the end grows the list just far enough: enabling 5 in a
// list of 2 makes it 6 long.
void EnableMeshSubPass(int subPass)
{
    if (subPass < 0)
        return;
    CVlmArray<uint8_t>& list = GetMeshSubPassEnableList();
    if (list.GetSize() <= subPass)
        list.Resize(subPass + 1);
    list[subPass] = 1;
}

bool IsMeshSubPassEnabled(int subPass)
{
    const CVlmArray<uint8_t>& list = GetMeshSubPassEnableList();
    return subPass >= 0 && subPass < list.GetSize() && list[subPass] != 0;
}

void SetMeshDebugTextHook(MeshDebugTextHook hook)
{
    g_debugTextHook = hook;
}

// Made on first use and owned here. A call after the release makes a new one, so nothing should
// draw overlays once teardown has run.
CVlmLineRenderer* GetMeshOverlayLineRenderer()
{
    if (!g_overlayLines)
        g_overlayLines = new CVlmLineRenderer(false);
    return g_overlayLines;
}

void ReleaseMeshOverlayLineRenderer()
{
    // Clearing the pointer makes a second call delete nothing and lets the getter start afresh.
    delete g_overlayLines;
    g_overlayLines = nullptr;
}

void DrawMeshOpaquePass(const CCamera& camera, const SMeshScreenSize& screen, int cameraIndex)
{
    DrawSubPass(cameraIndex, g_meshSubPassOpaque);
    DrawStripObjects(cameraIndex);
    CFlushData& flushData = GetFlushData(cameraIndex);
    if (g_meshNormals)
        DrawMeshNormalsOverlay(cameraIndex);
    // With both switches on, the percentage colouring wins, since its switch is also the mode
    // argument.
    if (g_meshLodLevels || g_meshScreenPercentage)
        DrawMeshLodOverlay(screen, camera, CollectDrawnMeshObjects(flushData), g_meshScreenPercentage);
    if (g_meshBoundingVolumes || g_meshCollisionMeshes)
        DrawMeshBoundsOverlay(camera, g_meshBoundingVolumes, g_meshCollisionMeshes,
                              CollectDrawnMeshObjects(flushData));
    if (g_meshSkeleton)
        DrawMeshSkeletonOverlay(camera, CollectDrawnMeshObjects(flushData));
    if (g_meshNames || g_meshJointNames)
        DrawMeshNameOverlay(screen, camera, g_meshNames, g_meshJointNames,
                            CollectDrawnMeshObjects(flushData));
}

void DrawMeshTransparentPass(const CCamera& camera, int cameraIndex)
{
    DrawSubPass(cameraIndex, g_meshSubPassTransparent);
    DrawParticles(camera, cameraIndex);
}

// An object can have several instances, two from one submission or more across passes, yet must
// get each overlay once, so the pointers go through the set. Objects present only in the shadow
// pass are left out. The result follows the table's order, not the submission order, and refers to
// shared storage that the next call refills.
const CVlmArray<CVlmMeshObject*>& CollectDrawnMeshObjects(CFlushData& flushData)
{
    SDrawnObjects& drawn = GetDrawnObjects();
    drawn.set.Clear();
    for (int slot = 0; slot < flushData.GetPassCount(); ++slot)
    {
        if (slot == g_meshSubPassShadows)
            continue;
        for (const SFlushInstance& instance : flushData.GetPass(slot).instances)
            drawn.set.Insert(instance.object, true);
    }
    drawn.list.Clear();
    for (auto* entry = drawn.set.Begin(); entry != drawn.set.End(); entry = drawn.set.Next(entry))
        drawn.list.Add(entry->GetKey());
    return drawn.list;
}

// Works on the instances of each pass directly, without removing duplicates, so an object with two
// instances contributes both. The draw data is temporary and lives for one pass.
void DrawMeshNormalsOverlay(int cameraIndex)
{
    CFlushData& flushData = GetFlushData(cameraIndex);
    for (int slot = 0; slot < flushData.GetPassCount(); ++slot)
    {
        const CVlmArray<SFlushInstance>& instances = flushData.GetPass(slot).instances;
        if (slot == g_meshSubPassShadows || instances.IsEmpty())
            continue;
        SFlushDrawData data;
        data.CollectNormals(instances);
        data.DrawNormals();
    }
}

int GetMeshLodColorIndex(const CVlmMeshType& type, float s, bool percentageMode)
{
    if (percentageMode)
    {
        // Counts the bands at or above p. For s = 0.12, p is 12: 50, 25 and 15 qualify, 10 does
        // not, so the index is 3. Below the last band the result is kMeshLodColorCount, which has
        // no colour.
        const float p = s * 100.0f;
        int k = 0;
        while (k < kMeshLodColorCount && kPercentageBands[k] >= p)
            ++k;
        return k;
    }
    // Fading lowers each threshold by the fade range. With thresholds 0.5 and 0.2 for levels 1 and
    // 2 and a range of 0.1, the limits are 0.45 and 0.18: s = 0.15 gives level 2, 0.3 gives level
    // 1 and 0.6 gives level 0. Searching from the last level finds the coarsest match first;
    // threshold 0 is not consulted.
    const float f = g_meshLodFade ? g_meshLodFadeRange : 0.0f;
    for (int i = type.lodThresholds.GetSize() - 1; i >= 1; --i)
        if (type.lodThresholds[i] * (1.0f - f) > s)
            return std::min(i, kMeshLodColorCount);
    return 0;
}

// The index is not checked and must be below kMeshLodColorCount; the overlay skips larger ones
// before calling.
const float* GetMeshLodColor(int index)
{
    return kLodColors[index];
}

void DrawMeshLodOverlay(const SMeshScreenSize& screen, const CCamera& camera,
                        const CVlmArray<CVlmMeshObject*>& objects, bool percentageMode)
{
    if (objects.IsEmpty())
        return;
    CVlmLineRenderer* lines = GetMeshOverlayLineRenderer();
    // The twos cancel, leaving bias / tan(half the field of view), with the angle in radians. At
    // 90 degrees and bias 1 the factor is 1, so a world radius of 1 at distance 8 gives s = 0.125,
    // labelled 12.50%.
    const float factor = g_meshLodBias * 2.0f / (2.0f * std::tan(camera.fieldOfView * 0.5f));
    const SMatrix4x4 identity = Identity();
    for (CVlmMeshObject* object : objects)
    {
        const CVlmMeshType& type = *object->GetMeshType();
        const float* position = object->GetPosition();
        const float dx = position[0] - camera.position.x, dy = position[1] - camera.position.y,
                    dz = position[2] - camera.position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Uses the type's radius and the distance to the object's position, not the sphere drawn
        // below. The lower limit on the distance avoids a division by zero when the camera sits on
        // the object.
        const float s =
            LargestAxisScale(object->transform) * type.sphere.radius * factor / std::fmax(distance, 0.001f);
        const int k = GetMeshLodColorIndex(type, s, percentageMode);
        if (k >= kMeshLodColorCount)
            continue;
        SSphere sphere;
        object->ComputeBoundingSphere(sphere);
        uint8_t color[4];
        ToBytes(GetMeshLodColor(k), color);
        lines->DrawSphere(camera, identity, sphere.centre, sphere.radius, color);
        if (!g_meshScreenPercentageText || !g_debugTextHook)
            continue;
        float x = 0.0f, y = 0.0f;
        if (!ProjectToScreen(screen, camera, sphere.centre, x, y))
            continue;
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f%%", s * 100.0f);
        CallTextHook(text, x, y, false, GetMeshLodColor(k));
    }
}

void DrawMeshBoundsOverlay(const CCamera& camera, bool volumes, bool collision,
                           const CVlmArray<CVlmMeshObject*>& objects)
{
    // Null only for an empty list, in which case the loop that uses it does not run.
    CVlmLineRenderer* lines = objects.IsEmpty() ? nullptr : GetMeshOverlayLineRenderer();
    const SMatrix4x4 identity = Identity();
    for (CVlmMeshObject* object : objects)
    {
        if (volumes)
        {
            SAabb worldBox;
            object->ComputeBoundingBoxFrom(worldBox, false);
            SOrientedBox box;
            // The box is already in world space; the identity only brings it into the form
            // DrawOrientedBox takes.
            MakeOrientedBox(box, worldBox, identity);
            lines->DrawOrientedBox(camera, kWorldBoxColor, box);
            if (object->GetOrientedBoundingBoxFrom(box, true))
                lines->DrawOrientedBox(camera, kTypeBoxColor, box);
            if (object->GetOrientedBoundingBoxFrom(box, false))
                lines->DrawOrientedBox(camera, kCurrentBoxColor, box);
            SSphere sphere;
            if (object->ComputeBoundingSphere(sphere))
                lines->DrawSphere(camera, identity, sphere.centre, sphere.radius, kSphereColor);
        }
        const CVlmMeshType& type = *object->GetMeshType();
        if (!collision || type.collisionVertices.empty())
            continue;
        std::vector<float>& points = LinePoints();
        const std::vector<uint16_t>& indices = type.collisionIndices;
        const int vertexCount = int(type.collisionVertices.size());
        for (size_t k = 0; k < indices.size(); ++k)
        {
            // Joins each corner to the next in its triangle and the third back to the first: k =
            // 3, 4, 5 pair with 4, 5, 3. An edge shared by two triangles is added twice.
            const size_t other = k % 3 == 2 ? k - 2 : k + 1;
            // Drops single edges, not whole triangles: one whose partner lies past the end of an
            // incomplete last triangle, or one that names a vertex that does not exist.
            if (other >= indices.size() || indices[k] >= vertexCount || indices[other] >= vertexCount)
                continue;
            float world[3];
            for (const uint16_t index : {indices[k], indices[other]})
            {
                const CVector3f& v = type.collisionVertices[index];
                const float local[3] = {v.x, v.y, v.z};
                TransformPoint(object->transform, local, world);
                AddPoint(points, world);
            }
        }
        DrawLines(camera, points, kCollisionColor, 1);
    }
}

void DrawMeshSkeletonOverlay(const CCamera& camera, const CVlmArray<CVlmMeshObject*>& objects)
{
    // The x, y, z order must match kGizmoColors, because the colours are handed out line by line.
    // Locators and joints each add exactly three lines, which keeps the two in step.
    static const float kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (CVlmMeshObject* object : objects)
    {
        const CVlmMeshType& type = *object->GetMeshType();
        std::vector<float>& points = LinePoints();
        for (int i = 0; i < int(type.locators.size()); ++i)
        {
            SMatrix4x4 m;
            object->GetLocatorMatrix(i, m);
            for (const float* axis : kAxes)
            {
                float end[3];
                TransformPoint(m, axis, end);
                AddPoint(points, end);
                AddPoint(points, m.m[3]);
            }
        }
        const SAnimationState* state = object->animationState;
        // Without an animation state or skeleton the count is 0, and only the locators are drawn.
        const int jointCount = state && state->skeleton ? state->skeleton->jointCount : 0;
        for (int j = 0; j < jointCount; ++j)
        {
            SMatrix4x4 w;
            object->GetJointMatrix(j, w);
            for (const float* axis : kAxes)
            {
                const float local[3] = {axis[0] * kJointAxisLength, axis[1] * kJointAxisLength,
                                        axis[2] * kJointAxisLength};
                float end[3];
                TransformPoint(w, local, end);
                AddPoint(points, end);
                AddPoint(points, w.m[3]);
            }
        }
        DrawLines(camera, points, kGizmoColors, 3);
        if (jointCount == 0)
            continue;
        // Empties the vector that points also refers to, so the axes had to be drawn first.
        std::vector<float>& bones = LinePoints();
        for (int j = 1; j < jointCount; ++j)
        {
            const int32_t parent = state->skeleton->joints[j].parentIndex;
            // Skips roots and bad parents. GetJointMatrix would answer such an index with the
            // object's transform, and a false bone would run to the object's origin.
            if (parent < 0 || parent >= jointCount)
                continue;
            SMatrix4x4 joint, parentJoint;
            object->GetJointMatrix(j, joint);
            object->GetJointMatrix(parent, parentJoint);
            AddPoint(bones, joint.m[3]);
            AddPoint(bones, parentJoint.m[3]);
        }
        DrawLines(camera, bones, kBoneColor, 1);
    }
}

void DrawMeshNameOverlay(const SMeshScreenSize& screen, const CCamera& camera, bool names, bool jointNames,
                         const CVlmArray<CVlmMeshObject*>& objects)
{
    if (!g_debugTextHook)
        return;
    for (CVlmMeshObject* object : objects)
    {
        SSphere sphere;
        object->ComputeBoundingSphere(sphere);
        float x = 0.0f, y = 0.0f;
        if (names && ProjectToScreen(screen, camera, sphere.centre, x, y))
            CallTextHook(object->GetMeshType()->name.c_str(), x, y, true, nullptr);
        const SAnimationState* state = object->animationState;
        if (!jointNames || !state || !state->skeleton)
            continue;
        const SSkeleton& skeleton = *state->skeleton;
        for (int j = 0; j < skeleton.jointCount; ++j)
        {
            SMatrix4x4 w;
            object->GetJointMatrix(j, w);
            // Joints that do not project are skipped one by one. A skeleton without a name table
            // still calls the hook, with empty text.
            if (ProjectToScreen(screen, camera, w.m[3], x, y))
                CallTextHook(skeleton.jointNames ? skeleton.jointNames[j] : "", x, y, true, nullptr);
        }
    }
}

// Belongs in the 3D teardown while the graphics system still exists, since the line renderer has
// no other owner to delete it.
void Release3DDrawResources()
{
    ReleaseMeshDrawResources();
    ReleaseParticleDrawResources();
    ReleaseMeshOverlayLineRenderer();
}
