// The reporter's GUI drawing: the drawer made when the GUI loads, and the GUI drawn in the frame job.
#include "karvanelib/application_window.h"
#include "karvanelib/contextowner.h"
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tollbeck/source/reporter_dialog.h"
#include "tollbeck/source/tollbeck_impl.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <gtest/gtest.h>

namespace
{

class ReporterGuiDrawTest : public GuiGfxTest
{
protected:
    void SetUp() override
    {
        GuiGfxTest::SetUp();
        owner.guiContext = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        // The size differs from the test window's on purpose: a later 480x320 can then only come
        // from LoadReporterGui taking over the window's size.
        owner.guiContext->SetScreenSize({1920.0f, 1080.0f});
    }
    void TearDown() override
    {
        // Loading registered the GUI reloader of this context.
        StopReporterGui(this);
        DestroyGuiContext(owner.guiContext);
        // The owner is a member and lives on through the base class's teardown, so it must not
        // keep a pointer to the destroyed context.
        owner.guiContext = nullptr;
        GuiGfxTest::TearDown();
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    ContextOwner owner;
};

TEST_F(ReporterGuiDrawTest, LoadingTheGuiMakesTheDrawerAndEachFrameDrawsTheTree)
{
    // At the reference size the GUI scale is 1.
    SVlmApplicationWindowDesc desc;
    desc.width = 480;
    desc.height = 320;
    CVlmApplicationWindowSDL window(desc);
    LoadReporterGui(owner, window);
    EXPECT_EQ(owner.guiContext->GetScreenSize(), CVector2f(480.0f, 320.0f));
    CVlmGuiDrawer* drawer = owner.guiContext->GetDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_NE(drawer->GetDefaultEffect(), nullptr);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "gui"), 0);

    std::vector<SDrawRecord> draws;
    CDrawRecordingWidget* widget = new CDrawRecordingWidget(owner.guiContext, nullptr, "dialog", &draws);
    // Under the default layer the widget is part of the context's tree, so drawing the frame
    // reaches it without the test naming it.
    widget->SetParent(owner.guiContext->GetDefaultLayer());
    widget->Resize({480.0f, 320.0f}, kGuiAnchorTopLeft, false, false);
    // The job runs on the render thread and writes to the local list of draws through the widget.
    // Wait returns once it is done, so the checks below read the list without a race.
    PostRenderContextTask([this](CGfxRenderContext* context) { RenderReporterFrame(context, owner); })
        ->Wait();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].Text(), "dialog:D");
    EXPECT_EQ(draws[1].rect, (SVlmGuiRect{0.0f, 0.0f, 480.0f, 320.0f}));
}

// Edges are rounded outwards and then cut to the screen. In the first case x runs from 28.4 to
// 31.4, giving 28 to 32 and width 4, and y runs from 93.6 to 110.6, giving 93 to 111 and height
// 18. In the second, x from -5 to 15 is cut to 0 to 15, and y from 310 to 340 is cut to 310 to
// 320. An area off the screen, an empty one and one that covers the whole screen give no clip.
TEST(ReporterRedrawClipTest, AnAreaBecomesWholePixelsOnTheScreenAndTheScreenIsNoClip)
{
    const struct
    {
        SVlmGuiRect area;
        bool clipped;
        SGfxScissorRect clip;
    } cases[] = {
        {{28.4f, 93.6f, 3.0f, 17.0f}, true, {28, 93, 4, 18}},
        {{-5.0f, 310.0f, 20.0f, 30.0f}, true, {0, 310, 15, 10}},
        {{500.0f, 10.0f, 5.0f, 5.0f}, false, {}},
        {{10.0f, 10.0f, 0.0f, 5.0f}, false, {}},
        {{0.0f, 0.0f, 480.0f, 320.0f}, false, {}},
        {{-1.0f, -1.0f, 482.0f, 322.0f}, false, {}},
    };
    for (const auto& c : cases)
    {
        SGfxScissorRect clip = {};
        EXPECT_EQ(GetReporterRedrawClip(c.area, 480, 320, clip), c.clipped) << c.area.x;
        // Without a clip only the return value counts, so the rectangle's contents are not
        // compared.
        if (c.clipped)
        {
            EXPECT_TRUE(clip.x == c.clip.x && clip.y == c.clip.y && clip.width == c.clip.width &&
                        clip.height == c.clip.height)
                << c.area.x << ": " << clip.x << " " << clip.y << " " << clip.width << " " << clip.height;
        }
    }
}

} // namespace
