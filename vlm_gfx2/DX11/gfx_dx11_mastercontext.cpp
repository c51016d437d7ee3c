/*
 * Owns the Direct3D 11 device and makes the engine's graphics objects from it. A static
 * initializer registers the back end and its device list; Init then picks an adapter, creates the
 * device and immediate context and fetches the DXGI objects, which Shutdown releases. Resource
 * creation goes through CreateOrLog, which runs the new object's own creation routine, and shaders
 * pass through CompileHLSLWithCache first. Objects such as CGfxDX11Shader reach the device through
 * the master pointer set by the constructor, so Init must have succeeded before they are created.
 */
#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"

#include "platform/d3d11/d3dcompiler.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_hlsl_builder.h"
#include "vlm_gfx2/DX11/gfx_dx11_rendercontext.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/DX11/gfx_dx11_swapchain.h"
#include "vlm_gfx2/gfx_backend_factory.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Set by the constructor and not by Init, so a master can be found here before it has a device.
CGfxDX11MasterContext* s_master = nullptr;

// In order of preference: D3D11CreateDevice takes the first level the adapter supports, and
// m_featureLevel then selects the shader profile.
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
// Init keeps these debug-layer messages out of the info queue: drawing without a render target
// view, and binding a resource for reading while it is bound for writing or the other way round.
constexpr D3D11_MESSAGE_ID kDeniedMessages[] = {
    D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET, D3D11_MESSAGE_ID_DEVICE_OMSETRENDERTARGETS_HAZARD,
    D3D11_MESSAGE_ID_DEVICE_PSSETSHADERRESOURCES_HAZARD, D3D11_MESSAGE_ID_DEVICE_VSSETSHADERRESOURCES_HAZARD};

constexpr uint32_t kMaxTextureSize = 16384;
constexpr uint32_t kMaxAnisotropy = 16;
constexpr uint32_t kMaxSampleCount = 32;
// Matches the 128 wide characters of DXGI_ADAPTER_DESC::Description.
constexpr int kAdapterNameLength = 128;
// Compiled code up to this size needs no heap allocation.
constexpr int kInlineShaderCodeBytes = 10240;

// Columns are the stage numbers, 0 vertex, 1 pixel and 2 compute; GetDX11ShaderProfile chooses the
// row. The level_9 profiles have no compute form, hence the empty strings.
const char* const kShaderProfiles[][3] = {
    {"vs_5_1", "ps_5_1", "cs_5_1"},
    {"vs_5_0", "ps_5_0", "cs_5_0"},
    {"vs_4_1", "ps_4_1", "cs_4_1"},
    {"vs_4_0", "ps_4_0", "cs_4_0"},
    {"vs_4_0_level_9_3", "ps_4_0_level_9_3", ""},
    {"vs_4_0_level_9_1", "ps_4_0_level_9_1", ""},
};

// The adapter description in bytes, as the log and the device list show it.
void NarrowDescription(const DXGI_ADAPTER_DESC& description, char (&out)[kAdapterNameLength])
{
    // wcstombs returns size_t(-1) for a character the locale cannot express, which gives an empty
    // name here. It writes no terminator when it reaches its limit, so at most 127 bytes are asked
    // for and the end is set by hand.
    const size_t written = std::wcstombs(out, description.Description, kAdapterNameLength - 1);
    out[written == static_cast<size_t>(-1) ? 0 : written] = '\0';
}

template <typename T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The pattern of every create operation: run the creation routine on a counted object, and on
// failure log the kind's line and let the object go to the release lists.
template <typename TOut, typename T, typename TCreate>
void CreateOrLog(CVlmPtr<TOut>& out, T* object, const char* kind, TCreate create)
{
    // Holds a reference before create runs, so the early return needs no cleanup of its own.
    // Callers get no return value: out is emptied before the attempt and stays empty on failure,
    // and testing it is how they learn the result.
    CVlmPtr<T> made(object);
    out.Reset();
    if (!create(*made))
    {
        VLM_LOG_ERROR("Failed creating %s", kind);
        return;
    }
    out = made.Get();
}

CGfxMasterContextInterface* CreateDX11BackEnd()
{
    return new CGfxDX11MasterContext;
}

// Adapters are listed for the device setting before any back end exists.
const bool s_dx11Registrations = []
{
    // Runs during static initialization, so both calls may depend only on state that is ready by
    // then.
    RegisterGfxBackEnd(GFX_RENDER_TYPE_DX11, &CreateDX11BackEnd);
    SetGfxDeviceEnumerator(&CGfxDX11MasterContext::EnumerateGfxDevices);
    return true;
}();

} // namespace

void ReportD3DError(HRESULT hr, std::atomic<bool>& reported, const char* file, int line,
                    const char* expression)
{
    // exchange makes the test and the mark one step, so when several threads fail at the same site
    // together just one of them writes.
    if (reported.exchange(true))
        return;
    // "vlm_gfx2/DX11/gfx_dx11_fence.cpp" becomes "gfx_dx11_fence.cpp"; a path without a slash is
    // kept whole.
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the cast pointer, which is why LocalFree has to release it. For a code without a
    // system message text stays null and the line says "Unknown error".
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                        static_cast<DWORD>(hr), LANG_NEUTRAL_DEFAULT,
                                        reinterpret_cast<char*>(&text), 0, nullptr);
    BeginLogStream(file, line, LOG_CHANNEL_ERROR)
        << "D3D error (" << name << ":" << line << "): " << expression
        << " returned: " << (length && text ? text : "Unknown error");
    if (text)
        LocalFree(text);
}

EGfxVendor GetGfxVendor(const DXGI_ADAPTER_DESC& description)
{
    // The case values are PCI vendor ids. An unlisted id is logged with the adapter's name and
    // becomes GFX_VENDOR_OTHER, for which the HLSL builder writes VENDOR_UNKNOWN.
    switch (description.VendorId)
    {
    case 0x10DE:
        return GFX_VENDOR_NVIDIA;
    case 0x1002:
        return GFX_VENDOR_AMD;
    case 0x8086:
        return GFX_VENDOR_INTEL;
    case 0x1414:
        return GFX_VENDOR_MICROSOFT;
    }
    char name[kAdapterNameLength];
    NarrowDescription(description, name);
    VLM_LOG_ERROR("Unknown GfxVendor ID '0x%x' for '%s'", description.VendorId, name);
    return GFX_VENDOR_OTHER;
}

// Init counts an adapter only when this returns true, which keeps its numbering equal to that of
// EnumerateGfxDevices.
bool LogAdapterDescription(IDXGIAdapter* adapter, const char* prefix)
{
    DXGI_ADAPTER_DESC description;
    const HRESULT hr = adapter->GetDesc(&description);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    char name[kAdapterNameLength];
    NarrowDescription(description, name);
    const float megabytes =
        static_cast<float>(static_cast<uint32_t>(description.DedicatedVideoMemory)) * (1.0f / 1048576.0f);
    VLM_LOG_DEBUG("%s%s (%.2f MB)", prefix, name, static_cast<double>(megabytes));
    return true;
}

// Feature level 10_0 with stage 1 reads row 3, column 1: "ps_4_0". Levels 9_2 and 9_1 share the
// last row. A stage outside 0 to 2 gives an empty string instead of reading past the table, and so
// does an unlisted level.
const char* GetDX11ShaderProfile(D3D_FEATURE_LEVEL featureLevel, int stage)
{
    if (stage < 0 || stage > 2)
        return "";
    switch (featureLevel)
    {
    case D3D_FEATURE_LEVEL_11_1:
        return kShaderProfiles[0][stage];
    case D3D_FEATURE_LEVEL_11_0:
        return kShaderProfiles[1][stage];
    case D3D_FEATURE_LEVEL_10_1:
        return kShaderProfiles[2][stage];
    case D3D_FEATURE_LEVEL_10_0:
        return kShaderProfiles[3][stage];
    case D3D_FEATURE_LEVEL_9_3:
        return kShaderProfiles[4][stage];
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_1:
        return kShaderProfiles[5][stage];
    }
    return "";
}

bool CompileHLSLWithCache(const char* source, int length, const char* profile, uint32_t flags,
                          CVlmArray<uint8_t>& bytes)
{
    const CString folder = GetShaderCacheFolder(profile);
    CString key;
    // An empty hit counts as a miss and is compiled afresh. The key starts empty and is set by the
    // lookup, and it names the files written below, so the lookup has to come first.
    if (LookupShaderBinaryCache(folder, key, source, length, flags, bytes) && !bytes.IsEmpty())
        return true;
    const CString prefix = folder + key;
    // Written before compiling, so that the file named in the compiler's messages is there to open
    // even when compilation fails.
    WriteShaderSourceCache(prefix, source, length);
    // The compiler names the file it reads in its messages: the cached source's real path.
    const CString sourcePath = prefix + ".scache";
    const CString sourceName = GetVfsRealDirectory(sourcePath) + "/" + sourcePath;

    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The entry point must stay "main", the function name that AppendHLSLMain writes.
    const HRESULT hr = D3DCompile(source, static_cast<SIZE_T>(length), sourceName.c_str(), nullptr, nullptr,
                                  "main", profile, flags, 0, &code, &errors);
    if (FAILED(hr))
    {
        // The blob can be null when the failure does not lie in the source, for example with an
        // invalid argument.
        if (errors)
        {
            VLM_LOG_ERROR("Compile error:\n %s", static_cast<const char*>(errors->GetBufferPointer()));
            errors->Release();
        }
        return false;
    }
    SafeRelease(errors);
    bytes.Assign(static_cast<const uint8_t*>(code->GetBufferPointer()),
                 static_cast<int>(code->GetBufferSize()));
    // Only a successful compile gets this far, so a source that fails is compiled again at each
    // request. The blob owns the compiled code and is released after the bytes have been taken
    // from it.
    WriteShaderBinaryCache(prefix, bytes);
    code->Release();
    return !bytes.IsEmpty();
}

CGfxDX11MasterContext::CGfxDX11MasterContext()
{
    s_master = this;
}

CGfxDX11MasterContext::~CGfxDX11MasterContext()
{
    // A newer master may have taken the pointer over, and its registration must survive the
    // destruction of an older one.
    if (s_master == this)
        s_master = nullptr;
}

CGfxDX11MasterContext* CGfxDX11MasterContext::Get()
{
    return s_master;
}

CGfxRenderContextInterface* CGfxDX11MasterContext::CreateRenderContext()
{
    // The render context is given the immediate context, which exists only after Init.
    return new CGfxDX11RenderContext(this, m_immediateContext);
}

bool CGfxDX11MasterContext::Init(const SGfxInitProperties* properties)
{
    // BGRA support is what Direct2D needs to share surfaces with the device. The debug flag needs
    // the SDK's debug layer installed, without which device creation fails.
    const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | (m_gfxDebug ? D3D11_CREATE_DEVICE_DEBUG : 0);
    IDXGIFactory1* factory = nullptr;
    HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        VLM_LOG_ERROR("Failed creating DX11 device");
        return false;
    }

    // The device index counts the adapters whose description could be read, as the device list
    // does, so the index chosen in the setting names the same adapter here.
    const int32_t wanted = properties ? properties->deviceIndex : -1;
    IDXGIAdapter* chosen = nullptr;
    int32_t listed = 0;
    IDXGIAdapter* adapter = nullptr;
    // Each successful EnumAdapters call hands over a reference. The chosen adapter keeps its
    // reference until the device has been created, and the others give theirs back at once. The
    // loop goes on after a match, so the remaining adapters are logged too.
    for (UINT i = 0; factory->EnumAdapters(i, &adapter) != DXGI_ERROR_NOT_FOUND && adapter; ++i)
    {
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "Adapter %d: ", static_cast<int>(i));
        const bool described = LogAdapterDescription(adapter, prefix);
        if (!described)
            VLM_LOG_ERROR("Failed getting description for adapter %d", static_cast<int>(i));
        // The count moves only for described adapters: with wanted 1 and the second of three
        // unreadable, the first is number 0 and the third is number 1, which is chosen. With
        // wanted -1, or an index past the end, nothing is chosen.
        if (described && wanted >= 0 && listed++ == wanted && !chosen)
            chosen = adapter;
        else
            adapter->Release();
        // Cleared so that an EnumAdapters error other than DXGI_ERROR_NOT_FOUND ends the loop
        // instead of reusing a released pointer.
        adapter = nullptr;
    }

    // Direct3D requires D3D_DRIVER_TYPE_UNKNOWN with an explicit adapter and rejects HARDWARE
    // there. With a null adapter, HARDWARE uses the default one.
    hr = D3D11CreateDevice(chosen, chosen ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr,
                           flags, kFeatureLevels, static_cast<UINT>(std::size(kFeatureLevels)),
                           D3D11_SDK_VERSION, &m_device, &m_featureLevel, &m_immediateContext);
    factory->Release();
    SafeRelease(chosen);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        VLM_LOG_ERROR("Failed creating DX11 device");
        return false;
    }

    // From here on a failure releases what was made, so a failed start holds no device.
    hr = m_device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&m_dxgiDevice));
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        Shutdown();
        return false;
    }
    // Asked from the device, so this is the adapter really in use even when Direct3D picked the
    // default.
    hr = m_dxgiDevice->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&m_adapter));
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        Shutdown();
        return false;
    }
    LogAdapterDescription(m_adapter, "Selected adapter: ");

    DXGI_ADAPTER_DESC description;
    hr = m_adapter->GetDesc(&description);
    // Not fatal: the start goes on without a known vendor, and m_vendor keeps its earlier value.
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
    }
    else
    {
        m_vendor = GetGfxVendor(description);
        VLM_LOG_DEBUG("VendorId: %d", static_cast<int>(description.VendorId));
        VLM_LOG_DEBUG("DeviceId: %d", static_cast<int>(description.DeviceId));
        VLM_LOG_DEBUG("SubSysId: %d", static_cast<int>(description.SubSysId));
        VLM_LOG_DEBUG("Revision: %d", static_cast<int>(description.Revision));
    }

    // A swap chain has to come from the factory that the device's adapter belongs to, so the
    // factory is fetched through the adapter and the one used for listing is not kept. A
    // successful start fetches either m_factory2 or m_factory, not both.
    hr = m_adapter->GetParent(IID_IDXGIFactory2, reinterpret_cast<void**>(&m_factory2));
    if (FAILED(hr))
    {
        VLM_LOG_DEBUG("Failed getting IDXGIFactory2 will try to use IDXGIFactory instead");
        hr = m_adapter->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&m_factory));
        if (FAILED(hr))
        {
            REPORT_D3D_ERROR(hr);
            Shutdown();
            return false;
        }
    }

    if (m_gfxDebug)
    {
        // A device without an info queue is accepted, since the filter only thins out debug
        // messages.
        ID3D11InfoQueue* infoQueue = nullptr;
        if (SUCCEEDED(m_device->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&infoQueue))))
        {
            // pIDList points to non-const ids, so the constant table is copied into a local array
            // first.
            D3D11_MESSAGE_ID denied[std::size(kDeniedMessages)];
            std::copy(std::begin(kDeniedMessages), std::end(kDeniedMessages), denied);
            D3D11_INFO_QUEUE_FILTER filter = {};
            filter.DenyList.NumIDs = static_cast<UINT>(std::size(denied));
            filter.DenyList.pIDList = denied;
            infoQueue->AddStorageFilterEntries(&filter);
            infoQueue->Release();
        }
    }
    return true;
}

// Serves a normal stop as well as a start that failed midway: a pointer may still be null, and
// SafeRelease nulls what it frees, so a second call finds nothing to release.
void CGfxDX11MasterContext::Shutdown()
{
    SafeRelease(m_factory2);
    SafeRelease(m_factory);
    SafeRelease(m_adapter);
    SafeRelease(m_dxgiDevice);
    if (m_immediateContext)
    {
        // ClearState drops the references held by bindings, and Flush lets Direct3D carry out
        // destruction it has deferred. Done before the report below, they keep such objects from
        // being listed as live.
        m_immediateContext->ClearState();
        m_immediateContext->Flush();
        SafeRelease(m_immediateContext);
    }
    if (m_gfxDebug && m_device)
    {
        ID3D11Debug* debug = nullptr;
        if (SUCCEEDED(m_device->QueryInterface(IID_ID3D11Debug, reinterpret_cast<void**>(&debug))))
        {
            // Runs while m_device is still held, so the device itself is among the objects
            // reported.
            debug->ReportLiveDeviceObjects(D3D11_RLDO_DETAIL);
            debug->Release();
        }
    }
    SafeRelease(m_device);
}

void CGfxDX11MasterContext::GetCaps(SGfxCaps& caps)
{
    caps.maxTextureSize = kMaxTextureSize;
    caps.maxAnisotropy = kMaxAnisotropy;
    caps.vendor = m_vendor;
    caps.multisampleLevels.Clear();
    // Without a device the fixed limits and the vendor are still filled in, and the list stays
    // empty.
    if (!m_device)
        return;
    for (uint32_t count = 0; count < kMaxSampleCount; ++count)
    {
        UINT levels = 0;
        // Zero quality levels means that the sample count is unsupported. The counts are probed
        // for this one format, so another format may support fewer.
        if (SUCCEEDED(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &levels)) &&
            levels != 0)
            caps.multisampleLevels.Add({count, levels});
    }
}

// Appends to out without clearing it, and adds nothing when no factory can be made. It uses a
// factory of its own, so it can run before Init. Adapters whose description cannot be read are
// left out, so an entry's position is the deviceIndex that Init expects, provided out came in
// empty.
void CGfxDX11MasterContext::EnumerateGfxDevices(CVlmArray<SGfxDevice>& out)
{
    IDXGIFactory1* factory = nullptr;
    if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory))))
        return;
    IDXGIAdapter* adapter = nullptr;
    for (UINT i = 0; factory->EnumAdapters(i, &adapter) != DXGI_ERROR_NOT_FOUND && adapter; ++i)
    {
        DXGI_ADAPTER_DESC description;
        if (SUCCEEDED(adapter->GetDesc(&description)))
        {
            char name[kAdapterNameLength];
            NarrowDescription(description, name);
            SGfxDevice device;
            device.adapterName = name;
            device.vendor = GetGfxVendor(description);
            device.dedicatedVideoMemory = description.DedicatedVideoMemory;
            device.deviceId = description.DeviceId;
            out.Add(device);
        }
        // Nulls the pointer as well, which the loop condition relies on when a later EnumAdapters
        // call fails.
        SafeRelease(adapter);
    }
    factory->Release();
}

// When compilation fails, out stays empty and CreateOrLog is not reached, so no shader object is
// made.
void CGfxDX11MasterContext::CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage)
{
    out.Reset();
    const char* profile = GetDX11ShaderProfile(m_featureLevel, stage);
    // The flags also go to the cache lookup, because the same source compiles to different code
    // under different flags.
    uint32_t flags = 0;
    if (m_gfxDebug || m_nsight)
        flags |= D3DCOMPILE_DEBUG;
    if (m_nsight)
        flags |= D3DCOMPILE_SKIP_OPTIMIZATION | D3DCOMPILE_PREFER_FLOW_CONTROL;
    CVlmHybridArray<uint8_t, kInlineShaderCodeBytes> code;
    if (!CompileHLSLWithCache(source, length, profile, flags, code))
        return;
    CreateOrLog(out, new CGfxDX11Shader(stage), "shader",
                [&](CGfxDX11Shader& shader)
                { return shader.Create(code.GetData(), static_cast<uint32_t>(code.GetSize())); });
}

void CGfxDX11MasterContext::CreateSwapChain(CVlmPtr<CGfxSwapChain>& out,
                                            const SGfxSwapChainProperties& properties)
{
    CreateOrLog(out, new CGfxDX11SwapChain(properties), "swap chain",
                [](CGfxDX11SwapChain& swapChain) { return swapChain.CreateDxgiSwapChain(); });
}

void CGfxDX11MasterContext::CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                                              const SGfxCreateShaderStateProperties& properties)
{
    CreateOrLog(out, new CGfxDX11ShaderState, "shader state",
                [&](CGfxDX11ShaderState& state) { return state.Create(properties); });
}

void CGfxDX11MasterContext::ResetShaderHeaderCache()
{
    ResetHLSLPreambleCache();
}

void CGfxDX11MasterContext::CreateBlendState(CVlmPtr<CGfxBlendState>& out,
                                             const SGfxBlendStateProperties& properties)
{
    CreateOrLog(out, new CGfxDX11BlendState(properties), "blend state",
                [](CGfxDX11BlendState& state) { return state.Create(); });
}

void CGfxDX11MasterContext::CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                                    const SGfxDepthStencilStateProperties& properties)
{
    CreateOrLog(out, new CGfxDX11DepthStencilState(properties), "depth stencil state",
                [](CGfxDX11DepthStencilState& state) { return state.Create(); });
}

void CGfxDX11MasterContext::CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                                                  const SGfxRasterizerStateProperties& properties)
{
    CreateOrLog(out, new CGfxDX11RasterizerState(properties), "rasterizer state",
                [](CGfxDX11RasterizerState& state) { return state.Create(); });
}

void CGfxDX11MasterContext::CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out,
                                               const SGfxVertexBufferProperties& properties, const void* data,
                                               uint32_t dataSize)
{
    CreateOrLog(out, new CGfxDX11VertexBuffer(properties), "vertex buffer",
                [&](CGfxDX11VertexBuffer& buffer) { return buffer.Create(data, dataSize); });
}

void CGfxDX11MasterContext::CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out,
                                              const SGfxIndexBufferProperties& properties, const void* data,
                                              uint32_t dataSize)
{
    CreateOrLog(out, new CGfxDX11IndexBuffer(properties), "index buffer",
                [&](CGfxDX11IndexBuffer& buffer) { return buffer.Create(data, dataSize); });
}

void CGfxDX11MasterContext::CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                                                 const SGfxConstantBufferProperties& properties,
                                                 const void* data, uint32_t dataSize)
{
    CreateOrLog(out, new CGfxDX11ConstantBuffer(properties), "constant buffer",
                [&](CGfxDX11ConstantBuffer& buffer) { return buffer.Create(data, dataSize); });
}

void CGfxDX11MasterContext::CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties,
                                         const void* data, uint32_t dataSize)
{
    CreateOrLog(out, new CGfxDX11Buffer(properties), "buffer",
                [&](CGfxDX11Buffer& buffer) { return buffer.Create(data, dataSize); });
}

void CGfxDX11MasterContext::CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out,
                                              const SGfxPixelBufferProperties& properties,
                                              const SGfxPixelBufferData* data, uint32_t count)
{
    CreateOrLog(out, new CGfxDX11PixelBuffer(properties), "pixel buffer",
                [&](CGfxDX11PixelBuffer& buffer) { return buffer.Create(data, count); });
}

void CGfxDX11MasterContext::CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                                               const SGfxRenderTargetView& view)
{
    // Emptied ahead of the check, so that a null pixel buffer leaves out empty instead of holding
    // an earlier target; nothing is logged in that case. The texture and buffer view methods below
    // follow the same order.
    out.Reset();
    if (!pixelBuffer)
        return;
    CreateOrLog(out, new CGfxDX11RenderTarget, "rendertarget",
                [&](CGfxDX11RenderTarget& target) { return target.Create(pixelBuffer, view); });
}

void CGfxDX11MasterContext::CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                                          const SGfxTextureView& view)
{
    out.Reset();
    if (!pixelBuffer)
        return;
    CreateOrLog(out, new CGfxDX11Texture, "texture",
                [&](CGfxDX11Texture& texture) { return texture.Create(pixelBuffer, view); });
}

void CGfxDX11MasterContext::CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                                                const SGfxBufferTextureView& view)
{
    out.Reset();
    if (!buffer)
        return;
    CreateOrLog(out, new CGfxDX11BufferTexture(buffer, view), "buffer texture",
                [](CGfxDX11BufferTexture& texture) { return texture.Create(); });
}

void CGfxDX11MasterContext::CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                                                  const SGfxRWBufferTextureView& view)
{
    out.Reset();
    if (!buffer)
        return;
    CreateOrLog(out, new CGfxDX11RWBufferTexture(buffer, view), "rw buffer texture",
                [](CGfxDX11RWBufferTexture& texture) { return texture.Create(); });
}

void CGfxDX11MasterContext::CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties)
{
    CreateOrLog(out, new CGfxDX11Sampler(properties), "sampler",
                [](CGfxDX11Sampler& sampler) { return sampler.Create(); });
}

void CGfxDX11MasterContext::CreateFence(CVlmPtr<CGfxFence>& out)
{
    CreateOrLog(out, new CGfxDX11Fence, "fence", [](CGfxDX11Fence& fence) { return fence.Create(); });
}

void CGfxDX11MasterContext::CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate)
{
    CreateOrLog(out, new CGfxDX11OcclusionQuery(flag, predicate), "occlusion query",
                [](CGfxDX11OcclusionQuery& query) { return query.Create(); });
}

void CGfxDX11MasterContext::CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out)
{
    CreateOrLog(out, new CGfxDX11TimeStamp, "timestamp",
                [](CGfxDX11TimeStamp& stamp) { return stamp.Create(); });
}

// Create fills the pointer of one stage at most, and SafeRelease passes over the null ones.
CGfxDX11Shader::~CGfxDX11Shader()
{
    SafeRelease(m_vertexShader);
    SafeRelease(m_pixelShader);
    SafeRelease(m_computeShader);
}

// m_stage picks the Direct3D call, with the same numbering as the columns of kShaderProfiles. The
// result is false without a device or when Direct3D rejects the code.
bool CGfxDX11Shader::Create(const void* code, uint32_t size)
{
    CGfxDX11MasterContext* master = CGfxDX11MasterContext::Get();
    if (!master || !master->GetDevice())
        return false;
    ID3D11Device* device = master->GetDevice();
    HRESULT hr = S_OK;
    switch (m_stage)
    {
    case 0:
        hr = device->CreateVertexShader(code, size, nullptr, &m_vertexShader);
        break;
    case 1:
        hr = device->CreatePixelShader(code, size, nullptr, &m_pixelShader);
        break;
    case 2:
        hr = device->CreateComputeShader(code, size, nullptr, &m_computeShader);
        break;
    // Another stage number makes no Direct3D object and still counts as success.
    default:
        return true;
    }
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    // Kept because CreateInputLayout checks a layout against the vertex shader's bytecode, and the
    // array that CreateShader passes in is gone once that method returns.
    if (m_stage == 0)
        m_code.Assign(static_cast<const uint8_t*>(code), static_cast<int>(size));
    return true;
}
