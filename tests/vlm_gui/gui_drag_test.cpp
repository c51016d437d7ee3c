// Drag and drop driven by scripted input: drag-and-drop proxies answer for the widgets, the scripted
// mouse records the cursors, and widgets are destroyed in the middle of drags.
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_text_widget_support.h"

namespace
{

using namespace VlmGui;

// Answers each drag operation as told; records the drops it saw and how the drags it started ended.
class CTestDragProxy : public CVlmGuiDragDropProxy
{
public:
    void OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event) override
    {
        // The proxy's answer is set before the payload, and a refused start leaves the drag data
        // without the int. A started drag carries 42, which OnDrop reads back on the target's
        // side.
        event.SetAccepted(acceptStart);
        if (acceptStart)
            event.dragData->Set<int>(42);
    }
    void OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.SetAccepted(acceptEnter); }
    void OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent&) override {}
    void OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override
    {
        // Find gives null when the drag data holds no int, recorded as -1, so a lost payload shows
        // up as a value other than 42 instead of crashing the test.
        const int* value = event.dragData->Find<int>();
        droppedValues.push_back(value ? *value : -1);
        // The answer is given before the hook runs, so a hook that destroys widgets leaves nothing
        // to be done here afterwards.
        event.SetAccepted(acceptDrop);
        if (onDrop)
            onDrop(event);
    }
    void OnDropCompleted(CVlmGuiWidget*, CVlmGuiDragDropCompletedEvent& event) override
    {
        // Records the outcome as the source is told it: true after an accepted drop, false when
        // the drop was refused or the drag was cut short.
        completions.push_back(event.dropped);
    }

    bool acceptStart = true;
    bool acceptEnter = true;
    bool acceptDrop = true;
    // Optional and run in the middle of the drop event, which lets a test change the widget tree
    // while the context is still dispatching it.
    std::function<void(CVlmGuiDragDropEvent&)> onDrop;
    std::vector<int> droppedValues;
    std::vector<bool> completions;
};

// Filter for the journal, whose entries read "name:number". In this order the types are the
// numbers 30 to 35 of the expectations, so "target:33" is a drag move heard by the target.
const std::initializer_list<int> kDragTypes = {EVENT_DRAG_START, EVENT_DRAG_ENTER, EVENT_DRAG_LEAVE,
                                               EVENT_DRAG_MOVE,  EVENT_DROP,       EVENT_DROP_COMPLETED};

// A source at (0, 0), a drop target at (200, 0) with two children, and empty space below them.
class GuiDrag : public CGuiTest
{
protected:
    GuiDrag()
    {
        SetGuiReferenceScreenSize({800.0f, 600.0f});
        context->SetScreenSize({800.0f, 600.0f});
        clock = UseManualClock();
        source = Solid("source", nullptr, {0, 0});
        sourceProxy = new CTestDragProxy;
        source->AddDragDropProxy(sourceProxy.Get());
        target = Solid("target", nullptr, {200, 0}, {200, 100});
        // The property and the proxy go on the parent alone. The two children have neither, so the
        // events of a drag over a child are expected under the name "target".
        target->SetProperty(GuiProperty("droptarget", true));
        targetProxy = new CTestDragProxy;
        target->AddDragDropProxy(targetProxy.Get());
        // The children cover the target completely: x from 200 to 300 on the left and 300 to 400
        // on the right. A move to x 250 is thus over the left one and to x 350 over the right one.
        Solid("left", target, {0, 0}, {100, 100});
        Solid("right", target, {100, 0}, {100, 100});
    }

    CRecordingWidget* Solid(const char* name, CVlmGuiWidget* parent, CVector2f position,
                            CVector2f size = {100.0f, 100.0f})
    {
        CRecordingWidget* widget = Make(name, parent, size, position);
        widget->SetTransparent(false);
        return widget;
    }

    // Each step is a later frame of the clock.
    void Press(int x, int y)
    {
        clock->now += 0.1;
        // The polled button state changes before the event is fed, so code that asks the mouse
        // while handling the press already finds the button down. Release keeps the same order.
        mouse.left = true;
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, x, y)});
    }
    void MoveTo(int x, int y)
    {
        clock->now += 0.1;
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y)});
    }
    void Release(int x, int y)
    {
        clock->now += 0.1;
        mouse.left = false;
        Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, x, y)});
    }

    // Taking also removes the entries, so each call returns what was heard since the previous one.
    std::vector<std::string> DragEvents() { return journal.Take(kDragTypes); }

    CManualClock* clock = nullptr;
    CRecordingWidget* source = nullptr;
    CRecordingWidget* target = nullptr;
    // The fixture holds the proxies itself, because the destruction test gives the same proxy to a
    // rebuilt widget after the first one is gone.
    CVlmPtr<CTestDragProxy> sourceProxy;
    CVlmPtr<CTestDragProxy> targetProxy;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(GuiDrag, APixelOfMotionStartsTheDragAndTheCursorFollowsTheTargetUntilTheDrop)
{
    Press(10, 10);
    // The press alone makes the source a candidate and sends no drag event; the start comes with
    // the first motion.
    EXPECT_EQ(context->GetDragCandidate(), source);
    MoveTo(11, 10);
    EXPECT_EQ(DragEvents(), (Texts{"source:30"}));
    EXPECT_EQ(context->GetDragSource(), source);
    ASSERT_NE(context->GetDragData().Find<int>(), nullptr);

    MoveTo(250, 50);
    // Entering sends an enter and, since it was accepted, a move for the same mouse step.
    EXPECT_EQ(DragEvents(), (Texts{"target:31", "target:33"}));
    EXPECT_EQ(context->GetDropTarget(), target);
    // From one child of the target to the other: still the same target, only moves.
    MoveTo(350, 50);
    EXPECT_EQ(DragEvents(), (Texts{"target:33"}));
    MoveTo(250, 300);
    // The point (250, 300) is below the target, whose height is 100, so the target hears a leave
    // and no widget is entered.
    EXPECT_EQ(DragEvents(), (Texts{"target:32"}));
    MoveTo(260, 50);
    Release(260, 50);
    // The target hears the drop before the source hears the completion, which is how the
    // completion can report the target's answer.
    EXPECT_EQ(DragEvents(), (Texts{"target:31", "target:33", "target:34", "source:35"}));

    EXPECT_EQ(targetProxy->droppedValues, (std::vector<int>{42}));
    EXPECT_EQ(sourceProxy->completions, (std::vector<bool>{true}));
    // One entry for each change of target: 1 at the start, 2 over the accepting target, 1 over
    // empty space, 2 on coming back, 0 at the end. The step between the two children adds none.
    EXPECT_EQ(mouse.cursors, (std::vector<int>{1, 2, 1, 2, 0}));
    EXPECT_EQ(context->GetDragData().GetCount(), 0);
    EXPECT_EQ(context->GetDragSource(), nullptr);
    EXPECT_EQ(context->GetDropTarget(), nullptr);
}

TEST_F(GuiDrag, RefusalsEndTheDragAsTheyShould)
{
    struct SCase
    {
        const char* name;
        bool acceptStart;
        bool acceptEnter;
        bool acceptDrop;
        Texts events;
        std::vector<bool> completions;
        std::vector<int> cursors;
    };
    // The cases share the fixture's widgets, so each one also shows that the drag before it left
    // nothing behind. In the last case the cursor still becomes 2, because it follows the answer
    // to the enter and not the later answer to the drop.
    const SCase cases[] = {
        {"a refused start starts nothing for the rest of the press",
         false,
         true,
         true,
         {"source:30"},
         {},
         {}},
        {"a refused enter keeps the target without moves or drop",
         true,
         false,
         true,
         {"source:30", "target:31", "source:35"},
         {false},
         {1, 1, 0}},
        {"a drop left not accepted was not dropped",
         true,
         true,
         false,
         {"source:30", "target:31", "target:33", "target:33", "target:34", "source:35"},
         {false},
         {1, 2, 0}},
    };
    for (const SCase& test : cases)
    {
        sourceProxy->acceptStart = test.acceptStart;
        targetProxy->acceptEnter = test.acceptEnter;
        targetProxy->acceptDrop = test.acceptDrop;
        // The proxy and the mouse append to their lists across cases, so both are emptied here;
        // the journal is emptied by DragEvents at the end of each case.
        sourceProxy->completions.clear();
        mouse.cursors.clear();
        Press(10, 10);
        MoveTo(11, 10);
        MoveTo(250, 50);
        // This has to be looked at before the release, which clears the target. A refusing widget
        // remains the drop target, so it is not asked again on the next move.
        if (test.acceptStart && !test.acceptEnter)
        {
            EXPECT_EQ(context->GetDropTarget(), target) << test.name;
        }
        // One more pixel over the same target: an accepting target hears a second move, a refusing
        // one hears nothing, and a refused start is not tried again.
        MoveTo(251, 50);
        Release(251, 50);
        EXPECT_EQ(DragEvents(), test.events) << test.name;
        EXPECT_EQ(sourceProxy->completions, test.completions) << test.name;
        EXPECT_EQ(mouse.cursors, test.cursors) << test.name;
        EXPECT_EQ(context->GetDragData().GetCount(), 0) << test.name;
        EXPECT_EQ(context->GetDragSource(), nullptr) << test.name;
    }
}

TEST_F(GuiDrag, DestroyedSourcesAndTargetsEndOrLeaveTheDragWithoutFurtherEvents)
{
    struct SCase
    {
        const char* name;
        // What goes while the mouse is over the target: "source", "target" or "source in drop".
        std::string destroyed;
        Texts events;
        int cursor;
    };
    // A destroyed source ends the drag, so the target hears neither a leave nor a drop. A
    // destroyed target leaves the source to hear the completion at the release. In the last case
    // the drop is delivered, but no completion follows it.
    const SCase cases[] = {
        {"the source destroyed mid-drag hears nothing more",
         "source",
         {"source:30", "target:31", "target:33"},
         0},
        {"the target destroyed mid-drag leaves the drag running",
         "target",
         {"source:30", "target:31", "target:33", "source:35"},
         0},
        {"a drop handler destroying the source",
         "source in drop",
         {"source:30", "target:31", "target:33", "target:33", "target:34"},
         0},
    };
    for (const SCase& test : cases)
    {
        // The widgets write to these locals when they are freed, so the pointers must be detached
        // before the iteration ends.
        bool sourceFreed = false;
        bool targetFreed = false;
        source->deletedFlag = &sourceFreed;
        target->deletedFlag = &targetFreed;
        CRecordingWidget* doomedSource = source;
        // The handler refers to a local of this iteration, so it has to be removed before the next
        // case.
        if (test.destroyed == "source in drop")
            targetProxy->onDrop = [&](CVlmGuiDragDropEvent& event)
            {
                EXPECT_EQ(event.source, doomedSource);
                CVlmGuiWidget::Destroy(event.source);
            };
        Press(10, 10);
        MoveTo(11, 10);
        MoveTo(250, 50);
        if (test.destroyed == "source")
        {
            CVlmGuiWidget::Destroy(source);
            // The drag ends within the Destroy call itself, without waiting for another mouse
            // event.
            EXPECT_EQ(context->GetDragSource(), nullptr) << test.name;
            EXPECT_EQ(context->GetDragData().GetCount(), 0) << test.name;
        }
        if (test.destroyed == "target")
        {
            CVlmGuiWidget::Destroy(target);
            EXPECT_EQ(context->GetDropTarget(), nullptr) << test.name;
            EXPECT_EQ(context->GetDragSource(), source) << test.name;
        }
        MoveTo(260, 50);
        Release(260, 50);
        EXPECT_EQ(DragEvents(), test.events) << test.name;
        EXPECT_EQ(mouse.cursor, test.cursor) << test.name;
        EXPECT_EQ(context->GetDragSource(), nullptr) << test.name;
        EXPECT_EQ(context->GetDragData().GetCount(), 0) << test.name;

        // Rebuild what went for the next case.
        targetProxy->onDrop = nullptr;
        // Both source cases expect a freed source. For the one destroyed inside the drop handler,
        // the deletion must have been completed by the time the release has been fed.
        EXPECT_EQ(sourceFreed, test.destroyed != "target") << test.name;
        EXPECT_EQ(targetFreed, test.destroyed == "target") << test.name;
        if (sourceFreed)
        {
            source = Solid("source", nullptr, {0, 0});
            source->AddDragDropProxy(sourceProxy.Get());
        }
        if (targetFreed)
        {
            // The rebuilt target has no children, which does not matter here: the points used, x
            // 250 and 260, lie on the target itself.
            target = Solid("target", nullptr, {200, 0}, {200, 100});
            target->SetProperty(GuiProperty("droptarget", true));
            target->AddDragDropProxy(targetProxy.Get());
        }
        source->deletedFlag = nullptr;
        target->deletedFlag = nullptr;
        // Drops whatever destroying and rebuilding the widgets recorded, so the next case starts
        // with an empty journal.
        journal.Clear();
    }
}

TEST_F(GuiDrag, AModalWindowShownEndsADragFromOutsideIt)
{
    CRecordingWidget* window = Solid("window", nullptr, {500, 300}, {100, 100});
    // Hidden before it is made modal, so that showing it later, in the middle of the drag, is the
    // step under test.
    window->SetVisible(false);
    window->SetProperty(GuiProperty("modal", true));
    Press(10, 10);
    MoveTo(11, 10);
    MoveTo(250, 50);
    // Forgets the start, enter and move, leaving just what showing the window causes. No release
    // is fed, so the completion comes from the window alone, and the target hears no leave.
    journal.Clear();
    window->SetVisible(true);
    EXPECT_EQ(journal.Take(kDragTypes), (Texts{"source:35"}));
    EXPECT_EQ(sourceProxy->completions, (std::vector<bool>{false}));
    EXPECT_EQ(mouse.cursor, 0);
    EXPECT_EQ(context->GetDragSource(), nullptr);
    EXPECT_EQ(context->GetDropTarget(), nullptr);
    EXPECT_EQ(context->GetDragData().GetCount(), 0);
}

TEST_F(GuiDrag, TheEndOfADragDestroysOnlyAnOwnedDragWidgetAndForgetsIt)
{
    struct SCase
    {
        const char* name;
        bool owned;
        // Destroyed and freed by someone else before the release.
        bool destroyedFirst;
        bool freedByTheEnd;
    };
    const SCase cases[] = {
        {"an owned drag widget goes with the drag", true, false, true},
        {"a drag widget not owned survives the reset", false, false, false},
        {"an owned drag widget already gone is not destroyed again", true, true, true},
    };
    for (const SCase& test : cases)
    {
        bool freed = false;
        CRecordingWidget* shown = Solid("shown", nullptr, {500, 500}, {10, 10});
        shown->deletedFlag = &freed;
        Press(10, 10);
        MoveTo(11, 10);
        // A reference to the context's own state, so the checks after the release see what the end
        // of the drag made of it.
        SVlmGuiDragData& drag = context->GetDragState();
        drag.dragWidget = shown;
        // Any value but zero would do; it makes the reset to 0 visible below.
        drag.word = 7;
        drag.ownsDragWidget = test.owned;
        if (test.destroyedFirst)
        {
            CVlmGuiWidget::Destroy(shown);
            context->ProcessDeferredDeletions();
            ASSERT_TRUE(freed) << test.name;
            // The drag state lets go of a widget destroyed by others while the drag goes on, so an
            // owning drag has no stale pointer to destroy at its end.
            EXPECT_EQ(drag.dragWidget, nullptr) << test.name;
        }
        MoveTo(250, 50);
        Release(250, 50);
        // Destroy may only queue the widget, so the queue is run before the flag is read.
        context->ProcessDeferredDeletions();
        EXPECT_EQ(freed, test.freedByTheEnd) << test.name;
        EXPECT_EQ(drag.dragWidget, nullptr) << test.name;
        EXPECT_EQ(drag.word, 0u) << test.name;
        EXPECT_FALSE(drag.ownsDragWidget) << test.name;
        EXPECT_EQ(context->GetDragData().GetCount(), 0) << test.name;
        // Only the widget that was not owned gets here. It is removed by hand so that the next
        // case does not find a second "shown" widget.
        if (!freed)
        {
            shown->deletedFlag = nullptr;
            CVlmGuiWidget::Destroy(shown);
            context->ProcessDeferredDeletions();
        }
    }
}
