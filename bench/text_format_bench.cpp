// Text formatter throughput: about 20,000 code points of localised text (Latin, Greek and Cyrillic
// with formatting tags) in DejaVu Sans at 14 pixels, wrapped at 400 pixels, on the null graphics back
// end. Figures are glyphs per second with a cold atlas (cleared before each run) and a warm one, and
// the atlas pages the text uses; nothing here fails.
#include <benchmark/benchmark.h>

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gui/vlm_font_atlas.h"
#include "vlm_gui/vlm_text_formatter.h"

#include <cstdio>
#include <vector>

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

struct SBenchText
{
    SBenchText()
    {
        std::vector<char*> argv = {const_cast<char*>("text_format_bench")};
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
        SFont* font = FindFont(fonts, "default");
        base = font ? AcquireFontSize(font, 14, 0) : nullptr;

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

    CGfxNullMasterContext backEnd;
    FontContextFONT* fonts = nullptr;
    CVlmFontAtlas* atlas = nullptr;
    CVlmTextFormatter* formatter = nullptr;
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
