// The engine's formats and state words in Direct3D 11's terms.
#pragma once

#include "platform/d3d11/d3d11.h"
#include "vlm_gfx2/gfx_format.h"

// The DXGI format of the same name; DXGI_FORMAT_UNKNOWN for formats Direct3D lacks and ids outside
// 1 to 65.
DXGI_FORMAT GetDXGIFormat(EGfxFormat format);
// The TYPELESS format of the format's family; DXGI_FORMAT_UNKNOWN when it has none.
DXGI_FORMAT GetDXGITypelessFormat(EGfxFormat format);
D3D11_BLEND GetDX11BlendFactor(uint32_t factor);
D3D11_COMPARISON_FUNC GetDX11ComparisonFunc(uint32_t comparison);
D3D11_STENCIL_OP GetDX11StencilOp(uint32_t operation);

// The four formats depth-stencil targets use.
bool IsDepthFormat(EGfxFormat format);
