// The GUI editor in a real OpenGL window: the outside-parent marks drawn after the GUI only while the
// editor is enabled with its switch on, and its strip and both browsers as their toggles show them.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "karvanelib/karvane_reload_manager.h"
#include "tests/vlm_core/log_capture.h"
#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_outliner.h"
#include "vlm_guieditor/gui_editor_properties.h"

#include <vector>

namespace
{
using SPixel = SGl4Pixel;

class Gl4GuiEditorTest : public Gl4GuiWindowTest
{
public:
    // For the pixel tests below.
    using Gl4GuiWindowTest::At;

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

    // The Outliner, shown with the editor on the lower left, put away: these frames look at what
    // lies under it.
    void HideOutliner()
    {
        CVlmGuiWidget* window = editor->GetPanelWindow(editor->GetOutlinerPanel());
        ASSERT_NE(window, nullptr);
        window->SetVisible(false);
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
    HideOutliner();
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
    HideOutliner();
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

// A dialog of three coloured boxes on a dark panel; the middle one is the one edited.
constexpr const char* kDialog = "widget = {\n"
                                "  name = \"fixture_dialog\" position = { 40 60 } size = { 300 200 }\n"
                                "  background = { texture = \"gfx/interface/white.png\" color = { 0.2 0.2 "
                                "0.3 1 } shaderfile = \"gfx/FX/vlmgui.shader\" }\n"
                                "  widget = { name = \"left\" position = { 10 40 } size = { 60 40 }\n"
                                "    background = { texture = \"gfx/interface/white.png\" color = { 0.5 0.5 "
                                "0.5 1 } shaderfile = \"gfx/FX/vlmgui.shader\" } }\n"
                                "  widget = { name = \"target\" position = { 100 40 } size = { 80 60 }\n"
                                "    background = { texture = \"gfx/interface/white.png\" color = { 1 0.5 0 "
                                "1 } shaderfile = \"gfx/FX/vlmgui.shader\" } }\n"
                                "  widget = { name = \"right\" position = { 200 40 } size = { 60 40 }\n"
                                "    background = { texture = \"gfx/interface/white.png\" color = { 0.5 0.5 "
                                "0.5 1 } shaderfile = \"gfx/FX/vlmgui.shader\" } }\n"
                                "}\n";

bool IsOrange(const SPixel& p)
{
    return p.r > 200 && p.g > 90 && p.g < 160 && p.b < 50;
}

// Whether a pixel of the colour lies within a pixel of the point, lines being drawn on pixel edges.
template <typename Test>
bool NearPoint(const std::vector<SPixel>& pixels, int x, int y, Test test)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (test(Gl4GuiEditorTest::At(pixels, x + dx, y + dy)))
                return true;
    return false;
}

// The width of the orange run along the row.
int OrangeWidth(const std::vector<SPixel>& pixels, int y)
{
    int width = 0;
    for (int x = 0; x < kGl4TestWindowWidth; ++x)
        width += IsOrange(Gl4GuiEditorTest::At(pixels, x, y));
    return width;
}

TEST_F(Gl4GuiEditorTest, ASelectedDescriptionIsFramedAndItsEditsReachTheWindowAndUndo)
{
    CLogCapture log;
    CreateReloadManager();
    LoadGuiFolder(context, false, "gui", {});
    ReadGuiText(context, kDialog, "gui/fixture_dialog.gui", false);
    context->GetFactory().ValidateAll(false, false);
    editor = new CGuiEditor(context);
    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> dialog(
        new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, "gui/fixture_dialog.gui", "fixture_dialog"));
    ASSERT_TRUE(dialog->CreateWidget());
    CVlmGuiWidget* target = dialog->GetWidget()->FindChildRecursive("target");
    ASSERT_NE(target, nullptr);
    const uint64_t targetId = target->GetDebugData()->nodeId;

    editor->Enable();
    HideOutliner();
    editor->SelectDescription(targetId, true, true, true);
    EXPECT_EQ(editor->GetSelectedWidget(), target);
    context->Update();
    std::vector<SPixel> pixels = DrawFrame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_selection.png");
    // The target covers 140..220 by 100..160: cyan on its edge, the parent's blue 2 pixels and
    // green 1 pixel outside the dialog's 40..340 by 60..260, the siblings' light blue.
    const auto cyan = [](const SPixel& p) { return p.r < 60 && p.g > 200 && p.b > 200; };
    const auto blue = [](const SPixel& p) { return p.r < 40 && p.g < 40 && p.b > 140; };
    const auto green = [](const SPixel& p) { return p.r < 60 && p.g > 200 && p.b < 60; };
    const auto sky = [](const SPixel& p) { return p.r < 40 && p.g > 100 && p.g < 160 && p.b > 200; };
    EXPECT_TRUE(NearPoint(pixels, 180, 100, cyan));
    EXPECT_TRUE(NearPoint(pixels, 140, 130, cyan));
    EXPECT_TRUE(NearPoint(pixels, 190, 58, blue));
    EXPECT_TRUE(NearPoint(pixels, 190, 59, green));
    EXPECT_TRUE(NearPoint(pixels, 80, 100, sky));
    EXPECT_TRUE(IsOrange(At(pixels, 180, 130)));

    SVlmGuiFileDesc* description = editor->FindDescription(targetId);
    ASSERT_NE(description, nullptr);
    using Percent2 = CVlmGuiPercentValue<2, float>;
    editor->SetProperty<Percent2>(*description, Percent2{{100, 120}, {false, false}}, LookupToken("position"),
                                  true);
    context->Update();
    pixels = DrawFrame();
    EXPECT_FALSE(IsOrange(At(pixels, 180, 130))) << "moved away in the next frame";
    EXPECT_TRUE(IsOrange(At(pixels, 180, 210)));
    EXPECT_EQ(editor->GetSelectedWidget(), target) << "moved in place, not rebuilt";

    editor->SetProperty<Percent2>(*description, Percent2{{120, 60}, {false, false}}, LookupToken("size"),
                                  true);
    context->Update();
    pixels = DrawFrame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_resized.png");
    EXPECT_EQ(OrangeWidth(pixels, 210), 120) << "rebuilt with the new size";
    EXPECT_NE(dialog->GetWidget()->FindChildRecursive("target"), target);

    editor->Undo();
    context->Update();
    pixels = DrawFrame();
    EXPECT_EQ(OrangeWidth(pixels, 210), 80) << "one undo puts the size back";
    EXPECT_TRUE(IsOrange(At(pixels, 180, 210)));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "fixture_dialog"));
    dialog->DestroyWidget();
    dialog = nullptr;
    InstallReloadManager(nullptr);
}
TEST_F(Gl4GuiEditorTest, ThePropertiesPanelShowsThePickAndItsRowsMoveIt)
{
    CLogCapture log;
    CreateReloadManager();
    LoadGuiFolder(context, false, "gui", {});
    ReadGuiText(context, kDialog, "gui/fixture_dialog.gui", false);
    context->GetFactory().ValidateAll(false, false);
    ToolsGuiContext = context;
    editor = new CGuiEditor(context);
    GuiEditor::AddPropertiesPanel(*editor);
    auto* panel = dynamic_cast<GuiEditor::CVlmGuiEditorProperties*>(editor->GetPropertiesPanel());
    ASSERT_NE(panel, nullptr);
    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> dialog(
        new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, "gui/fixture_dialog.gui", "fixture_dialog"));
    ASSERT_TRUE(dialog->CreateWidget());
    const uint64_t targetId = dialog->GetWidget()->FindChildRecursive("target")->GetDebugData()->nodeId;

    editor->Enable();
    editor->SelectDescription(targetId, true, true, true);
    ASSERT_FALSE(panel->GetCategories().IsEmpty());
    EXPECT_EQ(panel->GetCategories()[0].label, "target");
    const GuiEditor::CProperty* position = nullptr;
    for (const GuiEditor::CProperty& row : panel->GetCategories()[0].GetRows())
        if (row.GetLabel() == "position")
            position = &row;
    ASSERT_NE(position, nullptr);
    using Percent2 = CVlmGuiPercentValue<2, float>;
    // Out from under the panel, which takes the left half: the dialog's 40 plus 300.
    static_cast<VlmTools::CVlmValue<Percent2>*>(position->GetContext().Get())
        ->Set(Percent2{{300, 40}, {false, false}});
    for (int i = 0; i < 3; ++i)
        context->Update();
    const std::vector<SPixel> pixels = DrawFrame();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gui_editor_properties.png");
    EXPECT_TRUE(IsOrange(At(pixels, 380, 130))) << "moved by the row";
    // The panel's dark blue-grey on the left, with lit text in it.
    const SPixel& frame = At(pixels, 120, 300);
    EXPECT_GT(frame.b, frame.r);
    EXPECT_GT(CountLit(pixels, 4, 60, 200, 100), 200);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "gui_editor")) << "the panel's files read cleanly";
    delete editor;
    editor = nullptr;
    ToolsGuiContext = nullptr;
    dialog->DestroyWidget();
    dialog = nullptr;
    InstallReloadManager(nullptr);
}
} // namespace
