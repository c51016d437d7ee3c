// Tool dialogs on the shipped tools_dialogs.gui: what OK, Cancel, Close and Return run and close,
// the first edit box's focus, the buttons' list models, the registries as dialogs come and go, the
// property dialog's own rows, missing types, and the message dialog's kinds.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <string>
#include <vector>

namespace
{

using VlmTools::CDialogDataCtx;
using VlmTools::SDialog;

constexpr int32_t kReturnKey = 13;

// The tests open a dialog, act on its context through data statements or fed input, run a frame,
// then read the registry. That order matters because a closed dialog leaves the registry only when
// deferred deletions end.
class ToolsDialogsTest : public CToolsGuiTest
{
protected:
    // Opens a dialog whose contents are made from the description, or are empty.
    CDialogDataCtx* Open(const SDialog::SButtons& buttons, const char* contents = nullptr)
    {
        // A new dialog is expected at the end of the registry, so the count taken before opening
        // is also its index: with two open, the new one is number 2.
        const int32_t before = VlmTools::GetOpenDialogCount();
        VlmTools::ShowDialog(context, "Title", buttons,
                             [this, contents]() -> CVlmGuiWidget*
                             {
                                 // Counted even when the contents are empty, so a test can tell
                                 // how often ShowDialog called the maker apart from what the maker
                                 // returned.
                                 ++made;
                                 return contents ? MakeFromText(contents) : nullptr;
                             });
        // Null unless exactly one dialog was added, so callers assert on the result before using
        // it.
        if (VlmTools::GetOpenDialogCount() != before + 1)
            return nullptr;
        return VlmTools::GetOpenDialog(before);
    }

    // The text must name its root widget contents_root, since that is the name looked up. The
    // folder is loaded again after the write so that the factory knows the new description. The
    // widget is created without a parent; placing it in the dialog is left to ShowDialog.
    CVlmGuiWidget* MakeFromText(const char* text)
    {
        WriteGui("gui/test_contents.gui", text);
        LoadFolder();
        return context->GetFactory().CreateWidgetFromFile("gui/test_contents.gui", "contents_root", nullptr);
    }

    // Compares addresses and never reads through the pointer, so it can be asked about a dialog
    // that is already deleted. Ask before opening another one, which could be given the same
    // address.
    bool IsOpen(CDialogDataCtx* dialog) const
    {
        for (int32_t i = 0; i < VlmTools::GetOpenDialogCount(); ++i)
            if (VlmTools::GetOpenDialog(i) == dialog)
                return true;
        return false;
    }

    // Only feeds the key. A dialog it closes is still to be deleted, so callers run Frame before
    // checking.
    void PressReturn() { Feed({KeyInput(kReturnKey, 0)}); }
    // One program frame: input (which ends deferred deletions), then the update.
    void Frame()
    {
        Feed({});
        Step();
    }

    // Runs of the maker passed by Open, summed over the dialogs of one test.
    int made = 0;
};

// Two single-line boxes and a multi-line one. The order matters: "first" must stay ahead of the
// others for the focus test, and "notes" must stay multi-line for the Return test.
constexpr const char* kTwoFields = R"(
widget = {
	name = "contents_root"
	size = { 200 60 }
	editbox = { name = "first" size = { 100 20 } focuspolicy = all }
	editbox = { name = "second" position = { 0 30 } size = { 100 20 } focuspolicy = all }
	editbox = { name = "notes" position = { 0 60 } size = { 100 40 } multiline = yes focuspolicy = all }
}
)";

TEST_F(ToolsDialogsTest, OkOnlyRunsOkWhileCancelAndCloseRunNothing)
{
    for (const char* step : {"ToolDialog.Confirm", "ToolDialog.Cancel", "ToolDialog.Close"})
    {
        int ok = 0;
        // The action returns true from its first call, so Confirm is allowed to close. Only one
        // action is given, which makes a single OK button; Cancel and Close must still work
        // without an action of their own.
        CDialogDataCtx* dialog = Open(SDialog::SButtons([&] { return ++ok > 0; }));
        ASSERT_NE(dialog, nullptr) << step;
        EXPECT_EQ(dialog->GetButtons().GetSize(), 1);
        EXPECT_EQ(dialog->GetButtons()[0].text, "OK");
        ASSERT_TRUE(RunOn(step, dialog)) << step;
        Frame();
        // The counter is new for each step, so Confirm expects 1 and the other two expect 0.
        EXPECT_EQ(ok, std::string(step) == "ToolDialog.Confirm" ? 1 : 0) << step;
        EXPECT_FALSE(IsOpen(dialog)) << step << " closes";
    }
    EXPECT_EQ(made, 3) << "the maker ran once per dialog";
}

TEST_F(ToolsDialogsTest, AnActionThatSaysNoKeepsTheDialog)
{
    int ok = 0;
    int cancel = 0;
    // OK answers 1 > 1, false, on the first press and 2 > 1, true, on the second. Cancel would
    // answer true at once, so a mix-up of the two would show in its counter.
    CDialogDataCtx* dialog = Open(SDialog::SButtons([&] { return ++ok > 1; }, [&] { return ++cancel > 0; }));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(RunOn("ToolDialog.Confirm", dialog));
    Frame();
    ASSERT_TRUE(IsOpen(dialog)) << "false keeps it and its context";
    // The second press goes through the button's own statement instead of the dialog's. Button 0
    // is OK, and both ways must reach the same action.
    ASSERT_TRUE(RunOn("ToolDialogButton.OnClick", &dialog->GetButtons()[0]));
    Frame();
    EXPECT_EQ(ok, 2) << "pressing again runs it again";
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(IsOpen(dialog));
}

TEST_F(ToolsDialogsTest, TheFirstEditBoxTakesTheFocusAndReturnConfirms)
{
    int ok = 0;
    CDialogDataCtx* dialog =
        Open(SDialog::SButtons([&] { return ++ok > 0; }, [] { return true; }), kTwoFields);
    ASSERT_NE(dialog, nullptr);
    // The focus is read only after a frame has run, not straight after opening.
    Frame();
    auto* focus = dynamic_cast<CVlmGuiEditbox*>(context->GetFocusWidget());
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetName(), "first") << "depth first, the first met";

    CVlmGuiWidget* notes = dialog->GetModal()->FindChildRecursive("notes");
    ASSERT_NE(notes, nullptr);
    context->SetFocus(notes, 0, 0);
    PressReturn();
    Frame();
    EXPECT_EQ(ok, 0) << "a multi-line box takes the line break";
    // An assertion that stops the test, because the next step reads the dialog again.
    ASSERT_TRUE(IsOpen(dialog));

    context->SetFocus(dialog->GetModal()->FindChildRecursive("second"), 0, 0);
    PressReturn();
    Frame();
    EXPECT_EQ(ok, 1) << "Return in the second box confirms too";
    EXPECT_FALSE(IsOpen(dialog));
}

TEST_F(ToolsDialogsTest, TheButtonsListIsPlainOrWrapping)
{
    CDialogDataCtx* dialog = Open(SDialog::SButtons([] { return true; }, [] { return true; }));
    ASSERT_NE(dialog, nullptr);
    CVlmDataValue value;
    ASSERT_TRUE(RunOn("ToolDialog.Buttons", dialog, &value));
    const SVlmGuiDataModelCreation* creation = value.Get<SVlmGuiDataModelCreation>();
    ASSERT_NE(creation, nullptr);
    // The count is that of the buttons and takes no wrap, whereas the shape of the model depends
    // on it.
    EXPECT_EQ(creation->count(*creation), 2);
    struct Case
    {
        int32_t wrap;
        CVector2i size;
    };
    // Sizes are columns by rows. A wrap of -3 or 0 gives the plain list, one column of two rows; a
    // wrap of 2 puts both buttons in one row.
    for (const Case& c : {Case{-3, {1, 2}}, Case{0, {1, 2}}, Case{2, {2, 1}}})
    {
        CVlmPtr<CVlmGuiDataModel> model = creation->create(*creation, c.wrap);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->size(), c.size) << c.wrap;
        // The address is compared, so the model must hand out the dialog's own button and not a
        // copy.
        EXPECT_EQ(model->changeableItem({0, 0}), &dialog->GetButtons()[0]);
        EXPECT_EQ(model->changeableItem({0, 5}), nullptr) << "no item past the end";
    }
    CVlmDataValue text;
    ASSERT_TRUE(RunOn("ToolDialogButton.Text", &dialog->GetButtons()[1], &text));
    EXPECT_EQ(*text.Get<CString>(), "Cancel");
    ASSERT_TRUE(RunOn("ToolDialog.Title", dialog, &text));
    EXPECT_EQ(*text.Get<CString>(), "Title");
}

TEST_F(ToolsDialogsTest, DeletedDialogsLeaveTheRegistryInOrder)
{
    CDialogDataCtx* first = Open(SDialog::SButtons([] { return true; }));
    CDialogDataCtx* second = Open(SDialog::SButtons([] { return true; }));
    CDialogDataCtx* third = Open(SDialog::SButtons([] { return true; }));
    ASSERT_TRUE(first && second && third);
    // Includes the three dialogs just opened, so they sit at open - 3, open - 2 and open - 1. With
    // nothing else open that is 0, 1 and 2.
    const int32_t open = VlmTools::GetOpenDialogCount();
    second->Confirm();
    Frame();
    ASSERT_EQ(VlmTools::GetOpenDialogCount(), open - 1);
    // Removing the middle entry shifts the later one down: third moves from open - 1 to open - 2
    // while first stays in place.
    EXPECT_EQ(VlmTools::GetOpenDialog(open - 3), first);
    EXPECT_EQ(VlmTools::GetOpenDialog(open - 2), third);
    first->Cancel();
    third->Cancel();
    Frame();

    // Deleted before its first update: its focus hook goes with it.
    CDialogDataCtx* early = Open(SDialog::SButtons([] { return true; }), kTwoFields);
    ASSERT_NE(early, nullptr);
    CVlmGuiWidget::Destroy(early->GetModal());
    // Two frames, so that a hook left behind by the destroyed dialog would have had updates to run
    // in.
    Frame();
    Frame();
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), open - 3);
}

TEST_F(ToolsDialogsTest, APropertyDialogKeepsItsOwnRows)
{
    const int32_t before = VlmTools::GetPropertyDialogCount();
    CDialogDataCtx* dialog = nullptr;
    {
        // The array lives only in this inner scope. The frames below run after it is destroyed, so
        // the dialog has to show rows it holds itself.
        CVlmArray<VlmTools::CVlmProperty> rows;
        rows.Add(VlmTools::CVlmProperty(VlmTools::CVlmStoredValue<bool>::Create(true).Get(), "Clamp", "tip"));
        VlmTools::ShowDialog(context, "Rows", SDialog::SButtons([] { return true; }),
                             VlmTools::MakePropertiesDialogContents(context, rows));
        dialog = VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1);
    }
    ASSERT_NE(dialog, nullptr);
    // Property dialogs are counted in a registry of their own, next to that of the open dialogs.
    EXPECT_EQ(VlmTools::GetPropertyDialogCount(), before + 1);
    Frame();
    Frame();
    auto* list = dynamic_cast<CVlmGuiGridBox*>(dialog->GetModal()->FindChildRecursive("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_NE(CSearchWidget::FindResultItem(list, 0), nullptr) << "the row, after the caller's array is gone";
    // Row 0 exists and row 1 does not, so the one property was added exactly once.
    EXPECT_EQ(CSearchWidget::FindResultItem(list, 1), nullptr);
    dialog->Confirm();
    Frame();
    EXPECT_EQ(VlmTools::GetPropertyDialogCount(), before);
}

TEST_F(ToolsDialogsTest, MissingTypesOpenNothingAndStillRunTheMakerOnce)
{
    // A context that read no GUI files knows none of the dialog types.
    CVlmGuiContext* bare = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    const int32_t before = VlmTools::GetOpenDialogCount();
    // Must start before ShowDialog, whose error it is meant to catch.
    CLogCapture log;
    int ran = 0;
    VlmTools::ShowDialog(bare, "Lost", SDialog::SButtons([] { return true; }),
                         [&]() -> CVlmGuiWidget*
                         {
                             ++ran;
                             return new CVlmGuiWidget(bare, nullptr);
                         });
    // The maker runs although no dialog can be built.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), before) << "no registry pair";
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "tools_dialog"));
    CVlmArray<VlmTools::CVlmProperty> rows;
    // The call returns a maker, which is run here directly; without the types it gives null and
    // registers nothing.
    EXPECT_EQ(VlmTools::MakePropertiesDialogContents(bare, rows)(), nullptr);
    // Compared with zero and not with an earlier count, so it also relies on no property dialog
    // being left open by another test.
    EXPECT_EQ(VlmTools::GetPropertyDialogCount(), 0);
    DestroyGuiContext(bare);
}

TEST_F(ToolsDialogsTest, MessageDialogsAnswerTheirKind)
{
    struct Case
    {
        int32_t kind;
        bool info, warning, error;
    };
    for (const Case& c :
         {Case{1, true, false, false}, Case{2, false, true, false}, Case{3, false, false, true}})
    {
        // The context is built on the stack and no dialog is opened: the statements need only the
        // object they run on.
        VlmTools::CMessageDialogDataCtx message;
        message.kind = c.kind;
        message.message = "text";
        CVlmDataValue value;
        // One value takes the three flags and then the text, so it must be read after each
        // statement and before the next.
        ASSERT_TRUE(RunOn("ToolMessageDialog.IsInfo", &message, &value));
        EXPECT_EQ(*value.Get<bool>(), c.info);
        ASSERT_TRUE(RunOn("ToolMessageDialog.IsWarning", &message, &value));
        EXPECT_EQ(*value.Get<bool>(), c.warning);
        ASSERT_TRUE(RunOn("ToolMessageDialog.IsError", &message, &value));
        EXPECT_EQ(*value.Get<bool>(), c.error);
        ASSERT_TRUE(RunOn("ToolMessageDialog.Message", &message, &value));
        EXPECT_EQ(*value.Get<CString>(), "text");
    }
}

} // namespace
