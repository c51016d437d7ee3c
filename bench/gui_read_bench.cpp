// Reading and resolving a large generated .gui file with the real vocabulary, beside the script
// benchmark's reading of its file of the same size in the same run; and a file of 5,000
// descriptions read with and without node trees. Figures are bytes per second; nothing here fails.
#include "bench/script_read_common.h"

#include <string>

#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_input/vlminput.h"

namespace
{

using namespace ScriptBench;

// Pages of windows as the engine's files write them: types, templates with blocks, overrides, named
// children merged into a template's and nested widgets; about as long as the script file. Children
// are merged by name, which searches the siblings, so a page holds as many windows as a real one.
CString MakeGuiFile(const CString& sizeOf)
{
    constexpr int kWindowsPerPage = 50;
    CString text = "# generated\n@gap = 4\n"
                   "types bench_types {\n"
                   "\ttype bench_button = button { minimumsize = { 80 24 } enabled = yes }\n"
                   "\ttype bench_panel = widget { alpha = 0.9 background = { frame = 1 } }\n"
                   "}\n";
    for (int i = 0; text.size() < sizeOf.size(); ++i)
    {
        const std::string n = std::to_string(i);
        if (i % kWindowsPerPage == 0)
            text += (i == 0 ? "" : "}\n") + std::string("widget = {\n\tname = \"page_") + n + "\"\n";
        text += "\ttemplate row_" + n + " {\n";
        text += "\t\tframe = " + std::to_string(i % 16) + "\n";
        text += "\t\tblock \"content\" { widget = { name = \"label\" size = { 100% 20 } } }\n";
        text += "\t}\n";
        text += "\tbench_panel = {\n";
        text += "\t\tname = \"window_" + n + "\" # a comment\n";
        text += "\t\tusing = row_" + n + "\n";
        text += "\t\tposition = { @gap " + std::to_string(i % 640) + " }\n";
        text += "\t\tblockoverride \"content\" {\n";
        text += "\t\t\tbench_button = { name = \"ok\" }\n";
        text += "\t\t}\n";
        text += "\t\twidget = { name = \"label\" alpha = 0.5 }\n";
        text += "\t}\n";
    }
    return text + "}\n";
}

const CString& GuiFile()
{
    static const CString text = MakeGuiFile(Script());
    return text;
}

void ReadAndResolveGuiFile(benchmark::State& state)
{
    const CString& text = GuiFile();
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    for (auto _ : state)
    {
        CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        ReadGuiText(context, text, "gui/bench.gui", false);
        const CVlmGuiFactory::SGuiAsset* asset = context->GetFactory().FindGuiAsset("gui/bench.gui");
        SVlmGuiOptimizedDesc optimized;
        if (asset)
            context->GetFactory().ResolveDesc(asset->root, optimized);
        benchmark::DoNotOptimize(&optimized);
        DestroyGuiContext(context);
    }
    ReportThroughput(state, text);
}

// 5,000 descriptions with a comment each, as the program reads every file: with or without the node
// tree the editor writes files back from. The goal is at most twice the plain time with the trees.
const CString& DescriptionsFile()
{
    static const CString text = []
    {
        CString made = "# generated\nwidget = {\n\tname = \"root\"\n";
        for (int i = 0; i < 5000; ++i)
            made += "\t# window " + std::to_string(i) + "\n\twidget = { name = \"w_" + std::to_string(i) +
                    "\" position = { " + std::to_string(i % 640) + " 4 } size = { 80 24 } }\n";
        return made + "}\n";
    }();
    return text;
}

void ReadDescriptions(benchmark::State& state, bool nodes)
{
    const CString& text = DescriptionsFile();
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    for (auto _ : state)
    {
        CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        if (nodes)
            ReadGuiTextWithNodes(context, text, "gui/bench.gui", false);
        else
            ReadGuiText(context, text, "gui/bench.gui", false);
        DestroyGuiContext(context);
    }
    state.counters["goal_nodes_vs_plain"] = 2.0;
    ReportThroughput(state, text);
}

void ReadDescriptionsPlain(benchmark::State& state)
{
    ReadDescriptions(state, false);
}

void ReadDescriptionsWithNodeTrees(benchmark::State& state)
{
    ReadDescriptions(state, true);
}

} // namespace

BENCHMARK(ReadScriptFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndResolveGuiFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadDescriptionsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadDescriptionsWithNodeTrees)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
