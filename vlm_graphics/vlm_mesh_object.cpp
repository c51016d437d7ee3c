#include "vlm_graphics/vlm_mesh_object.h"

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gfx2/gfx_named_index.h"

bool g_meshNormals = false;
bool g_meshLodLevels = false;
bool g_meshScreenPercentage = false;
bool g_meshBoundingVolumes = false;
bool g_meshSkeleton = false;
bool g_meshCollisionMeshes = false;
bool g_meshNames = false;
bool g_meshJointNames = false;
bool g_meshMipLevels = false;
bool g_meshScreenPercentageText = false;
float g_meshDummyValue1 = 0.0f;
float g_meshDummyValue2 = 0.0f;
float g_meshDummyValue3 = 0.0f;
bool g_meshFlushOnly = false;
float g_meshLodBias = 1.0f;
bool g_meshLodFade = true;
float g_meshLodFadeRange = 0.05f;
bool g_meshInstancingEnabled = true;
bool g_drawMeshInstances = true;
bool g_drawMeshBatches = true;

int32_t g_meshSubPassOpaque = -1;
int32_t g_meshSubPassTransparent = -1;
int32_t g_meshSubPassShadows = -1;
int32_t g_meshCustomTextureSlot = -1;

namespace
{

struct SMeshStaticRegistrations
{
    SMeshStaticRegistrations()
    {
        RegisterTweakableBool("Mesh.Normals", &g_meshNormals);
        RegisterTweakableBool("Mesh.LodLevels", &g_meshLodLevels);
        RegisterTweakableBool("Mesh.ScreenPercentage", &g_meshScreenPercentage);
        RegisterTweakableBool("Mesh.BoundingVolumes", &g_meshBoundingVolumes);
        RegisterTweakableBool("Mesh.Skeleton", &g_meshSkeleton);
        RegisterTweakableBool("Mesh.CollisionMeshes", &g_meshCollisionMeshes);
        RegisterTweakableBool("Mesh.Names", &g_meshNames);
        RegisterTweakableBool("Mesh.JointNames", &g_meshJointNames);
        RegisterTweakableBool("Mesh.MipLevels", &g_meshMipLevels);
        RegisterTweakableBool("Mesh.ScreenPercentage.Text", &g_meshScreenPercentageText);
        RegisterTweakableFloat("Mesh.DummyValue1", &g_meshDummyValue1);
        RegisterTweakableFloat("Mesh.DummyValue2", &g_meshDummyValue2);
        RegisterTweakableFloat("Mesh.DummyValue3", &g_meshDummyValue3);
        RegisterTweakableBool("Mesh.FlushOnly", &g_meshFlushOnly);
        // Before the settings that write into their variables.
        RegisterTweakableFloat("Mesh.LodBias", &g_meshLodBias);
        RegisterTweakableBool("Mesh.LodFade", &g_meshLodFade);
        RegisterTweakableFloat("Mesh.LodFadeRange", &g_meshLodFadeRange);
        RegisterTweakableBool("Mesh.InstancingEnabled", &g_meshInstancingEnabled);
        RegisterTweakableBool("Draw.MeshInstances", &g_drawMeshInstances);
        RegisterTweakableBool("Draw.MeshBatches", &g_drawMeshBatches);

        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Opaque", 1, &g_meshSubPassOpaque);
        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Transparent", 1, &g_meshSubPassTransparent);
        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Shadows", 1, &g_meshSubPassShadows);
        RegisterNamedIndex(GFX_NAMED_INDEX_TEXTURE, "VlmMeshCustomTexture", kMeshCustomTextureSlots,
                           &g_meshCustomTextureSlot);
    }
};

const SMeshStaticRegistrations g_meshStaticRegistrations;

// The user's settings drive the two tweakables; a change of a tweakable alone is not written back.
const CVlmPtr<CVlmFloatSetting> g_meshLodBiasSetting =
    new CVlmFloatSetting("mesh_lod_bias", "SETTING_MESH_LOD_BIAS", 1.0f, 0.01f, 0.4f, 1.2f, false);
const CVlmSettingRegistration g_meshLodBiasRegistration("Graphics", g_meshLodBiasSetting.Get());
// Its copy at construction changes nothing: the setting's default is the tweakable's.
const CVlmSettingMirror<float> g_meshLodBiasMirror(g_meshLodBiasSetting.Get(), g_meshLodBias);
const CVlmPtr<CVlmBoolSetting> g_meshLodFadeSetting =
    new CVlmBoolSetting("mesh_lod_fade", "SETTING_MESH_LOD_FADE", g_meshLodFade, false);
const CVlmSettingRegistration g_meshLodFadeRegistration("Graphics", g_meshLodFadeSetting.Get());

} // namespace
