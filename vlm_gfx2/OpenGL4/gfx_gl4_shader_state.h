// CGfxGL4ShaderState: one linked GL program with its stage shaders, and the records the render
// context binds by: the engine slot of each uniform-block binding point, the slot and texture unit
// of each sampler and buffer texture, and the vertex attributes of the effect's input layout.
#pragma once

#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/gfx_shadercache.h"

#include <GL/glew.h>

#include <cstdint>

struct SGfxCreateShaderStateProperties;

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

    // True when every named stage was built, compiled and attached and the program linked.
    bool Create(const SGfxCreateShaderStateProperties& properties);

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
};
