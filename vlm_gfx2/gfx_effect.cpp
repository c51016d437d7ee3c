/*
 * Builds drawable effects from the records of a shader file and gives the two cache keys involved
 * their equality and hash. Create finds the effect record, asks the master context for the shader
 * state, then for the fixed-function states, and last gathers each stage's samplers and textures.
 * A missing context, file, record or shader state yields an empty pointer. Create makes a new
 * object on each call and does not look in the effect cache itself.
 */
#include "vlm_gfx2/gfx_effect.h"

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_hash.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_shaderfile.h"

#include <cstring>

namespace
{

// Room for one level's samplers and textures, so building an ordinary effect allocates no
// temporary lists.
constexpr int kCollectedBindingRoom = 32;

using CSamplerList = CVlmHybridArray<CGfxEffect::SSampler, kCollectedBindingRoom>;
using CTextureList = CVlmHybridArray<CGfxEffect::STexture, kCollectedBindingRoom>;

uint32_t HashText(const CString& text)
{
    return MurmurHash3(text.c_str(), static_cast<int>(text.size()));
}

// Each define is one combine step on the running seed, so order counts and an empty list returns
// the seed unchanged.
uint32_t HashDefines(uint32_t seed, const CVlmArray<CString>& defines)
{
    for (const CString& define : defines)
        seed = GfxHashCombine(seed, HashText(define));
    return seed;
}

uint32_t HashLayout(uint32_t seed, const CVlmArray<SGfxInputLayoutElement>& layout)
{
    for (const SGfxInputLayoutElement& element : layout)
        seed = GfxHashCombine(seed, element.Hash());
    return seed;
}

// The hash of a 64-bit value as the key's hash chain takes it.
uint32_t HashSerial(uint64_t serial)
{
    const uint32_t low = static_cast<uint32_t>(serial);
    uint32_t high = static_cast<uint32_t>(serial >> 32);
    if (static_cast<int64_t>(serial) < 0)
        high = ~high;
    // A serial below 2^32 has a high word of 0 and hashes to itself: 7 gives 7. A serial of 2^32
    // has low 0 and high 1, which gives 1 ^ (0 + 64 + 0) = 65.
    return high ^ (low + (high << 6) + (high >> 2));
}

// One level's texture-sampler records, in record order: every record a sampler entry, every
// record with a file a texture entry, kept even when the file does not load.
void CollectBindings(CGfxMasterContext& gfx, const SGfxShaderDeclarationLists& level, CSamplerList& samplers,
                     CTextureList& textures)
{
    for (const SGfxShaderTextureSampler& record : level.textureSamplers)
    {
        CGfxEffect::SSampler* sampler = samplers.Add(CGfxEffect::SSampler());
        sampler->index = record.index;
        if (!record.multisampled)
            sampler->sampler = gfx.GetSampler(record.sampler);
        if (record.file.empty())
            continue;
        CGfxEffect::STexture* texture = textures.Add(CGfxEffect::STexture());
        texture->index = record.index;
        texture->texture = gfx.GetTexture(record.file.c_str(), record.srgb);
    }
}

// The cached state of the record, or the default state when there is none; a missing record
// other than the one an effect names by default is logged.
template <typename TRecord, typename TState, typename TProperties, typename TGet>
CVlmPtr<TState> ResolveState(const TRecord* record, const CString& name, const char* defaultName,
                             const char* message, const SGfxEffectProperties& properties, TGet get)
{
    CVlmPtr<TState> state;
    if (record)
        state = get(record->properties);
    // Tests the state and not the record, so a record whose state could not be obtained takes the
    // default as well.
    if (!state)
    {
        // Logging depends on the name alone: an effect that names the default falls back silently
        // when the file does not define it.
        if (name.compare(defaultName) != 0)
            VLM_LOG_ERROR(message, name.c_str(), properties.shaderFile.c_str(), properties.effect.c_str());
        state = get(TProperties());
    }
    return state;
}

} // namespace

uint32_t SGfxInputLayoutElement::Hash() const
{
    // A zero field still changes the seed: combining 0 into 0 gives 0x9e3779b9. Equality compares
    // all members, so a new one belongs in this list too.
    return GfxHashFields(0, inputSlot, byteOffset, format, semantic, semanticIndex, perInstance,
                         instanceStepRate);
}

bool SGfxEffectProperties::operator==(const SGfxEffectProperties& other) const
{
    return compute == other.compute && shaderFile == other.shaderFile && effect == other.effect &&
           defines == other.defines && inputLayout == other.inputLayout;
}

// Reads the same five members as operator==, so equal keys get equal hashes; a member added to one
// must be weighed for the other.
uint32_t SGfxEffectProperties::Hash() const
{
    uint32_t seed = GfxHashCombine(GfxHashCombine(0, HashText(shaderFile)), HashText(effect));
    seed = HashLayout(HashDefines(seed, defines), inputLayout);
    return GfxHashCombine(seed, GfxHashValue(compute));
}

bool SGfxCreateShaderStateProperties::operator==(const SGfxCreateShaderStateProperties& other) const
{
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        if (mainCodes[stage] != other.mainCodes[stage])
            return false;
    }
    return shaderFileSerial == other.shaderFileSerial && defines == other.defines &&
           inputLayout == other.inputLayout;
}

uint32_t SGfxCreateShaderStateProperties::Hash() const
{
    uint32_t seed = HashDefines(GfxHashCombine(0, HashSerial(shaderFileSerial)), defines);
    // All the names enter, empty ones included, so each keeps its stage's position in the chain.
    for (const CString& name : mainCodes)
        seed = GfxHashCombine(seed, HashText(name));
    return HashLayout(seed, inputLayout);
}

CGfxEffectCache& GetEffectCache()
{
    static CGfxEffectCache cache;
    return cache;
}

CGfxShaderStateCache& GetShaderStateCache()
{
    static CGfxShaderStateCache cache;
    return cache;
}

CVlmPtr<CGfxEffect> CGfxEffect::Create(const SGfxEffectProperties& properties)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return CVlmPtr<CGfxEffect>();
    CVlmPtr<CGfxShaderFile> file;
    LoadShaderFile(file, properties.shaderFile);
    if (!file)
        return CVlmPtr<CGfxEffect>();
    const SGfxShaderEffect* record = file->FindEffect(properties.effect.c_str());
    if (!record)
        return CVlmPtr<CGfxEffect>();

    CVlmPtr<CGfxEffect> effect(new CGfxEffect);
    effect->m_properties = properties;

    SGfxCreateShaderStateProperties shaderState;
    shaderState.shaderFileSerial = file->GetSerial();
    shaderState.declarations = file->m_declarations;
    shaderState.defines = properties.defines;
    // Key defines {A} and record defines {B, C} give {A, B, C}. The shader-state key holds only
    // the joined list, so {A, B} with {C} asks for the same shader state when the rest is equal.
    shaderState.defines.InsertRange(shaderState.defines.GetSize(), record->defines.GetData(),
                                    record->defines.GetSize());
    shaderState.mainCodes[GFX_SHADER_STAGE_VERTEX] = record->vertexShader;
    shaderState.mainCodes[GFX_SHADER_STAGE_PIXEL] = record->pixelShader;
    shaderState.mainCodes[GFX_SHADER_STAGE_COMPUTE] = record->computeShader;
    shaderState.inputLayout = properties.inputLayout;
    effect->m_shaderState = gfx->GetShaderState(shaderState);
    // Stops before any sampler or texture is requested. The states below have a default to fall
    // back on; the shader state has none.
    if (!effect->m_shaderState)
        return CVlmPtr<CGfxEffect>();

    effect->m_blendState = ResolveState<SGfxShaderBlendState, CGfxBlendState, SGfxBlendStateProperties>(
        file->FindBlendState(record->blendState.c_str()), record->blendState, "BlendState",
        "Undefined blend state '%s' in effect '%s' (%s)", properties,
        [gfx](const SGfxBlendStateProperties& p) { return gfx->GetBlendState(p); });
    const SGfxShaderDepthStencilState* depthStencil =
        file->FindDepthStencilState(record->depthStencilState.c_str());
    effect->m_depthStencilState =
        ResolveState<SGfxShaderDepthStencilState, CGfxDepthStencilState, SGfxDepthStencilStateProperties>(
            depthStencil, record->depthStencilState, "DepthStencilState",
            "Undefined depth stencil state '%s' in effect '%s' (%s)", properties,
            [gfx](const SGfxDepthStencilStateProperties& p) { return gfx->GetDepthStencilState(p); });
    // The reference value is not part of the state object but goes to SetDepthStencilState beside
    // it. Without a record it stays 0.
    if (depthStencil)
        effect->m_stencilReference = depthStencil->stencilReference;
    effect->m_rasterizerState =
        ResolveState<SGfxShaderRasterizerState, CGfxRasterizerState, SGfxRasterizerStateProperties>(
            file->FindRasterizerState(record->rasterizerState.c_str()), record->rasterizerState,
            "RasterizerState", "Undefined rasterizer state '%s' in effect '%s' (%s)", properties,
            [gfx](const SGfxRasterizerStateProperties& p) { return gfx->GetRasterizerState(p); });

    // Gathered once outside the loop and copied into each stage, so the shared records are
    // resolved a single time per effect.
    CSamplerList sharedSamplers;
    CTextureList sharedTextures;
    CollectBindings(*gfx, file->m_declarations[kGfxShaderSharedDeclarations], sharedSamplers, sharedTextures);
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        CSamplerList samplers;
        CTextureList textures;
        // Level 0 is the shared one, so the stages start at 1: vertex 1, pixel 2, compute 3.
        CollectBindings(*gfx, file->m_declarations[stage + 1], samplers, textures);
        const CString& name = shaderState.mainCodes[stage];
        // An empty name is looked up too, but finding nothing for it is not logged. A named main
        // code that is missing does not stop the build; the stage just goes without that code's
        // bindings.
        if (const SGfxShaderMainCode* mainCode = file->FindMainCode(name.c_str(), stage))
            CollectBindings(*gfx, mainCode->declarations, samplers, textures);
        else if (!name.empty())
            VLM_LOG_ERROR("Could not find main code '%s'", name.c_str());

        // The order is shared, stage, main code: 2 shared samplers, 1 of the stage and 3 of the
        // main code make 6 entries, the shared ones at 0 and 1. Records that name the same slot
        // are not merged, so a slot can appear more than once.
        CVlmArray<SSampler>& stageSamplers = effect->m_samplers[stage];
        stageSamplers.Clear();
        stageSamplers.InsertRange(0, sharedSamplers.GetData(), sharedSamplers.GetSize());
        stageSamplers.InsertRange(stageSamplers.GetSize(), samplers.GetData(), samplers.GetSize());
        CVlmArray<STexture>& stageTextures = effect->m_textures[stage];
        stageTextures.Clear();
        stageTextures.InsertRange(0, sharedTextures.GetData(), sharedTextures.GetSize());
        stageTextures.InsertRange(stageTextures.GetSize(), textures.GetData(), textures.GetSize());
    }
    return effect;
}
