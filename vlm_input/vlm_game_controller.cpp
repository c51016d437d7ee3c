/*
 * Keeps SDL controllers open in a fixed array of slots and turns processed controller states into
 * input events. The group creates the array, shares it with its controllers and frees it last; a
 * controller's index is also its slot number and the index its events carry. Raw buttons and axes
 * go from SDL into the slots through UpdateControllerSlots. PollControllers takes a separate path:
 * it reads only the state set on each controller, not the slots.
 */
#include "vlm_input/vlm_game_controller.h"

#include "vlm_core/vlm_log.h"
#include "vlm_input/vlm_events.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace
{
// A rumble of no strength for this long replaces whatever rumble is playing before it is stopped.
constexpr float kSilentRumbleStrength = 0.0f;
constexpr std::uint32_t kSilentRumbleMilliseconds = 5000;

// The axis numbers of the events: the sticks send both values at once.
constexpr std::int32_t kEventAxisLeftStick = 8;
constexpr std::int32_t kEventAxisRightStick = 9;
constexpr std::int32_t kEventAxisLeftTrigger = 4;
constexpr std::int32_t kEventAxisRightTrigger = 5;

constexpr int kLeftYAxis = 1;
constexpr int kRightYAxis = 3;

// Compares no more characters than the prefix has, so "ps4 pad" matches "PS4" after three, while a
// name shorter than the prefix fails at its terminator.
bool HasPrefixIgnoringCase(const char* name, const char* prefix)
{
    return SDL_strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// Up is negative in SDL; -32768 has no positive twin and becomes the largest value.
std::int16_t NegateAxis(std::int16_t value)
{
    return value == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-value);
}

// The slot must be open, since its controller handle is passed straight to SDL. Loop indexes are
// cast to SDL's enums, so the slot arrays follow SDL's own order.
void ReadSlot(SControllerSlot& slot)
{
    for (int axis = 0; axis < kControllerAxisCount; ++axis)
    {
        const std::int16_t value =
            SDL_GameControllerGetAxis(slot.controller, static_cast<SDL_GameControllerAxis>(axis));
        slot.axes[axis] = axis == kLeftYAxis || axis == kRightYAxis ? NegateAxis(value) : value;
    }
    for (int button = 0; button < kControllerSlotButtonCount; ++button)
        slot.buttons[button] =
            SDL_GameControllerGetButton(slot.controller, static_cast<SDL_GameControllerButton>(button));
}

void Send(CVlmEventHandler& handler, std::int32_t type, std::int32_t button, std::int32_t axis,
          std::int32_t x, std::int32_t y, std::int32_t trigger, std::int32_t index)
{
    handler.OnInputEvent(SVlmInputEvent(SVlmControllerPart{type, button, axis, x, y, trigger, index}));
}

// Sticks report both values; triggers their one value. Either sends while off rest or just changed.
struct SAxisEvent
{
    // first and second index the state's values and its rest and change flags; a trigger has the
    // same index in both, which marks it as a single value.
    std::int32_t eventAxis;
    int first;
    int second;
};
} // namespace

EControllerLayout GetControllerLayout(const char* name)
{
    // SDL may have no name for a controller and return null, which must not reach the comparison.
    if (!name)
        return CONTROLLER_LAYOUT_DEFAULT;
    if (HasPrefixIgnoringCase(name, "X360"))
        return CONTROLLER_LAYOUT_X360;
    if (HasPrefixIgnoringCase(name, "PS4"))
        return CONTROLLER_LAYOUT_PS4;
    return CONTROLLER_LAYOUT_DEFAULT;
}

SControllerSlot* CreateControllerSlots()
{
    SControllerSlot* slots = new SControllerSlot[kControllerSlotCount];
    // A failure is only logged: the caller still gets a valid array, with its slots free when no
    // device can be opened.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0)
        VLM_LOG_ERROR("Failed initialising game controllers: %s", SDL_GetError());
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device)
    {
        for (int i = 0; i < kControllerSlotCount; ++i)
        {
            if (!slots[i].open && OpenControllerSlot(slots[i], device))
                break;
        }
    }
    return slots;
}

void DestroyControllerSlots(SControllerSlot* slots)
{
    if (!slots)
        return;
    for (int i = 0; i < kControllerSlotCount; ++i)
        CloseControllerSlot(slots[i]);
    delete[] slots;
}

bool OpenControllerSlot(SControllerSlot& slot, int deviceIndex)
{
    // Both early returns come before the slot is written, so a failed open leaves it free and
    // unchanged.
    if (!SDL_IsGameController(deviceIndex))
        return false;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return false;
    slot.controller = controller;
    slot.layout = GetControllerLayout(SDL_GameControllerName(controller));
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    // SDL answers 1 for haptic, 0 for not and a negative value on error; comparing with 1 treats
    // an error as no haptics.
    if (SDL_JoystickIsHaptic(joystick) == 1)
    {
        slot.haptic = SDL_HapticOpenFromJoystick(joystick);
        // A device that cannot do simple rumble gives its handle back here, so a non-null haptic
        // means rumble is ready to play. The controller itself still opens.
        if (slot.haptic && SDL_HapticRumbleInit(slot.haptic) != 0)
        {
            SDL_HapticClose(slot.haptic);
            slot.haptic = nullptr;
        }
    }
    slot.deviceIndex = deviceIndex;
    slot.instanceId = SDL_JoystickInstanceID(joystick);
    slot.open = true;
    return true;
}

void CloseControllerSlot(SControllerSlot& slot)
{
    if (slot.open)
    {
        // The haptic device was opened from the controller's joystick, so it is stopped and closed
        // before the controller.
        if (slot.haptic)
        {
            SDL_HapticRumblePlay(slot.haptic, kSilentRumbleStrength, kSilentRumbleMilliseconds);
            SDL_HapticRumbleStop(slot.haptic);
            SDL_HapticClose(slot.haptic);
        }
        SDL_GameControllerClose(slot.controller);
    }
    slot.controller = nullptr;
    slot.haptic = nullptr;
    slot.open = false;
}

void UpdateControllerSlots(SControllerSlot* slots)
{
    SDL_GameControllerUpdate();
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        SControllerSlot& slot = slots[i];
        if (!slot.open)
            continue;
        // The copies must come before ReadSlot, which overwrites the current values; afterwards
        // both arrays would hold the same reading and no change could be seen.
        std::memcpy(slot.previousButtons, slot.buttons, sizeof(slot.buttons));
        std::memcpy(slot.previousAxes, slot.axes, sizeof(slot.axes));
        slot.instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.controller));
        ReadSlot(slot);
    }
}

CVlmGameController::CVlmGameController(SControllerSlot* slots, std::int32_t slotIndex)
    : m_Slots(slots), m_SlotIndex(slotIndex)
{
}

CVlmGameController::~CVlmGameController()
{
    // A free slot has a null haptic, so nothing is played for it. The slot array must still exist
    // here.
    if (m_SlotIndex < kControllerSlotCount && m_Slots[m_SlotIndex].haptic)
        SDL_HapticRumblePlay(m_Slots[m_SlotIndex].haptic, kSilentRumbleStrength, kSilentRumbleMilliseconds);
}

CVlmGameControllerGroup::CVlmGameControllerGroup() : m_Slots(CreateControllerSlots())
{
    for (int i = 0; i < kControllerSlotCount; ++i)
        m_Controllers.Add(new CVlmGameController(m_Slots, i));
}

CVlmGameControllerGroup::~CVlmGameControllerGroup()
{
    // Controllers go first because their destructors read the slots, which the next call frees.
    for (CVlmGameController* controller : m_Controllers)
        delete controller;
    DestroyControllerSlots(m_Slots);
}

int CVlmGameControllerGroup::AddController(int deviceIndex)
{
    // Device indexes shift as devices come and go, so a device already open is recognised by its
    // instance id instead.
    if (FindOpenSlot(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0)
        return -1;
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        if (!m_Slots[i].open && OpenControllerSlot(m_Slots[i], deviceIndex))
            return i;
    }
    return -1;
}

int CVlmGameControllerGroup::FindOpenSlot(std::int32_t instanceId) const
{
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        if (m_Slots[i].open && m_Slots[i].instanceId == instanceId)
            return i;
    }
    return -1;
}

void PollControllers(CVlmGameControllerGroup& group, CVlmEventHandler& handler)
{
    static const SAxisEvent kAxisEvents[] = {{kEventAxisLeftStick, 0, 1},
                                             {kEventAxisRightStick, 2, 3},
                                             {kEventAxisLeftTrigger, 4, 4},
                                             {kEventAxisRightTrigger, 5, 5}};
    // With 2 active, controllers 0, 1 and 3 are skipped; -1 skips none.
    const std::int32_t active = group.GetActiveIndex();
    for (int i = 0; i < group.GetControllerCount(); ++i)
    {
        const SControllerState* state = group.GetController(i)->GetState();
        if (!state || !state->connected || (active != -1 && active != i))
            continue;
        for (int b = 0; b < kControllerStateButtonCount; ++b)
        {
            // A change wins over a hold: a new press sends pressed, later polls with the changed
            // flag clear send held, and a button that is up and unchanged sends nothing.
            if (state->buttonChanged[b])
                Send(handler,
                     state->buttonPressed[b] ? CONTROLLER_EVENT_BUTTON_PRESSED
                                             : CONTROLLER_EVENT_BUTTON_RELEASED,
                     b, kControllerAxisNone, 0, 0, 0, i);
            else if (state->buttonPressed[b])
                Send(handler, CONTROLLER_EVENT_BUTTON_HELD, b, kControllerAxisNone, 0, 0, 0, i);
        }
        const std::int32_t values[kControllerAxisCount] = {state->leftX,       state->leftY,
                                                           state->rightX,      state->rightY,
                                                           state->leftTrigger, state->rightTrigger};
        for (const SAxisEvent& axis : kAxisEvents)
        {
            // The change flags let a stick send its last values on returning to rest. Rest flags
            // left at their default of false count as off rest, so that axis sends on every poll.
            const bool moving = !state->axisAtRest[axis.first] || !state->axisAtRest[axis.second] ||
                                state->axisChanged[axis.first] || state->axisChanged[axis.second];
            if (!moving)
                continue;
            // If only leftX changes, the left stick still sends leftX and leftY together as axis
            // 8; the left trigger sends values[4] as the trigger value, with x and y zero.
            if (axis.first == axis.second)
                Send(handler, CONTROLLER_EVENT_AXIS_MOVED, kControllerButtonNone, axis.eventAxis, 0, 0,
                     values[axis.first], i);
            else
                Send(handler, CONTROLLER_EVENT_AXIS_MOVED, kControllerButtonNone, axis.eventAxis,
                     values[axis.first], values[axis.second], 0, i);
        }
    }
}
