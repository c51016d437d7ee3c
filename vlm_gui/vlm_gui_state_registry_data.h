// The containers of the animation-state registry, shared by the registry's operations and the
// player. Main thread only; removals move the last entry into the freed place.
#pragma once

#include <vector>

#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_gui/vlm_gui_state_registry.h"

class CVlmAudio2Event;

namespace VlmGuiStates
{

struct SWidgetEntry
{
    CVlmRobinHoodTable<CString, int32_t> names;
    CVlmRobinHoodTable<int32_t, int32_t> triggers;
};

struct SPendingStart
{
    int32_t index;
    float fraction;
};

struct SPendingCallbacks
{
    int32_t index;
    VlmGuiStateCallbacks callbacks;
    CVlmGuiWidget* widget;
};

struct SSoundInstance
{
    int32_t index;
    CVlmAudio2Event* event;
};

// What an animation started from: up to four floats, read from the widget when play begins.
struct SStartValue
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A state waiting out its delay (first list) or playing (second list).
struct SRunningState
{
    int32_t index = -1;
    std::vector<SSoundInstance> sounds;
    VlmGuiAnimations animations;
    std::vector<SStartValue> starts;
    float elapsed = 0.0f;
    float duration = 0.0f;
    // The time of its first advance when play began inside a frame (after a delay), else -1.
    float firstStep = -1.0f;
};

struct SRegistry
{
    std::vector<SVlmGuiWidgetState> states;
    std::vector<int32_t> freeIndices;
    CVlmRobinHoodTable<const CVlmGuiWidget*, SWidgetEntry> widgets;
    std::vector<SPendingStart> pendingStarts;
    std::vector<SPendingCallbacks> pendingCallbacks;
    std::vector<SVlmGuiWidgetState> stateCopies;
    std::vector<SRunningState> delayed;
    std::vector<SRunningState> playing;
    std::vector<SSoundInstance> sounds;
};

SRegistry& GetRegistry();

// Stops and releases the event; the silent back end's shared event is left alone.
void StopSound(CVlmAudio2Event* event);

template <typename T, typename TPredicate>
void SwapRemoveIf(std::vector<T>& list, TPredicate predicate)
{
    for (size_t i = 0; i < list.size();)
    {
        if (predicate(list[i]))
        {
            if (i + 1 != list.size())
                list[i] = std::move(list.back());
            list.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

} // namespace VlmGuiStates
