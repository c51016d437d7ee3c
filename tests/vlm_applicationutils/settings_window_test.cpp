// The settings window on the shipped GUI file: categories, rows and their editors, change and
// restart flags against the snapshots, save, restore, cancel, reload and factory faults.
#include "tests/vlm_applicationutils/tool_window_fixture.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_applicationutils/settings_view/setting_gui_factory.h"
#include "vlm_applicationutils/settings_view/settings_window.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace
{

// A setting class the view knows no editor for.
class CTestOrphanSetting : public CVlmSetting
{
public:
    // The name is what tells one instance from another in the log, where the expected messages
    // quote it.
    explicit CTestOrphanSetting(const char* name)
        : CVlmSetting(name, "TEST_ORPHAN", GetSettingTypeId<CTestOrphanSetting>(), false)
    {
    }
    // The copy is built from the name alone, which is enough because the class adds no state of
    // its own to the base.
    void Clone(CVlmPtr<CVlmSetting>& out) const override { out = new CTestOrphanSetting(GetName().c_str()); }
};

// Registers six settings of different classes in one category, so a window opened on it has one
// row for each kind of editor. The tests drive the settings directly and through the widgets, and
// check that each side follows the other.
class SettingsWindowTest : public CToolWindowTest
{
protected:
    void SetUp() override
    {
        CToolWindowTest::SetUp();
        CVlmArray<CString> names;
        CVlmArray<CString> keys;
        // Names and keys are the same three texts, so index 0 is "low", 1 is "medium" and 2 is
        // "high".
        for (const char* option : {"low", "medium", "high"})
        {
            names.Add(option);
            keys.Add(option);
        }
        // Starts at 1 and is limited to 0.5 to 4, the range that typed values and the slider are
        // both checked against.
        scale = new CVlmFloatSetting("scale", "TEST_SCALE", 1.0f, 0.1f, 0.5f, 4.0f, false);
        // The upper limit is the largest int, so a typed 1e20 has to be limited before it is
        // converted. The lower limit of -10 makes a clamp from below easy to tell from a clamp at
        // the type's own minimum.
        count = new CVlmIntSetting("count", "TEST_COUNT", 3, 1, -10, std::numeric_limits<int>::max(), false);
        // One raw unit shows as 0.001, so the limits of -5000 and 5000 raw are -5 and 5.
        fixed = new CVlmFixedPointSetting("fixed", "TEST_FIXED", CFixedPoint(), CFixedPoint::FromRaw(1),
                                          CFixedPoint::FromRaw(-5000), CFixedPoint::FromRaw(5000), true);
        flag = new CVlmBoolSetting("flag", "TEST_FLAG", false);
        // Starts at index 1, "medium". A change to this setting needs a restart, unlike one to the
        // scale, and the flag test relies on that difference.
        quality = new CVlmEnumSetting("quality", "TEST_QUALITY", true, 1, names, keys);
        path = new CVlmStringSetting("path", "TEST_PATH", "a", false);
        // The element type is spelled out because the Get() calls return pointers to different
        // classes, from which a bare braced list could not deduce one type.
        for (CVlmSetting* setting : std::initializer_list<CVlmSetting*>{
                 scale.Get(), count.Get(), fixed.Get(), flag.Get(), quality.Get(), path.Get()})
            g_settingsManager->RegisterSetting("Test", setting, 0);
    }

    void TearDown() override
    {
        // Closed before the base fixture goes, since the window was made on that fixture's
        // context. A test that closes its window without opening another must set the pointer to
        // null.
        if (window)
            window->CloseWindow();
        CToolWindowTest::TearDown();
    }

    // Opens a window showing the test category.
    CSettingsWindow* OpenTestCategory()
    {
        // The category is chosen before Open, so the first rows built are already the test's. The
        // pointer held before is overwritten without being closed, so a test that opens a second
        // window closes the first itself.
        window = new CSettingsWindow(context);
        window->SetSelectedCategory(TestCategory());
        EXPECT_TRUE(window->Open());
        return window;
    }

    // The index is a position in the manager's own array, which is also how the window counts its
    // selected category. It is -1 if the category was never registered.
    int TestCategory() const
    {
        const CVlmArray<SVlmSettingCategory*>& categories = g_settingsManager->GetCategories();
        for (int i = 0; i < categories.GetSize(); ++i)
            if (categories[i]->name == "Test")
                return i;
        return -1;
    }

    // The editor of the row whose title reads the key.
    CVlmGuiWidget* Editor(const char* key) const
    {
        // Column 0 holds the titles and column 1 the editors. The walk ends at the first row with
        // an empty title cell, so it needs no row count, and a missing grid gives null.
        CVlmGuiGridBox* grid = window->GetSettingsGrid();
        for (int row = 0; grid && grid->GetItemAtCell({0, row}); ++row)
        {
            auto* title = dynamic_cast<CVlmGuiTextbox*>(grid->GetItemAtCell({0, row}));
            CVlmGuiWidget* editor = grid->GetItemAtCell({1, row});
            // An update runs before the title is read, so text filled in during an update is there
            // to compare. A lookup is therefore not passive: finding the row at index 3 runs four
            // updates, which also give the other widgets a chance to refresh.
            context->Update();
            if (title && title->GetText() == key)
                return editor;
        }
        return nullptr;
    }

    // Finds the text box inside a number editor, and passes on null if the row or the box is
    // missing. The string setting's editor is itself an edit box, so its test casts the result of
    // Editor instead.
    CVlmGuiEditbox* ValueBox(const char* key) const
    {
        CVlmGuiWidget* editor = Editor(key);
        return editor ? editor->FindChild<CVlmGuiEditbox>("setting_value_eb") : nullptr;
    }

    // What a user does: types the text into the box and leaves it.
    static void Type(CVlmGuiEditbox* box, const char* text)
    {
        // The box is used unchecked, so callers pass one they know exists. The callbacks are
        // invoked by hand in place of a real loss of focus.
        box->SetText(text);
        box->GetEditingFinishedCallbacks().Invoke(box);
    }

    CVlmPtr<CVlmFloatSetting> scale;
    CVlmPtr<CVlmIntSetting> count;
    CVlmPtr<CVlmFixedPointSetting> fixed;
    CVlmPtr<CVlmBoolSetting> flag;
    CVlmPtr<CVlmEnumSetting> quality;
    CVlmPtr<CVlmStringSetting> path;
    // A plain pointer, where null means there is nothing for TearDown to close.
    CSettingsWindow* window = nullptr;
};

TEST_F(SettingsWindowTest, TheCommandOpensTheWindowWithTheCategoriesInManagerOrder)
{
    // Capturing starts before the command, so faults logged while the GUI file loads are seen too.
    CLogCapture log;
    const SConsoleCommandResult result = Run("settings");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Created settings gui");
    CVlmGuiWidget* shown = FindWindow("settingswindow");
    ASSERT_NE(shown, nullptr);
    auto* categories = shown->FindChild<CVlmGuiDropdown>("categories");
    ASSERT_NE(categories, nullptr);
    EXPECT_NE(shown->FindChild<CVlmGuiGridBox>("settings"), nullptr);
    // No font is loaded here; every other fault of the file counts.
    for (const CLogCapture::SMessage& message : log.GetMessages())
    {
        if (message.text.find("Failed getting font") != CString::npos)
            continue;
        EXPECT_NE(message.channel, LOG_CHANNEL_ERROR) << message.text;
    }

    // The window the command made is reached through the dropdown's model.
    void* first = nullptr;
    // A model may hand out its item as changeable or only as const, so both ways are tried. Either
    // one leaves the item's address in the same variable.
    ASSERT_TRUE(categories->GetSelectedItem(first) ||
                categories->GetSelectedConstItem(*(const void**)&first));
    // The items are themselves pointers to categories, so the address is that of a pointer and is
    // dereferenced once to reach the category.
    const auto* category = *static_cast<CSettingsWindow::SCategory* const*>(first);
    EXPECT_EQ(category->category, g_settingsManager->GetCategories()[0]);

    // A second window, made directly, gives access to the whole category list, which is then
    // compared entry by entry with the manager's.
    window = OpenTestCategory();
    ASSERT_EQ(window->GetCategories().GetSize(), g_settingsManager->GetCategories().GetSize());
    for (int i = 0; i < window->GetCategories().GetSize(); ++i)
        EXPECT_EQ(window->GetCategories()[i]->category, g_settingsManager->GetCategories()[i]) << i;
}

TEST_F(SettingsWindowTest, WithoutAGuiContextTheCommandMakesNothing)
{
    ToolsGuiContext = nullptr;
    const SConsoleCommandResult result = Run("settings");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "No GUI context");
    EXPECT_EQ(FindWindow("settingswindow"), nullptr);
}

TEST_F(SettingsWindowTest, TypedNumbersAreClampedConvertedAppliedAndWrittenBack)
{
    OpenTestCategory();
    struct Case
    {
        const char* key;
        const char* typed;
        const char* shown;
    };
    // "abc" and "nan" end at the minimum of 0.5, while "inf" and 1e20 end at the maximum of 4. The
    // 2.25 between the first two moves the value away, so "nan" has to bring it back. 0.0016
    // rounds to 0.002 and its negative to -0.002, but the int setting cuts -2.7 towards zero and
    // gives -2, not -3.
    const Case cases[] = {
        {"TEST_SCALE", "abc", "0.5"},         {"TEST_SCALE", "2.25", "2.25"},
        {"TEST_SCALE", "nan", "0.5"},         {"TEST_SCALE", "inf", "4"},
        {"TEST_SCALE", "1e20", "4"},          {"TEST_FIXED", "0.0016", "0.002"},
        {"TEST_FIXED", "-0.0016", "-0.002"},  {"TEST_COUNT", "-2.7", "-2"},
        {"TEST_COUNT", "1e20", "2147483647"}, {"TEST_COUNT", "-1e20", "-10"},
    };
    for (const Case& c : cases)
    {
        CVlmGuiEditbox* box = ValueBox(c.key);
        ASSERT_NE(box, nullptr) << c.key;
        Type(box, c.typed);
        // No update runs between typing and this check, so the corrected text must be written back
        // by the callback itself.
        EXPECT_EQ(box->GetText(), c.shown) << c.key << " " << c.typed;
    }
    // The loop looked only at the text. Typing again checks the stored values: 0.0016 is 1.6 raw
    // units and is kept as 2.
    Type(ValueBox("TEST_FIXED"), "0.0016");
    EXPECT_EQ(fixed->GetValue().GetRaw(), 2);
    Type(ValueBox("TEST_FIXED"), "-0.0016");
    EXPECT_EQ(fixed->GetValue().GetRaw(), -2);
    Type(ValueBox("TEST_COUNT"), "-2.7");
    EXPECT_EQ(count->GetValue(), -2);
    Type(ValueBox("TEST_SCALE"), "abc");
    EXPECT_EQ(scale->GetValue(), 0.5f);

    // The slider follows the value and applies what it is moved to.
    auto* bar = Editor("TEST_SCALE")->FindChild<CVlmGuiScrollBar>("setting_value_sb");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMin(), 0.5f);
    EXPECT_EQ(bar->GetMax(), 4.0f);
    bar->SetValue(3.0f);
    EXPECT_EQ(scale->GetValue(), 3.0f);
    // Looking the box up runs updates first, so the text has had the chance to follow the slider.
    EXPECT_EQ(ValueBox("TEST_SCALE")->GetText(), "3");
}

TEST_F(SettingsWindowTest, TheFlagsCompareWithTheSnapshotNotWithAnEditHistory)
{
    OpenTestCategory();
    scale->SetValue(2.0f);
    EXPECT_TRUE(window->HasChanged());
    EXPECT_FALSE(window->RequiresRestart()) << "the scale needs no restart";
    // Back at the starting value of 1. A flag that merely remembered that an edit took place would
    // still be set here.
    scale->SetValue(1.0f);
    EXPECT_FALSE(window->HasChanged());
    // Index 2 differs from the starting index 1 and raises both flags. Going back to 1 must clear
    // the restart flag as well as the change flag.
    quality->SetIndex(2);
    EXPECT_TRUE(window->HasChanged());
    EXPECT_TRUE(window->RequiresRestart());
    quality->SetIndex(1);
    EXPECT_FALSE(window->HasChanged());
    EXPECT_FALSE(window->RequiresRestart());
}

TEST_F(SettingsWindowTest, SaveWritesTheFileAndTellsOnlyTheChangedSettings)
{
    OpenTestCategory();
    std::vector<CString> applied;
    // The count is listened to but never edited, so its absence from the list shows that unchanged
    // settings are not told.
    for (CVlmSetting* setting : std::initializer_list<CVlmSetting*>{scale.Get(), count.Get(), path.Get()})
        setting->GetApplyCallbacks().Add(this,
                                         [&applied](CVlmSetting* s) { applied.push_back(s->GetName()); });
    scale->SetValue(2.5f);
    path->SetValue("b");
    window->OnSave();
    EXPECT_EQ(applied, (std::vector<CString>{"scale", "path"}));
    // Saving makes the saved values the new point of comparison, although they still differ from
    // the ones the settings started with.
    EXPECT_FALSE(window->HasChanged());

    std::ifstream file(std::string(userDir.c_str()) + kDefaultSettingsFileName);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("2.5"), std::string::npos) << text.str();
    // The quotes are part of the search, because a lone b could match almost any word in the file.
    EXPECT_NE(text.str().find("\"b\""), std::string::npos) << text.str();
    // The callbacks hold a reference to a local vector, so they are removed before it goes out of
    // scope.
    for (CVlmSetting* setting : std::initializer_list<CVlmSetting*>{scale.Get(), count.Get(), path.Get()})
        setting->GetApplyCallbacks().RemoveOwner(this);
}

TEST_F(SettingsWindowTest, RestorePutsValuesBackAndTellsOnlyTheOnesThatChange)
{
    OpenTestCategory();
    scale->SetValue(3.0f);
    flag->SetValue(true);
    // The listeners are added after the two edits, so the list records only what the restore
    // itself causes. The count and the path already hold their old values and must stay silent.
    std::vector<CString> changed;
    for (CVlmSetting* setting :
         std::initializer_list<CVlmSetting*>{scale.Get(), count.Get(), flag.Get(), path.Get()})
        setting->GetChangeCallbacks().Add(this,
                                          [&changed](CVlmSetting* s) { changed.push_back(s->GetName()); });
    window->OnRestore();
    EXPECT_EQ(changed, (std::vector<CString>{"scale", "flag"}));
    EXPECT_EQ(scale->GetValue(), 1.0f);
    EXPECT_FALSE(flag->GetValue());
    EXPECT_FALSE(window->HasChanged());
    for (CVlmSetting* setting :
         std::initializer_list<CVlmSetting*>{scale.Get(), count.Get(), flag.Get(), path.Get()})
        setting->GetChangeCallbacks().RemoveOwner(this);
}

TEST_F(SettingsWindowTest, CancelRestoresAndClosesTheWindow)
{
    // The command's window is opened first, so that a cancel which closed more than its own window
    // would show.
    Run("settings");
    ASSERT_NE(FindWindow("settingswindow"), nullptr);
    OpenTestCategory();
    scale->SetValue(3.0f);
    window->OnCancel();
    // Cleared so that TearDown does not close the cancelled window again.
    window = nullptr;
    EXPECT_EQ(scale->GetValue(), 1.0f);
    context->Update();
    // The window the command made is still open; only the cancelled one went.
    EXPECT_NE(FindWindow("settingswindow"), nullptr);
}

TEST_F(SettingsWindowTest, ACategoryPastTheEndShowsNoRows)
{
    window = new CSettingsWindow(context);
    // The size is one more than the last valid index. The window must still open and have its
    // grid, just with no cells in it.
    window->SetSelectedCategory(g_settingsManager->GetCategories().GetSize());
    ASSERT_TRUE(window->Open());
    ASSERT_NE(window->GetSettingsGrid(), nullptr);
    EXPECT_TRUE(window->GetSettingsGrid()->GetItems().empty());
}

TEST_F(SettingsWindowTest, AReloadKeepsTheCategoryAndForgetsUnsavedEdits)
{
    OpenTestCategory();
    scale->SetValue(2.0f);
    ASSERT_TRUE(window->HasChanged());
    // The reload leaves the setting at 2 and takes that as its new point of comparison. What it
    // forgets is that 2 was an edit, so the flag clears while the box still shows 2.
    ASSERT_TRUE(window->Reload());
    EXPECT_EQ(window->GetSelectedCategory(), TestCategory());
    EXPECT_FALSE(window->HasChanged());
    EXPECT_EQ(ValueBox("TEST_SCALE")->GetText(), "2");
}

TEST_F(SettingsWindowTest, RowsWithoutAnEditorAreLoggedAndTheOthersStillShow)
{
    CVlmPtr<CTestOrphanSetting> orphan = new CTestOrphanSetting("orphan");
    CVlmPtr<CTestOrphanSetting> broken = new CTestOrphanSetting("broken");
    g_settingsManager->RegisterSetting("Test", orphan.Get(), 0);
    CLogCapture log;
    OpenTestCategory();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No GUI factory registered for 'orphan'"));
    EXPECT_NE(ValueBox("TEST_SCALE"), nullptr);
    // The orphan is a seventh setting but adds neither title nor editor, so the count stays at 6 x
    // 2 = 12 cells.
    EXPECT_EQ(window->GetSettingsGrid()->GetItems().size(), 12u) << "six rows of title and editor";
    window->CloseWindow();

    CVlmArray<SVlmSettingType>& types = g_settingsManager->GetSettingTypes();
    // The array is indexed by type id, so it needs at least id + 1 entries before the slot is
    // used. Taking the larger size keeps it from being shrunk and losing the slots of other
    // classes.
    types.Resize(std::max(types.GetSize(), GetSettingTypeId<CTestOrphanSetting>() + 1));
    // This factory exists but returns null, which is a different fault from having none and has
    // its own message.
    types[GetSettingTypeId<CTestOrphanSetting>()].data.Set(
        SVlmSettingGuiFactory{[](const CVlmSetting&, CVlmGuiFactory&) -> CVlmGuiWidget* { return nullptr; }});
    OpenTestCategory();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating widget for 'orphan'"));
    EXPECT_EQ(window->GetSettingsGrid()->GetItems().size(), 12u);
}

TEST_F(SettingsWindowTest, AFactoryAddedBeforeTheViewStaysFirst)
{
    // The factory is in place before the window opens, so the view finds the slot taken and must
    // leave it alone.
    g_settingsManager->GetSettingTypes()[GetSettingTypeId<CVlmBoolSetting>()].data.Set(
        SVlmSettingGuiFactory{[](const CVlmSetting&, CVlmGuiFactory& factory) -> CVlmGuiWidget*
                              {
                                  CVlmGuiWidget* widget = new CVlmGuiWidget(factory.GetContext());
                                  widget->SetName("game_bool_editor");
                                  return widget;
                              }});
    OpenTestCategory();
    // The row is still found by its title, so replacing the editor does not disturb the rest of
    // the row.
    ASSERT_NE(Editor("TEST_FLAG"), nullptr);
    EXPECT_EQ(Editor("TEST_FLAG")->GetName(), "game_bool_editor");
    EXPECT_NE(ValueBox("TEST_SCALE"), nullptr) << "the other classes got the view's editors";
}

TEST_F(SettingsWindowTest, CheckBoxesAndDropDownsShowAndSetTheirValues)
{
    OpenTestCategory();
    // For these three classes the cell holds the control itself, not a panel around it, so the
    // cell's widget is cast directly.
    auto* check = dynamic_cast<CVlmGuiCheckButton*>(Editor("TEST_FLAG"));
    auto* choice = dynamic_cast<CVlmGuiDropdown*>(Editor("TEST_QUALITY"));
    auto* text = dynamic_cast<CVlmGuiEditbox*>(Editor("TEST_PATH"));
    ASSERT_TRUE(check && choice && text);
    EXPECT_FALSE(check->IsChecked());
    // The selection is a column and a row. With a single column, (0, 1) is option 1, the starting
    // "medium".
    EXPECT_EQ(choice->GetSelectedIndex(), CVector2i(0, 1));
    EXPECT_EQ(text->GetText(), "a");

    flag->SetValue(true);
    quality->SetIndex(2);
    // The widgets are checked after an update, as they need not follow a change made in code at
    // once.
    context->Update();
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(choice->GetSelectedIndex(), CVector2i(0, 2));

    // In this direction the setting is checked straight after the click, with no update between.
    // The update below is for the check box, which has to agree with the setting again.
    check->Click();
    EXPECT_FALSE(flag->GetValue());
    context->Update();
    EXPECT_FALSE(check->IsChecked());
    choice->SetSelectedIndex(nullptr, CVector2i(0, 0));
    EXPECT_EQ(quality->GetIndex(), 0);
    text->SetText("c:/tools");
    text->GetEditingFinishedCallbacks().Invoke(text);
    EXPECT_EQ(path->GetValue(), "c:/tools");
}

} // namespace
