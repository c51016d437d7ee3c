// Entities of the 3D layer: entity types kept by the process's EntityRegistry, and entity
// instances, trees of nodes that each own a main 3D object, their child and attached entities and
// the objects their animations' events create. Also the entities' update switches and time scale.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vlm_core/vlm_key_hash.h"
#include "vlm_core/vlm_matrix.h"
#include "vlm_core/vlm_string.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_graphics/vlm_mesh_type.h"

class CCamera;
class CVlm3DObject;
class CVlm3DType;
class EntityRegistry;
class EntityType;
struct SAnimationInstance;
struct SCurveAnimation;
struct SEntityAnimation;

// Listed and settable from the console, the tweaker and launch arguments; nothing reads them yet.
extern bool g_entityUpdateParticles;
extern bool g_entityUpdateAnimations;
extern float g_entityDeltaTimeScale;

// What an animation event does when its animation is set; every field may be empty.
struct SEntityEvent
{
    CString variableName;
    float variableValue = 0.0f;
    // Empty: the node's own main object.
    CString attachPoint;
    EntityType* childType = nullptr;
    uint32_t childAnimation = 0;
    CString soundName;
    // 0: no sound event.
    uint32_t soundValue = 0;
    CString childName;
    uint32_t replaceNameHash = 0;
    uint32_t removeNameHash = 0;
    // Negative: an attachment spawned by the event goes when its parent's animation stops.
    float childLifetime = -1.0f;
    // Above 0: the spawned child fades in, and removals fade out, over this time.
    float fadeTime = 0.0f;
    SCurveAnimation* animation = nullptr;
    CVlm3DType* objectType = nullptr;
    void* listener = nullptr;
    uint8_t listenerPersistent = 0;
    uint8_t keepObject = 0;
    // 0: the spawned entity is an attachment.
    uint8_t asChild = 0;
    uint8_t searchParents = 0;
};

struct SEntityWeightOverride
{
    uint32_t previousId = 0;
    int32_t weight = 0;
};

struct SEntityChildAnimation
{
    // 0: any child.
    uint32_t childNameHash = 0;
    uint32_t animationId = 0;
};

// One animation of a type; consecutive records with one id are alternatives.
struct SEntityAnimation
{
    uint32_t id = 0;
    // 0: no mesh animation.
    uint32_t meshAnimationId = 0;
    CString name;
    double speed = 1.0;
    float blendTime = 0.0f;
    float startTime = 0.0f;
    float randomStart = 0.0f;
    uint8_t loop = 1;
    int32_t extraValue = 0;
    std::vector<SEntityWeightOverride> weightOverrides;
    int32_t defaultWeight = 0;
    // Kept with the type; nothing runs them.
    std::vector<SEntityEvent> eventsA;
    // Run in order every time the animation is set.
    std::vector<SEntityEvent> eventsB;
    std::vector<SEntityChildAnimation> childAnimations;
    void* soundHandle = nullptr;
};

// Kind set: a main-object parameter at the index; clear: the time of that animation layer.
struct SEntityParameter
{
    int32_t index = 0;
    double value = 0.0;
    uint8_t kind = 0;
};

struct SEntityChildEntry
{
    CString attachPoint;
    // Entries without a type are skipped.
    EntityType* type = nullptr;
    // No attach point is looked up; a mesh child is skinned by the parent's skeleton.
    uint8_t followMesh = 0;
};

struct SEntityVariant
{
    CString name;
    std::vector<SEntityChildEntry> children;
};

// Alternatives of which each instance gets one at random, in proportion to the weights.
struct SEntityChildSet
{
    CString name;
    std::vector<SEntityVariant> variants;
    std::vector<int32_t> weights;
    int32_t totalWeight = 0;
};

struct SEntityAttachPoint
{
    CString name;
    // Relative to the joint, or to the main object for joint -1.
    SMatrix4x4 matrix;
    int32_t jointIndex = -1;
};

struct EntityInstanceENTITY;

struct SEntitySoundEvent
{
    CString name;
    uint32_t value = 0;
    EntityInstanceENTITY* instance = nullptr;
    EntityInstanceENTITY* child = nullptr;
};

class EntityType
{
public:
    EntityType(EntityRegistry* registry, const char* name);
    // Releases the sound handles through the release hook, when one is set.
    ~EntityType();
    EntityType(const EntityType&) = delete;
    EntityType& operator=(const EntityType&) = delete;

    EntityRegistry* registry;
    CString name;
    // Null: the instance's main object is a dummy.
    CVlm3DType* objectType = nullptr;
    std::vector<SEntityAnimation> animations;
    std::vector<SEntityParameter> parameters;
    bool followParentAnimation = false;
    std::vector<SEntityChildSet> childSets;
    std::vector<SEntityAttachPoint> attachPoints;
    // Per level of detail, handed to a new mesh object.
    std::vector<std::vector<SMeshMaterial>> materialOverrides;
    float scale = 1.0f;
    // 0: none.
    uint32_t defaultAnimation = 0;
    float dummySize = 0.0f;
    float animationSpeed = 1.0f;
    void* soundHandle = nullptr;
};

// Releases a sound handle (handle, 1 for an animation's, 0 for a type's); nothing sets it.
extern void (*g_entitySoundReleaseHook)(void* handle, int flag);

class EntityRegistry
{
public:
    // Seeded from the performance counter.
    EntityRegistry();
    // Deletes the types in list order.
    ~EntityRegistry();
    EntityRegistry(const EntityRegistry&) = delete;
    EntityRegistry& operator=(const EntityRegistry&) = delete;

    // A new type under its own name, owned by the registry; null, with an error, for a name that
    // is already there. The one way in, for a loader and for tests.
    EntityType* AddType(const char* name);

    // Two steps of the generator; a 30-bit number.
    uint32_t RandomDraw();
    float RandomFloat01();
    void SetRandomState(uint32_t state) { m_randomState = state; }
    uint32_t GetRandomState() const { return m_randomState; }

    // Root list i (0 to 31) holds the root nodes whose slot mask has bit i (mask 0 counts as bit 0).
    void EnterRootList(int list, EntityInstanceENTITY* node);
    void LeaveRootList(int list, EntityInstanceENTITY* node);
    void LeaveRootLists(EntityInstanceENTITY* node);

    std::vector<EntityType*> types;
    std::unordered_map<CString, EntityType*, CVlmKeyHash, CVlmKeyEqual> names;
    std::vector<std::vector<EntityInstanceENTITY*>> rootLists;
    // Queued by animation events; nothing reads them.
    std::vector<SEntitySoundEvent> soundEvents;

private:
    uint32_t m_randomState;
};

// The process's registry: the first one created, until it is destroyed.
extern EntityRegistry* g_entityRegistry;

// A new registry owned by the caller; the first becomes global and names the dummy type.
EntityRegistry* CreateEntityRegistry();
// Clears the global when it is this one, then deletes the registry; null does nothing.
void DestroyEntityRegistry(EntityRegistry* registry);
// Null when absent; a hit under another name is logged and used.
EntityType* FindEntityType(const EntityRegistry* registry, const char* name);

struct SEntityAnimationOptions
{
    static constexpr uint8_t kUseSpeed = 0x01;
    static constexpr uint8_t kUseStartTime = 0x02;
    static constexpr uint8_t kUseRandomStart = 0x04;
    static constexpr uint8_t kUseBlendTime = 0x08;
    static constexpr uint8_t kUseLoop = 0x10;
    static constexpr uint8_t kSamplePoseNow = 0x40;
    static constexpr uint8_t kUseExtraValue = 0x80;

    uint8_t flags = 0;
    float speed = 1.0f;
    float startTime = 0.0f;
    float randomStart = 0.0f;
    float blendTime = 0.0f;
    uint8_t loop = 0;
    uint8_t skipIfSame = 0;
    uint8_t noPropagation = 0;
    uint8_t clearIfMissing = 0;
    int32_t extraValue = 0;
};

// An object an animation event made, owned by the node that ran the event.
struct SEntityAttachedObject
{
    CVlm3DObject* object = nullptr;
    SAnimationInstance* animationInstance = nullptr;
    // Where the animation instance writes without an object.
    SMatrix4x4* matrixBuffer = nullptr;
    EntityInstanceENTITY* baseNode = nullptr;
    CVlm3DObject* targetObject = nullptr;
    int32_t attachIndex = -1;
    int32_t attachKind = 0;
    uint8_t keepObject = 0;
    // 0 once handed to a parent.
    uint8_t active = 1;
};

// What a sound system attaches to a listener entry.
class IEntityListenerObject
{
public:
    virtual ~IEntityListenerObject() = default;
    virtual bool Stop(bool immediate) = 0;
    virtual void Release() = 0;
    virtual void SetVariable(const char* name, float value) = 0;
};

struct SEntityVariable
{
    CString name;
    float value = 0.0f;
};

struct SEntityListener
{
    void* value = nullptr;
    std::vector<SEntityVariable> variables;
    // Null when added; nothing here makes one.
    IEntityListenerObject* object = nullptr;
    bool persistent = false;
};

struct SEntityFade
{
    EntityInstanceENTITY* node = nullptr;
    // Positive: a fade-in time; negative: a fade-out time.
    float time = 0.0f;
};

// One node of an entity instance; callers hold the root.
struct EntityInstanceENTITY
{
    // Attach kinds.
    static constexpr int32_t kAttachNone = 0;
    static constexpr int32_t kAttachJoint = 1;
    static constexpr int32_t kAttachLocator = 2;
    static constexpr int32_t kAttachPoint = 3;

    EntityType* type = nullptr;
    const SEntityAnimation* currentAnimation = nullptr;
    CVlm3DObject* mainObject = nullptr;
    uint32_t slotMask = 0;
    uint32_t ownerValue = 0;
    SMatrix4x4 localMatrix;
    SEntityAnimationOptions* animationOptions = nullptr;
    double animationTime = -1.0;
    double animationElapsed = -1.0;
    double speed = 1.0;
    std::vector<SEntityAttachedObject*> attachedObjects;
    EntityInstanceENTITY* parent = nullptr;
    int32_t attachIndex = -1;
    int32_t attachKind = kAttachNone;
    std::vector<EntityInstanceENTITY*> children;
    std::vector<EntityInstanceENTITY*> attachments;
    std::vector<SEntityFade> fades;
    float lifetime = -1.0f;
    uint32_t nameHash = 0;
    // Sorted by name.
    std::vector<SEntityVariable> variables;
    std::vector<SEntityListener> listeners;
    float soundFactor = 1.0f;
    float fadeValue = 1.0f;
    bool followParentAnimation = false;
    // The registry's root lists that hold the node, one bit per list.
    uint32_t rootListBits = 0;
};

// Null for a null registry or a name not registered.
EntityInstanceENTITY* CreateEntityInstanceByTypeName(EntityRegistry* registry, const char* name);
// The root of a new instance, placed at the origin; null for a null type.
EntityInstanceENTITY* CreateEntityInstance(EntityType* type);
// A type already on the parent chain is refused with an error (it would build without end): null.
EntityInstanceENTITY* BuildEntityInstance(EntityType* type, EntityInstanceENTITY* parent, uint32_t slotMask,
                                          uint32_t ownerValue, bool asAttachment, const char* attachPoint,
                                          const char* name, bool followMesh);
void AttachToEntity(EntityInstanceENTITY* node, EntityInstanceENTITY* parent, bool asAttachment,
                    const char* attachPoint, bool followMesh);
// Parents before children, children before attachments.
void UpdateEntityTransforms(EntityInstanceENTITY* node, const SMatrix4x4& parentMatrix);
void SubmitEntityInstance(EntityInstanceENTITY* node, int cameraIndex, const CCamera& camera);
// "Opaque" and "Transparent" of the camera index; screen is the viewport's size record.
void DrawEntityPasses(const SMeshScreenSize& screen, int cameraIndex, const CCamera& camera);
// Tears the node down; the caller deletes it.
void DestroyEntityInstance(EntityInstanceENTITY* node);

void SetEntityAnimationById(EntityInstanceENTITY* node, uint32_t id, const SEntityAnimationOptions* options);
void SetEntityAnimationByIndex(EntityInstanceENTITY* node, int32_t index,
                               const SEntityAnimationOptions* options);
void SetEntityAnimation(EntityInstanceENTITY* node, const SEntityAnimation* animation,
                        const SEntityAnimationOptions* options);
void StopEntityAnimation(EntityInstanceENTITY* node, bool force);
void SetEntityVariable(EntityInstanceENTITY* node, const char* name, float value);
// Searches from the last entry; at most one node is removed (or, with a fade time, faded out).
bool RemoveEntityByNameHash(std::vector<EntityInstanceENTITY*>& nodes, uint32_t nameHash, float fadeTime,
                            EntityInstanceENTITY* owner);
