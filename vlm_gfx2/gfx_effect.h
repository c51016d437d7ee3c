// CGfxEffect: the bundle the render context applies to draw with one effect of a shader file:
// shader state, fixed-function states, stencil reference and the samplers and textures of each
// stage by binding slot.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

enum EGfxShaderStage : uint32_t
{
    GFX_SHADER_STAGE_VERTEX = 0,
    GFX_SHADER_STAGE_PIXEL = 1,
    GFX_SHADER_STAGE_COMPUTE = 2,
};

constexpr int kGfxShaderStageCount = 3;

class CGfxEffect : public CGfxResource<CGfxEffect>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_EFFECT;

    struct SSampler
    {
        // 0 to 63; -1 when the record names no slot.
        int32_t index = -1;
        // Empty for a multisampled texture.
        CVlmPtr<CGfxSampler> sampler;
    };

    struct STexture
    {
        int32_t index = -1;
        // Empty when the file failed to load.
        CVlmPtr<CGfxTexture> texture;
    };

    bool IsCompute() const { return m_compute; }

    CVlmArray<SSampler> m_samplers[kGfxShaderStageCount];
    CVlmArray<STexture> m_textures[kGfxShaderStageCount];
    CVlmPtr<CGfxBlendState> m_blendState;
    CVlmPtr<CGfxDepthStencilState> m_depthStencilState;
    uint32_t m_stencilReference = 0;
    CVlmPtr<CGfxRasterizerState> m_rasterizerState;
    CVlmPtr<CGfxShaderState> m_shaderState;
    bool m_compute = false;
};
