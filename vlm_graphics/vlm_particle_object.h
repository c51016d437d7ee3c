// Particle objects and the particle system: the placed object that shows one particle instance, its
// type's per-emitter effects and textures, the per-camera particle lists, the drawing of billboards
// through a ring buffer and of trails as strips, and the process-wide system of live instances and
// loaded effect definitions. The particle drawing's switches too.
#pragma once

#include <cstdint>
#include <vector>

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_graphics/vlm_3d_object.h"

// Listed and settable; nothing reads them.
extern bool g_particleWireframe;
extern bool g_particleMipLevels;
// Particles are drawn through the ring buffer.
extern bool g_particleUseRingbuffer;

// Draw records per particle object, at most kParticleDrawRecordLimit, and the ring's bytes.
constexpr int kParticleDrawRecordLimit = 64;
constexpr uint32_t kParticleRingBytes = 1u << 20;
extern int g_particleMaxDrawRecords;
extern uint32_t g_particleRingCapacity;

// Streamed to the GPU unchanged.
struct SParticle
{
    float position[3];
    // Half the trail's width at this point.
    float width;
    uint32_t shaderWords[3];
    // Copied into trail vertices.
    uint32_t attributes[2];
};

static_assert(sizeof(SParticle) == 36, "a GPU vertex format");

// The per-particle state the drawing reads.
struct SParticleRecord
{
    // The particle's first sub-emitter instance.
    int32_t firstSubEmitter = 0;
};

struct SParticleEmitterInstance
{
    CVlmArray<SParticleRecord> records;
    CVlmArray<SParticle> particles;
    uint32_t drawCount = 0;
    // Leading particles whose sub-emitters are drawn.
    int32_t hostCount = 0;
    float value = 0.0f;
    float secondValue = 0.0f;
    CVlmArray<SParticleEmitterInstance> subEmitters;
};

struct SParticleEmitter
{
    // Carried into each draw record for the shader.
    uint32_t drawValue = 0;
    bool trail = false;
    // The trail's width lies in the horizontal plane rather than facing the camera.
    bool horizontal = false;
    // Particles move and turn with the particle object.
    bool localSpace = false;
    std::vector<SParticleEmitter> subEmitters;
};

struct SParticleEffect
{
    std::vector<SParticleEmitter> emitters;
};

struct SParticleInstance
{
    SParticleEffect* effect = nullptr;
    // One per emitter of the effect, in its order.
    CVlmArray<SParticleEmitterInstance> emitters;
    const SMatrix4x4* transform = nullptr;
    float speed = 1.0f;
    bool visible = true;
    bool submitted = false;
};

struct SParticleDrawRecord
{
    float transform[16];
    uint32_t count;
    // Null when the emitter has no particles.
    const SParticle* data;
    uint32_t stride;
    uint32_t drawValue;
    float value;
    bool trail;
    bool horizontal;
    // Running number within the object, over both kinds and every sub-emitter.
    int32_t emitterIndex;
};

class CVlmParticleObject;

class CVlmParticleType : public CVlm3DTypeHelper<CVlmParticleType, CVlmParticleObject>
{
public:
    struct SEmitterLook
    {
        CVlmPtr<CGfxTexture> texture;
        float constants[4] = {};
    };

    CVlmParticleType() : CVlm3DTypeHelper(kToken3DParticle) {}

    // By emitter index.
    std::vector<CVlmPtr<CGfxEffect>> effects;
    std::vector<SEmitterLook> looks;
};

class CVlmParticleObject : public CVlm3DObjectHelper<CVlmParticleType>
{
public:
    explicit CVlmParticleObject(CVlmParticleType* type) : CVlm3DObjectHelper(type) {}
    // Takes the instance off the particle system's list and destroys it.
    ~CVlmParticleObject() override;

    void OnVisibilityChanged() override;
    // A particle object has no box.
    bool ComputeBoundingBox(SAabb&) override { return false; }
    // Into the camera's particle list, at the type's render-list index.
    void Submit(int cameraIndex, const CCamera& camera) override;

    // Owned; may be null.
    SParticleInstance* instance = nullptr;
    // Applied when the effect has a local-space emitter.
    float scale = 1.0f;
};

struct SParticleListEntry
{
    CVlmParticleType* type = nullptr;
    CVlmArray<CVlmParticleObject*> objects;
};

CVlmArray<SParticleListEntry>& GetParticleList(int cameraIndex);
// Empties every entry's objects, keeping the entries and their capacity.
void ClearParticleLists(int cameraIndex);

class VlmParticleSystem
{
public:
    // A new, empty system, which becomes the designated one.
    static VlmParticleSystem* Create();

    double clock = 0.0;
    CVlmArray<SParticleInstance*> instances;
    CVlmArray<SParticleEffect*> effects;
    int32_t reserved[2] = {};
};

// The last system created; null once it is destroyed.
VlmParticleSystem* GetParticleSystem();
// Frees every instance and effect, then the system; null does nothing.
void DestroyParticleSystem(VlmParticleSystem* system);

// Render thread: the camera's particle list, with the thread's render context.
void DrawParticles(const CCamera& view, int cameraIndex);
// The records of one instance, at most g_particleMaxDrawRecords in all.
void CollectParticleDrawRecords(const SParticleInstance& instance, SParticleDrawRecord* billboards,
                                int& billboardCount, SParticleDrawRecord* trails, int& trailCount);
void AddEmitterDrawRecords(const float parent[16], const SParticleEmitter& emitter,
                           const SParticleEmitterInstance& emitterInstance, SParticleDrawRecord* billboards,
                           SParticleDrawRecord* trails, int maximum, int& billboardCount, int& trailCount,
                           int& runningIndex);

// Seven 32-bit values: position, u, v and the particle's two attribute words.
struct STrailVertex
{
    float position[3];
    float u;
    float v;
    uint32_t attributes[2];
};

// The strip of a trail record of n particles: 2n vertices, none for n < 2. The array keeps its
// capacity.
void BuildTrailStrip(const SParticleDrawRecord& record, const float cameraPosition[3], float positionScale,
                     std::vector<STrailVertex>& out);

bool ParticleInstanceHasNegativeEmitterValue(const SParticleInstance& instance);
void CopyParticleEmitterValues(SParticleInstance& instance);

// The drawing's graphics objects, made at the first draw; the 3D teardown releases them.
void ReleaseParticleDrawResources();
