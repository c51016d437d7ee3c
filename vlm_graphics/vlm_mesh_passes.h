// The mesh drawing's two pass entry points of one camera ("Opaque" with strips and the Mesh debug
// overlays, "Transparent" with particles), the sub-pass enable list, the debug text hook and the
// overlays that annotate every mesh object drawn for the camera.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class CCamera;
class CFlushData;
class CVlmLineRenderer;
class CVlmMeshObject;
class CVlmMeshType;

// A set byte lets the sub-pass's instances and batches be drawn; an index past the end is off.
CVlmArray<uint8_t>& GetMeshSubPassEnableList();
void EnableMeshSubPass(int subPass);
bool IsMeshSubPassEnabled(int subPass);

// Text at a screen rectangle in a font of a size; the colour is red, green, blue, alpha floats, or
// null for the hook's own.
using MeshDebugTextHook = void (*)(const CString& text, const char* font, const int32_t rect[4], int32_t size,
                                   const float* color);
void SetMeshDebugTextHook(MeshDebugTextHook hook);

struct SMeshScreenSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// Render thread, camera index 0 to 2.
void DrawMeshOpaquePass(const CCamera& camera, const SMeshScreenSize& screen, int cameraIndex);
void DrawMeshTransparentPass(const CCamera& camera, int cameraIndex);

// The distinct objects submitted to the camera's pass slots but "Shadows"; valid until the next call.
const CVlmArray<CVlmMeshObject*>& CollectDrawnMeshObjects(CFlushData& flushData);

void DrawMeshNormalsOverlay(int cameraIndex);
void DrawMeshLodOverlay(const SMeshScreenSize& screen, const CCamera& camera,
                        const CVlmArray<CVlmMeshObject*>& objects, bool percentageMode);
void DrawMeshBoundsOverlay(const CCamera& camera, bool volumes, bool collision,
                           const CVlmArray<CVlmMeshObject*>& objects);
void DrawMeshSkeletonOverlay(const CCamera& camera, const CVlmArray<CVlmMeshObject*>& objects);
void DrawMeshNameOverlay(const SMeshScreenSize& screen, const CCamera& camera, bool names, bool jointNames,
                         const CVlmArray<CVlmMeshObject*>& objects);

// The colour index of an object of the type at screen measure s (its size over its distance);
// kMeshLodColorCount when it gets no sphere.
constexpr int kMeshLodColorCount = 16;
int GetMeshLodColorIndex(const CVlmMeshType& type, float s, bool percentageMode);
// The level-of-detail colours as red, green, blue, alpha.
const float* GetMeshLodColor(int index);

// The overlays' shared line renderer, made by the first overlay that draws; the 3D teardown
// releases it before the graphics system goes.
CVlmLineRenderer* GetMeshOverlayLineRenderer();
void ReleaseMeshOverlayLineRenderer();

// The 3D drawing's graphics objects (meshes, particles, the overlay lines), released by the 3D
// teardown before the graphics system goes; the next draw makes them again.
void Release3DDrawResources();
