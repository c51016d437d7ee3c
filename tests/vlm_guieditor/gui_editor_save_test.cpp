// Saving edited GUI files: the file is written back from its node tree with its comments, the marks
// clear and its next change notice is passed over; a failed write keeps everything and opens the
// dialog; autosave tries once per change; excluded files are never written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_guieditor/gui_editor_lookups.h"

namespace
{

using Percent2 = CVlmGuiPercentValue<2, float>;

constexpr const char* kFixture = "# The fixture's window.\n"
                                 "widget = {\n"
                                 "  name = \"top\"\n"
                                 "  # where it stands\n"
                                 "  position = { 10 20 }\n"
                                 "  widget = { name = \"child\" }\n"
                                 "}\n";

std::vector<std::string> g_writes;
bool g_writesSucceed = true;

bool RecordingWriter(const CString& path, const CString&)
{
    g_writes.push_back(path.c_str());
    return g_writesSucceed;
}

class GuiEditorSave : public CGuiEditorFixtureTest
{
protected:
    GuiEditorSave() : CGuiEditorFixtureTest(kFixture)
    {
        extraFiles.push_back({"gui/textformatting.gui", "widget = { name = \"formatting\" }\n"});
        // The save dialog and what it is made of.
        for (const char* file :
             {"gui/tools/tools_dialogs.gui", "gui/applicationutils/tools_common.gui",
              "gui/applicationutils/tools_save_dialog.gui", "gui/applicationutils/tools_gui_search.gui"})
            extraFiles.push_back({file, ReadShippedFile(file)});
    }
    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        // Read one by one: an earlier test's listing of the folder may be the cached one.
        for (const auto& [path, text] : extraFiles)
            if (!Factory().FindGuiAsset(path.c_str()))
                LoadGuiFolder(context, false, "gui", {}, path.c_str());
        reloader = new CGuiAssetReloader("gui", context);
        RegisterAssetReloader(reloader);
        g_writes.clear();
        g_writesSucceed = true;
    }
    void TearDown() override
    {
        CGuiEditor::SetNativeFileWriter(nullptr);
        UnregisterAssetReloader("gui");
        CGuiEditorFixtureTest::TearDown();
    }

    void MoveTop(float x)
    {
        editor->SetProperty<Percent2>(Top(), Percent2{{x, 20.0f}, {false, false}}, LookupToken("position"),
                                      true);
    }

    // Whether a change notice of the fixture reads it again: its descriptions then get new ids.
    bool NoticeRereads()
    {
        const uint64_t before = IdOf(Top());
        reloader->OnFilesChanged({kFixtureFile});
        return IdOf(Top()) != before;
    }

    // Held by the registry.
    CGuiAssetReloader* reloader = nullptr;

    std::string Native(const char* relative) const { return user.path + "/" + relative; }
};

TEST_F(GuiEditorSave, SaveWritesTheFileWithItsCommentsAndClearsTheMarks)
{
    MoveTop(42.0f);
    ASSERT_TRUE(IsDescModified(Top()));
    const int32_t dialogs = VlmTools::GetOpenDialogCount();
    EXPECT_TRUE(editor->Save(false));
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), dialogs);
    const std::string text = user.Read(kFixtureFile);
    EXPECT_NE(text.find("# The fixture's window."), std::string::npos) << text;
    EXPECT_NE(text.find("# where it stands"), std::string::npos) << text;
    EXPECT_NE(text.find("position = { 42 20 }"), std::string::npos) << text;
    EXPECT_FALSE(IsDescModified(Top()));
    // The editor's own write is passed over once; the next notice reads the file again.
    EXPECT_FALSE(NoticeRereads());
    EXPECT_TRUE(NoticeRereads());
}

TEST_F(GuiEditorSave, FailedWriteKeepsTheMarksOpensTheDialogAndAnnouncesNothing)
{
    CGuiEditor::SetNativeFileWriter(&RecordingWriter);
    g_writesSucceed = false;
    MoveTop(42.0f);
    const int32_t dialogs = VlmTools::GetOpenDialogCount();
    CLogCapture log;
    EXPECT_FALSE(editor->Save(false));
    EXPECT_EQ(g_writes, (std::vector<std::string>{Native(kFixtureFile)}));
    ASSERT_EQ(VlmTools::GetOpenDialogCount(), dialogs + 1);
    EXPECT_TRUE(IsDescModified(Top()));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not write"));
    // The dialog opens on the failed file's group and shows why.
    for (int i = 0; i < 3; ++i)
        context->Update();
    CVlmGuiWidget* modal = VlmTools::GetOpenDialog(dialogs)->GetModal();
    auto* error = dynamic_cast<CVlmGuiTextWidget*>(modal->FindChildRecursive("error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetText(), "Save failed");
    EXPECT_TRUE(error->IsVisible());
    EXPECT_TRUE(NoticeRereads());
}

namespace
{
// A file that defines a type beside its widget.
class GuiEditorSaveTypes : public GuiEditorSave
{
protected:
    GuiEditorSaveTypes()
    {
        extraFiles.push_back({"gui/typed.gui",
                              "types look {\n\ttype wide_box = widget {\n\t\tsize = { 10 10 }\n"
                              "\t}\n}\nwidget = {\n\tname = \"typed\"\n}\n"});
    }
};
} // namespace

// The file and the type it defines, both modified, are written in one write that clears both marks.
TEST_F(GuiEditorSaveTypes, AFileAndItsModifiedTypeAreWrittenOnce)
{
    CGuiEditor::SetNativeFileWriter(&RecordingWriter);
    auto& type = const_cast<SVlmGuiFileDesc&>(*Factory().FindType("wide_box"));
    auto& widget = *const_cast<SVlmGuiFileDesc&>(Factory().FindGuiAsset("gui/typed.gui")->root)
                        .properties[0]
                        .value.Get<SVlmGuiFileDesc>();
    editor->SetProperty<Percent2>(type, Percent2{{5.0f, 5.0f}, {false, false}}, LookupToken("position"),
                                  true);
    editor->SetProperty<Percent2>(widget, Percent2{{6.0f, 6.0f}, {false, false}}, LookupToken("position"),
                                  true);
    ASSERT_TRUE(IsDescModified(type));
    EXPECT_TRUE(editor->Save(false));
    EXPECT_EQ(g_writes, (std::vector<std::string>{Native("gui/typed.gui")}));
    EXPECT_FALSE(IsDescModified(type));
    EXPECT_FALSE(IsDescModified(widget));
}

TEST_F(GuiEditorSave, NothingModifiedOpensNoDialogAlsoForSaveAs)
{
    CGuiEditor::SetNativeFileWriter(&RecordingWriter);
    const int32_t dialogs = VlmTools::GetOpenDialogCount();
    EXPECT_TRUE(editor->Save(false));
    EXPECT_TRUE(editor->Save(true));
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), dialogs);
    EXPECT_TRUE(g_writes.empty());
    // A modified child alone counts for its file, and save-as opens the dialog without writing.
    editor->SetDescriptionModified(IdOf(*Named("child")), true);
    EXPECT_FALSE(editor->Save(true));
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), dialogs + 1);
    EXPECT_TRUE(g_writes.empty());
}

TEST_F(GuiEditorSave, TextFormattingFilesAreNeverWritten)
{
    CGuiEditor::SetNativeFileWriter(&RecordingWriter);
    const SVlmGuiFileDesc& formatting = Factory().FindGuiAsset("gui/textformatting.gui")->root;
    CVlmArray<const SVlmGuiFileDesc*> widgets;
    CollectChildDescriptions(Factory(), formatting, widgets);
    ASSERT_FALSE(widgets.IsEmpty());
    editor->SetDescriptionModified(IdOf(*widgets[0]), true);
    EXPECT_TRUE(editor->Save(false));
    EXPECT_TRUE(g_writes.empty());
    MoveTop(5.0f);
    EXPECT_TRUE(editor->Save(false));
    EXPECT_EQ(g_writes, (std::vector<std::string>{Native(kFixtureFile)}));
}

TEST_F(GuiEditorSave, AutosaveTriesOncePerChangeAndNeverWhileItsDialogIsOpen)
{
    CGuiEditor::SetNativeFileWriter(&RecordingWriter);
    editor->Enable();
    editor->ToggleAutosave();
    MoveTop(30.0f);
    g_writesSucceed = false;
    const int32_t dialogs = VlmTools::GetOpenDialogCount();
    for (int i = 0; i < 100; ++i)
        context->Update();
    EXPECT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), dialogs + 1);
    // Closing the dialog and changing again brings one more try, which now succeeds.
    ASSERT_GT(VlmTools::GetOpenDialogCount(), 0);
    VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1)->Cancel();
    g_writesSucceed = true;
    MoveTop(31.0f);
    // The closed dialog goes with the next frame's input.
    for (int i = 0; i < 10; ++i)
    {
        Feed({});
        context->Update();
    }
    EXPECT_EQ(g_writes.size(), 2u);
    EXPECT_FALSE(IsDescModified(Top()));
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), dialogs);
}

} // namespace
