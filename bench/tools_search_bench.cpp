// Tools search speed: Search over 10,000 path-like entries, as a texture list is searched at every
// keystroke, with one word and with two. The figure is microseconds an entry beside the goal of 3
// (30 ms for the whole list); nothing here fails.
#include <benchmark/benchmark.h>

#include <string>

#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_input/vlminput.h"

namespace
{

constexpr int kEntries = 10000;
constexpr double kGoalMicrosecondsPerEntry = 3.0;

const char* const kFolders[] = {"gfx/interface/icons", "gfx/models/buildings", "gfx/terrain",
                                "gfx/FX/particles"};
const char* const kNames[] = {"wheat_field", "castle_tower", "river_bank", "smoke_plume", "market_stall"};

void SearchBench(benchmark::State& state, const char* words)
{
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext context(nullptr, &mouse, &keyboard);
    // Without the popup's GUI file the popup is empty; the scoring is the same.
    VlmTools::CSearch search(&context, VlmTools::CSearch::DENSITY_NORMAL);
    search.Open(
        [](CVlmArray<VlmTools::SSearchEntry>& out)
        {
            for (int i = 0; i < kEntries; ++i)
            {
                const std::string path = std::string(kFolders[i % 4]) + "/" + kNames[i % 5] + "_" +
                                         std::to_string(i) + (i % 3 ? "_diffuse.dds" : "_normal.dds");
                out.Add({path, "texture", {}});
            }
        },
        {});
    for (auto _ : state)
    {
        search.Search(words);
        benchmark::DoNotOptimize(search.GetResults()[0]);
    }
    // Seconds an entry, shown with its SI prefix ("1.2u" is 1.2 microseconds).
    state.counters["per_entry"] = benchmark::Counter(
        double(kEntries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["goal_per_entry"] = kGoalMicrosecondsPerEntry * 1e-6;
}

void OneWord(benchmark::State& state)
{
    SearchBench(state, "tower");
}

void TwoWords(benchmark::State& state)
{
    SearchBench(state, "build tower");
}

BENCHMARK(OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoWords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
