// Data binding speed: one update pass over 5,000 widgets with three data properties each, every
// statement reading a field of the object that the root holds as explicit context. Figures are
// microseconds a pass when nothing changed (every value compared, none applied) and when every
// value changed (every value applied through SetProperty); nothing here fails.
#include <benchmark/benchmark.h>

#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

#include <cstring>

namespace
{
// 5,000 widgets at 50 to a row make 100 row widgets. The rows come on top of the 5,000 and carry
// no data properties, so the counters below leave them out.
constexpr int kWidgets = 5000;
constexpr int kWidgetsPerRow = 50;

struct SBenchModel
{
    int32_t number = 0;
    CString label = "label";
    bool visible = true;
};

// The three getters receive the context object untyped. The cast holds because each getter is
// registered for SBenchModel and the root's context is set with that same type's id; registering
// one under another type would make it read the wrong memory.
bool GetNumber(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<const SBenchModel*>(object)->number);
    return true;
}

bool GetLabel(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<const SBenchModel*>(object)->label);
    return true;
}

bool IsVisible(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<const SBenchModel*>(object)->visible);
    return true;
}

// The constructor registers the type first, then its functions, under the names that the
// statements in SBenchTree spell out as "BenchModel.GetNumber" and so on. Renaming one side means
// renaming the other.
struct SBenchRegistrations
{
    SBenchRegistrations()
    {
        RegisterDataType<SBenchModel>("BenchModel");
        RegisterTypeDataFunction<SBenchModel, int32_t>("GetNumber", &GetNumber, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataFunction<SBenchModel, CString>("GetLabel", &GetLabel, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataFunction<SBenchModel, bool>("IsVisible", &IsVisible, nullptr, nullptr, nullptr, 0);
    }
};

// Built during static initialisation, so the registrations exist before main starts and before the
// first call of Tree() builds a statement.
const SBenchRegistrations g_BenchRegistrations;

struct SBenchTree
{
    SBenchTree()
    {
        SetDataFactory(&factory);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        // The root holds the address of the model member, not a copy made here, so the model must
        // stay in place as long as the tree is updated.
        SetWidgetDataContext(context->GetRoot(), &model, nullptr, GetDataTypeId<SBenchModel>(), true);
        CVlmArray<SVlmGuiDataProperty> properties;
        properties.Add(Property("visible", "BenchModel.IsVisible"));
        properties.Add(Property("text", "BenchModel.GetLabel"));
        properties.Add(Property("alpha", "BenchModel.GetNumber"));
        // Set in the first turn of the loop, since 0 % 50 is 0, so no widget is parented to null.
        // New rows start at 0, 50, 100 and so on up to 4,950.
        CVlmGuiWidget* row = nullptr;
        for (int i = 0; i < kWidgets; ++i)
        {
            if (i % kWidgetsPerRow == 0)
            {
                row = new CVlmGuiWidget(context);
                row->SetParent(context->GetDefaultLayer());
            }
            CVlmGuiWidget* widget = new CVlmGuiWidget(context);
            widget->SetParent(row);
            // The same three properties go to each widget, so their statements are built three
            // times in all and not 15,000 times.
            AddWidgetDataProperties(widget, properties);
        }
    }

    SVlmGuiDataProperty Property(const char* token, const char* statement)
    {
        SVlmGuiDataProperty property;
        property.tokenId = LookupToken(token);
        factory.BuildStatement(statement, static_cast<int>(std::strlen(statement)), property.statement, true);
        return property;
    }

    CVlmDataFactory factory;
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = nullptr;
    SBenchModel model;
};

SBenchTree& Tree()
{
    // Built on first use, shared by both benchmarks and left undeleted, so no teardown of the
    // widgets runs at exit. Changes to the model therefore carry over from one run to the next.
    static SBenchTree* tree = new SBenchTree;
    return *tree;
}

void BM_PassWithoutChanges(benchmark::State& state)
{
    SBenchTree& tree = Tree();
    // An untimed pass applies whatever still differs, such as the first values after the tree is
    // built, so the timed passes find nothing new.
    UpdateDataProperties(tree.context->GetRoot());
    for (auto _ : state)
        UpdateDataProperties(tree.context->GetRoot());
    state.counters["widgets"] = kWidgets;
    state.counters["properties"] = 3 * kWidgets;
}
BENCHMARK(BM_PassWithoutChanges)->Unit(benchmark::kMicrosecond);

void BM_PassWithEveryValueChanged(benchmark::State& state)
{
    SBenchTree& tree = Tree();
    for (auto _ : state)
    {
        // Only the number moves, which feeds the alpha property; label and visibility keep their
        // values. Each pass thus has one new value per widget, 5,000 out of 15,000 compared, and
        // that is the figure the counter below gives.
        ++tree.model.number;
        UpdateDataProperties(tree.context->GetRoot());
    }
    state.counters["applied_per_pass"] = kWidgets;
}
BENCHMARK(BM_PassWithEveryValueChanged)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
