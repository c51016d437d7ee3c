/*
 * Builds the shaders and input layout an effect draws with. For each stage with a main code,
 * Create generates HLSL together with the stage's slot lists, gets the shader from the master
 * context and stores it. The vertex stage's bytecode also goes to CreateDX11InputLayout, which
 * turns the front end's vertex elements into Direct3D descriptions.
 */
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_hlsl_builder.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_master_context.h"

namespace
{

// Indexed by an element's semantic number, so the order must match the front end's numbering: 2
// gives TEXCOORD.
const char* const kSemanticNames[] = {"POSITION", "COLOR", "TEXCOORD", "NORMAL"};

} // namespace

CGfxDX11ShaderState::~CGfxDX11ShaderState()
{
    ReleaseDX11(m_inputLayout);
}

bool CGfxDX11ShaderState::Create(const SGfxCreateShaderStateProperties& properties)
{
    CGfxDX11MasterContext* master = CGfxDX11MasterContext::Get();
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!master || !gfx || !properties.declarations)
        return false;
    // The first stage that fails ends the loop; shaders stored before it stay in the state, so a
    // false result can leave it partly filled.
    for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
    {
        const CString& mainCode = properties.mainCodes[stage];
        if (mainCode.empty())
            continue;
        CString source;
        if (!BuildHLSLSource(source, m_stages[stage], gfx->GetCaps(), stage, properties.declarations,
                             mainCode.c_str(), properties.defines))
        {
            VLM_LOG_ERROR("Failed creating HLSL code for %s", mainCode.c_str());
            return false;
        }
        CVlmPtr<CGfxShader> shader;
        master->GetShader(shader, source.c_str(), static_cast<int>(source.size()), stage);
        if (!shader)
        {
            VLM_LOG_ERROR("Failed getting shader for %s", mainCode.c_str());
            return false;
        }
        CGfxDX11Shader* dx11 = static_cast<CGfxDX11Shader*>(shader.Get());
        // Direct3D checks the layout against the input signature in the vertex bytecode, so it is
        // made here, once that code exists. The result is not tested: a refused layout does not
        // fail Create.
        if (stage == GFX_SHADER_STAGE_VERTEX)
            CreateDX11InputLayout(*this, properties, dx11->GetCode().GetData(),
                                  static_cast<uint32_t>(dx11->GetCode().GetSize()));
        m_shaders[stage] = dx11;
    }
    return true;
}

bool CreateDX11InputLayout(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties,
                           const void* code, uint32_t size)
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    CVlmArray<D3D11_INPUT_ELEMENT_DESC> descriptions;
    for (const SGfxInputLayoutElement& element : properties.inputLayout)
    {
        D3D11_INPUT_ELEMENT_DESC description = {};
        description.SemanticName =
            element.semantic < std::size(kSemanticNames) ? kSemanticNames[element.semantic] : "";
        description.SemanticIndex = element.semanticIndex;
        description.Format = GetDXGIFormat(static_cast<EGfxFormat>(element.format));
        description.InputSlot = element.inputSlot;
        description.AlignedByteOffset = element.byteOffset;
        description.InputSlotClass =
            element.perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
        // Per-vertex elements must have a rate of 0. A per-instance rate of 0 is raised to 1, so
        // the data advances with each instance.
        description.InstanceDataStepRate =
            element.perInstance ? std::max<uint32_t>(1, element.instanceStepRate) : 0;
        descriptions.Add(description);
    }
    // The call below overwrites the pointer, so a layout from an earlier call has to be released
    // first.
    ReleaseDX11(state.m_inputLayout);
    const HRESULT hr = device->CreateInputLayout(
        descriptions.GetData(), static_cast<UINT>(descriptions.GetSize()), code, size, &state.m_inputLayout);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
