#include "platform/d3d11/d3d11_standin.h"
#include "platform/d3d11/d3dcompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

class D3D11StandInTest : public testing::Test
{
protected:
    // The reset comes before the device is made, so that the device belongs to the fresh state.
    void SetUp() override
    {
        ResetD3D11StandIn();
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                                    D3D11_SDK_VERSION, &device, nullptr, nullptr),
                  S_OK);
    }
    // The device has to go first, since the count is expected to reach zero. A reference that a
    // test forgot to release shows up here, not in the test's own checks.
    void TearDown() override
    {
        device->Release();
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
    }

    // Reports only the result and releases the buffer at once, so a table of cases leaves no live
    // objects behind. When data is given it must hold at least width bytes.
    HRESULT MakeBuffer(UINT width, D3D11_USAGE usage, UINT bind, UINT cpu, const void* data = nullptr)
    {
        // The two trailing zeros are the misc flags and the structure stride, which none of these
        // cases use.
        const D3D11_BUFFER_DESC desc = {width, usage, bind, cpu, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {data, width, width};
        ID3D11Buffer* buffer = nullptr;
        // Without data the whole initial-data pointer is null, not a structure with a null pointer
        // inside; the immutable cases depend on that difference.
        const HRESULT hr = device->CreateBuffer(&desc, data ? &initial : nullptr, &buffer);
        if (buffer)
            buffer->Release();
        return hr;
    }

    // Holds the one reference from D3D11CreateDevice, which TearDown releases.
    ID3D11Device* device = nullptr;
};

TEST_F(D3D11StandInTest, BufferDescriptionsAreValidatedLikeDirect3D)
{
    // As long as the 64 bytes of the one row that passes data.
    const uint8_t data[64] = {};
    struct Case
    {
        UINT width;
        D3D11_USAGE usage;
        UINT bind;
        UINT cpu;
        bool withData;
        HRESULT expected;
    };
    // Most refused rows break one rule next to a similar row that is accepted. A constant buffer's
    // size must be a multiple of 16 and at most 65536: 100 is 6 * 16 + 4 and fails the first rule,
    // while 65552 is 4097 * 16 and fails only the second. Constant buffers also share their bind
    // flag with no other, staging buffers take no bind flags, and immutable ones need their data
    // at creation.
    const Case cases[] = {
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, false, S_OK},
        {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, false, E_INVALIDARG},
        {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, false, E_INVALIDARG},
        {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, true, S_OK},
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, false, E_INVALIDARG},
        {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, false, S_OK},
        {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_UNORDERED_ACCESS, D3D11_CPU_ACCESS_WRITE, false, E_INVALIDARG},
        {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, false, S_OK},
        {64, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, false, E_INVALIDARG},
        {100, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, false, E_INVALIDARG},
        {65536, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, false, S_OK},
        {65552, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, false, E_INVALIDARG},
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_SHADER_RESOURCE, 0, false,
         E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeBuffer(c.width, c.usage, c.bind, c.cpu, c.withData ? data : nullptr), c.expected)
            << c.width << " usage " << c.usage << " bind " << c.bind << " cpu " << c.cpu;
}

TEST_F(D3D11StandInTest, TexturesAndViewsAreCheckedAgainstEachOther)
{
    D3D11_TEXTURE2D_DESC desc = {
        8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {3, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    // A sample count of 3 is refused; the same description with 4 is accepted, so the count alone
    // decides.
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
    desc.SampleDesc.Count = 4;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);

    // Not bound for reading; a single-sampled view of a multisampled texture; a typeless view.
    ID3D11ShaderResourceView* shaderView = nullptr;
    // A null description asks for a view in the texture's own format, which leaves the missing
    // shader resource bind flag as the reason for the refusal.
    EXPECT_EQ(device->CreateShaderResourceView(texture, nullptr, &shaderView), E_INVALIDARG);
    D3D11_RENDER_TARGET_VIEW_DESC target = {};
    target.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ID3D11RenderTargetView* targetView = nullptr;
    EXPECT_EQ(device->CreateRenderTargetView(texture, &target, &targetView), E_INVALIDARG);
    target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
    target.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
    EXPECT_EQ(device->CreateRenderTargetView(texture, &target, &targetView), E_INVALIDARG);
    target.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    // With the multisampled dimension and a typed format the view is made, though its sRGB format
    // differs from the texture's own.
    ASSERT_EQ(device->CreateRenderTargetView(texture, &target, &targetView), S_OK);
    // The view keeps its texture alive.
    texture->Release();
    ID3D11Resource* resource = nullptr;
    // GetResource adds a reference, so the result is released separately. The view's release after
    // it drops the last hold on the texture, which TearDown's count confirms.
    targetView->GetResource(&resource);
    EXPECT_EQ(resource, static_cast<ID3D11Resource*>(texture));
    resource->Release();
    targetView->Release();

    // A depth format can be neither read nor drawn to as colour.
    D3D11_TEXTURE2D_DESC depth = {8,
                                  8,
                                  1,
                                  1,
                                  DXGI_FORMAT_D24_UNORM_S8_UINT,
                                  {1, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
    EXPECT_EQ(device->CreateTexture2D(&depth, nullptr, &texture), E_INVALIDARG);
}

TEST_F(D3D11StandInTest, FailuresAreInjectedPerMethod)
{
    // The next CreateBuffer call fails with the given code and the one after it works normally,
    // although both pass the same valid arguments.
    FailD3D11Call("CreateBuffer", 1, E_OUTOFMEMORY);
    EXPECT_EQ(MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0), E_OUTOFMEMORY);
    EXPECT_EQ(MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0), S_OK);
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a char
    // pointer, hence the cast; the function stores its own allocation there, which LocalFree must
    // free.
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                             static_cast<DWORD>(E_INVALIDARG), LANG_NEUTRAL_DEFAULT,
                             reinterpret_cast<char*>(&text), 0, nullptr),
              0u);
    EXPECT_STREQ(text, "The parameter is incorrect.\r\n");
    LocalFree(text);
    // A code with no system text returns 0 and yields no message, so there is nothing to free this
    // time.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                             0x80001234u, LANG_NEUTRAL_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr),
              0u);
}

TEST_F(D3D11StandInTest, CompiledCodeKeepsSemanticsAndRegisters)
{
    // The registers are deliberately neither zero nor equal, so that a reflection which merely
    // counted resources would not match. Every declared resource is used in main.
    const char source[] =
        "cbuffer Constants : register(b2) { float4 Tint; };\n"
        "Texture2D Image : register(t1);\n"
        "SamplerState Linear : register(s3);\n"
        "struct VS_INPUT { float3 Position : POSITION; float2 UV : TEXCOORD1; uint Id : SV_VertexID; };\n"
        "float4 main( VS_INPUT Input ) : SV_Position\n"
        "{ return float4( Input.Position, 1.0 ) * Tint + Image.SampleLevel( Linear, Input.UV, 0 ); }\n";
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(D3DCompile(source, strlen(source), "test.hlsl", nullptr, nullptr, "main", "vs_5_0", 0, 0, &code,
                         &errors),
              S_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    SD3D11ShaderReflection reflection;
    ASSERT_TRUE(ReflectD3D11Shader(code->GetBufferPointer(), code->GetBufferSize(), reflection));
    EXPECT_EQ(reflection.stage, 0);
    // VS_INPUT has three members, but SV_VertexID is generated by the pipeline and no vertex
    // buffer feeds it, so only two count as inputs.
    ASSERT_EQ(reflection.inputs.size(), 2u);
    EXPECT_EQ(reflection.inputs[0].semantic, "POSITION");
    EXPECT_EQ(reflection.inputs[1].semantic, "TEXCOORD1");
    // The comparison is ordered: constant buffer, texture, sampler, as the source declares them.
    EXPECT_EQ(reflection.registers, (std::vector<std::string>{"b2", "t1", "s3"}));

    // The layout must feed every input the code reads.
    const D3D11_INPUT_ELEMENT_DESC partial[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    // TEXCOORD1 has no element here, so the layout is refused even though POSITION matches.
    EXPECT_EQ(device->CreateInputLayout(partial, 1, code->GetBufferPointer(), code->GetBufferSize(), &layout),
              E_INVALIDARG);
    // The lower-case name with index 1 has to match TEXCOORD1, because semantic names ignore case.
    // Its offset of 12 follows the three 4-byte floats of the position.
    const D3D11_INPUT_ELEMENT_DESC full[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"texcoord", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ASSERT_EQ(device->CreateInputLayout(full, 2, code->GetBufferPointer(), code->GetBufferSize(), &layout),
              S_OK);
    layout->Release();
    ID3D11PixelShader* pixel = nullptr;
    // The code was compiled for vs_5_0, and the stage is checked when a shader is created from it.
    EXPECT_EQ(device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &pixel),
              E_INVALIDARG);
    code->Release();

    // No shader stage is called xs, so compiling fails and the reason comes back as text in the
    // errors blob, which the caller has to release.
    EXPECT_EQ(D3DCompile(source, strlen(source), "test.hlsl", nullptr, nullptr, "main", "xs_5_0", 0, 0, &code,
                         &errors),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("invalid target"),
              std::string::npos);
    errors->Release();
}

} // namespace
