// Text formatter throughput: about 20,000 code points of localised text (Latin, Greek and Cyrillic
// with formatting tags) in DejaVu Sans at 14 pixels, wrapped at 400 pixels, on the null graphics back
// end. Figures are glyphs per second with a cold atlas (cleared before each run) and a warm one, and
// the atlas pages the text uses; nothing here fails.
#include <benchmark/benchmark.h>

#include "bench/text_bench_support.h"

#include <cstdio>

namespace
{
constexpr int kTargetCodePoints = 20000;
constexpr float kWidthLimit = 400.0f;

// '^' stands for the tag opener U+0015.
const char* const kParagraphs[] = {
    "The ^bold quick brown fox^! jumps over the ^color:{1,0.5,0} lazy dog^! again. ",
    "Η γρήγορη ^italic καφέ^! αλεπού πηδάει πάνω από τον ^underline τεμπέλη^! σκύλο. ",
    "Съешь же ещё ^tooltip:KEY этих мягких^! французских ^size:18 булок^!, да выпей чаю.\n",
};

struct SBenchText : STextBenchSystem
{
    SBenchText() : STextBenchSystem("text_format_bench")
    {
        base = DefaultFont(14);

        int codePoints = 0;
        while (codePoints < kTargetCodePoints)
            for (const char* paragraph : kParagraphs)
            {
                for (const char* c = paragraph; *c; ++c)
                {
                    text.push_back(*c == '^' ? '\x15' : *c);
                    codePoints += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
                }
            }
    }

    // The glyph records of one run.
    int Format()
    {
        CVlmArray<SVlmTextRenderData> glyphs;
        CVlmArray<SVlmTextRenderData> glows;
        CVlmArray<SVlmTextLineData> lines;
        CVlmArray<SVlmTextCharacterData> characters;
        SVlmTextFormatOutput output;
        output.glyphs = &glyphs;
        output.glows = &glows;
        output.lines = &lines;
        output.characters = &characters;
        SVlmTextFormatParams params(base, {1.0f, 1.0f, 1.0f, 1.0f}, "");
        params.widthLimit = kWidthLimit;
        formatter->FormatTextUtf8(text, params, output, {});
        return glyphs.GetSize();
    }

    SFontSize* base = nullptr;
    CString text;
};

SBenchText& Bench()
{
    static SBenchText* bench = new SBenchText;
    return *bench;
}

void BM_FormatColdAtlas(benchmark::State& state)
{
    SBenchText& bench = Bench();
    int64_t glyphs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.atlas->Clear();
        state.ResumeTiming();
        glyphs += bench.Format();
    }
    state.SetItemsProcessed(glyphs);
    state.counters["pages"] = bench.atlas->GetPageCount();
    state.counters["cached_glyphs"] = bench.atlas->GetGlyphCount();
}
BENCHMARK(BM_FormatColdAtlas)->Unit(benchmark::kMillisecond);

void BM_FormatWarmAtlas(benchmark::State& state)
{
    SBenchText& bench = Bench();
    bench.Format();
    int64_t glyphs = 0;
    for (auto _ : state)
        glyphs += bench.Format();
    state.SetItemsProcessed(glyphs);
    state.counters["pages"] = bench.atlas->GetPageCount();
    state.counters["code_points"] = static_cast<double>(glyphs / state.iterations());
}
BENCHMARK(BM_FormatWarmAtlas)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
