#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"

CGfxGL4ShaderState::~CGfxGL4ShaderState()
{
    if (m_vertexArray)
        glDeleteVertexArrays(1, &m_vertexArray);
    if (m_program)
        glDeleteProgram(m_program);
}
