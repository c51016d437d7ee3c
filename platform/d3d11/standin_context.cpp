// The stand-in's immediate context: every call logged with its arguments.
#include "platform/d3d11/standin_objects.h"

namespace d3d11_standin
{
namespace
{

class CContext : public CObject<ID3D11DeviceContext>
{
public:
    explicit CContext(ID3D11Device* device)
        : CObject<ID3D11DeviceContext>("ID3D11DeviceContext", {}), m_device(device)
    {
    }

    void GetDevice(ID3D11Device** device) override
    {
        m_device->AddRef();
        *device = m_device;
    }

    void ClearState() override { LogCall("ClearState"); }
    void Flush() override { LogCall("Flush"); }

private:
    // The device owns its context; a counted reference back would keep both alive.
    ID3D11Device* m_device;
};

} // namespace

ID3D11DeviceContext* CreateImmediateContext(ID3D11Device* device)
{
    return new CContext(device);
}

} // namespace d3d11_standin
