/*
 * Folds each state record into a 32-bit hash, nested records being hashed on their own and joined
 * with GfxHashCombine. Equal records must hash alike, so a Hash() may read only what the record's
 * equality compares.
 */
#include "vlm_gfx2/gfx_state_properties.h"

#include "vlm_gfx2/gfx_hash.h"

uint32_t SGfxRenderTargetBlend::Hash() const
{
    return GfxHashFields(0, blendEnabled, sourceColor, destinationColor, colorOperation, sourceAlpha,
                         destinationAlpha, alphaOperation, writeMask);
}

// Shared by equality and hash so that they agree: with independent blend off, two states differing
// only in entry 3 are equal and hash alike; with it on, all 8 entries count.
static int CountedRenderTargets(const SGfxBlendStateProperties& properties)
{
    return properties.independentBlend ? kGfxMaxRenderTargets : 1;
}

bool SGfxBlendStateProperties::operator==(const SGfxBlendStateProperties& other) const
{
    if (alphaToCoverage != other.alphaToCoverage || independentBlend != other.independentBlend)
        return false;
    // The flags were found equal above, so this object's count holds for other too.
    for (int i = 0; i < CountedRenderTargets(*this); ++i)
    {
        if (!(renderTargets[i] == other.renderTargets[i]))
            return false;
    }
    return true;
}

uint32_t SGfxBlendStateProperties::Hash() const
{
    uint32_t seed = GfxHashFields(0, alphaToCoverage, independentBlend);
    for (int i = 0; i < CountedRenderTargets(*this); ++i)
        seed = GfxHashCombine(seed, renderTargets[i].Hash());
    return seed;
}

uint32_t SGfxStencilFace::Hash() const
{
    return GfxHashFields(0, failOperation, depthFailOperation, passOperation, function);
}

uint32_t SGfxDepthStencilStateProperties::Hash() const
{
    const uint32_t seed = GfxHashFields(0, depthTest, depthWrite, depthFunction, stencilEnabled,
                                        stencilReadMask, stencilWriteMask);
    return GfxHashCombine(GfxHashCombine(seed, frontFace.Hash()), backFace.Hash());
}

uint32_t SGfxRasterizerStateProperties::Hash() const
{
    return GfxHashFields(0, fillMode, cullMode, depthBias, depthBiasClamp, slopeScaledDepthBias,
                         frontCounterClockwise, depthClip, scissor, multisample);
}

// A new field must be added to this list by hand, while the defaulted equality picks it up by
// itself.
uint32_t SGfxSamplerProperties::Hash() const
{
    return GfxHashFields(0, minFilter, magFilter, mipFilter, mipLodBias, minLod, maxLod, maxAnisotropy,
                         addressU, addressV, addressW, borderColor[0], borderColor[1], borderColor[2],
                         borderColor[3], comparison, kind);
}
