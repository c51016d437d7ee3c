#include "vlm_graphics/vlm_mesh_type.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "vlm_graphics/vlm_mesh_object.h"

namespace
{

// Guards the listener tables of every mesh type and the calls in progress.
std::mutex g_meshListenerMutex;
// Signalled whenever a listener's call ends.
std::condition_variable g_meshListenerCallEnded;

// A listener being called outside the lock, and the thread that calls it.
struct SMeshListenerCall
{
    const CVlmMeshObject* object;
    std::thread::id thread;
};
std::vector<SMeshListenerCall> g_meshListenerCalls;
// Threads waiting in RemoveListener from inside a listener's call: that call ends only once the
// removal has returned.
std::vector<std::thread::id> g_meshListenerWaiters;

bool IsInCall(std::thread::id thread)
{
    return std::any_of(g_meshListenerCalls.begin(), g_meshListenerCalls.end(),
                       [&](const SMeshListenerCall& call) { return call.thread == thread; });
}

// Under the lock: another thread is calling the object's listener, and the call can end while this
// thread waits. The calling thread itself is not waited for: its listener may remove itself or
// destroy its own object. Nor is, by a thread inside a call of its own, a thread that waits from
// inside its call in turn: the two would wait for each other for ever.
bool IsCalledElsewhere(const CVlmMeshObject* object)
{
    const std::thread::id self = std::this_thread::get_id();
    const bool selfInCall = IsInCall(self);
    return std::any_of(g_meshListenerCalls.begin(), g_meshListenerCalls.end(),
                       [&](const SMeshListenerCall& call)
                       {
                           return call.object == object && call.thread != self &&
                                  !(selfInCall &&
                                    std::find(g_meshListenerWaiters.begin(), g_meshListenerWaiters.end(),
                                              call.thread) != g_meshListenerWaiters.end());
                       });
}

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
    std::unique_lock<std::mutex> lock(g_meshListenerMutex);
    if (auto* entry = m_listeners.Find(object); entry != m_listeners.End())
        m_listeners.Erase(entry);
    // The object is usually destroyed next: a call already under way on another thread ends first.
    const std::thread::id self = std::this_thread::get_id();
    const bool inCall = IsInCall(self);
    if (inCall)
    {
        g_meshListenerWaiters.push_back(self);
        // A thread waiting for this one's call from inside a call of its own stops waiting.
        g_meshListenerCallEnded.notify_all();
    }
    g_meshListenerCallEnded.wait(lock, [object] { return !IsCalledElsewhere(object); });
    if (inCall)
        g_meshListenerWaiters.erase(
            std::find(g_meshListenerWaiters.begin(), g_meshListenerWaiters.end(), self));
}

void CVlmMeshType::NotifyChanged()
{
    // Listeners run outside the lock, so that one may make or destroy mesh objects; each is looked
    // up again before its call, as an earlier listener may have destroyed its object, and noted as
    // called meanwhile, so that a removal on another thread waits for the call to end.
    using Table = CVlmRobinHoodTable<CVlmMeshObject*, Listener>;
    std::vector<std::pair<CVlmMeshObject*, Listener>> listeners;
    {
        std::lock_guard<std::mutex> lock(g_meshListenerMutex);
        listeners.reserve(size_t(m_listeners.GetCount()));
        for (Table::SEntry* entry = m_listeners.Begin(); entry != m_listeners.End();
             entry = Table::Next(entry))
            listeners.emplace_back(entry->GetKey(), entry->GetValue());
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const std::pair<CVlmMeshObject*, Listener>& registered : listeners)
    {
        CVlmMeshObject* const object = registered.first;
        const Listener listener = registered.second;
        {
            std::lock_guard<std::mutex> lock(g_meshListenerMutex);
            const Table::SEntry* entry = m_listeners.Find(object);
            if (entry == m_listeners.End() || entry->GetValue() != listener)
                continue;
            g_meshListenerCalls.push_back({object, self});
        }
        listener(object);
        {
            std::lock_guard<std::mutex> lock(g_meshListenerMutex);
            const auto call = std::find_if(g_meshListenerCalls.begin(), g_meshListenerCalls.end(),
                                           [&](const SMeshListenerCall& c)
                                           { return c.object == object && c.thread == self; });
            g_meshListenerCalls.erase(call);
        }
        g_meshListenerCallEnded.notify_all();
    }
}
