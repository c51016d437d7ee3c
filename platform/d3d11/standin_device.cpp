// The stand-in's device: creation validated as Direct3D validates it, resources with real bytes,
// views checked against their resources, and the DXGI, info-queue and debug sides.
#include "platform/d3d11/standin_objects.h"

#include "platform/debug_output.h"

#include <algorithm>
#include <cstring>

namespace d3d11_standin
{

// Returns a reference the caller owns, or null when it has no adapter for that index.
// D3D11CreateDevice turns a null into E_FAIL.
IDXGIAdapter* CreateAdapter(UINT index);
UINT GetAdapterIndex(IDXGIAdapter* adapter);

// The interface pointer says nothing about the class behind it, so the cast goes through
// dynamic_cast. A null resource, or an object not built on CResourceBase, gives null, and the view
// methods pass that null to Check, which refuses it as a missing argument. The result points into
// the resource and is valid no longer than the resource lives.
SResourceData* GetResourceData(ID3D11Resource* resource)
{
    CResourceBase* base = resource ? dynamic_cast<CResourceBase*>(resource) : nullptr;
    return base ? &base->data : nullptr;
}

namespace
{

// Longest side of a 1D or 2D texture. MakeTexture picks between this and the 3D limit. At 16384 a
// full mip chain has 15 levels.
constexpr UINT kMaxTextureSize = 16384;
constexpr UINT kMaxTexture3DSize = 2048;
constexpr UINT kMaxArraySize = 2048;
// Marks where a question about sample counts becomes an error. Counts up to 32 that are not
// supported get an answer of zero levels instead, so 16 succeeds with 0 levels and 33 returns
// E_INVALIDARG.
constexpr UINT kMaxSampleCount = 32;
constexpr UINT kMaxAnisotropy = 16;
// The ways the GPU can write to a resource. IsValidUsage refuses them for immutable and dynamic
// resources.
constexpr UINT kBindOutputs = D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL |
                              D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_STREAM_OUTPUT;

// The text lives in a per-thread buffer, so the pointer stays valid after the return but the next
// call on the same thread overwrites it. Use it at most once in a log call. The object is looked
// at on success alone, so a failed creation may pass null.
const char* ResultText(HRESULT hr, IUnknown* made)
{
    static thread_local std::string text;
    text = SUCCEEDED(hr) ? Name(made) : "failed";
    return text.c_str();
}

bool IsSupportedSampleCount(UINT count)
{
    // Zero is refused here too, and CreateTexture2D counts on that to reject a description with a
    // non-zero quality.
    return count == 1 || count == 2 || count == 4 || count == 8;
}

// Usage, CPU access and bind flags as Direct3D accepts them together.
bool IsValidUsage(D3D11_USAGE usage, UINT cpuAccess, UINT bindFlags, bool hasData)
{
    // Unknown bits are thrown out first, so the comparisons below deal with read and write alone.
    if (cpuAccess & ~(D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE))
        return false;
    switch (usage)
    {
    case D3D11_USAGE_DEFAULT:
        return cpuAccess == 0;
    // Nothing can write an immutable resource after creation, so it must come with its data and
    // have neither CPU access nor an output binding.
    case D3D11_USAGE_IMMUTABLE:
        return hasData && cpuAccess == 0 && (bindFlags & kBindOutputs) == 0;
    // The comparison is exact: write access alone passes, while read and write together are
    // refused.
    case D3D11_USAGE_DYNAMIC:
        return cpuAccess == D3D11_CPU_ACCESS_WRITE && (bindFlags & kBindOutputs) == 0;
    // Staging memory exists for the CPU, so it needs read, write or both, and it cannot be bound
    // to the pipeline at all.
    case D3D11_USAGE_STAGING:
        return cpuAccess != 0 && bindFlags == 0;
    }
    // Reached when the usage is a number outside the enumeration.
    return false;
}

// Counts the halvings down to 1, rounding down, plus the full-size level: 256 gives 9, and 5 goes
// 5, 2, 1 and gives 3. Zero gives 1, so a zero size has to be caught elsewhere, as IsValidTexture
// does.
UINT MipCountFor(UINT largest)
{
    UINT count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

// Sizes every subresource and fills it from the initial data, row by row at the given pitches.
bool FillSubresources(SResourceData& data, const D3D11_SUBRESOURCE_DATA* initialData)
{
    // The caller must have set the dimension, sizes, format and counts by now. What it left alone
    // keeps the initial value from SResourceData. False is returned for unusable initial data
    // alone, and the resource is then half filled, so the caller has to drop it.
    const UINT count = data.mipLevels * data.arraySize;
    data.subresources.assign(count, {});
    data.mapped.assign(count, false);
    for (UINT slice = 0; slice < data.arraySize; ++slice)
    {
        for (UINT mip = 0; mip < data.mipLevels; ++mip)
        {
            // Subresources are numbered as Direct3D numbers them, with all mips of one slice
            // before the next slice. With 3 mips, mip 1 of slice 1 is 1 + 1 * 3 = 4. The initial
            // data is read by the same index.
            SResourceData::SSubresource& sub = data.subresources[mip + slice * data.mipLevels];
            // Sides halve independently and the shorter one reaches zero first, so each is held at
            // 1. An 8x2 texture at mip 2 is 2x1, because 2 >> 2 is 0.
            const UINT width = std::max(1u, data.width >> mip);
            const UINT height = std::max(1u, data.height >> mip);
            sub.slices = std::max(1u, data.depth >> mip);
            if (data.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            {
                // A buffer has no format to take a layout from. It is one row as long as the
                // buffer itself.
                sub.rowBytes = data.width;
                sub.rows = 1;
            }
            else
            {
                // Sets the row length and row count through the last two arguments. The copy below
                // goes by this row count and not by the texel height.
                GetSubresourceLayout(data.format, width, height, sub.rowBytes, sub.rows);
            }
            // The cast widens the product before it can wrap: 16384 texels of 16 bytes in 16384
            // rows are exactly 2^32 bytes, which is 0 in 32 bits. The bytes start as zero, so a
            // resource made without data has defined contents.
            sub.bytes.assign(size_t(sub.rowBytes) * sub.rows * sub.slices * data.sampleCount, 0);
            if (!initialData)
                continue;
            // Initial data is an array with one entry for each subresource, not one for the whole
            // texture. A caller that passes fewer entries makes this read past the end of its
            // array.
            const D3D11_SUBRESOURCE_DATA& source = initialData[mip + slice * data.mipLevels];
            if (!source.pSysMem)
                return false;
            // Kept just as the caller gave them, for GetD3D11InitialPitches to report. Buffers
            // record them as well, though their copy ignores them.
            sub.initialRowPitch = source.SysMemPitch;
            sub.initialSlicePitch = source.SysMemSlicePitch;
            if (data.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            {
                std::memcpy(sub.bytes.data(), source.pSysMem, sub.rowBytes);
                continue;
            }
            // A row pitch shorter than a row would make the source rows overlap. The slice pitch
            // matters from the second depth slice on, so a 2D texture may leave it at zero.
            if (source.SysMemPitch < sub.rowBytes ||
                (sub.slices > 1 && source.SysMemSlicePitch < sub.rowBytes * sub.rows))
                return false;
            // Source rows may carry padding but the stored ones are packed tight. With 16-byte
            // rows and 4 rows a slice, row 2 of slice 1 is stored at (1 * 4 + 2) * 16 = 96 and
            // read from one slice pitch plus two row pitches. Copying row by row drops the
            // padding.
            const UINT8* bytes = static_cast<const UINT8*>(source.pSysMem);
            for (UINT z = 0; z < sub.slices; ++z)
                for (UINT row = 0; row < sub.rows; ++row)
                    std::memcpy(&sub.bytes[(size_t(z) * sub.rows + row) * sub.rowBytes],
                                bytes + size_t(z) * source.SysMemSlicePitch +
                                    size_t(row) * source.SysMemPitch,
                                sub.rowBytes);
        }
    }
    return true;
}

// The checks every texture kind shares.
bool IsValidTexture(const SResourceData& data, bool hasData)
{
    // MakeTexture calls this after it has replaced a mip count of zero, so the count checked here
    // is the real one. The limit on the sides is not tested here but in MakeTexture, since it
    // depends on the dimension.
    const SFormatInfo* format = GetFormatInfo(data.format);
    if (!format || data.width == 0 || data.height == 0 || data.depth == 0)
        return false;
    if (data.arraySize == 0 || data.arraySize > kMaxArraySize)
        return false;
    if (!IsValidUsage(data.usage, data.cpuAccess, data.bindFlags, hasData))
        return false;
    // These three bindings belong to buffers.
    if (data.bindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER))
        return false;
    // Block-compressed formats, the ones with a block size, can be sampled but not drawn to,
    // written by a shader or used as depth.
    const bool output = data.bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS);
    if ((output || (data.bindFlags & D3D11_BIND_DEPTH_STENCIL)) && format->blockBytes)
        return false;
    // A depth format can only be a depth target; reading it needs the typeless family.
    if (format->depth && (data.bindFlags & ~D3D11_BIND_DEPTH_STENCIL))
        return false;
    // A typeless format passes because the depth view names the real depth format later, and
    // IsViewFormat then checks that the two belong together.
    if ((data.bindFlags & D3D11_BIND_DEPTH_STENCIL) && !format->depth && !format->typeless)
        return false;
    if (!IsSupportedSampleCount(data.sampleCount))
        return false;
    // A multisampled texture has a single mip, lives in default memory and must be a render or
    // depth target, as there is no other way to fill its samples.
    if (data.sampleCount > 1 && (data.mipLevels != 1 || data.usage != D3D11_USAGE_DEFAULT ||
                                 !(data.bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL))))
        return false;
    // A dynamic texture is a single subresource: one mip and one slice.
    if (data.usage == D3D11_USAGE_DYNAMIC && (data.mipLevels != 1 || data.arraySize != 1))
        return false;
    if (data.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
    {
        // A cube is six square 2D faces, so the array size must be 6, 12, 18 and so on. Zero would
        // pass the remainder test but has been refused above.
        if (data.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || data.arraySize % 6 != 0 ||
            data.width != data.height)
            return false;
    }
    // The longest side sets how many mips can exist: 256x64 allows 9, although the short side
    // reaches 1 after 7.
    const UINT largest = std::max({data.width, data.height, data.depth});
    return data.mipLevels <= MipCountFor(largest);
}

// A view's format: the same family as its resource's, and neither typeless nor of the wrong kind.
bool IsViewFormat(const SResourceData& data, DXGI_FORMAT viewFormat, bool depthView)
{
    // The kind has to match exactly in both directions. A depth format is refused for a shader or
    // render-target view even within the right family, and a colour format is refused for a depth
    // view. A typeless resource is therefore viewed through a typed member of its family.
    const SFormatInfo* view = GetFormatInfo(viewFormat);
    const SFormatInfo* resource = GetFormatInfo(data.format);
    if (!view || !resource || view->typeless || view->depth != depthView)
        return false;
    return view->family == resource->family;
}

// Tests that first to first + count lies inside the total without forming that sum, which could
// wrap. With first 1 and count 0xFFFFFFFF the sum would be 0 and look fine, but the count is
// larger than total - 1. Testing first < total beforehand keeps the subtraction from wrapping. An
// empty range is refused.
bool InRange(UINT first, UINT count, UINT total)
{
    return count > 0 && first < total && count <= total - first;
}

// -1 (all the rest) resolved against the total.
UINT Resolve(UINT count, UINT first, UINT total)
{
    // With a total of 10 and first 3, -1 becomes 7. A start beyond the end becomes 0, which
    // InRange then refuses. Other counts pass through unchanged and unchecked, so follow this with
    // InRange.
    return count == UINT(-1) ? (first < total ? total - first : 0) : count;
}

class CDevice;

// The DXGI face of a device, as a separate object made for each QueryInterface request. It leads
// from the device to the adapter it was created on.
class CDXGIDevice : public CObject<IDXGIDevice>
{
public:
    CDXGIDevice(ID3D11Device* device, IDXGIAdapter* adapter)
        : CObject<IDXGIDevice>("IDXGIDevice", {IID_IDXGIObject, IID_IDXGIDevice}), m_device(device),
          m_adapter(adapter)
    {
        // Both pointers are owned references, given back in the destructor. A caller may release
        // the device first and still use this object.
        m_device->AddRef();
        m_adapter->AddRef();
    }
    ~CDXGIDevice() override
    {
        m_adapter->Release();
        m_device->Release();
    }
    HRESULT GetParent(REFIID riid, void** parent) override
    {
        // The string is the key under which a failure can be injected for this call, so changing
        // it would cut off whatever sets that failure.
        if (HRESULT failure = TakeFailure("IDXGIDevice::GetParent"); FAILED(failure))
        {
            *parent = nullptr;
            return failure;
        }
        // QueryInterface decides whether the adapter offers the interface asked for, and adds the
        // caller's reference.
        return m_adapter->QueryInterface(riid, parent);
    }
    HRESULT GetAdapter(IDXGIAdapter** adapter) override
    {
        // The caller receives its own reference and must release it.
        m_adapter->AddRef();
        *adapter = m_adapter;
        return S_OK;
    }

private:
    ID3D11Device* m_device;
    IDXGIAdapter* m_adapter;
};

// Takes filters and writes them to the call log. The filter is neither stored nor applied to any
// message. The device reference keeps the device alive as long as the queue is held.
class CInfoQueue : public CObject<ID3D11InfoQueue>
{
public:
    explicit CInfoQueue(ID3D11Device* device)
        : CObject<ID3D11InfoQueue>("ID3D11InfoQueue", {IID_ID3D11InfoQueue}), m_device(device)
    {
        m_device->AddRef();
    }
    ~CInfoQueue() override { m_device->Release(); }
    HRESULT AddStorageFilterEntries(D3D11_INFO_QUEUE_FILTER* filter) override
    {
        if (!filter)
            return E_INVALIDARG;
        std::string ids;
        // Joins the denied message numbers with commas, so 3 and 7 become "3,7". The comma goes
        // before each number but the first.
        for (UINT i = 0; i < filter->DenyList.NumIDs; ++i)
            ids += (i ? "," : "") + std::to_string(filter->DenyList.pIDList[i]);
        // The allow list is logged as one total of its numbers, categories and severities. The
        // last two figures are counts from the deny list.
        LogCall("AddStorageFilterEntries deny=%s allow=%u categories=%u severities=%u", ids.c_str(),
                filter->AllowList.NumIDs + filter->AllowList.NumCategories + filter->AllowList.NumSeverities,
                filter->DenyList.NumCategories, filter->DenyList.NumSeverities);
        return S_OK;
    }

private:
    ID3D11Device* m_device;
};

class CDebug : public CObject<ID3D11Debug>
{
public:
    explicit CDebug(ID3D11Device* device)
        : CObject<ID3D11Debug>("ID3D11Debug", {IID_ID3D11Debug}), m_device(device)
    {
        m_device->AddRef();
    }
    ~CDebug() override { m_device->Release(); }
    HRESULT ReportLiveDeviceObjects(D3D11_RLDO_FLAGS flags) override
    {
        // The flags are logged but do not change what is reported.
        LogCall("ReportLiveDeviceObjects flags=%u", flags);
        // One line for each object, in the style of a debug-layer warning, goes to the debug
        // output and not to the call log.
        for (const std::string& object : DescribeLiveObjects())
            WriteDebugOutput(("D3D11 WARNING: Live " + object + "\n").c_str());
        return S_OK;
    }

private:
    ID3D11Device* m_device;
};

// The creation methods share one course: Check clears the out pointer and tests the arguments, the
// method's own rules may turn the result into E_INVALIDARG, an object is made if the result is
// still a success, and the outcome is logged. After Check, the description may be read only while
// the result is a success, because it can be null otherwise.
class CDevice : public CObject<ID3D11Device>
{
public:
    // Takes over the adapter reference it is given without adding one, so the caller must own a
    // reference and must not release it afterwards.
    CDevice(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags)
        : CObject<ID3D11Device>("ID3D11Device", {IID_ID3D11Device}), m_adapter(adapter), m_level(level),
          m_flags(flags)
    {
        // Done in the body, when the adapter, level and flags are already set, because the context
        // is handed this device.
        m_context = CreateImmediateContext(this);
    }
    ~CDevice() override
    {
        SafeRelease(m_context);
        SafeRelease(m_adapter);
    }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override
    {
        HRESULT hr = Check("CreateBuffer", desc, buffer);
        if (SUCCEEDED(hr))
        {
            // A constant buffer cannot share its binding with another use, and its size must be a
            // multiple of 16 bytes up to the Direct3D limit: 32 passes, 20 is refused.
            const bool constant = desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER;
            if (desc->ByteWidth == 0 ||
                !IsValidUsage(desc->Usage, desc->CPUAccessFlags, desc->BindFlags, initialData) ||
                (desc->BindFlags & D3D11_BIND_DEPTH_STENCIL) ||
                (constant && (desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER || desc->ByteWidth % 16 != 0 ||
                              desc->ByteWidth > D3D11_REQ_CONSTANT_BUFFER_BYTES)))
                hr = E_INVALIDARG;
        }
        // Declared outside the block so the log can name the object. It stays null when creation
        // is refused.
        CBuffer* made = nullptr;
        if (SUCCEEDED(hr))
        {
            made = new CBuffer("ID3D11Buffer", {IID_ID3D11Resource}, this, *desc);
            SResourceData& data = made->data;
            // Height, depth and the mip, array and sample counts are not set for a buffer. They
            // keep their initial values from SResourceData, and FillSubresources multiplies by
            // them.
            data.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
            data.width = desc->ByteWidth;
            data.bindFlags = desc->BindFlags;
            data.usage = desc->Usage;
            data.cpuAccess = desc->CPUAccessFlags;
            // Fails when initial data is given with a null pointer inside. The assignment after
            // this block runs on both paths, so it depends on SafeRelease leaving a null pointer
            // behind.
            if (!FillSubresources(data, initialData))
            {
                SafeRelease(made);
                hr = E_INVALIDARG;
            }
            *buffer = made;
        }
        if (desc)
            LogCall("CreateBuffer ByteWidth=%u Usage=%u BindFlags=%u CPUAccessFlags=%u MiscFlags=%u "
                    "StructureByteStride=%u data=%u,%u -> %s",
                    desc->ByteWidth, desc->Usage, desc->BindFlags, desc->CPUAccessFlags, desc->MiscFlags,
                    desc->StructureByteStride, initialData ? initialData->SysMemPitch : 0,
                    initialData ? initialData->SysMemSlicePitch : 0, ResultText(hr, made));
        return hr;
    }

    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture1D** texture) override
    {
        // With a null description the record keeps its initial values, and MakeTexture refuses the
        // call before using them for anything but the log. Height and depth are left alone because
        // a 1D texture has none.
        SResourceData data;
        if (desc)
        {
            data.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
            data.width = desc->Width;
            data.mipLevels = desc->MipLevels;
            data.arraySize = desc->ArraySize;
            data.format = desc->Format;
            data.usage = desc->Usage;
            data.bindFlags = desc->BindFlags;
            data.cpuAccess = desc->CPUAccessFlags;
            data.miscFlags = desc->MiscFlags;
        }
        return MakeTexture<CTexture1D>("CreateTexture1D", desc, data, initialData, texture);
    }

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override
    {
        SResourceData data;
        if (desc)
        {
            data.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
            data.width = desc->Width;
            data.height = desc->Height;
            data.mipLevels = desc->MipLevels;
            data.arraySize = desc->ArraySize;
            data.format = desc->Format;
            data.sampleCount = desc->SampleDesc.Count;
            data.usage = desc->Usage;
            data.bindFlags = desc->BindFlags;
            data.cpuAccess = desc->CPUAccessFlags;
            data.miscFlags = desc->MiscFlags;
            // The record has no place for the quality, so a non-zero one is expressed as a sample
            // count of 0, which IsValidTexture refuses. CheckMultisampleQualityLevels reports at
            // most one level, which makes 0 the one valid quality. The log then shows
            // SampleCount=0.
            if (desc->SampleDesc.Quality != 0)
                data.sampleCount = 0;
        }
        return MakeTexture<CTexture2D>("CreateTexture2D", desc, data, initialData, texture);
    }

    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture3D** texture) override
    {
        // The description has no array size or sample count, since volume textures have neither,
        // so both keep their initial values.
        SResourceData data;
        if (desc)
        {
            data.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
            data.width = desc->Width;
            data.height = desc->Height;
            data.depth = desc->Depth;
            data.mipLevels = desc->MipLevels;
            data.format = desc->Format;
            data.usage = desc->Usage;
            data.bindFlags = desc->BindFlags;
            data.cpuAccess = desc->CPUAccessFlags;
            data.miscFlags = desc->MiscFlags;
        }
        return MakeTexture<CTexture3D>("CreateTexture3D", desc, data, initialData, texture);
    }

    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override
    {
        SResourceData* data = GetResourceData(resource);
        HRESULT hr = Check("CreateShaderResourceView", data, view);
        // A zeroed copy stands in for a missing description, so the log has defined values to
        // print even when the call fails early.
        D3D11_SHADER_RESOURCE_VIEW_DESC d = desc ? *desc : D3D11_SHADER_RESOURCE_VIEW_DESC{};
        if (SUCCEEDED(hr) && !desc)
            d = DefaultShaderResourceView(*data);
        // The derived default goes through the same test as a caller's description. A buffer has
        // no usable default, so it needs a description of its own.
        if (SUCCEEDED(hr) && !IsValidShaderResourceView(*data, d))
            hr = E_INVALIDARG;
        CShaderResourceView* made = nullptr;
        if (SUCCEEDED(hr))
            *view = made = new CShaderResourceView("ID3D11ShaderResourceView", this, resource, d);
        // The four view numbers are read through the 2D-array member whatever the view's
        // dimension. For a buffer view the first two are its first element and element count.
        LogCall("CreateShaderResourceView resource=%s Format=%u ViewDimension=%u view=%u,%u,%u,%u -> %s",
                Name(resource).c_str(), d.Format, d.ViewDimension, d.Texture2DArray.MostDetailedMip,
                d.Texture2DArray.MipLevels, d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                ResultText(hr, made));
        return hr;
    }

    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view) override
    {
        SResourceData* data = GetResourceData(resource);
        HRESULT hr = Check("CreateUnorderedAccessView", data, view);
        // Unlike the other view methods, this one derives no default: a null description is
        // refused.
        if (SUCCEEDED(hr) && (!desc || !(data->bindFlags & D3D11_BIND_UNORDERED_ACCESS)))
            hr = E_INVALIDARG;
        if (SUCCEEDED(hr))
        {
            // Typed views only: the stand-in makes no structured or raw buffers.
            const SFormatInfo* format = GetFormatInfo(desc->Format);
            bool valid = format && !format->typeless && !format->depth;
            // The range is counted in elements: a 64-byte buffer viewed with a 32-bit format has
            // 64 * 8 / 32 = 16. The test for zero bits comes first and guards the division. For
            // textures the mip can be read through the Texture2D member, because each texture
            // variant of the description begins with it.
            if (valid && desc->ViewDimension == D3D11_UAV_DIMENSION_BUFFER)
                valid = data->dimension == D3D11_RESOURCE_DIMENSION_BUFFER && format->bitsPerPixel &&
                        InRange(desc->Buffer.FirstElement, desc->Buffer.NumElements,
                                data->width * 8 / format->bitsPerPixel);
            else if (valid)
                valid =
                    IsViewFormat(*data, desc->Format, false) && desc->Texture2D.MipSlice < data->mipLevels;
            if (!valid)
                hr = E_INVALIDARG;
        }
        CUnorderedAccessView* made = nullptr;
        if (SUCCEEDED(hr))
            *view = made = new CUnorderedAccessView("ID3D11UnorderedAccessView", this, resource, *desc);
        if (desc)
            LogCall("CreateUnorderedAccessView resource=%s Format=%u ViewDimension=%u view=%u,%u,%u -> %s",
                    Name(resource).c_str(), desc->Format, desc->ViewDimension, desc->Buffer.FirstElement,
                    desc->Buffer.NumElements, desc->Buffer.Flags, ResultText(hr, made));
        return hr;
    }

    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override
    {
        SResourceData* data = GetResourceData(resource);
        HRESULT hr = Check("CreateRenderTargetView", data, view);
        D3D11_RENDER_TARGET_VIEW_DESC d = desc ? *desc : D3D11_RENDER_TARGET_VIEW_DESC{};
        if (SUCCEEDED(hr) && !desc)
        {
            // The remaining fields stay zero, which means mip 0. A typeless texture has no default
            // view: its own format is copied here and IsViewFormat refuses it, so the caller must
            // name a typed one.
            d.Format = data->format;
            d.ViewDimension =
                data->sampleCount > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        }
        // The 2D-array member is passed for each dimension. IsValidTargetView picks out the fields
        // by position.
        if (SUCCEEDED(hr) &&
            (!(data->bindFlags & D3D11_BIND_RENDER_TARGET) || !IsViewFormat(*data, d.Format, false) ||
             !IsValidTargetView(*data, d.ViewDimension, d.Texture2DArray)))
            hr = E_INVALIDARG;
        CRenderTargetView* made = nullptr;
        if (SUCCEEDED(hr))
            *view = made = new CRenderTargetView("ID3D11RenderTargetView", this, resource, d);
        LogCall("CreateRenderTargetView resource=%s Format=%u ViewDimension=%u view=%u,%u,%u -> %s",
                Name(resource).c_str(), d.Format, d.ViewDimension, d.Texture2DArray.MipSlice,
                d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, ResultText(hr, made));
        return hr;
    }

    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override
    {
        SResourceData* data = GetResourceData(resource);
        HRESULT hr = Check("CreateDepthStencilView", data, view);
        D3D11_DEPTH_STENCIL_VIEW_DESC d = desc ? *desc : D3D11_DEPTH_STENCIL_VIEW_DESC{};
        if (SUCCEEDED(hr) && !desc)
        {
            // As with render targets, the default is mip 0 in the texture's own format, so a
            // typeless depth texture needs a description.
            d.Format = data->format;
            d.ViewDimension =
                data->sampleCount > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        }
        if (SUCCEEDED(hr))
        {
            // The depth view's dimensions are numbered one lower than the render-target view's.
            const UINT dimension = d.ViewDimension == D3D11_DSV_DIMENSION_UNKNOWN ? 0 : d.ViewDimension + 1;
            // After the shift a 2D depth view, 3, becomes the render-target value 4. The value 7,
            // which is no depth dimension, would become 8, the 3D target, so that case is refused
            // here explicitly.
            if (!(data->bindFlags & D3D11_BIND_DEPTH_STENCIL) || !IsViewFormat(*data, d.Format, true) ||
                dimension == D3D11_RTV_DIMENSION_TEXTURE3D ||
                !IsValidTargetView(*data, static_cast<D3D11_RTV_DIMENSION>(dimension), d.Texture2DArray))
                hr = E_INVALIDARG;
        }
        CDepthStencilView* made = nullptr;
        if (SUCCEEDED(hr))
            *view = made = new CDepthStencilView("ID3D11DepthStencilView", this, resource, d);
        LogCall("CreateDepthStencilView resource=%s Format=%u ViewDimension=%u Flags=%u view=%u,%u,%u -> %s",
                Name(resource).c_str(), d.Format, d.ViewDimension, d.Flags, d.Texture2DArray.MipSlice,
                d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, ResultText(hr, made));
        return hr;
    }

    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                              SIZE_T length, ID3D11InputLayout** layout) override;

    HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                               ID3D11VertexShader** shader) override
    {
        // The stage number is 0 for vertex, 1 for pixel and 2 for compute, and must equal the
        // stage reflection finds in the bytecode. The class linkage argument is ignored in all
        // three methods.
        return MakeShader<ID3D11VertexShader>("CreateVertexShader", "ID3D11VertexShader", 0, bytecode, length,
                                              shader);
    }
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                              ID3D11PixelShader** shader) override
    {
        return MakeShader<ID3D11PixelShader>("CreatePixelShader", "ID3D11PixelShader", 1, bytecode, length,
                                             shader);
    }
    HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                ID3D11ComputeShader** shader) override
    {
        return MakeShader<ID3D11ComputeShader>("CreateComputeShader", "ID3D11ComputeShader", 2, bytecode,
                                               length, shader);
    }

    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override
    {
        HRESULT hr = Check("CreateBlendState", desc, state);
        if (SUCCEEDED(hr))
        {
            // Each entry of the target array is checked, whether or not its blending is enabled,
            // so a caller has to fill them all with valid values. Operations run from 1 (add) to 5
            // (max), and the write mask has four bits, one for each channel.
            for (const D3D11_RENDER_TARGET_BLEND_DESC& target : desc->RenderTarget)
                if (!IsBlend(target.SrcBlend) || !IsBlend(target.DestBlend) ||
                    !IsBlend(target.SrcBlendAlpha) || !IsBlend(target.DestBlendAlpha) || target.BlendOp < 1 ||
                    target.BlendOp > 5 || target.BlendOpAlpha < 1 || target.BlendOpAlpha > 5 ||
                    target.RenderTargetWriteMask > 15)
                    hr = E_INVALIDARG;
        }
        return MakeDescribed<CBlendState>("CreateBlendState", "ID3D11BlendState", hr, desc, state);
    }

    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                    ID3D11DepthStencilState** state) override
    {
        HRESULT hr = Check("CreateDepthStencilState", desc, state);
        // Both stencil faces must hold valid values even when the stencil test is off. The write
        // mask is 0 for none or 1 for all.
        if (SUCCEEDED(hr) && (desc->DepthWriteMask > 1 || !IsComparison(desc->DepthFunc) ||
                              !IsStencilFace(desc->FrontFace) || !IsStencilFace(desc->BackFace)))
            hr = E_INVALIDARG;
        return MakeDescribed<CDepthStencilState>("CreateDepthStencilState", "ID3D11DepthStencilState", hr,
                                                 desc, state);
    }

    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override
    {
        HRESULT hr = Check("CreateRasterizerState", desc, state);
        // Fill modes are 2 (wireframe) and 3 (solid). Cull modes are 1 (none), 2 (front) and 3
        // (back). A zeroed description therefore fails.
        if (SUCCEEDED(hr) &&
            (desc->FillMode < 2 || desc->FillMode > 3 || desc->CullMode < 1 || desc->CullMode > 3))
            hr = E_INVALIDARG;
        return MakeDescribed<CRasterizerState>("CreateRasterizerState", "ID3D11RasterizerState", hr, desc,
                                               state);
    }

    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override
    {
        HRESULT hr = Check("CreateSamplerState", desc, state);
        if (SUCCEEDED(hr))
        {
            // Bit 0x80 marks a comparison filter, so masking with 0x7f matches both anisotropic
            // forms, 0x55 and 0xd5. In the other filters, 0x10, 0x04 and 0x01 choose linear for
            // min, mag and mip, and with 0x80 they make up 0x95. So 0x15 passes the second test,
            // while 0x55 needs the first because of its extra 0x40.
            const bool anisotropic = (desc->Filter & 0x7f) == D3D11_FILTER_ANISOTROPIC;
            const bool filter = anisotropic || (desc->Filter & ~0x95u) == 0;
            // The upper limit on anisotropy holds for each filter, the lower one for anisotropic
            // filters alone, so a linear sampler may leave the field at 0. The comparison function
            // must be valid even if the filter makes no comparison.
            if (!filter || !IsAddress(desc->AddressU) || !IsAddress(desc->AddressV) ||
                !IsAddress(desc->AddressW) || !IsComparison(desc->ComparisonFunc) ||
                desc->MaxAnisotropy > kMaxAnisotropy || (anisotropic && desc->MaxAnisotropy < 1))
                hr = E_INVALIDARG;
        }
        // Uses the half of MakeDescribed that does not log, so the sampler's fields can go into a
        // fuller line of its own.
        CSamplerState* made = MakeDescribedObject<CSamplerState>("ID3D11SamplerState", hr, desc, state);
        if (desc)
            LogCall("CreateSamplerState Filter=0x%x Address=%u,%u,%u MaxAnisotropy=%u ComparisonFunc=%u "
                    "LOD=%g,%g,%g -> %s",
                    desc->Filter, desc->AddressU, desc->AddressV, desc->AddressW, desc->MaxAnisotropy,
                    desc->ComparisonFunc, desc->MipLODBias, desc->MinLOD, desc->MaxLOD, ResultText(hr, made));
        return hr;
    }

    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override
    {
        HRESULT hr = Check("CreateQuery", desc, query);
        // 15 is the last query type in the Direct3D 11 enumeration.
        if (SUCCEEDED(hr) && desc->Query > 15)
            hr = E_INVALIDARG;
        CQuery* made = MakeDescribedObject<CQuery>("ID3D11Query", hr, desc, query);
        if (desc)
            LogCall("CreateQuery Query=%u MiscFlags=%u -> %s", desc->Query, desc->MiscFlags,
                    ResultText(hr, made));
        return hr;
    }

    HRESULT CreatePredicate(const D3D11_QUERY_DESC* desc, ID3D11Predicate** predicate) override
    {
        HRESULT hr = Check("CreatePredicate", desc, predicate);
        // Stream-output overflow predicates are refused. The occlusion predicate is the one kind
        // made here.
        if (SUCCEEDED(hr) && desc->Query != D3D11_QUERY_OCCLUSION_PREDICATE)
            hr = E_INVALIDARG;
        CPredicate* made = MakeDescribedObject<CPredicate>("ID3D11Predicate", hr, desc, predicate);
        if (desc)
            LogCall("CreatePredicate Query=%u MiscFlags=%u -> %s", desc->Query, desc->MiscFlags,
                    ResultText(hr, made));
        return hr;
    }

    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) override
    {
        // An error leaves the caller's value untouched. An unknown format or an unsupported count
        // within the limit is no error: the call succeeds with 0 levels.
        if (!levels || sampleCount > kMaxSampleCount)
            return E_INVALIDARG;
        *levels = GetFormatInfo(format) && IsSupportedSampleCount(sampleCount) ? 1 : 0;
        return S_OK;
    }

    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }

    void GetImmediateContext(ID3D11DeviceContext** context) override
    {
        // The device keeps its own reference, and the one added here belongs to the caller.
        m_context->AddRef();
        *context = m_context;
    }

protected:
    // Serves the interfaces that separate objects provide. Each request makes a new object that
    // holds a reference to this device. It is handed out without an AddRef, so the reference it
    // starts with becomes the caller's.
    HRESULT QueryOther(REFIID riid, void** object) override
    {
        if (riid == IID_IDXGIDevice)
        {
            if (HRESULT failure = TakeFailure("QueryInterface(IDXGIDevice)"); FAILED(failure))
                return failure;
            *object = static_cast<IDXGIDevice*>(new CDXGIDevice(this, m_adapter));
            return S_OK;
        }
        // The debug layer's interfaces exist only on a device made with the debug flag.
        if (!(m_flags & D3D11_CREATE_DEVICE_DEBUG))
            return E_NOINTERFACE;
        if (riid == IID_ID3D11InfoQueue)
        {
            *object = static_cast<ID3D11InfoQueue*>(new CInfoQueue(this));
            return S_OK;
        }
        if (riid == IID_ID3D11Debug)
        {
            *object = static_cast<ID3D11Debug*>(new CDebug(this));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    // The injected failure, else E_INVALIDARG for missing arguments.
    template <typename TArgument, typename TOut>
    HRESULT Check(const char* method, const TArgument* argument, TOut** out)
    {
        // The out pointer is cleared before anything can fail, so a caller sees null after each
        // refusal. An injected failure comes next and wins over bad arguments. The argument may be
        // a description, resource data or bytecode, since it is merely tested for null.
        if (out)
            *out = nullptr;
        if (HRESULT failure = TakeFailure(method); FAILED(failure))
            return failure;
        return argument && out ? S_OK : E_INVALIDARG;
    }

    template <typename TTexture, typename TDesc, typename TInterface>
    HRESULT MakeTexture(const char* method, const TDesc* desc, SResourceData& data,
                        const D3D11_SUBRESOURCE_DATA* initialData, TInterface** texture)
    {
        HRESULT hr = Check(method, desc, texture);
        // A count of 0 asks for the full chain, so 256x128 becomes 9. It has to be settled before
        // validation and allocation, both of which work with the real number. The log shows that
        // number too.
        if (SUCCEEDED(hr) && data.mipLevels == 0)
            data.mipLevels = MipCountFor(std::max({data.width, data.height, data.depth}));
        if (SUCCEEDED(hr))
        {
            // The limit depends on the dimension: a side of 4096 is fine for a 2D texture and too
            // large for a 3D one.
            const UINT largest =
                data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? kMaxTexture3DSize : kMaxTextureSize;
            if (!IsValidTexture(data, initialData) ||
                std::max({data.width, data.height, data.depth}) > largest)
                hr = E_INVALIDARG;
        }
        TTexture* made = nullptr;
        if (SUCCEEDED(hr))
        {
            // Skipping six characters drops "Create" from the method name, so "CreateTexture2D"
            // names the object "Texture2D". The method passed in must begin with that word.
            made = new TTexture(method + 6, {IID_ID3D11Resource}, this, *desc);
            // The log at the end still reads the number fields of data after this move, which
            // depends on the move leaving them as they were. A string or container logged there
            // could come out empty.
            made->data = std::move(data);
            // Allocation and copying happen in the finished object, so unusable initial data means
            // releasing it again. As in CreateBuffer, the assignment below then needs SafeRelease
            // to have cleared the pointer.
            if (!FillSubresources(made->data, initialData))
            {
                SafeRelease(made);
                hr = E_INVALIDARG;
            }
            *texture = made;
        }
        // The values come from the record and not from the description, so a call with a null
        // description is logged as well.
        LogCall("%s %ux%ux%u MipLevels=%u ArraySize=%u Format=%u SampleCount=%u Usage=%u BindFlags=%u "
                "CPUAccessFlags=%u MiscFlags=%u data=%s -> %s",
                method, data.width, data.height, data.depth, data.mipLevels, data.arraySize, data.format,
                data.sampleCount, data.usage, data.bindFlags, data.cpuAccess, data.miscFlags,
                initialData ? "yes" : "no", ResultText(hr, made));
        return hr;
    }

    template <typename TInterface>
    HRESULT MakeShader(const char* method, const char* kind, int stage, const void* bytecode, SIZE_T length,
                       TInterface** shader)
    {
        HRESULT hr = Check(method, bytecode, shader);
        SD3D11ShaderReflection reflection;
        // Check has already refused null bytecode, so reflection gets a pointer to work on. Code
        // that cannot be read and code for another stage are refused alike.
        if (SUCCEEDED(hr) && (!ReflectD3D11Shader(bytecode, length, reflection) || reflection.stage != stage))
            hr = E_INVALIDARG;
        // Compute shaders need feature level 10.0 or higher.
        if (SUCCEEDED(hr) && stage == 2 && m_level < D3D_FEATURE_LEVEL_10_0)
            hr = E_INVALIDARG;
        CShader<TInterface>* made = nullptr;
        if (SUCCEEDED(hr))
            *shader = made = new CShader<TInterface>(kind, this, bytecode, length, reflection);
        LogCall("%s size=%zu -> %s", method, bytecode ? length : 0, ResultText(hr, made));
        return hr;
    }

    template <typename TObject, typename TDesc, typename TInterface>
    TObject* MakeDescribedObject(const char* kind, HRESULT hr, const TDesc* desc, TInterface** out)
    {
        // The description may be null on this path and must not be touched. The out pointer was
        // already cleared by Check.
        if (FAILED(hr))
            return nullptr;
        TObject* made = new TObject(kind, this, *desc);
        *out = made;
        return made;
    }

    template <typename TObject, typename TDesc, typename TInterface>
    HRESULT MakeDescribed(const char* method, const char* kind, HRESULT hr, const TDesc* desc,
                          TInterface** out)
    {
        TObject* made = MakeDescribedObject<TObject>(kind, hr, desc, out);
        LogCall("%s -> %s", method, ResultText(hr, made));
        return hr;
    }

    // The gap is in the Direct3D enumeration itself: 12 and 13 have no blend factor, and the
    // dual-source factors end at 19. Zero is refused too.
    static bool IsBlend(UINT blend) { return (blend >= 1 && blend <= 11) || (blend >= 14 && blend <= 19); }
    static bool IsComparison(UINT function) { return function >= 1 && function <= 8; }
    static bool IsAddress(UINT mode) { return mode >= 1 && mode <= 5; }
    // The three operations run from 1 (keep) to 8 (decrement with wrap), so a zeroed face is
    // invalid.
    static bool IsStencilFace(const D3D11_DEPTH_STENCILOP_DESC& face)
    {
        auto op = [](UINT value) { return value >= 1 && value <= 8; };
        return op(face.StencilFailOp) && op(face.StencilDepthFailOp) && op(face.StencilPassOp) &&
               IsComparison(face.StencilFunc);
    }

    static D3D11_SHADER_RESOURCE_VIEW_DESC DefaultShaderResourceView(const SResourceData& data)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC d = {};
        d.Format = data.format;
        switch (data.dimension)
        {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension =
                data.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            d.ViewDimension = data.sampleCount > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMS
                              : data.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY
                                                   : D3D11_SRV_DIMENSION_TEXTURE2D;
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            break;
        default:
            d.ViewDimension = D3D11_SRV_DIMENSION_UNKNOWN;
        }
        // Covers all mips and slices. Writing through the 2D-array member also serves the other
        // kinds, whose first two fields are likewise the first mip and the mip count. The 1D array
        // shares all four fields.
        d.Texture2DArray = {0, data.mipLevels, 0, data.arraySize};
        return d;
    }

    static bool IsValidShaderResourceView(const SResourceData& data, const D3D11_SHADER_RESOURCE_VIEW_DESC& d)
    {
        if (!(data.bindFlags & D3D11_BIND_SHADER_RESOURCE))
            return false;
        if (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFER)
        {
            // Buffers are handled before the family check, since a buffer has no format of its own
            // to compare with. The element count is worked out as for unordered access views.
            const SFormatInfo* format = GetFormatInfo(d.Format);
            return data.dimension == D3D11_RESOURCE_DIMENSION_BUFFER && format && !format->typeless &&
                   !format->depth && format->bitsPerPixel &&
                   InRange(d.Buffer.FirstElement, d.Buffer.NumElements,
                           data.width * 8 / format->bitsPerPixel);
        }
        if (!IsViewFormat(data, d.Format, false))
            return false;
        const bool is2D = data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        const bool multisampled = data.sampleCount > 1;
        const bool cube = data.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
        // Turns -1 into the remaining mips before the range check: with 9 mips, first 2 and count
        // -1 give 7, which just fits. The slices helper does the same for the array.
        auto mips = [&](UINT first, UINT count)
        { return InRange(first, Resolve(count, first, data.mipLevels), data.mipLevels); };
        auto slices = [&](UINT first, UINT count)
        { return InRange(first, Resolve(count, first, data.arraySize), data.arraySize); };
        switch (d.ViewDimension)
        {
        case D3D11_SRV_DIMENSION_TEXTURE1D:
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D &&
                   mips(d.Texture1D.MostDetailedMip, d.Texture1D.MipLevels);
        case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D &&
                   mips(d.Texture1DArray.MostDetailedMip, d.Texture1DArray.MipLevels) &&
                   slices(d.Texture1DArray.FirstArraySlice, d.Texture1DArray.ArraySize);
        case D3D11_SRV_DIMENSION_TEXTURE2D:
            return is2D && !multisampled && mips(d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels);
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
            return is2D && !multisampled &&
                   mips(d.Texture2DArray.MostDetailedMip, d.Texture2DArray.MipLevels) &&
                   slices(d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize);
        // A multisampled texture has a single mip, so the view has no mip range to check.
        case D3D11_SRV_DIMENSION_TEXTURE2DMS:
            return is2D && multisampled;
        case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
            return is2D && multisampled &&
                   slices(d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize);
        case D3D11_SRV_DIMENSION_TEXTURE3D:
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D &&
                   mips(d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels);
        // The cube flag is enough here, because creation let it through for square 2D textures
        // with a multiple of six slices.
        case D3D11_SRV_DIMENSION_TEXTURECUBE:
            return is2D && cube && mips(d.TextureCube.MostDetailedMip, d.TextureCube.MipLevels);
        // The range is counted in faces and not in cubes: 2 cubes from face 6 take faces 6 to 17,
        // so the array needs at least 18 slices.
        case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
            return is2D && cube && mips(d.TextureCubeArray.MostDetailedMip, d.TextureCubeArray.MipLevels) &&
                   d.TextureCubeArray.NumCubes > 0 &&
                   InRange(d.TextureCubeArray.First2DArrayFace, d.TextureCubeArray.NumCubes * 6,
                           data.arraySize);
        default:
            return false;
        }
    }

    // Render-target and depth-stencil views share their field layout (mip, first slice, count).
    static bool IsValidTargetView(const SResourceData& data, D3D11_RTV_DIMENSION dimension,
                                  const D3D11_TEX1D_ARRAY_RTV& view)
    {
        const bool multisampled = data.sampleCount > 1;
        const bool is2D = data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        // Worked out for each dimension but used just by the ones that have mips. In a
        // multisampled array view this position holds the first slice, so that case must not look
        // at it.
        const bool mip = view.MipSlice < data.mipLevels;
        switch (dimension)
        {
        case D3D11_RTV_DIMENSION_TEXTURE1D:
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mip;
        case D3D11_RTV_DIMENSION_TEXTURE1DARRAY:
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mip &&
                   InRange(view.FirstArraySlice,
                           Resolve(view.ArraySize, view.FirstArraySlice, data.arraySize), data.arraySize);
        case D3D11_RTV_DIMENSION_TEXTURE2D:
            return is2D && !multisampled && mip;
        case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
            return is2D && !multisampled && mip &&
                   InRange(view.FirstArraySlice,
                           Resolve(view.ArraySize, view.FirstArraySlice, data.arraySize), data.arraySize);
        case D3D11_RTV_DIMENSION_TEXTURE2DMS:
            return is2D && multisampled;
        case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
        {
            // Multisampled arrays keep their first slice and count where the others keep the mip.
            const UINT first = view.MipSlice;
            // The field names mislead here. A view of 3 slices starting at slice 2 arrives as
            // MipSlice 2 and FirstArraySlice 3, and it fits an array of 5 or more. A count of -1
            // takes the rest.
            const UINT count = view.FirstArraySlice;
            return is2D && multisampled &&
                   InRange(first, Resolve(count, first, data.arraySize), data.arraySize);
        }
        case D3D11_RTV_DIMENSION_TEXTURE3D:
        {
            // A volume's depth slices stand in for array slices, and their number shrinks with the
            // mip: depth 16 at mip 2 leaves 4. The mip is compared with the mip count after this
            // line, so the shift is held to 31, because shifting a 32-bit value by 32 or more is
            // undefined.
            const UINT depth = std::max(1u, data.depth >> std::min(view.MipSlice, 31u));
            return data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D && mip &&
                   InRange(view.FirstArraySlice, Resolve(view.ArraySize, view.FirstArraySlice, depth), depth);
        }
        default:
            return false;
        }
    }

    // An owned reference, taken over from D3D11CreateDevice and shared with each CDXGIDevice,
    // which adds its own.
    IDXGIAdapter* m_adapter;
    D3D_FEATURE_LEVEL m_level;
    // The creation flags. The debug bit decides whether QueryOther offers the info queue and debug
    // interfaces.
    UINT m_flags;
    ID3D11DeviceContext* m_context = nullptr;
};

HRESULT CDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                   SIZE_T length, ID3D11InputLayout** layout)
{
    // Check tests the bytecode and not the elements, because an empty layout may come with a null
    // element array. The test below demands the array once the count is above zero.
    HRESULT hr = Check("CreateInputLayout", bytecode, layout);
    SD3D11ShaderReflection reflection;
    if (SUCCEEDED(hr) &&
        ((count && !elements) || !ReflectD3D11Shader(bytecode, length, reflection) || reflection.stage != 0))
        hr = E_INVALIDARG;
    // The elements are copied, names included, so the layout does not depend on the caller's
    // strings after this call.
    std::vector<CInputLayout::SElement> made;
    std::string text;
    for (UINT i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        // Slots run from 0 to 31. A per-vertex element must have a step rate of 0, since the rate
        // counts instances.
        if (!e.SemanticName || !GetFormatInfo(e.Format) || e.InputSlot >= 32 ||
            (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA && e.InstanceDataStepRate != 0))
        {
            hr = E_INVALIDARG;
            break;
        }
        std::string semantic = e.SemanticName;
        // Semantic names are not case-sensitive, so they are stored in upper case. The comparison
        // below is exact and needs the reflected names in upper case as well. The cast to unsigned
        // char matters because toupper is undefined for negative values.
        for (char& c : semantic)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        made.push_back({semantic, e.SemanticIndex, e.Format, e.InputSlot, e.AlignedByteOffset,
                        e.InputSlotClass, e.InstanceDataStepRate});
        // Logs each element as name and index, format number, slot and offset, such as
        // "TEXCOORD1:16@0+12". Elements that are not per vertex end in "/i" and the step rate.
        text += " " + semantic + std::to_string(e.SemanticIndex) + ":" + std::to_string(e.Format) + "@" +
                std::to_string(e.InputSlot) + "+" + std::to_string(e.AlignedByteOffset) +
                (e.InputSlotClass ? "/i" + std::to_string(e.InstanceDataStepRate) : "");
    }
    // Every input the vertex code reads must be fed by an element, as Direct3D demands.
    for (const SD3D11ShaderInput& input : reflection.inputs)
    {
        if (FAILED(hr))
            break;
        // Index 0 may be written or left out, so a POSITION element with index 0 feeds an input
        // called "POSITION" or "POSITION0". Other indices must appear, as in "TEXCOORD1". Elements
        // that no input uses are allowed.
        const bool fed = std::any_of(
            made.begin(), made.end(),
            [&](const CInputLayout::SElement& e)
            {
                const std::string name = e.semantic + (e.index ? std::to_string(e.index) : "");
                return name == input.semantic || e.semantic + std::to_string(e.index) == input.semantic;
            });
        if (!fed)
            hr = E_INVALIDARG;
    }
    CInputLayout* result = nullptr;
    if (SUCCEEDED(hr))
        *layout = result = new CInputLayout(this, std::move(made));
    LogCall("CreateInputLayout count=%u%s -> %s", count, text.c_str(), ResultText(hr, result));
    return hr;
}

} // namespace

// Makes a render target directly, without the argument checks, injected failures or logging of
// CreateTexture2D, so the caller must pass a usable size and format. The reference returned
// belongs to the caller.
ID3D11Texture2D* CreateBackBuffer(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format)
{
    const D3D11_TEXTURE2D_DESC desc = {
        width, height, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    CTexture2D* texture =
        new CTexture2D("ID3D11Texture2D", {IID_ID3D11Resource, IID_ID3D11Texture2D}, device, desc);
    SResourceData& data = texture->data;
    // The record repeats the description by hand, so a change to one must be made in the other.
    // The mip, array and sample counts keep their initial values.
    data.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    data.width = width;
    data.height = height;
    data.format = format;
    data.bindFlags = D3D11_BIND_RENDER_TARGET;
    // The result can be ignored, because without initial data there is nothing that could be
    // refused.
    FillSubresources(data, nullptr);
    return texture;
}

} // namespace d3d11_standin

using namespace d3d11_standin;

// The order of steps shows from outside: the call is logged before it can fail, then the out
// pointers are cleared, then an injected failure wins over bad arguments. The feature level is
// written once an adapter has been found, so earlier failures leave it untouched.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext)
{
    std::string levels;
    for (UINT i = 0; featureLevels && i < featureLevelCount; ++i)
    {
        // The longest piece is a comma, "0x", eight digits and the terminator, 12 characters in
        // all, so 16 are enough.
        char level[16];
        std::snprintf(level, sizeof(level), "%s0x%x", i ? "," : "", featureLevels[i]);
        levels += level;
    }
    LogCall("D3D11CreateDevice adapter=%s driver=%u flags=0x%x levels=%s sdk=%u", Name(adapter).c_str(),
            driverType, flags, levels.c_str(), sdkVersion);
    if (device)
        *device = nullptr;
    if (immediateContext)
        *immediateContext = nullptr;
    if (HRESULT failure = TakeFailure("D3D11CreateDevice"); FAILED(failure))
        return failure;
    // An explicit adapter requires the unknown driver type, and no adapter requires the hardware
    // type. Software rasterizers are refused, and so is a level count without a list.
    if (sdkVersion != D3D11_SDK_VERSION || software || (adapter && driverType != D3D_DRIVER_TYPE_UNKNOWN) ||
        (!adapter && driverType != D3D_DRIVER_TYPE_HARDWARE) || (featureLevelCount && !featureLevels))
        return E_INVALIDARG;
    const D3D_FEATURE_LEVEL supported = GetConfig().featureLevel;
    // Zero means that nothing has been chosen yet, and the loop stops at the first non-zero value.
    D3D_FEATURE_LEVEL chosen = static_cast<D3D_FEATURE_LEVEL>(0);
    // The first level in the caller's order that the configured one covers wins, not the highest.
    // With 10_1 supported, the list 11_0, 10_1, 10_0 gives 10_1, but 10_0 placed first would give
    // 10_0.
    for (UINT i = 0; i < featureLevelCount && !chosen; ++i)
        if (featureLevels[i] <= supported)
            chosen = featureLevels[i];
    // Without a list the level is capped at 11_0, even if a higher one is configured. A caller
    // that wants more must ask for it.
    if (!featureLevelCount)
        chosen = std::min(supported, D3D_FEATURE_LEVEL_11_0);
    if (!chosen)
        return E_INVALIDARG;
    // Without an adapter the default one serves: the first.
    if (adapter)
        adapter->AddRef();
    else
        adapter = CreateAdapter(0);
    // From here on this function owns one adapter reference, added or newly created, and each path
    // below must release it or pass it on.
    if (!adapter)
        return E_FAIL;
    if (featureLevel)
        *featureLevel = chosen;
    // A caller may ask just which level it would get by passing no device pointer. The answer is
    // already written, so the adapter is given back and S_FALSE returned. No context is made in
    // this case.
    if (!device)
    {
        adapter->Release();
        return S_FALSE;
    }
    // The adapter reference passes to the device, so there is no release here.
    CDevice* made = new CDevice(adapter, chosen, flags);
    LogCall("Device %s on adapter %u level 0x%x", Name(made).c_str(), GetAdapterIndex(adapter), chosen);
    *device = made;
    if (immediateContext)
        made->GetImmediateContext(immediateContext);
    return S_OK;
}

// Returns a copy, so later writes to the resource do not show in it. Rows are packed tight at the
// stored row length, whatever pitch the caller used at creation. An unknown resource or an index
// out of range gives an empty vector.
std::vector<UINT8> ReadD3D11Subresource(ID3D11Resource* resource, UINT subresource)
{
    SResourceData* data = GetResourceData(resource);
    if (!data || subresource >= data->subresources.size())
        return {};
    return data->subresources[subresource].bytes;
}

void GetD3D11InitialPitches(ID3D11Resource* resource, UINT subresource, UINT& rowPitch, UINT& slicePitch)
{
    // Cleared first, so an unknown resource or an index out of range reports zero for both
    // pitches.
    rowPitch = slicePitch = 0;
    SResourceData* data = GetResourceData(resource);
    if (!data || subresource >= data->subresources.size())
        return;
    rowPitch = data->subresources[subresource].initialRowPitch;
    slicePitch = data->subresources[subresource].initialSlicePitch;
}
