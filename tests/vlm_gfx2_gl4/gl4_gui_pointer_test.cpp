// The pointer in a real OpenGL window, moved and pressed by xdotool as a player's mouse would be:
// resting on a widget shows its tooltip from the GUI files where the window's pixels show it, and
// pressing on a drag source and moving onto a drop target delivers the drop.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_gfxtype_background.h"

#include <SDL2/SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using SPixel = SGl4Pixel;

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
    void OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event) override { event.dragData->Set<int>(7); }
    void OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override
    {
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

class Gl4GuiPointerTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(GetGl4TestWindow(), &info));
        window = static_cast<unsigned long>(info.info.x11.window);
        SDL_RaiseWindow(GetGl4TestWindow());

        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(nullptr);
        context->SetDrawer(drawer);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        SetGuiReferenceScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        // Shadows the shipped tooltip file: the user folder comes first in the search path.
        user.Write("gui/tooltips.gui", kFixtureGui);
        LoadGuiFolder(context, true, "gui", {});
        MakeGreen();
        // A fresh tooltip widget gets the green look the moment it is shown.
        context->GetTooltipShownListeners().Add(this,
                                                [this](CVlmGuiWidget* tooltip, int) { PaintGreen(tooltip); });
    }

    void TearDown() override
    {
        DestroyGuiContext(context);
        green.Reset();
        effects = {};
        Gl4SwapChainTest::TearDown();
    }

    void MakeGreen()
    {
        static const uint8_t kGreen[4] = {0, 255, 0, 255};
        SGfxPixelBufferData texel;
        texel.width = texel.height = texel.depth = 1;
        texel.byteSize = sizeof(kGreen);
        texel.data = kGreen;
        green = m_gfx->CreateTexture(
            SGfxPixelBufferProperties(1, 1, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), &texel, 1,
            SGfxTextureView(), CString());
        ASSERT_TRUE(green);
        CVlmGuiDrawer::CreateEffects(effects.normal, "gfx/FX/vlmgui.shader", "VlmGuiDefault", nullptr, {});
        ASSERT_TRUE(effects.normal.defaultEffect);
    }

    void PaintGreen(CVlmGuiWidget* widget)
    {
        if (!widget->GetBackgrounds().IsEmpty())
            return;
        CVlmGuiGfxTypeBackground* background = new CVlmGuiGfxTypeBackground(widget);
        background->SetProperty(GuiProperty("effect", effects));
        background->SetProperty(GuiProperty("texture", green.Get()));
        widget->GetBackgrounds().Add(background);
    }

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

    void Xdotool(const std::string& command)
    {
        const std::string line = "xdotool " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    // Runs frames until the condition holds or two seconds passed: the window's SDL events go into
    // the GUI's input step as the window's pump would hand them over, then Update runs.
    bool RunFramesUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            inputs.Clear();
            SDL_Event event;
            while (SDL_PollEvent(&event))
            {
                if (event.type == SDL_MOUSEMOTION)
                {
                    mouse.position = {event.motion.x, event.motion.y};
                    inputs.Append(MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, event.motion.x,
                                             event.motion.y));
                }
                else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
                {
                    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                    mouse.position = {event.button.x, event.button.y};
                    mouse.left = down;
                    inputs.Append(MouseInput(down ? MOUSE_EVENT_TYPE_PRESSED : MOUSE_EVENT_TYPE_RELEASED,
                                             MOUSE_BUTTON_LEFT, event.button.x, event.button.y));
                }
            }
            context->Update();
            context->ProcessInput(inputs);
            if (condition())
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    std::vector<SPixel> DrawAndReadWindow()
    {
        return Gl4SwapChainTest::DrawAndReadWindow([this](CGfxRenderContext*) { context->DrawAll(); });
    }

    static SPixel At(const std::vector<SPixel>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kGl4TestWindowWidth + x];
    }

    unsigned long window = 0;
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmInputList inputs;
    CVlmGuiContext* context = nullptr;
    CVlmGuiDrawer* drawer = nullptr;
    CVlmPtr<CGfxTexture> green;
    CVlmGuiGfxType::SDefaultEffects effects;
};

TEST_F(Gl4GuiPointerTest, RestingOnAWidgetShowsItsTooltipInTheWindow)
{
    CVlmGuiWidget* widget = Solid("widget", {100, 100}, {80, 40});
    widget->SetProperty(GuiProperty("tooltip", CString("Hello")));
    EXPECT_EQ(At(DrawAndReadWindow(), 130, 130).g, 0) << "no tooltip before the mouse comes";

    Xdotool("mousemove --window " + std::to_string(window) + " 120 110");
    ASSERT_TRUE(RunFramesUntil([&] { return !context->GetTooltipStack().empty(); }))
        << "the pointer never reached the widget";
    const std::vector<SPixel> pixels = DrawAndReadWindow();
    // The tooltip's 60 by 30 box starts 8 by 8 from the pointer.
    const SPixel inside = At(pixels, 120 + 8 + 30, 110 + 8 + 15);
    EXPECT_EQ(inside.r, 0);
    EXPECT_NEAR(inside.g, 255, 2);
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
    const std::string id = std::to_string(window);

    Xdotool("mousemove --window " + id + " 70 230");
    ASSERT_TRUE(RunFramesUntil([&] { return mouse.position == CVector2i{70, 230}; }));
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDragCandidate() == source; }));
    Xdotool("mousemove --window " + id + " 150 230");
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDragSource() == source; }));
    Xdotool("mousemove --window " + id + " 330 230");
    ASSERT_TRUE(RunFramesUntil([&] { return context->GetDropTarget() == target; }));
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunFramesUntil([&] { return !sourceProxy->completions.empty(); }));

    EXPECT_EQ(targetProxy->drops, (std::vector<int>{7}));
    EXPECT_EQ(sourceProxy->completions, (std::vector<bool>{true}));
    EXPECT_EQ(mouse.cursors, (std::vector<int>{1, 2, 0}));
}

} // namespace
