// GUI draw pass cost: a generated tree of 1,000 widgets (100 clipping panels of ten widgets each, one
// quad per widget, a 24-glyph text on every tenth) drawn by the context's draw pass on the null
// back end, whose maps fail, and on one whose maps give memory, with the instance ring on and off.
// Figures are processor time per frame, draw calls, quads per draw call and bytes mapped per frame;
// nothing here fails.
#include <benchmark/benchmark.h>

#include "tests/test_paths.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

#include <vector>

namespace
{

constexpr int kPanels = 100;
constexpr int kWidgetsPerPanel = 10;
constexpr int kTextGlyphs = 24;

// Maps give memory when asked to, as a device's would.
class CBenchRenderContext : public CGfxNullRenderContext
{
public:
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode,
                          uint32_t) override
    {
        if (!realMaps)
            return nullptr;
        memory.resize(buffer->GetProperties().byteSize);
        return offset + size <= memory.size() ? memory.data() + offset : nullptr;
    }

    bool realMaps = false;
    std::vector<uint8_t> memory;
};

class CBenchMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        renderContext = new CBenchRenderContext;
        return renderContext;
    }

    CBenchRenderContext* renderContext = nullptr;
};

// One quad over its rectangle, and a line of text when it has one.
class CBenchWidget : public CVlmGuiWidget
{
public:
    CBenchWidget(CVlmGuiContext* context, const CVlmArray<SVlmTextBatch>* batches,
                 const CVlmArray<SVlmTextQuad>* quads)
        : CVlmGuiWidget(context), m_batches(batches), m_quads(quads)
    {
    }

    void Draw(const SVlmGuiRect& rect) override
    {
        CVlmGuiDrawer* drawer = GetContext()->GetDrawer();
        drawer->DrawQuad(drawer->GetDefaultEffect(), rect.x, rect.y, rect.width, rect.height,
                         {0.0f, 0.0f, 1.0f, 1.0f}, {0.2f, 0.3f, 0.4f, 1.0f}, 0);
        if (m_batches)
            drawer->DrawText(*m_batches, *m_quads, {rect.x, rect.y}, {1.0f, 1.0f, 1.0f, 1.0f});
    }

private:
    const CVlmArray<SVlmTextBatch>* m_batches;
    const CVlmArray<SVlmTextQuad>* m_quads;
};

struct SBenchGui
{
    SBenchGui()
    {
        std::vector<char*> argv = {const_cast<char*>("gui_draw_bench")};
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
        InitVirtualFileSystem();
        MountVfsDirectory(SourcePath("/data/karvane"));
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        CreateGfxSystem(&backEnd, properties);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        context->SetScreenSize({1920.0f, 1080.0f});
        CVlmGuiDrawer* drawer = new CVlmGuiDrawer(nullptr);
        context->SetDrawer(drawer);
        drawer->CreateDefaultEffects();

        for (int i = 0; i < kTextGlyphs; ++i)
            textQuads.Add({float(i * 8), 0.0f, 8.0f, 14.0f, {0.0f, 0.0f, 0.1f, 0.1f}, 0xffffffffu});
        textBatches.Add({nullptr, drawer->GetTextEffect(), 0, kTextGlyphs});

        for (int panel = 0; panel < kPanels; ++panel)
        {
            CBenchWidget* box = new CBenchWidget(context, &textBatches, &textQuads);
            box->SetParent(context->GetDefaultLayer());
            box->Resize({180.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
            box->Move({float(panel % 10) * 190.0f, float(panel / 10) * 105.0f});
            box->SetClipsChildren(true);
            for (int child = 1; child < kWidgetsPerPanel; ++child)
            {
                CBenchWidget* item = new CBenchWidget(context, nullptr, nullptr);
                item->SetParent(box);
                item->Resize({40.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
                item->Move({float(child % 4) * 45.0f, float(child / 4) * 25.0f});
            }
        }
    }

    CBenchMasterContext backEnd;
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = nullptr;
    CVlmArray<SVlmTextBatch> textBatches;
    CVlmArray<SVlmTextQuad> textQuads;
};

SBenchGui& Bench()
{
    static SBenchGui* bench = new SBenchGui;
    return *bench;
}

// Arguments: maps give memory (0 or 1), the instance ring in use (0 or 1).
void BM_RenderTree(benchmark::State& state)
{
    SBenchGui& bench = Bench();
    bench.backEnd.renderContext->realMaps = state.range(0) != 0;
    g_guiUseRingbuffer = state.range(1) != 0;
    SGfxRenderStatistics& statistics = CGfxMasterContext::Get()->GetRenderContext()->GetStatistics();
    const SGfxRenderStatistics before = statistics;
    // The pass Render runs on the render thread, run here on the idle render thread's context so that
    // the processor time is the pass's own.
    CGfxRenderContext::SetThreadRenderContext(CGfxMasterContext::Get()->GetRenderContext());
    for (auto _ : state)
        bench.context->DrawAll();
    CGfxRenderContext::SetThreadRenderContext(nullptr);
    const double frames = double(state.iterations());
    const double draws = double(statistics.drawCalls - before.drawCalls) / frames;
    const double quads = kPanels * (kWidgetsPerPanel + kTextGlyphs);
    state.counters["draws"] = draws;
    state.counters["quads_per_draw"] = draws > 0 ? quads / draws : 0.0;
    state.counters["mapped_bytes"] = double(statistics.mappedBytes - before.mappedBytes) / frames;
    state.counters["maps"] = double(statistics.bufferMaps - before.bufferMaps) / frames;
    g_guiUseRingbuffer = true;
}
BENCHMARK(BM_RenderTree)
    ->ArgNames({"real_maps", "ring"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
