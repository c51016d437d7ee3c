// The fixture of the developer tools in a real OpenGL window: the shipped fonts, a GUI context with
// the engine's GUI files made the tools' context, SDL's events fed to it, and xdotool's mouse.
#pragma once

#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "vlm_core/console_command.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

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
        LoadFonts(fonts, false);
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
        Xdotool("mousemove --sync --window " + window + " 1 1");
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

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Feed([] { return false; });
    }

    // The middle of the widget in window pixels.
    static std::string Middle(const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        return std::to_string(int(rect.x + rect.width / 2)) + " " +
               std::to_string(int(rect.y + rect.height / 2));
    }

    void ClickOn(const CVlmGuiWidget* widget)
    {
        Xdotool("mousemove --sync --window " + window + " " + Middle(widget));
        Feed([&] { return false; });
        Xdotool("click 1");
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

    CVlmDataFactory dataFactory;
    FontContextFONT* fonts = nullptr;
    CSdlEvents events;
};
