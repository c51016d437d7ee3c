// The "Save as..." dialog in a real OpenGL window: its group and file rows draw; with xdotool the
// group is opened, the file's location button opens the search of the mounted data folders, the
// second folder is picked and OK writes the file there.
#include "tests/vlm_gfx2_gl4/gl4_tool_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/temp_folder.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_gui_save_dialog.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

#include <filesystem>
#include <fstream>

namespace
{

// Adds two temporary folders, both mounted as data folders, to the tool window fixture. The
// savable file exists only in the first one, so a file found in the second can only have come from
// saving.
class Gl4SaveDialogTest : public Gl4ToolWindowTest
{
protected:
    // The folders are mounted before the GUI loads, and the search path is refreshed once after
    // both mounts so that it takes in the two together.
    void BeforeGuiLoad() override
    {
        first.Write("gui/saved_panel.gui", "# a panel\n");
        MountFirstCandidate({CString(first.path)});
        MountFirstCandidate({CString(second.path)});
        RefreshVfsSearchPath();
    }

    // Searches the dialog opened last. At least one dialog must be open, as the index is the count
    // minus 1.
    CVlmGuiWidget* Find(const char* name) const
    {
        VlmTools::CDialogDataCtx* dialog = VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1);
        return dialog->GetModal()->FindChildRecursive(name);
    }

    CTempFolder first;
    CTempFolder second;
};

TEST_F(Gl4SaveDialogTest, PickedLocationReceivesTheFileOnOk)
{
    // The capture starts before the dialog is built, so errors logged while its GUI file loads are
    // caught for the check at the end.
    CLogCapture log;
    CVlmArray<VlmTools::SSavable> savables;
    savables.Add(VlmTools::AddSavable("gui/saved_panel.gui",
                                      [](const VlmTools::SSavableSaveArgs& args)
                                      {
                                          // The second folder has no gui subfolder yet, and
                                          // std::ofstream does not create folders, so without this
                                          // the write would fail.
                                          std::filesystem::create_directories(
                                              std::filesystem::path(args.path.c_str()).parent_path());
                                          return bool(std::ofstream(args.path.c_str()) << "# saved\n");
                                      }));
    CVlmArray<VlmTools::SSavableGroup> groups;
    groups.Add(VlmTools::AddSavableGroup(savables));
    groups[0].title = CString("Panels");
    // Starts at a value other than the 0 expected from OK, so a callback that never ran cannot
    // pass for success.
    int32_t completion = -1;
    VlmTools::ShowSaveDialog(context, VlmTools::BuildSaveDialogState(groups),
                             [&completion](int32_t result) { completion = result; });
    ASSERT_EQ(VlmTools::GetOpenDialogCount(), 1);
    Frames(3);
    ASSERT_NE(Find("expand"), nullptr) << "no group header";
    auto* table = dynamic_cast<VlmTools::CVlmGuiToolsTable*>(Find("files"));
    ASSERT_NE(table, nullptr);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_save_dialog_closed.png");
    // Nothing is wrong with the file, so its group starts closed; the header's button opens it.
    ClickOn(Find("expand"));
    ASSERT_TRUE(Feed([&] { return table->IsVisible() && table->GetRows().GetSize() == 1; }))
        << "the file row never showed";
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_save_dialog.png");

    CVlmGuiWidget* location = table->GetRows()[0].cells[2]->FindChildRecursive("location");
    ASSERT_NE(location, nullptr);
    ClickOn(location);
    // The list is held by reference, so the condition below sees the popup once the click has
    // opened it.
    auto& popups = context->GetPopupList(0);
    ASSERT_TRUE(Feed([&] { return !popups.empty() && popups.back()->IsVisible(); })) << "no location search";
    auto* results = popups.back()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(results, nullptr);
    // One entry per mounted data folder; the second temporary folder is picked by its text.
    const CString target = VlmTools::NormalizeLocation(second.path);
    const int32_t count = VlmTools::GetSaveLocations().GetSize();
    // Waits for the last entry. Once it exists, the loop below can use each index up to count
    // without a null check.
    ASSERT_TRUE(Feed([&] { return CSearchWidget::FindResultItem(results, count - 1) != nullptr; }));
    CVlmGuiWidget* pick = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        CVlmGuiWidget* item = CSearchWidget::FindResultItem(results, i);
        for (CVlmGuiWidget* child : item->GetChildren())
            if (auto* text = dynamic_cast<CVlmGuiTextWidget*>(child); text && text->GetText() == target)
                pick = item;
    }
    ASSERT_NE(pick, nullptr) << "no entry for the second folder";
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_save_dialog_locations.png");
    // Near its left end: the location button's tooltip may still cover the entries' right half.
    const SVlmGuiRect area = pick->GetGlobalRect();
    // The pointer goes 12 pixels in from the left edge and halfway down the entry.
    Xdotool("mousemove --window " + window + " " + std::to_string(int(area.x + 12)) + " " +
            std::to_string(int(area.y + area.height / 2)));
    // This condition never becomes true, so events are fed until the wait runs out. That gives the
    // pointer move time to arrive and the hover to settle before the click.
    Feed([] { return false; });
    Xdotool("click 1");
    // The row's location button names the chosen folder.
    const auto shows = [&](CVlmGuiWidget* button)
    {
        for (CVlmGuiWidget* child : button->GetChildren())
            if (auto* text = dynamic_cast<CVlmGuiTextWidget*>(child); text && text->GetText() == target)
                return true;
        return false;
    };
    // Checks the button in the row and not the popup, since it is the row that shows which
    // location the save will use.
    ASSERT_TRUE(Feed([&] { return shows(location); })) << "picking chose nothing";
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_save_dialog_chosen.png");

    auto* buttons = dynamic_cast<CVlmGuiGridBox*>(Find("buttons"));
    ASSERT_NE(buttons, nullptr);
    // The OK button is the first entry of the button grid.
    ClickOn(CSearchWidget::FindResultItem(buttons, 0));
    ASSERT_TRUE(Feed([&] { return VlmTools::GetOpenDialogCount() == 0; })) << "OK kept the dialog";
    EXPECT_EQ(completion, 0);
    // The file keeps its relative path under the chosen folder. The copy in the first folder must
    // still have its old text, which shows that the save went to the new location only.
    EXPECT_TRUE(std::filesystem::exists(target + "/gui/saved_panel.gui"));
    EXPECT_EQ(first.Read("gui/saved_panel.gui"), "# a panel\n");
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "tools_save_dialog")) << "the shipped file reads cleanly";
}

} // namespace
