// Reading and resolving a large generated .gui file with the real vocabulary, beside the script
// benchmark's reading of its file of the same size in the same run. Figures are bytes per second;
// nothing here fails.
#include "bench/script_read_common.h"

#include <string>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_templates.h"
#include "vlm_input/vlminput.h"

namespace
{

using namespace ScriptBench;

// Windows as the engine's files write them: types, templates with blocks, overrides, named children
// merged into a template's and nested widgets; about as long as the script file.
CString MakeGuiFile(const CString& sizeOf)
{
    CString text = "# generated\n@gap = 4\n"
                   "types bench_types {\n"
                   "\ttype bench_button = button { minimumsize = { 80 24 } enabled = yes }\n"
                   "\ttype bench_panel = widget { alpha = 0.9 background = { frame = 1 } }\n"
                   "}\n";
    for (int i = 0; text.size() < sizeOf.size(); ++i)
    {
        const std::string n = std::to_string(i);
        text += "template row_" + n + " {\n";
        text += "\tframe = " + std::to_string(i % 16) + "\n";
        text += "\tblock \"content\" { widget = { name = \"label\" size = { 100% 20 } } }\n";
        text += "}\n";
        text += "bench_panel = {\n";
        text += "\tname = \"window_" + n + "\" # a comment\n";
        text += "\tusing = row_" + n + "\n";
        text += "\tposition = { @gap " + std::to_string(i % 640) + " }\n";
        text += "\tblockoverride \"content\" {\n";
        text += "\t\tbench_button = { name = \"ok\" }\n";
        text += "\t}\n";
        text += "\twidget = { name = \"label\" alpha = 0.5 }\n";
        text += "}\n";
    }
    return text;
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

} // namespace

BENCHMARK(ReadScriptFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndResolveGuiFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
