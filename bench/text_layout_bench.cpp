// Text layout speed: LayoutText of a multiline text of about 2,000 code points (formatting tags
// included) in DejaVu Sans at 14 pixels, wrapped at 400 pixels and cut by the height limit with an
// ellipsis, on the null graphics back end with a warm atlas. Figures are microseconds a layout and
// the quads and lines it makes; nothing here fails.
#include <benchmark/benchmark.h>

#include "bench/text_bench_support.h"
#include "vlm_gui/text/vlm_text_layout.h"

namespace
{
constexpr int kTargetCodePoints = 2000;

// '^' stands for the tag opener U+0015.
const char* const kParagraphs[] = {
    "The ^bold quick brown fox^! jumps over the ^color:{1,0.5,0} lazy dog^! again. ",
    "Players describe ^underline what happened^! before the crash, then press send.\n",
};

struct SBenchLayout : STextBenchSystem
{
    SBenchLayout() : STextBenchSystem("text_layout_bench")
    {
        formatter->SetTextEffect(new CGfxEffect);
        formatter->SetTextUnderlineEffect(new CGfxEffect);
        layout.font = DefaultFont(14);
        layout.multiline = 1;
        layout.maxWidth = 400.0f;
        layout.maxHeight = 600.0f;
        int codePoints = 0;
        while (codePoints < kTargetCodePoints)
            for (const char* paragraph : kParagraphs)
                for (const char* c = paragraph; *c; ++c, ++codePoints)
                    text.push_back(*c == '^' ? '\x15' : *c);
    }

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
