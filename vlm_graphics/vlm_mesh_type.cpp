#include "vlm_graphics/vlm_mesh_type.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "vlm_graphics/vlm_mesh_object.h"

namespace
{

// Guards the listener tables of every mesh type.
std::mutex g_meshListenerMutex;

// Closer than this, the distance of a level-of-detail choice is taken as this.
constexpr float kLodMinimumDistance = 0.001f;
constexpr float kLodMinimumBand = 0.0001f;

} // namespace

const SMeshMaterial& GetDefaultMeshMaterial()
{
    static const SMeshMaterial material;
    return material;
}

CVlmMeshType::~CVlmMeshType() = default;

const SAnimation* CVlmMeshType::FindAnimation(uint32_t id, int& index, int* layerPosition) const
{
    int layers = 0;
    for (size_t i = 0; i < animations.size(); ++i)
    {
        if (animations[i].id == id)
        {
            index = static_cast<int>(i);
            if (layerPosition)
                *layerPosition = layers;
            return animations[i].animation;
        }
        layers += animations[i].layer ? 1 : 0;
    }
    index = -1;
    return nullptr;
}

bool CVlmMeshType::FindAttachPoint(const char* name, int& jointIndex, int& locatorIndex) const
{
    jointIndex = -1;
    locatorIndex = -1;
    for (size_t i = 0; i < locators.size(); ++i)
    {
        if (locators[i].name == name)
        {
            locatorIndex = static_cast<int>(i);
            return true;
        }
    }
    if (!skeleton)
        return false;
    jointIndex = FindSkeletonJoint(skeleton, name);
    return jointIndex != -1;
}

SMeshLodChoice CVlmMeshType::SelectLod(const float cameraPosition[3], const float objectPosition[3],
                                       float radius, float factor) const
{
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = cameraPosition[axis] - objectPosition[axis];
        squared += d * d;
    }
    const float distance = std::max(std::sqrt(squared), kLodMinimumDistance);
    const float s = radius * factor / distance;
    const float f = g_meshLodFade ? g_meshLodFadeRange : 0.0f;
    SMeshLodChoice choice;
    for (int i = lodThresholds.GetSize() - 1; i >= 1; --i)
    {
        const float t = lodThresholds[i];
        const float lower = (1.0f - f) * t;
        const float upper = (1.0f + f) * t;
        if (lower > s)
            return {i, i, 0.0f};
        if (upper > s)
        {
            const float b = (upper - s) / std::max(upper - lower, kLodMinimumBand);
            return {i - 1, i, std::clamp(b, 0.0f, 1.0f)};
        }
    }
    return choice;
}

void CVlmMeshType::AddListener(CVlmMeshObject* object, Listener listener)
{
    std::lock_guard<std::mutex> lock(g_meshListenerMutex);
    m_listeners.Insert(object, listener);
}

void CVlmMeshType::RemoveListener(CVlmMeshObject* object)
{
    std::lock_guard<std::mutex> lock(g_meshListenerMutex);
    if (auto* entry = m_listeners.Find(object); entry != m_listeners.End())
        m_listeners.Erase(entry);
}

void CVlmMeshType::NotifyChanged()
{
    // Listeners run outside the lock, so that one may make or destroy mesh objects; each is looked
    // up again before its call, as an earlier listener may have destroyed its object.
    using Table = CVlmRobinHoodTable<CVlmMeshObject*, Listener>;
    std::vector<std::pair<CVlmMeshObject*, Listener>> listeners;
    {
        std::lock_guard<std::mutex> lock(g_meshListenerMutex);
        listeners.reserve(size_t(m_listeners.GetCount()));
        for (Table::SEntry* entry = m_listeners.Begin(); entry != m_listeners.End();
             entry = Table::Next(entry))
            listeners.emplace_back(entry->GetKey(), entry->GetValue());
    }
    for (const auto& [object, listener] : listeners)
    {
        bool registered = false;
        {
            std::lock_guard<std::mutex> lock(g_meshListenerMutex);
            const Table::SEntry* entry = m_listeners.Find(object);
            registered = entry != m_listeners.End() && entry->GetValue() == listener;
        }
        if (registered)
            listener(object);
    }
}
