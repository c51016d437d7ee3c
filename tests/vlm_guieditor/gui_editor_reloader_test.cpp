// The editor's asset reloader: it takes the "gui" kind over while the editor is on, passes over the
// editor's own writes once, empties the undo history on an outside change and rebuilds the editor
// once per changed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_guieditor/gui_editor_asset_reloader.h"

namespace
{
using Percent2 = CVlmGuiPercentValue<2, float>;

// The child's position { 1 2 } is what the undo tests come back to: after Undo they expect 1 as
// its first number.
constexpr const char* kFixture = "widget = {\n"
                                 "  name = \"top\"\n"
                                 "  widget = { name = \"child\" position = { 1 2 } }\n"
                                 "}\n";
constexpr const char* kSecond = "widget = { name = \"second\" }\n";
// A statement that cannot start with punctuation, at the file's top: the read registers nothing.
constexpr const char* kTopLevelError = "widget = { name = \"top\" }\n= 1\n";

// Hands reloads to the registered dispatchers as the program's manager does, and counts them.
class CDispatchingReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;
    // The first argument is the kind and must be there, as it is read without a check. {"gui"}
    // alone asks the kind's dispatchers for a full reload; {"gui", "gui/second.gui"} hands them
    // the list {"gui/second.gui"}. This override would hide the base class's other Reload
    // overloads, so the using line above brings them back for the full reload test.
    bool Reload(const std::vector<CString>& arguments, CString& message) override
    {
        message.clear();
        calls.push_back(arguments);
        if (arguments.size() == 1)
            return ForEachDispatcher(arguments[0],
                                     [](CReloadDispatcher* dispatcher) { return dispatcher->Reload(); });
        const std::vector<CString> files(arguments.begin() + 1, arguments.end());
        return ForEachDispatcher(arguments[0], [&files](CReloadDispatcher* dispatcher)
                                 { return dispatcher->OnFilesChanged(files); });
    }

    std::vector<std::vector<CString>> calls;
};

// Counts what the editor tells its Outliner.
struct SOutlinerSpy : IGuiEditorOutliner
{
    // Adds 1 only when both flags are set, so a partial refresh, or one that does not reselect, is
    // not counted.
    void Refresh(uint64_t, bool wholeTree, bool reselect) override { refreshes += wholeTree && reselect; }
    void UpdateItem(uint64_t) override {}
    void SelectDescription(uint64_t) override {}
    CVlmArray<int> GetSelectedPath() const override { return selectedPath; }
    void RestoreSelection(const CVlmArray<int>& path) override { restored.push_back(path); }

    int refreshes = 0;
    CVlmArray<int> selectedPath;
    std::vector<CVlmArray<int>> restored;
};

class GuiEditorReloader : public CGuiEditorFixtureTest
{
protected:
    GuiEditorReloader() : CGuiEditorFixtureTest(kFixture)
    {
        extraFiles.push_back({"gui/second.gui", kSecond});
        AddOutlinerFiles(extraFiles);
    }
    void SetUp() override
    {
        manager = new CDispatchingReloadManager;
        // The manager goes in before anything registers with it. The GUI system's reloader is
        // registered further down and Enable comes after that, since it swaps that reloader for
        // the editor's.
        InstallReloadManager(manager);
        CGuiEditorFixtureTest::SetUp();
        for (const auto& [path, text] : extraFiles)
            if (!Factory().FindGuiAsset(path.c_str()))
                LoadGuiFolder(context, false, "gui", {}, path.c_str());
        RegisterGuiAssetReloader(context);
        editor->Enable();
        editor->SetPanels(nullptr, &spy);
    }
    void TearDown() override
    {
        // The spy is detached first so that nothing below reports to it. Disable puts the GUI
        // system's reloader back, which the next call takes off, and the manager is removed last
        // because unregistering goes through it.
        editor->SetPanels(nullptr, nullptr);
        editor->Disable();
        UnregisterGuiAssetReloader();
        CGuiEditorFixtureTest::TearDown();
        InstallReloadManager(nullptr);
    }

    void Edit()
    {
        // Moves the child from { 1 2 } to { 5 6 } and adds one undoable step. The child is looked
        // up on each call, so this also works after a re-read has replaced the descriptions.
        editor->SetProperty<Percent2>(*Named("child"), Percent2{{5.0f, 6.0f}, {false, false}},
                                      LookupToken("position"), true);
    }
    void Notice(std::vector<CString> files)
    {
        // The list is taken by value, so the kind can be put in front without touching the
        // caller's. An empty list would leave only the kind and turn the notice into a full
        // reload.
        files.insert(files.begin(), "gui");
        CString message;
        manager->Reload(files, message);
    }
    // Whether the fixture was read again since the id was taken: its descriptions get new ids.
    bool Reread(uint64_t before) { return IdOf(Top()) != before; }

    CDispatchingReloadManager* manager = nullptr;
    SOutlinerSpy spy;
    CLogCapture log;
};
} // namespace

TEST_F(GuiEditorReloader, EnablingSwapsTheGuiReloaderForTheEditorsAndDisablingSwapsBack)
{
    ASSERT_EQ(manager->GetDispatcherCount("gui"), 1);
    IgnoreNextReload(kFixtureFile);
    const uint64_t before = IdOf(Top());
    Notice({kFixtureFile});
    EXPECT_FALSE(Reread(before)) << "the editor's reloader took the name";

    editor->Disable();
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 1);
    const uint64_t now = IdOf(Top());
    // Two marks tell the reloaders apart. The GUI system's keeps both and passes over both
    // notices; the editor's would keep one entry and read the file at the second notice.
    IgnoreNextReload(kFixtureFile);
    IgnoreNextReload(kFixtureFile);
    Notice({kFixtureFile});
    Notice({kFixtureFile});
    EXPECT_FALSE(Reread(now)) << "the GUI system's reloader keeps one entry per write";
    editor->Enable();
}

TEST_F(GuiEditorReloader, ASecondRegistrationIsRefusedAndAMissingOneIsLogged)
{
    // Enable in SetUp has registered the editor's reloader already, so this is the second
    // registration: it logs an error and the count stays at 1.
    RegisterGuiEditorAssetReloader(editor, context);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Reloader for 'gui' already registered"), 1);
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 1);
    UnregisterGuiEditorAssetReloader();
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 0);
    UnregisterGuiEditorAssetReloader();
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "No reloader for 'gui' registered"), 1);
    // Puts the editor's reloader back, so that Disable in TearDown has one to take off.
    RegisterGuiEditorAssetReloader(editor, context);
}

TEST_F(GuiEditorReloader, ASavesNoticeIsPassedOverAndTheNextOneReloadsAndEmptiesTheHistory)
{
    Edit();
    ASSERT_TRUE(editor->IsUndoable());
    // The mark stands in for a save. The first notice uses it up without reading, so the second,
    // identical notice counts as an outside change.
    IgnoreNextReload(kFixtureFile);
    const uint64_t before = IdOf(Top());
    Notice({kFixtureFile});
    EXPECT_FALSE(Reread(before));
    EXPECT_TRUE(editor->IsUndoable()) << "the history matches the file still";
    EXPECT_EQ(spy.refreshes, 0);

    Notice({kFixtureFile});
    EXPECT_TRUE(Reread(before));
    EXPECT_FALSE(editor->IsUndoable());
    EXPECT_EQ(editor->GetChangeIndex(), -1);
    EXPECT_EQ(spy.refreshes, 1);
}

TEST_F(GuiEditorReloader, ANoticeWhoseReadFailsKeepsTheHistoryAndTheNextGoodReadEmptiesIt)
{
    const std::string path = user.path + "/" + kFixtureFile;
    const struct
    {
        const char* title;
        std::function<void()> spoil;
    } cases[] = {
        {"the file is gone", [&] { std::filesystem::remove(path); }},
        {"the file has an error at its top level", [&] { user.Write(kFixtureFile, kTopLevelError); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        Edit();
        ASSERT_TRUE(editor->IsUndoable());
        // Taken anew in each pass, since the good read that ends a pass gives the descriptions new
        // ids.
        const uint64_t before = IdOf(Top());
        c.spoil();
        Notice({kFixtureFile});
        ASSERT_FALSE(Reread(before)) << "the old descriptions stay";
        EXPECT_TRUE(editor->IsUndoable()) << "the history still matches them";
        // Works because the failed read left the descriptions in place: the step is undone on the
        // objects it was made on, and the first number goes from 5 back to 1.
        editor->Undo();
        const SVlmGuiProperty* record = FindGuiProperty(Named("child")->properties, LookupToken("position"));
        const Percent2* position = record ? record->value.Get<Percent2>() : nullptr;
        ASSERT_NE(position, nullptr);
        EXPECT_FLOAT_EQ(position->values[0], 1.0f) << "and undoes on them";

        user.Write(kFixtureFile, kFixture);
        Notice({kFixtureFile});
        EXPECT_TRUE(Reread(before));
        EXPECT_FALSE(editor->IsUndoable());
    }
}

// A re-read of one file ends the steps made on it; the other file's steps stay and undo, and what its
// save marked still tells when it is back as saved.
TEST_F(GuiEditorReloader, AReReadEndsTheStepsOfItsOwnFileOnly)
{
    // Looks the widget up on every call: a re-read replaces the file's descriptions, so a
    // reference kept across Notice would not lead to the new ones. properties[0] is the file's
    // only entry, its widget.
    auto second = [this]() -> SVlmGuiFileDesc&
    {
        return *const_cast<SVlmGuiFileDesc&>(Factory().FindGuiAsset("gui/second.gui")->root)
                    .properties[0]
                    .value.Get<SVlmGuiFileDesc>();
    };
    editor->SetProperty<Percent2>(second(), Percent2{{1.0f, 1.0f}, {false, false}}, LookupToken("position"),
                                  true);
    Edit();
    editor->SetProperty<Percent2>(second(), Percent2{{2.0f, 2.0f}, {false, false}}, LookupToken("position"),
                                  true);
    ASSERT_EQ(editor->GetChanges().GetSize(), 3);
    // The steps are second, fixture, second at indices 0, 1 and 2. Re-reading the second file
    // drops 0 and 2, so the fixture's step is the one left and the index goes from 2 to 0.
    Notice({"gui/second.gui"});
    EXPECT_EQ(editor->GetChanges().GetSize(), 1);
    EXPECT_EQ(editor->GetChangeIndex(), 0);
    EXPECT_TRUE(IsDescModified(*Named("child")));
    editor->Undo();
    const SVlmGuiProperty* record = FindGuiProperty(Named("child")->properties, LookupToken("position"));
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->value.Get<Percent2>()->values[0], 1.0f) << "the fixture's step undoes";
    EXPECT_FALSE(IsDescModified(*Named("child"))) << "and leaves it as it was read";
    EXPECT_EQ(FindGuiProperty(second().properties, LookupToken("position")), nullptr)
        << "the second file is as read again";
}

TEST_F(GuiEditorReloader, TwoSavesBeforeOneNoticeLeaveOneEntry)
{
    // The editor's reloader holds one entry per file however often it is saved, so two saves
    // answered by a single notice leave nothing behind that would swallow a later outside change.
    IgnoreNextReload(kFixtureFile);
    IgnoreNextReload(kFixtureFile);
    const uint64_t before = IdOf(Top());
    Notice({kFixtureFile});
    EXPECT_FALSE(Reread(before));
    Notice({kFixtureFile});
    EXPECT_TRUE(Reread(before));
}

TEST_F(GuiEditorReloader, TwoFilesInOneListReadAndRefreshOnceEach)
{
    const uint64_t fixture = IdOf(Top());
    const int builds = editor->GetWindowBuildCount();
    Notice({kFixtureFile, "gui/second.gui"});
    EXPECT_TRUE(Reread(fixture));
    EXPECT_EQ(spy.refreshes, 2);
    EXPECT_EQ(editor->GetWindowBuildCount(), builds) << "other files leave the editor's window";
}

TEST_F(GuiEditorReloader, TheEditorsOwnFileRebuildsTheWindowOnceAndReselectsThePath)
{
    // The path { 0 2 } has to survive the rebuild: the editor gets it from the Outliner and gives
    // it back once.
    spy.selectedPath.Add(0);
    spy.selectedPath.Add(2);
    const int builds = editor->GetWindowBuildCount();
    Notice({CGuiEditor::kEditorFile});
    EXPECT_EQ(editor->GetWindowBuildCount(), builds + 1) << "the factory's notice does not rebuild it again";
    ASSERT_EQ(spy.restored.size(), 1u);
    EXPECT_EQ(spy.restored[0].GetSize(), 2);
    EXPECT_EQ(spy.restored[0][1], 2);
    EXPECT_NE(editor->GetWindow(), nullptr);
}

TEST_F(GuiEditorReloader, ReloadAllReadsTheFolderAndTellsTheEditorNothing)
{
    Edit();
    const uint64_t before = IdOf(Top());
    const int builds = editor->GetWindowBuildCount();
    // Passing the kind alone reloads all of it. The descriptions get new ids as after a notice,
    // but the history, the editor's window and the Outliner are left as they were.
    EXPECT_TRUE(manager->Reload("gui"));
    EXPECT_TRUE(Reread(before));
    EXPECT_EQ(editor->GetWindowBuildCount(), builds);
    EXPECT_EQ(spy.refreshes, 0);
    EXPECT_TRUE(editor->IsUndoable());
}

namespace
{
// A template and a widget using it in one file, and a widget of a second file using it too.
class GuiEditorSharedTemplate : public GuiEditorReloader
{
protected:
    GuiEditorSharedTemplate()
    {
        extraFiles.push_back({"gui/look.gui",
                              "template shared_look { alpha = 0.5 }\n"
                              "widget = { name = \"own_user\" size = { 10 10 } using = shared_look }\n"});
        extraFiles.push_back(
            {"gui/user.gui", "widget = { name = \"other_user\" size = { 10 10 } using = shared_look }\n"});
    }
};
} // namespace

TEST_F(GuiEditorSharedTemplate, AnEditInsideATemplateRebuildsTheWidgetsOfEveryFileUsingIt)
{
    using CHolder = CVlmGuiReloadableWidget<CVlmGuiWidget>;
    const CVlmPtr<CHolder> holders[] = {new CHolder(context, "gui/look.gui", "own_user"),
                                        new CHolder(context, "gui/user.gui", "other_user")};
    int rebuilds[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(holders[i]->CreateWidget()) << i;
        EXPECT_FLOAT_EQ(holders[i]->GetWidgetBase()->GetAlpha(), 0.5f) << i;
        // Added after CreateWidget, so the first build is not counted and a 1 below means one
        // rebuild caused by the edit. The index is captured by value because the callback outlives
        // the loop pass.
        holders[i]->GetAfterReloadCallbacks().Add(&rebuilds[i], [&rebuilds, i](CVlmGuiWidget*, CVlmAnyArray&)
                                                  { ++rebuilds[i]; });
    }
    SVlmGuiFileDesc* look = const_cast<SVlmGuiFileDesc*>(Factory().FindTemplate("shared_look"));
    ASSERT_NE(look, nullptr);
    // Neither widget sets alpha itself; both take 0.5 from the template, so 0.25 can reach them
    // only through it.
    editor->SetProperty<float>(*look, 0.25f, LookupToken("alpha"), true);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rebuilds[i], 1) << i;
        ASSERT_NE(holders[i]->GetWidgetBase(), nullptr) << i;
        EXPECT_FLOAT_EQ(holders[i]->GetWidgetBase()->GetAlpha(), 0.25f) << i;
    }
}
