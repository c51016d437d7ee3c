/*
 * Writes the complete GLSL text of one shader stage from parsed declarations. BuildGLSLSource
 * clears the output string and appends the sections so that names are declared before use: header
 * and defines, preamble, structs, uniform blocks, samplers, buffer textures, shader code and last
 * the main code. AppendGLSLMain turns the named main code into an ordinary function and generates
 * a void main that fills its Input from GLSL variables and spreads the result over the outputs. If
 * the preamble or the main code fails, the build returns false and the string is left partly
 * written.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_shaderbuilder.h"

#include <GL/glew.h>

#include <cctype>

namespace
{

constexpr const char* kVertexIdSemantic = "VLM_VertexID";
constexpr const char* kPositionSemantic = "VLM_POSITION";

CGfxShaderPreamble s_preamble(kGLSLPreambleFile, EGfxPreambleOnMissingCommon::KEEP_NOTHING);

// These names are not GLSL built-in types, so text earlier in the source has to define them.
const char* GetSamplerTypeName(uint32_t textureType)
{
    switch (textureType)
    {
    case GFX_TEXTURE_2D:
        return "VlmTextureSampler2D";
    case GFX_TEXTURE_2D_ARRAY:
        return "VlmTextureSampler2DArray";
    case GFX_TEXTURE_CUBE:
        return "VlmTextureSamplerCube";
    default:
        return "";
    }
}

// Semantics are dropped here because GLSL struct members carry none; AppendGLSLMain reads them
// from the declarations instead.
void AppendStructs(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderVertexStruct& vertexStruct : lists.vertexStructs)
    {
        out += "struct ";
        out += vertexStruct.name;
        out += "\n{\n";
        for (const SGfxShaderStructMember& member : vertexStruct.members)
            if (!AppendShaderPreprocessorLine(out, member))
                AppendShaderFormat(out, "\t%s %s;\n", member.type.c_str(), member.name.c_str());
        out += "}; \n\n";
    }
}

void AppendConstantBuffers(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderConstantBuffer& buffer : lists.constantBuffers)
    {
        // Without an index there is no block name to build, so the whole buffer is left out of
        // this source.
        if (buffer.index < 0)
            continue;
        out += '\n';
        // Index 3 gives the block ConstantBuffer3. The std140 rules fix the member offsets, so
        // they do not vary between drivers. The block has no instance name, so shader code reaches
        // its members as global names.
        AppendShaderFormat(out, "layout (std140) uniform ConstantBuffer%d \n", int(buffer.index));
        out += "{\n";
        for (const SGfxShaderStructMember& member : buffer.members)
        {
            if (AppendShaderPreprocessorLine(out, member))
                continue;
            AppendShaderFormat(out, "\t%s %s", member.type.c_str(), member.name.c_str());
            if (!member.arraySize.empty())
                AppendShaderFormat(out, "[%s]", member.arraySize.c_str());
            out += ";\n";
        }
        out += "};\n\n";
    }
}

void AppendSamplers(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderTextureSampler& sampler : lists.textureSamplers)
    {
        CString type = GetSamplerTypeName(sampler.textureType);
        // A multisampled 2D texture becomes VlmTextureSampler2DMS, and a 2D texture with a compare
        // sampler becomes VlmTextureSampler2DCmp.
        if (sampler.multisampled)
            type += "MS";
        if (sampler.sampler.kind == GFX_SAMPLER_COMPARE)
            type += "Cmp";
        AppendShaderFormat(out, "uniform %s %s;\n", type.c_str(), sampler.name.c_str());
    }
}

// A buffer texture of an element type without a buffer type is left out (GetBufferTypeNames logs
// it); the rest of the shader still builds.
void AppendBufferTextures(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderBufferTexture& buffer : lists.bufferTextures)
    {
        CString base;
        CString suffix;
        if (GetBufferTypeNames(buffer, base, suffix))
            AppendShaderFormat(out, "uniform VlmBuffer%s%s %s;\n", base.c_str(), suffix.c_str(),
                               buffer.name.c_str());
    }
}

} // namespace

CString MakeGLSLVariableName(const char* prefix, const CString& semantic)
{
    CString name = prefix;
    name += '_';
    name += semantic;
    // The cast matters because toupper accepts only unsigned char values and EOF, while a plain
    // char may be negative. Upper-casing also makes Position0 and POSITION0 the same variable.
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool IsIntegerShaderType(const CString& type)
{
    // Only the prefix is tested: int4 and uint2 match, while float4 and the GLSL spelling ivec4 do
    // not.
    return type.compare(0, 3, "int") == 0 || type.compare(0, 4, "uint") == 0;
}

void AppendGLSLHeader(CString& out)
{
    // GLSL allows only comments and white space before #version, so this has to be the first text
    // of the source.
    out += "#version 410\n";
    out += "#define VLM_OPENGL\n";
    out += "#define VLM_OPENGL_4_1\n";
    // GLEW loads glClipControl as a function pointer that is null where the driver lacks it, so
    // GLEW has to be initialised before a source is built.
    if (!glClipControl)
        out += "#define VLM_USE_CLIPCONTROL_WORKAROUND\n";
}

bool AppendGLSLPreamble(CString& out)
{
    return s_preamble.Append(out);
}

void ResetGLSLPreambleCache()
{
    s_preamble.Reset();
}

// Stage 0 is the vertex stage and stage 1 the pixel stage. Both early returns come before anything
// is appended, so they leave out unchanged.
bool AppendGLSLMain(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                    const SGfxShaderMainCode& mainCode)
{
    SGfxShaderMainSignature signature;
    if (!FindShaderMainSignature(declarations, mainCode, stage, false, signature))
        return false;
    const SGfxShaderVertexStruct* input = signature.input;
    const SGfxShaderVertexStruct* output = signature.output;
    const bool color = signature.color;
    const bool none = signature.none;

    const CString returnType = color ? CString("float4") : mainCode.output;
    CString header;
    AppendShaderFormat(header, "%s glsl_main( %s Input )", returnType.c_str(), mainCode.input.c_str());
    CString code = mainCode.code;
    if (!ReplaceShaderMainPlaceholder(code, header, mainCode.name.c_str()))
        return false;
    AppendDedentedCode(out, code);

    const bool vertex = stage == 0;
    const bool pixel = stage == 1;
    // Vertex outputs and pixel inputs share the prefix "var", so TEXCOORD0 is VAR_TEXCOORD0 in
    // both stages.
    const char* inputPrefix = vertex ? "in" : "var";
    const char* outputPrefix = pixel ? "out" : "var";

    AppendShaderSection(out, "Input Variables / Vertex Attributes");
    int location = 0;
    for (const SGfxShaderStructMember& member : input->members)
    {
        if (AppendShaderPreprocessorLine(out, member) ||
            ShaderNamesEqual(member.semantic.c_str(), kVertexIdSemantic))
            continue;
        // Vertex attributes are declared without a location; only varyings are numbered, from 0
        // up.
        if (!vertex)
            AppendShaderFormat(out, "layout(location = %d) ", location++);
        // Vertex attributes are not interpolated, and GLSL refuses "flat" on them.
        if (!vertex && IsIntegerShaderType(member.type))
            out += "flat ";
        AppendShaderFormat(out, "in %s %s; \n", member.type.c_str(),
                           MakeGLSLVariableName(inputPrefix, member.semantic).c_str());
    }

    AppendShaderSection(out, "Output Variables");
    if (pixel && color)
        out += "layout(location = 0) out vec4 PSOutput0; \n";
    else if (output)
    {
        // Locations follow the member order, as in the input loop above. The vertex output struct
        // and the pixel input struct therefore have to agree in order: with VLM_POSITION first and
        // TEXCOORD0 second, both stages give them 0 and 1.
        location = 0;
        for (const SGfxShaderStructMember& member : output->members)
        {
            if (AppendShaderPreprocessorLine(out, member))
                continue;
            AppendShaderFormat(out, "layout(location = %d) %s %s %s; \n", location++,
                               IsIntegerShaderType(member.type) ? "flat out" : "out", member.type.c_str(),
                               MakeGLSLVariableName(outputPrefix, member.semantic).c_str());
        }
    }

    AppendShaderSection(out, "main");
    out += "void main() \n";
    out += "{ \n";
    AppendShaderFormat(out, "\t%s Input; \n", mainCode.input.c_str());
    for (const SGfxShaderStructMember& member : input->members)
    {
        if (AppendShaderPreprocessorLine(out, member))
            continue;
        // Two semantics are read from GLSL built-ins. The pixel position comes from gl_FragCoord,
        // but its varying is still declared above, which keeps the locations after it in step with
        // the vertex outputs.
        if (ShaderNamesEqual(member.semantic.c_str(), kVertexIdSemantic))
            AppendShaderFormat(out, "\tInput.%s = gl_VertexID; \n", member.name.c_str());
        else if (pixel && ShaderNamesEqual(member.semantic.c_str(), kPositionSemantic))
            AppendShaderFormat(out, "\tInput.%s = gl_FragCoord; \n", member.name.c_str());
        else
            AppendShaderFormat(out, "\tInput.%s = %s; \n", member.name.c_str(),
                               MakeGLSLVariableName(inputPrefix, member.semantic).c_str());
    }
    out += '\n';
    if (none)
        out += "\tglsl_main( Input ); \n";
    else
        AppendShaderFormat(out, "\t%s Output = glsl_main( Input ); \n", returnType.c_str());
    if (pixel && color)
        out += "\tPSOutput0 = Output; \n";
    else if (output)
    {
        for (const SGfxShaderStructMember& member : output->members)
        {
            if (AppendShaderPreprocessorLine(out, member))
                continue;
            if (ShaderNamesEqual(member.semantic.c_str(), kPositionSemantic))
            {
                // Output itself is changed before both assignments below, so gl_Position and the
                // varying hold the same flipped value: a y of 0.5 becomes -0.5 in each.
                AppendShaderFormat(
                    out, "\tOutput.%s.y *= -1.0; // Flip clipspace since OpenGL is \"upside down\"\n",
                    member.name.c_str());
                AppendShaderFormat(out, "\tgl_Position = Output.%s; \n", member.name.c_str());
            }
            AppendShaderFormat(out, "\t%s = Output.%s; \n",
                               MakeGLSLVariableName(outputPrefix, member.semantic).c_str(),
                               member.name.c_str());
        }
    }
    out += "} \n\n";
    return true;
}

bool BuildGLSLSource(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                     const char* mainCodeName, const CVlmArray<CString>& defines)
{
    out.clear();
    out.reserve(kShaderSourceReserve);
    const SGfxShaderMainCode* mainCode = FindMainCode(declarations, mainCodeName, stage);
    if (!mainCode)
    {
        VLM_LOG_ERROR("Could not find main code '%s'", mainCodeName);
        return false;
    }
    AppendGLSLHeader(out);
    out += kShaderStageDefines[stage];
    AppendShaderDefines(out, defines);

    AppendShaderSection(out, "GLSL4 Macros");
    // After a preamble failure the declarations and the main code are skipped. The section
    // headings and the shader code are still written, but the result stays false.
    bool ok = AppendGLSLPreamble(out);

    AppendShaderSection(out, "Vertex Structs");
    if (ok)
        ForEachShaderScope(declarations, stage, *mainCode,
                           [&](const SGfxShaderDeclarationLists& l) { AppendStructs(out, l); });

    AppendShaderSection(out, "Constant Buffers / Uniforms");
    if (ok)
        ForEachShaderScope(declarations, stage, *mainCode,
                           [&](const SGfxShaderDeclarationLists& l) { AppendConstantBuffers(out, l); });

    AppendShaderSection(out, "Textures");
    if (ok)
        ForEachShaderScope(declarations, stage, *mainCode,
                           [&](const SGfxShaderDeclarationLists& l) { AppendSamplers(out, l); });

    AppendShaderSection(out, "Buffer Textures");
    if (ok)
        ForEachShaderScope(declarations, stage, *mainCode,
                           [&](const SGfxShaderDeclarationLists& l) { AppendBufferTextures(out, l); });

    AppendShaderSection(out, "Shader Code");
    // The shared code comes first so that the stage's code can use it. The stage's own level is at
    // stage + 1, so vertex code is read from level 1 and pixel code from level 2.
    AppendDedentedCode(out, declarations[kGfxShaderSharedDeclarations].code);
    out += '\n';
    AppendDedentedCode(out, declarations[stage + 1].code);

    AppendShaderSection(out, "Main Code");
    if (ok)
        ok = AppendGLSLMain(out, stage, declarations, *mainCode);
    return ok;
}
