// Tools table scrolling: the microseconds of scrolling one page of a table of 1,000 and of 100,000
// rows, printed beside the goal that the large table scrolls within 1.5 times the small one's time,
// with the number of row widgets against the visible rows plus one. Only the rows in view get
// widgets, so the model's size must not show in either figure.
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_input/vlminput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

constexpr double kGoalFactor = 1.5;
constexpr float kRowHeight = 20.0f;
constexpr int kPages = 200;
// Both tables are scrolled over the same offsets, all inside the small one.
constexpr int kDistinctPages = 90;

constexpr const char* kTable = "tools_table = {\n"
                               "\tname = \"table\"\n"
                               "\tsize = { 400 220 }\n"
                               "\theader_height = 20\n"
                               "\trow_height = 20\n"
                               "\teven_row_widget = { widget = {} }\n"
                               "\todd_row_widget = { widget = {} }\n"
                               "\tcolumns = {\n"
                               "\t\tcolumn = { header = { widget = {} } cell = { widget = {} } }\n"
                               "\t\tcolumn = { weight = 2 header = { widget = {} } cell = { widget = {} } }\n"
                               "\t}\n"
                               "}\n";

struct SFigures
{
    double microsecondsPerPage = 0.0;
    int mostRowWidgets = 0;
};

SFigures ScrollPages(CVlmGuiContext* context, int rows)
{
    auto* table = dynamic_cast<VlmTools::CVlmGuiToolsTable*>(context->GetFactory().CreateWidgetFromFile(
        "gui/bench_table.gui", "table", context->GetDefaultLayer()));
    if (!table)
        return {};
    CVlmArray<int32_t> items;
    items.Resize(rows);
    table->SetDataModel(MakeGuiArrayDataModel(&items).Get(), {});
    SVlmGuiDataHandler* handler = GetGuiDataHandler(table);
    SFigures figures;
    const float page = table->GetScrollArea()->GetSize().y;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kPages; ++i)
    {
        const float offset = page * static_cast<float>(i % kDistinctPages + 1);
        table->GetRowsContainer()->SetPosition({0.0f, -offset}, kGuiAnchorTopLeft, true);
        handler->Update();
        figures.mostRowWidgets = std::max(figures.mostRowWidgets, table->GetRows().GetSize());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.microsecondsPerPage = seconds * 1e6 / kPages;
    CVlmGuiWidget::Destroy(table);
    context->ProcessDeferredDeletions();
    return figures;
}

} // namespace

int main()
{
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    ReadGuiText(context, kTable, "gui/bench_table.gui", false);
    context->ResetAfterGuiReload(false);
    // The rows a 200 px view can touch.
    const int visible = static_cast<int>(200.0f / kRowHeight) + 1;
    std::printf("tools table, microseconds to scroll one page (%d pages)\n", kPages);
    const SFigures small = ScrollPages(context, 1000);
    std::printf("  1,000 rows    %10.2f us a page   %d row widgets (visible %d + 1)\n",
                small.microsecondsPerPage, small.mostRowWidgets, visible);
    const SFigures large = ScrollPages(context, 100000);
    const bool met = large.microsecondsPerPage <= kGoalFactor * small.microsecondsPerPage &&
                     large.mostRowWidgets <= visible + 1;
    std::printf("  100,000 rows  %10.2f us a page   %d row widgets   goal <= %.1f x the small table, <= %d "
                "widgets   %s\n",
                large.microsecondsPerPage, large.mostRowWidgets, kGoalFactor, visible + 1,
                met ? "met" : "MISSED");
    DestroyGuiContext(context);
    return 0;
}
