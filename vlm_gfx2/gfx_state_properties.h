// Descriptions of the fixed-function states and samplers, with the hash and equality by which the
// state caches share one object per description.
#pragma once

#include <cstdint>

// Multipliers for the source and destination values before the blend operation joins them. An INV
// entry is one minus its factor, and the SRC1 entries read the pixel shader's second output.
enum EGfxBlendFactor : uint32_t
{
    GFX_BLEND_ZERO = 0,
    GFX_BLEND_ONE = 1,
    GFX_BLEND_SRC_COLOR = 2,
    GFX_BLEND_INV_SRC_COLOR = 3,
    GFX_BLEND_SRC_ALPHA = 4,
    GFX_BLEND_INV_SRC_ALPHA = 5,
    GFX_BLEND_DEST_ALPHA = 6,
    GFX_BLEND_INV_DEST_ALPHA = 7,
    GFX_BLEND_DEST_COLOR = 8,
    GFX_BLEND_INV_DEST_COLOR = 9,
    // The smaller of source alpha and one minus destination alpha: 0.7 and 0.6 give 0.4. In the
    // alpha channel the factor is 1.
    GFX_BLEND_SRC_ALPHA_SAT = 10,
    GFX_BLEND_BLEND_FACTOR = 11,
    GFX_BLEND_INV_BLEND_FACTOR = 12,
    GFX_BLEND_SRC1_COLOR = 13,
    GFX_BLEND_INV_SRC1_COLOR = 14,
    GFX_BLEND_SRC1_ALPHA = 15,
    GFX_BLEND_INV_SRC1_ALPHA = 16,
};

// Subtract takes destination from source, reverse subtract source from destination. Min and max
// ignore the blend factors.
enum EGfxBlendOperation : uint32_t
{
    GFX_BLEND_OP_ADD = 0,
    GFX_BLEND_OP_SUBTRACT = 1,
    GFX_BLEND_OP_REVERSE_SUBTRACT = 2,
    GFX_BLEND_OP_MIN = 3,
    GFX_BLEND_OP_MAX = 4,
};

// One bit per channel, combined with "|": red and alpha give 9, and all four give 15.
constexpr uint32_t kGfxWriteMaskRed = 1;
constexpr uint32_t kGfxWriteMaskGreen = 2;
constexpr uint32_t kGfxWriteMaskBlue = 4;
constexpr uint32_t kGfxWriteMaskAlpha = 8;
constexpr uint32_t kGfxWriteMaskAll = 15;

// The new value stands on the left: as a depth function, LESS passes when the incoming depth is
// below the stored one.
enum EGfxComparison : uint32_t
{
    GFX_COMPARISON_NEVER = 0,
    GFX_COMPARISON_ALWAYS = 1,
    GFX_COMPARISON_EQUAL = 2,
    GFX_COMPARISON_NOT_EQUAL = 3,
    GFX_COMPARISON_LESS = 4,
    GFX_COMPARISON_LESS_EQUAL = 5,
    GFX_COMPARISON_GREATER = 6,
    GFX_COMPARISON_GREATER_EQUAL = 7,
};

// The SAT forms stop at the ends of the stencil range, the plain ones wrap: with 8 bits, 255 plus
// one stays 255 or becomes 0.
enum EGfxStencilOperation : uint32_t
{
    GFX_STENCIL_KEEP = 0,
    GFX_STENCIL_ZERO = 1,
    GFX_STENCIL_REPLACE = 2,
    GFX_STENCIL_INCR_SAT = 3,
    GFX_STENCIL_DECR_SAT = 4,
    GFX_STENCIL_INVERT = 5,
    GFX_STENCIL_INCR = 6,
    GFX_STENCIL_DECR = 7,
};

constexpr int kGfxMaxRenderTargets = 8;

// The defaults compute source times one plus destination times zero, so enabling blending alone
// leaves the output unchanged.
struct SGfxRenderTargetBlend
{
    bool blendEnabled = false;
    uint32_t sourceColor = GFX_BLEND_ONE;
    uint32_t destinationColor = GFX_BLEND_ZERO;
    uint32_t colorOperation = GFX_BLEND_OP_ADD;
    uint32_t sourceAlpha = GFX_BLEND_ONE;
    uint32_t destinationAlpha = GFX_BLEND_ZERO;
    uint32_t alphaOperation = GFX_BLEND_OP_ADD;
    uint32_t writeMask = kGfxWriteMaskAll;

    bool operator==(const SGfxRenderTargetBlend&) const = default;
    uint32_t Hash() const;
};

struct SGfxBlendStateProperties
{
    bool alphaToCoverage = false;
    bool independentBlend = false;
    // Only the first entry counts while independent blend is off.
    SGfxRenderTargetBlend renderTargets[kGfxMaxRenderTargets];

    // Written by hand because a defaulted comparison would tell apart states that differ only in
    // entries not in use.
    bool operator==(const SGfxBlendStateProperties& other) const;
    uint32_t Hash() const;
};

// By default the test passes and every outcome keeps the stored value, so an untouched face has no
// effect.
struct SGfxStencilFace
{
    uint32_t failOperation = GFX_STENCIL_KEEP;
    uint32_t depthFailOperation = GFX_STENCIL_KEEP;
    uint32_t passOperation = GFX_STENCIL_KEEP;
    uint32_t function = GFX_COMPARISON_ALWAYS;

    bool operator==(const SGfxStencilFace&) const = default;
    uint32_t Hash() const;
};

struct SGfxDepthStencilStateProperties
{
    bool depthTest = true;
    bool depthWrite = true;
    // With LESS, a surface drawn again at the same depth fails the test; multi-pass drawing needs
    // LESS_EQUAL or EQUAL.
    uint32_t depthFunction = GFX_COMPARISON_LESS;
    bool stencilEnabled = false;
    uint8_t stencilReadMask = 255;
    uint8_t stencilWriteMask = 255;
    SGfxStencilFace frontFace;
    SGfxStencilFace backFace;

    bool operator==(const SGfxDepthStencilStateProperties&) const = default;
    uint32_t Hash() const;
};

enum EGfxFillMode : uint32_t
{
    GFX_FILL_WIREFRAME = 0,
    GFX_FILL_SOLID = 1,
};

enum EGfxCullMode : uint32_t
{
    GFX_CULL_NONE = 0,
    GFX_CULL_FRONT = 1,
    GFX_CULL_BACK = 2,
};

// By default clockwise triangles face front and back faces are culled, so flipping
// frontCounterClockwise alone swaps which triangles vanish.
struct SGfxRasterizerStateProperties
{
    uint32_t fillMode = GFX_FILL_SOLID;
    uint32_t cullMode = GFX_CULL_BACK;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool frontCounterClockwise = false;
    bool depthClip = true;
    bool scissor = false;
    bool multisample = true;

    bool operator==(const SGfxRasterizerStateProperties&) const = default;
    uint32_t Hash() const;
};

enum EGfxFilter : uint32_t
{
    GFX_FILTER_POINT = 0,
    GFX_FILTER_LINEAR = 1,
};

enum EGfxAddressMode : uint32_t
{
    GFX_ADDRESS_WRAP = 0,
    GFX_ADDRESS_MIRROR = 1,
    GFX_ADDRESS_CLAMP = 2,
    GFX_ADDRESS_BORDER = 3,
    GFX_ADDRESS_MIRROR_ONCE = 4,
};

enum EGfxSamplerKind : uint32_t
{
    GFX_SAMPLER_REGULAR = 0,
    GFX_SAMPLER_COMPARE = 1,
};

// Equality and hash cover every field, even ones without effect: two regular samplers that differ
// only in comparison are separate cache keys.
struct SGfxSamplerProperties
{
    uint32_t minFilter = GFX_FILTER_POINT;
    uint32_t magFilter = GFX_FILTER_POINT;
    uint32_t mipFilter = GFX_FILTER_POINT;
    float mipLodBias = 0.0f;
    float minLod = 0.0f;
    // With both limits at 0 sampling stays on the most detailed mip level; raise this one to use
    // the others.
    float maxLod = 0.0f;
    // Negative: the gfx system's current maximum anisotropy.
    int32_t maxAnisotropy = 0;
    uint32_t addressU = GFX_ADDRESS_WRAP;
    uint32_t addressV = GFX_ADDRESS_WRAP;
    uint32_t addressW = GFX_ADDRESS_WRAP;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t comparison = GFX_COMPARISON_NEVER;
    uint32_t kind = GFX_SAMPLER_REGULAR;

    bool operator==(const SGfxSamplerProperties&) const = default;
    uint32_t Hash() const;
};

// Hash functors for the caches keyed by these records.
struct SGfxPropertiesHash
{
    // Calls the record's own Hash(), so one functor serves every record type that has one.
    // Different records may share a hash, so a cache still needs their operator==.
    template <typename T>
    uint32_t operator()(const T& properties) const
    {
        return properties.Hash();
    }
};
