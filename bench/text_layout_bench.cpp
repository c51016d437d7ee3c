// Text layout speed: LayoutText of a multiline text of about 2,000 code points (formatting tags
// included) in DejaVu Sans at 14 pixels, wrapped at 400 pixels and cut by the height limit with an
// ellipsis, on the null graphics back end with a warm atlas. Figures are microseconds a layout and
// the quads and lines it makes; nothing here fails.
#include <benchmark/benchmark.h>

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gui/vlm_font_atlas.h"
#include "vlm_gui/vlm_text_formatter.h"
#include "vlm_gui/vlm_text_layout.h"

#include <vector>

namespace
{
constexpr int kTargetCodePoints = 2000;

// '^' stands for the tag opener U+0015.
const char* const kParagraphs[] = {
    "The ^bold quick brown fox^! jumps over the ^color:{1,0.5,0} lazy dog^! again. ",
    "Players describe ^underline what happened^! before the crash, then press send.\n",
};

struct SBenchLayout
{
    SBenchLayout()
    {
        std::vector<char*> argv = {const_cast<char*>("text_layout_bench")};
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
        InitVirtualFileSystem();
        MountVfsDirectory(TOLLBECK_BINARY_DIR "/game");
        fonts = CreateFontContext("l_english");
        LoadFonts(fonts, false);
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        CreateGfxSystem(&backEnd, properties);
        atlas = new CVlmFontAtlas(fonts);
        formatter = new CVlmTextFormatter(atlas, fonts);
        formatter->SetTextEffect(new CGfxEffect);
        formatter->SetTextUnderlineEffect(new CGfxEffect);
        SFont* font = FindFont(fonts, "default");
        layout.font = font ? AcquireFontSize(font, 14, 0) : nullptr;
        layout.multiline = 1;
        layout.maxWidth = 400.0f;
        layout.maxHeight = 600.0f;
        int codePoints = 0;
        while (codePoints < kTargetCodePoints)
            for (const char* paragraph : kParagraphs)
                for (const char* c = paragraph; *c; ++c, ++codePoints)
                    text.push_back(*c == '^' ? '\x15' : *c);
    }

    CGfxNullMasterContext backEnd;
    FontContextFONT* fonts = nullptr;
    CVlmFontAtlas* atlas = nullptr;
    CVlmTextFormatter* formatter = nullptr;
    SVlmTextLayout layout;
    CString text;
};

SBenchLayout& Bench()
{
    static SBenchLayout* bench = new SBenchLayout;
    return *bench;
}

void BM_LayoutMultilineText(benchmark::State& state)
{
    SBenchLayout& bench = Bench();
    bench.layout.LayoutText(bench.text, 1, *bench.formatter);
    for (auto _ : state)
    {
        bench.layout.LayoutText(bench.text, 1, *bench.formatter);
        benchmark::DoNotOptimize(bench.layout.quads.GetData());
    }
    state.counters["code_points"] = static_cast<double>(bench.text.size());
    state.counters["quads"] = bench.layout.quads.GetSize();
    state.counters["lines"] = bench.layout.lines.GetSize();
    state.counters["batches"] = bench.layout.batches.GetSize();
}
BENCHMARK(BM_LayoutMultilineText)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
