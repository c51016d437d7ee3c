// What the pointer brings up in a real OpenGL window, driven by xdotool over the game's data: a
// tooltip placed by its anchor with the widget's shortcut on its shortcut line, a button whose hover
// states fade it in and out, and a text icon from a file nothing else loaded, at its texture's size.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

#include <string>
#include <vector>

namespace
{

// A button in the middle of the window, its tooltip anchored by its bottom right corner, the save
// shortcut bound to it, hover states fading its look between a third and full strength and a press
// dimming it while held; a label below holds a text icon.
constexpr const char* kHoverDialog = R"(@shader = "gfx/FX/vlmgui.shader"
texticon = {
	Icon = "vocabulary_warning"
	IconSize = { Texture = "gfx/interface/tollbeck_button.png" }
}
widget = {
	name = "panel"
	size = { 480 320 }
	button = {
		name = "save"
		position = { 200 150 }
		size = { 80 30 }
		alwaystransparent = no
		alpha = 0.3
		gfxtype = buttongfx
		shaderfile = @shader
		effectname = "VlmButton"
		texture = "gfx/interface/tollbeck_panel.png"
		tooltip = "Saves the report"
		shortcut = "save"
		tooltip_widgetanchor = bottom|right
		state = { name = "_mouse_enter" alpha = 1 duration = 0.5 }
		state = { name = "_mouse_leave" alpha = 0.3 duration = 0.5 }
		state = { name = "_mouse_press" alpha = 0.6 duration = 0.2 }
		state = { name = "_mouse_release" alpha = 1 duration = 0.2 }
		state = { name = "_mouse_click" scale = 1 duration = 1 }
	}
	textbox = {
		name = "icon_label"
		position = { 20 240 }
		size = { 200 40 }
		font = "default"
		fontsize = 14
		gfxtype = textboxgfx
		shaderfile = @shader
	}
}
)";

constexpr int kButtonX = 240;
constexpr int kButtonY = 165;

class Gl4GuiHoverTest : public Gl4GuiWindowTest
{
protected:
    void ProvideGuiData() override
    {
        MountVfsDirectory(SourcePath("/data/karvane"));
        MountVfsDirectory(SourcePath("/data/game"));
        MountVfsDirectory(BuildPath("/tests/text_fonts"));
    }

    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        // The context again, now with the game's fonts, as the program makes it.
        DestroyGuiContext(context);
        InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder,
                         kDefaultLocalizationListFile, true);
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        LoadFonts(fonts, false);
        context = new CVlmGuiContext(fonts, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(fonts);
        context->SetDrawer(drawer);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        context->GetShortcutManager().RegisterShortcut("save", "ctrl+S", false, false, true);

        user.Write("gui/hover_dialog.gui", kHoverDialog);
        LoadGuiFolder(context, false, "gui", {}, "gui/tooltips.gui");
        LoadGuiFolder(context, false, "gui", {}, "gui/hover_dialog.gui");
        panel = context->GetFactory().CreateWidgetFromFile("gui/hover_dialog.gui", "panel", nullptr);
        ASSERT_NE(panel, nullptr);
        button = dynamic_cast<CVlmGuiPushButton*>(panel->FindChild("save"));
        ASSERT_NE(button, nullptr);
        Rest();
    }

    // The pointer in the window's corner, away from every widget, and the GUI told.
    void Rest()
    {
        Xdotool("mousemove --window " + window + " 5 5");
        RunFramesUntil([&] { return mouse.position == CVector2i{5, 5}; });
        mouse.position = {5, 5};
        CVlmInputList none;
        context->ProcessInput(none);
    }

    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
        DestroyFontContext(fonts);
        DestroyLocalizationState();
        Gl4GuiWindowTest::TearDown();
    }

    FontContextFONT* fonts = nullptr;
    CVlmGuiWidget* panel = nullptr;
    CVlmGuiPushButton* button = nullptr;
};

TEST_F(Gl4GuiHoverTest, TheTooltipSitsByItsAnchorAndShowsTheShortcut)
{
    CLogCapture log;
    Xdotool("mousemove --window " + window + " " + std::to_string(kButtonX) + " " +
            std::to_string(kButtonY));
    ASSERT_TRUE(RunFramesUntil([&] { return !context->GetTooltipStack().empty(); })) << "no tooltip came";
    // The texts reach the tooltip's lines in the frames after it shows.
    RunFramesUntil([] { return false; });
    CVlmGuiWidget* tooltip = context->GetTooltipStack().back().tooltip;
    ASSERT_NE(tooltip, nullptr);
    auto* line = tooltip->FindChild<CVlmGuiTextWidget>("TooltipTextShortcut");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line->GetText().c_str()), "Shortcut: Ctrl+S");

    // Its bottom right corner is at the mouse, the default tooltip's offset from the file turned
    // away from it: the tooltip opens up and to the left.
    const SVlmGuiRect rect = tooltip->GetGlobalRect();
    EXPECT_EQ(rect.x + rect.width, float(kButtonX - 14));
    EXPECT_EQ(rect.y + rect.height, float(kButtonY - 18));
    const std::vector<SGl4Pixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tooltip_anchor.png");
    const int left = int(rect.x);
    const int top = int(rect.y);
    EXPECT_GT(At(pixels, left + 8, top + 8).g, 100) << "the tooltip's field";
    EXPECT_EQ(At(pixels, left + int(rect.width) + 4, top + 8).g, 0) << "nothing right of the tooltip";
    // The shortcut line's grey text on the white field.
    int dark = 0;
    for (int y = top + 36; y < top + 52; ++y)
        for (int x = left + 4; x < left + 216; ++x)
            dark += At(pixels, x, y).g < 200;
    EXPECT_GT(dark, 30) << "the shortcut line shows text";
}

TEST_F(Gl4GuiHoverTest, TheHoverStatesFadeTheButtonInAndOut)
{
    // The look's brightness at the button's middle, over the black window.
    auto brightness = [&](const char* screenshot)
    {
        const std::vector<SGl4Pixel> pixels = Draw();
        SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, screenshot);
        const SGl4Pixel pixel = At(pixels, kButtonX, kButtonY);
        return int(pixel.r) + int(pixel.g) + int(pixel.b);
    };
    EXPECT_NEAR(button->GetAlpha(), 0.3f, 0.01f);
    const int rest = brightness("gl4_hover_rest.png");
    EXPECT_GT(rest, 0) << "the faded look shows";

    Xdotool("mousemove --window " + window + " " + std::to_string(kButtonX) + " " +
            std::to_string(kButtonY));
    ASSERT_TRUE(RunFramesUntil([&] { return button->IsHovered(); })) << "the enter state never started";
    context->UpdateBy(0.2f);
    const float middle = button->GetAlpha();
    EXPECT_GT(middle, 0.35f);
    EXPECT_LT(middle, 0.95f);
    const int fadingIn = brightness("gl4_hover_fading_in.png");
    context->UpdateBy(0.5f);
    EXPECT_NEAR(button->GetAlpha(), 1.0f, 0.01f);
    const int full = brightness("gl4_hover_full.png");
    EXPECT_GT(fadingIn, rest) << "the look fades in with the button";
    EXPECT_GT(full, fadingIn);
    EXPECT_GT(full, 2 * rest);

    // A held press dims it as its state says; the release brings it back.
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunFramesUntil([&] { return button->IsPressed(); })) << "the press never came";
    context->UpdateBy(0.3f);
    EXPECT_NEAR(button->GetAlpha(), 0.6f, 0.01f);
    const int pressed = brightness("gl4_hover_pressed.png");
    EXPECT_LT(pressed, full);
    EXPECT_GT(pressed, rest);
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunFramesUntil([&] { return !button->IsPressed(); })) << "the release never came";
    EXPECT_TRUE(IsWidgetStateRunning(FindWidgetStateByTrigger(button, GUI_STATE_MOUSE_CLICK)))
        << "the release clicked";
    context->UpdateBy(0.3f);
    EXPECT_NEAR(button->GetAlpha(), 1.0f, 0.01f);

    Xdotool("mousemove --window " + window + " 5 5");
    ASSERT_TRUE(RunFramesUntil([&] { return !button->IsHovered(); })) << "the leave state never started";
    context->UpdateBy(0.2f);
    EXPECT_LT(button->GetAlpha(), 0.95f);
    context->UpdateBy(0.5f);
    EXPECT_NEAR(button->GetAlpha(), 0.3f, 0.01f);
    EXPECT_NEAR(brightness("gl4_hover_left.png"), rest, 12) << "the look fades out again";
}

TEST_F(Gl4GuiHoverTest, ATextIconFromAFileNothingElseLoadedShowsAtItsTexturesSize)
{
    CLogCapture log;
    auto* label = dynamic_cast<CVlmGuiTextWidget*>(panel->FindChild("icon_label"));
    ASSERT_NE(label, nullptr);
    label->SetText("\x16vocabulary_warning!");
    const std::vector<SGl4Pixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_text_icon.png");
    auto* look = dynamic_cast<CVlmGuiGfxTypeTextWidget*>(label->GetGfxType());
    ASSERT_NE(look, nullptr);
    const SVlmTextLayout& layout = look->GetLayout();
    EXPECT_EQ(layout.bounds.width, 96.0f) << "the icon is as wide as its texture";
    EXPECT_GE(layout.bounds.height, 28.0f);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Could not find texture"));

    // The icon's pixels span the texture's width in the label's row.
    const SVlmGuiRect rect = label->GetGlobalRect();
    const int y = int(rect.y + rect.height / 2);
    int first = -1;
    int last = -1;
    for (int x = 0; x < kGl4TestWindowWidth; ++x)
        if (At(pixels, x, y).r + At(pixels, x, y).g + At(pixels, x, y).b > 60)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    ASSERT_GE(first, 0) << "the icon shows";
    EXPECT_NEAR(last - first + 1, 96, 2);
}

} // namespace
