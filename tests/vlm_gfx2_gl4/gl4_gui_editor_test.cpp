// The GUI editor in a real OpenGL window: the outside-parent marks drawn after the GUI only while the
// editor is enabled with its switch on, and its strip and both browsers as their toggles show them.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_guieditor/gui_editor.h"

#include <vector>

namespace
{
using SPixel = SGl4Pixel;

class Gl4GuiEditorTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        SetDataFactory(&dataFactory);
        Gl4GuiWindowTest::SetUp();
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        ASSERT_TRUE(drawer->CreateDefaultEffects());
    }

    void TearDown() override
    {
        delete editor;
        editor = nullptr;
        Gl4GuiWindowTest::TearDown();
        SetDataFactory(nullptr);
    }

    // The frame as the program draws it: the GUI, then the editor's overlay.
    std::vector<SPixel> DrawFrame()
    {
        return DrawAndReadWindow(
            [this](CGfxRenderContext*)
            {
                context->Render();
                editor->DrawOverlay();
            });
    }

    // Pixels of the rectangle that are not the black of the clear colour.
    static int CountLit(const std::vector<SPixel>& pixels, int x, int y, int width, int height)
    {
        int lit = 0;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
            {
                const SPixel& p = At(pixels, column, row);
                lit += p.r + p.g + p.b > 30;
            }
        return lit;
    }

    CVlmDataFactory dataFactory;
    CGuiEditor* editor = nullptr;
};

TEST_F(Gl4GuiEditorTest, WidgetsOutsideTheirParentAreMarkedOnlyWhileEnabledWithTheSwitchOn)
{
    CLogCapture log;
    LoadGuiFolder(context, false, "gui", {});
    editor = new CGuiEditor(context);
    // A child that sticks out of its parent to the right, with nothing of its own drawn.
    CVlmGuiWidget* parent = new CVlmGuiWidget(context);
    parent->SetParent(context->GetDefaultLayer());
    parent->Resize({100.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    parent->Move({60.0f, 100.0f});
    CVlmGuiWidget* child = new CVlmGuiWidget(context);
    child->SetParent(parent);
    child->Resize({80.0f, 60.0f}, kGuiAnchorTopLeft, false, false);
    child->Move({150.0f, 20.0f});
    context->Update();
    // The child covers window x 210 to 290, y 120 to 180; the editor layer is drawn over it when on.
    constexpr int kX = 214, kY = 124, kW = 72, kH = 52;

    EXPECT_EQ(CountLit(DrawFrame(), kX, kY, kW, kH), 0) << "disabled";
    editor->Enable();
    editor->SetEnableEdit(false);
    EXPECT_EQ(CountLit(DrawFrame(), kX, kY, kW, kH), 0) << "enabled, switch off";
    editor->ToggleOutsideParent();
    const std::vector<SPixel> marked = DrawFrame();
    SaveGl4Screenshot(marked, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_outside_parent.png");
    EXPECT_GT(CountLit(marked, kX, kY, kW, kH), kW * kH / 10) << "enabled with the switch on";
    EXPECT_EQ(CountLit(marked, 70, 124, 60, 40), 0) << "the parent itself lies inside its own parent";
    editor->Disable();
    EXPECT_EQ(CountLit(DrawFrame(), kX, kY, kW, kH), 0) << "disabled again";
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "gui_editor")) << "the editor's files read cleanly";
}

TEST_F(Gl4GuiEditorTest, TheStripAndBothBrowsersShowAsTheirTogglesSay)
{
    CLogCapture log;
    LoadGuiFolder(context, false, "gui", {});
    editor = new CGuiEditor(context);
    editor->Enable();
    context->Update();
    std::vector<SPixel> pixels = DrawFrame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_strip.png");
    // The strip's dark red along the top, nothing below it while the browsers are closed.
    const SPixel& strip = At(pixels, 240, 4);
    EXPECT_GT(strip.r, 100);
    EXPECT_LT(strip.g, 60);
    EXPECT_EQ(CountLit(pixels, 20, 60, 200, 200), 0);

    editor->ToggleDataTypeWindow();
    editor->ToggleTypeWindow();
    context->Update();
    pixels = DrawFrame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_browsers.png");
    // Both windows' dark blue-grey panels with their rows of text.
    EXPECT_GT(CountLit(pixels, 10, 100, 280, 200), 0);
    EXPECT_GT(CountLit(pixels, 314, 60, 150, 200), 0);
    const SPixel& panel = At(pixels, 150, 300);
    EXPECT_GT(panel.b, panel.r);

    editor->ToggleDataTypeWindow();
    editor->ToggleTypeWindow();
    context->Update();
    EXPECT_EQ(CountLit(DrawFrame(), 20, 60, 200, 200), 0) << "closed again";
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "gui_editor"));
}
} // namespace
