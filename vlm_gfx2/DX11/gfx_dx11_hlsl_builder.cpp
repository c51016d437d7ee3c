/*
 * Writes the HLSL text of one shader stage and hands out its registers. BuildHLSLSource emits
 * defines, preamble, resource declarations, structs and code, then the entry function through
 * AppendHLSLMain. Each resource declared with a register appends its engine index to a slot list,
 * so an entry's position gives the register and its value the engine slot. Samplers must be
 * written before textures and textures before buffer textures, because the later step uses what
 * the earlier one recorded. The preamble cache is shared by all builds.
 */
#include "vlm_gfx2/DX11/gfx_dx11_hlsl_builder.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_shaderbuilder.h"

namespace
{

CGfxShaderPreamble s_preamble(kHLSLPreambleFile, EGfxPreambleOnMissingCommon::KEEP_LANGUAGE_FILE);

const char* GetVendorDefine(uint32_t vendor)
{
    switch (vendor)
    {
    case GFX_VENDOR_NVIDIA:
        return "#define VENDOR_NVIDIA\n";
    case GFX_VENDOR_AMD:
        return "#define VENDOR_AMD\n";
    case GFX_VENDOR_INTEL:
        return "#define VENDOR_INTEL\n";
    case GFX_VENDOR_MICROSOFT:
        return "#define VENDOR_MICROSOFT\n";
    default:
        return "#define VENDOR_UNKNOWN\n";
    }
}

const char* GetTextureTypeWord(uint32_t textureType)
{
    switch (textureType)
    {
    case GFX_TEXTURE_2D:
        return "2D";
    case GFX_TEXTURE_2D_ARRAY:
        return "2DArray";
    case GFX_TEXTURE_3D:
        return "3D";
    case GFX_TEXTURE_CUBE:
        return "Cube";
    default:
        return "";
    }
}

// The count before an entry is added is the offset of the next register, so callers read it first
// and add the entry afterwards.
int32_t ListSize(const SGfxDX11SlotList& list)
{
    return static_cast<int32_t>(list.slots.GetSize());
}

// Samplers with equal descriptions share one s register within a build.
using TDistinctSamplers = CVlmArray<SGfxSamplerProperties>;

int FindSampler(const TDistinctSamplers& samplers, const SGfxSamplerProperties& sampler)
{
    for (int i = 0; i < samplers.GetSize(); ++i)
        if (samplers[i] == sampler)
            return i;
    return -1;
}

// Numbering continues across scopes because the list is kept between calls. A buffer with a
// negative index is skipped without using up a register: indices 4, -1, 7 give b0 and b1, with
// slots 4 and 7.
void AppendConstantBuffers(CString& out, SGfxDX11SlotList& list, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderConstantBuffer& buffer : lists.constantBuffers)
    {
        if (buffer.index < 0)
            continue;
        const int n = ListSize(list);
        AppendShaderFormat(out, "cbuffer dx11_cb%d : register(b%d)\n{\n", n, n);
        for (const SGfxShaderStructMember& member : buffer.members)
        {
            // A cbuffer cannot hold preprocessor lines.
            if (!member.preprocessorLine.empty())
                continue;
            AppendShaderFormat(out, "\t%s %s", member.type.c_str(), member.name.c_str());
            if (!member.arraySize.empty())
                AppendShaderFormat(out, "[%s]", member.arraySize.c_str());
            out += ";\n";
        }
        out += "}\n";
        list.slots.Add(buffer.index);
    }
}

void AppendSamplers(CString& out, SGfxDX11SlotList& list, TDistinctSamplers& distinct,
                    const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderTextureSampler& sampler : lists.textureSamplers)
    {
        if (sampler.index < 0 || FindSampler(distinct, sampler.sampler) >= 0)
            continue;
        // The register number comes from distinct while the engine index goes to the slot list.
        // Both grow together, so the list must start empty for slots[k] to belong to register k.
        const int k = distinct.GetSize();
        AppendShaderFormat(
            out, "%s _sampler_%d_ : register(s%d);\n",
            sampler.sampler.kind == GFX_SAMPLER_COMPARE ? "SamplerComparisonState" : "SamplerState", k, k);
        distinct.Add(sampler.sampler);
        list.slots.Add(sampler.index);
    }
}

// If the first texture is a 2D one named Diffuse with sampler 0, the output is "Texture2D
// Diffuse_Texture : register(t0);" followed by "static VlmTextureSampler2D Diffuse = {
// Diffuse_Texture, _sampler_0_ };". Shader code can then use the plain name.
void AppendTextures(CString& out, SGfxDX11SlotList& list, const TDistinctSamplers& distinct,
                    const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderTextureSampler& sampler : lists.textureSamplers)
    {
        if (sampler.index < 0)
            continue;
        const int k = FindSampler(distinct, sampler.sampler);
        // Guards the order of the passes: AppendSamplers must have gone over the same scopes
        // first. On a miss the texture is left out and the build goes on.
        if (k < 0)
        {
            VLM_LOG_ERROR("Failed finding matching sampler for '%s'", sampler.name.c_str());
            continue;
        }
        const char* name = sampler.name.c_str();
        CString declared = GetTextureTypeWord(sampler.textureType);
        CString suffix = declared;
        CString arguments = sampler.name + "_Texture";
        // HLSL reads multisampled textures without a sampler, so the wrapper is given the texture
        // alone.
        if (sampler.multisampled)
        {
            declared += "MS<float4>";
            suffix += "MS";
        }
        else
            AppendShaderFormat(arguments, ", _sampler_%d_", k);
        AppendShaderFormat(out, "Texture%s %s_Texture : register(t%d);\n", declared.c_str(), name,
                           ListSize(list));
        AppendShaderFormat(out, "static VlmTextureSampler%s%s %s = { %s };\n", suffix.c_str(),
                           sampler.sampler.kind == GFX_SAMPLER_COMPARE ? "Cmp" : "", name, arguments.c_str());
        list.slots.Add(sampler.index);
    }
}

// Buffer textures (t registers after the textures) and rw buffer textures (u registers) alike.
template <typename TGetNames>
void AppendBuffers(CString& out, SGfxDX11SlotList& list, const CVlmArray<SGfxShaderBufferTexture>& buffers,
                   const char* typePrefix, char registerClass, TGetNames getNames)
{
    for (const SGfxShaderBufferTexture& buffer : buffers)
    {
        CString base;
        CString suffix;
        // A rejected element type is logged where it is looked up, and left out.
        if (buffer.index < 0 || !getNames(buffer, base, suffix))
            continue;
        // With three textures baseRegister is 3, so the first buffer texture takes t3 and the next
        // t4, while their positions in the list are 0 and 1.
        AppendShaderFormat(out, "%s%s%s %s : register(%c%d);\n", typePrefix, base.c_str(), suffix.c_str(),
                           buffer.name.c_str(), registerClass, int(list.baseRegister) + ListSize(list));
        list.slots.Add(buffer.index);
    }
}

void AppendStructs(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderVertexStruct& vertexStruct : lists.vertexStructs)
    {
        out += "struct ";
        out += vertexStruct.name;
        out += "\n{\n";
        // Structs, unlike cbuffers, keep their preprocessor lines; the plain member form is
        // written only when AppendShaderPreprocessorLine returns false.
        for (const SGfxShaderStructMember& member : vertexStruct.members)
            if (!AppendShaderPreprocessorLine(out, member))
                AppendShaderFormat(out, "\t%s %s : %s;\n", member.type.c_str(), member.name.c_str(),
                                   member.semantic.c_str());
        out += "};\n";
    }
}

} // namespace

bool AppendHLSLPreamble(CString& out)
{
    return s_preamble.Append(out);
}

void ResetHLSLPreambleCache()
{
    s_preamble.Reset();
}

// Fails before touching out when no signature is found. A compute main with thread counts 8, 8, 1
// gets "[numthreads(8, 8, 1)]" on the line ahead of the function, where HLSL expects the
// attribute.
bool AppendHLSLMain(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                    const SGfxShaderMainCode& mainCode)
{
    const bool compute = stage == GFX_SHADER_STAGE_COMPUTE;
    SGfxShaderMainSignature signature;
    if (!FindShaderMainSignature(declarations, mainCode, stage, compute, signature))
        return false;
    const bool color = signature.color;

    CString header;
    if (compute)
        AppendShaderFormat(header, "[numthreads(%d, %d, %d)]\n", int(mainCode.threadCounts[0]),
                           int(mainCode.threadCounts[1]), int(mainCode.threadCounts[2]));
    // A color signature returns float4 and needs a semantic on the function itself; otherwise the
    // main code's output type is returned and no semantic is added here.
    AppendShaderFormat(header, "%s main( %s Input )%s", color ? "float4" : mainCode.output.c_str(),
                       mainCode.input.c_str(), color ? " : VLM_COLOR" : "");
    // Assembled apart from out, so a main code whose placeholder cannot be replaced adds nothing
    // to it.
    CString code;
    AppendDedentedCode(code, mainCode.code);
    if (!ReplaceShaderMainPlaceholder(code, header, mainCode.name.c_str()))
        return false;
    out += code;
    return true;
}

// stage indexes kShaderStageDefines and declarations without a check, so it must be a valid stage.
// The slot lists should come in empty, because register numbers are taken from their sizes.
bool BuildHLSLSource(CString& out, SGfxDX11StageSlots& slots, const SGfxCaps& caps, int stage,
                     const SGfxShaderDeclarations* declarations, const char* mainCodeName,
                     const CVlmArray<CString>& defines)
{
    out.clear();
    out.reserve(kShaderSourceReserve);
    const SGfxShaderMainCode* mainCode = FindMainCode(declarations, mainCodeName, stage);
    if (!mainCode)
    {
        VLM_LOG_ERROR("Could not find main code '%s'", mainCodeName);
        return false;
    }
    const auto forEachScope = [&](const auto& visit)
    { ForEachShaderScope(declarations, stage, *mainCode, visit); };

    AppendShaderSection(out, "Defines");
    out += kShaderStageDefines[stage];
    AppendShaderDefines(out, defines);
    out += GetVendorDefine(caps.vendor);

    AppendShaderSection(out, "HLSL Macros");
    // A failed preamble does not stop the build at once: the section headings and the shader code
    // are still written, the declarations and the entry function are skipped, and the result is
    // false.
    const bool ok = AppendHLSLPreamble(out);

    AppendShaderSection(out, "Constant Buffers");
    if (ok)
        forEachScope([&](const SGfxShaderDeclarationLists& l)
                     { AppendConstantBuffers(out, slots.constantBuffers, l); });

    // Lives across two passes: AppendSamplers fills it for the visited scopes before
    // AppendTextures looks registers up in it.
    TDistinctSamplers distinct;
    AppendShaderSection(out, "Samplers");
    if (ok)
        forEachScope([&](const SGfxShaderDeclarationLists& l)
                     { AppendSamplers(out, slots.samplers, distinct, l); });

    AppendShaderSection(out, "Textures");
    if (ok)
        forEachScope([&](const SGfxShaderDeclarationLists& l)
                     { AppendTextures(out, slots.textures, distinct, l); });

    AppendShaderSection(out, "Buffer Textures");
    if (ok)
    {
        // Textures and buffer textures share the t registers, so this count must be taken after
        // the last texture is written.
        slots.bufferTextures.baseRegister = static_cast<uint32_t>(ListSize(slots.textures));
        forEachScope(
            [&](const SGfxShaderDeclarationLists& l) {
                AppendBuffers(out, slots.bufferTextures, l.bufferTextures, "VlmBuffer", 't',
                              GetBufferTypeNames);
            });
    }

    AppendShaderSection(out, "RW Buffer Textures");
    if (ok)
        forEachScope(
            [&](const SGfxShaderDeclarationLists& l)
            {
                AppendBuffers(out, slots.rwBufferTextures, l.rwBufferTextures, "VlmRWBuffer", 'u',
                              GetRWBufferTypeNames);
            });

    AppendShaderSection(out, "Vertex Structs");
    if (ok)
        forEachScope([&](const SGfxShaderDeclarationLists& l) { AppendStructs(out, l); });

    AppendShaderSection(out, "Shader Code");
    AppendDedentedCode(out, declarations[kGfxShaderSharedDeclarations].code);
    out += '\n';
    // The stage's own level sits at stage + 1. Its code comes after the shared code because HLSL
    // needs a name declared before it is used.
    AppendDedentedCode(out, declarations[stage + 1].code);

    AppendShaderSection(out, "Main Code");
    return ok && AppendHLSLMain(out, stage, declarations, *mainCode);
}
