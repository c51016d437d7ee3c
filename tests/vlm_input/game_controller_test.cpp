/*
 * Runs SDL controller events and preset controller states through the event pump into a controller
 * group, and checks which slots open and close and which input events come out. Devices are
 * virtual pads, whose attaching and detaching reach the group through SDL's queue when a test
 * pumps. The input mode and the SDL queue outlive a test, so both are reset before and after each
 * one. Polling of controller states happens only in game controller mode.
 */
#include "sdl_test_support.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_game_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Controller events as tuples, everything else ignored.
class CControllerRecorder : public CInputEventHandler
{
public:
    void OnInputEvent(const SVlmInputEvent& e) override
    {
        if (e.kind == INPUT_EVENT_GAME_CONTROLLER)
        {
            const SVlmControllerPart& c = e.controller;
            // The order is type, button, axis, stick x, stick y, trigger, controller index; the
            // expected rows below follow it. Fields that do not apply still hold fixed values:
            // button events have axis 7, stick and trigger events have button 15.
            events.push_back(
                {c.type, c.button, c.axis, c.stickX, c.stickY, c.triggerValue, c.controllerIndex});
        }
    }

    std::vector<std::vector<int>> events;
};

class GameControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SetMainThreadName();
        GetInputMode() = 0;
        // Comes last, so that events queued while SDL was starting do not reach the first pump of
        // a test.
        Flush();
    }
    void TearDown() override
    {
        GetInputMode() = 0;
        Flush();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    static void Flush()
    {
        // Pumping first brings in what SDL has not queued yet; flushing alone would leave that to
        // turn up in a later pump.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    std::vector<std::vector<int>> Pump(CVlmGameControllerGroup* group)
    {
        // A new recorder for each call, so the result holds only what this pump sent. An empty
        // result means that no controller event came out.
        CControllerRecorder recorder;
        m_Events.PumpEvents(&recorder, nullptr, nullptr, group);
        return recorder.events;
    }

    static void PushControllerEvent(std::uint32_t type, std::int32_t which)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        // For the removed and remapped events pushed here, SDL takes this field as an instance id,
        // not a device index. Pushing by hand also allows ids that belong to no device.
        event.cdevice.which = which;
        SDL_PushEvent(&event);
    }

    CSdlEvents m_Events;
};

using Events = std::vector<std::vector<int>>;

TEST_F(GameControllerTest, LayoutComesFromTheStartOfTheNameIgnoringCase)
{
    struct Case
    {
        const char* name;
        int layout;
    };
    // Only the start of the name counts: "ps4 pad" matches in lower case, while "Pad PS4" has the
    // text at its end and gets the default. "Xbox 360 Controller" does not start with "X360"
    // either.
    const Case cases[] = {{"Xbox 360 Controller", CONTROLLER_LAYOUT_DEFAULT},
                          {"X360 Controller", CONTROLLER_LAYOUT_X360},
                          {"ps4 pad", CONTROLLER_LAYOUT_PS4},
                          {"Pad PS4", CONTROLLER_LAYOUT_DEFAULT}};
    for (const Case& c : cases)
    {
        CVirtualPad pad(c.name);
        ASSERT_GE(pad.GetDeviceIndex(), 0) << SDL_GetError();
        SControllerSlot slot;
        ASSERT_TRUE(OpenControllerSlot(slot, pad.GetDeviceIndex())) << c.name;
        EXPECT_EQ(slot.layout, c.layout) << c.name;
        EXPECT_EQ(slot.instanceId, pad.GetInstanceId());
        EXPECT_TRUE(slot.open);
        CloseControllerSlot(slot);
        EXPECT_FALSE(slot.open);
        EXPECT_EQ(slot.controller, nullptr);
    }
    EXPECT_EQ(GetControllerLayout(nullptr), CONTROLLER_LAYOUT_DEFAULT);
}

TEST_F(GameControllerTest, APresentDeviceTakesOneSlotAndAnAttachAnnouncesItsSlot)
{
    CVirtualPad first("first pad");
    // Made after the pad, so the constructor itself finds the device and opens slot 0 without an
    // event being pumped.
    CVlmGameControllerGroup group;
    ASSERT_TRUE(group.GetSlots()[0].open);
    EXPECT_EQ(group.GetSlots()[0].instanceId, first.GetInstanceId());
    EXPECT_FALSE(group.GetSlots()[1].open);

    // SDL announces the device present at start as well; it keeps its one slot.
    EXPECT_EQ(Pump(&group), Events{});
    EXPECT_FALSE(group.GetSlots()[1].open);

    CVirtualPad second("second pad");
    // The last number is the slot taken, 1, as slot 0 is still held by the first pad.
    EXPECT_EQ(Pump(&group), (Events{{CONTROLLER_EVENT_ADDED, 15, 7, 0, 0, 0, 1}}));
    EXPECT_EQ(group.GetSlots()[1].instanceId, second.GetInstanceId());
}

TEST_F(GameControllerTest, AFifthDeviceFindsNoSlot)
{
    CVlmGameControllerGroup group;
    std::vector<std::unique_ptr<CVirtualPad>> pads;
    for (int i = 0; i < kControllerSlotCount; ++i)
        pads.push_back(std::make_unique<CVirtualPad>("pad"));
    // One added event per pad fills all four slots.
    EXPECT_EQ(Pump(&group).size(), 4u);

    CVirtualPad fifth("fifth pad");
    // The direct call reports -1 when the slots are full. The pump after it handles SDL's own
    // announcement of the same pad, which must not send an event or push another pad out.
    EXPECT_EQ(group.AddController(fifth.GetDeviceIndex()), -1);
    EXPECT_EQ(Pump(&group), Events{});
    for (int i = 0; i < kControllerSlotCount; ++i)
        EXPECT_NE(group.GetSlots()[i].instanceId, fifth.GetInstanceId());
}

TEST_F(GameControllerTest, ADetachClosesItsSlotAndUnknownIdsSendNothing)
{
    // Instance ids count up from 0 per process: use one up so that no open slot holds id 0.
    CVirtualPad("burnt").Detach();
    CVlmGameControllerGroup group;
    CVirtualPad first("first pad");
    CVirtualPad second("second pad");
    ASSERT_NE(first.GetInstanceId(), 0);
    ASSERT_EQ(Pump(&group).size(), 2u);

    // Saved before the detach, because the loop below sends this id a second time.
    const SDL_JoystickID gone = second.GetInstanceId();
    second.Detach();
    EXPECT_EQ(Pump(&group), (Events{{CONTROLLER_EVENT_REMOVED, 15, 7, 0, 0, 0, 1}}));
    EXPECT_FALSE(group.GetSlots()[1].open);
    EXPECT_TRUE(group.GetSlots()[0].open);

    // Free slots hold 0 or a closed device's id; neither may close anything.
    for (SDL_JoystickID id : {gone, SDL_JoystickID(0), SDL_JoystickID(9999)})
    {
        PushControllerEvent(SDL_CONTROLLERDEVICEREMOVED, id);
        EXPECT_EQ(Pump(&group), Events{}) << id;
    }
    EXPECT_TRUE(group.GetSlots()[0].open);
}

TEST_F(GameControllerTest, ARemapReadsTheSticksWithTheYAxesNegated)
{
    CVirtualPad pad("pad");
    CVlmGameControllerGroup group;
    ASSERT_TRUE(group.GetSlots()[0].open);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(pad.GetInstanceId());
    ASSERT_NE(joystick, nullptr);

    struct Case
    {
        std::int16_t sdl;
        std::int16_t read;
    };
    // The negation has to stay within 16 bits: -32768 would become 32768, which does not fit, so
    // 32767 is read. The other values simply change sign, and the x axis is read as it is.
    const Case cases[] = {{-32768, 32767}, {32767, -32767}, {100, -100}};
    std::int16_t previous = 0;
    for (const Case& c : cases)
    {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, c.sdl);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, c.sdl);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
        // The remap makes the group read the pad again without sending anything. The value read
        // before moves to previousAxes, so for the y axis that is 0, then 32767, then -32767.
        PushControllerEvent(SDL_CONTROLLERDEVICEREMAPPED, pad.GetInstanceId());
        EXPECT_EQ(Pump(&group), Events{});
        const SControllerSlot& slot = group.GetSlots()[0];
        EXPECT_EQ(slot.axes[1], c.read) << c.sdl;
        EXPECT_EQ(slot.axes[0], c.sdl) << c.sdl;
        EXPECT_EQ(slot.previousAxes[1], previous) << c.sdl;
        EXPECT_EQ(slot.buttons[SDL_CONTROLLER_BUTTON_B], 1);
        previous = c.read;
    }
}

TEST_F(GameControllerTest, PollingSendsButtonsThenSticksThenTriggersInControllerMode)
{
    CVlmGameControllerGroup group;
    SControllerState state;
    state.connected = true;
    // Two flags decide the event: changed and pressed gives pressed (button 0), changed alone
    // gives released (button 1), pressed alone gives held (button 2).
    state.buttonChanged[0] = state.buttonPressed[0] = true;
    state.buttonChanged[1] = true;
    state.buttonPressed[2] = true;
    state.leftX = 10;
    state.leftY = -20;
    // One axis away from rest is enough for a stick event, which then carries both values: axis 0
    // is at rest, yet 10 and -20 are sent together.
    state.axisAtRest[1] = false;
    state.rightX = 30;
    state.rightY = 40;
    state.axisAtRest[2] = true;
    // A change also sends an axis that is at rest. This covers the return to the middle, seen here
    // for the right stick and, with axis 5, for the right trigger.
    state.axisChanged[3] = true;
    state.leftTrigger = 50;
    state.rightTrigger = 60;
    state.axisChanged[5] = true;
    // At rest and unchanged: sends nothing.
    state.axisAtRest[0] = state.axisAtRest[3] = state.axisAtRest[5] = true;
    // The same state on controller 3 but not connected; if that flag were ignored, the expected
    // list would come out a second time with index 3.
    SControllerState disconnected = state;
    disconnected.connected = false;
    group.GetController(0)->SetState(&state);
    group.GetController(3)->SetState(&disconnected);

    EXPECT_EQ(Pump(&group), Events{}) << "keyboard mode polls nothing";

    GetInputMode() = kInputModeGameController;
    const Events expected = {{CONTROLLER_EVENT_BUTTON_PRESSED, 0, 7, 0, 0, 0, 0},
                             {CONTROLLER_EVENT_BUTTON_RELEASED, 1, 7, 0, 0, 0, 0},
                             {CONTROLLER_EVENT_BUTTON_HELD, 2, 7, 0, 0, 0, 0},
                             {CONTROLLER_EVENT_AXIS_MOVED, 15, 8, 10, -20, 0, 0},
                             {CONTROLLER_EVENT_AXIS_MOVED, 15, 9, 30, 40, 0, 0},
                             {CONTROLLER_EVENT_AXIS_MOVED, 15, 4, 0, 0, 50, 0},
                             {CONTROLLER_EVENT_AXIS_MOVED, 15, 5, 0, 0, 60, 0}};
    EXPECT_EQ(Pump(&group), expected);

    // Connected, with no button down and all axes at rest and unchanged, so even game controller
    // mode sends nothing.
    SControllerState resting;
    resting.connected = true;
    for (bool& atRest : resting.axisAtRest)
        atRest = true;
    group.GetController(0)->SetState(&resting);
    EXPECT_EQ(Pump(&group), Events{});
}

TEST_F(GameControllerTest, AnActiveIndexLetsOnlyThatControllerSend)
{
    CVlmGameControllerGroup group;
    SControllerState held;
    held.connected = true;
    held.buttonPressed[5] = true;
    // With the axes at rest, the held button is the only thing each controller has to send.
    for (bool& atRest : held.axisAtRest)
        atRest = true;
    for (int i = 0; i < kControllerSlotCount; ++i)
        group.GetController(i)->SetState(&held);
    GetInputMode() = kInputModeGameController;

    // All four controllers hold button 5, but only index 2 gets through. Setting -1 lifts the
    // limit, and one event per controller comes out.
    group.SetActiveIndex(2);
    EXPECT_EQ(Pump(&group), (Events{{CONTROLLER_EVENT_BUTTON_HELD, 5, 7, 0, 0, 0, 2}}));
    group.SetActiveIndex(-1);
    EXPECT_EQ(Pump(&group).size(), 4u);
}

TEST_F(GameControllerTest, DestroyingTheGroupClosesEveryOpenController)
{
    CVirtualPad first("first pad");
    CVirtualPad second("second pad");
    auto group = std::make_unique<CVlmGameControllerGroup>();
    ASSERT_TRUE(group->GetSlots()[1].open);
    // SDL finds a controller by instance id only while it is open. A result here and null after
    // the reset show that the group closed it, with both pads still in scope.
    ASSERT_NE(SDL_GameControllerFromInstanceID(second.GetInstanceId()), nullptr);
    group.reset();
    EXPECT_EQ(SDL_GameControllerFromInstanceID(first.GetInstanceId()), nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(second.GetInstanceId()), nullptr);
}

} // namespace
