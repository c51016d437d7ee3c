// CGuiUpdatable and CGuiUpdatableRegistry: the GUI objects that are updated once per frame on the
// render thread (the entity views), and the graphics resources they share: the camera constant
// buffer and a pool of depth targets.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"

class CGfxConstantBuffer;
class CGfxRenderContext;
class CGfxRenderTarget;

class CGuiUpdatable
{
public:
    // Leaves the registry's list, when a registry still exists.
    virtual ~CGuiUpdatable();
    // The per-frame update, on the render thread with the context bound; the frame is the 3D frame
    // number.
    virtual void Update(CGfxRenderContext* context, int32_t frame) = 0;
    // The registry goes before the object: drop what came from it.
    virtual void OnRegistryDestroyed() {}

protected:
    CGuiUpdatable() = default;
    CGuiUpdatable(const CGuiUpdatable&) = delete;
    CGuiUpdatable& operator=(const CGuiUpdatable&) = delete;
};

class CGuiUpdatableRegistry
{
public:
    static constexpr uint32_t kConstantBufferSize = 512;

    CGuiUpdatableRegistry();
    // Tells the registered objects when hooked; releases the shared resources; deletes no object.
    ~CGuiUpdatableRegistry();
    CGuiUpdatableRegistry(const CGuiUpdatableRegistry&) = delete;
    CGuiUpdatableRegistry& operator=(const CGuiUpdatableRegistry&) = delete;

    // Appended by the owner's constructor; removal keeps the others' order.
    void Add(CGuiUpdatable* updatable);
    void Remove(CGuiUpdatable* updatable);

    CVlmPtr<CGfxConstantBuffer> GetConstantBuffer() const;
    // The pooled depth target of that size at the current multisampling sample count, made on the
    // first request; the pool only grows, so views of one size share one target.
    CVlmPtr<CGfxRenderTarget> GetDepthTarget(int32_t width, int32_t height);

    // The per-frame step a host's frame job runs on the render thread before it binds its own
    // target: advances the 3D frame number and the animations, then updates every registered object
    // in order. It stands for the per-frame hook: once it has run, the registry is hooked.
    void UpdateAll(CGfxRenderContext* context);
    // Moves the designated animation system's clock on by the time since the previous call (0 the
    // first time, at most kLongestAnimationStep) and samples its states.
    void AdvanceAnimations();
    // Seconds of a steady clock; tests set their own.
    using Clock = double (*)();
    void SetClock(Clock clock) { m_clock = clock; }

    static constexpr double kLongestAnimationStep = 0.1;

    const CVlmArray<CGuiUpdatable*>& GetUpdatables() const { return m_updatables; }
    const CVlmArray<CVlmPtr<CGfxRenderTarget>>& GetDepthTargets() const { return m_depthTargets; }
    bool IsHooked() const { return m_hooked; }

private:
    CVlmArray<CGuiUpdatable*> m_updatables;
    CVlmArray<CVlmPtr<CGfxRenderTarget>> m_depthTargets;
    CVlmPtr<CGfxConstantBuffer> m_constantBuffer;
    // No 3D viewport object exists whose per-frame list it could hook into; UpdateAll stands for it.
    bool m_hooked = false;
    Clock m_clock;
    // Negative before the first step.
    double m_previousTime = -1.0;
};

// The process's registry, from the context set-up to its teardown; null before and after.
extern CGuiUpdatableRegistry* g_guiUpdatableRegistry;

// The sample count of SETTING_MULTI_SAMPLING, 1 when nothing is selected.
uint32_t GetMultiSamplingSampleCount();
