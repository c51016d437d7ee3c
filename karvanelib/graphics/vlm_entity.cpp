/*
 * Builds trees of entity nodes from entity types, places their 3D objects, submits them for a
 * camera and takes the trees apart again. A build makes a node's main object, attaches the node,
 * then recurses into one randomly chosen variant of each child set. AttachToEntity maintains the
 * link between a node and its parent, and moves nodes on and off the root lists of the type's
 * registry, where nodes without a parent are kept. For a frame, UpdateEntityTransforms has to run
 * before SubmitEntityInstance, and DrawEntityPasses comes after it. DestroyEntityInstance empties
 * a node but leaves the node's own memory to its caller.
 */
#include "karvanelib/graphics/vlm_entity.h"

#include <algorithm>
#include <cstring>

#include "karvanelib/graphics/vlm_entity_internal.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_log.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_particle_object.h"

bool g_entityUpdateParticles = true;
bool g_entityUpdateAnimations = true;
float g_entityDeltaTimeScale = 1.0f;

namespace
{

// The constant exists to run the registration during static initialisation. The tweakables are
// given the addresses of the globals above, so a value changed through them is seen by whoever
// reads the global.
const bool g_entityTweakablesRegistered = []
{
    RegisterTweakableBool("Update.Particles", &g_entityUpdateParticles);
    RegisterTweakableBool("Update.Animations", &g_entityUpdateAnimations);
    RegisterTweakableFloat("DeltaTimeScale", &g_entityDeltaTimeScale);
    return true;
}();

const SMatrix4x4 kIdentity = []
{
    SMatrix4x4 matrix;
    return SetIdentityMatrix(matrix);
}();

// Starts with the node itself and walks up to the root; a null node gives false.
bool IsOnChain(const EntityInstanceENTITY* node, const EntityType* type)
{
    for (; node; node = node->parent)
        if (node->type == type)
            return true;
    return false;
}

// Fills the gap with the last element, so removal moves nothing else but does not keep the order:
// removing a from a, b, c leaves c, b. A value that is not in the list changes nothing.
template <typename T>
void RemoveUnordered(std::vector<T>& list, const T& value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

// A nonzero kind writes a mesh parameter; kind zero sets the time of an animation layer and gives
// that layer full weight. Indices outside the mesh's parameters or layers are skipped, as are
// objects that are not meshes.
void ApplyParameters(const EntityType& type, CVlm3DObject* object)
{
    CVlmMeshObject* mesh = AsMeshObject(object);
    if (!mesh)
        return;
    for (const SEntityParameter& parameter : type.parameters)
    {
        if (parameter.index < 0)
            continue;
        if (parameter.kind)
        {
            if (parameter.index < mesh->parameters.GetSize())
                mesh->parameters[parameter.index] = static_cast<float>(parameter.value);
            continue;
        }
        SAnimationState* state = mesh->animationState;
        if (!state || parameter.index >= state->layerCount)
            continue;
        state->layers[parameter.index].time = parameter.value;
        state->layers[parameter.index].weight = 1.0f;
        state->layerFlag = 1;
    }
}

// The frame of a child on its parent's main object: the object's transform itself, or the scratch
// matrix filled.
const SMatrix4x4& GetAttachFrame(const EntityInstanceENTITY& parent, const EntityInstanceENTITY& child,
                                 SMatrix4x4& scratch)
{
    const CVlm3DObject& object = *parent.mainObject;
    const CVlmMeshObject* mesh = AsMeshObject(parent.mainObject);
    switch (child.attachKind)
    {
    case EntityInstanceENTITY::kAttachJoint:
        if (!mesh)
            return kIdentity;
        // The joint index is checked against the skeleton now in use; one that does not fit falls
        // back to the object's own transform.
        if (mesh->animationState && mesh->animationState->skeleton && child.attachIndex >= 0 &&
            child.attachIndex < mesh->animationState->skeleton->jointCount)
            return MultiplyMatrix4x4(scratch, object.transform,
                                     mesh->animationState->jointMatrices[child.attachIndex]);
        return object.transform;
    case EntityInstanceENTITY::kAttachLocator:
        if (!mesh)
            return kIdentity;
        mesh->GetLocatorMatrix(child.attachIndex, scratch);
        return scratch;
    case EntityInstanceENTITY::kAttachPoint:
        if (child.attachIndex >= 0 && child.attachIndex < int32_t(parent.type->attachPoints.size()))
        {
            const SEntityAttachPoint& point = parent.type->attachPoints[size_t(child.attachIndex)];
            // The point's matrix is relative to a joint when it names one and the object is a
            // mesh, otherwise to the object itself.
            SMatrix4x4 base = object.transform;
            if (point.jointIndex >= 0 && mesh)
                mesh->GetJointMatrix(point.jointIndex, base);
            return MultiplyMatrix4x4(scratch, base, point.matrix);
        }
        return object.transform;
    default:
        return object.transform;
    }
}

} // namespace

// The type's kind token decides the cast, so an object must carry that kind only if it really is
// of the class. A null object or a missing type gives null, which lets callers pass an object
// unchecked.
CVlmMeshObject* AsMeshObject(CVlm3DObject* object)
{
    return object && object->type && object->type->kind == kToken3DMesh ? static_cast<CVlmMeshObject*>(object)
                                                                        : nullptr;
}

CVlmParticleObject* AsParticleObject(CVlm3DObject* object)
{
    return object && object->type && object->type->kind == kToken3DParticle
               ? static_cast<CVlmParticleObject*>(object)
               : nullptr;
}

CVlm3DObject* CreateEntityObject(CVlm3DType* type, double speed)
{
    CVlm3DObject* object = type->CreateObject();
    if (CVlmParticleObject* particles = AsParticleObject(object))
    {
        // A particle object shows one instance, which the particle system keeps while it lives.
        particles->instance = new SParticleInstance;
        // The instance reads its position through a pointer into the object, so the object must
        // stay at its address for as long as the instance uses it.
        particles->instance->transform = &particles->transform;
        particles->instance->speed = static_cast<float>(speed);
        if (VlmParticleSystem* system = GetParticleSystem())
            system->instances.Add(particles->instance);
    }
    return object;
}

// Called before an attached object is passed on to a parent node. Objects that are null, or are
// not particles, are ignored.
void HandOverParticleValues(CVlm3DObject* object)
{
    CVlmParticleObject* particles = AsParticleObject(object);
    if (particles && particles->instance && ParticleInstanceHasNegativeEmitterValue(*particles->instance))
        CopyParticleEmitterValues(*particles->instance);
}

// When the mesh type reports both a locator and a joint for the name, the locator wins. On failure
// index and kind are left as they were, which AttachToEntity relies on to detect a missing point.
bool FindMeshAttachPoint(const CVlm3DObject* object, const char* name, int32_t& index, int32_t& kind)
{
    const CVlmMeshObject* mesh = AsMeshObject(const_cast<CVlm3DObject*>(object));
    int joint = -1;
    int locator = -1;
    if (!mesh || !mesh->GetMeshType()->FindAttachPoint(name, joint, locator))
        return false;
    index = locator >= 0 ? locator : joint;
    kind = locator >= 0 ? EntityInstanceENTITY::kAttachLocator : EntityInstanceENTITY::kAttachJoint;
    return true;
}

// Returns null for a null type or for one already on the chain of the parent or the spawner. That
// check ends the recursion for types that contain each other; the refused child is left out and
// its siblings are still built.
EntityInstanceENTITY* BuildEntityNode(EntityType* type, EntityInstanceENTITY* parent, uint32_t slotMask,
                                      uint32_t ownerValue, bool asAttachment, const char* attachPoint,
                                      const char* name, bool followMesh, const EntityInstanceENTITY* spawner)
{
    if (!type)
        return nullptr;
    if (IsOnChain(parent, type) || IsOnChain(spawner, type))
    {
        VLM_LOG_ERROR("Entity type \"%s\" contains itself; that child is not built.", type->name.c_str());
        return nullptr;
    }
    EntityInstanceENTITY* node = new EntityInstanceENTITY;
    node->type = type;
    node->slotMask = slotMask;
    node->ownerValue = ownerValue;
    SetIdentityMatrix(node->localMatrix);
    node->speed = type->animationSpeed;
    node->followParentAnimation = type->followParentAnimation;
    if (!type->objectType)
    {
        CVlmDummy3DObject* dummy = new CVlmDummy3DObject(&GetDummy3DType());
        dummy->size = type->dummySize;
        node->mainObject = dummy;
    }
    else
    {
        node->mainObject = CreateEntityObject(type->objectType, node->speed);
        CVlmMeshObject* mesh = AsMeshObject(node->mainObject);
        if (mesh && !type->materialOverrides.empty())
            mesh->ApplyMaterialOverrides(type->materialOverrides);
        ApplyParameters(*type, node->mainObject);
    }
    // Needs the main object, which attaching by mesh or by point name looks at, and has to precede
    // the children: their containment check climbs through this node's parent, and they take over
    // the slot mask that attaching may have replaced.
    AttachToEntity(node, parent, asAttachment, attachPoint, followMesh);
    node->nameHash = name ? MurmurHash3(name, int(std::strlen(name))) : 0;
    for (const SEntityChildSet& set : type->childSets)
    {
        if (set.totalWeight == 0)
            continue;
        // Drawn before the test for empty weights, so such a set still uses up one number of the
        // registry's random sequence.
        const uint32_t r = type->registry->RandomDraw();
        if (set.weights.empty())
            continue;
        // Picks a variant in proportion to its weight. With weights 1 and 3, a total of 4 and a
        // draw of 6, x is 2: the first sum, 1, does not exceed it, the second, 4, does, so the
        // second variant is chosen. Weights of zero or less add nothing and cannot be picked.
        const int64_t x = int64_t(r) % set.totalWeight;
        int64_t sum = 0;
        const SEntityVariant* chosen = nullptr;
        for (size_t i = 0; i < set.weights.size() && i < set.variants.size(); ++i)
        {
            if (set.weights[i] > 0)
                sum += set.weights[i];
            if (sum > x)
            {
                chosen = &set.variants[i];
                break;
            }
        }
        if (!chosen)
            continue;
        for (const SEntityChildEntry& entry : chosen->children)
            if (entry.type)
                BuildEntityNode(entry.type, node, node->slotMask, node->ownerValue, false,
                                entry.attachPoint.empty() ? nullptr : entry.attachPoint.c_str(),
                                chosen->name.empty() ? nullptr : chosen->name.c_str(), entry.followMesh != 0,
                                nullptr);
    }
    if (type->defaultAnimation)
        SetEntityAnimationById(node, type->defaultAnimation, nullptr);
    return node;
}

EntityInstanceENTITY* BuildEntityInstance(EntityType* type, EntityInstanceENTITY* parent, uint32_t slotMask,
                                          uint32_t ownerValue, bool asAttachment, const char* attachPoint,
                                          const char* name, bool followMesh)
{
    return BuildEntityNode(type, parent, slotMask, ownerValue, asAttachment, attachPoint, name, followMesh,
                           nullptr);
}

EntityInstanceENTITY* CreateEntityInstance(EntityType* type)
{
    EntityInstanceENTITY* root = BuildEntityInstance(type, nullptr, 0, 0, false, nullptr, nullptr, false);
    if (!root)
        return nullptr;
    SetIdentityMatrix(root->localMatrix);
    // Building leaves the objects unplaced, so the whole tree is positioned once here, with the
    // root at the identity.
    UpdateEntityTransforms(root, kIdentity);
    return root;
}

EntityInstanceENTITY* CreateEntityInstanceByTypeName(EntityRegistry* registry, const char* name)
{
    if (!registry)
        return nullptr;
    EntityType* type = FindEntityType(registry, name);
    return type ? CreateEntityInstance(type) : nullptr;
}

// Moves a node to another parent, or makes it a root when the parent is null. Asking for the
// parent it already has returns at once, so neither the list it is in nor its attach point can be
// changed that way.
void AttachToEntity(EntityInstanceENTITY* node, EntityInstanceENTITY* parent, bool asAttachment,
                    const char* attachPoint, bool followMesh)
{
    if (parent && parent == node->parent)
        return;
    EntityRegistry& registry = *node->type->registry;
    const bool hadParent = node->parent != nullptr;
    if (EntityInstanceENTITY* old = node->parent)
    {
        RemoveUnordered(old->children, node);
        RemoveUnordered(old->attachments, node);
        // The old parent's fade entry goes too, as it would otherwise still point at a node that
        // is no longer under it.
        for (size_t i = 0; i < old->fades.size(); ++i)
            if (old->fades[i].node == node)
            {
                old->fades[i] = old->fades.back();
                old->fades.pop_back();
                break;
            }
        node->parent = nullptr;
    }
    if (!parent)
    {
        if (node->slotMask == 0)
            registry.EnterRootList(0, node);
        // Stops after the highest set bit. A mask of 5 enters list 0, leaves list 1, enters list 2
        // and ends; a mask of 0 skips the loop and has entered list 0 above.
        for (int bit = 0; bit < 32 && (node->slotMask >> bit) != 0; ++bit)
        {
            if (node->slotMask & (1u << bit))
                registry.EnterRootList(bit, node);
            else
                registry.LeaveRootList(bit, node);
        }
        node->attachIndex = -1;
        if (hadParent)
            node->lifetime = -1.0f;
        return;
    }
    node->slotMask = parent->slotMask;
    node->parent = parent;
    // Only a node without a parent can be on the root lists, so one that changes parents has
    // nothing to leave.
    if (!hadParent)
        registry.LeaveRootLists(node);
    (asAttachment ? parent->attachments : parent->children).push_back(node);

    CVlmMeshObject* mesh = AsMeshObject(node->mainObject);
    // Following the mesh takes precedence: the child uses the parent mesh as its skeleton source
    // and a given attach point name is not looked up.
    if (followMesh)
    {
        CVlmMeshObject* parentMesh = AsMeshObject(parent->mainObject);
        if (mesh && parentMesh)
            mesh->skeletonSource = parentMesh;
        return;
    }
    if (!attachPoint)
        return;
    node->attachIndex = -1;
    node->attachKind = EntityInstanceENTITY::kAttachNone;
    const std::vector<SEntityAttachPoint>& points = parent->type->attachPoints;
    // The search does not stop at a match, so the last of several points with the same name is
    // used. The type's own points come before the mesh's joints and locators, which are tried only
    // when none matched.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].name == attachPoint)
        {
            node->attachIndex = int32_t(i);
            node->attachKind = EntityInstanceENTITY::kAttachPoint;
        }
    if (node->attachKind == EntityInstanceENTITY::kAttachNone)
        FindMeshAttachPoint(parent->mainObject, attachPoint, node->attachIndex, node->attachKind);
    if (node->attachKind == EntityInstanceENTITY::kAttachNone)
        VLM_LOG_ERROR("%s has no attach point named %s", parent->type->name.c_str(), attachPoint);
}

// Works from the parent down, since a child's frame is read from the transform just written. That
// transform already contains the node's scale, so scales multiply: a type scale of 2 directly
// under another 2 gives 4.
void UpdateEntityTransforms(EntityInstanceENTITY* node, const SMatrix4x4& parentMatrix)
{
    CVlm3DObject& object = *node->mainObject;
    MultiplyMatrix4x4(object.transform, parentMatrix, node->localMatrix);
    const float scale = node->type->scale;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            object.transform.m[row][column] *= scale;
    object.flags |= CVlm3DObject::kFlagSphereStale | CVlm3DObject::kFlagBoxStale;
    // Shared by all the children in turn: each recursion has finished with the frame before the
    // next child overwrites it.
    SMatrix4x4 scratch;
    for (const std::vector<EntityInstanceENTITY*>* list : {&node->children, &node->attachments})
        for (EntityInstanceENTITY* child : *list)
            UpdateEntityTransforms(child, GetAttachFrame(*node, *child, scratch));
}

// Children and attachments are stamped with the frame before they are submitted; the node passed
// in by the caller is not stamped here.
void SubmitEntityInstance(EntityInstanceENTITY* node, int cameraIndex, const CCamera& camera)
{
    node->mainObject->Submit(cameraIndex, camera);
    for (const SEntityAttachedObject* attached : node->attachedObjects)
        if (attached->object)
            attached->object->Submit(cameraIndex, camera);
    for (const std::vector<EntityInstanceENTITY*>* list : {&node->children, &node->attachments})
        for (EntityInstanceENTITY* child : *list)
        {
            child->mainObject->StampFrame();
            SubmitEntityInstance(child, cameraIndex, camera);
        }
}

void DrawEntityPasses(const SMeshScreenSize& screen, int cameraIndex, const CCamera& camera)
{
    // Built on the first call and kept, so the sub-pass values must be set before anything is
    // drawn.
    static const CVlmArray<int> passes = []
    {
        CVlmArray<int> list;
        list.Add(g_meshSubPassOpaque);
        list.Add(g_meshSubPassTransparent);
        return list;
    }();
    CFlushData& flushData = GetFlushData(cameraIndex);
    // A collection already running for this camera is reused, so several calls can draw within one
    // frame of it.
    if (!flushData.HasJob())
        flushData.StartCollect(cameraIndex, passes);
    // Opaque meshes go first, so that transparent ones blend over them.
    DrawMeshOpaquePass(camera, screen, cameraIndex);
    DrawMeshTransparentPass(camera, cameraIndex);
}

void DestroyEntityInstance(EntityInstanceENTITY* node)
{
    // Under a parent, the attached objects are marked inactive and passed up instead of being
    // freed, so they outlive the node. This has to happen before the detach below clears the
    // parent link, and the list is emptied so that the final loop does not free them as well.
    if (EntityInstanceENTITY* parent = node->parent)
    {
        for (SEntityAttachedObject* attached : node->attachedObjects)
        {
            HandOverParticleValues(attached->object);
            attached->active = 0;
            parent->attachedObjects.push_back(attached);
        }
        node->attachedObjects.clear();
    }
    AttachToEntity(node, nullptr, false, nullptr, false);
    StopEntityAnimation(node, true);
    // The loop ends only because each child removes itself from the list while being destroyed.
    // The child's attached objects move to this node at the same time, and its memory is freed
    // here.
    for (std::vector<EntityInstanceENTITY*>* list : {&node->children, &node->attachments})
        while (!list->empty())
        {
            // The child leaves the list as it detaches itself.
            EntityInstanceENTITY* child = list->back();
            DestroyEntityInstance(child);
            delete child;
        }
    // Detaching put the node on the root lists, so it must be taken off before the caller frees
    // it.
    node->type->registry->LeaveRootLists(node);
    delete node->animationOptions;
    node->animationOptions = nullptr;
    // What the children handed over after the stop above goes with the node.
    for (SEntityAttachedObject* attached : node->attachedObjects)
        FreeAttachedObject(attached);
    node->attachedObjects.clear();
    // Goes after the children, because a child that follows the mesh refers to this object as its
    // skeleton source.
    delete node->mainObject;
    node->mainObject = nullptr;
    node->variables.clear();
}
