/*
 * Exercises the plain records and small holders of the input layer: events, the window holder,
 * touch tracking and the input tables. The event test passes what each constructor builds through
 * a shared check that the parts of other kinds kept their defaults. The window holder and the
 * tables belong to the process, so their tests delete what they create before returning.
 */
#include "vlm_input/vlm_events.h"
#include "vlm_input/vlm_input_tables.h"
#include "vlm_input/vlm_touch_device.h"
#include "vlm_input/vlm_window.h"

#include <gtest/gtest.h>

namespace
{

// The defaults are not all zero: an unused touch part has phase 5, and an unused controller part
// has type 64, button 15, axis 7 and index -1. The trailing fields are checked whatever the kind,
// since none of the constructors tested here sets them.
void ExpectDefaultsOutside(const SVlmInputEvent& e, int kind)
{
    if (kind != INPUT_EVENT_KEY)
    {
        EXPECT_EQ(e.key.keyCode, 0);
        EXPECT_EQ(e.key.modifiers, 0);
        EXPECT_EQ(e.key.released, 0);
    }
    // Text input and text editing share the text part, so either kind exempts it from the check.
    if (kind != INPUT_EVENT_TEXT_INPUT && kind != INPUT_EVENT_TEXT_EDITING)
    {
        EXPECT_TRUE(e.text.text.empty());
    }
    if (kind != INPUT_EVENT_MOUSE)
    {
        EXPECT_EQ(e.mouse.type, 0);
    }
    if (kind != INPUT_EVENT_TOUCH)
    {
        EXPECT_EQ(e.touch.phase, 5);
        EXPECT_EQ(e.touch.id, 0);
    }
    if (kind != INPUT_EVENT_GAME_CONTROLLER)
    {
        EXPECT_EQ(e.controller.type, 64);
        EXPECT_EQ(e.controller.button, 15);
        EXPECT_EQ(e.controller.axis, 7);
        EXPECT_EQ(e.controller.controllerIndex, -1);
    }
    EXPECT_TRUE(e.secondText.empty());
    EXPECT_EQ(e.secondId, -1);
    EXPECT_EQ(e.value64, 0);
    EXPECT_FALSE(e.flags[0] || e.flags[1]);
    EXPECT_EQ(e.kind, kind);
}

TEST(InputEventTest, EachConstructorSetsItsKindAndLeavesTheOtherPartsAtTheirDefaults)
{
    const SVlmInputEvent key(SVlmKeyPart{13, KEY_MODIFIER_ALT, 1});
    ExpectDefaultsOutside(key, INPUT_EVENT_KEY);
    EXPECT_EQ(key.key.keyCode, 13);
    EXPECT_EQ(key.key.released, 1);

    // The text part serves two kinds, so this constructor needs the kind as well. The string is
    // three bytes but two characters in UTF-8, and the length of 2 is kept as given.
    const SVlmInputEvent text(SVlmTextPart{"h\xc3\xa9", 1, 2}, INPUT_EVENT_TEXT_EDITING);
    ExpectDefaultsOutside(text, INPUT_EVENT_TEXT_EDITING);
    EXPECT_EQ(text.text.text, "h\xc3\xa9");
    EXPECT_EQ(text.text.length, 2);

    const SVlmInputEvent mouse(SVlmMousePart{MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, -1, 4, 5, 0, 0});
    ExpectDefaultsOutside(mouse, INPUT_EVENT_MOUSE);
    EXPECT_EQ(mouse.mouse.wheelDelta, -1);

    SVlmTouchPart touchPart;
    touchPart.phase = TOUCH_PHASE_TAP;
    const SVlmInputEvent touch(touchPart);
    ExpectDefaultsOutside(touch, INPUT_EVENT_TOUCH);
    EXPECT_EQ(touch.touch.phase, TOUCH_PHASE_TAP);

    SVlmControllerPart controllerPart;
    controllerPart.type = CONTROLLER_EVENT_ADDED;
    controllerPart.controllerIndex = 2;
    const SVlmInputEvent controller(controllerPart);
    ExpectDefaultsOutside(controller, INPUT_EVENT_GAME_CONTROLLER);

    // Copies keep their own text.
    SVlmInputEvent copy = text;
    copy.text.text += "x";
    EXPECT_EQ(text.text.text, "h\xc3\xa9");
}

TEST(WindowHolderTest, HasNoWindowAndIsActiveUntilToldOtherwise)
{
    CVlmWindow* holder = EnsureWindowHolder();
    EXPECT_EQ(EnsureWindowHolder(), holder);
    EXPECT_EQ(holder->GetHandle(), nullptr);
    EXPECT_TRUE(holder->IsActive());
    EXPECT_EQ(holder->GetSize(), CVector2i(0, 0));
    // Starts from a non-zero size, so the check shows that GetMainWindowSize writes 0, 0 without a
    // window rather than leaving its argument alone.
    CVector2i size(7, 7);
    GetMainWindowSize(size);
    EXPECT_EQ(size, CVector2i(0, 0));

    holder->SetActive(false);
    DeleteWindowHolder();
    // The flag is the process's, not the holder's.
    EXPECT_FALSE(EnsureWindowHolder()->IsActive());
    // Switches the flag back on, because it outlives the holder and later tests in the process
    // would otherwise find it off.
    EnsureWindowHolder()->SetActive(true);
    DeleteWindowHolder();
}

TEST(TouchDeviceTest, TracksTouchesByIdInTheOrderTheyBegan)
{
    CVlmTouchDevice device;
    auto send = [&](int id, int phase, int x, int y)
    {
        SVlmTouchPart t;
        t.id = id;
        t.phase = phase;
        t.x = x;
        t.y = y;
        device.HandleTouchEvent(t);
    };
    send(1, TOUCH_PHASE_DOWN, 10, 11);
    send(2, TOUCH_PHASE_DOWN, 20, 21);
    // A second touch with id 1 while the first is still down gets an entry of its own, so the ids
    // are now 1, 2, 1.
    send(1, TOUCH_PHASE_DOWN, 30, 31);
    ASSERT_EQ(device.GetTouchCount(), 3);

    send(1, TOUCH_PHASE_MOVED, 15, 16);
    STouchPoint moved = device.FindTouch(1);
    EXPECT_EQ(moved.x, 15);
    EXPECT_EQ(moved.previousX, 10);
    EXPECT_EQ(moved.previousY, 11);
    EXPECT_EQ(device.GetTouch(2).x, 30); // only the first of the id moved

    send(7, TOUCH_PHASE_MOVED, 1, 1); // not active: nothing
    send(7, TOUCH_PHASE_UP, 1, 1);
    // A tap neither begins nor ends a touch, even for an id that is down, so the count stays at 3.
    send(2, TOUCH_PHASE_TAP, 1, 1);
    EXPECT_EQ(device.GetTouchCount(), 3);

    // Removes the first entry of id 1 and closes the gap: index 0 is now id 2, and index 1 is the
    // second touch of id 1, still at x 30.
    send(1, TOUCH_PHASE_UP, 0, 0);
    ASSERT_EQ(device.GetTouchCount(), 2);
    EXPECT_EQ(device.GetTouch(0).id, 2);
    EXPECT_EQ(device.GetTouch(1).x, 30);

    // With two touches left, index 2 is just past the end. Bad indexes and an unknown id give the
    // same empty point.
    for (const STouchPoint& empty : {device.GetTouch(-1), device.GetTouch(2), device.FindTouch(7)})
    {
        EXPECT_EQ(empty.id, -1);
        EXPECT_EQ(empty.x, 0);
    }
    CNullTouchDevice null;
    null.HandleTouchEvent(SVlmTouchPart{});
    EXPECT_EQ(null.GetTouchCount(), 0);
    EXPECT_EQ(null.FindTouch(0).id, -1);
}

TEST(InputTablesTest, ExistFromCreationToDestructionAndLetGoOfTheirObjects)
{
    CreateInputTables();
    SInputTables& state = GetInputTables();
    ASSERT_NE(state.tables[0], nullptr);
    ASSERT_NE(state.tables[1], nullptr);
    EXPECT_EQ(state.secondCounter, 4713u);
    EXPECT_EQ(state.createdFlags, 1);

    SInputTableObject first{true};
    SInputTableObject second{true};
    // The object goes into the last bucket, so an emptying loop that stopped one short would leave
    // its registered flag set.
    state.tables[0]->buckets[kInputTableBucketCount - 1] = new SInputTableNode{&first, nullptr};
    state.tables[1]->buckets[0] = new SInputTableNode{&second, nullptr};
    state.counter = 3;

    // A second creation empties the first table and keeps both.
    SInputTable* kept = state.tables[1];
    CreateInputTables();
    EXPECT_FALSE(first.registered);
    EXPECT_TRUE(second.registered);
    EXPECT_EQ(state.counter, 0u);
    EXPECT_EQ(state.tables[1], kept);

    DestroyInputTables();
    EXPECT_FALSE(second.registered);
    EXPECT_EQ(state.tables[0], nullptr);
    EXPECT_EQ(state.tables[1], nullptr);
    // Called again with both tables already null, to check that a repeated destruction is
    // accepted.
    DestroyInputTables();
}

} // namespace
