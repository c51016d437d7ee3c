// The curve editor on the shipped curve_editor.gui: its point model with undo, resampling, the
// Configure confirmation and the data functions; then its mouse tools fed synthetic events.
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using CEditor = CVlmCurveEditorDockable;
using SCurvePoint = CEditor::SCurvePoint;

// The tests drive a real editor on its own content, without a dockable layout, so the fixture owns
// both. They name points by id, because list positions shift on deletion and undo while an id
// stays with its point.
class ToolsCurveEditorTest : public CToolsGuiTest
{
protected:
    void SetUp() override
    {
        CToolsGuiTest::SetUp();
        editor = new CEditor;
        content = editor->CreateContent(context);
        ASSERT_NE(content, nullptr);
        // The content is created first and then handed to the editor; the work area that the
        // helpers use must be there after this call.
        editor->OnContentCreated(content);
        ASSERT_NE(editor->GetWorkArea(), nullptr);
        // Set last, so that reports during the setup are not counted.
        editor->SetChangeCallback([this](const CVlmCurve&) { ++changes; });
    }
    void TearDown() override
    {
        // The editor goes before the content whose work area it points into.
        delete editor;
        CVlmGuiWidget::Destroy(content);
        CToolsGuiTest::TearDown();
    }

    void SetCurve(std::initializer_list<CVector2f> points, int type = CURVE_TYPE_LINEAR)
    {
        CVlmCurve curve;
        for (const CVector2f& point : points)
            curve.GetPoints().Add(point);
        curve.SetInterpolationType(type);
        editor->SetCurve(curve);
        Step();
    }

    // Follows the order of the editor's own list, which is that of editing and not of x: a point
    // brought back by undo comes last.
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const SCurvePoint& point : editor->GetPoints())
            ids.push_back(point.id);
        return ids;
    }

    CVlmGuiWidget* WidgetOf(uint32_t id) const
    {
        for (CVlmGuiWidget* child : editor->GetWorkArea()->GetChildren())
            if (const auto* data = child->GetExtensionData().Find<SCurvePoint::SUserData>())
                if (data->id == id)
                    return child;
        return nullptr;
    }

    // Where a point's centre lies on the screen.
    CVector2i ScreenOf(uint32_t id) const
    {
        // Rounds to the nearest whole pixel, since truncating could turn 49.99 into 49 and make a
        // drag of 4 pixels look like 3. An id that is no longer in the list gives -1, -1.
        for (const SCurvePoint& point : editor->GetPoints())
            if (point.id == id)
            {
                const CVector2f at = editor->GetWorkArea()->MapToGlobal(editor->GetPointPosition(point));
                return {int(std::lround(at.x)), int(std::lround(at.y))};
            }
        return {-1, -1};
    }

    void Mouse(int32_t type, int32_t button, CVector2i at)
    {
        // The mouse state is set together with the event, so that code asking for the position and
        // code handling the event agree. Step then runs before the caller checks anything.
        mouse.position = at;
        mouse.left = button == MOUSE_BUTTON_LEFT && type != MOUSE_EVENT_TYPE_RELEASED;
        Feed({MouseInput(type, button, at.x, at.y)});
        Step();
    }
    void Drag(CVector2i from, CVector2i to)
    {
        // A single move goes all the way, so a drag threshold is measured against the whole
        // distance.
        Mouse(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, from);
        Mouse(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, to);
        Mouse(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, to);
    }

    // A place of the work area far from every point of the tests.
    CVector2i EmptySpot() const
    {
        const CVector2f at = editor->GetWorkArea()->MapToGlobal({20.0f, 20.0f});
        return {int(at.x), int(at.y)};
    }

    std::vector<uint32_t> Selected() const
    {
        // Kept in the selection's own order, which the tests compare too: a point toggled on later
        // comes last.
        const CVlmArray<uint32_t>& current = editor->GetSelection().GetCurrent();
        return std::vector<uint32_t>(current.begin(), current.end());
    }

    CEditor* editor = nullptr;
    CVlmGuiWidget* content = nullptr;
    int changes = 0;
};

TEST_F(ToolsCurveEditorTest, DeletingEveryPointKeepsTwoAndRecordsTheRemovedOne)
{
    SetCurve({{0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.9f}});
    const std::vector<uint32_t> before = Ids();
    CVlmArray<uint32_t> all;
    for (uint32_t id : before)
        all.Add(id);
    editor->GetSelection().SelectOnly(all);
    editor->DeleteSelected();
    // All three are selected, but a curve keeps at least two points: removing the first leaves
    // two, so the others stay. The undo frame records just what was removed.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{before[1], before[2]}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), 1);
    editor->GetUndoStack().Undo();
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{before[1], before[2], before[0]}))
        << "only the removed one returns";
}

TEST_F(ToolsCurveEditorTest, UndoingAnAdditionRemovesItAndRedoRestoresTheSameId)
{
    SetCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    editor->AddPoint({0.5f, 2.0f}, true);
    editor->Update(true);
    ASSERT_EQ(editor->GetPoints().GetSize(), 3);
    // A copy, since undo takes the point out of the list it was read from.
    const SCurvePoint added = editor->GetPoints()[2];
    EXPECT_EQ(added.y, 1.0f) << "clamped";
    changes = 0;
    editor->GetUndoStack().Undo();
    EXPECT_EQ(editor->GetPoints().GetSize(), 2);
    editor->GetUndoStack().Redo();
    ASSERT_EQ(editor->GetPoints().GetSize(), 3);
    // The id has to come back with the point, as undo frames find their points by id.
    EXPECT_EQ(editor->GetPoints()[2].id, added.id);
    EXPECT_GT(changes, 0) << "undo and redo report the curve";
}

TEST_F(ToolsCurveEditorTest, DeleteWithNothingSelectedRecordsNothingButReports)
{
    SetCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    changes = 0;
    editor->DeleteSelected();
    EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(ToolsCurveEditorTest, SetCurveGivesNewIdsAndKeepsTheHistory)
{
    SetCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    editor->AddPoint({0.5f, 0.5f}, true);
    const std::vector<uint32_t> old = Ids();
    SetCurve({{0.0f, 0.2f}, {0.5f, 0.2f}, {1.0f, 0.2f}});
    const std::vector<uint32_t> fresh = Ids();
    EXPECT_GT(fresh[0], old[2]) << "ids are never reused";
    // The frame names the id of the added point, which went with the replaced curve, so undo runs
    // and changes nothing.
    editor->GetUndoStack().Undo();
    EXPECT_EQ(Ids(), fresh) << "the recorded addition finds no point to remove";
}

TEST_F(ToolsCurveEditorTest, TheCurveIsSortedStablyAndResampled)
{
    // Given as x 0.5, 0.1, 0.5. Sorting moves 0.1 to the front and leaves the two at 0.5 as
    // entered, 0.2 before 0.8.
    SetCurve({{0.5f, 0.2f}, {0.1f, 0.0f}, {0.5f, 0.8f}});
    const CVlmArray<CVlmCurve::Point>& points = editor->GetCurve().GetPoints();
    ASSERT_EQ(points.GetSize(), 3);
    EXPECT_EQ(points[0].x, 0.1f);
    EXPECT_EQ(points[1].y, 0.2f) << "equal x keep their editing order";
    EXPECT_EQ(points[2].y, 0.8f);

    const CVlmArray<CVector2f>& samples = editor->GetGfxType()->GetSamples();
    // Sample i lies at x = i / 200, so the last one is 199 / 200 = 0.995 and 1.0 itself is not
    // sampled. Heights are flipped for drawing, y = 1 - value.
    ASSERT_EQ(samples.GetSize(), 200);
    EXPECT_EQ(samples[0].x, 0.0f);
    EXPECT_NEAR(samples[199].x, 0.995f, 1e-4f);
    EXPECT_NEAR(samples[0].y, 1.0f, 1e-6f) << "value 0 at the bottom";

    editor->ApplyConfiguration(CURVE_TYPE_BEZIER, false, false);
    for (const CVector2f& sample : editor->GetGfxType()->GetSamples())
        ASSERT_EQ(sample.y, 1.0f) << "a Bezier curve samples as 0";

    editor->ApplyConfiguration(CURVE_TYPE_LINEAR, false, false);
    // Copied while the type is linear, because a later curve could overwrite the array. A single
    // point is too few to resample, so the old samples must remain.
    const CVlmArray<CVector2f> kept = editor->GetGfxType()->GetSamples();
    CVlmCurve single;
    single.GetPoints().Add({0.3f, 0.3f});
    editor->SetCurve(single);
    EXPECT_EQ(editor->GetGfxType()->GetSamples().GetSize(), 200);
    EXPECT_EQ(editor->GetGfxType()->GetSamples()[10].y, kept[10].y) << "one point keeps the old drawing";
}

TEST_F(ToolsCurveEditorTest, ConfigureConfirmationsAlwaysRecordAndNameTheType)
{
    SetCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    struct Case
    {
        const char* name;
        bool clamp;
        int type;
    };
    // Spline and Catmull-Rom are two names for the same type; the other two map one to one.
    const Case cases[] = {{"Linear", false, CURVE_TYPE_LINEAR},
                          {"Bezier", true, CURVE_TYPE_BEZIER},
                          {"Spline", false, CURVE_TYPE_CATMULL_ROM},
                          {"Catmull-Rom", true, CURVE_TYPE_CATMULL_ROM}};
    int frames = 0;
    for (const Case& c : cases)
    {
        CVlmPtr<VlmTools::SSearchList> list =
            new VlmTools::SSearchList(c.name, {}, {}, VlmTools::CSearch::DENSITY_COMPACT);
        auto listValue = VlmTools::CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>::Create(list);
        auto clamp = VlmTools::CVlmStoredValue<bool>::Create(c.clamp);
        EXPECT_TRUE(editor->OnConfigureConfirmed(clamp, listValue));
        EXPECT_EQ(editor->GetCurve().GetInterpolationType(), c.type) << c.name;
        EXPECT_EQ(editor->GetCurve().IsYLimited(), c.clamp) << c.name;
        EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), ++frames) << "unchanged still records: " << c.name;
    }
    // Takes back the fourth case and lands on the third: the type is Catmull-Rom in both, and the
    // limit returns from on to off.
    editor->GetUndoStack().Undo();
    EXPECT_EQ(editor->GetCurve().GetInterpolationType(), CURVE_TYPE_CATMULL_ROM);
    EXPECT_FALSE(editor->GetCurve().IsYLimited());
}

TEST_F(ToolsCurveEditorTest, TheDataFunctionsReachTheEditorAndItsPoints)
{
    SetCurve({{0.25f, 0.75f}, {1.0f, 1.0f}});
    const CVector2f size = editor->GetWorkArea()->GetSize();
    CVlmDataValue value;
    ASSERT_TRUE(RunOn("CurvePoint.Position", const_cast<SCurvePoint*>(&editor->GetPoints()[0]), &value));
    // Widths map directly and heights are flipped: 0.75 is drawn at 1 - 0.75 = 0.25 of the height
    // from the top.
    EXPECT_EQ(*value.Get<CVector2f>(), CVector2f(0.25f * size.x, 0.25f * size.y));
    ASSERT_TRUE(RunOn("CurveEditor.IsUndoable", editor, &value));
    EXPECT_FALSE(*value.Get<bool>());
    editor->AddPoint({0.5f, 0.5f}, true);
    ASSERT_TRUE(RunOn("CurveEditor.IsUndoable", editor, &value));
    EXPECT_TRUE(*value.Get<bool>());
    EXPECT_TRUE(RunOn("CurveEditor.Undo", editor));
    EXPECT_EQ(editor->GetPoints().GetSize(), 2);
    ASSERT_TRUE(RunOn("CurveEditor.IsRedoable", editor, &value));
    EXPECT_TRUE(*value.Get<bool>());
    EXPECT_TRUE(RunOn("CurveEditor.Redo", editor));
    EXPECT_EQ(editor->GetPoints().GetSize(), 3);
    EXPECT_FALSE(RunOn<CEditor>("CurveEditor.Undo", nullptr)) << "no object, no action";
}

// Uses the plain fixture, because the editor here must come from the dockable manager rather than
// from SetUp.
TEST_F(CToolsGuiTest, OpenCurveEditorOpensTheRegisteredTypeWithTheCurve)
{
    CVlmCurve curve;
    curve.GetPoints().Add({0.0f, 1.0f});
    curve.GetPoints().Add({1.0f, 0.0f});
    EXPECT_EQ(OpenCurveEditor(curve, {}, {}), nullptr) << "no layout, no dockable";

    // A context whose manager finds a layout to open the editor in.
    WriteGui("gui/tools.layout",
             "layout = { name = \"default\" container = { dockable = { id = Viewport } } }\n");
    // The file is written before this, as the new context is to find the layout in it. The global
    // must then follow to the new context, since the old one is destroyed.
    DestroyGuiContext(context);
    context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    context->SetScreenSize({640.0f, 480.0f});
    LoadFolder();
    ToolsGuiContext = context;
    std::vector<float> reported;
    bool closed = false;
    CEditor* opened = OpenCurveEditor(
        curve, [&](const CVlmCurve& edited) { reported.push_back(edited.GetPoints()[0].y); },
        [&] { closed = true; });
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetPoints().GetSize(), 2);
    EXPECT_EQ(opened->GetCurve().GetPoints()[0], CVector2f(0.0f, 1.0f));
    EXPECT_TRUE(reported.empty()) << "setting the curve reports nothing";
    opened->ApplyConfiguration(CURVE_TYPE_CATMULL_ROM, true, true);
    // One edit, one report: the vector holds a single 1.0, the height of the first point.
    EXPECT_EQ(reported, std::vector<float>{1.0f});
    context->GetDockableManager().GetCurrentLayout()->ClearLayout();
    EXPECT_TRUE(closed) << "closing the editor tells its opener";
}

// ---- The mouse tools

TEST_F(ToolsCurveEditorTest, DraggingAPointRecordsOneFrameThatUndoesEveryDraggedPoint)
{
    SetCurve({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
    const std::vector<uint32_t> ids = Ids();
    CVlmArray<uint32_t> two;
    two.Add(ids[0]);
    two.Add(ids[1]);
    editor->GetSelection().SelectOnly(two);
    editor->GetSelection().Commit(true);
    const CVector2i from = ScreenOf(ids[1]);
    const CVector2i startOther = ScreenOf(ids[0]);
    changes = 0;
    Drag(from, {from.x, from.y + 4});
    EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), 1);
    EXPECT_EQ(ScreenOf(ids[1]).y, from.y + 4) << "4 pixels from a point drag it";
    EXPECT_EQ(ScreenOf(ids[0]).y, startOther.y + 4) << "with the whole selection";
    EXPECT_EQ(ScreenOf(ids[2]).y, from.y);
    EXPECT_EQ(changes, 1) << "one report for the whole drag";

    // Emptied first, so that the selection checked below has to come from the undo.
    editor->GetSelection().SelectOnly({});
    editor->GetUndoStack().Undo();
    EXPECT_EQ(ScreenOf(ids[1]), from);
    EXPECT_EQ(ScreenOf(ids[0]), startOther);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{ids[0], ids[1]}))
        << "undo selects exactly the dragged points";
}

TEST_F(ToolsCurveEditorTest, ABandNeedsMoreThanFourPixels)
{
    SetCurve({{0.2f, 0.5f}, {0.8f, 0.5f}});
    CVlmGuiWidget* band = editor->GetWorkArea()->FindChildRecursive("selection");
    ASSERT_NE(band, nullptr);
    const CVector2i empty = EmptySpot();
    struct Case
    {
        int distance;
        bool band;
    };
    for (const Case& c : {Case{4, false}, Case{5, true}})
    {
        Mouse(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, empty);
        Mouse(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, {empty.x + c.distance, empty.y});
        // Pressing on empty space starts a drag at once, even at 4 pixels; the distance decides
        // just whether it has turned into a band.
        ASSERT_TRUE(editor->GetMoveFilter()->GetDrag());
        // Relies on the band modes standing at the end of the enum, from MODE_BAND_ADD on.
        EXPECT_EQ(editor->GetMoveFilter()->GetDrag()->mode >= CMoveFilter::MODE_BAND_ADD, c.band)
            << c.distance;
        EXPECT_EQ(band->IsVisible(), c.band) << c.distance;
        Mouse(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, {empty.x + c.distance, empty.y});
        EXPECT_FALSE(band->IsVisible());
    }
}

TEST_F(ToolsCurveEditorTest, BandsSelectAddAndToggle)
{
    SetCurve({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
    const std::vector<uint32_t> ids = Ids();
    // Gives the corners of a band that runs from left of the first point to right of the last, 20
    // pixels above and below. With a margin of 10 around a single point it is 20 by 40 pixels.
    auto around = [&](uint32_t first, uint32_t last, int margin)
    {
        const CVector2i a = ScreenOf(first);
        const CVector2i b = ScreenOf(last);
        return std::pair<CVector2i, CVector2i>{{a.x - margin, a.y - 20}, {b.x + margin, b.y + 20}};
    };
    auto [from, to] = around(ids[0], ids[0], 10);
    Drag(from, to);
    EXPECT_EQ(Selected(), std::vector<uint32_t>{ids[0]}) << "a plain band replaces";

    keyboard.shift = true;
    std::tie(from, to) = around(ids[2], ids[2], 10);
    Drag(from, to);
    keyboard.shift = false;
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{ids[0], ids[2]})) << "a Shift band adds";

    // Points 0 and 2 are selected when the button goes down. The band over 0 and 1 turns 0 off and
    // 1 on, which leaves 2 and 1.
    keyboard.ctrl = true;
    std::tie(from, to) = around(ids[0], ids[1], 10);
    Mouse(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, from);
    Mouse(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, to);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{ids[2], ids[1]})) << "a Ctrl band toggles both";
    // Shrinks the band to point 0. The toggle is worked out from the selection at the press and
    // not from the last move, so 1 falls back to unselected while 0 stays off.
    Mouse(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, {ScreenOf(ids[0]).x + 10, to.y});
    EXPECT_EQ(Selected(), std::vector<uint32_t>{ids[2]})
        << "the middle point left the band: unselected again";
    Mouse(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, {ScreenOf(ids[0]).x + 10, to.y});
    keyboard.ctrl = false;

    const CVector2i empty = EmptySpot();
    Mouse(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, empty);
    Mouse(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, empty);
    EXPECT_TRUE(Selected().empty()) << "a click on empty space clears: " << Selected().size() << " "
                                    << (editor->GetMoveFilter()->GetDrag() ? "dragging" : "idle");
}

TEST_F(ToolsCurveEditorTest, ClicksOnPointsSelectAndCtrlToggles)
{
    SetCurve({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
    const std::vector<uint32_t> ids = Ids();
    auto click = [&](uint32_t id)
    {
        Mouse(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, ScreenOf(id));
        Mouse(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, ScreenOf(id));
    };
    click(ids[0]);
    EXPECT_EQ(Selected(), std::vector<uint32_t>{ids[0]});
    keyboard.ctrl = true;
    click(ids[1]);
    click(ids[2]);
    // By index, the selection has gone from {0} over {0, 1} to {0, 1, 2}, and this click leaves
    // {1, 2}.
    click(ids[0]);
    keyboard.ctrl = false;
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{ids[1], ids[2]})) << "Ctrl deselects a selected point";
    const CVector2i unselected = ScreenOf(ids[0]);
    // Point 1 is already selected, so pressing it without Ctrl keeps the selection and the drag
    // takes 2 along.
    Drag(ScreenOf(ids[1]), {ScreenOf(ids[1]).x, ScreenOf(ids[1]).y - 10});
    EXPECT_EQ(ScreenOf(ids[0]), unselected) << "the deselected point stays";
    EXPECT_EQ(ScreenOf(ids[2]).y, unselected.y - 10);
}

TEST_F(ToolsCurveEditorTest, RightAndMiddlePressesOnlyFocus)
{
    SetCurve({{0.2f, 0.5f}, {0.8f, 0.5f}});
    const CVector2i empty = EmptySpot();
    for (int32_t button : {MOUSE_BUTTON_RIGHT, MOUSE_BUTTON_MIDDLE})
    {
        // Focus is cleared in each round, or the second button could pass on the focus that the
        // first one set.
        context->SetFocus(nullptr, 0, VlmGui::FOCUS_MOUSE);
        CVlmGuiMouseEvent press(VlmGui::EVENT_MOUSE_PRESS, CVector2f(float(empty.x), float(empty.y)), 0,
                                button == MOUSE_BUTTON_RIGHT ? VlmGui::MOUSE_RIGHT : VlmGui::MOUSE_MIDDLE, 0,
                                editor->GetWorkArea());
        EXPECT_FALSE(editor->GetMoveFilter()->Filter(editor->GetWorkArea(), press, 0)) << button;
        EXPECT_EQ(context->GetFocusWidget(), editor->GetWorkArea()) << button;
        EXPECT_FALSE(editor->GetMoveFilter()->GetDrag()) << button;
    }
}

TEST_F(ToolsCurveEditorTest, DoubleClicksAddClampedPoints)
{
    SetCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    CVlmGuiWidget* area = editor->GetWorkArea();
    const CVector2f size = area->GetSize();
    struct Case
    {
        CVector2f local;
        CVector2f point;
    };
    // Pixels become x / width and 1 - y / height, then clamped to 0..1. The second case lies left
    // of and below the area and becomes 0, 0; the third lies right of and above it and becomes 1,
    // 1.
    const Case cases[] = {{{size.x / 4, size.y / 2}, {0.25f, 0.5f}},
                          {{-30.0f, size.y + 40.0f}, {0.0f, 0.0f}},
                          {{size.x + 5.0f, -8.0f}, {1.0f, 1.0f}}};
    for (const Case& c : cases)
    {
        // Sent straight to the editor's filter, since the last two places lie outside the area,
        // where real mouse input might not reach it.
        CVlmGuiMouseEvent click(VlmGui::EVENT_MOUSE_DOUBLE_CLICK, area->MapToGlobal(c.local),
                                VlmGui::MOUSE_LEFT, VlmGui::MOUSE_LEFT, 0, area);
        EXPECT_TRUE(editor->Filter(area, click, 0));
        const SCurvePoint& added = editor->GetPoints()[editor->GetPoints().GetSize() - 1];
        EXPECT_NEAR(added.x, c.point.x, 1e-5f);
        EXPECT_NEAR(added.y, c.point.y, 1e-5f);
    }
    EXPECT_EQ(editor->GetUndoStack().GetFrameCount(), 3);
}

} // namespace
