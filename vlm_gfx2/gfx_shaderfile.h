// CGfxShaderFile: the records of a loaded shader file (effects, named states and the declarations of
// each level), the include merge, the name look-ups, and loading through the shader-file cache.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/gfx_state_properties.h"

#include <cstdint>

// Declaration levels of a shader file: the shared one, then one per stage (stage n at n + 1).
constexpr int kGfxShaderDeclarationLevels = 4;
constexpr int kGfxShaderSharedDeclarations = 0;

// One member of a vertex struct or constant buffer; a preprocessor line stands for the whole member.
struct SGfxShaderStructMember
{
    CString preprocessorLine;
    CString type;
    CString name;
    CString semantic;
    CString arraySize;
};

struct SGfxShaderVertexStruct
{
    CString name;
    CVlmArray<SGfxShaderStructMember> members;
};

struct SGfxShaderConstantBuffer
{
    // Only when the buffer was declared by a slot name.
    CString name;
    // Left out of generated code while negative.
    int32_t index = -1;
    CVlmArray<SGfxShaderStructMember> members;
};

// The sampler a shader file's texture sampler starts from before its block is read.
SGfxSamplerProperties GetShaderFileSamplerDefaults();

struct SGfxShaderTextureSampler
{
    CString name;
    CString ref;
    // 0 to 63, or -1.
    int32_t index = -1;
    SGfxSamplerProperties sampler = GetShaderFileSamplerDefaults();
    uint32_t textureType = GFX_TEXTURE_2D;
    CString file;
    bool srgb = false;
    // No sampler object is made for a multisampled slot.
    bool multisampled = false;
};

// Buffer textures and rw buffer textures alike.
struct SGfxShaderBufferTexture
{
    CString name;
    // Element type as written ("float4"), used as such in generated code.
    CString type;
    CString ref;
    // 0 to 15, or -1.
    int32_t index = -1;
};

// The five declaration lists a main code owns as well; code that walks them takes either owner.
struct SGfxShaderDeclarationLists
{
    CVlmArray<SGfxShaderTextureSampler> textureSamplers;
    CVlmArray<SGfxShaderBufferTexture> bufferTextures;
    CVlmArray<SGfxShaderBufferTexture> rwBufferTextures;
    CVlmArray<SGfxShaderConstantBuffer> constantBuffers;
    CVlmArray<SGfxShaderVertexStruct> vertexStructs;
};

struct SGfxShaderMainCode
{
    CString name;
    CString input;
    CString output;
    CString code;
    uint32_t threadCounts[3] = {0, 0, 0};
    SGfxShaderDeclarationLists declarations;
};

struct SGfxShaderDeclarations : SGfxShaderDeclarationLists
{
    CVlmArray<SGfxShaderMainCode> mainCodes;
    // Every code block of the level, joined in file order.
    CString code;
};

struct SGfxShaderEffect
{
    CString name;
    CString vertexShader;
    CString pixelShader;
    CString computeShader;
    CVlmArray<CString> defines;
    CString blendState = "BlendState";
    CString depthStencilState = "DepthStencilState";
    CString rasterizerState = "RasterizerState";
};

struct SGfxShaderBlendState
{
    CString name;
    SGfxBlendStateProperties properties;
};

struct SGfxShaderDepthStencilState
{
    CString name;
    SGfxDepthStencilStateProperties properties;
    uint32_t stencilReference = 0;
};

struct SGfxShaderRasterizerState
{
    CString name;
    SGfxRasterizerStateProperties properties;
};

// Name comparison of every shader-file look-up: ASCII letters folded, other bytes compared as they are.
bool ShaderNamesEqual(const char* a, const char* b);

// The serial the next shader file gets; the first file of the process gets 0.
uint64_t NextShaderFileId();

class CGfxShaderFile : public CVlmResource
{
public:
    CGfxShaderFile() : m_serial(NextShaderFileId()) {}

    uint64_t GetSerial() const { return m_serial; }

    // First record of that name, ASCII case ignored; null when there is none.
    const SGfxShaderEffect* FindEffect(const char* name) const;
    const SGfxShaderBlendState* FindBlendState(const char* name) const;
    const SGfxShaderDepthStencilState* FindDepthStencilState(const char* name) const;
    const SGfxShaderRasterizerState* FindRasterizerState(const char* name) const;
    const SGfxShaderMainCode* FindMainCode(const char* name, int stage) const;
    const SGfxShaderVertexStruct* FindVertexStruct(const SGfxShaderMainCode* mainCode, const char* name,
                                                   int stage) const;

    uint64_t m_serial;
    // A root file's includes, flattened so that every file comes after those it includes; merged
    // from the last to the first. Empty for a file loaded as an include.
    CVlmArray<CString> m_includeFiles;
    SGfxShaderDeclarations m_declarations[kGfxShaderDeclarationLevels];
    CVlmArray<SGfxShaderEffect> m_effects;
    CVlmArray<SGfxShaderBlendState> m_blendStates;
    CVlmArray<SGfxShaderDepthStencilState> m_depthStencilStates;
    CVlmArray<SGfxShaderRasterizerState> m_rasterizerStates;
    // The file's own includes entries, in file order.
    CVlmArray<CString> m_includes;
};

// Puts copies of the included levels' records in front of the target's, level by level, and the
// included code in front of the target's code. Both arrays hold kGfxShaderDeclarationLevels levels.
void MergeShaderDeclarations(SGfxShaderDeclarations* target, const SGfxShaderDeclarations* included);

// The main code of that name among the shared main codes, then the stage's; null when none.
const SGfxShaderMainCode* FindMainCode(const SGfxShaderDeclarations* declarations, const char* name,
                                       int stage);

// The vertex struct of that name among the shared structs, the stage's, then the main code's own
// (mainCode may be null); null when none.
const SGfxShaderVertexStruct* FindVertexStruct(const SGfxShaderDeclarations* declarations,
                                               const SGfxShaderMainCode* mainCode, const char* name,
                                               int stage);

// The cached file for the path, read on first request; empty when the path is empty or no such
// file exists. A root file (include false) comes with its includes merged in; an include is the
// file as written. The two forms are cached apart, so neither request changes what the other sees.
void LoadShaderFile(CVlmPtr<CGfxShaderFile>& out, const CString& path, bool include);
void LoadShaderFile(CVlmPtr<CGfxShaderFile>& out, const CString& path);

// Reads the includes of a root file loaded from rootPath and merges them into it.
void ResolveShaderIncludes(CGfxShaderFile& root, const CString& rootPath);
// Appends an included file's states after the root's and merges its declarations in front.
void MergeIncludedShaderFile(CGfxShaderFile& root, const CGfxShaderFile& included);

// Folder that include names are looked up under.
constexpr const char* kShaderIncludeFolder = "gfx/FX/";
