// Tool property list figures: binding 1,000 float rows to a list and running the first data pass,
// which makes every row's widget from "dialog_property_float" and fills it, beside making the same
// 1,000 templates alone. Printed in microseconds a row; the goal is a binding whose extra cost stays
// under half the template's own (a row adds one format and two data contexts). Nothing here fails.
#include "tests/test_paths.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/tools_gui/tools_property_list.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kRows = 1000;
constexpr int kRounds = 10;
constexpr double kExtraShareGoal = 0.5;

using BenchClock = std::chrono::steady_clock;

double Microseconds(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
}

// The best of the rounds, a row: the least disturbed by the other work on the machine.
template <typename F>
double BestMicrosecondsPerRow(F&& round)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, round() / kRows);
    return best;
}

} // namespace

int main()
{
    std::vector<char*> argv = {const_cast<char*>("tools_property_list_bench")};
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    InitVirtualFileSystem();
    MountVfsDirectory(SourcePath("/data/karvane"));
    // The shipped fonts and the game's GUI files, which the rows' labels and tooltips use.
    MountVfsDirectory(SourcePath("/data/game"));
    MountVfsDirectory(BuildPath("/game"));
    FontContextFONT* fonts = CreateFontContext("l_english");
    LoadFonts(fonts, false);
    // The null back end makes the looks' effects as a window's would.
    CGfxNullMasterContext backEnd;
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_NULL;
    CreateGfxSystem(&backEnd, properties);
    CVlmDataFactory dataFactory;
    SetDataFactory(&dataFactory);
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = new CVlmGuiContext(fonts, &mouse, &keyboard);
    context->SetScreenSize({1280.0f, 720.0f});
    ToolsGuiContext = context;
    // Only the files the rows stand on. The tools' windows and the GUI editor want the data types of
    // their own libraries, which this list does without.
    LoadGuiFolder(context, true, "gui",
                  {"gui/karvane_defaults.gui", "gui/tooltips.gui", "gui/applicationutils/tools_common.gui",
                   "gui/tools/tools_dialogs.gui"});

    std::vector<float> targets(kRows, 0.5f);
    CVlmArray<VlmTools::CVlmProperty> rows;
    for (int i = 0; i < kRows; ++i)
    {
        float* target = &targets[size_t(i)];
        const CVlmPtr<VlmTools::CVlmValue<float>> value = new VlmTools::CVlmValue<float>(
            [target] { return *target; }, [target](const float& set) { *target = set; });
        rows.Add(VlmTools::CVlmProperty(value.Get(), "Row", "a float row"));
    }

    const double templates = BestMicrosecondsPerRow(
        [&]
        {
            CVlmGuiWidget* holder =
                context->GetFactory().CreateWidgetOfType("tools_properties_dialog", context->GetRoot());
            const BenchClock::time_point start = BenchClock::now();
            for (int i = 0; i < kRows; ++i)
                context->GetFactory().CreateWidgetOfType("dialog_property_float", holder);
            const double spent = Microseconds(start);
            CVlmGuiWidget::Destroy(holder);
            context->ProcessDeferredDeletions();
            return spent;
        });
    int shown = 0;
    const double bound = BestMicrosecondsPerRow(
        [&]
        {
            CVlmGuiWidget* dialog =
                context->GetFactory().CreateWidgetOfType("tools_properties_dialog", context->GetRoot());
            const BenchClock::time_point start = BenchClock::now();
            VlmTools::BindPropertyList(dialog, &rows, "dialog_property");
            context->Update();
            const double spent = Microseconds(start);
            CVlmGuiWidget* list = dialog->FindChildRecursive("list");
            shown = list ? list->GetChildren().GetSize() : -1;
            CVlmGuiWidget::Destroy(dialog);
            context->ProcessDeferredDeletions();
            return spent;
        });

    const double extra = bound - templates;
    std::printf("tool property list, %d float rows (best of %d rounds)\n", kRows, kRounds);
    std::printf("  template alone             %8.2f us a row\n", templates);
    std::printf("  bound, first data pass     %8.2f us a row  (%d row widgets)\n", bound, shown);
    std::printf(
        "  extra cost of the binding  %8.2f us a row = %.0f%% of the template's, goal < %.0f%%   %s\n", extra,
        100.0 * extra / templates, 100.0 * kExtraShareGoal,
        extra < kExtraShareGoal * templates ? "met" : "MISSED");

    ToolsGuiContext = nullptr;
    DestroyGuiContext(context);
    DestroyFontContext(fonts);
    SetDataFactory(nullptr);
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        gfx->Shutdown();
        delete gfx;
    }
    return 0;
}
