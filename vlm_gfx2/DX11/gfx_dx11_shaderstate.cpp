#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"

#include "vlm_gfx2/DX11/gfx_dx11_common.h"

CGfxDX11ShaderState::~CGfxDX11ShaderState()
{
    ReleaseDX11(m_inputLayout);
}
