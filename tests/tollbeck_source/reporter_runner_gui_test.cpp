// The reporter's runner over a real GUI: the buttons it binds from the dialog file, kept through
// reloads of the file the tick notices, the GUI scale that follows the window, and ticks that feed
// the window's input to the dialog while the render thread draws it.
#include "karvanelib/contextowner.h"
#include "karvanelib/graphics/entity_view_registrations.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/karvane_reload_manager.h"
#include "tests/tollbeck_source/reporter_test_support.h"
#include "tests/vlm_core/temp_folder.h"
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tollbeck/source/reporter_dialog.h"
#include "tollbeck/source/tollbeck_impl.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_graphics/vlm_3d_object.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace
{

// A 480x320 dialog; each button is 80x30 at its x on the line y 280.
std::string DialogFile(int sendX, int cancelX, bool withSend = true)
{
    auto button = [](const char* name, int x)
    {
        return std::string("  button = { name = \"") + name + "\" position = { " + std::to_string(x) +
               " 280 } size = { 80 30 } }\n";
    };
    return "widget = {\n  name = \"tollbeck_window\"\n  size = { 480 320 }\n" +
           (withSend ? button("send_button", sendX) : std::string()) + button("cancel_button", cancelX) +
           "}\n";
}

// A running main loop's runner on an unopened 480x320 window.
struct SReporterRun
{
    SReporterRun(const SVlmApplicationWindowDesc& desc, ContextOwner& owner)
        : window(desc), runner(&list, &window, &owner)
    {
        list.running = true;
    }

    // A swap chain of the window's size, so that ticks draw frames.
    void GiveSwapChain()
    {
        SGfxSwapChainProperties chain;
        chain.width = 480;
        chain.height = 320;
        window.SetSwapChain(CGfxMasterContext::Get()->CreateSwapChain(chain).Get());
    }

    RunnerList list;
    CVlmApplicationWindowSDL window;
    CVlmTollbeckRunner runner;
};

class ReporterRunnerGuiTest : public GuiGfxTest
{
protected:
    void SetUp() override
    {
        UseStandardErrorForMessageBoxes();
        GuiGfxTest::SetUp();
        ResetGuiTestScale();
        CreateReloadManager();
        owner.guiContext = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        desc.width = 480;
        desc.height = 320;
    }
    void TearDown() override
    {
        ReleaseReporterDialog();
        DestroyGuiContext(owner.guiContext);
        InstallReloadManager(nullptr);
        ResetGuiTestScale();
        GuiGfxTest::TearDown();
    }

    void StartRunner(CVlmTollbeckRunner& runner, bool nocancel = false)
    {
        std::vector<std::string> options = {"-crashdir=" + crash.path,
                                            "-uploadurl=http://127.0.0.1:9/upload"};
        if (nocancel)
            options.push_back("-nocancel");
        SetCommandLine(options);
        runner.Start();
    }

    // Writes the dialog file with a modification time that differs from the one before.
    void RewriteDialog(const std::string& text)
    {
        const std::filesystem::path path = user.path + "/gui/tollbeck.gui";
        const auto before = std::filesystem::last_write_time(path);
        user.Write("gui/tollbeck.gui", text);
        std::filesystem::last_write_time(path, before + std::chrono::seconds(10));
    }

    static CVlmGuiPushButton* Button(const char* name)
    {
        return GetReporterDialog()->FindChild<CVlmGuiPushButton>(name);
    }

    // Clicks through the buttons' own callbacks; answers the message boxes shown meanwhile.
    static std::string Click(const char* name)
    {
        testing::internal::CaptureStderr();
        Button(name)->GetClickedCallbacks().Invoke(Button(name));
        return testing::internal::GetCapturedStderr();
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    ContextOwner owner;
    // Empty: its upload is refused at once, and the failure box tells of it.
    CTempFolder crash;
    SVlmApplicationWindowDesc desc;
};

constexpr const char* kFailureBox = "AN_ERROR_OCCURED: TOLLBECK_UPLOAD_FAILED_GENERIC\n";

TEST_F(ReporterRunnerGuiTest, ButtonsAreBoundOnceAndNocancelHidesCancelAlsoAfterAReload)
{
    for (bool nocancel : {false, true})
    {
        SCOPED_TRACE(nocancel ? "nocancel" : "cancel allowed");
        user.Write("gui/tollbeck.gui", DialogFile(300, 390));
        SReporterRun run(desc, owner);
        StartRunner(run.runner, nocancel);
        ASSERT_TRUE(HasReporterDialog());
        EXPECT_EQ(Button("cancel_button")->IsVisible(), !nocancel);

        // The file changes; the check sees it only once the interval has passed.
        const double start = GetReporterGuiClock();
        RewriteDialog(DialogFile(20, 110));
        EXPECT_EQ(CheckReporterGuiFiles(start + kGuiFileCheckInterval * 0.5), 0);
        EXPECT_EQ(Button("send_button")->GetPosition().x, 300.0f);
        EXPECT_EQ(CheckReporterGuiFiles(start + kGuiFileCheckInterval), 1);
        EXPECT_EQ(Button("send_button")->GetPosition().x, 20.0f) << "the dialog was made anew";
        EXPECT_EQ(CheckReporterGuiFiles(start + kGuiFileCheckInterval * 3), 0) << "unchanged since";
        EXPECT_EQ(Button("cancel_button")->IsVisible(), !nocancel);

        // The new send button is bound once; the failed send keeps the program running.
        EXPECT_EQ(Click("send_button"), kFailureBox);
        EXPECT_TRUE(run.list.running);
        EXPECT_EQ(Click("cancel_button"), "");
        EXPECT_EQ(run.list.running, nocancel) << "a hidden cancel button is not bound";
        run.runner.Stop();
        EXPECT_FALSE(HasReporterDialog()) << "released while the GUI context lives";
        EXPECT_EQ(CheckReporterGuiFiles(start + kGuiFileCheckInterval * 10), 0) << "stopped watching";
    }
}

TEST_F(ReporterRunnerGuiTest, ADialogWithoutSendBindsOnlyCancelAndANewFileIsReloadedToo)
{
    user.Write("gui/tollbeck.gui", DialogFile(0, 390, false));
    SReporterRun run(desc, owner);
    StartRunner(run.runner);
    ASSERT_TRUE(HasReporterDialog());
    EXPECT_EQ(Button("send_button"), nullptr);
    // No fonts are loaded here; only the shipped tooltip widget's text lines ask for one.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""),
              log.Count(LOG_CHANNEL_ERROR, "Failed getting font 'default'"));

    // A file that appears beside it counts as changed; the dialog's own file is still the same.
    user.Write("gui/extra.gui", "widget = { name = \"extra\" }\n");
    EXPECT_EQ(CheckReporterGuiFiles(GetReporterGuiClock() + kGuiFileCheckInterval), 1);
    EXPECT_EQ(Click("cancel_button"), "");
    EXPECT_FALSE(run.list.running);
    run.runner.Stop();
}

TEST_F(ReporterRunnerGuiTest, TheGuiScaleFollowsTheWindowFromTheReferenceSize)
{
    user.Write("gui/tollbeck.gui", DialogFile(300, 390));
    SReporterRun run(desc, owner);
    StartRunner(run.runner);
    EXPECT_EQ(GetGuiScale(), 1.0f);
    run.runner.OnWindowResized(240, 160);
    EXPECT_EQ(owner.guiContext->GetScreenSize(), CVector2f(240.0f, 160.0f));
    EXPECT_FLOAT_EQ(GetGuiScale(), 0.5f);
    run.runner.Stop();
}

TEST_F(ReporterRunnerGuiTest, TicksFeedTheWindowsInputToTheDialogWhileTheRenderThreadDrawsIt)
{
    user.Write("gui/tollbeck.gui", DialogFile(300, 390));
    SReporterRun run(desc, owner);
    run.GiveSwapChain();
    StartRunner(run.runner);
    ASSERT_TRUE(HasReporterDialog());

    // One event a frame, as the window runner leaves them; the send button's middle is (340, 295).
    const SVlmInputEvent frames[] = {
        MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 100, 100),
        MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 340, 295),
        MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 340, 295),
        MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 340, 295),
        MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 10, 10),
    };
    testing::internal::CaptureStderr();
    for (const SVlmInputEvent& frame : frames)
    {
        run.window.GetInputEvents().Clear();
        run.window.GetInputEvents().Append(frame);
        mouse.left = frame.mouse.type == MOUSE_EVENT_TYPE_PRESSED;
        mouse.position = CVector2i(frame.mouse.x, frame.mouse.y);
        run.runner.Tick(0.0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kFailureBox) << "one click, one send";
    EXPECT_TRUE(run.list.running);
    run.runner.Stop();
}

TEST_F(ReporterRunnerGuiTest, ARealtimeEntityViewKeepsFramesComingWithoutInputAndOtherwiseTheDialogIdles)
{
    // As the context set-up does: the registry of the views, and their vocabulary.
    owner.entityViewRegistry = g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
    RegisterEntityViewGuiTypes(owner.guiContext->GetFactory());
    for (const bool realtime : {true, false})
    {
        SCOPED_TRACE(realtime ? "realtime" : "not realtime");
        user.Write(
            "gui/tollbeck.gui",
            std::string("widget = {\n  name = \"tollbeck_window\"\n  size = { 480 320 }\n"
                        "  cameracontrolwidget = { name = \"view\" position = { 20 20 } size = { 100 80 }\n"
                        "    gfxtype = entitygfx shaderfile = \"gfx/FX/vlmgui.shader\" realtime = ") +
                (realtime ? "yes" : "no") + " }\n}\n");
        SReporterRun run(desc, owner);
        run.GiveSwapChain();
        StartRunner(run.runner);
        ASSERT_EQ(g_guiUpdatableRegistry->GetUpdatables().GetSize(), 1);
        CVlmGuiWidget* widget = GetReporterDialog()->FindChild<CVlmGuiWidget>("view");
        ASSERT_NE(widget, nullptr);
        const auto* view = dynamic_cast<const CGuiGfxEntityView*>(widget->GetGfxType());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->IsRealtime(), realtime);
        // No input at all: every drawn frame updates the registry once and moves the 3D frame on.
        constexpr int kTicks = 5;
        const int32_t before = g_vlm3DFrameNumber;
        for (int tick = 0; tick < kTicks; ++tick)
        {
            // As the window runner leaves them when nothing happened.
            run.window.GetInputEvents().Clear();
            run.runner.Tick(0.0);
        }
        EXPECT_EQ(g_vlm3DFrameNumber - before, realtime ? kTicks : 1);
        run.runner.Stop();
        // The context deletes the released dialog's widgets, and with them the view, at its next
        // input step.
        CVlmInputList none;
        owner.guiContext->ProcessInput(none);
    }
    DestroyGuiContext(owner.guiContext);
    owner.guiContext = nullptr;
    delete g_guiUpdatableRegistry;
    owner.entityViewRegistry = g_guiUpdatableRegistry = nullptr;
}

} // namespace
