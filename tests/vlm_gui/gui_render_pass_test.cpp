/*
 * Checks what one pass over the widget tree draws, in which order, at which place and under which
 * scissor. Recording widgets add a record for their background ('B') and one for their own Draw
 * ('D') to a list that the fixture holds; Pass empties that list, runs DrawAll and returns the
 * records as texts, and Find looks up a single record of the latest pass. A test therefore builds
 * its tree, runs Pass and only then reads records. The last test goes through Render with a null
 * back end instead and edits the tree between frames.
 */
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_drawer.h"

namespace
{

class GuiRenderPassTest : public CGuiTest
{
protected:
    GuiRenderPassTest()
    {
        // The reference size: the GUI is drawn at scale 1.
        context->SetScreenSize({1920.0f, 1080.0f});
        context->SetDrawer(new CVlmGuiDrawer(nullptr));
    }

    // Without a parent the widget goes into the default layer, so it is part of the drawn tree at
    // once. It is resized before it is moved, and position and size are in the parent's units,
    // before any scale.
    CDrawRecordingWidget* Drawn(const char* name, CVlmGuiWidget* parent, CVector2f position, CVector2f size)
    {
        CDrawRecordingWidget* widget = new CDrawRecordingWidget(context, &journal, name, &draws);
        widget->SetParent(parent ? parent : context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        return widget;
    }

    // The draw calls of one pass as "name:kind".
    std::vector<std::string> Pass()
    {
        // Emptying the list makes pointers from an earlier Find invalid; look records up again
        // after each pass.
        draws.clear();
        context->DrawAll();
        std::vector<std::string> texts;
        for (const SDrawRecord& record : draws)
            texts.push_back(record.Text());
        return texts;
    }

    // Gives the first record that matches, or null when the widget was not drawn that way. The
    // pointer leads into the list and lasts only until the list changes.
    const SDrawRecord* Find(const std::string& name, char kind) const
    {
        for (const SDrawRecord& record : draws)
            if (record.widget == name && record.kind == kind)
                return &record;
        return nullptr;
    }

    std::vector<SDrawRecord> draws;
};

using Texts = std::vector<std::string>;

TEST_F(GuiRenderPassTest, RectanglesAccumulatePositionsAndScalesAsMapToGlobalDoes)
{
    CDrawRecordingWidget* outer = Drawn("outer", nullptr, {10, 20}, {100, 50});
    CDrawRecordingWidget* inner = Drawn("inner", outer, {5, 6}, {10, 10});
    outer->SetScale(2.0f);
    EXPECT_EQ(Pass(), (Texts{"outer:B", "outer:D", "inner:B", "inner:D"}));

    const SDrawRecord* record = Find("inner", 'D');
    ASSERT_NE(record, nullptr);
    const CVector2f global = inner->MapToGlobal({0.0f, 0.0f});
    const float scale = inner->GetAccumulatedScale();
    EXPECT_EQ(record->rect, (SVlmGuiRect{global.x, global.y, 10 * scale, 10 * scale}));
    // The outer scale of 2 applies to the inner offset and size: 10 + 5 * 2 = 20, 20 + 6 * 2 = 32,
    // and 10 * 2 = 20 for each side.
    EXPECT_EQ(record->rect, (SVlmGuiRect{20, 32, 20, 20}));
    // A widget's own scale enlarges its size but does not shift its own position.
    EXPECT_EQ(Find("outer", 'B')->rect, (SVlmGuiRect{10, 20, 200, 100}));
}

TEST_F(GuiRenderPassTest, HiddenWidgetsAndUnlistedPopupsAreSkippedWithTheirChildren)
{
    CDrawRecordingWidget* hidden = Drawn("hidden", nullptr, {}, {10, 10});
    Drawn("under_hidden", hidden, {}, {10, 10});
    hidden->SetVisible(false);
    // Marked as a popup but put into no popup list, so neither the tree walk nor the popup lists
    // draw it.
    Drawn("popup", nullptr, {}, {10, 10})->SetPopup(true);
    Drawn("shown", nullptr, {}, {10, 10});
    EXPECT_EQ(Pass(), (Texts{"shown:B", "shown:D"}));
}

TEST_F(GuiRenderPassTest, ClippingWidgetsSetTheirRectangleWithWholePixelsOutward)
{
    // The left edge 10.7 goes down to 10 and the right edge 30.9 up to 31, which gives width 21;
    // the top 5.2 goes to 5 and the bottom 15.3 to 16, which gives height 11.
    CDrawRecordingWidget* clip = Drawn("clip", nullptr, {10.7f, 5.2f}, {20.2f, 10.1f});
    clip->SetClipsChildren(true);
    Drawn("child", clip, {}, {5, 5});
    Drawn("after", nullptr, {}, {5, 5});
    Pass();
    const SDrawRecord* child = Find("child", 'D');
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->scissorOn);
    EXPECT_EQ(child->scissor.x, 10);
    EXPECT_EQ(child->scissor.y, 5);
    EXPECT_EQ(child->scissor.width, 21);
    EXPECT_EQ(child->scissor.height, 11);
    // The backgrounds come before the clip, the widget's own Draw inside it.
    EXPECT_FALSE(Find("clip", 'B')->scissorOn);
    EXPECT_TRUE(Find("clip", 'D')->scissorOn);
    EXPECT_FALSE(Find("after", 'D')->scissorOn);
    EXPECT_FALSE(context->GetDrawer()->IsScissorActive());
}

TEST_F(GuiRenderPassTest, NestedClippingNarrowsAndRestoresTheScissor)
{
    CDrawRecordingWidget* outer = Drawn("outer", nullptr, {0, 0}, {100, 100});
    outer->SetClipsChildren(true);
    // Inner reaches from (50, 40) to (150, 140), but outer ends at 100, so the scissor inside it
    // is 50 wide and 60 high.
    CDrawRecordingWidget* inner = Drawn("inner", outer, {50, 40}, {100, 100});
    inner->SetClipsChildren(true);
    Drawn("deep", inner, {0, 0}, {10, 10});
    // Drawn after inner's subtree, so it shows that outer's scissor is put back rather than
    // switched off.
    Drawn("sibling", outer, {0, 0}, {10, 10});
    Drawn("outside", nullptr, {0, 0}, {10, 10});
    Pass();
    const struct
    {
        const char* widget;
        bool on;
        SGfxScissorRect scissor;
    } cases[] = {
        {"deep", true, {50, 40, 50, 60}}, {"sibling", true, {0, 0, 100, 100}}, {"outside", false, {}}};
    for (const auto& c : cases)
    {
        const SDrawRecord* record = Find(c.widget, 'D');
        ASSERT_NE(record, nullptr) << c.widget;
        EXPECT_EQ(record->scissorOn, c.on) << c.widget;
        // With the scissor off its rectangle has no meaning, so it is not compared.
        if (!c.on)
            continue;
        EXPECT_EQ(record->scissor.x, c.scissor.x) << c.widget;
        EXPECT_EQ(record->scissor.y, c.scissor.y) << c.widget;
        EXPECT_EQ(record->scissor.width, c.scissor.width) << c.widget;
        EXPECT_EQ(record->scissor.height, c.scissor.height) << c.widget;
    }
}

TEST_F(GuiRenderPassTest, WidgetsOutsideTheScissorAreCulledUnlessAllowedOutside)
{
    CDrawRecordingWidget* clip = Drawn("clip", nullptr, {0, 0}, {100, 100});
    clip->SetClipsChildren(true);
    CDrawRecordingWidget* far = Drawn("far", clip, {200, 0}, {10, 10});
    // Its offset of -200 brings it back to x = 0, inside the clip. It is still not drawn, because
    // culling the parent ends the walk into its children.
    Drawn("far_child", far, {-200, 0}, {10, 10});
    // Sharing just an edge or a corner with the scissor does not count as outside: this one starts
    // where the clip ends, and left_touching ends at x = 0 where it begins.
    Drawn("touching", clip, {100, 100}, {10, 10});
    Drawn("left_touching", clip, {-10, 0}, {10, 10});
    Drawn("allowed", clip, {300, 300}, {10, 10})->SetAllowOutside(true);
    const Texts texts = Pass();
    // Backgrounds come before the culling test; Draw and the children do not.
    EXPECT_EQ(texts, (Texts{"clip:B", "clip:D", "far:B", "touching:B", "touching:D", "left_touching:B",
                            "left_touching:D", "allowed:B", "allowed:D"}));
}

TEST_F(GuiRenderPassTest, PopupsAreDrawnAfterTheirTreeAtTheirParentsPlaceUnclipped)
{
    CDrawRecordingWidget* clip = Drawn("clip", nullptr, {10, 10}, {20, 20});
    clip->SetClipsChildren(true);
    clip->SetScale(2.0f);
    CDrawRecordingWidget* menu = Drawn("menu", clip, {100, 5}, {30, 40});
    menu->SetPopup(true);
    // List 0 is drawn after the whole tree, then the tooltip root, then list 1, hence the order
    // menu, tip, hint in the expected texts.
    context->GetPopupList(0).push_back(menu);
    Drawn("later", nullptr, {0, 0}, {5, 5});
    Drawn("tip", context->GetTooltipRoot(), {0, 0}, {5, 5});
    CDrawRecordingWidget* hint = Drawn("hint", clip, {0, 0}, {5, 5});
    hint->SetPopup(true);
    context->GetPopupList(1).push_back(hint);
    // A listed popup without a parent has no place to be drawn at and is left out. Being outside
    // the tree it is deleted by the test itself, after the lists that point to it are cleared.
    CDrawRecordingWidget* orphan = new CDrawRecordingWidget(context, &journal, "orphan", &draws);
    context->GetPopupList(1).push_back(orphan);

    EXPECT_EQ(Pass(), (Texts{"clip:B", "clip:D", "later:B", "later:D", "menu:B", "menu:D", "tip:B", "tip:D",
                             "hint:B", "hint:D"}));
    const SDrawRecord* record = Find("menu", 'D');
    EXPECT_FALSE(record->scissorOn);
    const CVector2f parent = clip->MapToGlobal({0, 0});
    // Clip stands at (10, 10) with scale 2, so menu lands at (210, 20) and measures 60 by 80. That
    // is outside clip's own rectangle, where an ordinary child would be culled.
    EXPECT_EQ(record->rect, (SVlmGuiRect{parent.x + 100 * 2, parent.y + 5 * 2, 60, 80}));

    context->GetPopupList(0).clear();
    context->GetPopupList(1).clear();
    delete orphan;
}

TEST_F(GuiRenderPassTest, NothingIsDrawnWithDrawingOff)
{
    Drawn("widget", nullptr, {0, 0}, {5, 5});
    g_guiDraw = false;
    g_guiDebug = true;
    const Texts texts = Pass();
    // Both switches are global, so they are put back before anything else runs; the second pass
    // needs drawing on again.
    g_guiDraw = true;
    g_guiDebug = false;
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(Pass(), (Texts{"widget:B", "widget:D"}));
}

// Render runs the pass on the render thread while the main thread waits; the main thread changes
// the tree only between frames.
TEST_F(GuiRenderPassTest, RenderDrawsOnTheRenderThreadBetweenTreeEdits)
{
    CGfxNullMasterContext backEnd;
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_NULL;
    ASSERT_TRUE(CreateGfxSystem(&backEnd, properties));
    CDrawRecordingWidget* clip = Drawn("clip", nullptr, {0, 0}, {50, 50});
    clip->SetClipsChildren(true);
    std::vector<CDrawRecordingWidget*> children;
    for (int frame = 0; frame < 20; ++frame)
    {
        children.push_back(Drawn("child", clip, {float(frame * 5), 0}, {4, 4}));
        if (frame % 3 == 2)
        {
            CVlmGuiWidget::Destroy(children.front());
            // The pointer is dropped from the test's own list as well, since the count below reads
            // each child's position after the deferred deletion.
            children.erase(children.begin());
            context->ProcessDeferredDeletions();
        }
        clip->Move({float(frame), 0});
        draws.clear();
        // The records are written during Render and read only after it has returned, so the list
        // needs no lock here.
        context->Render();
        size_t drawn = 0;
        for (const SDrawRecord& record : draws)
            drawn += record.widget == "child" && record.kind == 'D';
        size_t inside = 0;
        // Positions are relative to clip, so moving clip changes nothing here. The limit includes
        // 50 because a child that only touches the edge is still drawn: the child of frame 10
        // stands at exactly 50.
        for (const CDrawRecordingWidget* child : children)
            inside += child->GetPosition().x <= 50;
        EXPECT_EQ(drawn, inside) << frame;
    }
    // The drawer is let go while the graphics system still exists; shutting down and deleting the
    // system follow in that order.
    context->SetDrawer(nullptr);
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    gfx->Shutdown();
    delete gfx;
}

} // namespace
