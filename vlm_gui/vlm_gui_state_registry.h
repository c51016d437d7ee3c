// The process-wide registry of widget animation states: registering and merging state blocks,
// finding states by name or trigger, starting, stopping, cancelling and forgetting them, and the
// per-frame player that plays the queued states on their widgets.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_state.h"

class CVlmGuiContext;

// A registered state. Its index stays valid until its widget's states are removed.
struct SVlmGuiWidgetState
{
    int32_t ownIndex = -1;
    int32_t nextIndex = -1;
    int32_t trigger = GUI_STATE_NAMED;
    CString name;
    CString nextName;
    CVlmGuiWidget* widget = nullptr;
    float duration = 0.0f;
    float delay = 0.0f;
    VlmGuiStateCallbacks onStart;
    VlmGuiStateCallbacks onFinish;
    CVlmArray<SVlmGuiStateSound> startSounds;
    CVlmArray<SVlmGuiStateSound> endSounds;
    VlmGuiAnimations animations;
    bool running = false;
};

// Registers a block, or merges it into the widget's state of the same name; either function may be
// empty. The state's index.
int32_t AddWidgetState(const SVlmGuiWidgetStateDesc& description,
                       const VlmGuiStateCallbacks::Function& onStart,
                       const VlmGuiStateCallbacks::Function& onFinish);
// Forgets every state of the widget without running their finish callbacks.
void RemoveWidgetStates(CVlmGuiWidget* widget);
int32_t FindWidgetStateByName(const CVlmGuiWidget* widget, const CString& name);
// Triggers 0 to 11 only; -1 for none.
int32_t FindWidgetStateByTrigger(const CVlmGuiWidget* widget, int32_t trigger);
// Marks the state running and queues it at the start fraction (1.0 from the beginning); false only
// for -1.
bool StartWidgetState(int32_t index, float fraction);
// Ends a running state's records and gives how far it had played, 1.0 when it was not playing. The
// running flag is left to the caller.
float StopWidgetState(int32_t index);
void StopWidgetStateSounds(int32_t index);
// Drops the state's pending starts and state copies.
void CancelQueuedWidgetState(int32_t index);
// Queues a copy of the list, to run with the widget at the next update.
void QueueWidgetStateCallbacks(int32_t index, CVlmGuiWidget* widget, const VlmGuiStateCallbacks& callbacks);
// Queues a copy of the state that the next update puts to its end at once.
void AddWidgetStateCopy(int32_t index);
// Null for -1 and for a removed state.
SVlmGuiWidgetState* GetWidgetState(int32_t index);
bool IsWidgetStateRunning(int32_t index);

// Stops the state's sounds and queued entries and, when it runs, stops it and runs its finish
// callbacks with its widget. The progress it had reached, 1.0 when it was not playing or is -1.
float InterruptWidgetState(int32_t index);
// Interrupts the widget's state of the first trigger and starts that of the second with the progress
// the first had reached; true when the second state exists.
bool SwitchWidgetState(CVlmGuiWidget* widget, int32_t fromTrigger, int32_t toTrigger);
// Starts the widget's state of the trigger from the beginning, when it has one.
void TriggerWidgetState(CVlmGuiWidget* widget, int32_t trigger);

// One frame of the player for the widgets of the context: state copies and pending callbacks, then
// the queued starts, then the running states advanced by the seconds times the animation speed.
// True when any of them touched a widget of the context.
bool UpdateWidgetAnimations(CVlmGuiContext* context, float seconds);

// What the registry holds, for tests and the debug overlay.
struct SVlmGuiStateRegistryCounts
{
    int states = 0;
    int freeIndices = 0;
    int pendingStarts = 0;
    int pendingCallbacks = 0;
    int stateCopies = 0;
    int delayed = 0;
    int playing = 0;
    int sounds = 0;
};
SVlmGuiStateRegistryCounts GetWidgetStateRegistryCounts();
