// Keyboard shortcuts in a real OpenGL window, typed by xdotool as a player would type them: the
// combination clicks the button bound to it, and a key typed into a focused edit box only types.
#include "tests/vlm_gfx2_gl4/gl4_gui_window_support.h"

#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_input/sdl_events.h"

#include <chrono>
#include <functional>
#include <string>

namespace
{

// "save" on ctrl+S clicks the button; "step" on a bare S would steal the key from a text field.
constexpr const char* kShortcuts = "shortcutbindings = {\n"
                                   "\tsave = \"ctrl+S\"\n"
                                   "\tstep = \"S\"\n"
                                   "}\n";

// Collects the records SDL's events become and counts the key presses among them.
class CInputCollector : public CInputEventHandler
{
public:
    void OnInputEvent(const SVlmInputEvent& event) override
    {
        inputs.Append(event);
        keys += event.kind == INPUT_EVENT_KEY && event.key.released == 0;
    }

    CVlmInputList inputs;
    int keys = 0;
};

class Gl4GuiShortcutTest : public Gl4GuiWindowTest
{
protected:
    void SetUp() override
    {
        Gl4GuiWindowTest::SetUp();
        context->SetScreenSize({float(kGl4TestWindowWidth), float(kGl4TestWindowHeight)});
        user.Write("tools.shortcuts", kShortcuts);
        CVlmGuiShortcutManager& shortcuts = context->GetShortcutManager();
        shortcuts.LoadShortcutFile("tools.shortcuts", shortcuts.GetDefinitionFiles());
        shortcuts.RegisterShortcuts(shortcuts.GetDefinitionFiles(), true, true);
        shortcuts.RebuildKeyMap();
        shortcuts.AddShortcutCallback("step",
                                      [this](uint32_t, const CString&, int32_t, uint32_t)
                                      {
                                          ++steps;
                                          return true;
                                      });

        button = new CVlmGuiPushButton(context);
        Place(button, {40, 40}, {100, 40});
        button->GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { ++clicks; });
        ASSERT_NE(shortcuts.AddWidgetShortcut(button, "save"), 0u);
        box = new CVlmGuiEditbox(context);
        Place(box, {40, 120}, {200, 40});

        // The context asks the program's event source whether text input runs.
        CreateSdlEventSource();
        events.Flush();
        // Without a window manager the keys go to the window holding the input focus.
        Xdotool("mousemove --window " + window + " 10 10");
        Xdotool("windowfocus --sync " + window);
    }

    void Place(CVlmGuiWidget* widget, CVector2f position, CVector2f size)
    {
        widget->SetParent(context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        widget->SetTransparent(false);
    }

    // Feeds SDL's events through the event pump to the GUI until the condition holds or two seconds
    // passed, then a last round so that nothing the keys brought is left unhandled.
    bool FeedUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        bool held = false;
        while (!held && std::chrono::steady_clock::now() < deadline)
        {
            SDL_WaitEventTimeout(nullptr, 20);
            CInputCollector collector;
            events.PumpEvents(&collector, nullptr, nullptr, nullptr);
            context->Update();
            context->ProcessInput(collector.inputs);
            keyPresses += collector.keys;
            held = condition();
        }
        SDL_WaitEventTimeout(nullptr, 50);
        CInputCollector rest;
        events.PumpEvents(&rest, nullptr, nullptr, nullptr);
        context->ProcessInput(rest.inputs);
        keyPresses += rest.keys;
        return held;
    }

    CSdlEvents events;
    CVlmGuiPushButton* button = nullptr;
    CVlmGuiEditbox* box = nullptr;
    int clicks = 0;
    int steps = 0;
    int keyPresses = 0;
};

TEST_F(Gl4GuiShortcutTest, CtrlSClicksTheBoundButtonOnce)
{
    Xdotool("key ctrl+s");
    ASSERT_TRUE(FeedUntil([&] { return clicks > 0; })) << "the combination never clicked the button";
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(box->GetRawText(), "");
}

TEST_F(Gl4GuiShortcutTest, STypedInAFocusedEditBoxOnlyTypes)
{
    Xdotool("mousemove --window " + window + " 60 140 click 1");
    ASSERT_TRUE(FeedUntil([&] { return context->GetFocusWidget() == box; }))
        << "the click never focused the box";
    // The scripted keyboard only records the box's request for text input; the real one asks SDL,
    // and while text input runs a bare key is left to the text.
    SDL_StartTextInput();
    Xdotool("key s");
    ASSERT_TRUE(FeedUntil([&] { return box->GetRawText() == "s"; }))
        << "the box holds \"" << box->GetRawText().c_str() << "\"";
    EXPECT_GE(keyPresses, 1) << "the key itself reached the GUI";
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(clicks, 0);
}

} // namespace
