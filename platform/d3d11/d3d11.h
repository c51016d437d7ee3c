// Direct3D 11 as the stand-in offers it: the device, its resources, views, states, queries and
// shaders, the immediate context, the debug layer's info queue and live-object report.
#pragma once

#include "platform/d3d11/dxgi.h"

// The top hex digit is the major version and the next one the minor, so 0xb100 is 11.1 and 0x9300
// is 9.3. The values rise with capability, which lets code test for a minimum level with a plain
// comparison.
enum D3D_FEATURE_LEVEL : uint32_t
{
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

// Goes together with the adapter given to D3D11CreateDevice: an explicit adapter requires UNKNOWN,
// and a null adapter requires one of the other types. HARDWARE with an explicit adapter is refused
// as an invalid argument.
enum D3D_DRIVER_TYPE : uint32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

constexpr UINT D3D11_SDK_VERSION = 7;
// The creation flags are single bits to be joined with OR. This one drops the runtime's locking,
// so the caller must then keep all device and context calls from overlapping.
constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
// Creation fails when the debug layer is not installed. ID3D11InfoQueue and ID3D11Debug can be
// queried only from a device made with this flag.
constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 0x2;
constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;

// The usage limits what may follow: IMMUTABLE must get its data at creation, DYNAMIC is rewritten
// by the CPU through Map, and STAGING can be read back but not bound to the pipeline, so it has no
// bind flags.
enum D3D11_USAGE : uint32_t
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Each bit permits one kind of binding, and a view can be created only if its bit was set on the
// resource. A target that is drawn and later sampled needs 0x20 | 0x8 = 0x28. The constant buffer
// bit may not be joined with others.
constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_STREAM_OUTPUT = 0x10;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr UINT D3D11_BIND_UNORDERED_ACCESS = 0x80;

// Has to suit the usage: DYNAMIC takes write access alone, STAGING takes read, write or both
// (0x30000), and IMMUTABLE takes none.
constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;

// Lets the slices of a 2D texture array be viewed as cube faces, six per cube, so ArraySize has to
// be a multiple of 6.
constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;

// The largest constant buffer: 4096 registers of 16 bytes.
constexpr UINT D3D11_REQ_CONSTANT_BUFFER_BYTES = 65536;

enum D3D11_RESOURCE_DIMENSION : uint32_t
{
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

struct D3D11_BUFFER_DESC
{
    // A constant buffer's size must be a multiple of 16: 20 bytes of data need a ByteWidth of 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

// A texture takes an array of these, one per subresource, with all mips of slice 0 before those of
// slice 1. The index is mip + slice * MipLevels: with 3 mips, mip 1 of slice 2 is entry 1 + 2 * 3
// = 7.
struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem;
    // Bytes from one row to the next, or from one row of blocks to the next in a block-compressed
    // format. Buffers ignore both pitches.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_TEXTURE1D_DESC
{
    UINT Width;
    // Zero asks for the full chain down to one texel: a width of 256 gives 9 levels. Code that
    // needs the real number must read it back with GetDesc.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    UINT MipLevels;
    // Counts faces, not cubes, for a cube texture: two cubes are 12 slices.
    UINT ArraySize;
    DXGI_FORMAT Format;
    // A Count of 1 means no multisampling; 0 is not valid. With more samples the texture can have
    // only one mip level.
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Has no ArraySize because volume textures cannot form arrays. Depth shrinks with each mip just as
// width and height do, whereas an array keeps its slice count.
struct D3D11_TEXTURE3D_DESC
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

enum D3D11_SRV_DIMENSION : uint32_t
{
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
};

// The values 1 to 8 mean the same as in D3D11_SRV_DIMENSION. There is no cube entry: cube faces
// are drawn to through the 2D array view.
enum D3D11_RTV_DIMENSION : uint32_t
{
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

// Numbered differently from the other view dimensions, as depth views have no buffer entry:
// TEXTURE2D is 3 here but 4 for shader resource and render target views. A value must not be cast
// from one enum to another.
enum D3D11_DSV_DIMENSION : uint32_t
{
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// Jumps from 5 to 8, the places that multisampled textures take in the shader resource enum, so
// TEXTURE3D has the same value in both.
enum D3D11_UAV_DIMENSION : uint32_t
{
    D3D11_UAV_DIMENSION_UNKNOWN = 0,
    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE1D = 2,
    D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};

// Both fields count elements of the view's format, not bytes: with 16-byte elements, starting at
// byte 64 means FirstElement 4.
struct D3D11_BUFFER_SRV
{
    UINT FirstElement;
    UINT NumElements;
};
// MipLevels counts from MostDetailedMip, and all bits set means every remaining level: on a 10-mip
// texture, MostDetailedMip 3 then covers 7 levels.
struct D3D11_TEX1D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX1D_ARRAY_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
using D3D11_TEX2D_SRV = D3D11_TEX1D_SRV;
using D3D11_TEX2D_ARRAY_SRV = D3D11_TEX1D_ARRAY_SRV;
using D3D11_TEX3D_SRV = D3D11_TEX1D_SRV;
using D3D11_TEXCUBE_SRV = D3D11_TEX1D_SRV;
// A multisampled texture has a single mip and no slice to choose, so nothing here needs a value.
struct D3D11_TEX2DMS_SRV
{
    UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_SRV
{
    UINT FirstArraySlice;
    UINT ArraySize;
};
// Mixes units: the start is counted in faces, the length in cubes. The second cube alone is
// First2DArrayFace 6 with NumCubes 1.
struct D3D11_TEXCUBE_ARRAY_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT First2DArrayFace;
    UINT NumCubes;
};

struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    // ViewDimension tells which member counts; all share the same storage. The largest holds four
    // UINTs (16 bytes), while Texture2D fills only 8, so the struct must be zeroed first if
    // descriptions are compared or hashed bytewise.
    union
    {
        D3D11_BUFFER_SRV Buffer;
        D3D11_TEX1D_SRV Texture1D;
        D3D11_TEX1D_ARRAY_SRV Texture1DArray;
        D3D11_TEX2D_SRV Texture2D;
        D3D11_TEX2D_ARRAY_SRV Texture2DArray;
        D3D11_TEX2DMS_SRV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_SRV Texture2DMSArray;
        D3D11_TEX3D_SRV Texture3D;
        D3D11_TEXCUBE_SRV TextureCube;
        D3D11_TEXCUBE_ARRAY_SRV TextureCubeArray;
    };
};

struct D3D11_TEX1D_RTV
{
    UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_RTV
{
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
using D3D11_TEX2D_RTV = D3D11_TEX1D_RTV;
using D3D11_TEX2D_ARRAY_RTV = D3D11_TEX1D_ARRAY_RTV;
using D3D11_TEX2DMS_RTV = D3D11_TEX2DMS_SRV;
using D3D11_TEX2DMS_ARRAY_RTV = D3D11_TEX2DMS_ARRAY_SRV;
// Picks a range of depth slices within the chosen mip, so the limit is that mip's depth, not the
// full one. A WSize with all bits set takes the slices that remain.
struct D3D11_TEX3D_RTV
{
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};

// Unlike a shader resource view, it covers exactly one mip level, hence MipSlice with no count.
// Drawing into a whole chain needs one view per level.
struct D3D11_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union
    {
        D3D11_BUFFER_SRV Buffer;
        D3D11_TEX1D_RTV Texture1D;
        D3D11_TEX1D_ARRAY_RTV Texture1DArray;
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX2DMS_RTV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
        D3D11_TEX3D_RTV Texture3D;
    };
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC
{
    // For a depth texture that is also sampled, the resource is created typeless, and this names
    // the depth format while the shader resource view names a colour one.
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    // Zero gives a view that can write both depth and stencil.
    UINT Flags;
    union
    {
        D3D11_TEX1D_RTV Texture1D;
        D3D11_TEX1D_ARRAY_RTV Texture1DArray;
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX2DMS_RTV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
    };
};

struct D3D11_BUFFER_UAV
{
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};

// Shares the render target structs for its textures, as it too addresses a single mip level.
struct D3D11_UNORDERED_ACCESS_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_UAV_DIMENSION ViewDimension;
    union
    {
        D3D11_BUFFER_UAV Buffer;
        D3D11_TEX1D_RTV Texture1D;
        D3D11_TEX1D_ARRAY_RTV Texture1DArray;
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX3D_RTV Texture3D;
    };
};

// Built from bits: 0x1 is linear between mips, 0x4 linear when magnifying, 0x10 linear when
// minifying, so 0x1 + 0x4 + 0x10 = 0x15. Anisotropic adds 0x40 to that, giving 0x55, and 0x80
// turns sampling into a comparison.
enum D3D11_FILTER : uint32_t
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
};

enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// One less than the value is a mask of passing outcomes: 1 less, 2 equal, 4 greater. LESS_EQUAL is
// 1 + 2 + 1 = 4, and ALWAYS is 7 + 1 = 8. Zero is not a member, so a zeroed description is not
// valid until this is filled in.
enum D3D11_COMPARISON_FUNC : uint32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

struct D3D11_SAMPLER_DESC
{
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    // Read only with an anisotropic filter, where the range is 1 to 16.
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    // An upper clamp on the mip level: left at 0 along with MinLOD, it pins sampling to the most
    // detailed level the view shows.
    FLOAT MaxLOD;
};

// The SRC1 factors read the pixel shader's second output. The values 12 and 13 are not used. The
// COLOR factors are not accepted in the alpha fields of a blend description.
enum D3D11_BLEND : uint32_t
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// The source is the first operand: SUBTRACT is source minus destination and REV_SUBTRACT the
// reverse. MIN and MAX ignore the blend factors.
enum D3D11_BLEND_OP : uint32_t
{
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

// With SRC_ALPHA, INV_SRC_ALPHA and ADD, a source of 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 +
// 0.4 * 0.75 = 0.5.
struct D3D11_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    // One bit per channel: 1 red, 2 green, 4 blue, 8 alpha, so 15 writes all. It applies even with
    // blending off, and a zeroed description therefore writes no colour.
    UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    // While this is false, RenderTarget[0] governs all eight targets and the other entries are
    // ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

enum D3D11_DEPTH_WRITE_MASK : uint32_t
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The SAT forms stop at the ends of the 8-bit range, the plain ones wrap: from 255, INCR_SAT stays
// at 255 and INCR goes to 0.
enum D3D11_STENCIL_OP : uint32_t
{
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

// One of the three operations runs per sample: the first when the stencil test fails, the second
// when stencil passes but depth fails, the third when both pass.
struct D3D11_DEPTH_STENCILOP_DESC
{
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC
{
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared: with mask 0x0f,
    // reference 0x13 equals a stored 0x23.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

enum D3D11_FILL_MODE : uint32_t
{
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE : uint32_t
{
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

struct D3D11_RASTERIZER_DESC
{
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // Decides which winding is the front, and so what CullMode removes and which stencil face
    // applies.
    BOOL FrontCounterClockwise;
    int32_t DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    // Zero switches off clipping against the near and far planes, so a description cleared to zero
    // has to set this for ordinary drawing.
    BOOL DepthClipEnable;
    // While zero, the rectangles from RSSetScissorRects have no effect.
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

enum D3D11_QUERY : uint32_t
{
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
    D3D11_QUERY_PIPELINE_STATISTICS = 4,
    D3D11_QUERY_OCCLUSION_PREDICATE = 5,
};

struct D3D11_QUERY_DESC
{
    D3D11_QUERY Query;
    UINT MiscFlags;
};

// Turns timestamp differences into time: 50000 ticks at a Frequency of 25000000 are 2 ms. When
// Disjoint is set, the timestamps taken inside the query cannot be compared and must be dropped.
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT
{
    UINT64 Frequency;
    BOOL Disjoint;
};

enum D3D11_INPUT_CLASSIFICATION : uint32_t
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

struct D3D11_INPUT_ELEMENT_DESC
{
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    // All bits set places the element right after the previous one in the same slot, aligned as
    // its format needs.
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Must be 0 for per-vertex data; for instance data it is how many instances share one element.
    UINT InstanceDataStepRate;
};

class ID3D11Device;
class ID3D11ClassLinkage;

// The base of what a device creates. GetDevice adds a reference to the device it hands out, so the
// caller must release it.
class ID3D11DeviceChild : public IUnknown
{
public:
    virtual void GetDevice(ID3D11Device** device) = 0;
};

class ID3D11Resource : public ID3D11DeviceChild
{
public:
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;
};

class ID3D11Buffer : public ID3D11Resource
{
public:
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};

class ID3D11Texture1D : public ID3D11Resource
{
public:
    virtual void GetDesc(D3D11_TEXTURE1D_DESC* desc) = 0;
};

class ID3D11Texture2D : public ID3D11Resource
{
public:
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

class ID3D11Texture3D : public ID3D11Resource
{
public:
    virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;
};

// GetResource also adds a reference that the caller must release. A view keeps its resource alive,
// so the creator may release its own pointer once the view exists.
class ID3D11View : public ID3D11DeviceChild
{
public:
    virtual void GetResource(ID3D11Resource** resource) = 0;
};

class ID3D11ShaderResourceView : public ID3D11View
{
public:
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;
};

class ID3D11RenderTargetView : public ID3D11View
{
public:
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;
};

class ID3D11DepthStencilView : public ID3D11View
{
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;
};

class ID3D11UnorderedAccessView : public ID3D11View
{
public:
    virtual void GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) = 0;
};

class ID3D11SamplerState : public ID3D11DeviceChild
{
public:
    virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;
};

class ID3D11BlendState : public ID3D11DeviceChild
{
public:
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;
};

class ID3D11DepthStencilState : public ID3D11DeviceChild
{
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;
};

class ID3D11RasterizerState : public ID3D11DeviceChild
{
public:
    virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;
};

class ID3D11Asynchronous : public ID3D11DeviceChild
{
public:
    // The byte count to pass to GetData for this object's result.
    virtual UINT GetDataSize() = 0;
};

class ID3D11Query : public ID3D11Asynchronous
{
public:
    virtual void GetDesc(D3D11_QUERY_DESC* desc) = 0;
};

class ID3D11Predicate : public ID3D11Query
{
};

class ID3D11VertexShader : public ID3D11DeviceChild
{
};

class ID3D11PixelShader : public ID3D11DeviceChild
{
};

class ID3D11ComputeShader : public ID3D11DeviceChild
{
};

class ID3D11InputLayout : public ID3D11DeviceChild
{
};

enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t
{
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ = 10,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ = 11,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ = 12,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ = 13,
    // Patch lists of 1 to 32 control points follow from 33 on.
    D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST = 33,
};

// WRITE_DISCARD hands out fresh memory with undefined contents, so everything needed must be
// written again. WRITE_NO_OVERWRITE keeps the contents, but the caller promises not to touch parts
// that the GPU may still be reading.
enum D3D11_MAP : uint32_t
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Makes Map return an error instead of blocking while the GPU still uses the resource.
constexpr UINT D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000;
// Keeps GetData from submitting pending commands; a loop that polls with it may wait forever
// unless something else flushes.
constexpr UINT D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1;
constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

// RowPitch can exceed the size of a row, so textures must be copied row by row: 200 texels of 4
// bytes are 800, but with a pitch of 1024 row 3 starts at byte 3072. The pointer is valid only
// until Unmap.
struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

// The right, bottom and back edges lie outside the box: left 0 and right 16 cover 16 texels. For a
// buffer, left and right are bytes, with top and front 0 and bottom and back 1.
struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct D3D11_VIEWPORT
{
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D11_RECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class ID3D11ClassInstance;

// Bindings made here stay until replaced or until ClearState, and each draw or dispatch uses what
// is bound at that moment. The context does no locking, so only one thread may use it at a time.
class ID3D11DeviceContext : public ID3D11DeviceChild
{
public:
    virtual void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    // Binding a resource for reading while it is still bound for writing leaves the slot null,
    // which is why a target must be unbound before it is sampled.
    virtual void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                           const UINT* initialCounts) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances,
                             UINT count) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances,
                             UINT count) = 0;
    virtual void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances,
                             UINT count) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    // Replaces the whole set: slots from count on become empty, and a null depth view unbinds
    // depth. A count of 0 with null pointers clears all targets.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* targets,
                                    ID3D11DepthStencilView* depth) = 0;
    virtual void OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT sampleMask) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilReference) = 0;
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D11_RECT* rects) = 0;
    // Fills the whole view, regardless of viewport and scissor rectangles.
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* target, const FLOAT color[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* target, UINT flags, FLOAT depth,
                                       UINT8 stencil) = 0;
    // A null box updates the whole subresource. It does not work on DYNAMIC or IMMUTABLE
    // resources; the former are filled through Map.
    virtual void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                   const void* data, UINT rowPitch, UINT depthPitch) = 0;
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x,
                                       UINT y, UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                       const D3D11_BOX* box) = 0;
    // Both resources must have the same type and dimensions, with compatible formats; for only a
    // part, use CopySubresourceRegion.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                    ID3D11Resource* source, UINT sourceSubresource, DXGI_FORMAT format) = 0;
    virtual void Draw(UINT vertexCount, UINT firstVertex) = 0;
    // baseVertex is added to every index before the vertex is fetched and may be negative: index 5
    // with base -2 reads vertex 3.
    virtual void DrawIndexed(UINT indexCount, UINT firstIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(UINT verticesPerInstance, UINT instanceCount, UINT firstVertex,
                               UINT firstInstance) = 0;
    virtual void DrawIndexedInstanced(UINT indicesPerInstance, UINT instanceCount, UINT firstIndex,
                                      int32_t baseVertex, UINT firstInstance) = 0;
    virtual void Dispatch(UINT x, UINT y, UINT z) = 0;
    // Event and timestamp queries have no beginning and take End alone; occlusion and disjoint
    // queries need the pair.
    virtual void Begin(ID3D11Asynchronous* query) = 0;
    virtual void End(ID3D11Asynchronous* query) = 0;
    // S_OK with the data, S_FALSE while it is not ready.
    virtual HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) = 0;
    virtual void SetPredication(ID3D11Predicate* predicate, BOOL value) = 0;
    virtual void ClearState() = 0;
    virtual void Flush() = 0;
};

// Creates objects but draws nothing; that is the context's part. Unless made single-threaded, it
// may be called from several threads. Each object it hands out carries a reference that the caller
// owns.
class ID3D11Device : public IUnknown
{
public:
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) = 0;
    virtual HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture1D** texture) = 0;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture2D** texture) = 0;
    virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture3D** texture) = 0;
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT CreateUnorderedAccessView(ID3D11Resource* resource,
                                              const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                              ID3D11UnorderedAccessView** view) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                           const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                           const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // The elements are checked against the input signature in the vertex shader's bytecode, so the
    // layout fits only shaders with a matching signature.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                      const void* bytecode, SIZE_T bytecodeLength,
                                      ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                      ID3D11PixelShader** shader) = 0;
    virtual HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                        ID3D11ComputeShader** shader) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                            ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                          ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) = 0;
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    virtual HRESULT CreatePredicate(const D3D11_QUERY_DESC* desc, ID3D11Predicate** predicate) = 0;
    // Sets levels to 0 when the format does not support that sample count; otherwise valid
    // qualities run from 0 to levels - 1.
    virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    // Adds a reference on every call, so each one needs its own Release.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

enum D3D11_MESSAGE_ID : uint32_t
{
    D3D11_MESSAGE_ID_DEVICE_VSSETSHADERRESOURCES_HAZARD = 3,
    D3D11_MESSAGE_ID_DEVICE_PSSETSHADERRESOURCES_HAZARD = 7,
    D3D11_MESSAGE_ID_DEVICE_OMSETRENDERTARGETS_HAZARD = 9,
    D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET = 3146081,
};

// Each count is the length of the array beside it; a count of 0 leaves that criterion out.
struct D3D11_INFO_QUEUE_FILTER_DESC
{
    UINT NumCategories;
    const uint32_t* pCategoryList;
    UINT NumSeverities;
    const uint32_t* pSeverityList;
    UINT NumIDs;
    D3D11_MESSAGE_ID* pIDList;
};

struct D3D11_INFO_QUEUE_FILTER
{
    D3D11_INFO_QUEUE_FILTER_DESC AllowList;
    D3D11_INFO_QUEUE_FILTER_DESC DenyList;
};

class ID3D11InfoQueue : public IUnknown
{
public:
    virtual HRESULT AddStorageFilterEntries(D3D11_INFO_QUEUE_FILTER* filter) = 0;
};

// Bits that can be joined, but OR yields an integer in C++, so the result needs a cast back to
// this type.
enum D3D11_RLDO_FLAGS : uint32_t
{
    D3D11_RLDO_SUMMARY = 1,
    D3D11_RLDO_DETAIL = 2,
};

class ID3D11Debug : public IUnknown
{
public:
    // Writes every live object of the device to the debugger output.
    virtual HRESULT ReportLiveDeviceObjects(D3D11_RLDO_FLAGS flags) = 0;
};

// The identifiers are what QueryInterface compares, so each must stay exactly as it is; one
// changed digit makes the request fail.
constexpr IID IID_ID3D11Device = {
    0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}};
constexpr IID IID_ID3D11Resource = {
    0xdc8e63f3, 0xd12b, 0x4952, {0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d}};
constexpr IID IID_ID3D11Texture2D = {
    0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};
constexpr IID IID_ID3D11InfoQueue = {
    0x6543dbb6, 0x1b48, 0x42f5, {0xab, 0x82, 0xe9, 0x7e, 0xc7, 0x43, 0x26, 0xf6}};
constexpr IID IID_ID3D11Debug = {
    0x79cf2233, 0x7536, 0x4948, {0x9d, 0x36, 0x1e, 0x46, 0x92, 0xdc, 0x57, 0x60}};

// Tries featureLevels in array order and reports the first one supported, so the list must run
// from highest to lowest. A null list uses the runtime's default, which leaves out 11_1. The
// caller must release the returned device and context.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext);
