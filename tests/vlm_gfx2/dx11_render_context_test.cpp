/*
 * Drives the Direct3D 11 render context directly and checks what reaches the device. The fixture's
 * base brings the graphics system up; the fixture then takes the back end's context out of the
 * master context and clears a table of constant buffers that the binding test fills. Tests make
 * their resources, call the context and compare the log of recorded Direct3D calls, the context's
 * statistics or the bytes a resource holds afterwards. Resource creation is logged too, so a test
 * that compares the log usually clears it just before the calls it is about. Counters run on
 * across calls, so they are checked as differences from a saved value.
 */
#include "tests/vlm_gfx2/dx11_test_support.h"

#include "platform/d3d11/d3dcompiler.h"
#include "vlm_gfx2/DX11/gfx_dx11_rendercontext.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"
#include "vlm_gfx2/gfx_release.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <cstring>

namespace
{

constexpr char kVertexSource[] = "float4 main( float3 Position : POSITION ) : SV_Position\n"
                                 "{ return float4( Position, 1.0 ); }\n";
constexpr char kPixelSource[] = "float4 main() : SV_Target { return float4( 1.0, 0.0, 0.0, 1.0 ); }\n";

class DX11RenderContextTest : public DX11SystemTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next statement goes through the master
        // context.
        DX11SystemTest::SetUp();
        context =
            static_cast<CGfxDX11RenderContext*>(CGfxMasterContext::Get()->GetRenderContext()->GetBackEnd());
        // The array has no initialiser, so its pointers are indeterminate until this loop runs.
        // The binding test relies on an untouched entry being null.
        for (CGfxConstantBuffer*& entry : table)
            entry = nullptr;
    }

    // Compiles the entry point "main" and wraps the bytecode in a shader object. Stage 0 selects
    // the vertex profile and any other value the pixel profile, and the same number is handed to
    // the shader as its stage.
    CVlmPtr<CGfxDX11Shader> CompileStage(const char* source, int stage)
    {
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        EXPECT_EQ(D3DCompile(source, strlen(source), "test", nullptr, nullptr, "main",
                             stage ? "ps_5_0" : "vs_5_0", 0, 0, &code, &errors),
                  S_OK);
        CVlmPtr<CGfxDX11Shader> shader(new CGfxDX11Shader(stage));
        EXPECT_TRUE(shader->Create(code->GetBufferPointer(), static_cast<uint32_t>(code->GetBufferSize())));
        // The bytecode is released only after Create has been given its address and size.
        code->Release();
        return shader;
    }

    CVlmPtr<CGfxConstantBuffer> MakeConstantBuffer(uint32_t size)
    {
        SGfxConstantBufferProperties properties;
        properties.byteSize = size;
        // The buffer is created without data and filled later by updates, which Direct3D does not
        // allow for an immutable buffer, so the default access will not do here.
        properties.access = 1;
        CVlmPtr<CGfxConstantBuffer> buffer;
        BackEnd()->CreateConstantBuffer(buffer, properties, nullptr, 0);
        return buffer;
    }

    // Returns a borrowed pointer. The downcast holds because the buffers passed in come from the
    // Direct3D 11 back end.
    static ID3D11Buffer* Dx11(const CVlmPtr<CGfxConstantBuffer>& buffer)
    {
        return static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->GetDX11Buffer();
    }

    CGfxDX11RenderContext* context = nullptr;
    CGfxConstantBuffer* table[kGfxConstantBufferSlots];
};

TEST_F(DX11RenderContextTest, BindingListsNameTheTableEntriesOfEachRegister)
{
    CVlmPtr<CGfxConstantBuffer> buffer = MakeConstantBuffer(16);
    table[3] = buffer.Get();
    CVlmPtr<CGfxDX11ShaderState> state(new CGfxDX11ShaderState);
    // The position in the list is the register and the value is the table entry: register 0 takes
    // entry 3, which is the buffer, and register 1 takes entry 7, which was left null. Hence one
    // call with start 0, count 2 and a null in second place.
    state->m_stages[GFX_SHADER_STAGE_PIXEL].constantBuffers.slots.Add(3);
    state->m_stages[GFX_SHADER_STAGE_PIXEL].constantBuffers.slots.Add(7);
    ClearD3D11CallLog();
    const uint32_t tables = context->m_statistics.bindingTableCalls;
    const uint32_t calls = context->m_statistics.deviceCalls;
    context->SetConstantBuffers(state.Get(), table);
    EXPECT_EQ(GetD3D11Calls("PSSetConstantBuffers"),
              std::vector<std::string>{"PSSetConstantBuffers 0 2 [#" +
                                       std::to_string(GetD3D11ObjectId(Dx11(buffer))) + ",null]"});
    // Only the pixel stage has a list, so the vertex stage gets no call at all.
    EXPECT_TRUE(GetD3D11Calls("VSSetConstantBuffers").empty());
    EXPECT_EQ(context->m_statistics.bindingTableCalls, tables + 1);
    EXPECT_EQ(context->m_statistics.deviceCalls, calls + 1);

    // No list of the kind: no call, but the table still counts.
    CVlmPtr<CGfxDX11ShaderState> empty(new CGfxDX11ShaderState);
    ClearD3D11CallLog();
    context->SetConstantBuffers(empty.Get(), table);
    context->SetTexturesAndSamplers(empty.Get(), nullptr, true, nullptr, true);
    EXPECT_TRUE(GetD3D11CallLog().empty());
    // The first binding counted one table, the second one more, and textures and samplers count
    // one each: 1 + 1 + 2 = 4. The device call count stays at the single call made above.
    EXPECT_EQ(context->m_statistics.bindingTableCalls, tables + 4);
    EXPECT_EQ(context->m_statistics.deviceCalls, calls + 1);
}

TEST_F(DX11RenderContextTest, FixedFunctionCallsTranslateTheirArguments)
{
    ClearD3D11CallLog();
    // The engine's rectangle is a position and a size, while Direct3D wants edges: 10 + 100 gives
    // right 110 and 20 + 50 gives bottom 70.
    const SGfxScissorRect rect = {10, 20, 100, 50};
    context->SetScissorRects(&rect, 1);
    // The second argument counts control points and matters for patch lists. Direct3D numbers the
    // one-point patch list 33, so four points give 33 + 3 = 36.
    context->SetPrimitiveTopology(GFX_TOPOLOGY_PATCH_LIST, 4);
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
    context->SetPrimitiveTopology(GFX_TOPOLOGY_NONE, 0);
    const SGfxViewport viewport = {1, 2, 480, 320, 0, 1};
    context->SetViewports(&viewport, 1);
    EXPECT_EQ(GetD3D11CallLog(),
              (std::vector<std::string>{"RSSetScissorRects 1 {10,20,110,70}", "IASetPrimitiveTopology 36",
                                        "IASetPrimitiveTopology 5", "IASetPrimitiveTopology 0",
                                        "RSSetViewports 1 {1,2,480,320,0,1}"}));
}

TEST_F(DX11RenderContextTest, MapModesChooseTheMapType)
{
    SGfxVertexBufferProperties properties;
    properties.byteSize = 64;
    // This access makes the buffer dynamic, which decides below which of the map modes can
    // succeed.
    properties.processorAccess = 3;
    CVlmPtr<CGfxVertexBuffer> buffer;
    BackEnd()->CreateVertexBuffer(buffer, properties, nullptr, 0);
    ASSERT_TRUE(buffer);
    struct Case
    {
        uint32_t mode;
        const char* type;
    };
    // The expected numbers are D3D11_MAP values: 1 read, 2 write, 3 read and write, 4
    // write-discard, 5 write without overwrite. The trailing space lets each text join directly
    // onto the flags that follow it in the log.
    const Case cases[] = {{0, "type=1 "}, {1, "type=2 "}, {2, "type=4 "}, {3, "type=5 "}, {7, "type=3 "}};
    for (const Case& c : cases)
    {
        ClearD3D11CallLog();
        void* mapped =
            context->MapVertexBuffer(buffer.Get(), 8, 16, static_cast<EGfxMapMode>(c.mode), kGfxMapDoNotWait);
        const std::vector<std::string> maps = GetD3D11Calls("Map");
        ASSERT_EQ(maps.size(), 1u) << c.mode;
        // 0x100000 is D3D11_MAP_FLAG_DO_NOT_WAIT, so the engine's own flag must have been
        // translated too.
        EXPECT_NE(maps[0].find(std::string(c.type) + "flags=0x100000"), std::string::npos) << maps[0];
        // A dynamic buffer maps only to be rewritten; the offset is added to the address.
        EXPECT_EQ(mapped != nullptr, c.mode == 2 || c.mode == 3) << c.mode;
        if (mapped)
        {
            // The map began at offset 8, so the first byte written is byte 8 of the buffer and
            // byte 7 must still be zero.
            std::memset(mapped, 0x5A, 4);
            EXPECT_TRUE(context->UnmapVertexBuffer(buffer.Get()));
            const std::vector<UINT8> bytes =
                ReadD3D11Subresource(static_cast<CGfxDX11VertexBuffer*>(buffer.Get())->GetDX11Buffer(), 0);
            EXPECT_EQ(bytes[8], 0x5A);
            EXPECT_EQ(bytes[7], 0);
        }
    }
}

TEST_F(DX11RenderContextTest, ShortConstantUpdatesGoThroughTheScratchArea)
{
    CVlmPtr<CGfxConstantBuffer> buffer = MakeConstantBuffer(256);
    ASSERT_TRUE(buffer);
    // Filling the buffer with 0xAA first makes any byte that survives the shorter update below
    // visible.
    std::vector<uint8_t> full(256, 0xAA);
    context->UpdateConstantBuffer(buffer.Get(), full.data(), 256);
    EXPECT_EQ(ReadD3D11Subresource(Dx11(buffer), 0), full);

    // Direct3D copies the whole width: the rest comes from the scratch area, not from past the data.
    const std::vector<uint8_t> part(64, 0x11);
    const uint32_t updates = context->m_statistics.constantBufferUpdates;
    context->UpdateConstantBuffer(buffer.Get(), part.data(), 64);
    const std::vector<UINT8> bytes = ReadD3D11Subresource(Dx11(buffer), 0);
    EXPECT_EQ(std::vector<UINT8>(bytes.begin(), bytes.begin() + 64), part);
    // The remaining 256 - 64 = 192 bytes read back as zero and not 0xAA: a short update replaces
    // the whole buffer and does not merge with the old contents.
    EXPECT_EQ(std::vector<UINT8>(bytes.begin() + 64, bytes.end()), std::vector<UINT8>(192, 0));
    EXPECT_EQ(context->m_statistics.constantBufferUpdates, updates + 1);

    // Eight bytes into a buffer of width 16: nothing past the caller's block is read.
    CVlmPtr<CGfxConstantBuffer> small = MakeConstantBuffer(8);
    ASSERT_TRUE(small);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    context->UpdateConstantBuffer(small.Get(), eight, sizeof(eight));
    const std::vector<UINT8> smallBytes = ReadD3D11Subresource(Dx11(small), 0);
    // Constant buffer widths are multiples of 16, so a request for 8 bytes gives 16. Only the
    // caller's 8 bytes are compared afterwards.
    ASSERT_EQ(smallBytes.size(), 16u);
    EXPECT_EQ(std::memcmp(smallBytes.data(), eight, 8), 0);
}

TEST_F(DX11RenderContextTest, BoundShadersAreSetOnceUntilTheirStateIsReleased)
{
    // Held by a raw pointer because the state is handed to the release lists further down, and
    // EndFrame destroys it. It must not be used after that.
    CGfxDX11ShaderState* state = new CGfxDX11ShaderState;
    state->m_shaders[0] = CompileStage(kVertexSource, 0);
    state->m_shaders[1] = CompileStage(kPixelSource, 1);
    ClearD3D11CallLog();
    context->SetShaderState(state);
    // Binding the same state again must add no call, so the counts below stay at one for each
    // stage.
    context->SetShaderState(state);
    EXPECT_EQ(GetD3D11Calls("VSSetShader").size(), 1u);
    EXPECT_EQ(GetD3D11Calls("PSSetShader").size(), 1u);
    EXPECT_TRUE(GetD3D11Calls("CSSetShader").empty());
    // The state carries no input layout, so none is set.
    EXPECT_TRUE(GetD3D11Calls("IASetInputLayout").empty());

    // The end of the frame destroys the state: the cache forgets what was bound.
    CVlmPtr<CGfxDX11ShaderState> again(new CGfxDX11ShaderState);
    // Both states share the same shader objects. If the context still remembered them after
    // EndFrame, binding the second state would produce no calls and the last two checks would
    // fail.
    again->m_shaders[0] = state->m_shaders[0];
    again->m_shaders[1] = state->m_shaders[1];
    SGfxReleaseLists lists;
    lists.lists[GFX_RESOURCE_SHADER_STATE].resources.Add(state);
    context->EndFrame(lists);
    ClearD3D11CallLog();
    context->SetShaderState(again.Get());
    EXPECT_EQ(GetD3D11Calls("VSSetShader").size(), 1u);
    EXPECT_EQ(GetD3D11Calls("PSSetShader").size(), 1u);
}

TEST_F(DX11RenderContextTest, TextureUpdatesAndBufferMapsAreCountedOnce)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    const uint8_t texels[16] = {};
    SGfxPixelBufferData record;
    record.width = record.height = 2;
    record.depth = 1;
    // Two by two texels of four bytes each make 16, the number the textureBytes check expects.
    record.byteSize = sizeof(texels);
    record.data = texels;
    CVlmPtr<CGfxTexture> texture = gfx->CreateTexture(
        SGfxPixelBufferProperties(2, 2, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), &record, 1,
        SGfxTextureView(), CString());
    ASSERT_TRUE(texture);
    SGfxVertexBufferProperties vertexProperties;
    vertexProperties.byteSize = 64;
    vertexProperties.stride = 16;
    vertexProperties.processorAccess = 3; // written by the processor, as the line renderer makes it
    CVlmPtr<CGfxVertexBuffer> vertices = gfx->CreateVertexBuffer(vertexProperties, nullptr, 0);
    ASSERT_TRUE(vertices);

    // Saved after both resources exist, so whatever their creation counted stays out of the
    // differences.
    const SGfxRenderStatistics before = context->m_statistics;
    // This goes through the engine's render context, which calls on to the back end. A difference
    // of exactly one shows that only one of the two layers counts the update.
    gfx->GetRenderContext()->UpdateTexture(texture.Get(), record, SGfxOffset());
    // The back end maps for its callers, which count the map themselves.
    ASSERT_NE(context->MapVertexBuffer(vertices.Get(), 0, 32, GFX_MAP_WRITE_DISCARD, 0), nullptr);
    context->UnmapVertexBuffer(vertices.Get());
    EXPECT_EQ(context->m_statistics.textureUpdates - before.textureUpdates, 1u);
    EXPECT_EQ(context->m_statistics.textureBytes - before.textureBytes, 16u);
    EXPECT_EQ(context->m_statistics.bufferMaps, before.bufferMaps);
    EXPECT_EQ(context->m_statistics.mappedBytes, before.mappedBytes);
}

TEST_F(DX11RenderContextTest, DisjointQueriesArePooledPerFrame)
{
    CVlmPtr<CGfxTimeStamp> stamps[3];
    for (CVlmPtr<CGfxTimeStamp>& stamp : stamps)
        BackEnd()->CreateTimeStamp(stamp);
    uint64_t ticks = 0, frequency = 0;
    context->WriteTimeStamp(stamps[0].Get());
    // The result needs the frame's disjoint query, which is still open until EndTimeStampFrame, so
    // an early request that does not wait reports not ready.
    EXPECT_EQ(context->GetTimeStampResult(stamps[0].Get(), ticks, frequency, false), GFX_QUERY_NOT_READY);
    context->EndTimeStampFrame();
    EXPECT_EQ(context->GetTimeStampResult(stamps[0].Get(), ticks, frequency, false), GFX_QUERY_READY);
    EXPECT_EQ(frequency, 1000000000u);
    context->WriteTimeStamp(stamps[1].Get());
    context->EndTimeStampFrame();
    // Both pooled queries are still held by their timestamps: a third is made.
    context->WriteTimeStamp(stamps[2].Get());
    context->EndTimeStampFrame();
    EXPECT_EQ(context->GetDisjointPool().GetSize(), 3);
    // The log was not cleared in this test, so it holds the three timestamp queries and the three
    // disjoint ones.
    EXPECT_EQ(GetD3D11Calls("CreateQuery").size(), 6u);

    // Once a timestamp lets go of its frame's query, the next frame reuses it.
    static_cast<CGfxDX11TimeStamp*>(stamps[0].Get())->m_disjoint.Reset();
    context->WriteTimeStamp(stamps[0].Get());
    context->EndTimeStampFrame();
    // The pool stays at three, where a new query for this frame would have made it four.
    EXPECT_EQ(context->GetDisjointPool().GetSize(), 3);

    // A timestamp never written has no disjoint query to be read by.
    CVlmPtr<CGfxTimeStamp> unwritten;
    BackEnd()->CreateTimeStamp(unwritten);
    // Waiting is asked for here, yet the call fails at once, as there is nothing that could ever
    // become ready.
    EXPECT_EQ(context->GetTimeStampResult(unwritten.Get(), ticks, frequency, true), GFX_QUERY_FAILED);
}

TEST_F(DX11RenderContextTest, FencesAndOcclusionQueriesAreDoneOnceEnded)
{
    CVlmPtr<CGfxFence> fence;
    BackEnd()->CreateFence(fence);
    EXPECT_FALSE(context->IsFenceSignalled(fence.Get()));
    context->SignalFence(fence.Get());
    EXPECT_TRUE(context->IsFenceSignalled(fence.Get()));
    context->WaitForFence(fence.Get());

    CVlmPtr<CGfxOcclusionQuery> query;
    BackEnd()->CreateOcclusionQuery(query, false, false);
    // Starts at a value other than the expected one, so the final zero proves that the result was
    // written.
    uint64_t samples = 7;
    context->BeginOcclusionQuery(query.Get());
    EXPECT_EQ(context->GetOcclusionQueryResult(query.Get(), samples, false), GFX_QUERY_NOT_READY);
    context->EndOcclusionQuery(query.Get());
    EXPECT_EQ(context->GetOcclusionQueryResult(query.Get(), samples, true), GFX_QUERY_READY);
    // Nothing is drawn between begin and end, so no samples pass.
    EXPECT_EQ(samples, 0u);
}

} // namespace
