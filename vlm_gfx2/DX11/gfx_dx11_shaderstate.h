// CGfxDX11ShaderState: the linked stage shaders an effect draws with on Direct3D 11, the input
// layout of its vertex stage, and per stage and binding kind which engine slot each register serves.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"
#include "vlm_gfx2/gfx_interfaces.h"

struct SGfxCreateShaderStateProperties;

// Register base + i serves the binding table's entry slots[i].
struct SGfxDX11SlotList
{
    CVlmArray<int32_t> slots;
    uint32_t baseRegister = 0;
};

// The five binding kinds of one stage.
struct SGfxDX11StageSlots
{
    SGfxDX11SlotList constantBuffers;
    SGfxDX11SlotList textures;
    SGfxDX11SlotList samplers;
    // After the textures: their base is the stage's texture count.
    SGfxDX11SlotList bufferTextures;
    SGfxDX11SlotList rwBufferTextures;
};

class CGfxDX11ShaderState : public CGfxShaderState
{
public:
    ~CGfxDX11ShaderState() override;

    // Builds and compiles every stage the properties name a main code for, and the vertex stage's
    // input layout; true when every named stage was built and compiled. A layout Direct3D refuses
    // is reported and leaves the state without one.
    bool Create(const SGfxCreateShaderStateProperties& properties);

    CGfxDX11Shader* GetShader(int stage) const { return m_shaders[stage].Get(); }
    ID3D11InputLayout* GetInputLayout() const { return m_inputLayout; }

    CVlmPtr<CGfxDX11Shader> m_shaders[3];
    SGfxDX11StageSlots m_stages[3];
    ID3D11InputLayout* m_inputLayout = nullptr;
};

// The input layout of the properties' vertex elements against the vertex stage's compiled code;
// false, reported, when Direct3D refuses it.
bool CreateDX11InputLayout(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties,
                           const void* code, uint32_t size);
