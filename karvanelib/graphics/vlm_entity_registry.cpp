/*
 * Stores entity types by name, supplies random numbers and tracks which root nodes belong to which
 * root list. A type sits both in a vector, which decides the order of deletion, and in a hash map,
 * which serves the lookups; AddType fills the two together. Each type points back to its registry,
 * through which a node reaches the generator. Membership in a root list is mirrored by a bit in
 * the node, so the list and the bit must change together.
 */
#include <algorithm>
#include <cstring>

#include "karvanelib/graphics/vlm_entity.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_log.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"

EntityRegistry* g_entityRegistry = nullptr;
void (*g_entitySoundReleaseHook)(void* handle, int flag) = nullptr;

namespace
{

constexpr uint32_t kRandomMultiplier = 214013;
constexpr uint32_t kRandomIncrement = 2531011;
// 2 to the power -30.
constexpr float kThirtyBitScale = 9.313226e-10f;
constexpr size_t kNameBuckets = 8;

void ReleaseSoundHandle(void* handle, int flag)
{
    if (handle && g_entitySoundReleaseHook)
        g_entitySoundReleaseHook(handle, flag);
}

} // namespace

EntityType::EntityType(EntityRegistry* registry, const char* name) : registry(registry), name(name)
{
}

EntityType::~EntityType()
{
    for (const SEntityAnimation& animation : animations)
        ReleaseSoundHandle(animation.soundHandle, 1);
    ReleaseSoundHandle(soundHandle, 0);
}

EntityRegistry::EntityRegistry() : m_randomState(static_cast<uint32_t>(GetPerformanceCounter()))
{
    names.reserve(kNameBuckets);
    names.max_load_factor(1.0f);
}

// Nodes hold plain pointers to their type and its animations, so instances must be destroyed
// before the registry.
EntityRegistry::~EntityRegistry()
{
    for (EntityType* type : types)
        delete type;
}

EntityType* EntityRegistry::AddType(const char* name)
{
    // The map's own key comparison decides, so any name it takes for an existing one is refused
    // too.
    if (names.count(CString(name)))
    {
        VLM_LOG_ERROR("Entity type \"%s\" is already registered; the second one is refused.", name);
        return nullptr;
    }
    EntityType* type = new EntityType(this, name);
    types.push_back(type);
    names.emplace(type->name, type);
    return type;
}

uint32_t EntityRegistry::RandomDraw()
{
    // Unsigned arithmetic wraps at 32 bits as intended. From state 0 the steps give 38 and 7719,
    // so the draw is 38 + 7719 * 32768 = 252936230.
    const uint32_t first = m_randomState * kRandomMultiplier + kRandomIncrement;
    const uint32_t second = first * kRandomMultiplier + kRandomIncrement;
    m_randomState = second;
    return ((first >> 16) & 0x7fff) | (((second >> 16) & 0x7fff) << 15);
}

float EntityRegistry::RandomFloat01()
{
    // The range includes 1: the largest draws round up to 2 to the power 30 when converted to
    // float.
    return static_cast<float>(RandomDraw()) * kThirtyBitScale;
}

void EntityRegistry::EnterRootList(int list, EntityInstanceENTITY* node)
{
    const uint32_t bit = 1u << list;
    if (node->rootListBits & bit)
        return;
    if (int(rootLists.size()) <= list)
        rootLists.resize(size_t(list) + 1);
    rootLists[size_t(list)].push_back(node);
    node->rootListBits |= bit;
}

// The last node takes the freed place, so the order within a list is not stable.
void EntityRegistry::LeaveRootList(int list, EntityInstanceENTITY* node)
{
    const uint32_t bit = 1u << list;
    if (!(node->rootListBits & bit))
        return;
    node->rootListBits &= ~bit;
    // From the back: a node that just became a root to be destroyed is found at once.
    std::vector<EntityInstanceENTITY*>& roots = rootLists[size_t(list)];
    const auto found = std::find(roots.rbegin(), roots.rend(), node);
    if (found == roots.rend())
        return;
    *found = roots.back();
    roots.pop_back();
}

void EntityRegistry::LeaveRootLists(EntityInstanceENTITY* node)
{
    for (int list = 0; node->rootListBits && list < int(rootLists.size()); ++list)
        LeaveRootList(list, node);
}

EntityRegistry* CreateEntityRegistry()
{
    EntityRegistry* registry = new EntityRegistry();
    if (!g_entityRegistry)
    {
        g_entityRegistry = registry;
        GetDummy3DType().name = "dummyType";
    }
    return registry;
}

void DestroyEntityRegistry(EntityRegistry* registry)
{
    // Cleared before the deletion, so a release hook called by the types' destructors no longer
    // finds this registry through the global.
    if (g_entityRegistry == registry)
        g_entityRegistry = nullptr;
    delete registry;
}

EntityType* FindEntityType(const EntityRegistry* registry, const char* name)
{
    if (!registry || !name)
        return nullptr;
    const auto found = registry->names.find(CString(name));
    if (found == registry->names.end())
        return nullptr;
    if (std::strcmp(found->second->name.c_str(), name) != 0)
        VLM_LOG_ERROR("Found hash map collision for entity type: \"%s\". Try another name.",
                      found->second->name.c_str());
    return found->second;
}
