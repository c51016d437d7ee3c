// The stand-in's DXGI side: the factory listing the configured adapters, and the adapters.
#include "platform/d3d11/standin_objects.h"

#include <cwchar>

namespace d3d11_standin
{
namespace
{

class CFactory;

class CAdapter : public CObject<IDXGIAdapter>
{
public:
    CAdapter(UINT index, const SD3D11StandInAdapter& adapter, bool factory2)
        : CObject<IDXGIAdapter>("IDXGIAdapter", {IID_IDXGIObject, IID_IDXGIAdapter}), m_index(index),
          m_adapter(adapter), m_factory2(factory2)
    {
    }

    HRESULT GetParent(REFIID riid, void** parent) override;

    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (HRESULT failure = TakeFailure("GetDesc"); FAILED(failure))
            return failure;
        if (m_adapter.failGetDesc)
            return E_FAIL;
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        std::wcsncpy(desc->Description, m_adapter.description.c_str(), 127);
        desc->VendorId = m_adapter.vendorId;
        desc->DeviceId = m_adapter.deviceId;
        desc->SubSysId = m_adapter.subSysId;
        desc->Revision = m_adapter.revision;
        desc->DedicatedVideoMemory = m_adapter.dedicatedVideoMemory;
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
    CFactory* factory = new CFactory(m_factory2);
    const HRESULT result = factory->QueryInterface(riid, parent);
    factory->Release();
    return result;
}

} // namespace

UINT GetAdapterIndex(IDXGIAdapter* adapter)
{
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

HRESULT CFactory::CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain** swapChain)
{
    LogCall("CreateSwapChain");
    if (swapChain)
        *swapChain = nullptr;
    return DXGI_ERROR_INVALID_CALL;
}

HRESULT CFactory::CreateSwapChainForHwnd(IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                         const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                         IDXGISwapChain1** swapChain)
{
    LogCall("CreateSwapChainForHwnd");
    if (swapChain)
        *swapChain = nullptr;
    return DXGI_ERROR_INVALID_CALL;
}

} // namespace
} // namespace d3d11_standin
