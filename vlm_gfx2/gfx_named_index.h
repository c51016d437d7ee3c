// Named shader-resource indices: runs of binding slots reserved under a name, so that engine code
// and shader files agree on slots without hard-coding them ("VlmTexture3" is the fourth slot of
// "VlmTexture").
#pragma once

#include <cstdint>

enum EGfxNamedIndexKind : uint32_t
{
    GFX_NAMED_INDEX_CONSTANT_BUFFER = 0,
    GFX_NAMED_INDEX_TEXTURE = 1,
    GFX_NAMED_INDEX_BUFFER_TEXTURE = 2,
    GFX_NAMED_INDEX_RW_BUFFER_TEXTURE = 3,
    // The 3D layer's mesh sub-passes ("Opaque", "Transparent", ...), which index its per-pass lists.
    GFX_NAMED_INDEX_MESH_SUB_PASS = 4,
};

constexpr int kGfxNamedIndexKindCount = 5;

// Reserves count consecutive slots of a kind for the name and stores the first one in *first.
// For static initialisers only: the registries are not locked, and each name is registered once
// per kind.
void RegisterNamedIndex(EGfxNamedIndexKind kind, const char* name, int32_t count, int32_t* first);

// The slot of a name with an optional decimal suffix as offset; -1, logged, when the name is not
// registered or the offset is outside its run.
int32_t GetNamedIndex(EGfxNamedIndexKind kind, const char* text);

// First slots of the names the graphics core registers; -1 before registration.
extern int32_t g_namedConstantBufferVlmConstantBuffer;
extern int32_t g_namedConstantBufferVlmShadowmap;
extern int32_t g_namedConstantBufferVlmCamera;
extern int32_t g_namedTextureVlmTexture;
extern int32_t g_namedTextureVlmShadowmap;
extern int32_t g_namedBufferTextureVlmBufferTexture;
extern int32_t g_namedRWBufferTextureVlmRWBufferTexture;

// Slots each registered name reserves.
constexpr int32_t kVlmConstantBufferSlots = 16;
constexpr int32_t kVlmTextureSlots = 16;
constexpr int32_t kVlmBufferTextureSlots = 8;
constexpr int32_t kVlmRWBufferTextureSlots = 8;
