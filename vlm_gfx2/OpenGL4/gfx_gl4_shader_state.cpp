/*
 * Turns shader creation properties into a GL program and into the tables that map the front end's
 * slots to attribute locations, texture units and uniform block bindings. The work is split in
 * time: Prepare generates the GLSL and asks the program cache, Compile builds the stages of a
 * program the cache did not know, and Link, at first use, loads the cached binary or compiles and
 * links, then fills the tables. Prepare (for a known program) and Compile both leave a copy of the
 * properties in m_pendingLink, which Link consumes exactly once. The binding helpers read
 * locations from a linked program, and those that set uniforms also need it to be the current one.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_program_cache.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_shaderfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace
{

// Indexed by the semantic value of an input layout element, so the order must match those values.
const char* const kSemanticNames[] = {"POSITION", "COLOR", "TEXCOORD", "NORMAL"};

// True for formats whose integers are read as fractions, 0 to 1 or -1 to 1. The tests are ranges,
// so they depend on the order of the format enumerators; the 16-bit range takes in both UNORM and
// SNORM.
bool IsNormalizedFormat(uint32_t format)
{
    return (format >= GFX_FORMAT_R8_UNORM && format <= GFX_FORMAT_R8G8B8A8_UNORM) ||
           (format >= GFX_FORMAT_R8_SNORM && format <= GFX_FORMAT_R8G8B8A8_SNORM) ||
           format == GFX_FORMAT_B8G8R8A8_UNORM ||
           (format >= GFX_FORMAT_R16_UNORM && format <= GFX_FORMAT_R16G16B16A16_SNORM);
}

// True for formats the shader reads as whole numbers. Each range runs from the first UINT to the
// last SINT of one channel width, so it holds only while those enumerators stay adjacent.
bool IsIntegerFormat(uint32_t format)
{
    return (format >= GFX_FORMAT_R8_UINT && format <= GFX_FORMAT_R8G8B8A8_SINT) ||
           (format >= GFX_FORMAT_R16_UINT && format <= GFX_FORMAT_R16G16B16A16_SINT) ||
           (format >= GFX_FORMAT_R32_UINT && format <= GFX_FORMAT_R32G32B32A32_SINT);
}

void UpperCase(char* text)
{
    // The cast matters: toupper is undefined for negative values, which a plain char can hold.
    for (; *text; ++text)
        *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

// Looks an element up by its upper-cased name and index: TEXCOORD with index 1 is sought as
// IN_TEXCOORD1. Index 0 may also be written without its number, so POSITION 0 tries IN_POSITION0
// and then IN_POSITION. Returns -1 when the program has no such active attribute.
GLint FindAttribute(GLuint program, const SGfxInputLayoutElement& element)
{
    const char* semantic =
        element.semantic < std::size(kSemanticNames) ? kSemanticNames[element.semantic] : "";
    char name[64];
    std::snprintf(name, sizeof(name), "in_%s%u", semantic, element.semanticIndex);
    UpperCase(name);
    GLint location = glGetAttribLocation(program, name);
    if (location < 0 && element.semanticIndex == 0)
    {
        std::snprintf(name, sizeof(name), "in_%s", semantic);
        UpperCase(name);
        location = glGetAttribLocation(program, name);
    }
    return location;
}

} // namespace

// Either name may still be 0, as the program is for a state the cache knew that was never linked.
// With a non-zero name, the GL context must be current here.
CGfxGL4ShaderState::~CGfxGL4ShaderState()
{
    if (m_vertexArray)
        glDeleteVertexArrays(1, &m_vertexArray);
    if (m_program)
        glDeleteProgram(m_program);
}

// The GLSL text of every stage the properties name a main code for (the others stay empty).
static bool BuildGL4StageSources(const SGfxCreateShaderStateProperties& properties,
                                 CString (&sources)[kGfxShaderStageCount])
{
    // A failing stage does not end the loop, so one call logs the faults of all stages. Its text
    // is left empty, which makes CreateGL4StageShaders pass over it.
    bool ok = true;
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        const CString& mainCode = properties.mainCodes[stage];
        if (mainCode.empty())
            continue;
        // OpenGL 4.1 has no compute stage.
        if (stage == GFX_SHADER_STAGE_COMPUTE)
        {
            VLM_LOG_ERROR("Failed to create shader for %s", mainCode.c_str());
            ok = false;
            continue;
        }
        if (!BuildGLSLSource(sources[stage], stage, properties.declarations, mainCode.c_str(),
                             properties.defines))
        {
            VLM_LOG_ERROR("Failed to generate GLSL code for %s", mainCode.c_str());
            sources[stage].clear();
            ok = false;
        }
    }
    return ok;
}

// Compiles each non-empty source through the master context and attaches it to state.m_program,
// which must already exist. The shaders stay referenced in m_shaders, where LinkGL4ProgramForCache
// finds them again.
static bool CreateGL4StageShaders(CGfxGL4ShaderState& state, CGfxGL4MasterContext& master,
                                  const SGfxCreateShaderStateProperties& properties,
                                  const CString (&sources)[kGfxShaderStageCount])
{
    bool ok = true;
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        const CString& source = sources[stage];
        if (source.empty())
            continue;
        master.GetShader(state.m_shaders[stage], source.c_str(), int(source.size()), stage);
        if (!state.m_shaders[stage])
        {
            VLM_LOG_ERROR("Failed to create shader for %s", properties.mainCodes[stage].c_str());
            ok = false;
            continue;
        }
        glAttachShader(state.m_program, static_cast<CGfxGL4Shader*>(state.m_shaders[stage].Get())->GetName());
    }
    return ok;
}

static void BindGL4VertexAttributes(CGfxGL4ShaderState& state,
                                    const SGfxCreateShaderStateProperties& properties)
{
    state.m_attributes.Clear();
    for (const SGfxInputLayoutElement& element : properties.inputLayout)
    {
        const SGfxGL4FormatInfo& format = GetGL4FormatInfo(element.format);
        SGfxGL4VertexAttribute attribute;
        attribute.slot = element.inputSlot;
        // An attribute the program does not use is still added, with location -1.
        attribute.location = FindAttribute(state.m_program, element);
        attribute.byteOffset = element.byteOffset;
        attribute.components = format.components;
        attribute.type = format.type;
        // A divisor of 0 means per-vertex data to GL, so a per-instance element with step rate 0
        // is raised to 1.
        attribute.divisor = element.perInstance ? std::max<uint32_t>(1, element.instanceStepRate) : 0;
        attribute.normalized = IsNormalizedFormat(element.format);
        attribute.integer = IsIntegerFormat(element.format);
        state.m_attributes.Add(attribute);
    }
    // Brings the attributes of one input slot together; the stable sort keeps their layout order
    // within the slot.
    std::stable_sort(state.m_attributes.begin(), state.m_attributes.end(),
                     [](const SGfxGL4VertexAttribute& a, const SGfxGL4VertexAttribute& b)
                     { return a.slot < b.slot; });
}

// Gives each sampler uniform the program really uses the next texture unit. m_samplerSlots and
// m_samplerUnits run in parallel: with samplers 0, 3 and 5 declared and 3 unused, a first call
// yields slots {0, 5} and units {0, 1}. glUniform1i writes to the current program, so that must be
// state.m_program.
static void BindGL4Samplers(CGfxGL4ShaderState& state, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderTextureSampler& sampler : lists.textureSamplers)
    {
        const GLint location = glGetUniformLocation(state.m_program, sampler.name.c_str());
        if (location < 0)
            continue;
        glUniform1i(location, state.m_nextTextureUnit);
        state.m_samplerSlots.Add(sampler.index);
        state.m_samplerUnits.Add(state.m_nextTextureUnit++);
    }
}

static void BindGL4UniformBlocks(CGfxGL4ShaderState& state, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderConstantBuffer& buffer : lists.constantBuffers)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "ConstantBuffer%d", int(buffer.index));
        const GLuint block = glGetUniformBlockIndex(state.m_program, name);
        if (block == GL_INVALID_INDEX)
            continue;
        // The binding point is the position the slot is about to take in m_constantBufferSlots, so
        // the size has to be read before the Add. If buffers 0 and 2 are active and 1 is not,
        // binding 0 serves slot 0 and binding 1 serves slot 2.
        glUniformBlockBinding(state.m_program, block, GLuint(state.m_constantBufferSlots.GetSize()));
        state.m_constantBufferSlots.Add(buffer.index);
    }
}

// Draws on the same unit counter as BindGL4Samplers, so a buffer texture and a sampler never share
// a unit.
static void BindGL4BufferTextures(CGfxGL4ShaderState& state, const SGfxShaderDeclarationLists& lists)
{
    for (const SGfxShaderBufferTexture& buffer : lists.bufferTextures)
    {
        const GLint location = glGetUniformLocation(state.m_program, buffer.name.c_str());
        if (location < 0)
            continue;
        glUniform1i(location, state.m_nextTextureUnit);
        state.m_bufferTextureSlots.Add(buffer.index);
        state.m_bufferTextureUnits.Add(state.m_nextTextureUnit++);
    }
}

static void BindGL4Scope(CGfxGL4ShaderState& state, const SGfxShaderDeclarationLists& lists)
{
    BindGL4Samplers(state, lists);
    BindGL4UniformBlocks(state, lists);
    BindGL4BufferTextures(state, lists);
}

// The linked program's binary; format 0 when the driver gives none.
static SGfxGL4CachedProgram ReadGL4ProgramBinary(GLuint program)
{
    SGfxGL4CachedProgram cached;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return cached;
    cached.binary.Resize(length);
    GLenum format = 0;
    glGetProgramBinary(program, length, nullptr, &format, cached.binary.GetData());
    cached.format = format;
    return cached;
}

// What the cache keeps of a program whose stages compiled: the binary of a throwaway link of them,
// so that a later start that first draws with it loads that instead of running the GLSL compiler,
// which builds several MiB at its first compile. The state itself still links at its first use,
// where a failed link is reported; the throwaway program is deleted at once, so the linked programs
// of all the shaders a start makes do not stay.
static SGfxGL4CachedProgram LinkGL4ProgramForCache(const CGfxGL4ShaderState& state)
{
    const GLuint probe = glCreateProgram();
    for (const CVlmPtr<CGfxShader>& shader : state.m_shaders)
        if (shader)
            glAttachShader(probe, static_cast<CGfxGL4Shader*>(shader.Get())->GetName());
    // The hint takes effect at the next link, so it must come before glLinkProgram.
    glProgramParameteri(probe, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(probe);
    GLint linked = GL_FALSE;
    glGetProgramiv(probe, GL_LINK_STATUS, &linked);
    SGfxGL4CachedProgram cached;
    if (linked)
        cached = ReadGL4ProgramBinary(probe);
    // The attached shaders survive this, since the state still holds them.
    glDeleteProgram(probe);
    return cached;
}

// Fills sources for a later Compile and sets m_known when the cache has an entry for their text. A
// known program is then ready for Link without Compile. On false, sources may hold the stages that
// did succeed.
bool CGfxGL4ShaderState::Prepare(const SGfxCreateShaderStateProperties& properties,
                                 CString (&sources)[kGfxShaderStageCount])
{
    m_known = false;
    if (!CGfxGL4MasterContext::Get() || !properties.declarations)
        return false;
    if (!BuildGL4StageSources(properties, sources))
        return false;
    // A program the cache knows compiles is compiled, or loaded from its binary, at its first use.
    m_known = IsGL4ProgramCacheUsable() &&
              FindGL4CachedProgram(MakeGL4ProgramCacheText(sources, kGfxShaderStageCount), m_cached);
    if (m_known)
    {
        // Link runs later, so it gets its own copy. The declarations are reached through a
        // pointer, and what it points to must still be valid then.
        m_pendingLink = std::make_unique<SGfxCreateShaderStateProperties>(properties);
        m_linkFailed = false;
    }
    return true;
}

bool CGfxGL4ShaderState::Compile(const SGfxCreateShaderStateProperties& properties,
                                 const CString (&sources)[kGfxShaderStageCount], bool built)
{
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    if (!master || !properties.declarations)
        return false;
    m_program = glCreateProgram();
    // The stages that were built are still compiled, so that every fault is reported at once.
    if (!CreateGL4StageShaders(*this, *master, properties, sources) || !built)
        return false;
    // Tells CompileAndLink that the stages are already attached to m_program, so it does not
    // create them again.
    m_compiled = true;
    // The entry is stored even if the trial link gave no binary; LoadCachedBinary turns down such
    // an entry by its format 0, and Link then takes the compile path.
    if (IsGL4ProgramCacheUsable())
        StoreGL4CachedProgram(MakeGL4ProgramCacheText(sources, kGfxShaderStageCount),
                              LinkGL4ProgramForCache(*this));
    m_pendingLink = std::make_unique<SGfxCreateShaderStateProperties>(properties);
    m_linkFailed = false;
    return true;
}

bool CGfxGL4ShaderState::LoadCachedBinary()
{
    if (m_cached.format == 0 || m_cached.binary.IsEmpty())
        return false;
    glProgramBinary(m_program, GLenum(m_cached.format), m_cached.binary.GetData(), m_cached.binary.GetSize());
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    // A binary another driver build wrote is refused; the program is then compiled as if unknown.
    return linked == GL_TRUE;
}

// Called by Link when no cached binary could be loaded. The sources are generated again even if
// the stages are compiled, because their text is also the cache key.
bool CGfxGL4ShaderState::CompileAndLink(const SGfxCreateShaderStateProperties& properties)
{
    CString sources[kGfxShaderStageCount];
    if (!BuildGL4StageSources(properties, sources) ||
        (!m_compiled && !CreateGL4StageShaders(*this, *CGfxGL4MasterContext::Get(), properties, sources)))
        return false;
    m_compiled = true;
    const bool cacheUsable = IsGL4ProgramCacheUsable();
    if (cacheUsable)
        glProgramParameteri(m_program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        GLint length = 0;
        glGetProgramiv(m_program, GL_INFO_LOG_LENGTH, &length);
        // The extra zeroed character keeps the log terminated and log[0] readable when the driver
        // reports length 0, which then prints as "[no errors]".
        std::vector<char> log(size_t(std::max(length, 0)) + 1, '\0');
        glGetProgramInfoLog(m_program, length, nullptr, log.data());
        VLM_LOG_ERROR("Failed to link GLSL Program with the following errors: \n%s\n",
                      log[0] ? log.data() : "[no errors]");
        return false;
    }
    if (cacheUsable)
    {
        const SGfxGL4CachedProgram program = ReadGL4ProgramBinary(m_program);
        if (program.format != 0)
            StoreGL4CachedProgram(MakeGL4ProgramCacheText(sources, kGfxShaderStageCount), program);
    }
    return true;
}

// Does its work on the first call and afterwards only repeats the result. The pending properties
// are moved out before anything can fail, so a failed link is not tried again.
bool CGfxGL4ShaderState::Link()
{
    if (!m_pendingLink)
        return !m_linkFailed;
    const std::unique_ptr<SGfxCreateShaderStateProperties> pending = std::move(m_pendingLink);
    const SGfxCreateShaderStateProperties& properties = *pending;
    // A program the cache knew was made without a context: its GL object is made now.
    if (!m_program)
        m_program = glCreateProgram();
    const bool loaded = LoadCachedBinary();
    // The binary is of no use after this one attempt, so its memory is released whether or not it
    // loaded.
    m_cached = SGfxGL4CachedProgram();
    if (!loaded && !CompileAndLink(properties))
    {
        m_linkFailed = true;
        return false;
    }
    BindGL4VertexAttributes(*this, properties);

    // Makes the program current for the glUniform1i calls below and puts the previous one back on
    // return.
    CGfxGL4ScopedProgram use(m_program);
    m_constantBufferSlots.Clear();
    m_samplerSlots.Clear();
    m_samplerUnits.Clear();
    m_bufferTextureSlots.Clear();
    m_bufferTextureUnits.Clear();
    m_nextTextureUnit = 0;
    const SGfxShaderDeclarations* declarations = properties.declarations;
    // Units and binding points are handed out in this order: shared declarations, then for each
    // stage its own list, found at stage + 1, and last those of its main code. Names the program
    // does not use cost nothing, so stages without a main code can be included.
    BindGL4Scope(*this, declarations[kGfxShaderSharedDeclarations]);
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        BindGL4Scope(*this, declarations[stage + 1]);
        if (properties.mainCodes[stage].empty())
            continue;
        if (const SGfxShaderMainCode* mainCode =
                FindMainCode(declarations, properties.mainCodes[stage].c_str(), stage))
            BindGL4Scope(*this, mainCode->declarations);
    }
    return true;
}
