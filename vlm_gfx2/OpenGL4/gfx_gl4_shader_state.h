// CGfxGL4ShaderState: one linked GL program with its stage shaders, and the records the render
// context binds by: the engine slot of each uniform-block binding point, the slot and texture unit
// of each sampler and buffer texture, and the vertex attributes of the effect's input layout.
#pragma once

#include "vlm_gfx2/OpenGL4/gfx_gl4_program_cache.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/gfx_shadercache.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>

// Locations the render context tracks divisors and enables for.
constexpr int kGfxGL4MaxVertexAttributes = 32;

struct SGfxGL4VertexAttribute
{
    uint32_t slot = 0;
    // -1 when the program has no such attribute.
    GLint location = -1;
    uint32_t byteOffset = 0;
    GLint components = 4;
    GLenum type = GL_FLOAT;
    // 0 for per-vertex elements.
    uint32_t divisor = 0;
    bool normalized = false;
    bool integer = false;
};

class CGfxGL4ShaderState : public CGfxShaderState
{
public:
    CGfxGL4ShaderState() = default;
    ~CGfxGL4ShaderState() override;

    // The program is linked at its first use: a GUI loads dozens of effects and draws a frame with a
    // few, and each link costs the driver time and memory (a software renderer compiles the program
    // then). A program the cache knows compiles is compiled only then, or not at all when the cache
    // holds its linked binary, which it stores when the stages are first compiled; it needs no GL
    // call before that.
    //
    // On any thread, without a context: builds every named stage's source and asks the program
    // cache; false when a source could not be built (logged). With the program known, the state is
    // complete; otherwise (NeedsCompile) Compile follows.
    bool Prepare(const SGfxCreateShaderStateProperties& properties, CString (&sources)[kGfxShaderStageCount]);
    bool NeedsCompile() const { return !m_known; }
    // On a thread with a current context: compiles and attaches every stage Prepare built; true when
    // all were built (built is Prepare's result), compiled and attached.
    bool Compile(const SGfxCreateShaderStateProperties& properties,
                 const CString (&sources)[kGfxShaderStageCount], bool built);
    // Links a program not yet linked (from its cached binary where the driver takes it) and reads its
    // binding records; false when the link failed (logged once), and the program then draws nothing.
    bool Link();
    bool IsLinked() const { return !m_pendingLink && !m_linkFailed; }

    GLuint m_program = 0;
    CVlmPtr<CGfxShader> m_shaders[3];
    // Engine constant-buffer slot of uniform-block binding point 0, 1, ...
    CVlmArray<int32_t> m_constantBufferSlots;
    CVlmArray<int32_t> m_samplerSlots;
    CVlmArray<int32_t> m_samplerUnits;
    CVlmArray<int32_t> m_bufferTextureSlots;
    CVlmArray<int32_t> m_bufferTextureUnits;
    int32_t m_nextTextureUnit = 0;
    // Sorted by stream slot.
    CVlmArray<SGfxGL4VertexAttribute> m_attributes;

    // The render context's vertex-attribute set-up of this program.
    GLuint m_vertexArray = 0;
    // The render context's context serial the vertex array was made under.
    uint32_t m_vertexArraySerial = 0;
    int32_t m_highestEnabledLocation = -1;
    uint32_t m_startInstance = 0;
    uint32_t m_divisors[kGfxGL4MaxVertexAttributes] = {};

private:
    // What the link needs: the declarations it points to live as long as the process.
    bool LoadCachedBinary();
    bool CompileAndLink(const SGfxCreateShaderStateProperties& properties);

    std::unique_ptr<SGfxCreateShaderStateProperties> m_pendingLink;
    // What the program cache held at the creation, until the link.
    SGfxGL4CachedProgram m_cached;
    // False while the stages are not compiled and attached.
    bool m_compiled = false;
    // The program cache knew the program when it was prepared.
    bool m_known = false;
    bool m_linkFailed = false;
};
