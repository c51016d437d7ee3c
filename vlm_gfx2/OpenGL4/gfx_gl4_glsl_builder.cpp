#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"

#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_spin_lock.h"
#include "vlm_gfx2/gfx_shaderbuilder.h"

#include <GL/glew.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace
{

constexpr const char* kVertexIdSemantic = "VLM_VertexID";
constexpr const char* kPositionSemantic = "VLM_POSITION";

TSpinLockWord s_preambleLock{0};
CString s_preamble;

// Appends printf-style text.
void AppendFormat(CString& out, const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length > 0)
        out.append(buffer, size_t(std::min<int>(length, int(sizeof(buffer)) - 1)));
}

bool IsPlain(const SGfxShaderStructMember& member)
{
    return member.preprocessorLine.empty();
}

// Whether the member stands for a preprocessor line, which is then written.
bool AppendPreprocessorLine(CString& out, const SGfxShaderStructMember& member)
{
    if (IsPlain(member))
        return false;
    out += member.preprocessorLine;
    out += '\n';
    return true;
}

// The three scopes every declaration kind is written from: file level, the stage, the main code.
template <typename TVisit>
void ForEachScope(const SGfxShaderDeclarations* declarations, int stage, const SGfxShaderMainCode& mainCode,
                  const TVisit& visit)
{
    visit(static_cast<const SGfxShaderDeclarationLists&>(declarations[kGfxShaderSharedDeclarations]));
    visit(static_cast<const SGfxShaderDeclarationLists&>(declarations[stage + 1]));
    visit(mainCode.declarations);
}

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

void AppendStructs(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderVertexStruct& vertexStruct : lists.vertexStructs)
    {
        out += "struct ";
        out += vertexStruct.name;
        out += "\n{\n";
        for (const SGfxShaderStructMember& member : vertexStruct.members)
            if (!AppendPreprocessorLine(out, member))
                AppendFormat(out, "\t%s %s;\n", member.type.c_str(), member.name.c_str());
        out += "}; \n\n";
    }
}

void AppendConstantBuffers(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderConstantBuffer& buffer : lists.constantBuffers)
    {
        if (buffer.index < 0)
            continue;
        out += '\n';
        AppendFormat(out, "layout (std140) uniform ConstantBuffer%d \n", int(buffer.index));
        out += "{\n";
        for (const SGfxShaderStructMember& member : buffer.members)
        {
            if (AppendPreprocessorLine(out, member))
                continue;
            AppendFormat(out, "\t%s %s", member.type.c_str(), member.name.c_str());
            if (!member.arraySize.empty())
                AppendFormat(out, "[%s]", member.arraySize.c_str());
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
        if (sampler.multisampled)
            type += "MS";
        if (sampler.sampler.kind == GFX_SAMPLER_COMPARE)
            type += "Cmp";
        AppendFormat(out, "uniform %s %s;\n", type.c_str(), sampler.name.c_str());
    }
}

bool AppendBufferTextures(CString& out, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderBufferTexture& buffer : lists.bufferTextures)
    {
        CString base;
        CString suffix;
        if (!GetBufferTypeNames(buffer, base, suffix))
            return false;
        AppendFormat(out, "uniform VlmBuffer%s%s %s;\n", base.c_str(), suffix.c_str(), buffer.name.c_str());
    }
    return true;
}

} // namespace

CString MakeGLSLVariableName(const char* prefix, const CString& semantic)
{
    CString name = prefix;
    name += '_';
    name += semantic;
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool IsIntegerShaderType(const CString& type)
{
    return type.compare(0, 3, "int") == 0 || type.compare(0, 4, "uint") == 0;
}

void AppendGLSLHeader(CString& out)
{
    out += "#version 410\n";
    out += "#define VLM_OPENGL\n";
    out += "#define VLM_OPENGL_4_1\n";
    if (!glClipControl)
        out += "#define VLM_USE_CLIPCONTROL_WORKAROUND\n";
}

bool AppendGLSLPreamble(CString& out)
{
    CScopedSpinLock lock(s_preambleLock);
    if (s_preamble.empty())
    {
        CString preamble;
        const bool read = AppendShaderHeaderFile(kGLSLPreambleFile, preamble);
        if (!read || !AppendShaderHeaderFile(kShaderCommonPreamble, preamble))
            return false;
        s_preamble = preamble;
    }
    out += s_preamble;
    return true;
}

void ResetGLSLPreambleCache()
{
    CScopedSpinLock lock(s_preambleLock);
    s_preamble.clear();
}

bool AppendGLSLMain(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                    const SGfxShaderMainCode& mainCode)
{
    const char* name = mainCode.name.c_str();
    const SGfxShaderVertexStruct* input =
        FindVertexStruct(declarations, &mainCode, mainCode.input.c_str(), stage);
    if (!input)
    {
        VLM_LOG_ERROR("Could not find input structure '%s' for '%s'", mainCode.input.c_str(), name);
        return false;
    }
    const bool color = ShaderNamesEqual(mainCode.output.c_str(), kShaderColorOutput);
    const bool none = ShaderNamesEqual(mainCode.output.c_str(), kShaderVoidOutput);
    const SGfxShaderVertexStruct* output = nullptr;
    if (!color && !none)
    {
        output = FindVertexStruct(declarations, &mainCode, mainCode.output.c_str(), stage);
        if (!output)
        {
            VLM_LOG_ERROR("Could not find output structure '%s' for '%s'", mainCode.output.c_str(), name);
            return false;
        }
    }

    const CString returnType = color ? CString("float4") : mainCode.output;
    CString header;
    AppendFormat(header, "%s glsl_main( %s Input )", returnType.c_str(), mainCode.input.c_str());
    CString code = mainCode.code;
    const size_t at = code.find(kShaderMainPlaceholder);
    if (at == CString::npos)
    {
        VLM_LOG_ERROR("Could not find '%s' for '%s'", kShaderMainPlaceholder, name);
        return false;
    }
    code.replace(at, CString(kShaderMainPlaceholder).size(), header);
    AppendDedentedCode(out, code);

    const bool vertex = stage == 0;
    const bool pixel = stage == 1;
    const char* inputPrefix = vertex ? "in" : "var";
    const char* outputPrefix = pixel ? "out" : "var";

    AppendShaderSection(out, "Input Variables / Vertex Attributes");
    int location = 0;
    for (const SGfxShaderStructMember& member : input->members)
    {
        if (AppendPreprocessorLine(out, member) ||
            ShaderNamesEqual(member.semantic.c_str(), kVertexIdSemantic))
            continue;
        if (!vertex)
            AppendFormat(out, "layout(location = %d) ", location++);
        // Vertex attributes are not interpolated, and GLSL refuses "flat" on them.
        if (!vertex && IsIntegerShaderType(member.type))
            out += "flat ";
        AppendFormat(out, "in %s %s; \n", member.type.c_str(),
                     MakeGLSLVariableName(inputPrefix, member.semantic).c_str());
    }

    AppendShaderSection(out, "Output Variables");
    if (pixel && color)
        out += "layout(location = 0) out vec4 PSOutput0; \n";
    else if (output)
    {
        location = 0;
        for (const SGfxShaderStructMember& member : output->members)
        {
            if (AppendPreprocessorLine(out, member))
                continue;
            AppendFormat(out, "layout(location = %d) %s %s %s; \n", location++,
                         IsIntegerShaderType(member.type) ? "flat out" : "out", member.type.c_str(),
                         MakeGLSLVariableName(outputPrefix, member.semantic).c_str());
        }
    }

    AppendShaderSection(out, "main");
    out += "void main() \n";
    out += "{ \n";
    AppendFormat(out, "\t%s Input; \n", mainCode.input.c_str());
    for (const SGfxShaderStructMember& member : input->members)
    {
        if (AppendPreprocessorLine(out, member))
            continue;
        if (ShaderNamesEqual(member.semantic.c_str(), kVertexIdSemantic))
            AppendFormat(out, "\tInput.%s = gl_VertexID; \n", member.name.c_str());
        else if (pixel && ShaderNamesEqual(member.semantic.c_str(), kPositionSemantic))
            AppendFormat(out, "\tInput.%s = gl_FragCoord; \n", member.name.c_str());
        else
            AppendFormat(out, "\tInput.%s = %s; \n", member.name.c_str(),
                         MakeGLSLVariableName(inputPrefix, member.semantic).c_str());
    }
    out += '\n';
    if (none)
        out += "\tglsl_main( Input ); \n";
    else
        AppendFormat(out, "\t%s Output = glsl_main( Input ); \n", returnType.c_str());
    if (pixel && color)
        out += "\tPSOutput0 = Output; \n";
    else if (output)
    {
        for (const SGfxShaderStructMember& member : output->members)
        {
            if (AppendPreprocessorLine(out, member))
                continue;
            if (ShaderNamesEqual(member.semantic.c_str(), kPositionSemantic))
            {
                AppendFormat(out,
                             "\tOutput.%s.y *= -1.0; // Flip clipspace since OpenGL is \"upside down\"\n",
                             member.name.c_str());
                AppendFormat(out, "\tgl_Position = Output.%s; \n", member.name.c_str());
            }
            AppendFormat(out, "\t%s = Output.%s; \n",
                         MakeGLSLVariableName(outputPrefix, member.semantic).c_str(), member.name.c_str());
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
    bool ok = AppendGLSLPreamble(out);

    AppendShaderSection(out, "Vertex Structs");
    if (ok)
        ForEachScope(declarations, stage, *mainCode,
                     [&](const SGfxShaderDeclarationLists& l) { AppendStructs(out, l); });

    AppendShaderSection(out, "Constant Buffers / Uniforms");
    if (ok)
        ForEachScope(declarations, stage, *mainCode,
                     [&](const SGfxShaderDeclarationLists& l) { AppendConstantBuffers(out, l); });

    AppendShaderSection(out, "Textures");
    if (ok)
        ForEachScope(declarations, stage, *mainCode,
                     [&](const SGfxShaderDeclarationLists& l) { AppendSamplers(out, l); });

    AppendShaderSection(out, "Buffer Textures");
    if (ok)
        ForEachScope(declarations, stage, *mainCode,
                     [&](const SGfxShaderDeclarationLists& l) { ok = ok && AppendBufferTextures(out, l); });

    AppendShaderSection(out, "Shader Code");
    AppendDedentedCode(out, declarations[kGfxShaderSharedDeclarations].code);
    out += '\n';
    AppendDedentedCode(out, declarations[stage + 1].code);

    AppendShaderSection(out, "Main Code");
    if (ok)
        ok = AppendGLSLMain(out, stage, declarations, *mainCode);
    return ok;
}
