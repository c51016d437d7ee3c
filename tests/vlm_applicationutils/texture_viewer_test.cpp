// The texture viewer on the null back end with the recording render context: the constants it
// posts, the zoom box and the wheel, Fit and ScrollTo, the texture menu, the gamma choice of a
// texture's format and the console command.
#include "tests/vlm_applicationutils/texture_tools_fixture.h"

#include "vlm_applicationutils/texture_viewer.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"

#include <cmath>
#include <memory>

namespace
{

// These tests drive a texture viewer directly, without a dockable manager: the fixture builds the
// viewer and its content, the tests call setters or hand events to its filter, and the results are
// read from the viewer, the widget tree or the recorded render calls. Constants are posted to the
// render thread, so the queue has to be drained before the recorder is read. The last tests go
// through the console commands instead and depend on which layout and dockable types the GUI
// context was started with. Viewer and content belong to the fixture and must be gone before the
// context is.
int CountMenus(const CVlmGuiWidget* widget)
{
    int count = dynamic_cast<const CVlmGuiContextMenu*>(widget) != nullptr;
    for (const CVlmGuiWidget* child : widget->GetChildren())
        count += CountMenus(child);
    return count;
}

class TextureViewerTest : public CTextureToolsTest
{
protected:
    // The viewer goes first because its content lives in the GUI context, which the base fixture
    // destroys.
    void TearDown() override
    {
        DestroyViewer();
        CTextureToolsTest::TearDown();
    }

    // A viewer with its content made from the shipped file, as the dockable manager makes it.
    CTextureViewer* MakeViewer()
    {
        // Neither pointer is cleaned up here beyond the viewer itself, so a test that makes
        // several viewers calls DestroyViewer between them; otherwise the old content pointer
        // would be overwritten.
        viewer = std::make_unique<CTextureViewer>();
        content = viewer->CreateContent(context);
        if (content)
            viewer->OnContentCreated(content);
        return viewer.get();
    }

    // Safe to call twice, since content is nulled and resetting an empty pointer does nothing; a
    // test may destroy the viewer early and TearDown still runs this. The viewer is told while the
    // content still exists, and outlives it.
    void DestroyViewer()
    {
        if (content)
            viewer->OnContentDestroyed(content);
        if (content)
            CVlmGuiWidget::Destroy(content);
        content = nullptr;
        viewer.reset();
    }

    std::vector<float> PostedConstants()
    {
        // The buffer update runs as a render-thread task, so reading the recorder without this
        // wait could return older numbers.
        FinishRenderTasks();
        return recorder->Floats(viewer->GetConstantsBuffer().Get());
    }

    // Counts the updates by their recorded size: 21 floats of 4 bytes make 84. If the constants
    // grow, this text has to change with them. It does not wait, so callers run FinishRenderTasks
    // first.
    int ConstantPosts() const
    {
        int count = 0;
        for (const std::string& call : recorder->calls)
            count += call == "UpdateConstantBuffer 84";
        return count;
    }

    // Hands the event straight to the viewer's filter, as if it came from the scroll area; the
    // result tells whether the viewer consumed it.
    bool Wheel(int steps, const CVector2f& at)
    {
        CVlmGuiMouseWheelEvent event(at, steps, 0, 0);
        return viewer->Filter(viewer->GetScrollArea(), event, 0);
    }

    bool Mouse(int type, const CVector2f& at)
    {
        // The third argument is the set of buttons held, which is empty once the button is
        // released; a press and a move report it as held.
        CVlmGuiMouseEvent event(type, at, type == VlmGui::EVENT_MOUSE_RELEASE ? 0 : 1, 1, 0, nullptr);
        return viewer->Filter(viewer->GetScrollArea(), event, 0);
    }

    CVlmGuiIcon* Image() const { return content->FindChild<CVlmGuiIcon>("texture"); }

    std::unique_ptr<CTextureViewer> viewer;
    CVlmGuiWidget* content = nullptr;
};

TEST_F(TextureViewerTest, PostsTheChannelMatrixAddendAndFlip)
{
    struct Case
    {
        const char* name;
        bool red, green, blue, alpha, flip;
        // Nonzero entries of the 21 numbers (matrix row-major, then the addend), then flip.
        std::vector<int> ones;
        float flipValue;
    };
    // Entries 0 to 15 are the matrix and 16 to 19 the addend. All channels on gives the identity
    // diagonal 0, 5, 10, 15. Green alone fills 4, 5 and 6, the green row, so green is copied to
    // all three colours and shows as grey, while 19 adds an alpha of one. Two colours keep their
    // own diagonal places, again with the added alpha. With everything off even that addend is
    // zero.
    const Case cases[] = {
        {"fresh", true, true, true, true, false, {0, 5, 10, 15}, 0.0f},
        {"green alone", false, true, false, false, false, {4, 5, 6, 19}, 0.0f},
        {"red and blue", true, false, true, false, false, {0, 10, 19}, 0.0f},
        {"none", false, false, false, false, false, {}, 0.0f},
        {"flip", true, true, true, true, true, {0, 5, 10, 15}, 1.0f},
    };
    for (const Case& c : cases)
    {
        MakeViewer();
        viewer->SetRed(c.red);
        viewer->SetGreen(c.green);
        viewer->SetBlue(c.blue);
        viewer->SetAlpha(c.alpha);
        viewer->SetFlipV(c.flip);
        const std::vector<float> posted = PostedConstants();
        // Stops the test before the fixed indices below could read past a shorter result.
        ASSERT_EQ(posted.size(), 21u) << c.name;
        for (int i = 0; i < 20; ++i)
        {
            const bool one = std::find(c.ones.begin(), c.ones.end(), i) != c.ones.end();
            EXPECT_EQ(posted[i], one ? 1.0f : 0.0f) << c.name << " at " << i;
        }
        EXPECT_EQ(posted[20], c.flipValue) << c.name;
        // Each case needs a viewer with its initial state, and MakeViewer does not free the
        // previous content.
        DestroyViewer();
    }
}

TEST_F(TextureViewerTest, SamplingAndGammaTogglesPostNothing)
{
    MakeViewer();
    // Posts from making the viewer must have arrived before the count is taken, or they would be
    // counted as caused by the toggles.
    FinishRenderTasks();
    const int before = ConstantPosts();
    viewer->SetPointSampling(true);
    viewer->SetToGamma(true);
    FinishRenderTasks();
    EXPECT_EQ(ConstantPosts(), before);
    // The control: a channel change does post, exactly once, which shows that the counter would
    // have noticed a post from the toggles.
    viewer->SetGreen(false);
    FinishRenderTasks();
    EXPECT_EQ(ConstantPosts(), before + 1);
}

TEST_F(TextureViewerTest, SettersTakeOnlyABoolAndNeedAViewer)
{
    MakeViewer();
    const int32_t type = GetDataTypeId<CTextureViewer>();
    // Red starts on, so negating the getter turns it off. The next statement passes an int, which
    // is refused, and red stays as it was.
    EXPECT_TRUE(RunToolStatement("TextureViewer.SetRed(Not(TextureViewer.GetRed))", viewer.get(), type));
    EXPECT_FALSE(viewer->GetRed());
    EXPECT_FALSE(RunToolStatement("TextureViewer.SetRed('(int)1')", viewer.get(), type));
    EXPECT_FALSE(viewer->GetRed());
    // With a null object the statement has no viewer to act on and fails instead of running.
    EXPECT_FALSE(RunToolStatement("TextureViewer.Fit", nullptr, type));
}

TEST_F(TextureViewerTest, WheelStepsTheZoomAndKeepsTheTexelUnderThePointer)
{
    AddTexture("gfx/wheel.dds", 256, 256);
    MakeViewer();
    ASSERT_TRUE(viewer->GetScrollArea());
    viewer->SetTexture(CString("gfx/wheel.dds"));
    struct Case
    {
        float from;
        int steps;
        float to;
    };
    // The step grows with the zoom: one notch adds 0.1 at 1.5 but 0.4 at 4.0. A notch down from
    // 0.05 stops at the lower limit of 0.01 rather than reaching zero or less.
    const Case cases[] = {{1.5f, 1, 1.6f}, {4.0f, 1, 4.4f}, {0.05f, -1, 0.01f}};
    for (const Case& c : cases)
    {
        viewer->SetZoom(c.from);
        EXPECT_TRUE(Wheel(c.steps, {100.0f, 150.0f}));
        EXPECT_NEAR(viewer->GetZoom(), c.to, 1e-5f) << c.from;
    }

    viewer->SetZoom(2.0f);
    // No context update runs in this test, so the image gets its size by hand before positions are
    // mapped through it.
    Image()->Resize(viewer->GetTextureSize(), kGuiAnchorTopLeft, false, false);
    const CVector2f pointer(150.0f, 170.0f);
    // Dividing the position inside the image by the zoom gives texture pixels: 80 pixels into the
    // image at zoom 2 is texel 40. The same texel has to lie under the pointer after the zoom,
    // within half a texel.
    const CVector2f before = Image()->MapFromGlobal(pointer) * (1.0f / viewer->GetZoom());
    EXPECT_TRUE(Wheel(1, pointer));
    const CVector2f after = Image()->MapFromGlobal(pointer) * (1.0f / viewer->GetZoom());
    EXPECT_NEAR(after.x, before.x, 0.5f);
    EXPECT_NEAR(after.y, before.y, 0.5f);
}

TEST_F(TextureViewerTest, WheelDuringADragChangesNothing)
{
    AddTexture("gfx/drag.dds", 256, 256);
    MakeViewer();
    viewer->SetTexture(CString("gfx/drag.dds"));
    EXPECT_TRUE(Mouse(VlmGui::EVENT_MOUSE_PRESS, {100.0f, 150.0f}));
    ASSERT_TRUE(viewer->IsDragging());
    const CVector2f position = Image()->GetPosition();
    // The wheel event is still consumed during the drag, although neither zoom nor position
    // changes.
    EXPECT_TRUE(Wheel(3, {100.0f, 150.0f}));
    EXPECT_EQ(viewer->GetZoom(), 1.0f);
    EXPECT_EQ(Image()->GetPosition(), position);
    EXPECT_TRUE(Mouse(VlmGui::EVENT_MOUSE_RELEASE, {100.0f, 150.0f}));
    EXPECT_FALSE(viewer->IsDragging());
    // This move still reports a held button, so it is the drag ended by the release, not the
    // button state, that makes the filter let it pass.
    EXPECT_FALSE(Mouse(VlmGui::EVENT_MOUSE_MOVE, {120.0f, 150.0f}));
}

TEST_F(TextureViewerTest, WheelWithoutATextureOnlyZooms)
{
    MakeViewer();
    EXPECT_TRUE(Wheel(1, {100.0f, 150.0f}));
    EXPECT_NEAR(viewer->GetZoom(), 1.1f, 1e-5f);
    // Without a texture the size is zero, and a position worked out by dividing by it would be
    // NaN.
    const CVector2f position = Image()->GetPosition();
    EXPECT_FALSE(std::isnan(position.x) || std::isnan(position.y));
}

TEST_F(TextureViewerTest, ZoomBoxReadsPercent)
{
    struct Case
    {
        const char* text;
        float zoom;
    };
    // The text is a percentage, so 250 means 2.5. Zero, negative numbers, words and even "nan" all
    // end at the lower limit of 0.01.
    const Case cases[] = {{"250", 2.5f}, {"0", 0.01f}, {"abc", 0.01f}, {"nan", 0.01f}, {"-40", 0.01f}};
    MakeViewer();
    for (const Case& c : cases)
    {
        viewer->SetZoom(CTextureViewer::ZoomFromPercentText(c.text));
        EXPECT_NEAR(viewer->GetZoom(), c.zoom, 1e-6f) << c.text;
    }
    viewer->SetZoom(CTextureViewer::ZoomFromPercentText("250"));
    EXPECT_EQ(viewer->GetTextureZoom(), "250");
}

TEST_F(TextureViewerTest, FitScalesIntoTheAreaAtTheOrigin)
{
    AddTexture("gfx/wide.dds", 1024, 512);
    MakeViewer();
    CVlmGuiScrollArea* area = viewer->GetScrollArea();
    ASSERT_TRUE(area);
    area->Resize({512.0f, 512.0f}, kGuiAnchorTopLeft, false, false);
    viewer->SetTexture(CString("gfx/wide.dds"));
    // The smaller ratio wins: 512/1024 is 0.5 for the width and 512/512 is 1 for the height, so
    // the zoom is 0.5 and the whole texture is visible.
    viewer->Fit();
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 0.5f);
    EXPECT_EQ(Image()->GetPosition(), CVector2f(0.0f, 0.0f));
}

TEST_F(TextureViewerTest, ScrollToClampsNegativeAndNarrowOffsets)
{
    AddTexture("gfx/big.dds", 2048, 2048);
    MakeViewer();
    viewer->SetTexture(CString("gfx/big.dds"));
    Image()->Resize(viewer->GetTextureSize(), kGuiAnchorTopLeft, false, false);
    CVlmGuiScrollArea* area = viewer->GetScrollArea();
    // A scroll offset moves the image the other way, so 300 to the right puts it at -300. A
    // negative offset stops at zero, and so does an offset of 80 when the content is only 10 wide
    // and has nothing to scroll.
    viewer->ScrollTo(area, {300.0f, 200.0f}, {2048.0f, 2048.0f});
    EXPECT_EQ(Image()->GetPosition(), CVector2f(-300.0f, -200.0f));
    viewer->ScrollTo(area, {-50.0f, 100.0f}, {2048.0f, 2048.0f});
    EXPECT_EQ(Image()->GetPosition().x, 0.0f);
    viewer->ScrollTo(area, {80.0f, 0.0f}, {10.0f, 2048.0f});
    EXPECT_EQ(Image()->GetPosition().x, 0.0f);
}

TEST_F(TextureViewerTest, MenuListsFoldersBeforeFilesInByteOrder)
{
    // Under a folder of their own, apart from the engine's GUI textures.
    for (const char* path :
         {"t/gfx/ui/c.dds", "t/z.dds", "t/gfx/a.dds", "t/gfx/ui/b.dds", "t/B/x.dds", "t/a/y.dds"})
        AddTexture(path, 4, 4);
    MakeViewer();
    // Marks an entry that opens a submenu with "+". It destroys the menu after reading it, so each
    // call needs a newly created one.
    const auto labels = [](CVlmGuiContextMenu* menu)
    {
        std::vector<std::string> out;
        for (const SContextMenuItem& item : menu->GetItems())
            out.push_back(item.label + (item.subMenuCreator ? "+" : ""));
        CVlmGuiWidget::Destroy(menu);
        return out;
    };
    // Byte order puts "B/" before "a/", since capitals have the lower codes, and "z.dds" comes
    // last because files follow folders.
    EXPECT_EQ(labels(viewer->CreateContextMenu("t/")),
              (std::vector<std::string>{"B/+", "a/+", "gfx/+", "z.dds"}));
    EXPECT_EQ(labels(viewer->CreateContextMenu("t/gfx/")), (std::vector<std::string>{"ui/+", "a.dds"}));
    EXPECT_EQ(labels(viewer->CreateContextMenu("t/gfx/ui/")), (std::vector<std::string>{"b.dds", "c.dds"}));
    // The root also lists textures the engine's GUI loaded, so only the presence of the test's
    // folder is checked.
    const std::vector<std::string> top = labels(viewer->CreateContextMenu(""));
    EXPECT_NE(std::find(top.begin(), top.end(), "t/+"), top.end());

    CVlmGuiContextMenu* menu = viewer->CreateContextMenu("t/");
    ASSERT_TRUE(menu);
    // The last entry is the file "z.dds"; running its action selects that texture under its full
    // path.
    menu->GetItems()[menu->GetItems().GetSize() - 1].action();
    EXPECT_EQ(viewer->GetTextureString(), "t/z.dds");
    EXPECT_TRUE(viewer->GetTexture());
    // Entry 2 is "gfx/", which holds one folder and one file.
    CVlmGuiContextMenu* sub = menu->GetItems()[2].subMenuCreator();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetItems().GetSize(), 2);
    // The releaser is stored in the parent menu's entry, so the submenu is given back before the
    // parent is destroyed.
    menu->GetItems()[2].subMenuReleaser(sub);
    CVlmGuiWidget::Destroy(menu);
}

TEST_F(TextureViewerTest, ShowFileListKeepsOneMenu)
{
    AddTexture("gfx/a.dds", 4, 4);
    MakeViewer();
    const auto menus = [this]
    {
        context->Update();
        return CountMenus(context->GetRoot());
    };
    const int before = menus();
    viewer->ShowFileList();
    ASSERT_TRUE(viewer->GetFileList());
    viewer->ShowFileList();
    // The second call must replace or reuse the first list, not add another to the tree.
    // Destroying the viewer then takes the list with it.
    EXPECT_EQ(menus(), before + 1);
    DestroyViewer();
    EXPECT_EQ(menus(), before);
}

TEST_F(TextureViewerTest, TextureFormatChoosesGamma)
{
    AddTexture("gfx/colour.dds", 4, 4, GFX_FORMAT_R8G8B8A8_UNORM_SRGB);
    AddTexture("gfx/plain.dds", 4, 4, GFX_FORMAT_R8G8B8A8_UNORM);
    MakeViewer();
    SGfxGetTextureProperties srgb(CString("gfx/colour.dds"));
    srgb.srgb = true;
    viewer->SetTexture(srgb);
    EXPECT_TRUE(viewer->GetToGamma());
    viewer->SetTexture(CString("gfx/plain.dds"));
    EXPECT_FALSE(viewer->GetToGamma());
    // A path that loads nothing leaves the choice as it was.
    viewer->SetToGamma(true);
    viewer->SetTexture(CString("gfx/missing.dds"));
    EXPECT_TRUE(viewer->GetToGamma());
    // The earlier texture is not kept: a failed load leaves the viewer with none and a size of
    // zero, while the gamma choice survives.
    EXPECT_FALSE(viewer->GetTexture());
    EXPECT_EQ(viewer->GetTextureSize(), CVector2f(0.0f, 0.0f));
}

TEST_F(TextureViewerTest, EffectFollowsSamplingAndGamma)
{
    MakeViewer();
    const CVlmGuiGfxType::SDefaultEffects linear = viewer->GetEffect();
    ASSERT_TRUE(linear.normal.defaultEffect);
    viewer->SetPointSampling(true);
    const CVlmGuiGfxType::SDefaultEffects point = viewer->GetEffect();
    viewer->SetToGamma(true);
    const CVlmGuiGfxType::SDefaultEffects pointGamma = viewer->GetEffect();
    EXPECT_NE(point.normal.defaultEffect, linear.normal.defaultEffect);
    EXPECT_NE(pointGamma.normal.defaultEffect, point.normal.defaultEffect);
    // The disabled look has an effect of its own, so a greyed-out image is told apart even with
    // equal settings.
    EXPECT_NE(point.disabled.defaultEffect, point.normal.defaultEffect);
    EXPECT_EQ(viewer->GetConstantBuffers().entries[0].slot, 2);
}

TEST_F(TextureViewerTest, AnOpenViewerAsksForNoFrameWhileNothingChanges)
{
    AddTexture("gfx/test/idle.dds", 8, 8);
    MakeViewer();
    ASSERT_NE(content, nullptr);
    // The content has to hang in the context's tree for the context's updates to reach it.
    content->SetParent(context->GetDefaultLayer());
    viewer->SetTexture(CString("gfx/test/idle.dds"));
    // The bound effect pair is made anew at each data pass; an equal one is no change.
    for (int i = 0; i < 3; ++i)
    {
        // These passes let the new content settle and use up the redraw requests it causes, so the
        // check below sees only what an idle pass asks for.
        context->Update();
        context->TakeRedrawRequest();
    }
    context->Update();
    EXPECT_FALSE(context->TakeRedrawRequest());
    viewer->SetPointSampling(true);
    context->Update();
    EXPECT_TRUE(context->TakeRedrawRequest()) << "another pair is drawn";
    context->Update();
    EXPECT_FALSE(context->TakeRedrawRequest());
}

TEST_F(TextureViewerTest, CommandsAnswerWithAndWithoutALayout)
{
    struct Case
    {
        const char* command;
        const char* type;
        const char* created;
    };
    const Case cases[] = {{"textureviewer", "TextureViewer", "Created texture viewer gui"},
                          {"texturelist", "TextureList", "Created texture list gui"},
                          {"tools.skins", "SkinEditor", "Created skin editor"}};
    // The context from SetUp has no "default" layout, so the same three commands that succeed
    // after the restart fail here, each naming its dockable type.
    for (const Case& c : cases)
    {
        const SConsoleCommandResult result = Run(c.command);
        EXPECT_FALSE(result.success) << c.command;
        EXPECT_EQ(result.output, std::string("Could not create '") + c.type + "' dockable");
    }
    RestartWithLayout();
    for (const Case& c : cases)
    {
        const SConsoleCommandResult result = Run(c.command);
        EXPECT_TRUE(result.success) << c.command << ": " << result.output;
        EXPECT_EQ(result.output, c.created);
    }
    AddTexture("gfx/x.dds", 8, 4);
    EXPECT_TRUE(Run("textureviewer", {"gfx/x.dds"}).success);
}

TEST_F(TextureViewerTest, CommandsReportAnUnknownType)
{
    // A live manager without the types: a context whose registrations were replaced.
    CVlmGuiDockableManager& manager = context->GetDockableManager();
    ASSERT_TRUE(manager.FindDockableType("TextureViewer"));
    ASSERT_EQ(CVlmGuiDockableManager::GetLiveManager(), &manager);
    // This is a copy, because the list itself is shared by the whole process and is emptied next.
    // The manager reference above belongs to the old context and must not be used after the
    // restart.
    CVlmArray<CVlmGuiDockableManager::SStaticDockable> saved =
        CVlmGuiDockableManager::GetRegisteredDockables();
    CVlmGuiDockableManager::GetRegisteredDockables().Clear();
    RestartWithLayout();
    // Restored before anything can end the test, so later tests find the types again. The running
    // manager was made while the list was empty and still does not know them.
    CVlmGuiDockableManager::GetRegisteredDockables() = saved;
    const SConsoleCommandResult result = Run("textureviewer");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "'TextureViewer' is not a valid dockable");
}

} // namespace
