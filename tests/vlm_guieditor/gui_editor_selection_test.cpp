/*
 * Checks what the editor offers about its selection: the queries and actions registered with the
 * data factory, the back and forward history, and the frame lines and anchor points computed for a
 * widget. The first fixture reads a small GUI file and selects the children of its top widget by
 * node id; its tests then ask the editor directly or through the registered functions. The second
 * builds a widget tree in code and passes a widget to static functions of the editor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_templates.h"

namespace
{
// Children 0 to 3 are named widgets; child 4, the textbox, has no name and serves the case of a
// selection without one.
constexpr const char* kFixture = "widget = {\n"
                                 "  name = \"top\"\n"
                                 "  widget = { name = \"a\" }\n"
                                 "  widget = { name = \"b\" }\n"
                                 "  widget = { name = \"c\" }\n"
                                 "  widget = { name = \"d\" }\n"
                                 "  textbox = { }\n"
                                 "}\n";

using SLine = CGuiEditor::SLine;
using History = CGuiEditor::CSelectionHistory;

class GuiEditorSelection : public CGuiEditorFixtureTest
{
protected:
    GuiEditorSelection() : CGuiEditorFixtureTest(kFixture) {}

    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        CollectChildDescriptions(Factory(), Top(), children);
    }

    uint64_t Id(int child) const { return children[child]->debugData->nodeId; }
    const SVlmDataFunctionRecord* Function(int32_t typeId, const char* name) const
    {
        return dataFactory.FindFunction(typeId, name);
    }
    // The query's value on the editor; fails the test when it fails.
    template <typename T>
    T Query(const char* name) const
    {
        CVlmDataValue result;
        EXPECT_TRUE(Function(GetDataTypeId<CGuiEditor>(), name)->constFunction(editor, result, {}));
        const T* value = result.Get<T>();
        // Gives T() when the result holds no T, so false or an empty text may also mean that no
        // such value came back.
        return value ? *value : T();
    }
    void Call(const char* name)
    {
        EXPECT_TRUE(Function(GetDataTypeId<CGuiEditor>(), name)->callback(editor, nullptr, {}));
    }

    CVlmArray<const SVlmGuiFileDesc*> children;
};
} // namespace

TEST_F(GuiEditorSelection, EveryQueryAndActionFailsOnANullReceiverAndLeavesTheResult)
{
    for (int32_t typeId : {GetDataTypeId<CGuiEditor>(), GetDataTypeId<SLine>(), GetDataTypeId<History>()})
    {
        const CVlmDataFactory::SDataType& type = dataFactory.GetTypes()[typeId];
        ASSERT_FALSE(type.name.empty());
        int tested = 0;
        for (auto* entry = type.functions.Begin(); entry != type.functions.End();
             entry = type.functions.Next(entry))
        {
            const SVlmDataFunctionRecord& function = entry->GetValue();
            CVlmDataValue result;
            // A marker: a function that fails must leave the result as it found it, so 7 has to be
            // there afterwards.
            result.Set(7);
            // These two succeed without a receiver and may write the result, so they are left out
            // of the marker check.
            const bool self = function.name == "Self" || function.name == "AccessSelf";
            bool called = false;
            // The first pointer found set, in this order, decides the call. The callback form
            // takes no result, so for it the marker check holds by itself.
            if (function.constFunction)
                called = function.constFunction(nullptr, result, {});
            else if (function.function)
                called = function.function(nullptr, result, {});
            else if (function.callback)
                called = function.callback(nullptr, nullptr, {});
            EXPECT_EQ(called, self) << type.name << "." << function.name;
            if (!self)
            {
                EXPECT_EQ(*result.Get<int>(), 7) << type.name << "." << function.name;
            }
            ++tested;
        }
        // More than two must have been tried, so an empty table, or one with only Self and
        // AccessSelf, does not pass.
        EXPECT_GT(tested, 2) << type.name;
    }
}

TEST_F(GuiEditorSelection, TheSelectedDescriptionsNameAndTypeAreEmptyWithoutOne)
{
    EXPECT_FALSE(Query<bool>("IsDescSelected"));
    EXPECT_EQ(Query<CString>("GetSelectedName"), CString());
    EXPECT_EQ(Query<CString>("GetSelectedType"), CString());

    editor->SelectDescription(Id(1), false, true, false);
    EXPECT_TRUE(Query<bool>("IsDescSelected"));
    EXPECT_EQ(Query<CString>("GetSelectedName"), CString("b"));
    EXPECT_EQ(Query<CString>("GetSelectedType"), CString("widget"));
    editor->SetEnableEdit(false);
    EXPECT_FALSE(Query<bool>("IsDescSelected")) << "editing off";
    editor->SetEnableEdit(true);

    editor->SelectDescription(Id(4), false, true, false);
    EXPECT_EQ(Query<CString>("GetSelectedName"), CString()) << "no name record";
    // This member is the description's keyword, such as widget or textbox, and not its name
    // property. The description stays selected, yet the query answers false.
    const_cast<SVlmGuiFileDesc*>(children[4])->name.clear();
    EXPECT_FALSE(Query<bool>("IsDescSelected")) << "an empty keyword";
}

TEST_F(GuiEditorSelection, HistoryStepsStopAtTheEndsAndANewSelectionCutsTheRest)
{
    for (int child : {0, 1, 2})
        editor->SelectDescription(Id(child), false, true, false);
    editor->SelectDescription(Id(2), false, true, false); // the same one again: pushed once
    History& history = editor->GetSelectionHistory();
    ASSERT_EQ(history.ids.GetSize(), 3);
    EXPECT_EQ(history.index, 2);
    EXPECT_FALSE(history.HasNext());
    EXPECT_TRUE(history.HasPrevious());

    Call("SelectPrevious");
    Call("SelectPrevious");
    EXPECT_EQ(editor->GetSelectedDescriptionId(), Id(0));
    // Two steps back from index 2 have reached 0, the first entry, so a third changes nothing.
    Call("SelectPrevious");
    EXPECT_EQ(history.index, 0);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), Id(0));

    // Selecting at index 0 of children { 0, 1, 2 } cuts 1 and 2 and appends 3, which leaves { 0, 3
    // } with index 1. SelectNext then has nowhere to go.
    editor->SelectDescription(Id(3), false, true, false);
    EXPECT_EQ(history.ids.GetSize(), 2);
    EXPECT_EQ(history.ids[0], Id(0));
    EXPECT_EQ(history.ids[1], Id(3));
    EXPECT_EQ(history.index, 1);
    Call("SelectNext");
    EXPECT_EQ(editor->GetSelectedDescriptionId(), Id(3));
}

TEST_F(GuiEditorSelection, UndoableIsFalseOnlyBeforeTheFirstDoneChange)
{
    EXPECT_FALSE(Query<bool>("IsUndoable"));
    EXPECT_FALSE(Query<bool>("IsRedoable"));
    SVlmGuiFileDesc& a = const_cast<SVlmGuiFileDesc&>(*children[0]);
    editor->SetProperty<float>(a, 0.5f, LookupToken("alpha"), true);
    EXPECT_TRUE(Query<bool>("IsUndoable"));
    editor->Undo();
    EXPECT_FALSE(Query<bool>("IsUndoable"));
    EXPECT_TRUE(Query<bool>("IsRedoable"));
}

TEST_F(GuiEditorSelection, TheMessageBoxTakesOnlyText)
{
    const SVlmDataFunctionRecord* box = dataFactory.FindGlobalFunction("VlmGuiEditorMessageBox");
    ASSERT_NE(box, nullptr);
    CVlmDataValueArray values;
    values.Add(CVlmDataValue());
    values[0].Set(3);
    EXPECT_FALSE(box->callback(nullptr, nullptr, {&values, 0}));
    values[0].Set(CString("hello"));
    EXPECT_TRUE(box->callback(nullptr, nullptr, {&values, 0}));
}

namespace
{
// A parent with three children, the middle one selected and holding a child, the last hidden.
class GuiEditorSelectionLines : public CGuiTest
{
protected:
    GuiEditorSelectionLines()
    {
        // Reference and screen size are equal, so widget units are pixels and the expected numbers
        // can be added up by hand: middle starts at 10 + 30, 10 + 5 and, being 20 by 30, ends at
        // 60, 45.
        SetGuiReferenceScreenSize({480.0f, 320.0f});
        context->SetScreenSize({480.0f, 320.0f});
        parent = Make("parent", nullptr, {100.0f, 80.0f}, {10.0f, 10.0f});
        left = Make("left", parent, {20.0f, 20.0f}, {0.0f, 0.0f});
        middle = Make("middle", parent, {20.0f, 30.0f}, {30.0f, 5.0f});
        hidden = Make("hidden", parent, {20.0f, 20.0f}, {60.0f, 0.0f});
        hidden->SetVisible(false);
        inner = Make("inner", middle, {6.0f, 4.0f}, {2.0f, 3.0f});
    }

    // left, top, right, bottom of the four lines of one rectangle; checks their shape.
    static std::vector<float> Rectangle(const CVlmArray<SLine>& lines, int first)
    {
        // Four lines make a rectangle, in the order top, bottom, left, right. The left one joins
        // the starts of the first two and the right one their ends, so two corners describe the
        // whole.
        const SLine& top = lines[first];
        const SLine& bottom = lines[first + 1];
        EXPECT_EQ(lines[first + 2].From, top.From);
        EXPECT_EQ(lines[first + 2].To, bottom.From);
        EXPECT_EQ(lines[first + 3].From, top.To);
        EXPECT_EQ(lines[first + 3].To, bottom.To);
        return {top.From.x, top.From.y, bottom.To.x, bottom.To.y};
    }

    CVlmGuiWidget* parent;
    CVlmGuiWidget* left;
    CVlmGuiWidget* middle;
    CVlmGuiWidget* hidden;
    CVlmGuiWidget* inner;
};
} // namespace

TEST_F(GuiEditorSelectionLines, TheHierarchyGivesTheTablesRectanglesInOrder)
{
    CVlmArray<SLine> lines;
    CGuiEditor::RebuildSelectionLines(middle, lines, true);
    // Widgets above the parent get a rectangle each, so they are counted here and not assumed.
    // With one of them there are 4 * (5 + 1) = 24 lines.
    int ancestors = 0;
    for (const CVlmGuiWidget* above = parent->GetParent(); above; above = above->GetParent())
        ++ancestors;
    ASSERT_EQ(lines.GetSize(), 4 * (5 + ancestors));

    struct SExpected
    {
        std::vector<float> rectangle;
        CVector4f color;
    };
    const std::vector<SExpected> expected = {
        {{43, 19, 47, 21}, {0.7f, 0, 0, 1}}, // the child, 1 pixel in
        {{8, 8, 112, 92}, {0, 0, 0.7f, 1}},  // the parent, 2 out
        {{9, 9, 111, 91}, {0, 1, 0, 1}},     // the parent again, 1 out
        {{10, 10, 30, 30}, {0, 0.5f, 1, 1}}, // the visible sibling
        {{40, 15, 60, 45}, {0, 1, 1, 1}},    // the selection
    };
    // The ancestors' rectangles come between the parent's two, so with one ancestor the indices
    // are 0, 1, 3, 4 and 5. The hidden sibling has none.
    const int order[] = {0, 1, 2 + ancestors, 3 + ancestors, 4 + ancestors};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Rectangle(lines, 4 * order[i]), expected[i].rectangle) << "rectangle " << i;
        for (int line = 0; line < 4; ++line)
            EXPECT_EQ(lines[4 * order[i] + line].Color, expected[i].color) << "rectangle " << i;
    }
    for (int i = 0; i < ancestors; ++i)
        EXPECT_EQ(lines[4 * (2 + i)].Color, CVector4f(0.75f, 0.75f, 0.75f, 1)) << "ancestor " << i;
    EXPECT_EQ(lines[4 * order[4]].Position, CVector2f(40, 15));
    EXPECT_EQ(lines[4 * order[4]].Size, CVector2f(20, 30));
    for (int i = 1; i < lines.GetSize(); ++i)
        EXPECT_EQ(lines[i].id, lines[i - 1].id + 1);
    EXPECT_EQ(lines[4].id - lines[0].id, 4u);
}

TEST_F(GuiEditorSelectionLines, WithoutTheHierarchyOnlyTheSelectionIsFramed)
{
    CVlmArray<SLine> lines;
    CGuiEditor::RebuildSelectionLines(middle, lines, false);
    ASSERT_EQ(lines.GetSize(), 4);
    EXPECT_EQ(Rectangle(lines, 0), (std::vector<float>{40, 15, 60, 45}));
}

TEST_F(GuiEditorSelectionLines, AnchorPointsTakeTheFirstFlagOfEachAxis)
{
    // The widget spans 40, 15 to 60, 45. With no flag, or with 1 and 16, the point lies 1 pixel
    // inside the top left corner; 4 and 64 give the middle, (40 + 60) / 2 = 50 and (15 + 45) / 2 =
    // 30. In 1 | 2 | 64 the 1 wins over the 2, so x is 41 and not 60. 128 alone gives the corner
    // itself.
    const struct
    {
        uint32_t flags;
        CVector2f point;
    } cases[] = {{0, {41, 16}},      {1 | 16, {41, 16}},     {2 | 32, {60, 45}},
                 {4 | 64, {50, 30}}, {1 | 2 | 64, {41, 30}}, {128, {40, 15}}};
    for (const auto& entry : cases)
    {
        CVector2f point;
        CGuiEditor::GetAnchorPoint(middle, entry.flags, point);
        EXPECT_EQ(point, entry.point) << entry.flags;
    }
}
