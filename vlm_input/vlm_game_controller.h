// Game controllers: the four SDL controller slots, the controllers that read them, and the group
// that opens, closes and polls them for the event pump.
#pragma once

#include "vlm_core/vlm_array.h"

#include <cstdint>

struct _SDL_GameController;
struct _SDL_Haptic;
class CVlmEventHandler;

constexpr int kControllerSlotCount = 4;
// SDL's buttons 0 to 14 are read; the processed state knows 0 to 13.
constexpr int kControllerSlotButtonCount = 15;
constexpr int kControllerStateButtonCount = 14;
// Left x, left y, right x, right y, left trigger, right trigger.
constexpr int kControllerAxisCount = 6;

enum EControllerLayout : std::int32_t
{
    CONTROLLER_LAYOUT_DEFAULT = 0,
    CONTROLLER_LAYOUT_X360 = 1,
    CONTROLLER_LAYOUT_PS4 = 2,
};

// The layout a controller's name announces: "X360..." or "PS4..." in any letter case.
EControllerLayout GetControllerLayout(const char* name);

struct SControllerSlot
{
    std::int32_t deviceIndex = 0;
    // Matched against removal events while the slot is open.
    std::int32_t instanceId = 0;
    std::uint8_t buttons[kControllerSlotButtonCount] = {};
    // The y axes are negated so that up is positive.
    std::int16_t axes[kControllerAxisCount] = {};
    std::uint8_t previousButtons[kControllerSlotButtonCount] = {};
    std::int16_t previousAxes[kControllerAxisCount] = {};
    // Null while the slot is free.
    _SDL_GameController* controller = nullptr;
    // Null when the device has no usable rumble.
    _SDL_Haptic* haptic = nullptr;
    bool open = false;
    std::int32_t layout = CONTROLLER_LAYOUT_DEFAULT;
};

// The processed state the pump turns into events. Nothing in the engine fills it yet; without it a
// controller sends nothing.
struct SControllerState
{
    std::int32_t leftX = 0;
    std::int32_t leftY = 0;
    std::int32_t rightX = 0;
    std::int32_t rightY = 0;
    std::int32_t leftTrigger = 0;
    std::int32_t rightTrigger = 0;
    // In the order of the values above.
    bool axisAtRest[kControllerAxisCount] = {};
    bool axisChanged[kControllerAxisCount] = {};
    bool buttonPressed[kControllerStateButtonCount] = {};
    bool buttonChanged[kControllerStateButtonCount] = {};
    bool connected = false;
};

// Opens SDL's controller subsystems and the controllers present now, each in the first free slot.
SControllerSlot* CreateControllerSlots();
// Closes every slot and frees the array.
void DestroyControllerSlots(SControllerSlot* slots);
// Opens joystick device index on the slot; false when it is no game controller or cannot be opened.
bool OpenControllerSlot(SControllerSlot& slot, int deviceIndex);
// Stops any rumble and closes the controller; the slot is free afterwards.
void CloseControllerSlot(SControllerSlot& slot);
// Reads every open slot again, keeping the previous buttons and axes.
void UpdateControllerSlots(SControllerSlot* slots);

class CVlmGameController
{
public:
    CVlmGameController(SControllerSlot* slots, std::int32_t slotIndex);
    CVlmGameController(const CVlmGameController&) = delete;
    CVlmGameController& operator=(const CVlmGameController&) = delete;
    virtual ~CVlmGameController();

    std::int32_t GetSlotIndex() const { return m_SlotIndex; }
    const SControllerState* GetState() const { return m_State; }
    // Not owned.
    void SetState(const SControllerState* state) { m_State = state; }

    struct SRecord
    {
        std::int32_t words[3] = {};
    };

private:
    SControllerSlot* m_Slots;
    std::int32_t m_SlotIndex;
    const SControllerState* m_State = nullptr;
    CVlmArray<SRecord> m_Records;
};

class CVlmGameControllerGroup
{
public:
    CVlmGameControllerGroup();
    CVlmGameControllerGroup(const CVlmGameControllerGroup&) = delete;
    CVlmGameControllerGroup& operator=(const CVlmGameControllerGroup&) = delete;
    virtual ~CVlmGameControllerGroup();

    // The slot that took the joystick device, or -1 when none is free or it is no game controller.
    // A device that is open already keeps its slot and gets -1 here: SDL announces the controllers
    // present at start as added too.
    int AddController(int deviceIndex);
    // The open slot holding the joystick instance, or -1.
    int FindOpenSlot(std::int32_t instanceId) const;

    CVlmGameController* GetController(int index) { return m_Controllers[index]; }
    int GetControllerCount() const { return m_Controllers.GetSize(); }
    SControllerSlot* GetSlots() { return m_Slots; }
    // -1 lets every controller send.
    std::int32_t GetActiveIndex() const { return m_ActiveIndex; }
    void SetActiveIndex(std::int32_t index) { m_ActiveIndex = index; }

private:
    CVlmArray<CVlmGameController*> m_Controllers;
    std::int32_t m_ActiveIndex = -1;
    SControllerSlot* m_Slots;
};

// Sends the button and axis events of every connected controller with a state, or only of the
// active one when an active index is set.
void PollControllers(CVlmGameControllerGroup& group, CVlmEventHandler& handler);
