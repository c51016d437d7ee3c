// The editor's panel base: the window it builds inside the editor's layout and its data type.
#include <gtest/gtest.h>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_guieditor/gui_editor_dockable.h"

namespace
{
// A dockable window that would take every press, and a panel file whose content asks to grow.
constexpr const char* kLayoutTypes = R"(
types test_dockables {
	type dockable_window = window { size = { 900 200 } filter_mouse = 15 }
	type dockable_spacer = widget { name = "spacer" layoutpolicy_vertical = expanding }
}
)";
// Both the size and the horizontal expanding policy are requests the panel makes for itself, and
// the first test checks that the policy does not survive. The nested "inner" widget lets that test
// check ownership below the content's root as well.
constexpr const char* kPanelFile = R"(
widget = {
	name = "panel"
	size = { 100 40 }
	layoutpolicy_horizontal = expanding
	widget = { name = "inner" size = { 10 10 } }
}
)";

// Stands in for a real panel: it inherits the base's constructors and overrides two virtual calls
// to record them, so a test can see that the base made the call and with what.
class CCountingDockable : public CVlmGuiEditorDockable
{
public:
    using CVlmGuiEditorDockable::CVlmGuiEditorDockable;
    void OnContentCreated(CVlmGuiWidget* window) override { createdWith = window; }
    void Close() override { ++closes; }

    // Stays null until the base reports its content; the pointer only observes the window.
    CVlmGuiWidget* createdWith = nullptr;
    int closes = 0;
};

class GuiEditorDockable : public CGuiEditorFilesTest
{
protected:
    // The list has to be filled here because SetUp walks it after loading the shipped interface.
    GuiEditorDockable()
    {
        // In place of the shipped file, which would define the types first.
        extraFiles.push_back({"gui/toolslayout.gui", kLayoutTypes});
        extraFiles.push_back({"gui/gui_editor/test_panel.gui", kPanelFile});
    }
    // The order matters: the base and the shipped interface come first, then the two texts replace
    // what was read, and the editor is made last so that it starts from the final types.
    void SetUp() override
    {
        CGuiEditorFilesTest::SetUp();
        LoadGui();
        // Read on their own, and over the shipped window type: an earlier test's listing of the
        // folder may be the cached one.
        for (const auto& [path, text] : extraFiles)
            LoadGuiFolder(context, true, "gui", {}, path.c_str());
        MakeEditor();
    }
    CVlmGuiWidget* Build(CCountingDockable& panel)
    {
        return panel.CreatePanelWindow(context, context->GetDefaultLayer());
    }
    // Searches under the base type rather than the counting subclass, since the functions belong
    // to every panel.
    const SVlmDataFunctionRecord* Function(const char* name) const
    {
        return dataFactory.FindFunction(GetDataTypeId<CVlmGuiEditorDockable>(), name);
    }

    CCountingDockable outliner{"Outliner", "gui/gui_editor/test_panel.gui", "panel"};
};
} // namespace

TEST_F(GuiEditorDockable, WindowHoldsTheFrameWithTheContentThenTheSpacer)
{
    CVlmGuiWidget* window = Build(outliner);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(outliner.createdWith, window);
    // The frame comes first, under anything the window adds itself.
    ASSERT_FALSE(window->GetChildren().IsEmpty());
    CVlmGuiWidget* frame = window->GetChildren()[0];
    auto* box = dynamic_cast<CVlmGuiVBoxLayout*>(frame->FindChildRecursive("content_vbox"));
    ASSERT_NE(box, nullptr);
    // The items are counted from the end, so whatever the frame puts above the content does not
    // matter: with three items, the content is at 1 and the spacer at 2.
    const CVlmArray<CVlmGuiWidget*>& items = box->GetChildren();
    ASSERT_GE(items.GetSize(), 2);
    EXPECT_EQ(items[items.GetSize() - 1]->GetName(), "spacer");
    CVlmGuiWidget* content = items[items.GetSize() - 2];
    EXPECT_EQ(content->GetName(), "panel");
    // The panel file asks to expand on this axis, so preferred here shows that the build replaced
    // the file's own policy.
    EXPECT_EQ(content->GetLayoutPolicy(0), VlmGui::LAYOUT_POLICY_PREFERRED);
    // Every widget of the panel is the editor's own.
    for (const CVlmGuiWidget* widget :
         {window, frame, content, content->FindChildRecursive("inner"), items[items.GetSize() - 1]})
        EXPECT_TRUE(IsEditorWidget(widget));
}

TEST_F(GuiEditorDockable, WindowLetsPressesAndWheelThroughAndFitsTheScreen)
{
    CVlmGuiWidget* window = Build(outliner);
    ASSERT_NE(window, nullptr);
    for (int32_t button : {VlmGui::MOUSE_LEFT, VlmGui::MOUSE_RIGHT, VlmGui::MOUSE_MIDDLE})
        EXPECT_FALSE(window->SwallowsMouseButton(button)) << button;
    EXPECT_FALSE(window->SwallowsWheel());
    // The type asks for 900 by 200. The width must be cut to 480 or less, while the height already
    // fits and has to stay exactly 200.
    EXPECT_LE(window->GetSize().x, 480.0f);
    EXPECT_EQ(window->GetSize().y, 200.0f);
}

TEST_F(GuiEditorDockable, FrameShowsTheTitleAndItsButtonCloses)
{
    CVlmGuiWidget* window = Build(outliner);
    ASSERT_NE(window, nullptr);
    // The title reaches the label through a data binding, so the bindings are updated before the
    // text is read.
    UpdateDataProperties(window);
    const CVlmGuiWidget* bar = window->FindChildRecursive("title_bar");
    ASSERT_NE(bar, nullptr);
    auto* label = dynamic_cast<const CVlmGuiTextWidget*>(bar->GetChildren()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "Outliner");

    CVlmDataValue title;
    ASSERT_TRUE(Function("Title")->constFunction(&outliner, title, {}));
    EXPECT_EQ(*title.Get<CString>(), "Outliner");
    // The callback gets the panel as its receiver and must end in the virtual Close, which the
    // counting override turns into closes going from 0 to 1.
    EXPECT_TRUE(Function("OnClose")->callback(&outliner, nullptr, {}));
    EXPECT_EQ(outliner.closes, 1);
}

// A null receiver has to give false without reaching a panel, so the close counter of the
// fixture's own panel stays at 0.
TEST_F(GuiEditorDockable, DataFunctionsFailOnANullReceiver)
{
    CVlmDataValue result;
    EXPECT_FALSE(Function("Title")->constFunction(nullptr, result, {}));
    EXPECT_FALSE(Function("OnClose")->callback(nullptr, nullptr, {}));
    EXPECT_EQ(outliner.closes, 0);
    ASSERT_NE(Function("Self"), nullptr);
    ASSERT_NE(Function("AccessSelf"), nullptr);
}

TEST_F(GuiEditorDockable, MissingContentLeavesTheWindowEmptyAndLogged)
{
    CLogCapture log;
    // The file itself exists and is loaded; only the widget name is unknown, which separates this
    // case from an unreadable file. The capture above is made first so that it is listening when
    // the build logs.
    CCountingDockable missing{"Missing", "gui/gui_editor/test_panel.gui", "no_such_panel"};
    CVlmGuiWidget* window = Build(missing);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->FindChildRecursive("spacer"), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "no_such_panel"));
}

TEST_F(GuiEditorDockable, EditorBuildsEachPanelsWindowInItsLayout)
{
    auto panel = std::make_unique<CCountingDockable>("Outliner", "gui/gui_editor/test_panel.gui", "panel");
    // AddPanel takes ownership, so the raw pointer is kept beforehand as the key for asking after
    // the panel's window.
    CCountingDockable* added = panel.get();
    editor->AddPanel(std::move(panel));
    // Adding a panel to an editor that is not enabled builds nothing; the window appears with
    // Enable.
    EXPECT_EQ(editor->GetPanelWindow(added), nullptr);
    editor->Enable();
    CVlmGuiWidget* window = editor->GetPanelWindow(added);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), editor->GetWindow()->FindChildRecursive("layout"));
    // A rebuilt editor window gets a new panel window.
    editor->DestroyWindow();
    // Destroying the editor's window drops the panel's window but not the panel, so BuildWindow
    // can make a new one without a second AddPanel.
    EXPECT_EQ(editor->GetPanelWindow(added), nullptr);
    editor->BuildWindow();
    EXPECT_NE(editor->GetPanelWindow(added), nullptr);
}
