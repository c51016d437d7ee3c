// A dockable layout in a real OpenGL window: the default layout of two solid panels side by side
// with the engine's divider between them, whose pixels follow when xdotool drags the divider 50
// pixels to the right as a player's mouse would.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/vlm_gui_assets.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr const char* kLayout = "layout = {\n"
                                "\tname = \"default\"\n"
                                "\tcontainer = { dockable = { id = Red } dockable = { id = Blue } }\n"
                                "}\n";

// Each panel is the engine's white texel tinted with its colour.
std::string PanelText(const char* name, const char* colour)
{
    return std::string("widget = { name = \"") + name +
           "\" alwaystransparent = no background = { texture = \"gfx/interface/white.png\" color = "
           "{ " +
           colour + " } shaderfile = \"gfx/FX/vlmgui.shader\" } }\n";
}

using SPixel = SGl4Pixel;

class Gl4GuiDockableTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        SetDataFactory(&dataFactory);
        Gl4GuiWindowTest::SetUp();
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
    }

    void TearDown() override
    {
        Gl4GuiWindowTest::TearDown();
        SetDataFactory(nullptr);
    }

    // The test's layout and panels beside the engine's GUI, without the game's.
    void ProvideGuiData() override
    {
        user.Write("gui/test.layout", kLayout);
        user.Write("gui/panels.gui", PanelText("red_panel", "1 0 0 1") + PanelText("blue_panel", "0 0 1 1"));
    }

    static bool IsRed(const SPixel& p) { return p.r > 200 && p.g < 50 && p.b < 50; }
    static bool IsBlue(const SPixel& p) { return p.b > 200 && p.r < 50 && p.g < 50; }
    // The divider's grey at any of its alphas over the black clear colour.
    static bool IsGrey(const SPixel& p)
    {
        return p.r > 60 && p.r < 160 && std::abs(p.r - p.g) < 8 && std::abs(p.r - p.b) < 8;
    }

    // The frame's bound mouse filter needs the data system.
    CVlmDataFactory dataFactory;
};

TEST_F(Gl4GuiDockableTest, DraggingTheDividerMovesBothPanelsPixels)
{
    CLogCapture log;
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    LoadGuiFolder(context, false, "gui", {});
    CVlmGuiDockableManager& manager = context->GetDockableManager();
    manager.RegisterDockableType([] { return new CVlmDockable("gui/panels.gui", "red_panel"); }, "Red", "Red",
                                 false);
    manager.RegisterDockableType([] { return new CVlmDockable("gui/panels.gui", "blue_panel"); }, "Blue",
                                 "Blue", false);
    CVlmDockableManagerGui* layout = manager.GetCurrentLayout();
    ASSERT_NE(layout, nullptr);
    manager.ShowLayout(nullptr);
    layout->EnsureBuilt();
    context->Update();
    auto* node = dynamic_cast<CVlmGuiDockableContainer*>(layout->GetLayoutWidget()->GetSections()[0].widget);
    ASSERT_NE(node, nullptr);
    CVlmGuiWidget* red = node->GetSections()[0].widget;
    ASSERT_EQ(red->GetSize().x, 236.0f);

    // Red from 0 to 236, the divider to 240, blue to the right edge.
    std::vector<SPixel> pixels = Draw();
    EXPECT_TRUE(IsRed(At(pixels, 100, 160)));
    EXPECT_TRUE(IsGrey(At(pixels, 238, 160)));
    EXPECT_TRUE(IsBlue(At(pixels, 260, 160)));
    EXPECT_TRUE(IsBlue(At(pixels, 470, 160)));

    CSdlEvents events;
    events.Flush();
    Xdotool("mousemove --window " + window + " 238 160");
    ASSERT_TRUE(
        FeedUntil(events, [&] { return context->GetHoverWidget() == node->GetSections()[0].divider; }))
        << "the pointer never reached the divider";
    Xdotool("mousedown 1");
    ASSERT_TRUE(FeedUntil(events, [&] { return node->IsDragging(); }));
    Xdotool("mousemove --window " + window + " 288 160");
    // The divider ends where the pointer is.
    ASSERT_TRUE(FeedUntil(events, [&] { return red->GetSize().x == 284.0f; })) << red->GetSize().x;
    Xdotool("mouseup 1");
    ASSERT_TRUE(FeedUntil(events, [&] { return !node->IsDragging(); }));

    pixels = Draw();
    EXPECT_TRUE(IsRed(At(pixels, 260, 160))) << "red now reaches 284";
    EXPECT_TRUE(IsRed(At(pixels, 282, 160)));
    EXPECT_TRUE(IsGrey(At(pixels, 286, 160))) << "the divider followed the pointer";
    EXPECT_TRUE(IsBlue(At(pixels, 290, 160)));
    EXPECT_FALSE(IsGrey(At(pixels, 238, 160)));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "toolslayout")) << "the engine's layout file reads cleanly";
}

} // namespace
