// The GUI editor's Outliner over one file of 5,000 descriptions: a whole refresh, which the editor
// runs after every change, with an empty filter and with one that keeps 50 rows, against a frame's
// 16 ms; and a step to the next match, which rebuilds nothing, against 1 ms. The figures are the
// Outliner's item tree without a window, so they leave out the rows the tree widget makes for the
// part it shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_outliner.h"
#include "vlm_input/vlminput.h"

namespace
{
constexpr int kDescriptions = 5000;
constexpr int kPerWindow = 10;
constexpr int kMatches = 50;
constexpr double kRefreshGoalMs = 16.0;
constexpr double kStepGoalMs = 1.0;

// Windows of ten nested widgets each; every hundredth description is named to match the filter.
CString MakeFile()
{
    std::string text;
    for (int i = 0; i < kDescriptions / kPerWindow; ++i)
    {
        text += "widget = {\n\tname = \"window_" + std::to_string(i) + "\"\n";
        for (int k = 1; k < kPerWindow; ++k)
        {
            const bool match = k == 1 && i % (kDescriptions / kPerWindow / kMatches) == 0;
            text += "\tbutton = { name = \"" + std::string(match ? "wanted_" : "child_") + std::to_string(k) +
                    "\" alpha = 0.5 }\n";
        }
        text += "}\n";
    }
    return CString(text.c_str());
}

struct SFixture
{
    SFixture() : context(nullptr, &mouse, &keyboard), editor(&context)
    {
        ReadGuiText(&context, MakeFile(), "gui/bench.gui", false);
        outliner = editor.GetOutlinerPanel();
        CVlmArray<const SVlmGuiFileDesc*> windows;
        CollectChildDescriptions(context.GetFactory(),
                                 context.GetFactory().FindGuiAsset("gui/bench.gui")->root, windows);
        // The file of the selection is the one shown.
        editor.SelectDescription(windows[0]->debugData->nodeId, true, true, false);
    }

    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext context;
    CGuiEditor editor;
    GuiEditor::CVlmGuiEditorOutliner* outliner = nullptr;
};

SFixture& Fixture()
{
    static SFixture fixture;
    return fixture;
}

int CountNodes(const CVlmArray<GuiEditor::SDescTreeNode>& nodes)
{
    int count = nodes.GetSize();
    for (const GuiEditor::SDescTreeNode& node : nodes)
        count += CountNodes(node.children);
    return count;
}

template <typename Function>
double MillisecondsPerCall(int calls, Function function)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        function();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           calls;
}

void BM_RefreshUnfiltered(benchmark::State& state)
{
    Fixture().outliner->ApplyFilter("");
    for (auto _ : state)
        Fixture().outliner->Refresh(0, true, true);
}
BENCHMARK(BM_RefreshUnfiltered)->Unit(benchmark::kMillisecond);

void BM_RefreshFiltered(benchmark::State& state)
{
    Fixture().outliner->ApplyFilter("wanted");
    for (auto _ : state)
        Fixture().outliner->Refresh(0, true, true);
}
BENCHMARK(BM_RefreshFiltered)->Unit(benchmark::kMillisecond);

void BM_NextMatch(benchmark::State& state)
{
    Fixture().outliner->ApplyFilter("wanted");
    for (auto _ : state)
        Fixture().outliner->StepSearch(false);
}
BENCHMARK(BM_NextMatch)->Unit(benchmark::kMicrosecond);

void Report(const char* what, double ms, double goal)
{
    std::printf("  %-40s %8.3f ms   goal < %.0f ms   %s\n", what, ms, goal, ms < goal ? "met" : "MISSED");
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    GuiEditor::CVlmGuiEditorOutliner& outliner = *Fixture().outliner;
    outliner.ApplyFilter("");
    const int rows = CountNodes(outliner.GetRootItems());
    const double unfiltered = MillisecondsPerCall(20, [&] { outliner.Refresh(0, true, true); });
    outliner.ApplyFilter("wanted");
    const int kept = outliner.GetFilterCount();
    const double filtered = MillisecondsPerCall(20, [&] { outliner.Refresh(0, true, true); });
    const double step = MillisecondsPerCall(1000, [&] { outliner.StepSearch(false); });
    std::printf("Outliner over %d descriptions (%d rows unfiltered, %d matches filtered)\n", kDescriptions,
                rows, kept);
    Report("whole refresh, empty filter", unfiltered, kRefreshGoalMs);
    Report("whole refresh, filter keeping 50 rows", filtered, kRefreshGoalMs);
    Report("step to the next match", step, kStepGoalMs);
    benchmark::Shutdown();
    return 0;
}
