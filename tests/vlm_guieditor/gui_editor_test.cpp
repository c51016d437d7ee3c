/*
 * Drives a GUI editor through its console command, direct calls and simulated clicks, then checks
 * the layer, window, focus, widget registry and log that result. Tests on GuiEditorTest start with
 * the GUI files read, an editor made but still off, and the console command registered. The two
 * file fixtures instead replace one editor file in their constructors, and their tests load the
 * files and make the editor themselves. The editor pointer is shared with TearDown, which deletes
 * it, so a test that deletes the editor early must also set the pointer to null.
 */
#include <gtest/gtest.h>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/console_command.h"

namespace
{
SConsoleCommandResult RunCommand(const char* name)
{
    // An unknown name comes back as a failed result, so a missing registration shows up in the
    // caller's checks and not as a call through null.
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
    if (!command)
        return {false, "no such command"};
    return command->callback(ConsoleArguments());
}

class GuiEditorTest : public CGuiEditorFilesTest
{
protected:
    void SetUp() override
    {
        // The base writes the files and starts the file system, so it has to run before LoadGui
        // reads from it.
        CGuiEditorFilesTest::SetUp();
        LoadGui();
        MakeEditor();
        CGuiEditor::RegisterConsoleCommands();
    }

    // The mouse moved to the point, and a press and a release of the left button there.
    void Click(int x, int y)
    {
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y),
              MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, x, y),
              MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, x, y)});
    }
};

class GuiEditorShortcutFileTest : public CGuiEditorFilesTest
{
protected:
    // Runs after the base constructor has read the shipped text and before SetUp writes it to
    // disk, so this text wins. It names one other shortcut and leaves out 'gui_editor'.
    GuiEditorShortcutFileTest() { editorShortcuts = "editor_select_parent = \"ctrl+shift+U\"\n"; }
};

class GuiEditorWindowFileTest : public CGuiEditorFilesTest
{
protected:
    // The file still holds a widget, but under another name, so a search for 'gui_editor' comes
    // back empty.
    GuiEditorWindowFileTest() { editorGui = "widget = { name = \"something_else\" }\n"; }
};
} // namespace

TEST_F(GuiEditorTest, ConsoleCommandSwitchesTheEditorOnAndOff)
{
    EXPECT_FALSE(editor->IsEnabled());
    EXPECT_FALSE(editor->GetEditorLayer()->IsVisible());
    // The command takes no argument and flips the current state: the first run switches the editor
    // on, the second switches it off.
    const SConsoleCommandResult on = RunCommand("gui_editor");
    EXPECT_TRUE(on.success);
    EXPECT_EQ(on.output, CString("Enabled GUI Editor"));
    EXPECT_TRUE(editor->IsEnabled());
    EXPECT_TRUE(editor->GetEditorLayer()->IsVisible());
    const SConsoleCommandResult off = RunCommand("gui_editor");
    EXPECT_TRUE(off.success);
    EXPECT_EQ(off.output, CString("Disabled GUI Editor"));
    EXPECT_FALSE(editor->GetEditorLayer()->IsVisible());

    // The command stays registered after its editor is gone. It must then still succeed and report
    // the editor as disabled.
    delete editor;
    editor = nullptr;
    const SConsoleCommandResult none = RunCommand("gui_editor");
    EXPECT_TRUE(none.success);
    EXPECT_EQ(none.output, CString("Disabled GUI Editor"));
}

TEST_F(GuiEditorTest, TheWindowIsBuiltOnceAndRebuiltOnlyByAReloadInModeZero)
{
    EXPECT_FALSE(editor->Reload()) << "disabled";
    editor->Enable();
    ASSERT_NE(editor->GetWindow(), nullptr);
    EXPECT_EQ(editor->GetWindow()->GetParent(), editor->GetEditorLayer());
    EXPECT_TRUE(IsEditorWidget(editor->GetWindow()->FindChildRecursive("editor_strip")));
    // Switching off and on keeps the window made by the first Enable, so the build count stays at
    // 1.
    editor->Disable();
    editor->Enable();
    EXPECT_EQ(editor->GetWindowBuildCount(), 1);
    EXPECT_TRUE(editor->ArePropertyEditorsRegistered());

    // No mode has been set yet and the count goes from 1 to 2, so an editor starts in a mode that
    // rebuilds.
    EXPECT_TRUE(editor->Reload());
    EXPECT_EQ(editor->GetWindowBuildCount(), 2);
    // The result and the rebuild are separate matters: mode 2 reports success without building,
    // while mode 1 reports failure. The count therefore stays at 2 to the end of the test.
    editor->SetRebuildMode(2);
    EXPECT_TRUE(editor->Reload());
    EXPECT_EQ(editor->GetWindowBuildCount(), 2);
    editor->SetRebuildMode(1);
    EXPECT_FALSE(editor->Reload());
    editor->SetRebuildMode(0);
    editor->Disable();
    EXPECT_FALSE(editor->Reload());
    EXPECT_EQ(editor->GetWindowBuildCount(), 2);
    EXPECT_NE(editor->GetWindow(), nullptr) << "kept, hidden with its layer";
}

TEST_F(GuiEditorTest, EditingTakesTheMouseAndFocusAndLeavesThemWhenOff)
{
    CRecordingWidget* dialog = Make("dialog", nullptr, {200.0f, 200.0f}, {100.0f, 100.0f});
    // The dialog has to be able to take the mouse itself. Otherwise the empty journal after the
    // first click would prove nothing about the layer.
    dialog->SetTransparent(false);
    // The dialog's middle on the screen, whatever the GUI's scale.
    const SVlmGuiRect rect = dialog->GetGlobalRect();
    const int x = int(rect.x + rect.width / 2);
    const int y = int(rect.y + rect.height / 2);
    editor->Enable();
    CVlmGuiWidget* layer = editor->GetEditorLayer();
    EXPECT_TRUE(layer->IsModal());
    EXPECT_FALSE(layer->IsTransparent());
    EXPECT_EQ(context->GetFocusWidget(), layer);
    Click(x, y);
    EXPECT_TRUE(journal.Texts({VlmGui::EVENT_MOUSE_PRESS, VlmGui::EVENT_MOUSE_DOUBLE_CLICK}).empty())
        << "the editor layer takes the click";

    // Only editing stops here; the editor stays enabled. The layer remains visible but lets the
    // mouse through, so the same click now reaches the dialog.
    editor->SetEnableEdit(false);
    EXPECT_FALSE(layer->IsModal());
    EXPECT_TRUE(layer->IsTransparent());
    EXPECT_TRUE(layer->IsVisible());
    Click(x, y);
    // Close enough to the first click to count as its second.
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_MOUSE_PRESS, VlmGui::EVENT_MOUSE_DOUBLE_CLICK}).size(), 1u);

    // Editing is switched back on first, so that the last check depends on Disable and not on the
    // earlier SetEnableEdit(false).
    editor->ToggleEditMode();
    EXPECT_TRUE(editor->IsEnableEdit());
    editor->Disable();
    EXPECT_FALSE(layer->IsModal());
}

TEST_F(GuiEditorTest, TheLayerIsRaisedOverRootWidgetsMadeAfterItAndStaysUnderHigherLayers)
{
    // The reporter's dialog is made on the root after the editor, and would cover its layer.
    CRecordingWidget* dialog = Make("dialog", context->GetRoot());
    CVlmGuiWidget* higher = context->CreateLayer(CGuiEditor::kEditorLayer + 1);
    // Held by reference, so the comparisons after Enable see the new order. The positions go from
    // layer before dialog to dialog, layer, higher.
    const CVlmArray<CVlmGuiWidget*>& order = context->GetRoot()->GetChildren();
    CVlmGuiWidget* layer = editor->GetEditorLayer();
    ASSERT_LT(order.Find(layer), order.Find(dialog));

    editor->Enable();
    EXPECT_GT(order.Find(layer), order.Find(dialog));
    EXPECT_LT(order.Find(layer), order.Find(higher));
}

TEST_F(GuiEditorTest, TheUpdateHookFindsTheSelectionAgainByItsId)
{
    const SVlmGuiFileDesc* type = context->GetFactory().FindType("editor_label");
    ASSERT_NE(type, nullptr);
    // The selection is made by node id while the editor is still off. The update after Enable,
    // with no time passing, is enough to lead from that id back to the description.
    editor->SelectDescription(type->debugData->nodeId, false, false, false);
    editor->Enable();
    context->UpdateBy(0.0f);
    EXPECT_EQ(editor->GetSelectedDescription(), type);
    editor->Disable();
}

TEST_F(GuiEditorTest, AnEditorThatIsOffAsksForNoFrame)
{
    // Made at every start of the program, the editor must leave an idle dialog idle.
    CManualClock* clock = UseManualClock(1.0);
    // Counts the frames that ask for a redraw. Twenty steps of 0.25 cover 5 seconds of the manual
    // clock, so a request made on a timer within that span is caught too.
    const auto idleFramesAsking = [&]
    {
        int asking = 0;
        for (int frame = 0; frame < 20; ++frame)
        {
            clock->now += 0.25;
            context->Update();
            context->ProcessInput(inputs);
            asking += context->TakeRedrawRequest() ? 1 : 0;
        }
        return asking;
    };
    // Uses up the request left over from setting up the GUI, which would otherwise be counted
    // against the idle editor.
    context->Update();
    context->TakeRedrawRequest();
    EXPECT_EQ(idleFramesAsking(), 0) << "made and off";
    editor->Enable();
    context->Update();
    EXPECT_TRUE(context->TakeRedrawRequest()) << "switched on";
    editor->Disable();
    context->Update();
    EXPECT_TRUE(context->TakeRedrawRequest()) << "switched off";
    EXPECT_EQ(idleFramesAsking(), 0) << "off again";
}

TEST_F(GuiEditorTest, WidgetsMadeFromDescriptionsAreRegisteredUntilDestroyed)
{
    editor->Enable();
    CVlmGuiWidget* strip = editor->GetWindow()->FindChildRecursive("editor_strip");
    ASSERT_NE(strip, nullptr);
    // Kept as a number because the Reload below replaces the strip, after which the old pointer
    // must not be used.
    const uint64_t id = strip->GetDebugData()->nodeId;
    CVlmArray<CVlmGuiWidget*> widgets;
    ASSERT_TRUE(GetWidgetsOfDescription(id, widgets));
    ASSERT_EQ(widgets.GetSize(), 1);
    EXPECT_EQ(widgets[0], strip);
    // The array is deliberately not cleared: the same strip is added a second time, giving 1 + 1 =
    // 2 entries.
    GetWidgetsOfDescription(id, widgets);
    EXPECT_EQ(widgets.GetSize(), 2) << "appended to a non-empty array";

    editor->SetRebuildMode(0);
    editor->Reload();
    // Without this the two old entries would remain and hide whether the registry holds one strip
    // or two. The rebuilt strip is found under the same id.
    widgets.Clear();
    EXPECT_TRUE(GetWidgetsOfDescription(id, widgets));
    EXPECT_EQ(widgets.GetSize(), 1) << "the old window's strip left the registry";
    EXPECT_FALSE(GetWidgetsOfDescription(0xfeedull, widgets));
}

TEST_F(GuiEditorTest, WidgetsOutlivingTheContextAreReportedOnceEachAtTheirSource)
{
    CVlmPtr<SVlmGuiFileRecord> file(new SVlmGuiFileRecord);
    file->fileName = "gui/dialog.gui";
    const struct
    {
        uint64_t id;
        bool debugData;
        SVlmGuiFileRecord* file;
        int32_t line;
        // The report prints the low 32 bits of the node id as a signed number: 2^32 + 5 becomes 5,
        // and 2^31 becomes -2147483648. Debug data without a file leaves the name before the colon
        // empty. A widget with no debug data is reported as "Unknown:0" with id 0, even though it
        // is registered under 77.
        const char* report;
    } cases[] = {
        {(uint64_t(1) << 32) + 5, true, file.Get(), 12,
         "gui/dialog.gui:12 - Widget (id '5') has not been destroyed"},
        {uint64_t(1) << 31, true, nullptr, 3, ":3 - Widget (id '-2147483648') has not been destroyed"},
        {77, false, nullptr, 0, "Unknown:0 - Widget (id '0') has not been destroyed"},
    };
    std::vector<CVlmGuiWidget*> strays;
    for (const auto& entry : cases)
    {
        CVlmPtr<SVlmGuiDebugData> debugData(SVlmGuiDebugData::Create(entry.line, entry.file));
        debugData->nodeId = entry.id;
        // Outside every context, as a widget someone forgot to destroy.
        strays.push_back(new CVlmGuiWidget(nullptr, entry.debugData ? debugData.Get() : nullptr));
        // Registered by hand, since these widgets come straight from the constructor and not from
        // a description.
        RegisterWidgetOfDescription(strays.back(), entry.id);
    }
    delete editor;
    editor = nullptr;
    {
        CLogCapture log;
        DestroyGuiContext(context);
        context = nullptr;
        for (const auto& entry : cases)
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, entry.report), 1) << entry.report;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "has not been destroyed"), 3);
        // A second check finds the same three widgets still alive but adds no report, so the count
        // stays at 3.
        CheckWidgetsDestroyed();
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "has not been destroyed"), 3);
    }
    // No context owns the strays, so the test frees them, and only once the reports have been
    // counted.
    for (CVlmGuiWidget* stray : strays)
        delete stray;
}

TEST_F(GuiEditorShortcutFileTest, AMissingShortcutIsLoggedAndTheConsoleStillToggles)
{
    LoadGui();
    {
        // The capture surrounds MakeEditor because the shortcut is looked up while the editor is
        // being made.
        CLogCapture log;
        MakeEditor();
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed finding shortcutname 'gui_editor'"));
    }
    CGuiEditor::RegisterConsoleCommands();
    EXPECT_EQ(RunCommand("gui_editor").output, CString("Enabled GUI Editor"));
    EXPECT_TRUE(editor->IsEnabled());
}

TEST_F(GuiEditorWindowFileTest, AFileWithoutTheWindowLeavesTheEditorUsable)
{
    LoadGui();
    MakeEditor();
    // The window is looked for on Enable, so the capture has to start before it. The missing
    // window costs only the window: the layer still shows and is modal.
    CLogCapture log;
    editor->Enable();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not find widget 'gui_editor'"));
    EXPECT_TRUE(editor->IsEnabled());
    EXPECT_EQ(editor->GetWindow(), nullptr);
    EXPECT_TRUE(editor->GetEditorLayer()->IsVisible());
    EXPECT_TRUE(editor->GetEditorLayer()->IsModal());
}
