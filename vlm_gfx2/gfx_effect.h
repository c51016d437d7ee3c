// CGfxEffect: the bundle the render context applies to draw with one effect of a shader file:
// shader state, fixed-function states, stencil reference and the samplers and textures of each
// stage by binding slot; with its cache key, the vertex input elements and the shader-state key.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <cstdint>

struct SGfxShaderDeclarations;

enum EGfxShaderStage : uint32_t
{
    GFX_SHADER_STAGE_VERTEX = 0,
    GFX_SHADER_STAGE_PIXEL = 1,
    GFX_SHADER_STAGE_COMPUTE = 2,
};

constexpr int kGfxShaderStageCount = 3;

enum EGfxInputSemantic : uint32_t
{
    GFX_SEMANTIC_POSITION = 0,
    GFX_SEMANTIC_COLOR = 1,
    GFX_SEMANTIC_TEXCOORD = 2,
    GFX_SEMANTIC_NORMAL = 3,
};

// One vertex input element; seven words, compared and hashed word by word.
struct SGfxInputLayoutElement
{
    bool operator==(const SGfxInputLayoutElement& other) const = default;
    uint32_t Hash() const;

    uint32_t inputSlot = 0;
    uint32_t byteOffset = 0;
    uint32_t format = GFX_FORMAT_UNKNOWN;
    uint32_t semantic = GFX_SEMANTIC_POSITION;
    uint32_t semanticIndex = 0;
    // Non-zero: the element advances per instance.
    uint32_t perInstance = 0;
    // Instances per step; back ends use at least 1.
    uint32_t instanceStepRate = 0;
};

// The effect cache key.
struct SGfxEffectProperties
{
    bool operator==(const SGfxEffectProperties& other) const;
    uint32_t Hash() const;

    CString shaderFile;
    CString effect;
    // Order matters: the same defines in another order make another effect.
    CVlmArray<CString> defines;
    CVlmArray<SGfxInputLayoutElement> inputLayout;
    bool compute = false;
};

// The shader-state cache key, and what a back end builds the shader state from.
struct SGfxCreateShaderStateProperties
{
    bool operator==(const SGfxCreateShaderStateProperties& other) const;
    uint32_t Hash() const;

    // The loaded shader file's serial: a file read again makes new shader states.
    uint64_t shaderFileSerial = 0;
    // The file's kGfxShaderDeclarationLevels levels, shared level first. The shader-file cache keeps
    // every file alive for the process, so the pointer stays valid. Not part of hash or equality.
    const SGfxShaderDeclarations* declarations = nullptr;
    // The effect key's defines, then the effect record's.
    CVlmArray<CString> defines;
    // Main code name per stage; empty for a stage the effect has not.
    CString mainCodes[kGfxShaderStageCount];
    CVlmArray<SGfxInputLayoutElement> inputLayout;
};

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

    // Builds the effect from its shader file; empty, logged where it matters, on failure.
    static CVlmPtr<CGfxEffect> Create(const SGfxEffectProperties& properties);

    bool IsCompute() const { return m_properties.compute; }

    CVlmArray<SSampler> m_samplers[kGfxShaderStageCount];
    CVlmArray<STexture> m_textures[kGfxShaderStageCount];
    CVlmPtr<CGfxBlendState> m_blendState;
    CVlmPtr<CGfxDepthStencilState> m_depthStencilState;
    uint32_t m_stencilReference = 0;
    CVlmPtr<CGfxRasterizerState> m_rasterizerState;
    CVlmPtr<CGfxShaderState> m_shaderState;
    SGfxEffectProperties m_properties;
};

using CGfxEffectCache = CVlmResourceCache<CGfxEffect, SGfxEffectProperties>;
using CGfxShaderStateCache = CVlmResourceCache<CGfxShaderState, SGfxCreateShaderStateProperties>;

// The process-wide caches, made on first use and living until the process ends.
CGfxEffectCache& GetEffectCache();
CGfxShaderStateCache& GetShaderStateCache();
