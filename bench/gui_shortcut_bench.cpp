// Shortcut dispatch speed: HandleKeyPress among 1,000 registered shortcuts, for a key nothing is
// bound to (one hash lookup) and for a key bound to a widget 20 levels below the root, with the focus
// at the bottom of another 20-level branch. Figures are nanoseconds a press; nothing here fails.
#include <benchmark/benchmark.h>

#include <string>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

namespace
{

constexpr int kShortcuts = 1000;
constexpr int kDepth = 20;

// Takes every shortcut event.
class CTakingWidget : public CVlmGuiWidget
{
public:
    using CVlmGuiWidget::CVlmGuiWidget;
    bool HandleEvent(CVlmGuiEvent& event) override
    {
        if (event.GetType() != VlmGui::EVENT_SHORTCUT)
            return CVlmGuiWidget::HandleEvent(event);
        event.Accept();
        return true;
    }
};

CVlmGuiWidget* MakeChain(CVlmGuiContext& context, CVlmGuiWidget* parent, int depth, bool taking)
{
    for (int i = 0; i < depth; ++i)
    {
        CVlmGuiWidget* widget = (taking && i == depth - 1) ? new CTakingWidget(&context) : new CVlmGuiWidget(&context);
        widget->SetParent(parent);
        parent = widget;
    }
    return parent;
}

struct SBenchGui
{
    SBenchGui() : context(nullptr, &mouse, &keyboard)
    {
        CVlmGuiShortcutManager& manager = context.GetShortcutManager();
        // Letters and digits under the seven modifier sets, in turn, so a few shortcuts share each
        // combination; none uses ctrl+Q or ctrl+D.
        const char* const modifierSets[] = {"alt+", "shift+", "ctrl+alt+", "ctrl+shift+", "alt+shift+",
                                            "ctrl+alt+shift+", "ctrl+"};
        const std::string keys = "abcefghijklmnoprstuvwxyz0123456789";
        for (int i = 0; i < kShortcuts; ++i)
        {
            const std::string name = "shortcut_" + std::to_string(i);
            const std::string key = std::string(modifierSets[i % 7]) + keys[size_t(i / 7) % keys.size()];
            manager.RegisterShortcut(name.c_str(), key.c_str(), true, false, true);
        }
        manager.RegisterShortcut("deep", "ctrl+D", true, false, true);
        manager.RebuildKeyMap();
        bound = MakeChain(context, context.GetDefaultLayer(), kDepth, true);
        focus = MakeChain(context, context.GetDefaultLayer(), kDepth, false);
        manager.AddWidgetShortcut(bound, "deep");
    }

    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext context;
    CVlmGuiWidget* bound = nullptr;
    CVlmGuiWidget* focus = nullptr;
};

void Press(benchmark::State& state, int32_t key, int32_t modifiers, bool withFocus)
{
    SBenchGui gui;
    CVlmGuiShortcutManager& manager = gui.context.GetShortcutManager();
    int64_t taken = 0;
    for (auto _ : state)
    {
        CVlmGuiKeyEvent event(VlmGui::EVENT_KEY_PRESS, key, 0, modifiers);
        event.Ignore();
        manager.HandleKeyPress(withFocus ? gui.focus : nullptr, event);
        taken += event.IsAccepted();
    }
    state.counters["taken"] = double(taken) / double(state.iterations());
}

void BM_UnboundKey(benchmark::State& state)
{
    Press(state, 'q', VlmGui::MODIFIER_CTRL, true);
}

void BM_BoundTwentyLevelsDeep(benchmark::State& state)
{
    Press(state, 'd', VlmGui::MODIFIER_CTRL, true);
}

} // namespace

BENCHMARK(BM_UnboundKey);
BENCHMARK(BM_BoundTwentyLevelsDeep);
BENCHMARK_MAIN();
