// Animations of entity instances: the choice among alternatives, the mesh animation, the events
// and what a stop removes; the instance variables.
#include <algorithm>
#include <cstring>

#include "karvanelib/graphics/vlm_entity.h"
#include "karvanelib/graphics/vlm_entity_internal.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_random.h"
#include "vlm_graphics/vlm_animation_instances.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_particle_object.h"

namespace
{

// Empty event fields are passed on as null, so that an unset attach point or child name is not
// taken for a name of no characters.
const char* OrNull(const CString& text)
{
    return text.empty() ? nullptr : text.c_str();
}

uint32_t CurrentId(const EntityInstanceENTITY& node)
{
    return node.currentAnimation ? node.currentAnimation->id : 0;
}

// The first override for the previous id wins, and the default weight applies when there is none.
// CurrentId gives 0 for a node without an animation, so an override with previousId 0 covers a
// start from nothing.
int32_t WeightOf(const SEntityAnimation& animation, uint32_t previousId)
{
    for (const SEntityWeightOverride& weight : animation.weightOverrides)
        if (weight.previousId == previousId)
            return weight.weight;
    return animation.defaultWeight;
}

// The alternative of a run of records with one id, drawn from the registry.
int32_t ChooseAlternative(EntityInstanceENTITY& node, int32_t index, int32_t run)
{
    const std::vector<SEntityAnimation>& animations = node.type->animations;
    const uint32_t previous = CurrentId(node);
    // One draw is taken for each choice, before the weights are known, so the generator advances
    // equally whether or not the weights decide.
    const uint32_t r = node.type->registry->RandomDraw();
    // Sums of 2^31 and more follow the same rule.
    uint64_t total = 0;
    for (int32_t i = 0; i < run; ++i)
        total += uint64_t(std::max(WeightOf(animations[size_t(index + i)], previous), 0));
    // Without a positive weight the draw picks by remainder alone: r = 7 with a run of 3 gives
    // index + 1. This also keeps the modulo below from dividing by zero.
    if (total == 0)
        return index + int32_t(r % uint32_t(run));
    // Weights 1, 0 and 3 total 4: x = 0 takes the first record, x = 1 to 3 take the third. The sum
    // must be strictly greater than x, or a record of weight 0 could be taken.
    const uint64_t x = r % total;
    uint64_t sum = 0;
    for (int32_t i = 0; i < run; ++i)
    {
        sum += uint64_t(std::max(WeightOf(animations[size_t(index + i)], previous), 0));
        if (sum > x)
            return index + i;
    }
    // Not reached in practice: x is below the total, and the sum has grown to the total by the
    // last record.
    return index + run - 1;
}

// A pair naming the child wins wherever it stands in the list; otherwise the first pair for any
// child applies, and then the parent's own id. With pairs (0, 7) and (H, 9), a child of hash H
// gets 9 and the others get 7.
uint32_t ChildAnimationId(const SEntityAnimation& animation, const EntityInstanceENTITY& child)
{
    const SEntityChildAnimation* fallback = nullptr;
    for (const SEntityChildAnimation& pair : animation.childAnimations)
    {
        if (pair.childNameHash == child.nameHash)
            return pair.animationId;
        if (pair.childNameHash == 0 && !fallback)
            fallback = &pair;
    }
    return fallback ? fallback->animationId : animation.id;
}

// Keeps one record per node in an owner's list. A child fading in with time 0.5 that is then
// removed with fade time 0.2 ends up with a single record of -0.2, so the two fades do not
// compete.
void SetFade(EntityInstanceENTITY& owner, EntityInstanceENTITY* node, float time)
{
    for (SEntityFade& fade : owner.fades)
        if (fade.node == node)
        {
            fade.time = time;
            return;
        }
    owner.fades.push_back({node, time});
}

void SetParticleSpeed(CVlm3DObject* object, double speed)
{
    CVlmParticleObject* particles = AsParticleObject(object);
    if (particles && particles->instance)
        particles->instance->speed = static_cast<float>(speed);
}

// Stores the factor and carries it down through children, but not through attachments.
// PlayMeshAnimation and the objects made by later events read node.speed, so the factor also holds
// for what starts after this call.
void ApplySpeed(EntityInstanceENTITY& node, double speed)
{
    node.speed = speed;
    CVlmMeshObject* mesh = AsMeshObject(node.mainObject);
    // The product starts from the record's speed, not from the speed now playing, so repeated
    // calls do not build up: record speed 1.5 and factor 2 give 3 each time.
    if (mesh && mesh->animationState && node.currentAnimation)
        mesh->animationState->current.speed = node.currentAnimation->speed * speed;
    for (SEntityAttachedObject* attached : node.attachedObjects)
        SetParticleSpeed(attached->object, speed);
    for (EntityInstanceENTITY* child : node.children)
        ApplySpeed(*child, speed);
}

void PlayMeshAnimation(EntityInstanceENTITY& node, const SEntityAnimation& animation,
                       const SEntityAnimationOptions* options, float start)
{
    CVlmMeshObject* mesh = AsMeshObject(node.mainObject);
    if (!animation.meshAnimationId || !mesh)
        return;
    // Null options mean no flags, so every choice below falls to the animation's own value and the
    // null pointer is not read.
    const uint8_t flags = options ? options->flags : 0;
    SPlayAnimationParams params;
    const double speed = flags & SEntityAnimationOptions::kUseSpeed ? options->speed : animation.speed;
    params.speed = static_cast<float>(speed * node.speed);
    params.startTime = start;
    params.blendTime =
        flags & SEntityAnimationOptions::kUseBlendTime ? options->blendTime : animation.blendTime;
    params.loop = (flags & SEntityAnimationOptions::kUseLoop ? options->loop : animation.loop) != 0;
    params.extra =
        flags & SEntityAnimationOptions::kUseExtraValue ? options->extraValue : animation.extraValue;
    // A mesh animation that is not found is only logged. The caller goes on, so the entity
    // animation stays current and its events still run.
    if (!mesh->PlayAnimation(animation.meshAnimationId, &params))
        VLM_LOG_ERROR("Setting animation failed for mesh \"%s\". Could not find animation: \"%s\"",
                      mesh->GetMeshType()->name.c_str(), animation.name.c_str());
    else if (flags & SEntityAnimationOptions::kSamplePoseNow)
        mesh->UpdatePoseNow();
}

// Where the event's objects go: the node, or the nearest with the attach point.
void FindEventBase(EntityInstanceENTITY& node, const SEntityEvent& event, SEntityAttachedObject& place)
{
    place.baseNode = &node;
    place.targetObject = node.mainObject;
    if (event.attachPoint.empty())
        return;
    const char* name = event.attachPoint.c_str();
    // The nearest node wins, and at one node the mesh's joints and locators come before the type's
    // attach points. Without searchParents the loop ends after the node itself.
    for (EntityInstanceENTITY* at = &node; at; at = event.searchParents ? at->parent : nullptr)
    {
        if (FindMeshAttachPoint(at->mainObject, name, place.attachIndex, place.attachKind))
        {
            place.baseNode = at;
            place.targetObject = at->mainObject;
            return;
        }
        const std::vector<SEntityAttachPoint>& points = at->type->attachPoints;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].name == name)
            {
                place.baseNode = at;
                place.targetObject = at->mainObject;
                // For this kind the index counts in the attachPoints of the base node's type, so
                // it has a meaning only together with baseNode.
                place.attachIndex = int32_t(i);
                place.attachKind = EntityInstanceENTITY::kAttachPoint;
                return;
            }
    }
    // Nothing matched: index and kind are reset whatever the failed lookups left in them. The base
    // stays the node itself, except after a search through the parents, which leaves it null.
    place.targetObject = nullptr;
    place.attachIndex = -1;
    place.attachKind = EntityInstanceENTITY::kAttachNone;
    place.baseNode = event.searchParents ? nullptr : &node;
}

// The order of steps matters: the variable is set before a listener copies the variables, removals
// come before the new child is built, and the sound event comes last because it records that
// child.
void RunEvent(EntityInstanceENTITY& node, const SEntityEvent& event)
{
    SEntityAttachedObject place;
    FindEventBase(node, event, place);
    if (!event.variableName.empty())
        SetEntityVariable(&node, event.variableName.c_str(), event.variableValue);
    // The entry takes a copy of the variables as they are now. Its object is null, and
    // SetEntityVariable passes later changes only to entries that have an object.
    if (event.listener)
        node.listeners.push_back({event.listener, node.variables, nullptr, event.listenerPersistent != 0});
    if (event.objectType || event.animation)
    {
        SEntityAttachedObject* attached = new SEntityAttachedObject(place);
        attached->object = event.objectType ? CreateEntityObject(event.objectType, node.speed) : nullptr;
        AnimationInstanceRegistry* animations = GetAnimationInstanceRegistry();
        if (event.animation && animations)
            attached->animationInstance = animations->AddInstance(event.animation, node.ownerValue);
        // The animation instance keeps a raw pointer to its result matrix, so the target must stay
        // at one address: the object's own transform, or a separately allocated buffer when the
        // event makes no object.
        if (attached->animationInstance)
        {
            if (!attached->object)
                attached->matrixBuffer = new SMatrix4x4();
            attached->animationInstance->resultMatrix =
                attached->object ? &attached->object->transform : attached->matrixBuffer;
        }
        attached->keepObject = event.keepObject;
        attached->active = 1;
        node.attachedObjects.push_back(attached);
    }
    // Children and attachments are searched separately, so one event can remove one node from each
    // list.
    if (event.removeNameHash)
    {
        RemoveEntityByNameHash(node.children, event.removeNameHash, event.fadeTime, &node);
        RemoveEntityByNameHash(node.attachments, event.removeNameHash, event.fadeTime, &node);
    }
    EntityInstanceENTITY* child = nullptr;
    if (event.childType)
    {
        bool replaced = false;
        if (event.replaceNameHash)
        {
            // Both lists are searched even if the first gave a hit. The old node goes at once,
            // without a fade, and the new one then appears at full strength instead of fading in
            // from 0.
            replaced = RemoveEntityByNameHash(node.children, event.replaceNameHash, 0.0f, &node);
            replaced |= RemoveEntityByNameHash(node.attachments, event.replaceNameHash, 0.0f, &node);
        }
        child = BuildEntityNode(event.childType, place.baseNode, node.slotMask, node.ownerValue,
                                event.asChild == 0, OrNull(event.attachPoint), OrNull(event.childName), false,
                                &node);
        if (child)
        {
            // A negative lifetime marks an attachment for removal by StopEntityAnimation; zero or
            // more lets it outlive the animation.
            child->lifetime = event.childLifetime;
            if (event.fadeTime > 0.0f && !replaced)
            {
                child->fadeValue = 0.0f;
                SetFade(node, child, event.fadeTime);
            }
            // The speed has to be set before the animation starts, because PlayMeshAnimation
            // multiplies by the node's stored factor.
            ApplySpeed(*child, node.speed);
            if (event.childAnimation)
            {
                // Default options carry no flags, so the child plays with its record's own speed,
                // start and blend time, and passes the animation on to its following children.
                const SEntityAnimationOptions none;
                SetEntityAnimationById(child, event.childAnimation, &none);
            }
        }
    }
    // The child is null when the event spawned nothing. Both nodes are held as plain pointers, so
    // an entry does not keep them alive.
    if (event.soundValue)
        node.type->registry->soundEvents.push_back({event.soundName, event.soundValue, &node, child});
}

// Stops before releasing, and clears the pointer so that a second call does nothing.
void RemoveListener(SEntityListener& listener)
{
    if (!listener.object)
        return;
    listener.object->Stop(false);
    listener.object->Release();
    listener.object = nullptr;
}

} // namespace

// Leaves the node's attachedObjects alone: the caller must drop the pointer from the list itself.
void FreeAttachedObject(SEntityAttachedObject* attached)
{
    delete attached->object;
    AnimationInstanceRegistry::RemoveInstance(attached->animationInstance);
    delete attached->matrixBuffer;
    delete attached;
}

// An id that is not found ends with the index equal to the size, which SetEntityAnimationByIndex
// treats as missing. The first match is the start of a run of alternatives.
void SetEntityAnimationById(EntityInstanceENTITY* node, uint32_t id, const SEntityAnimationOptions* options)
{
    const std::vector<SEntityAnimation>& animations = node->type->animations;
    int32_t index = 0;
    while (index < int32_t(animations.size()) && animations[size_t(index)].id != id)
        ++index;
    SetEntityAnimationByIndex(node, index, options);
}

void SetEntityAnimationByIndex(EntityInstanceENTITY* node, int32_t index,
                               const SEntityAnimationOptions* options)
{
    // The options may be the node's stored ones, which setting the animation replaces; the children
    // are given this copy.
    SEntityAnimationOptions given;
    if (options)
    {
        given = *options;
        options = &given;
    }
    const std::vector<SEntityAnimation>& animations = node->type->animations;
    const bool propagate = !options || !options->noPropagation;
    if (index < 0 || index >= int32_t(animations.size()))
    {
        if (!options || !options->clearIfMissing)
            return;
        SetEntityAnimation(node, nullptr, options);
        // Clearing reaches each child, including those that do not follow the parent. Index -1 is
        // out of range for any type, so the children take this same branch and pass it further
        // down.
        if (propagate)
            for (size_t i = 0; i < node->children.size(); ++i)
                SetEntityAnimationByIndex(node->children[i], -1, options);
        return;
    }
    // Only neighbouring records count as alternatives. The run starts at the given index, so an
    // index in the middle of a run leaves out the records before it.
    int32_t run = 1;
    while (index + run < int32_t(animations.size()) &&
           animations[size_t(index + run)].id == animations[size_t(index)].id)
        ++run;
    const int32_t chosen = run > 1 ? ChooseAlternative(*node, index, run) : index;
    const SEntityAnimation& animation = animations[size_t(chosen)];
    SetEntityAnimation(node, &animation, options);
    if (!propagate)
        return;
    // The list is read by index with its size taken anew each round, because a child's event that
    // searches its parents can add nodes to this one while the loop runs.
    for (size_t i = 0; i < node->children.size(); ++i)
    {
        EntityInstanceENTITY* child = node->children[i];
        if (child->followParentAnimation)
            SetEntityAnimationById(child, ChildAnimationId(animation, *child), options);
    }
}

void SetEntityAnimation(EntityInstanceENTITY* node, const SEntityAnimation* animation,
                        const SEntityAnimationOptions* options)
{
    // Ids are compared as well as records, so another alternative of the same id also counts as
    // the same. A skip leaves time, options, events and attached objects as they are.
    const SEntityAnimation* current = node->currentAnimation;
    if (options && options->skipIfSame &&
        (animation == current || (animation && current && animation->id == current->id)))
        return;
    // The given options may be the stored ones, which the stop and the copy replace.
    const SEntityAnimationOptions given = options ? *options : SEntityAnimationOptions();
    // The old animation's objects and attachments must go before the new events run, or the stop
    // would take away what those events have just made.
    StopEntityAnimation(node, false);
    // Points into the type's animations vector, so that vector must not grow or shrink while nodes
    // are playing from it.
    node->currentAnimation = animation;
    delete node->animationOptions;
    node->animationOptions = options ? new SEntityAnimationOptions(given) : nullptr;
    options = node->animationOptions;
    const uint8_t flags = options ? options->flags : 0;
    float start = 0.0f;
    if (flags & SEntityAnimationOptions::kUseStartTime)
        start = options->startTime;
    else if (animation)
        start = animation->startTime;
    // A random start from the options uses the shared RandomFloat, one from the record the
    // registry's generator. With start 2 and random start 0.5, a draw of 0.4 gives 2.2.
    if ((flags & SEntityAnimationOptions::kUseRandomStart) && options->randomStart > 0.0f)
        start += RandomFloat() * options->randomStart;
    else if (animation && animation->randomStart > 0.0f)
        start += node->type->registry->RandomFloat01() * animation->randomStart;
    if (animation)
    {
        PlayMeshAnimation(*node, *animation, options, start);
        for (const SEntityEvent& event : animation->eventsB)
            RunEvent(*node, event);
    }
    node->animationTime = start;
    node->animationElapsed = 0.0;
}

// Without force, objects marked keepObject and persistent listeners survive. Attachments with a
// lifetime of zero or more stay even when forced, and children are stopped only if they follow the
// parent.
void StopEntityAnimation(EntityInstanceENTITY* node, bool force)
{
    std::vector<SEntityAttachedObject*>& objects = node->attachedObjects;
    for (size_t i = objects.size(); i-- > 0;)
    {
        SEntityAttachedObject* attached = objects[i];
        if (!force && attached->keepObject)
        {
            HandOverParticleValues(attached->object);
            continue;
        }
        FreeAttachedObject(attached);
        // The last entry fills the gap. Going backwards, that entry has already been visited, so
        // none is missed; the order of the list is not kept.
        objects[i] = objects.back();
        objects.pop_back();
    }
    for (size_t i = node->attachments.size(); i-- > 0;)
    {
        // Destroying an attachment may shorten this list, so the index is checked again before it
        // is used.
        if (i >= node->attachments.size())
            continue;
        EntityInstanceENTITY* attachment = node->attachments[i];
        if (attachment->lifetime >= 0.0f)
            continue;
        DestroyEntityInstance(attachment);
        delete attachment;
    }
    for (EntityInstanceENTITY* child : node->children)
        if (child->followParentAnimation)
            StopEntityAnimation(child, force);
    node->currentAnimation = nullptr;
    // The entries to drop must stay intact until their objects are released, which is why they are
    // partitioned to the end instead of being overwritten by a remove. The persistent ones keep
    // their order.
    std::vector<SEntityListener>& listeners = node->listeners;
    const auto kept =
        std::stable_partition(listeners.begin(), listeners.end(),
                              [force](const SEntityListener& entry) { return !force && entry.persistent; });
    for (auto entry = kept; entry != listeners.end(); ++entry)
        RemoveListener(*entry);
    listeners.erase(kept, listeners.end());
}

// The list is kept sorted by strcmp, which the binary search relies on, and a new name is inserted
// at the position found.
void SetEntityVariable(EntityInstanceENTITY* node, const char* name, float value)
{
    std::vector<SEntityVariable>& variables = node->variables;
    const auto at = std::lower_bound(variables.begin(), variables.end(), name,
                                     [](const SEntityVariable& variable, const char* key)
                                     { return std::strcmp(variable.name.c_str(), key) < 0; });
    if (at != variables.end() && at->name == name)
    {
        // An unchanged value is not sent again: setting 0.5 twice reaches the listeners' objects
        // once.
        if (at->value == value)
            return;
        at->value = value;
    }
    else
        variables.insert(at, {name, value});
    for (SEntityListener& listener : node->listeners)
        if (listener.object)
            listener.object->SetVariable(name, value);
}

bool RemoveEntityByNameHash(std::vector<EntityInstanceENTITY*>& nodes, uint32_t nameHash, float fadeTime,
                            EntityInstanceENTITY* owner)
{
    for (size_t i = nodes.size(); i-- > 0;)
    {
        EntityInstanceENTITY* node = nodes[i];
        if (node->nameHash != nameHash)
            continue;
        if (fadeTime <= 0.0f)
        {
            DestroyEntityInstance(node);
            delete node;
        }
        else
            SetFade(*owner, node, -fadeTime);
        return true;
    }
    return false;
}
