// Small helpers every Direct3D 11 source of the back end shares.
#pragma once

#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"

// The device of the one Direct3D 11 master, or null while there is none.
inline ID3D11Device* GetDX11Device()
{
    CGfxDX11MasterContext* master = CGfxDX11MasterContext::Get();
    return master ? master->GetDevice() : nullptr;
}

template <typename T>
void ReleaseDX11(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
