// The GUI editor's description lookups over 5,000 loaded descriptions: the full search for the last
// one against the cached lookup of it, which the editor's property rows make at every update. The
// cached lookup's cost is printed as a share of the search beside its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/gui_editor_bench_support.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_input/vlminput.h"

namespace
{
// The windows count as descriptions too: 5,000 / 10 gives 500 windows, each being one description
// with nine children.
constexpr int kDescriptions = 5000;
constexpr int kPerWindow = 10;
constexpr double kCachedShareGoalPercent = 1.0;

// Windows of ten nested widgets each.
CString MakeFile()
{
    // The end of the range is exclusive, so the names run from window_0 to window_499.
    return CString(MakeBenchWindows(0, kDescriptions / kPerWindow, kPerWindow).c_str());
}

// The devices are declared before the context, which takes their addresses, so they are
// constructed before it and destroyed after it.
struct SFixture
{
    SFixture() : context(nullptr, &mouse, &keyboard)
    {
        ReadGuiText(&context, MakeFile(), "gui/bench.gui", false);
        const CVlmGuiFactory::SGuiAsset* asset = context.GetFactory().FindGuiAsset("gui/bench.gui");
        CVlmArray<const SVlmGuiFileDesc*> windows;
        CollectChildDescriptions(context.GetFactory(), asset->root, windows);
        // The target is the last child of the last window, the far end of the file for a search
        // that goes through it in order. Only its id is kept, because the lookup takes an id.
        CVlmArray<const SVlmGuiFileDesc*> children;
        CollectChildDescriptions(context.GetFactory(), *windows[windows.GetSize() - 1], children);
        lastId = children[children.GetSize() - 1]->debugData->nodeId;
    }

    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext context;
    uint64_t lastId = 0;
};

SFixture& Fixture()
{
    static SFixture fixture;
    return fixture;
}

// Averages many calls, as one cached lookup is too short to time alone; the search needs only 200.
// Emptying the cache happens inside the timed loop, so its cost is part of the search figure.
double SecondsPerCall(bool cached)
{
    // Fetched before the clock starts, so that building the fixture on first use is not timed.
    SFixture& fixture = Fixture();
    const int calls = cached ? 200000 : 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
    {
        if (!cached)
            ClearDescriptionCache();
        benchmark::DoNotOptimize(FindDescriptionCached(fixture.context.GetFactory(), fixture.lastId));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_FullSearch(benchmark::State& state)
{
    for (auto _ : state)
    {
        ClearDescriptionCache();
        benchmark::DoNotOptimize(FindDescriptionCached(Fixture().context.GetFactory(), Fixture().lastId));
    }
}
BENCHMARK(BM_FullSearch);

void BM_CachedLookup(benchmark::State& state)
{
    // Fills the cache outside the timed loop, so the first timed lookup does not pay for a search.
    FindDescriptionCached(Fixture().context.GetFactory(), Fixture().lastId);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindDescriptionCached(Fixture().context.GetFactory(), Fixture().lastId));
}
BENCHMARK(BM_CachedLookup);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double search = SecondsPerCall(false);
    // Puts the entry in the cache before the cached measurement, whatever the search runs left
    // there.
    FindDescriptionCached(Fixture().context.GetFactory(), Fixture().lastId);
    const double cached = SecondsPerCall(true);
    // Both figures are seconds per call, so the units cancel: a search of 200 us and a cached
    // lookup of 0.5 us give 0.25 %, which meets the goal of under 1 %. A missed goal is only
    // printed; the exit code stays 0.
    const double share = cached / search * 100.0;
    std::printf("description lookup over %d descriptions: search %.1f us, cached %.3f us\n", kDescriptions,
                search * 1e6, cached * 1e6);
    std::printf("  cached lookup as a share of the search  %8.3f %%   goal < %.0f %%   %s\n", share,
                kCachedShareGoalPercent, share < kCachedShareGoalPercent ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
