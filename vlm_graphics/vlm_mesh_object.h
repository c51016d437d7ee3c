// The mesh object's switches and tuning numbers (tweakables, two of them following the "Graphics"
// settings mesh_lod_bias and mesh_lod_fade), its sub-pass slots and its custom texture slots.
#pragma once

#include <cstdint>

// Debug overlays and labels.
extern bool g_meshNormals;
extern bool g_meshLodLevels;
extern bool g_meshScreenPercentage;
extern bool g_meshBoundingVolumes;
extern bool g_meshSkeleton;
extern bool g_meshCollisionMeshes;
extern bool g_meshNames;
extern bool g_meshJointNames;
extern bool g_meshMipLevels;
extern bool g_meshScreenPercentageText;
// Collection tuning.
extern float g_meshDummyValue1;
extern float g_meshDummyValue2;
extern float g_meshDummyValue3;
extern bool g_meshFlushOnly;
// Level of detail.
extern float g_meshLodBias;
extern bool g_meshLodFade;
extern float g_meshLodFadeRange;
extern bool g_meshInstancingEnabled;
// Pass drawing.
extern bool g_drawMeshInstances;
extern bool g_drawMeshBatches;

// Slots of the mesh sub-pass kind.
extern int32_t g_meshSubPassOpaque;
extern int32_t g_meshSubPassTransparent;
extern int32_t g_meshSubPassShadows;
// First of the kMeshCustomTextureSlots texture slots a mesh binds its custom textures to.
constexpr int32_t kMeshCustomTextureSlots = 6;
extern int32_t g_meshCustomTextureSlot;
