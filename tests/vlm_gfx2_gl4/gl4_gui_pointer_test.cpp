// The pointer in a real OpenGL window, moved and pressed by xdotool as a player's mouse would be:
// resting on a widget shows its tooltip from the GUI files where the window's pixels show it, and
// pressing on a drag source and moving onto a drop target delivers the drop.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"
#include "vlm_gui/vlm_gui_assets.h"

#include <string>

namespace
{

using SPixel = SGl4Pixel;

// Moves and presses a real pointer over plain widgets, then checks window pixels for the tooltip
// and recorded callbacks for the drag. SetUp loads the tooltip widget from GUI text and prepares a
// green texture with its effect, which a listener puts on a tooltip when it is shown, so that its
// place can be read from pixels. After an xdotool command the tests run frames until the GUI's
// state shows that the input has arrived, because the next step builds on that state.
constexpr const char* kFixtureGui = R"(widget = {
	name = "DefaultTooltipWidget"
	position = { 8 8 }
	size = { 60 30 }
	alwaystransparent = no
	textbox = { name = "TooltipText" size = { 60 30 } }
}
)";

// Takes a drag started on its widget and counts the drops on its widget.
class CPointerDragProxy : public CVlmGuiDragDropProxy
{
public:
    // Attaches 7 as the payload, the value the test expects to find again at the target.
    void OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event) override { event.dragData->Set<int>(7); }
    void OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override
    {
        // A drop without an int payload is recorded as -1, so it still counts as a drop but fails
        // the comparison with 7.
        const int* value = event.dragData->Find<int>();
        drops.push_back(value ? *value : -1);
    }
    void OnDropCompleted(CVlmGuiWidget*, CVlmGuiDragDropCompletedEvent& event) override
    {
        completions.push_back(event.dropped);
    }

    std::vector<int> drops;
    std::vector<bool> completions;
};

class Gl4GuiPointerTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        // The GUI gets the window's own size, so widget coordinates can be used directly as pixel
        // coordinates.
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        // In place of the shipped tooltip file, which is not read.
        user.Write("gui/pointer_tooltips.gui", kFixtureGui);
        LoadGuiFolder(context, true, "gui", {}, "gui/pointer_tooltips.gui");
        MakeGreen();
        // A fresh tooltip widget gets the green look the moment it is shown.
        context->GetTooltipShownListeners().Add(this,
                                                [this](CVlmGuiWidget* tooltip, int) { PaintGreen(tooltip); });
    }

    // The context goes first, then the fixture's own references to the texture and effects, and
    // only then does the base class tear down what it set up.
    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
        green.Reset();
        effects = {};
        Gl4GuiWindowTest::TearDown();
    }

    void MakeGreen()
    {
        static const uint8_t kGreen[4] = {0, 255, 0, 255};
        green = MakeSolidTexture(m_gfx, kGreen);
        ASSERT_TRUE(green);
        CVlmGuiDrawer::CreateEffects(effects.normal, "gfx/FX/vlmgui.shader", "VlmGuiDefault", nullptr, {});
        ASSERT_TRUE(effects.normal.defaultEffect);
    }

    // A widget that already has a background is left alone, so showing the same tooltip again does
    // not stack a second green layer on it.
    void PaintGreen(CVlmGuiWidget* widget)
    {
        if (!widget->GetBackgrounds().IsEmpty())
            return;
        CVlmGuiGfxTypeBackground* background = new CVlmGuiGfxTypeBackground(widget);
        background->SetProperty(GuiProperty("effect", effects));
        background->SetProperty(GuiProperty("texture", green.Get()));
        widget->GetBackgrounds().Add(background);
    }

    // Creates a widget on the default layer that covers position to position plus size: {100, 100}
    // with {80, 40} spans x 100 to 180 and y 100 to 140. It gets no background, so green found
    // over it comes from the tooltip.
    CVlmGuiWidget* Solid(const char* name, CVector2f position, CVector2f size)
    {
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetName(name);
        widget->SetParent(context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        widget->SetTransparent(false);
        return widget;
    }

    CVlmPtr<CGfxTexture> green;
    CVlmGuiGfxType::SDefaultEffects effects;
};

TEST_F(Gl4GuiPointerTest, RestingOnAWidgetShowsItsTooltipInTheWindow)
{
    CVlmGuiWidget* widget = Solid("widget", {100, 100}, {80, 40});
    widget->SetProperty(GuiProperty("tooltip", CString("Hello")));
    // (130, 130) lies in the widget and also in the box the tooltip will cover, so it has to be
    // free of green beforehand.
    EXPECT_EQ(At(Draw(), 130, 130).g, 0) << "no tooltip before the mouse comes";

    Xdotool("mousemove --window " + window + " 120 110");
    ASSERT_TRUE(RunFramesUntil([&] { return !context->GetTooltipStack().empty(); }))
        << "the pointer never reached the widget";
    const std::vector<SPixel> pixels = Draw();
    // The tooltip's 60 by 30 box starts 8 by 8 from the pointer.
    const SPixel inside = At(pixels, 120 + 8 + 30, 110 + 8 + 15);
    EXPECT_EQ(inside.r, 0);
    EXPECT_NEAR(inside.g, 255, 2);
    // With the pointer at (120, 110) the box spans x 128 to 188, so this probe at x 198 is 10
    // pixels past its right edge.
    EXPECT_EQ(At(pixels, 120 + 8 + 70, 110 + 8 + 15).g, 0) << "right of the tooltip";
}

TEST_F(Gl4GuiPointerTest, PressingOnASourceAndMovingOntoADropTargetDrops)
{
    CVlmGuiWidget* source = Solid("source", {40, 200}, {60, 60});
    CVlmGuiWidget* target = Solid("target", {300, 200}, {60, 60});
    target->SetProperty(GuiProperty("droptarget", true));
    CVlmPtr<CPointerDragProxy> sourceProxy = new CPointerDragProxy;
    CVlmPtr<CPointerDragProxy> targetProxy = new CPointerDragProxy;
    source->AddDragDropProxy(sourceProxy.Get());
    target->AddDragDropProxy(targetProxy.Get());
    const std::string& id = window;

    Xdotool("mousemove --window " + id + " 70 230");
    // The press must wait until the pointer is known to be at the centre of the source, or it
    // could land elsewhere.
    ASSERT_TRUE(RunFramesUntil([&] { return mouse.position == CVector2i{70, 230}; }));
    Xdotool("mousedown 1");
    // Pressing only makes the source a candidate; the drag itself begins with the movement that
    // follows.
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDragCandidate() == source; }));
    // x 150 is beyond the source's right edge at 100 and short of the target's left edge at 300,
    // so the drag starts before a drop target is involved.
    Xdotool("mousemove --window " + id + " 150 230");
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDragSource() == source; }));
    Xdotool("mousemove --window " + id + " 330 230");
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDropTarget() == target; }));
    Xdotool("mouseup 1");
    // The source's completion is the last event waited for; the recorded drops and cursors are
    // compared after it.
    ASSERT_TRUE(RunFramesUntil([&] { return !sourceProxy->completions.empty(); }));

    EXPECT_EQ(targetProxy->drops, (std::vector<int>{7}));
    EXPECT_EQ(sourceProxy->completions, (std::vector<bool>{true}));
    EXPECT_EQ(mouse.cursors, (std::vector<int>{1, 2, 0}));
}

} // namespace
