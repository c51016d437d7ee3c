/*
 * Keeps the list of GUI objects updated once per frame and hands out the graphics resources they
 * share. UpdateAll raises the 3D frame number, moves the animations on and only then updates the
 * objects, so they see this frame's poses under one frame number. Depth targets come from a pool
 * searched by size and sample count, and a miss adds a new one.
 */
#include "karvanelib/graphics/gui_updatable_registry.h"

#include <algorithm>

#include "vlm_anim/vlm_anim.h"
#include "vlm_core/vlm_clock.h"

#include "karvanelib/graphics/graphicssettings.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_graphics/vlm_3d_object.h"

CGuiUpdatableRegistry* g_guiUpdatableRegistry = nullptr;

uint32_t GetMultiSamplingSampleCount()
{
    const uint32_t* count = g_multiSamplingSetting->GetSelectedValue();
    return count && *count > 0 ? *count : 1;
}

CGuiUpdatable::~CGuiUpdatable()
{
    // The global is tested because an object may outlive the registry.
    if (g_guiUpdatableRegistry)
        g_guiUpdatableRegistry->Remove(this);
}

namespace
{

double PerformanceSeconds()
{
    return double(GetPerformanceCounter()) / double(GetPerformanceFrequency());
}

} // namespace

CGuiUpdatableRegistry::CGuiUpdatableRegistry() : m_clock(&PerformanceSeconds)
{
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        m_constantBuffer = gfx->CreateConstantBufferOfSize(kConstantBufferSize);
}

CGuiUpdatableRegistry::~CGuiUpdatableRegistry()
{
    if (m_hooked)
    {
        for (CGuiUpdatable* updatable : m_updatables)
            updatable->OnRegistryDestroyed();
        m_hooked = false;
    }
}

void CGuiUpdatableRegistry::Add(CGuiUpdatable* updatable)
{
    m_updatables.Add(updatable);
}

void CGuiUpdatableRegistry::Remove(CGuiUpdatable* updatable)
{
    m_updatables.RemoveFirst(updatable);
}

CVlmPtr<CGfxConstantBuffer> CGuiUpdatableRegistry::GetConstantBuffer() const
{
    return m_constantBuffer;
}

CVlmPtr<CGfxRenderTarget> CGuiUpdatableRegistry::GetDepthTarget(int32_t width, int32_t height)
{
    const uint32_t samples = GetMultiSamplingSampleCount();
    // The sample count is part of the match, so after a multisampling change views get new targets
    // while the old ones stay pooled.
    for (const CVlmPtr<CGfxRenderTarget>& target : m_depthTargets)
    {
        const SGfxPixelBufferProperties& p = target->GetPixelBuffer()->GetProperties();
        if (int32_t(p.width) == width && int32_t(p.height) == height && p.sampleCount == samples)
            return target;
    }
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx || width < 1 || height < 1)
        return CVlmPtr<CGfxRenderTarget>();
    CVlmPtr<CGfxRenderTarget> target = gfx->CreateDepthTarget(uint32_t(width), uint32_t(height), samples);
    if (target)
        m_depthTargets.Add(target);
    return target;
}

void CGuiUpdatableRegistry::UpdateAll(CGfxRenderContext* context)
{
    m_hooked = true;
    ++g_vlm3DFrameNumber;
    AdvanceAnimations();
    for (CGuiUpdatable* updatable : m_updatables)
        updatable->Update(context, g_vlm3DFrameNumber);
}

void CGuiUpdatableRegistry::AdvanceAnimations()
{
    const double now = m_clock();
    // With the previous call at 10.0 s and now at 10.25 s, the 0.25 s is cut to 0.1; a clock that
    // runs backwards gives 0.
    const double elapsed =
        m_previousTime < 0.0 ? 0.0 : std::clamp(now - m_previousTime, 0.0, kLongestAnimationStep);
    // Stored even when no system is designated, so time spent without one is not made up later.
    m_previousTime = now;
    VlmAnimationSystem* system = GetDesignatedAnimationSystem();
    if (!system)
        return;
    system->AdvanceClock(elapsed);
    SampleAnimationStates(system);
}
