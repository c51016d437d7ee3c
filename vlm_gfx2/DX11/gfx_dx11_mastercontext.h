// CGfxDX11MasterContext: the Direct3D 11 back end's device. It picks the DXGI adapter, creates the
// device and its immediate context, reports the adapters in the log, answers the capability query,
// lists the adapters for the device setting, compiles HLSL stages through the disk cache and
// creates every resource kind.
#pragma once

#include "platform/d3d11/d3d11.h"
#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_devices.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_shadercache.h"

#include <cstdint>

class CGfxDX11MasterContext : public CGfxMasterContextInterface, public CGfxMasterContextShaderAPI
{
public:
    // Becomes the process's Direct3D 11 master.
    CGfxDX11MasterContext();
    ~CGfxDX11MasterContext() override;

    // The one Direct3D 11 master, or null; every creation routine fails silently without it.
    static CGfxDX11MasterContext* Get();

    CGfxRenderContextInterface* CreateRenderContext() override;
    bool Init(const SGfxInitProperties* properties) override;
    void Shutdown() override;

    void CreateSwapChain(CVlmPtr<CGfxSwapChain>& out, const SGfxSwapChainProperties& properties) override;
    void CreateBlendState(CVlmPtr<CGfxBlendState>& out, const SGfxBlendStateProperties& properties) override;
    void CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                 const SGfxDepthStencilStateProperties& properties) override;
    void CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                               const SGfxRasterizerStateProperties& properties) override;
    void CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out, const SGfxVertexBufferProperties& properties,
                            const void* data, uint32_t dataSize) override;
    void CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out, const SGfxIndexBufferProperties& properties,
                           const void* data, uint32_t dataSize) override;
    void CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                              const SGfxConstantBufferProperties& properties, const void* data,
                              uint32_t dataSize) override;
    void CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties, const void* data,
                      uint32_t dataSize) override;
    void CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out, const SGfxPixelBufferProperties& properties,
                           const SGfxPixelBufferData* data, uint32_t count) override;
    void CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                            const SGfxRenderTargetView& view) override;
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override;
    void CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                             const SGfxBufferTextureView& view) override;
    void CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                               const SGfxRWBufferTextureView& view) override;
    void ResetShaderHeaderCache() override;
    void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                           const SGfxCreateShaderStateProperties& properties) override;
    void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) override;
    void CreateFence(CVlmPtr<CGfxFence>& out) override;
    void CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate) override;
    void CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out) override;
    void GetCaps(SGfxCaps& caps) override;

    // Compiles one HLSL stage (0 vertex, 1 pixel, 2 compute) for the device's feature level.
    void CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage) override;

    // Appends one entry per adapter whose description can be read, in DXGI's order; runs before
    // any back end exists.
    static void EnumerateGfxDevices(CVlmArray<SGfxDevice>& out);

    ID3D11Device* GetDevice() const { return m_device; }
    ID3D11DeviceContext* GetImmediateContext() const { return m_immediateContext; }
    D3D_FEATURE_LEVEL GetFeatureLevel() const { return m_featureLevel; }
    IDXGIFactory2* GetFactory2() const { return m_factory2; }
    IDXGIFactory* GetFactory() const { return m_factory; }
    EGfxVendor GetVendor() const { return m_vendor; }

private:
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_immediateContext = nullptr;
    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_11_0;
    IDXGIDevice* m_dxgiDevice = nullptr;
    IDXGIAdapter* m_adapter = nullptr;
    // After Init one of the two is set: IDXGIFactory2 where the system offers it.
    IDXGIFactory2* m_factory2 = nullptr;
    IDXGIFactory* m_factory = nullptr;
    EGfxVendor m_vendor = GFX_VENDOR_OTHER;
};

// The vendor of an adapter by its PCI vendor id; an unknown id is logged and gives 0.
EGfxVendor GetGfxVendor(const DXGI_ADAPTER_DESC& description);
// Logs "<prefix><description> (<memory> MB)"; false, reported, when the description cannot be read.
bool LogAdapterDescription(IDXGIAdapter* adapter, const char* prefix);
// The HLSL target of a stage at a feature level ("vs_5_0"); "" where the level has none.
const char* GetDX11ShaderProfile(D3D_FEATURE_LEVEL featureLevel, int stage);
// Compiled code of the source from the disk cache under "shadercache/dx11/<profile>/", compiling and
// storing it on a miss. False, with the compiler's text logged, when it does not compile.
bool CompileHLSLWithCache(const char* source, int length, const char* profile, uint32_t flags,
                          CVlmArray<uint8_t>& bytes);

// The compiled stage: its Direct3D shader, and for the vertex stage the code an input layout needs.
class CGfxDX11Shader : public CGfxShader
{
public:
    explicit CGfxDX11Shader(int stage) : m_stage(stage) {}
    ~CGfxDX11Shader() override;

    bool Create(const void* code, uint32_t size);

    int GetStage() const { return m_stage; }
    ID3D11VertexShader* GetVertexShader() const { return m_vertexShader; }
    ID3D11PixelShader* GetPixelShader() const { return m_pixelShader; }
    ID3D11ComputeShader* GetComputeShader() const { return m_computeShader; }
    const CVlmArray<uint8_t>& GetCode() const { return m_code; }

private:
    int m_stage;
    ID3D11VertexShader* m_vertexShader = nullptr;
    ID3D11PixelShader* m_pixelShader = nullptr;
    ID3D11ComputeShader* m_computeShader = nullptr;
    CVlmArray<uint8_t> m_code;
};
