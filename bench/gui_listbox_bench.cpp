// List box fill: the microseconds per row of adding 1,000 and of 10,000 rows, one widget each, to an
// empty list box, printed beside the goal for 10,000 rows (20 µs a row in the optimised build), and
// of destroying the filled box. A cost per row that grows with the rows shows as a larger figure at
// 10,000.
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/widgets/vlm_gui_listbox.h"
#include "vlm_input/vlminput.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr double kRowGoalMicroseconds = 20.0;

struct SRowCosts
{
    double fill = 0.0;
    double destroy = 0.0;
};

// Microseconds per row of one fill of that many rows, and of destroying the filled box with them;
// the rows are made before the clock starts.
SRowCosts MicrosecondsPerRow(CVlmGuiContext* context, int rows)
{
    auto* list = new CVlmGuiListbox(context);
    list->SetParent(context->GetDefaultLayer());
    list->Resize({200.0f, 300.0f}, kGuiAnchorTopLeft, false, false);
    std::vector<CVlmGuiWidget*> items;
    for (int i = 0; i < rows; ++i)
    {
        items.push_back(new CVlmGuiWidget(context));
        items.back()->Resize({150.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i)
        list->AddItem(items[i], {0, i});
    const auto filled = std::chrono::steady_clock::now();
    CVlmGuiWidget::Destroy(list);
    context->ProcessDeferredDeletions();
    const auto destroyed = std::chrono::steady_clock::now();
    const auto perRow = [rows](auto from, auto to)
    { return std::chrono::duration<double>(to - from).count() * 1e6 / rows; };
    return {perRow(start, filled), perRow(filled, destroyed)};
}
} // namespace

int main()
{
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    std::printf("list box fill, microseconds per added row (destroying the filled box, per row)\n");
    const SRowCosts small = MicrosecondsPerRow(context, 1000);
    std::printf("  1,000 rows   %10.2f us a row   (destroy %.2f us)\n", small.fill, small.destroy);
    const SRowCosts large = MicrosecondsPerRow(context, 10000);
    std::printf("  10,000 rows  %10.2f us a row   goal <= %.0f us   %s   (destroy %.2f us)\n", large.fill,
                kRowGoalMicroseconds, large.fill <= kRowGoalMicroseconds ? "met" : "MISSED", large.destroy);
    DestroyGuiContext(context);
    return 0;
}
