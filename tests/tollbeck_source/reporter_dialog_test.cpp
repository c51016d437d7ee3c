// The reporter's dialog holder: made from gui/tollbeck.gui, rebuilt when the file is reloaded, with
// the runner's callbacks gone after it stops.
#include "karvanelib/contextowner.h"
#include "karvanelib/karvane_reload_manager.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tollbeck/source/reporter_dialog.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_reload.h"

#include <gtest/gtest.h>

namespace
{

// Each test gets its own GUI context and reload manager on top of the file system fixture. The
// scripted mouse and keyboard are members because the context is handed pointers to them, so they
// must outlive it.
class ReporterDialogTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        owner.guiContext = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        CreateReloadManager();
    }
    void TearDown() override
    {
        // The dialog goes while its context still lives, because its widgets belong to that
        // context.
        ReleaseReporterDialog();
        DestroyGuiContext(owner.guiContext);
        InstallReloadManager(nullptr);
        VfsTest::TearDown();
    }

    // The child's name marks which version of the file a dialog was built from, so ChildNames
    // tells an old dialog from a rebuilt one.
    void WriteDialog(const char* childName)
    {
        user.Write("gui/tollbeck.gui", std::string("widget = { name = \"tollbeck_window\" widget = { name = \"") +
                                           childName + "\" } }\n");
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    ContextOwner owner;
};

TEST_F(ReporterDialogTest, TheDialogIsRebuiltOnReloadAndTheRunnersCallbacksEndWithStop)
{
    EXPECT_FALSE(HasReporterDialog());
    WriteDialog("first");
    LoadGuiFolder(owner.guiContext, true, "gui", {});
    RegisterGuiAssetReloader(owner.guiContext);
    CreateReporterDialog(owner);
    ASSERT_TRUE(HasReporterDialog());
    EXPECT_EQ(ChildNames(GetReporterDialog()), "first");
    int rebuilt = 0;
    // Only the address matters: it is the key under which the callback is added and later removed
    // by StopReporterGui.
    const int runner = 0;
    AddReporterDialogReloadCallback(&runner, [&rebuilt] { ++rebuilt; });

    WriteDialog("second");
    CString message;
    EXPECT_TRUE(GetReloadManager()->Reload({"gui", "gui/tollbeck.gui"}, message));
    EXPECT_EQ(rebuilt, 1);
    ASSERT_TRUE(HasReporterDialog());
    EXPECT_EQ(ChildNames(GetReporterDialog()), "second");

    StopReporterGui(&runner);
    // Stopping takes away the 'gui' reloader, so this request fails. The dialog's own reloader,
    // keyed by the file path, still answers the next one, but the count stays at 1 because the
    // runner's callback is gone.
    EXPECT_FALSE(GetReloadManager()->Reload({"gui", "gui/tollbeck.gui"}, message));
    EXPECT_TRUE(GetReloadManager()->Reload({"gui/tollbeck.gui", "tollbeck_window"}, message));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(HasReporterDialog());
    CLogCapture log;
    StopReporterGui(&runner);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No reloader for 'gui' registered"));
}

TEST_F(ReporterDialogTest, AFileWithoutTheDialogLeavesNoDialog)
{
    // The user folder comes first, so this stands in for the shipped file.
    user.Write("gui/tollbeck.gui", "widget = { name = \"other_window\" }\n");
    // Capturing starts before the load so that an error from either the load or the dialog's
    // creation is caught.
    CLogCapture log;
    LoadGuiFolder(owner.guiContext, true, "gui", {});
    CreateReporterDialog(owner);
    EXPECT_FALSE(HasReporterDialog());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not find widget 'tollbeck_window' in file 'gui/tollbeck.gui'"));
}

} // namespace
