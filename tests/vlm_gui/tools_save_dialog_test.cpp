// Savables and the save dialog: the order of callbacks and results with the log lines, paths and
// locations, and the dialog's data functions over two mounted data directories.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/temp_folder.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_gui_save_dialog.h"
#include "vlm_gui/tools_gui/tools_search.h"

#include <string>
#include <vector>

namespace
{

using namespace VlmTools;

// Records what each savable's callbacks did, and fails the ones it is told to.
struct SSpy
{
    // One list for all savables and for the group callbacks the tests add, so it also records the
    // order between them.
    std::vector<std::string> calls;

    // The callbacks capture this and the bare name pointer, so the spy and the name must outlive
    // every state built from the savable; the tests pass literals.
    SSavable Savable(const char* name, bool saves = true, bool modified = true)
    {
        SSavable savable = AddSavable(
            name,
            [this, name, saves](const SSavableSaveArgs&)
            {
                // Recorded before the outcome is returned, so a save that fails still appears in
                // the list.
                calls.push_back(std::string("save ") + name);
                return saves;
            },
            [this, name]
            {
                calls.push_back(std::string("prepare ") + name);
                return true;
            },
            [this, name](int32_t result)
            {
                // The result handed to the cleanup becomes part of the entry: a failed save of a
                // reads "cleanup a 1".
                calls.push_back(std::string("cleanup ") + name + " " + std::to_string(result));
                return true;
            });
        savable.modified = modified;
        // Every savable needs a place; the temp folder stands in for a location.
        savable.subdirectory = "sub";
        return savable;
    }
};

class SaveSavablesTest : public CToolsGuiTest
{
protected:
    // One state whose savables all target the folder.
    SSaveDialogState State(const CVlmArray<SSavableGroup>& groups)
    {
        // The location is chosen after the state is built and goes into every savable, so targets
        // land in the temp folder and not in a mounted directory.
        SSaveDialogState state = BuildSaveDialogState(groups);
        for (SSavableGroupState& group : state.groups)
            for (SSavableState& saved : group.savables)
                saved.chosenLocation = CString(folder.path);
        return state;
    }

    // Flattens the results in group order. A savable that was not given a result yields -1, which
    // differs from every result code used in these tests.
    static std::vector<int32_t> Results(const SSaveDialogState& state)
    {
        std::vector<int32_t> results;
        for (const SSavableGroupState& group : state.groups)
            for (const SSavableState& saved : group.savables)
                results.push_back(saved.hasResult ? saved.result : -1);
        return results;
    }

    // The folder and the spy are members so that they outlive the states and callbacks that refer
    // to them within a test.
    CTempFolder folder;
    SSpy spy;
};

TEST_F(SaveSavablesTest, NothingModifiedLogsOnlyTheWholeSave)
{
    CLogCapture log;
    CVlmArray<SSavable> savables;
    // The savable would save if asked; its cleared modified flag alone keeps it out.
    savables.Add(spy.Savable("a", true, false));
    CVlmArray<SSavableGroup> groups;
    groups.Add(AddSavableGroup(savables,
                               [this]
                               {
                                   spy.calls.push_back("group prepare");
                                   return true;
                               }));
    SSaveDialogState state = State(groups);
    EXPECT_EQ(SaveSavableGroups(state), Success);
    // The group's prepare would have left an entry, so an empty list shows that a group without
    // modified files is passed over as a whole.
    EXPECT_TRUE(spy.calls.empty());
    // The three patterns tell the levels apart: the line for the whole save continues with "in", a
    // group's with "group", and a savable's with its name in backquotes.
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved in "), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved group"), 0);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved `"), 0);
}

TEST_F(SaveSavablesTest, ResultsAndCallbacksFollowTheFirstFailure)
{
    struct SCase
    {
        const char* name;
        bool firstSaves;
        bool groupPrepares;
        bool groupCleansUp;
        // One result per savable, in order; the next field is the result of the whole save, which
        // can differ from all of them.
        std::vector<int32_t> results;
        int32_t result;
        std::vector<std::string> calls;
    };
    // When a fails it keeps its own 1, b is skipped with 8, and the group cleanup and the whole
    // save get 8. When the group prepare fails, neither savable is touched and both get 8, yet the
    // group cleanup still runs. When the group cleanup fails, both files are already saved and
    // keep 0, the cleanup itself was passed 0, and only the whole save reports 7.
    const SCase cases[] = {
        {"first save fails",
         false,
         true,
         true,
         {1, 8},
         8,
         {"group prepare", "prepare a", "save a", "cleanup a 1", "group cleanup 8"}},
        {"group prepare fails", true, false, true, {8, 8}, 8, {"group prepare", "group cleanup 8"}},
        {"group cleanup fails",
         true,
         true,
         false,
         {0, 0},
         7,
         {"group prepare", "prepare a", "save a", "cleanup a 0", "prepare b", "save b", "cleanup b 0",
          "group cleanup 0"}},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The spy belongs to the fixture and is shared by the cases, so entries of the previous
        // case have to go first.
        spy.calls.clear();
        CLogCapture log;
        CVlmArray<SSavable> savables;
        savables.Add(spy.Savable("a", test.firstSaves));
        savables.Add(spy.Savable("b"));
        CVlmArray<SSavableGroup> groups;
        // The two callbacks hold a reference to the current case, which is fine because the save
        // runs within the same loop pass.
        groups.Add(AddSavableGroup(
            savables,
            [this, &test]
            {
                spy.calls.push_back("group prepare");
                return test.groupPrepares;
            },
            [this, &test](int32_t result)
            {
                spy.calls.push_back("group cleanup " + std::to_string(result));
                return test.groupCleansUp;
            }));
        SSaveDialogState state = State(groups);
        EXPECT_EQ(SaveSavableGroups(state), test.result);
        EXPECT_EQ(Results(state), test.results);
        EXPECT_EQ(spy.calls, test.calls);
        // Every modified savable is logged, also when skipped.
        EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved `a` in "), 1);
        EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved `b` in "), 1);
        // The group has no title, so its log line shows `n/a`. It is logged for failing groups as
        // well.
        EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "Saved group `n/a` in "), 1);
        // The result 7 occurs only in the case where both files were saved. The modified flag
        // drops with the save of the file and is not raised again when the group cleanup fails
        // afterwards; in the other two cases a was not saved and stays modified.
        const bool written = test.result == GroupSaveCleanupFailed;
        EXPECT_EQ(state.groups[0].savables[0].savable.modified, !written);
    }
}

TEST_F(SaveSavablesTest, SavedFileIsSkippedNextTimeAndUnnamedOneIsNa)
{
    CVlmArray<SSavable> savables;
    savables.Add(spy.Savable("a"));
    savables.Add(spy.Savable("x"));
    // Without a filename no target path can be built, although the location and the subdirectory
    // are there.
    savables[1].filename.reset();
    savables.Add(spy.Savable("c"));
    // The savable keeps its prepare and cleanup callbacks and lacks only the one that saves.
    savables[2].save.clear();
    CVlmArray<SSavableGroup> groups;
    groups.Add(AddSavableGroup(savables));
    SSaveDialogState state = State(groups);
    CLogCapture log;
    // No name means no target: 8, and the one after it is skipped with 8.
    EXPECT_EQ(SaveSavableGroups(state), Cancelled);
    // The file before the failure keeps its success: a is 0, the unnamed one 8, and c gets 8
    // without being tried.
    EXPECT_EQ(Results(state), (std::vector<int32_t>{0, 8, 8}));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Saved `n/a` in "));
    // Leaves only the second save's calls for the check at the end.
    spy.calls.clear();
    // Taking the unnamed savable out by its flag lets the second save get past it to c.
    state.groups[0].savables[1].savable.modified = false;
    // The saved one is skipped; the one without a save callback records a failed save.
    EXPECT_EQ(SaveSavableGroups(state), SaveFailed);
    // The 0 and the first 8 are left over from the first save, since skipping an unmodified
    // savable does not reset its result. Only c was tried, and as nothing follows it to be
    // cancelled, the whole save returns its failure.
    EXPECT_EQ(Results(state), (std::vector<int32_t>{0, 8, 1}));
    // The cleanup still follows the prepare when there is nothing to call for saving, and it is
    // given the failure.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"prepare c", "cleanup c 1"}));
}

TEST_F(SaveSavablesTest, SaveCreatesTheFoldersAndPassesTargetAndName)
{
    // Filled by copy inside the callback, so the arguments can be checked once the save is over.
    SSavableSaveArgs seen;
    SSavable savable = AddSavable("dialog",
                                  [&seen](const SSavableSaveArgs& args)
                                  {
                                      seen = args;
                                      return true;
                                  });
    // Deliberately untidy input: building the state turns the backslashes round, drops the last
    // one and puts the missing dot before the extension.
    savable.subdirectory = "ui\\dialogs\\";
    savable.extension = "gui";
    CVlmArray<SSavable> savables;
    savables.Add(savable);
    CVlmArray<SSavableGroup> groups;
    groups.Add(AddSavableGroup(savables));
    SSaveDialogState state = State(groups);
    EXPECT_EQ(*state.groups[0].savables[0].savable.subdirectory, "ui/dialogs");
    EXPECT_EQ(*state.groups[0].savables[0].savable.extension, ".gui");
    EXPECT_EQ(SaveSavableGroups(state), Success);
    // The full path is location, subdirectory, filename and extension joined, while the separate
    // name argument stays as the savable gave it, without folder or extension.
    EXPECT_EQ(seen.path, folder.path + "/ui/dialogs/dialog.gui");
    EXPECT_EQ(seen.filename, "dialog");
    // The callback writes nothing, so the folders can only come from the save itself, made for a
    // target whose parents did not exist.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path + "/ui/dialogs"));
}

TEST(SavePaths, NamesExtensionsAndLocationsAreNormalised)
{
    EXPECT_EQ(NormalizeLocation("D:\\game\\"), "D:/game");
    // All trailing slashes go, so a lone "/" leaves an empty text, while "/data//" keeps its
    // leading slash.
    EXPECT_EQ(NormalizeLocation("/"), "");
    EXPECT_EQ(NormalizeLocation("/data//"), "/data");
    const OptionalString gui = CString(".gui");
    EXPECT_EQ(*BuildRelativeSavePath({}, CString("a"), gui), "a.gui");
    // The extension is added only when the name does not already end in it, so "a.gui" is not
    // doubled. The next case has a name whose letters also occur in the extension, which must not
    // be mistaken for having it.
    EXPECT_EQ(*BuildRelativeSavePath({}, CString("a.gui"), gui), "a.gui");
    EXPECT_EQ(*BuildRelativeSavePath({}, CString("ui"), CString(".gui")), "ui.gui");
    EXPECT_EQ(*BuildRelativeSavePath(CString("ui/dialogs"), CString("x.gui"), {}), "ui/dialogs/x.gui");
    // Without a filename there is no path at all, not even one to the subdirectory.
    EXPECT_FALSE(BuildRelativeSavePath(CString("ui"), {}, gui).has_value());
    EXPECT_EQ(GetSaveResultText(1), "Save failed");
    EXPECT_EQ(GetSaveResultText(8), "Cancelled");
    // A code without a text of its own gives an empty string.
    EXPECT_EQ(GetSaveResultText(9), "");

    SSavableState state;
    state.savable.filename = CString("gui/a.gui");
    // No location is chosen, so the target is built on the current one. The folder that is part of
    // the filename is kept: "D:/game" and "gui/a.gui" are joined with one slash.
    state.currentLocation = NormalizeLocation("D:\\game\\");
    EXPECT_EQ(*state.GetTargetPath(), "D:/game/gui/a.gui");
}

TEST(SaveState, GroupsSortByTitleAndUntitledLast)
{
    CVlmArray<SSavableGroup> groups;
    // The empty string stands for a group without a title; the input is out of order so that
    // sorting has work to do.
    for (const char* title : {"b", "a", "", "ab"})
    {
        SSavableGroup group;
        if (*title)
            group.title = CString(title);
        group.savables.Add(AddSavable(title, {}));
        groups.Add(group);
    }
    const SSaveDialogState state = BuildSaveDialogState(groups);
    ASSERT_EQ(state.groups.GetSize(), 4);
    // Plain text order puts a title before the longer ones that begin with it: "a", then "ab",
    // then "b".
    EXPECT_EQ(*state.groups[0].title, "a");
    EXPECT_EQ(*state.groups[1].title, "ab");
    EXPECT_EQ(*state.groups[2].title, "b");
    EXPECT_FALSE(state.groups[3].title.has_value());
    // Counts savables over all groups; each of the four groups holds one here.
    EXPECT_EQ(state.savableCount, 4);
}

// Two mounted data directories; gui/here.gui lives in the first.
class SaveDialogTest : public SaveSavablesTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first. The file is written before its directory is mounted, and
        // the search path is refreshed once, after both mounts; the tests rely on first standing
        // before second.
        SaveSavablesTest::SetUp();
        first.Write("gui/here.gui", "# here\n");
        MountFirstCandidate({CString(first.path)});
        MountFirstCandidate({CString(second.path)});
        RefreshVfsSearchPath();
    }

    SSavable File(const char* name, bool saves = true)
    {
        SSavable savable = AddSavable(name,
                                      [this, name, saves](const SSavableSaveArgs& args)
                                      {
                                          // Only the path is recorded and no file is created, so
                                          // the mounted directories keep their content. A save
                                          // told to fail is recorded too, which shows that it was
                                          // attempted.
                                          written.push_back(args.path.c_str());
                                          return saves;
                                      });
        return savable;
    }

    // Each inner vector becomes one group. Titles are matched by position, and a null or absent
    // one leaves its group untitled, which the merging test relies on.
    CVlmPtr<CSaveDialogDataCtx> Dialog(const std::vector<std::vector<SSavable>>& groupFiles,
                                       const std::vector<const char*>& titles = {})
    {
        CVlmArray<SSavableGroup> groups;
        for (size_t i = 0; i < groupFiles.size(); ++i)
        {
            CVlmArray<SSavable> savables;
            for (const SSavable& savable : groupFiles[i])
                savables.Add(savable);
            SSavableGroup group = AddSavableGroup(savables);
            if (i < titles.size() && titles[i])
                group.title = CString(titles[i]);
            groups.Add(group);
        }
        return CVlmPtr<CSaveDialogDataCtx>(new CSaveDialogDataCtx(context, BuildSaveDialogState(groups)));
    }

    template <typename T>
    CString Text(const char* statement, T* object)
    {
        CVlmDataValue result;
        if (!RunOn(statement, object, &result))
            return "<failed>";
        const CString* text = result.Get<CString>();
        return text ? *text : CString("<no text>");
    }

    // Yields true only for a statement that ran and returned a true bool; a failed statement or
    // another type counts as false.
    template <typename T>
    bool Flag(const char* statement, T* object)
    {
        CVlmDataValue result;
        return RunOn(statement, object, &result) && result.Get<bool>() && *result.Get<bool>();
    }

    template <typename T>
    bool Call(const char* statement, T* object, const CString& text)
    {
        CVlmDataValue word;
        // The text is handed over as CUTF8String, the counterpart of the CString that Text reads
        // back.
        word.Set(CUTF8String(text));
        return RunOn(statement, object, nullptr, &word);
    }

    // Compared in normalised form because locations and built paths use forward slashes and no
    // trailing one.
    CString FirstLocation() const { return NormalizeLocation(first.path); }
    CString SecondLocation() const { return NormalizeLocation(second.path); }

    CTempFolder first;
    CTempFolder second;
    std::vector<std::string> written;
};

TEST_F(SaveDialogTest, LocationsFollowTheMountsAndTheFilesPlace)
{
    const CVlmArray<CString> locations = GetSaveLocations();
    // Other locations may be mounted ahead of these two, so the checks count from the end of the
    // list.
    ASSERT_GE(locations.GetSize(), 2);
    EXPECT_EQ(locations[locations.GetSize() - 2], FirstLocation());
    EXPECT_EQ(locations[locations.GetSize() - 1], SecondLocation());
    EXPECT_EQ(*FindVfsLocation(CString("gui/here.gui")), FirstLocation());
    EXPECT_FALSE(FindVfsLocation(CString("gui/nowhere.gui")).has_value());
    // A file in first hides one of the same name saved to second, so first is reported as
    // overriding. Saving to first itself replaces that very file, and nothing stands in the way.
    EXPECT_EQ(*GetOverridingLocation(CString("gui/here.gui"), SecondLocation()), FirstLocation());
    EXPECT_FALSE(GetOverridingLocation(CString("gui/here.gui"), FirstLocation()).has_value());
}

TEST_F(SaveDialogTest, RowsShowTheirLocationWarningAndErrors)
{
    SSavable unnamed = File("x");
    // Has neither a name nor a place to be found by, so its row collects both errors.
    unnamed.filename.reset();
    CVlmPtr<CSaveDialogDataCtx> dialog = Dialog({{File("gui/here.gui"), File("gui/nowhere.gui"), unnamed}});
    ASSERT_EQ(dialog->groups.GetSize(), 1);
    // References into the dialog's own arrays, valid as long as the dialog lives and its rows are
    // not rebuilt.
    SSavableDataCtx& here = dialog->groups[0].rows[0];
    SSavableDataCtx& nowhere = dialog->groups[0].rows[1];
    SSavableDataCtx& nameless = dialog->groups[0].rows[2];

    // A file found in a mount shows "(Default)" and leaves the real directory to the tooltip. A
    // file found nowhere has no location, and that counts as an error before any save is tried.
    EXPECT_EQ(Text("Savable.Location", &here), "(Default)");
    EXPECT_EQ(Text("Savable.LocationTooltip", &here), FirstLocation());
    EXPECT_EQ(Text("Savable.Location", &nowhere), "(None)");
    EXPECT_EQ(Text("Savable.LocationTooltip", &nowhere), "(None)");
    EXPECT_EQ(Text("Savable.Error", &nowhere), "No location set\n");
    // Each error ends with its own line break, so several of them stack in a fixed order.
    EXPECT_EQ(Text("Savable.Error", &nameless), "No location set\nNo filename set\n");
    EXPECT_TRUE(dialog->groups[0].expanded);

    // Choosing the place the file is in is the default; a later mount warns.
    SetSavableLocation(here, FirstLocation());
    EXPECT_EQ(Text("Savable.Location", &here), "(Default)");
    // Choosing the file's present location is no change, so there is nothing to revert.
    EXPECT_FALSE(Flag("Savable.IsRevertible", &here));
    SetSavableLocation(here, SecondLocation());
    EXPECT_EQ(Text("Savable.Location", &here), SecondLocation());
    EXPECT_TRUE(Flag("Savable.IsRevertible", &here));
    EXPECT_EQ(Text("Savable.Warning", &here), "Will overridden from: " + FirstLocation());
    // Reverting drops the choice, and the warning goes with it because it is worked out from the
    // chosen location.
    ASSERT_TRUE(RunOn("Savable.RevertLocation", &here));
    EXPECT_FALSE(Flag("Savable.HasWarning", &here));
    EXPECT_EQ(Text("Savable.Location", &here), "(Default)");
}

TEST_F(SaveDialogTest, FilenameOverrideComesAndGoes)
{
    SSavable savable = File("gui/here.gui");
    // With this callback set, the row reports its filename as modifiable.
    savable.setFilename = [](const OptionalString&, const CString&) { return true; };
    CVlmPtr<CSaveDialogDataCtx> dialog = Dialog({{savable}});
    SSavableDataCtx& row = dialog->groups[0].rows[0];
    EXPECT_TRUE(Flag("Savable.IsFilenameModifiable", &row));
    ASSERT_TRUE(Call("Savable.SetFilename", &row, "gui/other.gui"));
    EXPECT_EQ(Text("Savable.Filename", &row), "gui/other.gui");
    // An empty text does not become the name; it removes the override, and the savable's own
    // filename shows again.
    ASSERT_TRUE(Call("Savable.SetFilename", &row, ""));
    EXPECT_EQ(Text("Savable.Filename", &row), "gui/here.gui");
}

TEST_F(SaveDialogTest, GroupsMergeByTitleAndShowTheirRowsChoices)
{
    CVlmPtr<CSaveDialogDataCtx> dialog =
        Dialog({{File("gui/here.gui")}, {File("gui/two.gui")}, {File("gui/three.gui")}}, {"a", "a", nullptr});
    // Three groups come in and two remain: the two titled "a" share one with both rows, and the
    // untitled one stays separate and is shown as "Miscellaneous".
    ASSERT_EQ(dialog->groups.GetSize(), 2);
    SSavableGroupDataCtx& a = dialog->groups[0];
    EXPECT_EQ(Text("SavableGroup.Title", &a), "a");
    EXPECT_EQ(Text("SavableGroup.Title", &dialog->groups[1]), "Miscellaneous");
    ASSERT_EQ(a.rows.GetSize(), 2);
    // The group text is about choices: gui/three.gui is in neither directory, yet with no location
    // chosen the group reads "(Default)".
    EXPECT_EQ(Text("SavableGroup.Location", &dialog->groups[1]), "(Default)");
    SetSavableLocation(a.rows[0], SecondLocation());
    // One row has a choice and the other has none, which already counts as different.
    EXPECT_EQ(Text("SavableGroup.Location", &a), "(Diff)");
    // Collapsed by hand so that the later check can show that choosing a location for the whole
    // group opens it.
    a.expanded = false;
    SetSavableLocation(a.rows[1], FirstLocation());
    EXPECT_EQ(Text("SavableGroup.Location", &a), "(Diff)");
    // Overwrites the choice of every row, so the rows agree again and the group can show the
    // location itself.
    SetSavableGroupLocation(a, SecondLocation());
    EXPECT_TRUE(a.expanded);
    EXPECT_EQ(Text("Savable.Location", &a.rows[1]), SecondLocation());
    EXPECT_EQ(Text("SavableGroup.Location", &a), SecondLocation());
    EXPECT_TRUE(Flag("SavableGroup.IsRevertible", &a));
    EXPECT_TRUE(Flag("SavableGroup.IsModified", &a));
    // With one of two rows unmodified the group is in a third state: the indeterminable flag is
    // set and the plain one is false, as that one needs all rows modified.
    a.rows[0].state->savable.modified = false;
    EXPECT_TRUE(Flag("SavableGroup.IsModifiedIndeterminable", &a));
    EXPECT_FALSE(Flag("SavableGroup.IsModified", &a));
    // Reverts both rows together, so the group is back to its default text.
    ASSERT_TRUE(RunOn("SavableGroup.RevertLocation", &a));
    EXPECT_EQ(Text("SavableGroup.Location", &a), "(Default)");
    CVlmDataValue count;
    ASSERT_TRUE(RunOn("SaveDialog.SavableCount", dialog.Get(), &count));
    // Counts files, not groups: three savables although merging left two groups.
    EXPECT_EQ(*count.Get<int32_t>(), 3);
}

TEST_F(SaveDialogTest, OkRefusesMissingTargetsAndStaysOpenOnFailure)
{
    std::vector<int32_t> completions;
    // Records each call, so an empty list later means that the dialog did not report an end.
    const SaveCompletion completion = [&completions](int32_t result) { completions.push_back(result); };
    {
        CVlmPtr<CSaveDialogDataCtx> dialog =
            Dialog({{File("gui/here.gui")}, {File("gui/nowhere.gui")}}, {"a", "b"});
        // Collapsed so that the check below shows Ok opening the group that holds the file without
        // a target.
        dialog->groups[1].expanded = false;
        EXPECT_FALSE(dialog->Ok(completion));
        EXPECT_TRUE(dialog->groups[1].expanded);
        // All targets are checked before anything is saved: gui/here.gui has a valid one and is
        // still not written, because gui/nowhere.gui has none.
        EXPECT_TRUE(written.empty());
    }
    CVlmPtr<CSaveDialogDataCtx> dialog = Dialog({{File("gui/here.gui", false), File("gui/other.gui")}});
    // The second file exists nowhere, so it needs a chosen location to get past the target check;
    // only then does the failing save of the first come into play.
    SetSavableLocation(dialog->groups[0].rows[1], SecondLocation());
    EXPECT_FALSE(dialog->Ok(completion));
    EXPECT_EQ(Text("Savable.Error", &dialog->groups[0].rows[0]), "Save failed");
    EXPECT_TRUE(Flag("Savable.HasError", &dialog->groups[0].rows[0]));
    // The second file was skipped because of the first. Being cancelled is not shown as an error
    // of its own, so only the row that caused the failure is marked.
    EXPECT_EQ(Text("Savable.Error", &dialog->groups[0].rows[1]), "");
    EXPECT_FALSE(Flag("Savable.HasError", &dialog->groups[0].rows[1]));
    // After a failed save the dialog stays open for another try, so the completion must wait.
    EXPECT_TRUE(completions.empty());
    // The path of the second file is missing because its save was never called.
    EXPECT_EQ(written, (std::vector<std::string>{FirstLocation() + "/gui/here.gui"}));
}

TEST_F(SaveDialogTest, ShownDialogCompletesWithCancelAndOpeningTicksEveryFile)
{
    std::vector<int32_t> completions;
    CVlmArray<SSavable> savables;
    savables.Add(File("gui/here.gui"));
    // Cleared so that the check after opening shows the flag being set.
    savables[0].modified = false;
    CVlmArray<SSavableGroup> groups;
    groups.Add(AddSavableGroup(savables));
    // Other dialogs may be open already. The count before opening is also the index of the new
    // dialog, since indices start at 0.
    const int32_t before = GetOpenDialogCount();
    OpenSaveDialog(context, groups, [&completions](int32_t result) { completions.push_back(result); });
    // Opening changes the caller's own groups, not just the dialog's copy of the state.
    EXPECT_TRUE(groups[0].savables[0].modified);
    ASSERT_EQ(GetOpenDialogCount(), before + 1);
    CDialogDataCtx* shown = GetOpenDialog(before);
    EXPECT_EQ(shown->GetTitle(), "Save as...");
    shown->Cancel();
    // Cancelling reports 8 exactly once, and no save callback has run.
    EXPECT_EQ(completions, (std::vector<int32_t>{8}));
    EXPECT_TRUE(written.empty());
}

TEST_F(SaveDialogTest, LocationSearchListsTheLocationsAndPicksOne)
{
    SSavable savable = File("here.gui");
    // The folder is kept apart from the filename here, so the search can show it behind each
    // location.
    savable.subdirectory = "gui";
    CVlmPtr<CSaveDialogDataCtx> dialog = Dialog({{savable}});
    SSavableDataCtx& row = dialog->groups[0].rows[0];
    dialog->FindLocation(nullptr, &row);
    const CVlmArray<CSearch::CEntryDataCtx>& entries = dialog->locationSearch.GetEntries();
    ASSERT_GE(entries.GetSize(), 2);
    EXPECT_EQ(entries[entries.GetSize() - 1].text, SecondLocation() + "/gui");
    // Picking runs the entry's callback, which closes the search first.
    const CSearch::Callback pick = entries[entries.GetSize() - 1].callback;
    pick();
    // The entry's text ends in "/gui", but the choice holds the bare location; the subdirectory is
    // added once when the target is built, as the path below shows.
    EXPECT_EQ(*row.state->chosenLocation, SecondLocation());
    // An empty completion is accepted, and a save that succeeds makes Ok return true.
    EXPECT_TRUE(dialog->Ok({}));
    EXPECT_EQ(written, (std::vector<std::string>{SecondLocation() + "/gui/here.gui"}));
}

} // namespace
