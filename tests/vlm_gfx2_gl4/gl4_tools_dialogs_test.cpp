// The property dialog in a real OpenGL window, opened as the tools open it: a typed "1,5" and Return
// in its float box confirm 1.5 and the dialog's pixels give way to the program's; a search-list row
// opens its popup, and Down and Return pick an entry that the row then shows; a tinted row draws
// its label in its colour; a colour typed into a colour row's hex box is the row's value. A curve
// row's button opens the curve editor in the layout, held down while it is open; a point dragged
// upward there, after the dialog went, rises in the tool's curve.
#include "tests/vlm_gfx2_gl4/gl4_tool_window_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using VlmTools::CVlmProperty;
using VlmTools::CVlmStoredValue;

// The tests name a row by its position in the property array they pass to OpenDialog, then look it
// up through Row. Inserting a row ahead of others therefore shifts the indices used further down
// in the same test.
class Gl4ToolsDialogsTest : public Gl4ToolWindowTest
{
protected:
    // The row widget at the index of the open dialog's list.
    static CVlmGuiWidget* Row(int32_t index)
    {
        // The last dialog in the open list is asked, which is index 0 when one dialog is open. A
        // null dialog, or a modal without a grid box named "list", yields a null row, so
        // OpenDialog can poll this function until the rows exist.
        VlmTools::CDialogDataCtx* dialog = VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1);
        auto* list =
            dialog ? dynamic_cast<CVlmGuiGridBox*>(dialog->GetModal()->FindChildRecursive("list")) : nullptr;
        return list ? CSearchWidget::FindResultItem(list, index) : nullptr;
    }

    // The text of the row's first text widget after its label: the editor's or the button's.
    static CString EditorText(CVlmGuiWidget* row)
    {
        // Child 0 of a row is its label and child 1 its editor. A row with fewer than two children
        // gives no editor and ends as an empty string.
        const CVlmGuiWidget* editor = row->GetChildren().GetSize() > 1 ? row->GetChildren()[1] : nullptr;
        // An editor that is a text widget itself answers directly. Otherwise its direct children
        // are searched, one level deep, which is how the caption inside a button is found.
        if (const auto* box = dynamic_cast<const CVlmGuiTextWidget*>(editor))
            return box->GetText();
        // The empty array stands in for a missing editor so that the loop body never runs; as a
        // temporary in the range expression it lives until the loop ends.
        for (const CVlmGuiWidget* part : editor ? editor->GetChildren() : CVlmArray<CVlmGuiWidget*>())
            if (const auto* label = dynamic_cast<const CVlmGuiTextWidget*>(part))
                return label->GetText();
        return CString();
    }

    // The ok action is the caller's and runs on confirmation; the second action is a fixed one
    // that just returns true. The rows array must not be empty, because the wait below looks for
    // the row at its size minus one.
    void OpenDialog(const CString& title, const CVlmArray<CVlmProperty>& rows,
                    const VlmTools::SDialog::SButtons::Action& ok)
    {
        VlmTools::ShowDialog(context, title, VlmTools::SDialog::SButtons(ok, [] { return true; }),
                             VlmTools::MakePropertiesDialogContents(context, rows));
        // Waiting for the last row stands for all of them: with seven rows the poll ends once
        // index 6 is found.
        ASSERT_TRUE(Feed([&] { return Row(rows.GetSize() - 1) != nullptr; })) << "the rows never showed";
        Frames(2);
    }
};

TEST_F(Gl4ToolsDialogsTest, ATypedCommaDecimalConfirmsWithReturnAndTheDialogGoes)
{
    // The capture starts before anything is opened, so the check at the end covers building,
    // editing and closing the dialog.
    CLogCapture log;
    Frames(1);
    // This picture without a dialog is the reference that the window must return to once the
    // dialog has closed.
    const std::vector<SGl4Pixel> before = Draw();

    // One value of each kind feeds one row. The locals hold the values for the whole test, and the
    // confirm action reads scale through its local rather than through the dialog.
    const auto enabled = CVlmStoredValue<bool>::Create(true);
    const auto scale = CVlmStoredValue<float>::Create(0.25f);
    const auto name = CVlmStoredValue<CUTF8String>::Create(CUTF8String("crate"));
    const auto tint = CVlmStoredValue<CVector4f>::Create(CVector4f(1.0f, 0.5f, 0.0f, 1.0f));
    const auto offset = CVlmStoredValue<CVector2f>::Create(CVector2f(1.5f, -2.0f));
    const auto width = CVlmStoredValue<VlmTools::CPercentVec1f>::Create(VlmTools::CPercentVec1f());
    CVlmArray<CString> kinds;
    kinds.Add("Linear");
    kinds.Add("Catmull-Rom");
    const auto kind = CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>::Create(
        VlmTools::SSearchList::Create("Linear", kinds, {}, VlmTools::CSearch::DENSITY_COMPACT));
    CVlmArray<CVlmProperty> rows;
    rows.Add(CVlmProperty(enabled.Get(), "Enabled", "Whether it is drawn"));
    // Red: the label takes the row's tint.
    rows.Add(CVlmProperty(scale.Get(), "Scale", "How large it is drawn", CVector4f(1.0f, 0.2f, 0.2f, 1.0f)));
    rows.Add(CVlmProperty(name.Get(), "Name", "What the tools call it"));
    rows.Add(CVlmProperty(tint.Get(), "Tint", "The colour it is drawn in"));
    rows.Add(CVlmProperty(offset.Get(), "Offset", "Where it sits"));
    rows.Add(CVlmProperty(width.Get(), "Width", "A size or a share of the parent"));
    rows.Add(CVlmProperty(kind.Get(), "Kind", "How it is interpolated"));
    // Empty means that the confirm action has not run. The action copies the value at that moment,
    // so the later check also proves that the typed text reached the stored value before the
    // action was called.
    std::optional<float> confirmed;
    OpenDialog("Properties", rows,
               [&]
               {
                   confirmed = scale->Get();
                   return true;
               });
    const std::vector<SGl4Pixel> open = Draw();
    SaveGl4Screenshot(open, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tools_property_dialog.png");

    // The editors show their values as the tools keep them.
    const struct
    {
        int32_t row;
        const char* shown;
    } shownCases[] = {{1, "0.25"}, {2, "crate"}, {4, "1.5"}, {5, "0"}, {6, "Linear"}};
    // Rows 0 and 3, the bool and the colour, are not in the table. Row 4 holds the vector (1.5,
    // -2), but EditorText stops at the first text it meets, so only "1.5" is expected.
    for (const auto& shown : shownCases)
        EXPECT_EQ(EditorText(Row(shown.row)), shown.shown) << "row " << shown.row;

    // The tinted label is drawn red.
    const SVlmGuiRect label = Row(1)->GetChildren()[0]->GetGlobalRect();
    int red = 0;
    for (int y = int(label.y); y < int(label.y + label.height); ++y)
        for (int x = int(label.x); x < int(label.x + label.width); ++x)
        {
            const SGl4Pixel& p = At(open, x, y);
            // The comparison adds 1 for a matching pixel. The tint (1.0, 0.2, 0.2) is about (255,
            // 51, 51) in bytes and passes, while white or grey text fails on green and blue. Edge
            // pixels blended with the background may fall out, hence the low threshold below.
            red += p.r > 150 && p.g < 90 && p.b < 90;
        }
    EXPECT_GT(red, 10) << "the Scale label is not drawn in its row's colour";

    auto* box = dynamic_cast<CVlmGuiEditbox*>(Row(1)->GetChildren()[1]);
    ASSERT_NE(box, nullptr);
    // A fatal assertion inside a helper ends only that helper, so the wrapper is needed to stop
    // the test here instead of pressing Return on a box that was never filled.
    ASSERT_NO_FATAL_FAILURE(TypeInto(box, "1,5"));
    // Without a --window argument xdotool sends the key to the window that has the focus.
    Xdotool("key Return");
    ASSERT_TRUE(Feed([&] { return confirmed.has_value(); })) << "Return never confirmed the dialog";
    // Exact comparison is fine here because 1.5 has an exact binary representation.
    EXPECT_EQ(*confirmed, 1.5f);
    ASSERT_TRUE(Feed([] { return VlmTools::GetOpenDialogCount() == 0; }));
    Frames(1);
    const std::vector<SGl4Pixel> after = Draw();
    // Two counts are needed. "same" compares the final picture with the one before the dialog, and
    // "changed" compares it with the one while it was open. Without the second, a dialog that was
    // never drawn would pass as one that had gone.
    size_t same = 0;
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        same += before[i].r == after[i].r && before[i].g == after[i].g && before[i].b == after[i].b;
        changed += open[i].r != after[i].r || open[i].g != after[i].g || open[i].b != after[i].b;
    }
    // The one percent of slack allows small differences elsewhere in the window. Multiplying
    // before dividing keeps the integer result from losing the fraction.
    EXPECT_GT(same, before.size() * 99 / 100) << "the dialog's pixels are still drawn";
    EXPECT_GT(changed, before.size() / 4);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "")) << "every row reads its value cleanly";
}

TEST_F(Gl4ToolsDialogsTest, DownAndReturnInASearchListRowsPopupPickTheNextEntry)
{
    CVlmArray<CString> kinds;
    kinds.Add("Linear");
    kinds.Add("Bezier");
    kinds.Add("Catmull-Rom");
    const auto list = VlmTools::SSearchList::Create("", kinds, {}, VlmTools::CSearch::DENSITY_COMPACT);
    // The stored value wraps the same list object that the test keeps, so a pick made in the popup
    // can be read back from list->selectedText.
    const auto kind = CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>::Create(list);
    CVlmArray<CVlmProperty> rows;
    rows.Add(CVlmProperty(kind.Get(), "Kind", "How it is interpolated"));
    OpenDialog("Kind", rows, [] { return true; });

    CVlmGuiWidget* button = Row(0)->GetChildren()[1];
    ClickOn(button);
    // The list is held by reference so that every poll sees its current contents; the empty check
    // must come before back().
    auto& popups = context->GetPopupList(0);
    ASSERT_TRUE(Feed([&] { return !popups.empty() && popups.back()->IsVisible(); }))
        << "the row opened no popup";
    Frames(1);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tools_search_list_popup.png");
    // Without a filter the entries come by name: Bezier, Catmull-Rom, Linear.
    Xdotool("key --window " + window + " Down");
    // One step down from the first entry tells the two orders apart: by name it lands on
    // Catmull-Rom, while in the order of insertion, Linear, Bezier, Catmull-Rom, it would land on
    // Bezier.
    Xdotool("key --window " + window + " Return");
    ASSERT_TRUE(Feed([&] { return list->selectedText == "Catmull-Rom"; })) << list->selectedText.c_str();
    Frames(2);
    EXPECT_EQ(EditorText(Row(0)), "Catmull-Rom");
    EXPECT_EQ(VlmTools::GetOpenDialogCount(), 1) << "the popup's Return belongs to it, not to the dialog";
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_tools_search_list_picked.png");
}

TEST_F(Gl4ToolsDialogsTest, AColourTypedIntoAColourRowsHexBoxIsTheRowsValueAfterReturn)
{
    const auto tint = CVlmStoredValue<CVector4f>::Create(CVector4f(1.0f, 0.5f, 0.0f, 1.0f));
    const auto shade = CVlmStoredValue<CColor>::Create(CColor{0.2f, 0.2f, 0.2f, 0.5f});
    // Both colour types go through the same steps. The read function turns either into a CVector4f
    // so that the checks below need no cases of their own.
    const struct
    {
        const char* title;
        CVlmPtr<CVlmProperty::CContext> value;
        std::function<CVector4f()> read;
        const char* screenshot;
    } cases[] = {
        {"Tint", tint.Get(), [&] { return tint->Get(); }, "gl4_tools_color_row_typed.png"},
        {"Shade", shade.Get(),
         [&]
         {
             const CColor c = shade->Get();
             return CVector4f(c.r, c.g, c.b, c.a);
         },
         "gl4_tools_ccolor_row_typed.png"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.title);
        CVlmArray<CVlmProperty> rows;
        rows.Add(CVlmProperty(row.value, row.title, "The colour it is drawn in"));
        // The confirm action writes to this variable by reference, so the dialog has to be gone
        // before the iteration ends; the wait at the bottom of the loop sees to that.
        std::optional<CVector4f> confirmed;
        OpenDialog(row.title, rows,
                   [&]
                   {
                       confirmed = row.read();
                       return true;
                   });
        // The old value is kept for its alpha. Tint has 1.0 and Shade 0.5, so the second case
        // would expose an edit that resets alpha to full.
        const CVector4f before = row.read();
        auto* picker = dynamic_cast<CVlmGuiColorPicker*>(Row(0)->GetChildren()[1]);
        ASSERT_NE(picker, nullptr);
        // Six digits carry red, green and blue but no alpha: 00, ff, 00 become 0.0, 1.0, 0.0.
        ASSERT_NO_FATAL_FAILURE(PasteIntoHexBox(picker, "00ff00"));
        Frames(2);
        SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, row.screenshot);
        Xdotool("key --window " + window + " Return");
        Frames(2);
        // The value is read before the dialog is confirmed, so the edit must have reached the
        // stored value by itself and not through the confirm action.
        const CVector4f value = row.read();
        EXPECT_FLOAT_EQ(value.x, 0.0f);
        EXPECT_FLOAT_EQ(value.y, 1.0f);
        EXPECT_FLOAT_EQ(value.z, 0.0f);
        EXPECT_FLOAT_EQ(value.w, before.w) << "the hex box keeps alpha";
        // The picker is asked as well as the value, after two frames in which the binding could
        // have overwritten it.
        EXPECT_FLOAT_EQ(picker->GetColor().y, 1.0f) << "the bound value put the old colour back";
        VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1)->Confirm();
        ASSERT_TRUE(Feed([&] { return confirmed.has_value() && VlmTools::GetOpenDialogCount() == 0; }));
        EXPECT_FLOAT_EQ(confirmed->y, 1.0f);
    }
}

// The tools' "default" layout, where the curve editor opens as a panel.
class Gl4CurveRowTest : public Gl4ToolsDialogsTest
{
protected:
    // The layout holds nothing but the viewport, so a curve editor found in it later was put there
    // by the row's button.
    void ProvideGuiData() override
    {
        Gl4ToolsDialogsTest::ProvideGuiData();
        user.Write("gui/curve_row_test.layout",
                   "layout = { name = \"default\" container = { dockable = { id = Viewport } } }\n");
    }

    // The pixels of the rectangle that are mostly the colour.
    static int CountIn(const std::vector<SGl4Pixel>& pixels, const SVlmGuiRect& rect,
                       const std::function<bool(const SGl4Pixel&)>& test)
    {
        // The rectangle is clamped to the window because a widget may reach past its edge, and a
        // pixel outside has no entry in the picture. A top of -5 starts the count at row 0.
        int count = 0;
        for (int y = std::max(0, int(rect.y)); y < std::min(kGl4TestWindowHeight, int(rect.y + rect.height));
             ++y)
            for (int x = std::max(0, int(rect.x));
                 x < std::min(kGl4TestWindowWidth, int(rect.x + rect.width)); ++x)
                count += test(At(pixels, x, y));
        return count;
    }
    static bool IsOrange(const SGl4Pixel& p) { return p.r > 200 && p.g > 70 && p.g < 140 && p.b < 50; }

    // Waits until the GUI sees the pointer there.
    void MoveTo(CVector2f at)
    {
        // The target is cut to whole pixels once and used both for the command and for the
        // comparison, since the pointer position is compared exactly: 10.7 is sent as 10 and
        // awaited as 10.
        const CVector2i to{int(at.x), int(at.y)};
        Xdotool("mousemove --window " + window + " " + std::to_string(to.x) + " " + std::to_string(to.y));
        Feed([&] { return mouse.position == to; });
    }
};

TEST_F(Gl4CurveRowTest, TheRowsButtonOpensTheEditorWhoseDragReachesTheToolsCurve)
{
    CLogCapture log;
    // The getter and setter below refer to these two locals. They are declared outside the inner
    // block because the editor goes on writing to them after the dialog and its rows are gone.
    CVlmCurve target;
    target.GetPoints().Add({0.3f, 0.3f});
    target.GetPoints().Add({0.8f, 0.6f});
    std::vector<CVlmCurve> written;
    {
        // The array lives only in this block, so once the dialog is open the test itself no longer
        // holds the property.
        CVlmArray<CVlmProperty> rows;
        rows.Add(CVlmProperty(new VlmTools::CVlmValue<CVlmCurve>([&] { return target; },
                                                                 [&](const CVlmCurve& curve)
                                                                 {
                                                                     target = curve;
                                                                     written.push_back(curve);
                                                                 }),
                              "Falloff", "How the light fades"));
        OpenDialog("Light", rows, [] { return true; });
    }
    CVlmGuiWidget* button = Row(0)->GetChildren()[1];
    EXPECT_EQ(EditorText(Row(0)), "Edit curve");
    const std::vector<SGl4Pixel> closed = Draw();
    const auto dark = [](const SGl4Pixel& p) { return p.r < 40 && p.g < 40 && p.b < 50; };
    const SVlmGuiRect face = button->GetGlobalRect();
    // Some of the button may be dark already, its text for instance, so the later check asks for
    // an increase. A face of 100 by 20 pixels must gain more than 1000 dark ones.
    const int darkBefore = CountIn(closed, face, dark);

    ClickOn(button);
    CVlmGuiDockableManager& manager = context->GetDockableManager();
    CVlmCurveEditorDockable* editor = nullptr;
    ASSERT_TRUE(Feed(
        [&]
        {
            // The editor need not exist right after the click, so each poll walks the open
            // dockables again; a missing layout just counts as not found yet.
            if (CVlmDockableManagerGui* layout = manager.GetCurrentLayout())
                for (const CVlmPtr<CDockableInternal>& internal : layout->GetOpenDockables())
                    if (auto* found = dynamic_cast<CVlmCurveEditorDockable*>(internal->GetDockable()))
                        editor = found;
            return editor != nullptr;
        }))
        << "the click opened no curve editor";
    Frames(2);
    const std::vector<SGl4Pixel> open = Draw();
    SaveGl4Screenshot(open, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_row_pressed.png");
    EXPECT_GT(CountIn(open, face, dark), darkBefore + int(face.width * face.height) / 2)
        << "the button is not held down while its editor is open";

    // A second click opens no second editor.
    ClickOn(button);
    // There is no event to wait for when nothing should happen, so a fixed number of frames gives
    // a second editor the chance to appear.
    Frames(3);
    int editors = 0;
    for (const CVlmPtr<CDockableInternal>& internal : manager.GetCurrentLayout()->GetOpenDockables())
        editors += dynamic_cast<CVlmCurveEditorDockable*>(internal->GetDockable()) != nullptr;
    EXPECT_EQ(editors, 1);

    // OK closes the dialog and frees its rows; the editor stays and shows the curve.
    VlmTools::CDialogDataCtx* dialog = VlmTools::GetOpenDialog(0);
    ASSERT_NE(dialog, nullptr);
    auto* buttons = dynamic_cast<CVlmGuiGridBox*>(dialog->GetModal()->FindChildRecursive("buttons"));
    ASSERT_NE(buttons, nullptr);
    // Item 0 of the "buttons" grid is OK. The row's button belongs to the dialog too, so its
    // pointer is not used after this click.
    CVlmGuiWidget* ok = CSearchWidget::FindResultItem(buttons, 0);
    ASSERT_NE(ok, nullptr);
    ClickOn(ok);
    ASSERT_TRUE(Feed([] { return VlmTools::GetOpenDialogCount() == 0; })) << "OK never closed the dialog";
    Frames(2);
    const std::vector<SGl4Pixel> panel = Draw();
    SaveGl4Screenshot(panel, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_row_editor.png");
    ASSERT_NE(editor->GetWorkArea(), nullptr);
    const SVlmGuiRect area = editor->GetWorkArea()->GetGlobalRect();
    EXPECT_GT(CountIn(panel, area, [](const SGl4Pixel& p) { return IsOrange(p); }), 20)
        << "the panel does not draw the curve";

    // Drag the first point upward.
    ASSERT_EQ(editor->GetPoints().GetSize(), 2);
    // The point's position is local to the work area and must be mapped to the window before the
    // pointer can be sent there.
    const CVector2f from =
        editor->GetWorkArea()->MapToGlobal(editor->GetPointPosition(editor->GetPoints()[0]));
    MoveTo(from);
    Xdotool("mousedown 1");
    // The press has to arrive before the pointer moves, or the motion would not count as a drag.
    ASSERT_TRUE(Feed([&] { return mouse.left; })) << "the press never arrived";
    // Four steps of 10 pixels make 40 in all. Window y grows downward, so subtracting moves the
    // point up, and its curve value is expected to grow.
    for (int step = 1; step <= 4; ++step)
        MoveTo({from.x, from.y - 10.0f * step});
    Xdotool("mouseup 1");
    ASSERT_TRUE(Feed([&] { return !written.empty(); })) << "the drag never reached the tool's setter";
    Frames(1);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_curve_row_dragged.png");
    // The setter may run more than once, so the last curve written is the one to judge. The
    // reference stays valid as long as nothing more is appended to written.
    const CVlmCurve& last = written.back();
    ASSERT_EQ(last.GetPoints().GetSize(), 2);
    EXPECT_GT(last.GetPoints()[0].y, 0.3f + 0.1f) << "the point did not rise";
    // The drag is vertical, but the pointer sits on whole pixels, so x may shift slightly.
    EXPECT_NEAR(last.GetPoints()[0].x, 0.3f, 0.02f);
    EXPECT_EQ(target.GetPoints()[0], last.GetPoints()[0]);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "")) << "the row and the editor read cleanly";
}

} // namespace
