/*
 * Turns the engine's buffer properties into Direct3D 11 buffers. The Create methods of the vertex,
 * index, constant and general buffers each choose a byte size and bind flags, then pass them to
 * one shared function. That function maps usage and processor access to Direct3D's terms, prepares
 * the initial data and stores the result in m_buffer, which the base destructor releases.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kConstantBufferAlignment = 16;
constexpr uint32_t kUsageStaging = 2;
constexpr uint32_t kCPUReads = 2;
constexpr uint32_t kCPUWrites = 3;

} // namespace

D3D11_USAGE GetDX11Usage(uint32_t usage, uint32_t cpuAccess)
{
    // Staging is tested first, so it wins whatever the processor access is.
    if (usage == kUsageStaging)
        return D3D11_USAGE_STAGING;
    // Direct3D refuses to create an immutable buffer without initial data, so this combination
    // needs data at creation.
    if (usage == 0 && cpuAccess == 0)
        return D3D11_USAGE_IMMUTABLE;
    if (usage == 0 && cpuAccess == kCPUWrites)
        return D3D11_USAGE_DYNAMIC;
    return D3D11_USAGE_DEFAULT;
}

uint32_t GetDX11CPUAccessFlags(uint32_t, uint32_t cpuAccess)
{
    if (cpuAccess == kCPUReads)
        return D3D11_CPU_ACCESS_READ;
    return cpuAccess == kCPUWrites ? D3D11_CPU_ACCESS_WRITE : 0;
}

bool CreateDX11Buffer(ID3D11Buffer*& out, uint32_t byteSize, uint32_t usage, uint32_t cpuAccess,
                      uint32_t bindFlags, const void* data, uint32_t dataSize)
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = byteSize;
    desc.Usage = GetDX11Usage(usage, cpuAccess);
    desc.CPUAccessFlags = GetDX11CPUAccessFlags(usage, cpuAccess);
    // Direct3D rejects a staging buffer that has bind flags, so the caller's flags are dropped
    // here.
    desc.BindFlags = usage == kUsageStaging ? 0 : bindFlags;

    // Direct3D reads ByteWidth bytes of initial data; shorter data is padded with zeros.
    std::vector<uint8_t> padded;
    D3D11_SUBRESOURCE_DATA initial = {};
    const bool hasData = data && dataSize;
    if (hasData)
    {
        initial.pSysMem = data;
        if (dataSize < byteSize)
        {
            padded.assign(byteSize, 0);
            std::memcpy(padded.data(), data, dataSize);
            // The vector is declared outside this block so that its bytes still exist when
            // CreateBuffer reads them.
            initial.pSysMem = padded.data();
        }
        // Direct3D gives the pitches no meaning for buffers; ByteWidth alone decides how much is
        // read.
        initial.SysMemPitch = dataSize;
        initial.SysMemSlicePitch = dataSize;
    }
    const HRESULT hr = device->CreateBuffer(&desc, hasData ? &initial : nullptr, &out);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}

CGfxDX11BaseBuffer::~CGfxDX11BaseBuffer()
{
    ReleaseDX11(m_buffer);
}

bool CGfxDX11VertexBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxVertexBufferProperties& p = GetProperties();
    return CreateDX11Buffer(m_buffer, p.byteSize, p.access, p.processorAccess, D3D11_BIND_VERTEX_BUFFER, data,
                            dataSize);
}

bool CGfxDX11IndexBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxIndexBufferProperties& p = GetProperties();
    // Set before the creation, so the format is stored even when that fails.
    m_indexFormat = GetDXGIFormat(static_cast<EGfxFormat>(p.indexFormat));
    return CreateDX11Buffer(m_buffer, p.byteSize, p.access, p.processorAccess, D3D11_BIND_INDEX_BUFFER, data,
                            dataSize);
}

bool CGfxDX11ConstantBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxConstantBufferProperties& p = GetProperties();
    // Direct3D wants constant buffer sizes in multiples of 16, so the size is rounded up: 20 bytes
    // become 35 / 16 * 16 = 32. Data of 20 bytes is then zero-padded to 32 by CreateDX11Buffer.
    const uint32_t width =
        (p.byteSize + kConstantBufferAlignment - 1) / kConstantBufferAlignment * kConstantBufferAlignment;
    return CreateDX11Buffer(m_buffer, width, p.access, p.processorAccess, D3D11_BIND_CONSTANT_BUFFER, data,
                            dataSize);
}

bool CGfxDX11Buffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxBufferProperties& p = GetProperties();
    // The two flags are independent, so a buffer can have both bindings.
    const uint32_t bind = ((p.flags & kGfxBufferShaderReadable) ? D3D11_BIND_SHADER_RESOURCE : 0) |
                          ((p.flags & kGfxBufferUnorderedAccess) ? D3D11_BIND_UNORDERED_ACCESS : 0);
    return CreateDX11Buffer(m_buffer, p.byteSize, p.access, p.processorAccess, bind, data, dataSize);
}
