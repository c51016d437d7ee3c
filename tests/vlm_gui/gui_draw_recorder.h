// Drawing tests' back end: a null device whose render context gives vertex-buffer maps real memory
// and records what the GUI drawer sends, and fixtures with a running gfx system on it and the
// engine's data mounted, one of them with a drawer made with its default effects.
#pragma once

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CGuiRecordingRenderContext : public CGfxNullRenderContext
{
public:
    struct SMap
    {
        uint32_t offset;
        uint32_t size;
        EGfxMapMode mode;
    };
    struct SVertexBinding
    {
        uint32_t slot;
        CGfxVertexBuffer* buffer;
        uint32_t offset;
        uint32_t stride;
    };
    struct SDraw
    {
        uint32_t indices;
        uint32_t instances;
        uint32_t firstIndex;
        int32_t baseVertex;
        uint32_t firstInstance;
        // The instance slot's binding at the draw.
        uint32_t instanceOffset;
        // Bound in the first texture slot of the flushed table, or null.
        CGfxTexture* texture;
    };

    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                          uint32_t) override
    {
        maps.push_back({offset, size, mode});
        calls.push_back("Map");
        if (refuseMaps || !realMaps)
            return nullptr;
        std::vector<uint8_t>& memory = memories[buffer];
        memory.resize(buffer->GetProperties().byteSize);
        return offset + size <= memory.size() ? memory.data() + offset : nullptr;
    }
    void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                          const uint32_t* offsets, const uint32_t* strides) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            bindings.push_back({firstSlot + i, buffers[i], offsets[i], strides[i]});
            if (firstSlot + i == 1)
                instanceOffset = offsets[i];
        }
        calls.push_back("SetVertexBuffers");
    }
    void DrawIndexedInstanced(uint32_t indices, uint32_t instances, uint32_t firstIndex, int32_t baseVertex,
                              uint32_t firstInstance) override
    {
        draws.push_back({indices, instances, firstIndex, baseVertex, firstInstance, instanceOffset, texture});
        calls.push_back("Draw");
    }
    void SetPrimitiveTopology(EGfxTopology value, uint32_t) override
    {
        topology = value;
        calls.push_back("Topology " + std::to_string(value));
    }
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t) override
    {
        indexBuffer = buffer;
        calls.push_back("IndexBuffer");
    }
    void SetRasterizerState(CGfxRasterizerState* state) override
    {
        rasterizerState = state;
        calls.push_back("RasterizerState");
    }
    void SetScissorRects(const SGfxScissorRect* rects, uint32_t count) override
    {
        if (count > 0)
            scissor = rects[0];
        calls.push_back("Scissor");
    }
    void SetBlendState(CGfxBlendState*, const float[4], uint32_t) override { calls.push_back("BlendState"); }
    void SetDepthStencilState(CGfxDepthStencilState*, uint32_t) override
    {
        calls.push_back("DepthStencilState");
    }
    void SetShaderState(CGfxShaderState*) override { calls.push_back("ShaderState"); }
    void SetConstantBuffers(CGfxShaderState*, CGfxConstantBuffer* const* table) override
    {
        boundConstantBuffers.assign(table, table + kGfxConstantBufferSlots);
        calls.push_back("ConstantBuffers");
    }
    void SetTexturesAndSamplers(CGfxShaderState*, CGfxTexture* const* textures, bool, CGfxSampler* const*,
                                bool) override
    {
        texture = textures[g_namedTextureVlmTexture];
        calls.push_back("Textures");
    }
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        constantBuffers[buffer].assign(bytes, bytes + size);
        calls.push_back("UpdateConstantBuffer " + std::to_string(size));
    }

    // The floats last written into the constant buffer.
    std::vector<float> Floats(CGfxConstantBuffer* buffer)
    {
        const std::vector<uint8_t>& bytes = constantBuffers[buffer];
        std::vector<float> values(bytes.size() / sizeof(float));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
        return values;
    }

    // The instance record at a byte offset of the buffer's memory.
    SVlmGuiQuadInstance InstanceAt(CGfxVertexBuffer* buffer, uint32_t offset)
    {
        SVlmGuiQuadInstance instance;
        std::memcpy(&instance, memories[buffer].data() + offset, sizeof(instance));
        return instance;
    }

    void Clear()
    {
        calls.clear();
        maps.clear();
        bindings.clear();
        draws.clear();
    }

    // Off: maps fail as the null back end's do.
    bool realMaps = true;
    bool refuseMaps = false;
    std::vector<std::string> calls;
    std::vector<SMap> maps;
    std::vector<SVertexBinding> bindings;
    std::vector<SDraw> draws;
    std::map<CGfxVertexBuffer*, std::vector<uint8_t>> memories;
    std::map<CGfxConstantBuffer*, std::vector<uint8_t>> constantBuffers;
    std::vector<CGfxConstantBuffer*> boundConstantBuffers;
    EGfxTopology topology = GFX_TOPOLOGY_NONE;
    CGfxIndexBuffer* indexBuffer = nullptr;
    CGfxRasterizerState* rasterizerState = nullptr;
    CGfxTexture* texture = nullptr;
    SGfxScissorRect scissor;
    uint32_t instanceOffset = 0;
};

class CGuiRecordingMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        recorder = new CGuiRecordingRenderContext;
        return recorder;
    }
    void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                           const SGfxCreateShaderStateProperties& properties) override
    {
        if (!refuseShaderStates)
            CGfxNullMasterContext::CreateShaderState(out, properties);
    }

    CGuiRecordingRenderContext* recorder = nullptr;
    bool refuseShaderStates = false;
};

// Mounts the engine's data, which gives the GUI shader, and runs a gfx system on the back end.
inline bool StartEngineGfx(CGfxNullMasterContext* backEnd)
{
    MountVfsDirectory(SourcePath("/data/karvane"));
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_NULL;
    return CreateGfxSystem(backEnd, properties);
}

// Shuts the running gfx system down, which destroys what was released.
inline void StopGfxSystem()
{
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        gfx->Shutdown();
        delete gfx;
    }
}

// The test VFS with the engine's data and a running gfx system, for a fixture built on the GUI
// harness rather than on VfsTest: its SetUp calls Start, its TearDown Stop once the widgets are gone.
class CGuiEngineGfx
{
public:
    bool Start(CGfxNullMasterContext* backEnd)
    {
        vfs.SetUp();
        return StartEngineGfx(backEnd);
    }

    void Stop()
    {
        StopGfxSystem();
        vfs.TearDown();
    }

private:
    struct SVfs : VfsTest
    {
        void TestBody() override {}
        using VfsTest::SetUp;
        using VfsTest::TearDown;
    } vfs;
};

// A running gfx system on the recording back end, with the engine's data mounted.
class GuiGfxTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The engine's GUI files bind statements, which need the data factory the program has.
        if (!GetDataFactory())
            SetDataFactory(new CVlmDataFactory);
        ASSERT_TRUE(StartEngineGfx(&backEnd));
        recorder = backEnd.recorder;
    }

    void TearDown() override
    {
        StopGfxSystem();
        // Its destructor clears the global; a context owner's teardown may have freed it already.
        delete GetDataFactory();
        VfsTest::TearDown();
    }

    CGuiRecordingMasterContext backEnd;
    CGuiRecordingRenderContext* recorder = nullptr;
    CLogCapture log;
};

// The same with a drawer made with its default effects.
class GuiDrawTest : public GuiGfxTest
{
protected:
    void SetUp() override
    {
        GuiGfxTest::SetUp();
        drawer = new CVlmGuiDrawer(nullptr);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
    }

    void TearDown() override
    {
        delete drawer;
        GuiGfxTest::TearDown();
    }

    // Runs the function as a render-thread task and waits for it.
    static void OnRenderThread(const std::function<void()>& function)
    {
        PostRenderThreadTask([&function] { function(); })->Wait();
    }

    // A frame's start on a 640 x 480 screen, then what the function draws, recorded afresh.
    void DrawFrame(const std::function<void()>& function)
    {
        OnRenderThread(
            [&]
            {
                drawer->Begin(640.0f, 480.0f);
                recorder->Clear();
                function();
            });
    }

    CVlmGuiDrawer* drawer = nullptr;
};
