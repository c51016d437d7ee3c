// Dragging a type from the editor's type tree onto the edited interface: the preview and its
// payload, the window's hit tests during a drag, and the description a drop adds.
#include <gtest/gtest.h>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor_dragdrop.h"
#include "vlm_guieditor/gui_editor_lookups.h"

namespace
{
using Percent2 = CVlmGuiPercentValue<2, float>;

// The types cover what a drop can meet. The 40 by 40 box gives a preview offset of -20, "panel" is
// a plain widget that needs a position, "column" is a layout that places its own children, and
// "holder" carries a block override.
constexpr const char* kFixture =
    "types fixture_types {\n"
    "  type solid_box = widget { size = { 40 40 } }\n"
    "  type slotted = widget { size = { 60 60 } block \"slot\" { } }\n"
    "}\n"
    "widget = {\n"
    "  name = \"top\"\n"
    "  size = { 300 200 }\n"
    "  widget = { name = \"panel\" position = { 10 10 } size = { 200 100 } }\n"
    "  vbox = { name = \"column\" position = { 10 120 } size = { 100 60 } }\n"
    "  slotted = { name = \"holder\" position = { 220 10 } blockoverride \"slot\" { } }\n"
    "}\n";

// Holds a widget made from the fixture file, so that a selected description also has a live
// widget, and a drop target that the tests call directly instead of going through the context's
// event delivery.
class GuiEditorDragDrop : public CGuiEditorFixtureTest
{
protected:
    GuiEditorDragDrop() : CGuiEditorFixtureTest(kFixture) { AddOutlinerFiles(extraFiles); }
    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        // The payload lives in the context's drag data, so it is emptied to make sure that a test
        // only sees a payload from its own drag.
        context->GetDragData().Clear();
        // Reads only the files the factory does not know yet, leaving those already loaded as they
        // are.
        for (const auto& [path, text] : extraFiles)
            if (!Factory().FindGuiAsset(path.c_str()))
                LoadGuiFolder(context, false, "gui", {}, path.c_str());
        editor->Enable();
        // Made without a parent, so no other widget destroys it and TearDown has to.
        top = Factory().CreateWidgetFromFile(kFixtureFile, "top", nullptr);
        ASSERT_NE(top, nullptr);
        target = new CGuiEditorDragDropTarget(editor);
    }
    // The widget and the enabled state go before the base's TearDown, the reverse of the order in
    // which SetUp made them.
    void TearDown() override
    {
        CVlmGuiWidget::Destroy(top);
        editor->Disable();
        CGuiEditorFixtureTest::TearDown();
    }

    // Every event points at the context's own drag data, which is where a source's start leaves
    // the payload; that shared object is the link between source and target.
    CVlmGuiDragDropEvent Event(int32_t type, const CVector2f& position)
    {
        return CVlmGuiDragDropEvent(type, position, 1, 0, &context->GetDragData(), nullptr);
    }
    // A drag from a type row: the source's start fills the payload.
    CVlmPtr<CGuiEditorDragDrop> StartDrag(const CString& type)
    {
        // The source is returned so that the caller can hold it until the drop is done, even in
        // tests that never read it again.
        CVlmPtr<CGuiEditorDragDrop> source(new CGuiEditorDragDrop(editor, type));
        CVlmGuiDragStartEvent start({0.0f, 0.0f}, 1, 0, &context->GetDragData());
        source->OnDragStart(nullptr, start);
        return source;
    }
    // Answers whether the target accepted the drop, which is not the same as whether a description
    // was added.
    bool Drop(const CVector2f& position)
    {
        CVlmGuiDragDropEvent drop = Event(VlmGui::EVENT_DROP, position);
        target->OnDrop(editor->GetWindow(), drop);
        return drop.IsAccepted();
    }
    // Child descriptions are stored among the properties, so this counts plain properties too. It
    // is only useful for comparing before and after, and the name must exist in the fixture.
    int ChildCount(const char* name) { return Named(name)->properties.GetSize(); }
    // A drop appends, so the last child is the newest one; null means that the description has no
    // children at all.
    const SVlmGuiFileDesc* LastChild(const char* name)
    {
        CVlmArray<const SVlmGuiFileDesc*> children;
        CollectChildDescriptions(Factory(), *Named(name), children);
        return children.IsEmpty() ? nullptr : children[children.GetSize() - 1];
    }

    CVlmGuiWidget* top = nullptr;
    CVlmPtr<CGuiEditorDragDropTarget> target;
};
} // namespace

TEST_F(GuiEditorDragDrop, TheWindowTakesHitsOnlyBetweenEnterAndLeaveDropOrCompletion)
{
    CVlmGuiWidget* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsTransparent());
    // Each round enters again and ends another way: 0 by leaving, 1 by the completed event, 2 by a
    // drop. The drop here carries no payload, so the hit tests must be given up even when nothing
    // is added.
    for (int ending = 0; ending < 3; ++ending)
    {
        CVlmGuiDragDropEvent enter = Event(VlmGui::EVENT_DRAG_ENTER, {5.0f, 5.0f});
        target->OnDragEnter(window, enter);
        EXPECT_TRUE(enter.IsAccepted());
        EXPECT_FALSE(window->IsTransparent());
        if (ending == 0)
        {
            CVlmGuiDragDropEvent leave = Event(VlmGui::EVENT_DRAG_LEAVE, {5.0f, 5.0f});
            target->OnDragLeave(window, leave);
        }
        else if (ending == 1)
        {
            CVlmGuiDragDropCompletedEvent cancelled({5.0f, 5.0f}, 0, 0, &context->GetDragData(), nullptr);
            target->OnDropCompleted(window, cancelled);
        }
        else
            Drop({5.0f, 5.0f});
        EXPECT_TRUE(window->IsTransparent()) << "ending " << ending;
    }
}

TEST_F(GuiEditorDragDrop, ADropWithoutPayloadOrSelectionOrKnownTypeAddsNothing)
{
    // With a valid parent selected, the payload and the type are the only reasons left for the
    // next two drops to fail.
    editor->SelectDescription(IdOf(*Named("panel")), false, true, true);
    const int before = ChildCount("panel");
    context->GetDragData().Clear();
    EXPECT_FALSE(Drop({50.0f, 50.0f})) << "no editor payload";
    CVlmPtr<CGuiEditorDragDrop> unknown = StartDrag("no_such_type");
    EXPECT_FALSE(Drop({50.0f, 50.0f})) << "an unknown type";
    EXPECT_EQ(ChildCount("panel"), before);

    // Id 0 clears the selection. The known type then rules out the earlier cause, and only the
    // change list is checked, not whether the drop was accepted.
    editor->SelectDescription(0, false, false, false);
    CVlmPtr<CGuiEditorDragDrop> known = StartDrag("solid_box");
    const int changes = editor->GetChanges().GetSize();
    Drop({50.0f, 50.0f});
    EXPECT_EQ(editor->GetChanges().GetSize(), changes) << "nothing selected";
}

TEST_F(GuiEditorDragDrop, TwoDragsLeaveOnePayloadAndADragAfterARereadWorks)
{
    // A reference into the type record, good only until the re-read below. The source is built
    // while it is still valid, and the later comparison uses a literal instead of this name.
    const CString& recorded = Factory().FindTypeRecord("solid_box")->typeName;
    CVlmPtr<CGuiEditorDragDrop> source(new CGuiEditorDragDrop(editor, recorded));
    // The type record goes with the re-read; the source keeps its own name.
    LoadGuiFolder(context, true, "gui", {}, kFixtureFile);
    for (int drag = 0; drag < 2; ++drag)
    {
        CVlmGuiDragStartEvent start({0.0f, 0.0f}, 1, 0, &context->GetDragData());
        source->OnDragStart(nullptr, start);
        EXPECT_TRUE(start.IsAccepted());
    }
    EXPECT_EQ(context->GetDragData().GetCount(), 1) << "the second drag reuses the payload's slot";
    const SGuiEditorDragDropData* payload = context->GetDragData().Find<SGuiEditorDragDropData>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->type, CString("solid_box"));
    // Half the type's 40 by 40 size, negated: -40 / 2 = -20 on each axis.
    EXPECT_FLOAT_EQ(payload->offset.x, -20.0f) << "the preview is centred under the mouse";
    EXPECT_FLOAT_EQ(payload->offset.y, -20.0f);
    ASSERT_NE(source->GetVisual(), nullptr);
    // The preview hangs under no parent, and the drag state points at it without owning it, so the
    // source alone decides when it goes.
    EXPECT_EQ(source->GetVisual()->GetParent(), nullptr);
    EXPECT_EQ(context->GetDragState().dragWidget, source->GetVisual());
    EXPECT_FALSE(context->GetDragState().ownsDragWidget);
    CVlmGuiWidget* icon = source->GetVisual()->FindChildRecursive(CGuiEditorDragDrop::kIconWidget);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetParent()->GetChildren()[icon->GetParent()->GetChildren().GetSize() - 1], icon);
    CVlmGuiDragDropCompletedEvent completed({0.0f, 0.0f}, 0, 0, &context->GetDragData(), nullptr);
    // Completion has to clear both pointers together; a drag state still naming the preview would
    // point at a destroyed widget.
    source->OnDropCompleted(nullptr, completed);
    EXPECT_EQ(source->GetVisual(), nullptr);
    EXPECT_EQ(context->GetDragState().dragWidget, nullptr);
}

TEST_F(GuiEditorDragDrop, ADropPlacesTheTypeInAPlainWidgetAndLeavesALayoutToPlaceIt)
{
    editor->SelectDescription(IdOf(*Named("panel")), false, true, true);
    ASSERT_NE(editor->GetSelectedWidget(), nullptr);
    CVlmPtr<CGuiEditorDragDrop> source = StartDrag("solid_box");
    // Taken before the drop, so a larger node id shows that the new description got an id of its
    // own afterwards.
    const uint64_t before = GetNextGuiHandle();
    EXPECT_TRUE(Drop({100.0f, 60.0f}));
    const SVlmGuiFileDesc* added = LastChild("panel");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, CString("solid_box"));
    ASSERT_TRUE(added->debugData);
    EXPECT_EQ(added->debugData->file.Get(), nullptr);
    EXPECT_EQ(added->debugData->line, 0);
    EXPECT_GT(added->debugData->nodeId, before);
    const SVlmGuiProperty* position = FindGuiProperty(added->properties, LookupToken("position"));
    ASSERT_NE(position, nullptr);
    const Percent2* value = position->value.Get<Percent2>();
    ASSERT_NE(value, nullptr);
    // The preview's top-left, (80, 40) on the screen, in the panel's space.
    const CVector2f expected = editor->GetSelectedWidget()->MapFromGlobal({80.0f, 40.0f});
    EXPECT_FLOAT_EQ(value->values[0], expected.x);
    EXPECT_FLOAT_EQ(value->values[1], expected.y);
    EXPECT_TRUE(IsDescModified(*added)) << "unsaved, so its row carries the mark";
    // Made from the file again, the panel holds the type's widget at the drop point.
    CVlmGuiWidget* remade = Factory().CreateWidgetFromFile(kFixtureFile, "top", nullptr);
    ASSERT_NE(remade, nullptr);
    CVlmGuiWidget* panel = remade->FindChildRecursive("panel");
    ASSERT_NE(panel, nullptr);
    // The description was changed, not just the live tree, so a widget made afresh from the same
    // file contains the dropped box.
    ASSERT_EQ(panel->GetChildren().GetSize(), 1);
    EXPECT_EQ(panel->GetChildren()[0]->GetSize(), CVector2f(40.0f, 40.0f));
    EXPECT_EQ(panel->GetChildren()[0]->GetPosition(), expected);
    CVlmGuiWidget::Destroy(remade);
    editor->Undo();
    EXPECT_EQ(LastChild("panel"), nullptr) << "one undo removes it";

    // The same drop onto a vbox is accepted too, but must not write a position, since the layout
    // arranges its children.
    editor->SelectDescription(IdOf(*Named("column")), false, true, true);
    EXPECT_TRUE(Drop({40.0f, 150.0f}));
    const SVlmGuiFileDesc* inColumn = LastChild("column");
    ASSERT_NE(inColumn, nullptr);
    EXPECT_EQ(FindGuiProperty(inColumn->properties, LookupToken("position")), nullptr);
}

TEST_F(GuiEditorDragDrop, ADropOntoABlockOverrideGetsNoPosition)
{
    // The override's content goes where its block stands: no drop point applies to it.
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(Factory(), *Named("holder"), children);
    const SVlmGuiFileDesc* slot = nullptr;
    for (const SVlmGuiFileDesc* child : children)
        if (child->name == "blockoverride")
            slot = child;
    ASSERT_NE(slot, nullptr);
    // Built by hand and given to the editor directly, because the parent must be the override
    // itself and not whatever a drop would find selected. The debug data gives it the node id that
    // descriptions are looked up by.
    SVlmGuiFileDesc dropped;
    dropped.name = "solid_box";
    dropped.debugData = SVlmGuiDebugData::Create(0, nullptr);
    editor->AddWidgetDescription(std::move(dropped), IdOf(*slot), {30.0f, 30.0f});
    // Emptied so that the count below covers the override's children alone.
    children.Clear();
    CollectChildDescriptions(Factory(), *slot, children);
    ASSERT_EQ(children.GetSize(), 1);
    EXPECT_EQ(children[0]->name, CString("solid_box"));
    EXPECT_EQ(FindGuiProperty(children[0]->properties, LookupToken("position")), nullptr);
}
