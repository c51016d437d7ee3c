// The HLSL compiler as the stand-in offers it: D3DCompile over glslang's HLSL front end. The code
// it gives is SPIR-V that keeps the HLSL semantics and registers.
#pragma once

#include "platform/d3d11/dx_base.h"

constexpr UINT D3DCOMPILE_DEBUG = 0x1;
constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 0x4;
constexpr UINT D3DCOMPILE_PREFER_FLOW_CONTROL = 0x400;

struct D3D_SHADER_MACRO
{
    const char* Name;
    const char* Definition;
};

class ID3DInclude;

// The stage comes from the target's prefix ("vs_", "ps_", "cs_"); any other target fails with an
// error text. Errors and warnings land in errors when given.
HRESULT D3DCompile(const void* source, SIZE_T length, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entryPoint, const char* target, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);
