// The GUI editor's Properties panel over a generated file of 5,000 descriptions: filling the panel
// for a 200-record description built on two types, and one read of 500 rows' getters as the data
// binding of every GUI update makes it, with the description cache kept and with it emptied before
// each read. Each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/gui_editor_bench_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_properties.h"
#include "vlm_input/vlminput.h"

namespace
{
constexpr int kDescriptions = 5000;
constexpr int kPerWindow = 10;
constexpr int kRecords = 200;
constexpr int kRows = 500;
constexpr double kShowGoalMs = 5.0;
constexpr double kCachedSpeedupGoal = 100.0;

// The properties the big description repeats: each has a row.
const char* const kRecordLines[] = {
    "name = \"big\"",      "alpha = 0.5",        "visible = yes",       "scale = 1",
    "fontsize = 12",       "tooltip = \"text\"", "position = { 1 2 }",  "size = { 10 20 }",
    "color = { 1 1 1 1 }", "frame = 1",          "framesize = { 4 4 }",
};

// Writes the types first, then a window holding the big description, then the plain windows. The
// big one is a bench_a, which builds on bench_b, which builds on button, so its values can come
// from two types besides its own records.
CString MakeFile()
{
    std::string text = "types bench_types {\n\ttype bench_b = button { alpha = 0.2 }\n"
                       "\ttype bench_a = bench_b { alpha = 0.3 }\n}\n";
    text += "widget = {\n\tname = \"big_window\"\n\tbench_a = {\n\t\tname = \"big\"\n";
    for (const char* line : kRecordLines)
        text += std::string("\t\t") + line + "\n";
    text += "\t}\n}\n";
    // Numbering starts at 1 because the big window takes the first place. That leaves 499 windows
    // of ten, 4,990 descriptions, plus the big window and its child, and makes a window's index in
    // the file equal to the number in its name.
    text += MakeBenchWindows(1, kDescriptions / kPerWindow, kPerWindow);
    return CString(text.c_str());
}

// Holds the loaded file, the editor and panel over it, and the alpha rows to read. The data
// factory is set before the file is read and the editor is made, and the destructor takes things
// down in the opposite order.
struct SFixture
{
    SFixture() : context(nullptr, &mouse, &keyboard)
    {
        SetDataFactory(&dataFactory);
        ReadGuiText(&context, MakeFile(), "gui/bench.gui", false);
        editor = new CGuiEditor(&context);
        editor->PropertyEditorHub();
        panel = new GuiEditor::CVlmGuiEditorProperties(editor);
        const CVlmGuiFactory::SGuiAsset* asset = context.GetFactory().FindGuiAsset("gui/bench.gui");
        CVlmArray<const SVlmGuiFileDesc*> windows;
        CollectChildDescriptions(context.GetFactory(), asset->root, windows);
        CVlmArray<const SVlmGuiFileDesc*> children;
        CollectChildDescriptions(context.GetFactory(), *windows[0], children);
        // The big window is the first one in the file and has a single child, so index 0 is right
        // both times.
        big = children[0];
        // The reader keeps one record per token: the rest arrive as an edited description holds
        // them, each a record of its own.
        auto* edited = const_cast<SVlmGuiFileDesc*>(big);
        // Taken before the loop adds anything, so the copies come only from the records that were
        // read. It must be above 1, or the remainder below would divide by zero.
        const int written = edited->properties.GetSize();
        for (int i = written; i < kRecords; ++i)
        {
            // Cycles through the read records but skips the first. With eleven read, i = 11 copies
            // record 2, i = 19 copies record 10 and i = 20 starts again at record 1. The copy is a
            // local value, so changing its debug data leaves the source alone and Add never gets a
            // reference into the array it is growing.
            SVlmGuiProperty record = edited->properties[1 + i % (written - 1)];
            // Without this, the copy would keep the debug data of the record it was made from.
            record.debugData = SVlmGuiDebugData::Create(0, nullptr);
            edited->properties.Add(record);
        }
        // The alpha rows of the children of the last windows, read by id as the rows do.
        static const int alphaToken = LookupToken("alpha");
        const CGuiEditor::PropertyRowCreator* creator = editor->FindPropertyRow(alphaToken);
        // Goes from the last window backwards and stops before index 0, the big window. At nine
        // children each, 55 windows give 495 rows and the next gives the last 5, so windows 499
        // down to 444 are used. The check in the inner loop stops at 500 partway through a window.
        for (int w = windows.GetSize() - 1; w > 0 && rows.GetSize() < kRows; --w)
        {
            CVlmArray<const SVlmGuiFileDesc*> nested;
            CollectChildDescriptions(context.GetFactory(), *windows[w], nested);
            for (const SVlmGuiFileDesc* child : nested)
                if (rows.GetSize() < kRows)
                    rows.Add((*creator)(child->debugData->nodeId));
        }
    }
    ~SFixture()
    {
        // The panel was made from the editor and the editor from the context, so they go in that
        // order; the context is a member and outlives this body. The global factory pointer is
        // cleared before the factory member it points to is destroyed.
        delete panel;
        delete editor;
        SetDataFactory(nullptr);
    }

    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmDataFactory dataFactory;
    CVlmGuiContext context;
    CGuiEditor* editor = nullptr;
    GuiEditor::CVlmGuiEditorProperties* panel = nullptr;
    const SVlmGuiFileDesc* big = nullptr;
    CVlmArray<VlmTools::CVlmProperty> rows;
};

SFixture& Fixture()
{
    static SFixture fixture;
    return fixture;
}

// Reads each row's value once and returns the sum, which gives the callers a result to keep the
// reads from being optimised away. Uncached, the cache is emptied before each row and not once per
// pass, so no row gains from the one before it.
float ReadRows(bool cached)
{
    float sum = 0.0f;
    for (const VlmTools::CVlmProperty& row : Fixture().rows)
    {
        if (!cached)
            ClearDescriptionCache();
        // The cast relies on all the rows coming from the alpha creator, whose value is a float.
        // Rows of another property would need their own type here.
        sum += static_cast<VlmTools::CVlmValue<float>*>(row.GetContext().Get())->Get();
    }
    return sum;
}

template <typename F>
double SecondsPer(int calls, F&& call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_ShowDescription(benchmark::State& state)
{
    for (auto _ : state)
        Fixture().panel->ShowDescription(Fixture().big);
}
BENCHMARK(BM_ShowDescription)->Unit(benchmark::kMillisecond);

void BM_ReadRowsCached(benchmark::State& state)
{
    // Fills the cache for the rows before timing begins.
    ReadRows(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRows(true));
}
BENCHMARK(BM_ReadRowsCached)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SFixture& fixture = Fixture();
    const double show = SecondsPer(20, [&] { fixture.panel->ShowDescription(fixture.big); }) * 1e3;
    int rowCount = 0;
    // Counts the rows left in the panel by the last of the timed calls above.
    for (const GuiEditor::CCategory& category : fixture.panel->GetCategories())
        rowCount += category.GetRows().GetSize();
    // Three passes are enough, as each empties the cache 500 times and so makes 1,500 lookups from
    // an empty cache in all.
    const double uncached = SecondsPer(3, [] { benchmark::DoNotOptimize(ReadRows(false)); });
    // The uncached passes empty the cache right up to their last row, so one untimed pass fills it
    // again before the cached measurement.
    ReadRows(true);
    const double cached = SecondsPer(200, [] { benchmark::DoNotOptimize(ReadRows(true)); });
    // Uncached over cached time, so larger is better: 50 ms against 100 us gives 500. This goal is
    // met at exactly 100, while the time goal for ShowDescription must be beaten.
    const double speedup = uncached / cached;
    std::printf("Properties panel over %d descriptions\n", kDescriptions);
    std::printf("  ShowDescription, %d records, %d categories, %d rows  %8.3f ms   goal < %.0f ms   %s\n",
                kRecords, fixture.panel->GetCategories().GetSize(), rowCount, show, kShowGoalMs,
                show < kShowGoalMs ? "met" : "MISSED");
    std::printf("  one read of %d rows' getters: uncached %.2f ms, cached %.1f us\n", fixture.rows.GetSize(),
                uncached * 1e3, cached * 1e6);
    std::printf("  cached read faster than uncached          %8.0f x    goal >= %.0f x   %s\n", speedup,
                kCachedSpeedupGoal, speedup >= kCachedSpeedupGoal ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
