// The stand-in's DXGI side: the factory listing the configured adapters, and the adapters.
#include "platform/d3d11/standin_objects.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cwchar>

namespace d3d11_standin
{
namespace
{

// Adapters and factories make each other: EnumAdapters hands out new adapters, and an adapter's
// GetParent makes a new factory. Neither keeps a pointer to the other, so they can be released in
// any order.
class CFactory;

class CAdapter : public CObject<IDXGIAdapter>
{
public:
    // Takes its own copy of the configured entry, so the adapter does not depend on the factory
    // that listed it. factory2 is kept for GetParent.
    CAdapter(UINT index, const SD3D11StandInAdapter& adapter, bool factory2)
        : CObject<IDXGIAdapter>("IDXGIAdapter", {IID_IDXGIObject, IID_IDXGIAdapter}), m_index(index),
          m_adapter(adapter), m_factory2(factory2)
    {
    }

    HRESULT GetParent(REFIID riid, void** parent) override;

    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        // Asked before desc is checked, so a failure from here wins over E_INVALIDARG when desc is
        // null.
        if (HRESULT failure = TakeFailure("GetDesc"); FAILED(failure))
            return failure;
        if (m_adapter.failGetDesc)
            return E_FAIL;
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        // Description holds 128 characters. A name of 200 is cut to 127, and the zero left by the
        // clearing above ends it, as wcsncpy writes no terminator when it cuts.
        std::wcsncpy(desc->Description, m_adapter.description.c_str(), 127);
        desc->VendorId = m_adapter.vendorId;
        desc->DeviceId = m_adapter.deviceId;
        desc->SubSysId = m_adapter.subSysId;
        desc->Revision = m_adapter.revision;
        desc->DedicatedVideoMemory = m_adapter.dedicatedVideoMemory;
        // Counting from one gives each index its own LUID and keeps the first adapter's from being
        // zero.
        desc->AdapterLuid = m_index + 1;
        return S_OK;
    }

    UINT GetIndex() const { return m_index; }

private:
    UINT m_index;
    SD3D11StandInAdapter m_adapter;
    bool m_factory2;
};

class CFactory : public CObject<IDXGIFactory2>
{
public:
    // The object implements IDXGIFactory2 either way; factory2 decides whether that id is in the
    // list handed to CObject.
    explicit CFactory(bool factory2)
        : CObject<IDXGIFactory2>(
              "IDXGIFactory",
              factory2 ? std::initializer_list<IID>{IID_IDXGIObject, IID_IDXGIFactory, IID_IDXGIFactory1,
                                                    IID_IDXGIFactory2}
                       : std::initializer_list<IID>{IID_IDXGIObject, IID_IDXGIFactory, IID_IDXGIFactory1}),
          m_config(GetConfig()), m_factory2(factory2)
    {
    }

    HRESULT GetParent(REFIID, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override
    {
        LogCall("EnumAdapters %u", index);
        if (!adapter)
            return E_INVALIDARG;
        *adapter = nullptr;
        // With two adapters configured, indices 0 and 1 succeed and 2 gives DXGI_ERROR_NOT_FOUND,
        // the code that ends a caller's enumeration loop.
        if (index >= m_config.adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new CAdapter(index, m_config.adapters[index], m_factory2);
        return S_OK;
    }

    HRESULT MakeWindowAssociation(HWND window, UINT flags) override
    {
        LogCall("MakeWindowAssociation window=%p flags=%u", window, flags);
        return S_OK;
    }

    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                            IDXGISwapChain** swapChain) override;
    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* output,
                                   IDXGISwapChain1** swapChain) override;

private:
    // A copy taken at construction: a later change of the configuration does not alter the
    // adapters this factory lists.
    SD3D11StandInConfig m_config;
    bool m_factory2;
};

HRESULT CAdapter::GetParent(REFIID riid, void** parent)
{
    if (!parent)
        return E_INVALIDARG;
    *parent = nullptr;
    if (HRESULT failure = TakeFailure("GetParent"); FAILED(failure))
        return failure;
    // A new factory on each call, not the one that listed this adapter. It offers the same
    // interfaces, since m_factory2 is passed on, but reads the adapter list afresh.
    CFactory* factory = new CFactory(m_factory2);
    const HRESULT result = factory->QueryInterface(riid, parent);
    // On success QueryInterface took a reference for the caller, so this drops the one from
    // creation; on failure it was the last one and the factory goes away.
    factory->Release();
    return result;
}

} // namespace

UINT GetAdapterIndex(IDXGIAdapter* adapter)
{
    // Null, or an adapter of another class, fails the cast and counts as index 0, the same answer
    // as for the first adapter.
    CAdapter* ours = dynamic_cast<CAdapter*>(adapter);
    return ours ? ours->GetIndex() : 0;
}

IDXGIAdapter* CreateAdapter(UINT index)
{
    const SD3D11StandInConfig config = GetConfig();
    if (index >= config.adapters.size())
        return nullptr;
    return new CAdapter(index, config.adapters[index], config.factory2);
}

} // namespace d3d11_standin

using namespace d3d11_standin;

HRESULT CreateDXGIFactory1(REFIID riid, void** factory)
{
    LogCall("CreateDXGIFactory1");
    if (!factory)
        return E_INVALIDARG;
    *factory = nullptr;
    // Comes after the null check, so a call with a null factory pointer is logged but does not
    // reach TakeFailure.
    if (HRESULT failure = TakeFailure("CreateDXGIFactory1"); FAILED(failure))
        return failure;
    CFactory* made = new CFactory(GetConfig().factory2);
    const HRESULT result = made->QueryInterface(riid, factory);
    made->Release();
    return result;
}

namespace d3d11_standin
{
namespace
{

// GetWindowSize tries the SDL window ids 1 to 64 in turn; a window with a higher id gets the
// default size.
constexpr UINT kMaxSwapChainWindows = 64;

// The client size of the SDL window behind a handle; the stand-in's default when SDL has none.
void GetWindowSize(HWND window, UINT& width, UINT& height)
{
    GetDefaultWindowSize(width, height);
    for (Uint32 id = 1; id <= kMaxSwapChainWindows; ++id)
    {
        SDL_Window* sdl = SDL_GetWindowFromID(id);
        // MakeSwapChain refuses a null window, so an SDL window for which GetWindowHandle returns
        // null cannot match here.
        if (sdl && GetWindowHandle(sdl) == window)
        {
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl, &w, &h);
            width = static_cast<UINT>(w);
            height = static_cast<UINT>(h);
            return;
        }
    }
}

class CSwapChain : public CObject<IDXGISwapChain1>
{
public:
    CSwapChain(ID3D11Device* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc)
        : CObject<IDXGISwapChain1>("IDXGISwapChain",
                                   {IID_IDXGIObject, IID_IDXGISwapChain, IID_IDXGISwapChain1}),
          m_window(window), m_desc(desc)
    {
        // One zero is enough to replace both sides: a request for 800x0 takes width and height
        // from the window. The result is written into m_desc, so GetDesc and GetDesc1 report the
        // real size and not the zeros.
        if (m_desc.Width == 0 || m_desc.Height == 0)
            GetWindowSize(window, m_desc.Width, m_desc.Height);
        m_buffer = CreateBackBuffer(device, m_desc.Width, m_desc.Height, m_desc.Format);
    }
    // Gives up the swap chain's own reference; a caller still holding the texture from GetBuffer
    // keeps it alive.
    ~CSwapChain() override { m_buffer->Release(); }

    HRESULT GetParent(REFIID, void** parent) override
    {
        *parent = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Present(UINT syncInterval, UINT flags) override
    {
        LogCall("Present %u %u", syncInterval, flags);
        // A failed present stays in the call log but is not passed to RecordPresent.
        if (HRESULT failure = TakeFailure("Present"); FAILED(failure))
            return failure;
        RecordPresent(syncInterval);
        return S_OK;
    }
    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override
    {
        LogCall("GetBuffer %u", index);
        if (HRESULT failure = TakeFailure("GetBuffer"); FAILED(failure))
            return failure;
        // There is a single texture whatever BufferCount says: with two buffers requested,
        // GetBuffer(1) is still an invalid call.
        if (index != 0)
            return DXGI_ERROR_INVALID_CALL;
        return m_buffer->QueryInterface(riid, surface);
    }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        // The longer name keeps this failure apart from the adapter's, which is asked for as plain
        // "GetDesc".
        if (HRESULT failure = TakeFailure("IDXGISwapChain::GetDesc"); FAILED(failure))
            return failure;
        *desc = {};
        desc->BufferDesc = {m_desc.Width,
                            m_desc.Height,
                            {0, 1},
                            m_desc.Format,
                            DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                            DXGI_MODE_SCALING_UNSPECIFIED};
        desc->SampleDesc = m_desc.SampleDesc;
        desc->BufferUsage = m_desc.BufferUsage;
        desc->BufferCount = m_desc.BufferCount;
        desc->OutputWindow = m_window;
        // Reported even when CreateSwapChain was given FALSE, because the converted description
        // has no field for it.
        desc->Windowed = TRUE;
        desc->SwapEffect = m_desc.SwapEffect;
        desc->Flags = m_desc.Flags;
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        *desc = m_desc;
        return S_OK;
    }

private:
    HWND m_window;
    DXGI_SWAP_CHAIN_DESC1 m_desc;
    ID3D11Texture2D* m_buffer;
};

// The checks both creation paths share.
HRESULT MakeSwapChain(const char* method, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                      IDXGISwapChain1** swapChain)
{
    // Cleared before anything can fail, so each error return leaves the caller with null.
    if (swapChain)
        *swapChain = nullptr;
    if (HRESULT failure = TakeFailure(method); FAILED(failure))
        return failure;
    ID3D11Device* d3d = nullptr;
    // The query for the device runs last, so a return from here holds no device reference that
    // would need releasing.
    if (!device || !swapChain || !window ||
        FAILED(device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d))))
        return DXGI_ERROR_INVALID_CALL;
    // A known format, at least one buffer, render target usage and no multisampling are required;
    // a sample count of 4, for example, is refused. The swap effect is not looked at.
    const bool valid = GetFormatInfo(desc.Format) && desc.BufferCount >= 1 &&
                       (desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) && desc.SampleDesc.Count == 1;
    HRESULT hr = valid ? S_OK : DXGI_ERROR_INVALID_CALL;
    if (valid)
        *swapChain = new CSwapChain(d3d, window, desc);
    // Reached by valid and refused descriptions alike, to balance the reference from
    // QueryInterface. The swap chain takes none of its own on the device.
    d3d->Release();
    return hr;
}

HRESULT CFactory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain)
{
    if (desc)
        LogCall(
            "CreateSwapChain %ux%u format=%u buffers=%u usage=0x%x window=%p windowed=%d effect=%u flags=%u",
            desc->BufferDesc.Width, desc->BufferDesc.Height, desc->BufferDesc.Format, desc->BufferCount,
            desc->BufferUsage, desc->OutputWindow, desc->Windowed, desc->SwapEffect, desc->Flags);
    if (!desc || !swapChain)
        return DXGI_ERROR_INVALID_CALL;
    // The older description is turned into the newer one so both paths share MakeSwapChain.
    // Refresh rate, scanline order, scaling mode and Windowed have no place in it and are dropped.
    const DXGI_SWAP_CHAIN_DESC1 one = {desc->BufferDesc.Width,
                                       desc->BufferDesc.Height,
                                       desc->BufferDesc.Format,
                                       FALSE,
                                       desc->SampleDesc,
                                       desc->BufferUsage,
                                       desc->BufferCount,
                                       DXGI_SCALING_STRETCH,
                                       desc->SwapEffect,
                                       DXGI_ALPHA_MODE_UNSPECIFIED,
                                       desc->Flags};
    // A separate pointer is needed because IDXGISwapChain1** does not convert to IDXGISwapChain**.
    // It stays null on failure, and so does the caller's result.
    IDXGISwapChain1* made = nullptr;
    const HRESULT hr = MakeSwapChain("CreateSwapChain", device, desc->OutputWindow, one, &made);
    *swapChain = made;
    return hr;
}

HRESULT CFactory::CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                         const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                         IDXGISwapChain1** swapChain)
{
    if (desc)
        LogCall("CreateSwapChainForHwnd %ux%u format=%u buffers=%u usage=0x%x window=%p scaling=%u effect=%u "
                "alpha=%u flags=%u",
                desc->Width, desc->Height, desc->Format, desc->BufferCount, desc->BufferUsage, window,
                desc->Scaling, desc->SwapEffect, desc->AlphaMode, desc->Flags);
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    // The fullscreen description and the output are ignored. The method name lets a failure be set
    // for this path alone.
    return MakeSwapChain("CreateSwapChainForHwnd", device, window, *desc, swapChain);
}

} // namespace
} // namespace d3d11_standin

HWND GetWindowHandle(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version out of info to choose the layout it fills in, so it must be set before
    // the query.
    SDL_VERSION(&info.version);
    // The handle layout of SDL 2.0.4, as the swap chain asks for it.
    info.version.minor = 0;
    info.version.patch = 4;
    // The order matters: info.subsystem has a value only once SDL_GetWindowWMInfo has succeeded.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    // The handle is the X11 window's number in pointer form, to be compared and passed on but not
    // dereferenced.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(info.info.x11.window));
}
