// The GUI editor in a real OpenGL window: the outside-parent marks drawn after the GUI only while the
// editor is enabled with its switch on, its strip and both browsers as their toggles show them, and
// a type dragged by xdotool from its type window onto the interface, marked unsaved and undone, and a
// label's colour edited, saved and undone, and typed into its row's hex box.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"
#include "tests/vlm_gfx2_gl4/gl4_tool_window_support.h"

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
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_outliner.h"
#include "vlm_guieditor/gui_editor_properties.h"
#include "vlm_guieditor/widget_palette.h"
#include "vlm_localize/localize.h"

#include <algorithm>
#include <functional>
#include <string>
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

// A blue panel between the editor's left column and its type window, and a 40x40 green type.
constexpr const char* kDropFile = "gui/fixture_drop.gui";
constexpr const char* kDropFixture =
    "types fixture_drop_types {\n"
    "  type green_box = widget { size = { 40 40 }\n"
    "    background = { texture = \"gfx/interface/white.png\" color = { 0.1 0.9 0.2 1 } shaderfile = "
    "\"gfx/FX/vlmgui.shader\" } }\n"
    "}\n"
    "widget = {\n"
    "  name = \"drop_panel\" position = { 200 40 } size = { 104 240 }\n"
    "  background = { texture = \"gfx/interface/white.png\" color = { 0.2 0.3 0.8 1 } shaderfile = "
    "\"gfx/FX/vlmgui.shader\" }\n"
    "}\n";

bool IsGreen(const SPixel& p)
{
    return p.r < 60 && p.g > 200 && p.b < 90;
}

bool IsPanelBlue(const SPixel& p)
{
    return p.r > 30 && p.r < 80 && p.g > 55 && p.g < 100 && p.b > 180;
}

// The red of an unsaved row's small "*", drawn in dim reds by the font's edges.
int CountMarkRed(const std::vector<SPixel>& pixels, const SVlmGuiRect& rect)
{
    int red = 0;
    const int bottom = std::min(kGl4TestWindowHeight, int(rect.y + rect.height));
    const int right = std::min(kGl4TestWindowWidth, int(rect.x + rect.width));
    for (int y = std::max(0, int(rect.y)); y < bottom; ++y)
        for (int x = std::max(0, int(rect.x)); x < right; ++x)
        {
            const SPixel& p = Gl4GuiEditorTest::At(pixels, x, y);
            red += p.r > 110 && p.r > 4 * std::max(p.g, p.b);
        }
    return red;
}

// The editor as the program makes it (with its Properties panel) over a fixture file's widget, held as
// the reporter holds its dialog, driven through SDL's events by xdotool in the tools' window
// harness, whose fonts draw the editor's words.
class Gl4GuiEditorOverFileTest : public Gl4ToolWindowTest
{
protected:
    Gl4GuiEditorOverFileTest(const char* file, const char* text, const char* widget)
        : file(file), text(text), widget(widget)
    {
    }

    void SetUp() override
    {
        Gl4ToolWindowTest::SetUp();
        CreateReloadManager();
        // Read on its own: an earlier test's listing of the folder may be the cached one.
        if (!context->GetFactory().FindGuiAsset(file))
            LoadGuiFolder(context, true, "gui", {}, file);
        editor = new CGuiEditor(context);
        GuiEditor::AddPropertiesPanel(*editor);
        held = new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, file, widget);
        ASSERT_TRUE(held->CreateWidget());
    }

    // The fixture in the user folder, which the GUI reads with the game's and the engine's files.
    void BeforeGuiLoad() override { user.Write(file, text); }

    void TearDown() override
    {
        delete editor;
        editor = nullptr;
        if (held)
            held->DestroyWidget();
        held = nullptr;
        InstallReloadManager(nullptr);
        Gl4ToolWindowTest::TearDown();
    }

    // The program's frame: the GUI, then the editor's overlay.
    std::vector<SPixel> DrawFrame()
    {
        return DrawAndReadWindow(
            [this](CGfxRenderContext*)
            {
                context->Render();
                editor->DrawOverlay();
            });
    }

    std::vector<SPixel> Shoot(const char* name)
    {
        std::vector<SPixel> pixels = DrawFrame();
        SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, name);
        return pixels;
    }

    void MoveTo(int x, int y)
    {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_TRUE(Feed([&] { return mouse.position == CVector2i{x, y}; })) << x << " " << y;
    }

    // Turns the wheel over the scroll area until the row lies wholly inside it.
    bool ScrollIntoView(const CVlmGuiWidget* row, const CVlmGuiWidget* area)
    {
        const auto inside = [&]
        {
            const SVlmGuiRect r = row->GetGlobalRect();
            const SVlmGuiRect a = area->GetGlobalRect();
            return r.y >= a.y && r.y + r.height <= a.y + a.height;
        };
        const SVlmGuiRect a = area->GetGlobalRect();
        MoveTo(int(a.x + a.width / 2), int(a.y + a.height / 2));
        for (int turn = 0; turn < 40 && !inside(); ++turn)
        {
            Xdotool("click " + std::string(row->GetGlobalRect().y < a.y ? "4" : "5"));
            Frames(1);
        }
        return inside();
    }

    const char* file;
    const char* text;
    const char* widget;
    CGuiEditor* editor = nullptr;
    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> held;
};

class Gl4GuiEditorDragDropTest : public Gl4GuiEditorOverFileTest
{
protected:
    Gl4GuiEditorDragDropTest() : Gl4GuiEditorOverFileTest(kDropFile, kDropFixture, "drop_panel") {}

    // The shown widget of the tree's row, scrolled into its scroll area; null without one.
    CVlmGuiWidget* ShowRow(CVlmGuiTree* tree, const CVlmGuiTree::Path& path)
    {
        CVlmGuiTree::SItem* row = path.IsEmpty() ? nullptr : tree->FindItem(path);
        if (!row)
            return nullptr;
        CVlmGuiWidget* shown = row->item.activeItemWidget && row->item.activeItemWidget->IsVisible()
                                   ? row->item.activeItemWidget
                                   : row->item.itemWidget;
        return shown && ScrollIntoView(shown, tree->GetParent()) ? shown : nullptr;
    }

    // The type window's row of the fixture's type, its file and group rows opened by their buttons
    // as a person would; null when a row is missing.
    CVlmGuiWidget* OpenTypeRow(const char* type)
    {
        auto* tree = dynamic_cast<CVlmGuiTree*>(editor->GetWindow()->FindChildRecursive("typetree"));
        if (!tree)
            return nullptr;
        CVlmGuiTree::Path path;
        const auto* level = &editor->GetTypeNodes();
        for (const char* label : {kDropFile, "fixture_drop_types", type})
        {
            int index = -1;
            for (int i = 0; i < level->GetSize(); ++i)
            {
                const STypeTreeItem& item = (*level)[i].value;
                if ((item.typeName.empty() ? item.groupName : item.typeName) == label)
                    index = i;
            }
            if (index < 0)
                return nullptr;
            if (!path.IsEmpty() && !tree->FindItem(path)->item.expanded)
            {
                const CVlmGuiTree::Path opened = path;
                CVlmGuiWidget* button = tree->FindItem(opened)->item.expandButton;
                if (!button || !ShowRow(tree, opened))
                    return nullptr;
                ClickOn(button);
                if (!Feed([&] { return tree->FindItem(opened)->item.expanded; }))
                    return nullptr;
            }
            path.Add(index);
            level = &(*level)[index].children;
        }
        return ShowRow(tree, path);
    }

    // Presses on the row, moves to the point in steps, each seen by the GUI, and releases there.
    void DragTo(const CVlmGuiWidget* row, int x, int y)
    {
        const SVlmGuiRect rect = row->GetGlobalRect();
        const CVector2i start{int(rect.x + rect.width / 2), int(rect.y + rect.height / 2)};
        MoveTo(start.x, start.y);
        Xdotool("mousedown 1");
        ASSERT_TRUE(Feed([&] { return mouse.left; }));
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step)
            MoveTo(start.x + (x - start.x) * step / kSteps, start.y + (y - start.y) * step / kSteps);
        ASSERT_NE(context->GetDragState().dragWidget, nullptr) << "no drag started from the row";
        const std::vector<SPixel> dragging = Shoot("gui_editor_drop_dragging.png");
        EXPECT_TRUE(IsGreen(At(dragging, x - 12, y - 12))) << "the preview is centred under the mouse";
        Xdotool("mouseup 1");
        ASSERT_TRUE(Feed([&] { return !mouse.left; }));
    }

    // The panel's children in its file; the last, or null.
    const SVlmGuiFileDesc* LastChild(uint64_t id, int* count)
    {
        const SVlmGuiFileDesc* description = FindDescriptionCached(context->GetFactory(), id);
        CVlmArray<const SVlmGuiFileDesc*> children;
        if (description)
            CollectChildDescriptions(context->GetFactory(), *description, children);
        *count = children.GetSize();
        return children.IsEmpty() ? nullptr : children[children.GetSize() - 1];
    }
};

TEST_F(Gl4GuiEditorDragDropTest, ATypeDraggedOntoThePanelIsDrawnMarkedAndUndone)
{
    CLogCapture log;
    editor->Enable();
    Frames(2);
    // The panel picked by a click where no editor window lies over it, then the type window opened
    // by the strip's button.
    CVlmGuiWidget* target = held->GetWidget();
    ClickOn(target);
    ASSERT_TRUE(Feed([&] { return editor->GetSelectedWidget() == target; })) << "the click picks the panel";
    const uint64_t panelId = target->GetDebugData()->nodeId;
    ClickOn(editor->GetWindow()->FindChildRecursive("open_types"));
    CVlmGuiWidget* row = OpenTypeRow("green_box");
    ASSERT_NE(row, nullptr) << "the type's row in the type window";
    Frames(2);
    // Right of the Properties panel, which covers the panel up to x 240.
    constexpr int kDropX = 272, kDropY = 160;
    const std::vector<SPixel> before = Shoot("gui_editor_drop_before.png");
    ASSERT_TRUE(IsPanelBlue(At(before, kDropX, kDropY)));
    int childrenBefore = 0;
    LastChild(panelId, &childrenBefore);

    DragTo(row, kDropX, kDropY);
    int children = 0;
    ASSERT_TRUE(Feed(
        [&]
        {
            LastChild(panelId, &children);
            return children == childrenBefore + 1;
        }))
        << "the drop added no child to the panel";
    const SVlmGuiFileDesc* added = LastChild(panelId, &children);
    EXPECT_EQ(added->name, CString("green_box"));
    GuiEditor::CVlmGuiEditorOutliner* outliner = editor->GetOutlinerPanel();
    CVlmGuiWidget* addedRow = ShowRow(
        outliner->GetTree(), GuiEditor::FindItemPath(outliner->GetRootItems(), added->debugData->nodeId));
    ASSERT_NE(addedRow, nullptr) << "the new widget's row in the Outliner";
    // Off the Outliner, whose row tooltip would cover the rows.
    MoveTo(400, 100);
    Frames(2);
    std::vector<SPixel> pixels = Shoot("gui_editor_drop_after.png");
    EXPECT_TRUE(IsGreen(At(pixels, kDropX, kDropY))) << "the new widget is drawn at the drop point";
    EXPECT_TRUE(IsGreen(At(pixels, kDropX - 19, kDropY - 19)));
    EXPECT_TRUE(IsPanelBlue(At(pixels, kDropX - 22, kDropY))) << "40 pixels wide";
    const auto* label = addedRow->FindChild<CVlmGuiTextWidget>("item_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText().find(FormatTextColor(1.0f, 0.0f, 0.0f, 1.0f, "*")), 0u) << label->GetText();
    const SVlmGuiRect rowRect = addedRow->GetGlobalRect();
    EXPECT_GT(CountMarkRed(pixels, rowRect), 0) << "the row's red \"*\"";

    // The Outliner's undo button, as a person clicks it.
    ClickOn(editor->GetPanelWindow(outliner)->FindChildRecursive("editor_undo"));
    ASSERT_TRUE(Feed(
        [&]
        {
            LastChild(panelId, &children);
            return children == childrenBefore;
        }))
        << "the undo left the child";
    Frames(2);
    pixels = Shoot("gui_editor_drop_undone.png");
    EXPECT_TRUE(IsPanelBlue(At(pixels, kDropX, kDropY))) << "the panel's colour again";
    const SVlmGuiRect rows = outliner->GetTree()->GetParent()->GetGlobalRect();
    EXPECT_EQ(CountMarkRed(pixels, rows), 0) << "no row is marked unsaved";
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "")) << "nothing logged an error";
}

// A label with red words, right of the Properties panel; its file has comments of its own.
constexpr const char* kColourFile = "gui/fixture_colour.gui";
constexpr const char* kColourFixture = "# The label whose colour the editor changes.\n"
                                       "widget = {\n"
                                       "\tname = \"colour_dialog\"\n"
                                       "\tposition = { 250 60 }\n"
                                       "\tsize = { 220 80 }\n"
                                       "\t# Large words, so that their colour shows.\n"
                                       "\ttextbox = {\n"
                                       "\t\tname = \"label\"\n"
                                       "\t\tsize = { 220 80 }\n"
                                       "\t\ttext = \"MMMMM\"\n"
                                       "\t\tfont = \"default\"\n"
                                       "\t\tfontsize = 40\n"
                                       "\t\tfontcolor = { 1 0 0 1 }\n"
                                       "\t\tgfxtype = textboxgfx\n"
                                       "\t\tshaderfile = \"gfx/FX/vlmgui.shader\"\n"
                                       "\t}\n"
                                       "}\n";

class Gl4GuiEditorColourTest : public Gl4GuiEditorOverFileTest
{
protected:
    Gl4GuiEditorColourTest() : Gl4GuiEditorOverFileTest(kColourFile, kColourFixture, "colour_dialog") {}

    // The label's words in the frame the program draws: how many pixels are of the colour.
    int CountWords(const std::function<bool(const SPixel&)>& colour, const char* screenshot)
    {
        Frames(2);
        const std::vector<SPixel> pixels = Shoot(screenshot);
        int count = 0;
        for (int y = 62; y < 138; ++y)
            for (int x = 252; x < 468; ++x)
                count += colour(At(pixels, x, y));
        return count;
    }

    // The label's fontcolor row in the Properties panel.
    VlmTools::CVlmValue<CColor>* FontColorRow(GuiEditor::CVlmGuiEditorProperties& panel)
    {
        if (panel.GetCategories().IsEmpty())
            return nullptr;
        for (const GuiEditor::CProperty& row : panel.GetCategories()[0].GetRows())
            if (row.GetLabel() == "fontcolor")
                return dynamic_cast<VlmTools::CVlmValue<CColor>*>(row.GetContext().Get());
        return nullptr;
    }
};

// The first colour picker below the widget that shows the colour; null for none.
CVlmGuiColorPicker* FindPicker(CVlmGuiWidget* widget, const CVector4f& colour)
{
    if (auto* picker = dynamic_cast<CVlmGuiColorPicker*>(widget); picker && picker->GetColor() == colour)
        return picker;
    for (CVlmGuiWidget* child : widget->GetChildren())
        if (CVlmGuiColorPicker* found = FindPicker(child, colour))
            return found;
    return nullptr;
}

bool IsRedWord(const SPixel& p)
{
    return p.r > 150 && p.g < 60 && p.b < 60;
}
bool IsBlueWord(const SPixel& p)
{
    return p.b > 150 && p.r < 60 && p.g < 60;
}
bool IsWhiteWord(const SPixel& p)
{
    return p.r > 200 && p.g > 200 && p.b > 200;
}
bool IsGreenWord(const SPixel& p)
{
    return p.g > 150 && p.r < 60 && p.b < 60;
}

TEST_F(Gl4GuiEditorColourTest, AColourRowShowsTheFilesColourAndItsEditsDrawSaveAndUndo)
{
    CLogCapture log;
    editor->Enable();
    auto* panel = dynamic_cast<GuiEditor::CVlmGuiEditorProperties*>(editor->GetPropertiesPanel());
    ASSERT_NE(panel, nullptr);
    CVlmGuiWidget* label = held->GetWidget()->FindChildRecursive("label");
    ASSERT_NE(label, nullptr);
    const uint64_t labelId = label->GetDebugData()->nodeId;
    editor->SelectDescription(labelId, true, true, true);
    VlmTools::CVlmValue<CColor>* row = FontColorRow(*panel);
    ASSERT_NE(row, nullptr) << "the fontcolor row edits a colour";
    EXPECT_EQ(row->Get(), (CColor{1, 0, 0, 1})) << "the row shows the file's colour";
    const int red = CountWords(IsRedWord, "gui_editor_colour_red.png");
    EXPECT_GT(red, 200) << "red words";

    row->Set(CColor{0, 0, 1, 1});
    EXPECT_GT(CountWords(IsBlueWord, "gui_editor_colour_blue.png"), red / 2) << "the edit turns them blue";
    EXPECT_EQ(CountWords(IsRedWord, "gui_editor_colour_blue.png"), 0);
    ASSERT_TRUE(editor->Save(false));
    std::string blue = kColourFixture;
    blue.replace(blue.find("{ 1 0 0 1 }"), 11, "{ 0 0 1 1 }");
    EXPECT_EQ(user.Read(kColourFile), blue) << "the new colour, with the file's comments and line ends";

    editor->Undo();
    EXPECT_GT(CountWords(IsRedWord, "gui_editor_colour_undone.png"), red / 2) << "undo brings red back";
    ASSERT_TRUE(editor->Save(false));
    EXPECT_EQ(user.Read(kColourFile), kColourFixture) << "and the next save writes it";

    // The palette's default for the label's gfx type, added as the panel's "+" adds it.
    const SPaletteEntry* gfx = editor->GetPalette().FindGfxType("textboxgfx");
    ASSERT_NE(gfx, nullptr);
    ASSERT_TRUE(gfx->creator);
    const SVlmGuiProperty* white = FindGuiProperty(gfx->creator()->properties, LookupToken("fontcolor"));
    ASSERT_NE(white, nullptr);
    editor->SelectDescription(labelId, true, true, true);
    ASSERT_FALSE(panel->GetCategories().IsEmpty());
    panel->GetCategories()[0].AddProperty(*white);
    EXPECT_GT(CountWords(IsWhiteWord, "gui_editor_colour_default.png"), red / 2) << "drawn in the default";
    EXPECT_EQ(CountWords(IsRedWord, "gui_editor_colour_default.png"), 0);
    ASSERT_TRUE(editor->Save(false));
    const std::string saved = user.Read(kColourFile);
    EXPECT_NE(saved.find("\t\tfontcolor = { 1 1 1 1 }\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("{ 1 0 0 1 }"), std::string::npos) << saved;
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "")) << "nothing logged an error";
}

TEST_F(Gl4GuiEditorColourTest, AColourTypedIntoTheRowsHexBoxReachesTheDescriptionAndTheSavedFile)
{
    CLogCapture log;
    editor->Enable();
    auto* panel = dynamic_cast<GuiEditor::CVlmGuiEditorProperties*>(editor->GetPropertiesPanel());
    ASSERT_NE(panel, nullptr);
    const uint64_t labelId = held->GetWidget()->FindChildRecursive("label")->GetDebugData()->nodeId;
    editor->SelectDescription(labelId, true, true, true);
    const int red = CountWords(IsRedWord, "gui_editor_colour_typed_before.png");
    CVlmGuiColorPicker* picker = FindPicker(editor->GetPanelWindow(panel), CVector4f(1, 0, 0, 1));
    ASSERT_NE(picker, nullptr) << "the fontcolor row's picker, showing the file's red";
    CVlmGuiWidget* rows = picker->GetParent();
    while (rows && !dynamic_cast<CVlmGuiScrollArea*>(rows))
        rows = rows->GetParent();
    ASSERT_NE(rows, nullptr) << "the panel's rows scroll";
    ASSERT_TRUE(ScrollIntoView(picker, rows)) << "the row lies below the panel's end";

    ASSERT_NO_FATAL_FAILURE(PasteIntoHexBox(picker, "00ff00"));
    Frames(2);
    Shoot("gui_editor_colour_typed.png");
    // The row is made again for the new value: nothing of the picker is touched after Return.
    Xdotool("key --window " + window + " Return");
    const auto fontColour = [&]() -> const CColor*
    {
        const SVlmGuiFileDesc* description = editor->FindDescription(labelId);
        const SVlmGuiProperty* record =
            description ? FindGuiProperty(description->properties, LookupToken("fontcolor")) : nullptr;
        return record ? record->value.Get<CColor>() : nullptr;
    };
    const CColor typed{0, 1, 0, 1};
    ASSERT_TRUE(Feed([&] { return fontColour() && *fontColour() == typed; }))
        << "the typed colour never reached the description";
    EXPECT_GT(CountWords(IsGreenWord, "gui_editor_colour_typed_after.png"), red / 2)
        << "the words turn green";
    EXPECT_TRUE(editor->IsUndoable()) << "the edit is in the history";
    ASSERT_TRUE(editor->Save(false));
    std::string green = kColourFixture;
    green.replace(green.find("{ 1 0 0 1 }"), 11, "{ 0 1 0 1 }");
    EXPECT_EQ(user.Read(kColourFile), green);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "")) << "nothing logged an error";
}
} // namespace
