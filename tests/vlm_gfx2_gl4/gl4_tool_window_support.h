// The fixture of the developer tools in a real OpenGL window: the shipped fonts, a GUI context with
// the engine's GUI files made the tools' context, SDL's events fed to it, and xdotool's mouse.
#pragma once

#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "vlm_core/console_command.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

#include <chrono>
#include <string>

class Gl4ToolWindowTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        SetDataFactory(&dataFactory);
        Gl4GuiWindowTest::SetUp();
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        // Listed afresh: an earlier test's listing of the fonts folder may be the cached one.
        LoadFonts(fonts, true);
        // The tools draw text, so the context and its drawer are made again with the fonts.
        DestroyGuiContext(context);
        context = new CVlmGuiContext(fonts, &mouse, &keyboard);
        drawer = new CVlmGuiDrawer(fonts);
        context->SetDrawer(drawer);
        ASSERT_TRUE(drawer->CreateDefaultEffects());
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        BeforeGuiLoad();
        LoadGuiFolder(context, true, "gui", {});
        ToolsGuiContext = context;
        CreateSdlEventSource();
        events.Flush();
        Xdotool("mousemove --window " + window + " 1 1");
        Xdotool("windowfocus --sync " + window);
    }

    void TearDown() override
    {
        ToolsGuiContext = nullptr;
        DestroyGuiContext(context);
        context = nullptr;
        DestroyFontContext(fonts);
        AfterGuiGone();
        Gl4GuiWindowTest::TearDown();
        SetDataFactory(nullptr);
    }

    // What a fixture sets up before the GUI files are read, and takes down after the context went.
    virtual void BeforeGuiLoad() {}
    virtual void AfterGuiGone() {}

    void ProvideGuiData() override
    {
        MountVfsDirectory(SourcePath("/data/game"));
        // The shipped fonts, copied beside the game's data by the build.
        MountVfsDirectory(BuildPath("/game"));
    }

    static SConsoleCommandResult Run(const char* command, const ConsoleArguments& arguments = {})
    {
        const SConsoleCommand* found = CConsoleCommandRegistry::GetInstance().Find(command);
        EXPECT_NE(found, nullptr) << command;
        return found ? found->callback(arguments) : SConsoleCommandResult();
    }

    bool Feed(const std::function<bool()>& condition) { return FeedUntil(events, condition); }

    // Lets the GUI run for a while with nothing to wait for: timers fire, a layout settles.
    void Frames(int count)
    {
        const auto end = std::chrono::steady_clock::now() + count * kFrameRun;
        Feed([&] { return std::chrono::steady_clock::now() >= end; });
    }

    // The middle of the widget in window pixels.
    static std::string Middle(const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        return std::to_string(int(rect.x + rect.width / 2)) + " " +
               std::to_string(int(rect.y + rect.height / 2));
    }

    // SDL drops a click on a window the pointer has not entered yet, so the click waits until the
    // GUI saw the pointer arrive; and SDL makes a double click of two clicks close together, so a
    // click comes no sooner than that after the one before.
    void ClickOn(const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        const CVector2i middle{int(rect.x + rect.width / 2), int(rect.y + rect.height / 2)};
        Xdotool("mousemove --window " + window + " " + Middle(widget));
        Feed([&] { return mouse.position == middle; });
        Feed([&] { return std::chrono::steady_clock::now() >= lastClick + kDoubleClickTime; });
        Xdotool("click 1");
        lastClick = std::chrono::steady_clock::now();
    }

    // Clicks the box, replaces its text by typing as a person would and waits until it shows it.
    void TypeInto(CVlmGuiEditbox* box, const CString& text)
    {
        ClickOn(box);
        ASSERT_TRUE(Feed([&] { return context->GetFocusWidget() == box; }))
            << "the click never focused the box";
        SDL_StartTextInput();
        Xdotool("key ctrl+a BackSpace");
        Xdotool("type --delay 30 " + std::string(text.c_str()));
        ASSERT_TRUE(Feed([&] { return box->GetRawText() == text; })) << box->GetRawText().c_str();
    }

    // Opens the picker's colour window from its swatch and pastes the code into its hex box, as a
    // person would: a code typed key by key is rewritten by the picker after each key it reads. The
    // box keeps the focus; Return is the caller's.
    void PasteIntoHexBox(CVlmGuiColorPicker* picker, const CString& code)
    {
        ClickOn(picker->FindChildRecursive("colorpicker_button"));
        ASSERT_TRUE(Feed([&] { return picker->GetWindow() && picker->GetWindow()->IsVisible(); }))
            << "the swatch opened no colour window";
        auto* hex =
            dynamic_cast<CVlmGuiEditbox*>(picker->GetWindow()->FindChildRecursive("editbox_color_hex"));
        ASSERT_NE(hex, nullptr);
        SDL_SetClipboardText(code.c_str());
        ClickOn(hex);
        ASSERT_TRUE(Feed([&] { return context->GetFocusWidget() == hex; }))
            << "the click never focused the box";
        Xdotool("key --window " + window + " ctrl+a ctrl+v");
        ASSERT_TRUE(Feed([&] { return hex->GetRawText() == code; })) << hex->GetRawText().c_str();
    }

    // How long one of Frames' frames runs, and SDL's double-click time with some room.
    static constexpr std::chrono::milliseconds kFrameRun{100};
    static constexpr std::chrono::milliseconds kDoubleClickTime{600};

    CVlmDataFactory dataFactory;
    FontContextFONT* fonts = nullptr;
    CSdlEvents events;
    std::chrono::steady_clock::time_point lastClick;
};
