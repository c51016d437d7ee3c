/*
 * Keeps per-camera lists of particle objects and draws them as instanced quads and camera-facing
 * or horizontal trail strips. Submit files an object under its type's slot in a camera's list;
 * DrawParticles walks that list, and ClearParticleLists empties it while keeping the slots. For
 * each object, CollectParticleDrawRecords flattens the tree of emitters into records that point
 * straight into the instance's particle arrays, so those must not change until the draw returns.
 * Billboard particles are copied into a ring buffer shared by the whole draw, while trails are
 * rebuilt on the CPU and uploaded one at a time. The graphics objects are made on the first draw
 * with something to show and live until ReleaseParticleDrawResources.
 */
#include "vlm_graphics/vlm_particle_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_graphics/vlm_animation_instances.h"
#include "vlm_graphics/vlm_mesh_draw.h"

bool g_particleWireframe = false;
bool g_particleUseRingbuffer = true;
bool g_particleMipLevels = false;
int g_particleMaxDrawRecords = kParticleDrawRecordLimit;
uint32_t g_particleRingCapacity = kParticleRingBytes;

namespace
{

// The value is never needed: initialising the constant runs the lambda, which registers the
// switches during static initialisation.
const bool g_particleTweakablesRegistered = []
{
    RegisterTweakableBool("Particle.Wireframe", &g_particleWireframe);
    RegisterTweakableBool("Particle.UseRingbuffer", &g_particleUseRingbuffer);
    RegisterTweakableBool("Particle.MipLevels", &g_particleMipLevels);
    return true;
}();

constexpr uint32_t kParticleStride = sizeof(SParticle);
// One 4x4 float matrix, 16 * 4 bytes.
constexpr uint32_t kViewConstantBytes = 64;
constexpr uint32_t kScaleConstantBytes = 8;
// The record's transform, the type's four constants of the emitter, the record's value.
constexpr uint32_t kEmitterConstantBytes = 84;
constexpr int32_t kViewConstantSlot = 1;
constexpr int32_t kScaleConstantSlot = 2;
constexpr int32_t kEmitterConstantSlot = 3;
constexpr uint32_t kTrailVertexSlot = 0;
constexpr uint32_t kQuadVertexSlot = 0;
constexpr uint32_t kInstanceVertexSlot = 1;
// Grows when a trail needs more.
constexpr uint32_t kTrailStartVertices = 4096;

struct SParticleDrawResources
{
    CVlmPtr<CGfxConstantBuffer> viewConstants;
    CVlmPtr<CGfxConstantBuffer> scaleConstants;
    CVlmPtr<CGfxConstantBuffer> emitterConstants;
    CVlmPtr<CGfxIndexBuffer> quadIndices;
    CVlmPtr<CGfxVertexBuffer> quadVertices;
    CVlmPtr<CGfxVertexBuffer> instances;
    uint32_t instanceBytes = 0;
    CVlmPtr<CGfxVertexBuffer> trailVertices;
};

// Made lazily by GetParticleDrawResources and freed by ReleaseParticleDrawResources.
SParticleDrawResources* g_particleResources = nullptr;
bool g_particleResourcesFailed = false;
// Indexed by camera index without a check, so callers must pass 0 to 2.
CVlmArray<SParticleListEntry> g_particleLists[3];
VlmParticleSystem* g_particleSystem = nullptr;
// Every trail's vertices, in turn.
std::vector<STrailVertex> g_trailScratch;

// Returns the shared set, building it when there is none or when the ring capacity has changed
// since it was made. A changed capacity replaces every member in place, so buffer pointers taken
// from the set earlier must not be kept across this call. Without a master context it returns null
// but does not record a failure, so the next draw tries again.
SParticleDrawResources* GetParticleDrawResources()
{
    // A set that could not be made whole is not tried again until the 3D teardown releases it.
    if (g_particleResourcesFailed)
        return nullptr;
    if (g_particleResources && g_particleResources->instanceBytes == g_particleRingCapacity)
        return g_particleResources;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return nullptr;
    SParticleDrawResources* made = g_particleResources ? g_particleResources : new SParticleDrawResources;
    made->viewConstants = gfx->CreateConstantBufferOfSize(kViewConstantBytes);
    // Constant buffers come in multiples of 16 bytes: the 8 bytes of scales take 16, and the 84
    // bytes of emitter constants take 96.
    made->scaleConstants = gfx->CreateConstantBufferOfSize(16);
    made->emitterConstants = gfx->CreateConstantBufferOfSize(96);
    // Two triangles sharing the edge between corners 1 and 2. With the corners below, 0-1-2 and
    // 2-1-3 turn the same way, so both halves of the quad face the same side.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    made->quadIndices =
        gfx->CreateIndexBuffer({sizeof(indices), GFX_FORMAT_R16_UINT, 0, 0}, indices, sizeof(indices));
    const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    made->quadVertices = gfx->CreateVertexBuffer({sizeof(corners), 8, 0, 0}, corners, sizeof(corners));
    made->instances = gfx->CreateVertexBuffer({g_particleRingCapacity, kParticleStride, 0, 3}, nullptr, 0);
    made->instanceBytes = g_particleRingCapacity;
    made->trailVertices = gfx->CreateVertexBuffer(
        {kTrailStartVertices * sizeof(STrailVertex), sizeof(STrailVertex), 0, 3}, nullptr, 0);
    if (made->viewConstants && made->scaleConstants && made->emitterConstants && made->quadIndices &&
        made->quadVertices && made->instances && made->trailVertices)
    {
        g_particleResources = made;
        return made;
    }
    // All or nothing: if one object is missing, the whole set is dropped, including an older one
    // that was being rebuilt. The members are smart pointers, so deleting the set lets go of
    // whatever was made.
    VLM_LOG_ERROR("Particles not drawn: their graphics objects cannot be made");
    g_particleResourcesFailed = true;
    delete made;
    g_particleResources = nullptr;
    return nullptr;
}

// The trail buffer, made larger when the strip does not fit.
CGfxVertexBuffer* ReserveTrailBuffer(SParticleDrawResources& resources, uint32_t vertexCount)
{
    const uint32_t bytes = vertexCount * sizeof(STrailVertex);
    const uint32_t size = resources.trailVertices->GetProperties().byteSize;
    if (bytes <= size)
        return resources.trailVertices.Get();
    CVlmPtr<CGfxVertexBuffer> larger = CGfxMasterContext::Get()->CreateVertexBuffer(
        {std::max(bytes, 2 * size), sizeof(STrailVertex), 0, 3}, nullptr, 0);
    if (!larger)
    {
        VLM_LOG_ERROR("Particle trail of %u vertices not drawn: its buffer cannot grow", vertexCount);
        return nullptr;
    }
    resources.trailVertices = larger;
    return larger.Get();
}

// Marks the constant buffer table dirty only if the binding changed; the flush itself happens in
// CEmitterState::Apply.
void BindConstants(CGfxRenderContext& context, int32_t offset, CGfxConstantBuffer* buffer)
{
    if (CGfxRenderContext::SetBindingSlots(context.m_constantBuffers, g_namedConstantBufferVlmConstantBuffer,
                                           offset, &buffer, 1))
        context.m_dirtyTables |= kGfxDirtyConstantBuffers;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Looks at the top-level emitters only; sub-emitters do not count.
bool HasLocalSpaceEmitter(const SParticleEffect& effect)
{
    return std::any_of(effect.emitters.begin(), effect.emitters.end(),
                       [](const SParticleEmitter& emitter) { return emitter.localSpace; });
}

// The effect, texture and emitter constants of a record, then the flushed bindings.
class CEmitterState
{
public:
    CEmitterState(CGfxRenderContext& context, SParticleDrawResources& resources)
        : m_context(context), m_resources(resources)
    {
    }

    // Must run after the vertex buffers of the draw are set and right before the draw call,
    // because it ends by flushing the bindings. The record's emitter index picks both effect and
    // look; an index past the end of either table gives a null effect, or a null texture and zero
    // constants.
    void Apply(const CVlmParticleType& type, const SParticleDrawRecord& record)
    {
        const size_t e = size_t(record.emitterIndex);
        CGfxEffect* effect = e < type.effects.size() ? type.effects[e].Get() : nullptr;
        // The last effect is remembered across objects and types for one DrawParticles call, so
        // neighbouring records with the same effect set it once.
        if (effect != m_lastEffect)
        {
            m_context.SetEffect(effect, kGfxEffectAll);
            m_lastEffect = effect;
        }
        const CVlmParticleType::SEmitterLook* look = e < type.looks.size() ? &type.looks[e] : nullptr;
        CGfxTexture* texture = look ? look->texture.Get() : nullptr;
        if (CGfxRenderContext::SetBindingSlots(m_context.m_textures, g_namedTextureVlmTexture, 0, &texture,
                                               1))
            m_context.m_dirtyTables |= kGfxDirtyTextures;
        m_context.MarkEffectOverridden(kGfxEffectTextures);
        // 21 floats: 0 to 15 hold the transform, 16 to 19 the look's constants and 20 the record's
        // value.
        float constants[kEmitterConstantBytes / 4];
        std::memcpy(constants, record.transform, sizeof(record.transform));
        for (int i = 0; i < 4; ++i)
            constants[16 + i] = look ? look->constants[i] : 0.0f;
        constants[20] = record.value;
        m_context.GetBackEnd()->UpdateConstantBuffer(m_resources.emitterConstants.Get(), constants,
                                                     kEmitterConstantBytes);
        m_context.FlushBindings();
    }

private:
    CGfxRenderContext& m_context;
    SParticleDrawResources& m_resources;
    CGfxEffect* m_lastEffect = nullptr;
};

// A zero vector stays zero instead of becoming NaN; BuildTrailStrip relies on this for coincident
// particles.
void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

} // namespace

CVlmParticleObject::~CVlmParticleObject()
{
    if (!instance)
        return;
    // The instance leaves the system's list before it is deleted, so that the list never holds a
    // pointer to freed memory.
    if (g_particleSystem)
        RemoveFromVector(g_particleSystem->instances, instance);
    delete instance;
    instance = nullptr;
}

void CVlmParticleObject::OnVisibilityChanged()
{
    if (instance)
        instance->visible = (flags & kFlagVisible) != 0;
}

// The type's render list index is the slot in the camera's list, which grows on demand. Slots
// skipped by the growth stay without objects, and DrawParticles passes over such slots before it
// reads their type.
void CVlmParticleObject::Submit(int cameraIndex, const CCamera&)
{
    if (!CanEnterRenderList(*type, cameraIndex))
        return;
    CVlmArray<SParticleListEntry>& list = GetParticleList(cameraIndex);
    const int index = type->renderListIndex;
    if (list.GetSize() <= index)
        list.Resize(index + 1);
    list[index].type = static_cast<CVlmParticleType*>(type);
    list[index].objects.Add(this);
    if (instance)
        instance->submitted = true;
}

CVlmArray<SParticleListEntry>& GetParticleList(int cameraIndex)
{
    return g_particleLists[cameraIndex];
}

// Only the objects are dropped; the slots and their type pointers remain, so a type's pointer may
// be read only while its slot has objects.
void ClearParticleLists(int cameraIndex)
{
    for (SParticleListEntry& entry : g_particleLists[cameraIndex])
        entry.objects.Clear();
}

// The newest system becomes the one that GetParticleSystem returns; it is to be given back through
// DestroyParticleSystem.
VlmParticleSystem* VlmParticleSystem::Create()
{
    g_particleSystem = new VlmParticleSystem;
    return g_particleSystem;
}

VlmParticleSystem* GetParticleSystem()
{
    return g_particleSystem;
}

void DestroyParticleSystem(VlmParticleSystem* system)
{
    if (!system)
        return;
    // Instances go before effects, since an instance points to its effect. Each entry is taken out
    // of its list before it is deleted, which is also what ends the loops.
    while (!system->instances.IsEmpty())
    {
        SParticleInstance* first = system->instances[0];
        RemoveFromVector(system->instances, first);
        delete first;
    }
    while (!system->effects.IsEmpty())
    {
        SParticleEffect* first = system->effects[0];
        RemoveFromVector(system->effects, first);
        delete first;
    }
    if (g_particleSystem == system)
        g_particleSystem = nullptr;
    delete system;
}

// Appends one record for the emitter and then, depth first, one for each sub-emitter of each host
// particle. The limit applies to billboards and trails together, so neither array can overflow if
// each holds maximum records. At the limit the emitter is dropped with its whole subtree.
void AddEmitterDrawRecords(const float parent[16], const SParticleEmitter& emitter,
                           const SParticleEmitterInstance& emitterInstance, SParticleDrawRecord* billboards,
                           SParticleDrawRecord* trails, int maximum, int& billboardCount, int& trailCount,
                           int& runningIndex)
{
    if (billboardCount + trailCount >= maximum)
        return;
    SParticleDrawRecord& record = emitter.trail ? trails[trailCount++] : billboards[billboardCount++];
    // Particles of an emitter that is not in local space already have their final positions, so
    // they get the identity.
    std::memcpy(record.transform, emitter.localSpace ? parent : kIdentity, sizeof(record.transform));
    // The draw count may exceed the particles actually held; the smaller of the two keeps later
    // copies inside the array.
    record.count =
        std::min<uint32_t>(emitterInstance.drawCount, uint32_t(emitterInstance.particles.GetSize()));
    record.data = emitterInstance.particles.IsEmpty() ? nullptr : emitterInstance.particles.GetData();
    record.stride = kParticleStride;
    record.drawValue = emitter.drawValue;
    record.value = emitterInstance.value;
    record.trail = emitter.trail;
    record.horizontal = emitter.horizontal;
    // The number counts records, not emitter definitions, and empty records take one too. An
    // emitter with one sub-emitter and two host particles gets 0, and its sub-emitter's records
    // get 1 and 2.
    record.emitterIndex = runningIndex++;
    if (emitter.subEmitters.empty())
        return;
    const int hosts = std::min(emitterInstance.hostCount, emitterInstance.particles.GetSize());
    for (int k = 0; k < hosts; ++k)
    {
        // A pure translation to the host particle. It matters only to sub-emitters in local space,
        // as the others get the identity.
        float placed[16];
        std::memcpy(placed, kIdentity, sizeof(placed));
        std::memcpy(placed + 12, emitterInstance.particles[k].position, 3 * sizeof(float));
        const int first =
            k < emitterInstance.records.GetSize() ? emitterInstance.records[k].firstSubEmitter : 0;
        for (size_t j = 0; j < emitter.subEmitters.size(); ++j)
        {
            // The sub-emitter instances of all hosts lie in one array, and a host's run starts at
            // its firstSubEmitter: with 4 there and two sub-emitters, entries 4 and 5 are used.
            // Entries outside the array are skipped, which also passes over a negative start.
            const int sub = first + int(j);
            if (sub < 0 || sub >= emitterInstance.subEmitters.GetSize())
                continue;
            AddEmitterDrawRecords(placed, emitter.subEmitters[j], emitterInstance.subEmitters[sub],
                                  billboards, trails, maximum, billboardCount, trailCount, runningIndex);
        }
    }
}

void CollectParticleDrawRecords(const SParticleInstance& instance, SParticleDrawRecord* billboards,
                                int& billboardCount, SParticleDrawRecord* trails, int& trailCount)
{
    billboardCount = 0;
    trailCount = 0;
    if (!instance.effect)
        return;
    float transform[16];
    std::memcpy(transform, instance.transform ? &instance.transform->m[0][0] : kIdentity, sizeof(transform));
    // Takes the scale out of the three axis rows and leaves the translation in row 3 as it is.
    // DrawParticles passes the object's scale separately, in the scale constants. An axis of
    // length zero is left alone to avoid a division by zero.
    for (int row = 0; row < 3; ++row)
    {
        float* r = transform + 4 * row;
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (length != 0.0f)
            for (int c = 0; c < 4; ++c)
                r[c] /= length;
    }
    // The tweakable limit can lower the number of records but not raise it above the size of the
    // caller's arrays.
    const int maximum = std::clamp(g_particleMaxDrawRecords, 0, kParticleDrawRecordLimit);
    int runningIndex = 0;
    const std::vector<SParticleEmitter>& emitters = instance.effect->emitters;
    // Definitions and instance emitters are paired by position, and a surplus on either side is
    // ignored.
    for (size_t i = 0; i < emitters.size() && int(i) < instance.emitters.GetSize(); ++i)
        AddEmitterDrawRecords(transform, emitters[i], instance.emitters[int(i)], billboards, trails, maximum,
                              billboardCount, trailCount, runningIndex);
}

// Turns the particles, in order, into a triangle strip with two vertices each, so n particles give
// 2n vertices and fewer than two give an empty strip. The output is cleared first, so one vector
// can serve trail after trail.
void BuildTrailStrip(const SParticleDrawRecord& record, const float cameraPosition[3], float positionScale,
                     std::vector<STrailVertex>& out)
{
    out.clear();
    const uint32_t n = record.data ? record.count : 0;
    if (n < 2)
        return;
    out.reserve(2 * size_t(n));
    float previous[3] = {};
    const auto emit = [&](const SParticle& p, const float side[3], float k)
    {
        // The pair lies at plus and minus width along the side vector, so the ribbon is twice the
        // width across. The scale is applied after the offset and therefore widens the ribbon too.
        // u is the particle's index along the trail; v is 1 on the plus side and 0 on the other.
        for (int sign = 1; sign >= -1; sign -= 2)
        {
            STrailVertex vertex;
            for (int c = 0; c < 3; ++c)
                vertex.position[c] = (p.position[c] + float(sign) * side[c] * p.width) * positionScale;
            vertex.u = k;
            vertex.v = sign > 0 ? 1.0f : 0.0f;
            vertex.attributes[0] = p.attributes[0];
            vertex.attributes[1] = p.attributes[1];
            out.push_back(vertex);
        }
    };
    for (uint32_t i = 1; i < n; ++i)
    {
        const SParticle& a = record.data[i - 1];
        const SParticle& b = record.data[i];
        const float d[3] = {b.position[0] - a.position[0], b.position[1] - a.position[1],
                            b.position[2] - a.position[2]};
        float side[3];
        // A horizontal trail lies flat: its side is the segment turned by 90 degrees in the xz
        // plane. From the second segment on, it is averaged with the previous one to smooth the
        // joint. A segment along +x (side 0, 0, 1) followed by one along +z (side -1, 0, 0) gives
        // about (-0.71, 0, 0.71) at the corner.
        if (record.horizontal)
        {
            float s[3] = {-d[2], 0.0f, d[0]};
            Normalise(s);
            if (i == 1)
                std::memcpy(side, s, sizeof(side));
            else
            {
                for (int c = 0; c < 3; ++c)
                    side[c] = (s[c] + previous[c]) * 0.5f;
                Normalise(side);
            }
            // Keeps the segment's own side, not the average, so that smoothing reaches back one
            // segment only.
            std::memcpy(previous, s, sizeof(previous));
        }
        else
        {
            // The cross product of the direction to the camera and the segment is perpendicular to
            // both, which turns the ribbon's face to the camera. If the segment points straight at
            // the camera the side is zero and the ribbon has no width there.
            const float toCamera[3] = {cameraPosition[0] - a.position[0], cameraPosition[1] - a.position[1],
                                       cameraPosition[2] - a.position[2]};
            side[0] = toCamera[1] * d[2] - toCamera[2] * d[1];
            side[1] = toCamera[2] * d[0] - toCamera[0] * d[2];
            side[2] = toCamera[0] * d[1] - toCamera[1] * d[0];
            Normalise(side);
        }
        // Each segment emits its start; only the last also emits its end, with the same side. With
        // three particles, the first pass emits particle 0 and the second emits 1 and 2.
        emit(a, side, float(i - 1));
        if (i == n - 1)
            emit(b, side, float(i));
    }
}

void DrawParticles(const CCamera& view, int cameraIndex)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    CVlmArray<SParticleListEntry>& list = g_particleLists[cameraIndex];
    const bool any = std::any_of(list.begin(), list.end(),
                                 [](const SParticleListEntry& entry) { return !entry.objects.IsEmpty(); });
    // The graphics objects are not made until a camera has particles to draw.
    SParticleDrawResources* resources = context && any ? GetParticleDrawResources() : nullptr;
    if (!resources)
        return;
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    SParticleDrawRecord billboards[kParticleDrawRecordLimit];
    SParticleDrawRecord trails[kParticleDrawRecordLimit];
    // The billboard records with particles, compacted.
    const SParticle* compactData[kParticleDrawRecordLimit];
    uint32_t compactBytes[kParticleDrawRecordLimit];
    int compactIndex[kParticleDrawRecordLimit];

    backEnd->UpdateConstantBuffer(resources->viewConstants.Get(), &view.viewProjection.m[0][0],
                                  kViewConstantBytes);
    BindConstants(*context, kViewConstantSlot, resources->viewConstants.Get());
    BindConstants(*context, kScaleConstantSlot, resources->scaleConstants.Get());
    BindConstants(*context, kEmitterConstantSlot, resources->emitterConstants.Get());
    context->SetIndexBuffer(resources->quadIndices.Get(), 0);
    const uint32_t indexCount = GetIndexCount(resources->quadIndices.Get());
    const float cameraPosition[3] = {view.position.x, view.position.y, view.position.z};
    const uint32_t capacity = g_particleRingCapacity;
    CGfxVertexBuffer* instanceBuffer = resources->instances.Get();
    // Starts at zero in every call, so the first upload of a call discards the buffer's old
    // contents.
    uint32_t ringOffset = 0;
    CEmitterState emitterState(*context, *resources);

    for (const SParticleListEntry& entry : list)
    {
        if (entry.objects.IsEmpty())
            continue;
        const CVlmParticleType& type = *entry.type;
        // Values that ordinary scales do not match, so that the first drawn object of the type
        // uploads its own.
        float lastScales[2] = {-1.0f, -1.0f};
        for (const CVlmParticleObject* object : entry.objects)
        {
            // Submit does not look at the visible flag, so hidden objects are dropped here.
            if (!(object->flags & CVlm3DObject::kFlagVisible) || !object->instance)
                continue;
            const SParticleInstance& instance = *object->instance;
            // One local-space emitter among the top-level ones switches both scales for the whole
            // object. With a type scale of 2 and an object scale of 3, the constants are 2 and 1
            // without such an emitter, and 6 and 6 with one. The second scale also multiplies the
            // trail positions below.
            float scales[2] = {type.scale, 1.0f};
            if (instance.effect && HasLocalSpaceEmitter(*instance.effect))
                scales[0] = scales[1] = type.scale * object->scale;
            if (scales[0] != lastScales[0] || scales[1] != lastScales[1])
            {
                backEnd->UpdateConstantBuffer(resources->scaleConstants.Get(), scales, kScaleConstantBytes);
                lastScales[0] = scales[0];
                lastScales[1] = scales[1];
            }
            int billboardCount = 0;
            int trailCount = 0;
            CollectParticleDrawRecords(instance, billboards, billboardCount, trails, trailCount);

            // Set again for each object, because the trails of the previous one leave a strip
            // topology and their own buffer in the same vertex slot.
            context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);
            CGfxVertexBuffer* quad = resources->quadVertices.Get();
            context->SetVertexBuffers(kQuadVertexSlot, &quad, 1, nullptr, nullptr);
            int compactCount = 0;
            uint32_t total = 0;
            for (int i = 0; i < billboardCount; ++i)
            {
                if (billboards[i].count == 0 || !billboards[i].data)
                    continue;
                compactData[compactCount] = billboards[i].data;
                compactBytes[compactCount] = billboards[i].count * billboards[i].stride;
                compactIndex[compactCount] = i;
                total += compactBytes[compactCount];
                ++compactCount;
            }
            // Restarts early if the object would reach the end of the ring, so that its records
            // stay in one run where possible. An exact fit restarts as well.
            if (g_particleUseRingbuffer && compactCount > 0 && uint64_t(ringOffset) + total >= capacity)
                ringOffset = 0;
            // Runs of records that fit the ring from the offset; an object larger than the ring is
            // drawn in several, each after a restart.
            int first = 0;
            uint32_t readOffset = 0;
            // With a ring of 1000 bytes and three records of 400, the first run takes two records
            // (800 bytes). The third does not fit at 800, so the offset returns to 0 and it forms
            // a second run, leaving the offset at 400.
            while (first < compactCount)
            {
                int end = first;
                uint32_t runBytes = 0;
                if (g_particleUseRingbuffer)
                {
                    while (end < compactCount &&
                           uint64_t(ringOffset) + runBytes + compactBytes[end] <= capacity)
                        runBytes += compactBytes[end++];
                    // Nothing fits behind the offset, so the same record is tried again from the
                    // start. The offset is then zero, so this branch cannot repeat for the record,
                    // and the loop goes on.
                    if (end == first && ringOffset != 0)
                    {
                        ringOffset = 0;
                        continue;
                    }
                    if (end == first)
                    {
                        // One record beyond the ring: the particles that fit.
                        compactBytes[first] = capacity / kParticleStride * kParticleStride;
                        runBytes = compactBytes[first];
                        end = first + 1;
                    }
                    ++backEnd->m_statistics.bufferMaps;
                    backEnd->m_statistics.mappedBytes += runBytes;
                    // Draws already issued may still be reading the ring. At offset zero,
                    // discarding gives fresh storage; further on, the mapped range has not been
                    // written since that discard, which is what the no-overwrite mode requires.
                    const EGfxMapMode mode =
                        ringOffset == 0 ? GFX_MAP_WRITE_DISCARD : GFX_MAP_WRITE_NO_OVERWRITE;
                    if (auto* mapped = static_cast<uint8_t*>(
                            runBytes ? backEnd->MapVertexBuffer(instanceBuffer, ringOffset, runBytes, mode, 0)
                                     : nullptr))
                    {
                        uint32_t at = 0;
                        for (int r = first; r < end; ++r)
                        {
                            std::memcpy(mapped + at, compactData[r], compactBytes[r]);
                            at += compactBytes[r];
                        }
                        backEnd->UnmapVertexBuffer(instanceBuffer);
                    }
                    readOffset = ringOffset;
                }
                else
                {
                    end = compactCount;
                }
                for (int r = first; r < end; ++r)
                {
                    const SParticleDrawRecord& record = billboards[compactIndex[r]];
                    const uint32_t stride = record.stride;
                    // Each record is reached by moving the byte offset of the instance stream, so
                    // the draw's own start instance stays 0.
                    context->SetVertexBuffers(kInstanceVertexSlot, &instanceBuffer, 1, &readOffset, &stride);
                    emitterState.Apply(type, record);
                    context->DrawIndexedInstanced(indexCount, compactBytes[r] / stride, 0, 0, 0);
                    readOffset += compactBytes[r];
                }
                if (g_particleUseRingbuffer)
                    ringOffset += runBytes;
                first = end;
            }

            if (trailCount == 0)
                continue;
            context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
            for (int i = 0; i < trailCount; ++i)
            {
                BuildTrailStrip(trails[i], cameraPosition, scales[1], g_trailScratch);
                if (g_trailScratch.empty())
                    continue;
                const uint32_t vertexCount = uint32_t(g_trailScratch.size());
                // Asked for again with each trail, since growing replaces the buffer. Every strip
                // is written from the buffer's start and drawn before the next one is built.
                CGfxVertexBuffer* trailBuffer = ReserveTrailBuffer(*resources, vertexCount);
                if (!trailBuffer)
                    continue;
                backEnd->UpdateVertexBuffer(trailBuffer, g_trailScratch.data(),
                                            vertexCount * sizeof(STrailVertex), 0);
                context->SetVertexBuffers(kTrailVertexSlot, &trailBuffer, 1, nullptr, nullptr);
                emitterState.Apply(type, trails[i]);
                context->Draw(vertexCount, 0);
            }
        }
    }
}

// Checks the instance's top-level emitters only, and the values that CopyParticleEmitterValues
// stored, not the current ones.
bool ParticleInstanceHasNegativeEmitterValue(const SParticleInstance& instance)
{
    for (const SParticleEmitterInstance& emitter : instance.emitters)
        if (emitter.secondValue < 0.0f)
            return true;
    return false;
}

void CopyParticleEmitterValues(SParticleInstance& instance)
{
    for (SParticleEmitterInstance& emitter : instance.emitters)
        emitter.secondValue = emitter.value;
}

// Also clears the failure mark, so that the next draw tries to make the objects again. Swapping
// with an empty vector frees the scratch memory, which clear() would keep.
void ReleaseParticleDrawResources()
{
    delete g_particleResources;
    g_particleResources = nullptr;
    g_particleResourcesFailed = false;
    std::vector<STrailVertex>().swap(g_trailScratch);
}
