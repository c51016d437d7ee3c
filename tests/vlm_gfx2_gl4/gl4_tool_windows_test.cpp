// The settings window and the tweaker in a real OpenGL window, opened through the console registry
// as a console would and driven by xdotool as a developer's mouse and keys would.
#include "tests/vlm_gfx2_gl4/gl4_tool_window_support.h"

#include "vlm_applicationutils/settings_view/settings_window.h"
#include "vlm_applicationutils/tweaker_window.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"
#include "vlm_gui/widgets/vlm_gui_window.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

#include <string>
#include <vector>

namespace
{

// Keeps localization and the settings manager alive around the whole life of the GUI: they are
// made before the GUI files are read and destroyed after the context is gone.
class Gl4ToolWindowsTest : public Gl4ToolWindowTest
{
protected:
    void BeforeGuiLoad() override
    {
        InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder,
                         kDefaultLocalizationListFile, true);
        CreateSettingsManager();
    }

    void AfterGuiGone() override
    {
        // The reverse of the order in which BeforeGuiLoad made them.
        DestroySettingsManager();
        DestroyLocalizationState();
    }

    // Opens the category drop-down and picks the row of that name.
    void PickCategory(CVlmGuiWidget* shown, const char* name)
    {
        // A failed assertion in here ends only this helper; the calling test goes on to its next
        // line.
        auto* categories = shown->FindChild<CVlmGuiDropdown>("categories");
        ASSERT_NE(categories, nullptr);
        ClickOn(categories);
        ASSERT_TRUE(Feed([&] { return categories->IsOpen(); })) << "the drop-down never opened";
        Frames(2);
        SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_settings_categories.png");
        CVlmGuiWidget* picked = nullptr;
        // The name sits in a part of the row, while the click goes to the row. The comparison is
        // with the text as shown, not with a localization key.
        for (CVlmGuiWidget* row : categories->GetGridBox()->GetChildren())
            for (CVlmGuiWidget* part : row->GetChildren())
                if (auto* label = dynamic_cast<CVlmGuiTextWidget*>(part); label && label->GetText() == name)
                    picked = row;
        ASSERT_NE(picked, nullptr) << name;
        ClickOn(picked);
        // The list closing is the sign that the click was taken as a choice.
        ASSERT_TRUE(Feed([&] { return !categories->IsOpen(); }));
        // The choice built the rows anew; their titles show after the next frame.
        Frames(1);
    }

    // The editor of the row titled so.
    static CVlmGuiWidget* Editor(CVlmGuiWidget* shown, const char* title)
    {
        // Titles stand in column 0 and their editors in column 1 of the same row. The search ends
        // at the first row without a title cell, and a missing grid or title gives null.
        auto* grid = shown->FindChild<CVlmGuiGridBox>("settings");
        for (int row = 0; grid && grid->GetItemAtCell({0, row}); ++row)
            if (auto* label = dynamic_cast<CVlmGuiTextWidget*>(grid->GetItemAtCell({0, row}));
                label && label->GetText() == title)
                return grid->GetItemAtCell({1, row});
        return nullptr;
    }
};

TEST_F(Gl4ToolWindowsTest, TheSettingsWindowTakesATypedScaleAndCancelPutsItBack)
{
    ASSERT_EQ(Run("settings").output, "Created settings gui");
    auto* shown = dynamic_cast<CVlmGuiWindow*>(context->GetRoot()->FindChildRecursive("settingswindow"));
    ASSERT_NE(shown, nullptr);
    // The cast is unchecked, so this setting must stay a float setting.
    CVlmFloatSetting* scale =
        static_cast<CVlmFloatSetting*>(g_settingsManager->FindCategory("GUI")->FindSetting("scale"));
    ASSERT_NE(scale, nullptr);
    Frames(2);
    // Kept until the end of the test, where it is compared with the picture after the window has
    // closed.
    const std::vector<SGl4Pixel> open = Draw();
    SaveGl4Screenshot(open, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_settings_window.png");

    // The developer picks the GUI category from the drop-down and types into the scale's box.
    PickCategory(shown, "GUI");
    CVlmGuiWidget* editor = Editor(shown, "Interface scale");
    ASSERT_NE(editor, nullptr);
    auto* box = editor->FindChild<CVlmGuiEditbox>("setting_value_eb");
    ASSERT_NE(box, nullptr);
    // TypeInto returns only once the box shows the text, so Return cannot overtake the typing. The
    // macro stops the test if one of the assertions inside TypeInto failed.
    ASSERT_NO_FATAL_FAILURE(TypeInto(box, "abc"));
    Xdotool("key Return");
    // The text holds no number, yet Return still changes the setting, to 0.5, and the box is
    // rewritten to match.
    ASSERT_TRUE(Feed([&] { return scale->GetValue() == 0.5f; })) << scale->GetValue();
    EXPECT_EQ(box->GetRawText(), "0.5");
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_settings_window_typed.png");

    // Cancel brings the old value back and the window goes.
    auto* cancel = shown->FindChild<CVlmGuiPushButton>("cancel");
    ASSERT_NE(cancel, nullptr);
    ClickOn(cancel);
    // The window leaves the widget tree and is not merely hidden, so shown, box and cancel must
    // not be used past this point. The setting belongs to the manager and can still be read.
    ASSERT_TRUE(Feed([&] { return context->GetRoot()->FindChildRecursive("settingswindow") == nullptr; }))
        << "the window is still there";
    EXPECT_EQ(scale->GetValue(), 1.0f);
    const std::vector<SGl4Pixel> closed = Draw();
    int same = 0;
    // Adds one for each pixel whose colour is unchanged. Of the 480 * 320 = 153600 pixels fewer
    // than 38400 may be the same, so this relies on the open window covering more than three
    // quarters of the picture.
    for (size_t i = 0; i < open.size(); ++i)
        same += open[i].r == closed[i].r && open[i].g == closed[i].g && open[i].b == closed[i].b;
    EXPECT_LT(same, int(open.size() / 4)) << "the window's pixels are still drawn";
}

TEST_F(Gl4ToolWindowsTest, TheTweakerDragsSegmentLengthTenPixelsRight)
{
    const TweakableList& tweakables = GetTweakables();
    CTweakableNumber<float>* segment = nullptr;
    for (CTweakable* tweakable : tweakables)
        if (tweakable->GetName() == "CurvedLines.SegmentLength")
            segment = tweakable->As<CTweakableNumber<float>>();
    ASSERT_NE(segment, nullptr);
    // A fixed start makes the value after the drag exact, whatever the default is.
    segment->SetValue(10.0f);
    // The argument is in lower case while the tweakable's name is not, so finding the row below
    // also shows that the filter ignores case.
    ASSERT_EQ(Run("tweak", {"curvedlines"}).output, "Created tweaker gui");
    CVlmGuiWidget* shown = context->GetRoot()->FindChildRecursive("tweakerwindow");
    ASSERT_NE(shown, nullptr);
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tweaker_window.png");

    CVlmGuiWidget* row = nullptr;
    for (CVlmGuiWidget* candidate : shown->FindChild<CVlmGuiWidget>("tweakables")->GetChildren())
        if (auto* title = candidate->FindChild<CVlmGuiTextWidget>("tweakable_title");
            title && title->GetText() == "CurvedLines.SegmentLength")
            row = candidate;
    ASSERT_NE(row, nullptr);
    auto* button = row->FindChild<CVlmGuiPushButton>("tweakable_value_button");
    auto* box = row->FindChild<CVlmGuiEditbox>("tweakable_value_eb");
    ASSERT_TRUE(button && box);
    // The drag is done by hand, as ClickOn would press and release at one spot and leave no room
    // for a move in between.
    const SVlmGuiRect rect = button->GetGlobalRect();
    const int x = int(rect.x + rect.width / 2);
    const int y = int(rect.y + rect.height / 2);
    Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    Feed([&] { return mouse.position == CVector2i{x, y}; });
    Xdotool("mousedown 1");
    // The GUI has to see the press before the pointer moves on; otherwise the move would not count
    // as a drag.
    Feed([&] { return mouse.left; });
    Xdotool("mousemove --window " + window + " " + std::to_string(x + 10) + " " + std::to_string(y));
    // Ten pixels to the right raise 10 to 11, so a pixel is worth 0.1 here. The value is checked
    // with the button still down, which shows that it follows the drag and does not wait for the
    // release.
    ASSERT_TRUE(Feed([&] { return segment->GetValue() == 11.0f; })) << segment->GetValue();
    Xdotool("mouseup 1");
    ASSERT_TRUE(Feed([&] { return box->GetRawText() == "11"; })) << box->GetRawText().c_str();
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tweaker_window_dragged.png");
}

TEST_F(Gl4ToolWindowsTest, CheckBoxesChoicesAndTextFieldsShowTheirSettings)
{
    CVlmArray<CString> names;
    CVlmArray<CString> keys;
    // The two lists run in parallel: index 0 is full screen and index 1 windowed, in names and
    // keys alike.
    names.Add("fullscreen");
    names.Add("windowed");
    keys.Add("OPTION_FULLSCREEN");
    keys.Add("OPTION_WINDOWED");
    CVlmPtr<CVlmBoolSetting> vsync = new CVlmBoolSetting("vsync", "SETTING_VSYNC", false);
    CVlmPtr<CVlmEnumSetting> mode =
        new CVlmEnumSetting("display_mode", "SETTING_DISPLAY_MODE", true, 1, names, keys);
    CVlmPtr<CVlmStringSetting> editor = new CVlmStringSetting("editor", "SETTING_EDITOR", "code", false);
    // Registered before the window opens, so that its drop-down can offer the category.
    for (CVlmSetting* setting : std::initializer_list<CVlmSetting*>{vsync.Get(), mode.Get(), editor.Get()})
        // A category of their own: the engine linked in here registers its Graphics settings too.
        g_settingsManager->RegisterSetting("Testing", setting, 0);
    ASSERT_EQ(Run("settings").output, "Created settings gui");
    CVlmGuiWidget* shown = context->GetRoot()->FindChildRecursive("settingswindow");
    ASSERT_NE(shown, nullptr);
    Frames(1);
    PickCategory(shown, "Testing");
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_settings_graphics.png");

    // The settings were given localization keys, but the rows are found by their translated
    // titles, so this needs the language files loaded in BeforeGuiLoad. A missing row and an
    // editor of the wrong type both end as null and fail the assertion below.
    auto* check = dynamic_cast<CVlmGuiCheckButton*>(Editor(shown, "Vertical sync"));
    auto* choice = dynamic_cast<CVlmGuiDropdown*>(Editor(shown, "Display mode"));
    auto* text = dynamic_cast<CVlmGuiEditbox*>(Editor(shown, "Editor"));
    ASSERT_TRUE(check && choice && text);
    EXPECT_EQ(text->GetRawText(), "code");
    // Column 0, row 1 is the second choice, matching the index 1 the setting was made with.
    EXPECT_EQ(choice->GetSelectedIndex(), CVector2i(0, 1));
    ClickOn(check);
    // Reads the setting and not the widget, which proves that the click went through to it; it
    // started as false.
    ASSERT_TRUE(Feed([&] { return vsync->GetValue(); })) << "the check box never set the setting";
    auto* save = shown->FindChild<CVlmGuiPushButton>("save");
    ASSERT_NE(save, nullptr);
    // Gives the window a frame to bring the check box and the Save button in line with the changed
    // setting.
    Frames(1);
    EXPECT_TRUE(check->IsChecked()) << "the box shows the setting";
    EXPECT_TRUE(save->IsEnabled()) << "a change enables Save";
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_settings_graphics_checked.png");
}

} // namespace
