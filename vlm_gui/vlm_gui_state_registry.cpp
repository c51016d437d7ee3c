#include "vlm_gui/vlm_gui_state_registry.h"

#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_audio2/vlm_audio2_null.h"
#include "vlm_gui/vlm_gui_state_registry_data.h"
#include "vlm_gui/vlm_gui_widget.h"

using namespace VlmGuiStates;

namespace VlmGuiStates
{

SRegistry& GetRegistry()
{
    static SRegistry registry;
    return registry;
}

void StopSound(CVlmAudio2Event* event)
{
    if (!event || event == &NAudio2Null::GetNullEvent())
        return;
    event->Stop(false);
    event->Release();
}

} // namespace VlmGuiStates

namespace
{

void StopRecordSounds(SRunningState& record)
{
    for (const SSoundInstance& sound : record.sounds)
        StopSound(sound.event);
    record.sounds.clear();
}

SVlmGuiWidgetState MakeState(const SVlmGuiWidgetStateDesc& description)
{
    SVlmGuiWidgetState state;
    state.widget = description.widget;
    state.trigger = description.trigger;
    state.name = description.name;
    state.nextName = description.next;
    state.duration = description.duration;
    state.delay = description.delay;
    state.onStart = description.onStart;
    state.onFinish = description.onFinish;
    state.startSounds = description.startSounds;
    state.endSounds = description.endSounds;
    state.animations = description.animations;
    return state;
}

void MergeInto(SVlmGuiWidgetState& existing, const SVlmGuiWidgetStateDesc& description)
{
    for (const SVlmGuiAnimation& animation : description.animations)
    {
        SVlmGuiAnimation* same = nullptr;
        for (SVlmGuiAnimation& held : existing.animations)
            if (held.type == animation.type)
            {
                same = &held;
                break;
            }
        if (same)
            CopyGuiAnimation(*same, animation);
        else
            existing.animations.Add(animation);
    }
    existing.onStart.Append(description.onStart);
    existing.onFinish.Append(description.onFinish);
    if (description.delayGiven)
        existing.delay = description.delay;
    if (description.durationGiven)
        existing.duration = description.duration;
}

} // namespace

int32_t AddWidgetState(const SVlmGuiWidgetStateDesc& description,
                       const VlmGuiStateCallbacks::Function& onStart,
                       const VlmGuiStateCallbacks::Function& onFinish)
{
    SRegistry& registry = GetRegistry();
    const int32_t existing = FindWidgetStateByName(description.widget, description.name);
    if (existing >= 0)
    {
        MergeInto(registry.states[existing], description);
        if (description.triggerOnCreate)
            StartWidgetState(existing, 1.0f);
        return existing;
    }

    SVlmGuiWidgetState state = MakeState(description);
    if (!onStart.empty())
        state.onStart.Add(description.widget, onStart);
    if (!onFinish.empty())
        state.onFinish.Add(description.widget, onFinish);
    int32_t index;
    if (!registry.freeIndices.empty())
    {
        index = registry.freeIndices.back();
        registry.freeIndices.pop_back();
        state.ownIndex = index;
        registry.states[index] = std::move(state);
    }
    else
    {
        index = static_cast<int32_t>(registry.states.size());
        state.ownIndex = index;
        registry.states.push_back(std::move(state));
    }
    const CVlmGuiWidget* key = description.widget;
    auto* entry = registry.widgets.FindOrInsert(registry.widgets.HashKey(key), key).first;
    entry->GetValue().names.Insert(description.name, index);
    if (description.trigger != GUI_STATE_NAMED)
        entry->GetValue().triggers.Insert(description.trigger, index);
    if (description.triggerOnCreate)
        StartWidgetState(index, 1.0f);
    return index;
}

void RemoveWidgetStates(CVlmGuiWidget* widget)
{
    SRegistry& registry = GetRegistry();
    auto* entry = registry.widgets.Find(widget);
    if (entry == registry.widgets.End())
        return;
    std::vector<int32_t> indices;
    for (auto* name = entry->GetValue().names.Begin(); name != entry->GetValue().names.End();
         name = entry->GetValue().names.Next(name))
        indices.push_back(name->GetValue());
    registry.widgets.Erase(entry);
    for (int32_t index : indices)
    {
        StopWidgetStateSounds(index);
        CancelQueuedWidgetState(index);
        if (registry.states[index].running)
            StopWidgetState(index);
        SVlmGuiWidgetState& state = registry.states[index];
        state = SVlmGuiWidgetState();
        registry.freeIndices.push_back(index);
    }
    // Callbacks queued with the widget would otherwise run on freed memory.
    SwapRemoveIf(registry.pendingCallbacks,
                 [&](const SPendingCallbacks& pending) { return pending.widget == widget; });
}

int32_t FindWidgetStateByName(const CVlmGuiWidget* widget, const CString& name)
{
    SRegistry& registry = GetRegistry();
    const auto* entry = registry.widgets.Find(widget);
    if (entry == registry.widgets.End())
        return -1;
    const auto* found = entry->GetValue().names.Find(name);
    return found == entry->GetValue().names.End() ? -1 : found->GetValue();
}

int32_t FindWidgetStateByTrigger(const CVlmGuiWidget* widget, int32_t trigger)
{
    SRegistry& registry = GetRegistry();
    const auto* entry = registry.widgets.Find(widget);
    if (entry == registry.widgets.End())
        return -1;
    const auto* found = entry->GetValue().triggers.Find(trigger);
    return found == entry->GetValue().triggers.End() ? -1 : found->GetValue();
}

SVlmGuiWidgetState* GetWidgetState(int32_t index)
{
    SRegistry& registry = GetRegistry();
    if (index < 0 || index >= static_cast<int32_t>(registry.states.size()) ||
        registry.states[index].ownIndex != index)
        return nullptr;
    return &registry.states[index];
}

bool IsWidgetStateRunning(int32_t index)
{
    const SVlmGuiWidgetState* state = GetWidgetState(index);
    return state && state->running;
}

bool StartWidgetState(int32_t index, float fraction)
{
    SVlmGuiWidgetState* state = GetWidgetState(index);
    if (!state)
        return false;
    if (state->nextIndex == -1 && !state->nextName.empty())
        state->nextIndex = FindWidgetStateByName(state->widget, state->nextName);
    if (state->running)
        return true;
    state->running = true;
    GetRegistry().pendingStarts.push_back({index, fraction});
    if (fraction < 1.0f || state->delay == 0.0f)
        QueueWidgetStateCallbacks(index, state->widget, state->onStart);
    return true;
}

void QueueWidgetStateCallbacks(int32_t index, CVlmGuiWidget* widget, const VlmGuiStateCallbacks& callbacks)
{
    if (callbacks.IsEmpty())
        return;
    GetRegistry().pendingCallbacks.push_back({index, callbacks, widget});
}

float StopWidgetState(int32_t index)
{
    SRegistry& registry = GetRegistry();
    for (size_t i = 0; i < registry.delayed.size(); ++i)
    {
        if (registry.delayed[i].index != index)
            continue;
        StopRecordSounds(registry.delayed[i]);
        if (i + 1 != registry.delayed.size())
            registry.delayed[i] = std::move(registry.delayed.back());
        registry.delayed.pop_back();
        break;
    }
    SwapRemoveIf(registry.pendingCallbacks,
                 [&](const SPendingCallbacks& pending) { return pending.index == index; });
    for (size_t i = 0; i < registry.playing.size(); ++i)
    {
        SRunningState& record = registry.playing[i];
        if (record.index != index)
            continue;
        StopRecordSounds(record);
        const float progress = record.duration > 0.0f ? record.elapsed / record.duration : 1.0f;
        if (i + 1 != registry.playing.size())
            registry.playing[i] = std::move(registry.playing.back());
        registry.playing.pop_back();
        return progress;
    }
    return 1.0f;
}

void StopWidgetStateSounds(int32_t index)
{
    SwapRemoveIf(GetRegistry().sounds,
                 [&](const SSoundInstance& sound)
                 {
                     if (sound.index != index)
                         return false;
                     StopSound(sound.event);
                     return true;
                 });
}

void CancelQueuedWidgetState(int32_t index)
{
    SRegistry& registry = GetRegistry();
    SwapRemoveIf(registry.stateCopies,
                 [&](const SVlmGuiWidgetState& copy) { return copy.ownIndex == index; });
    SwapRemoveIf(registry.pendingStarts, [&](const SPendingStart& start) { return start.index == index; });
}

void AddWidgetStateCopy(int32_t index)
{
    if (const SVlmGuiWidgetState* state = GetWidgetState(index))
        GetRegistry().stateCopies.push_back(*state);
}

float InterruptWidgetState(int32_t index)
{
    SVlmGuiWidgetState* state = GetWidgetState(index);
    if (!state)
        return 1.0f;
    StopWidgetStateSounds(index);
    CancelQueuedWidgetState(index);
    state = GetWidgetState(index);
    if (!state->running)
        return 1.0f;
    state->running = false;
    const float progress = StopWidgetState(index);
    // A copy: a finish callback may add states and move the array.
    state = GetWidgetState(index);
    VlmGuiStateCallbacks onFinish = state->onFinish;
    onFinish.Invoke(state->widget);
    return progress;
}

bool SwitchWidgetState(CVlmGuiWidget* widget, int32_t fromTrigger, int32_t toTrigger)
{
    const float progress = InterruptWidgetState(FindWidgetStateByTrigger(widget, fromTrigger));
    return StartWidgetState(FindWidgetStateByTrigger(widget, toTrigger), progress);
}

void TriggerWidgetState(CVlmGuiWidget* widget, int32_t trigger)
{
    StartWidgetState(FindWidgetStateByTrigger(widget, trigger), 1.0f);
}

SVlmGuiStateRegistryCounts GetWidgetStateRegistryCounts()
{
    const SRegistry& registry = GetRegistry();
    SVlmGuiStateRegistryCounts counts;
    counts.states = static_cast<int>(registry.states.size());
    counts.freeIndices = static_cast<int>(registry.freeIndices.size());
    counts.pendingStarts = static_cast<int>(registry.pendingStarts.size());
    counts.pendingCallbacks = static_cast<int>(registry.pendingCallbacks.size());
    counts.stateCopies = static_cast<int>(registry.stateCopies.size());
    counts.delayed = static_cast<int>(registry.delayed.size());
    counts.playing = static_cast<int>(registry.playing.size());
    counts.sounds = static_cast<int>(registry.sounds.size());
    return counts;
}
