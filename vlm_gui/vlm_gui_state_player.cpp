// The per-frame player of widget animation states. A start of fraction 1.0 with a delay waits in
// the delayed list; every other start, and a delayed one whose delay has passed, plays in the
// playing list, whose records hold the elapsed time and duration that StopWidgetState reports.
#include <cmath>

#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_audio2/vlm_audio2_null.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_state_registry_data.h"
#include "vlm_gui/vlm_gui_static_registrations.h"
#include "vlm_gui/vlm_gui_widget.h"

using namespace VlmGuiStates;

namespace
{

// Float sums of a resumed state (0.18 + 0.12) may fall short of the duration by a rounding step.
constexpr float kEndTolerance = 1e-5f;

using SpriteLayers = CVlmArray<CVlmGuiImageSprite::SSpriteTexture>;

// Asks the widget's look for its layer array and returns a pointer into that array, so Apply
// writes straight to the layer it finds. The result is null when the widget has no look, the look
// does not answer the property, the array is missing or no name matches. With duplicate names the
// first layer wins.
CVlmGuiImageSprite::SSpriteTexture* FindLayer(CVlmGuiWidget* widget, const CString& name)
{
    static const int kModifyTextures = LookupToken("modify_textures");
    CVlmGuiGfxType* look = widget->GetGfxType();
    if (!look)
        return nullptr;
    SVlmGuiProperty property;
    property.tokenId = kModifyTextures;
    // A typed null goes in first, so a look that answers without filling in an array is caught by
    // the null check below.
    property.value.Set(static_cast<SpriteLayers*>(nullptr));
    if (!look->GetProperty(property))
        return nullptr;
    SpriteLayers* layers = *property.value.Get<SpriteLayers*>();
    if (!layers)
        return nullptr;
    for (CVlmGuiImageSprite::SSpriteTexture& layer : *layers)
        if (layer.name == name)
            return &layer;
    return nullptr;
}

// The value is replaced only on success. On false it keeps what the caller put there, which
// ReadStart relies on for its fallback.
bool GetWidgetFloat(CVlmGuiWidget* widget, int tokenId, float& value)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    if (!widget->GetProperty(property))
        return false;
    value = *property.value.Get<float>();
    return true;
}

bool GetLookFrame(CVlmGuiWidget* widget, int32_t& frame)
{
    static const int kFrame = LookupToken("frame");
    CVlmGuiGfxType* look = widget->GetGfxType();
    if (!look)
        return false;
    SVlmGuiProperty property;
    property.tokenId = kFrame;
    property.value.Set(frame);
    if (!look->GetProperty(property))
        return false;
    frame = *property.value.Get<int32_t>();
    return true;
}

// The texture modification's alpha, translation and rotation as four floats.
SStartValue TextureValues(const SVlmGuiTextureModification& modification)
{
    return {
        {modification.alpha, modification.translateUv.x, modification.translateUv.y, modification.rotateUv}};
}

// Lays the target out in the slots ReadStart uses for the start, since Apply mixes the two slot by
// slot: x and y in slots 0 and 1, a single number in slot 0, and all four slots for a texture
// modification.
SStartValue TargetValue(const SVlmGuiAnimation& animation)
{
    if (animation.type == GUI_ANIMATION_MODIFY_TEXTURE)
        return TextureValues(animation.textureModification);
    const CVector2f target = animation.GetTarget();
    return {{target.x, target.y, 0.0f, 0.0f}};
}

// Begins with the target and overwrites what can be read from the widget. A property that cannot
// be read thus has equal start and target, and the animation shows its target at any progress:
// with an unreadable alpha and a target of 0.5, 0.5 + 0 * p stays 0.5.
SStartValue ReadStart(CVlmGuiWidget* widget, const SVlmGuiAnimation& animation)
{
    static const int kAlpha = LookupToken("alpha");
    SStartValue start = TargetValue(animation);
    switch (animation.type)
    {
    case GUI_ANIMATION_POSITION:
    case GUI_ANIMATION_POSITION_X:
    case GUI_ANIMATION_POSITION_Y:
    {
        const CVector2f anchored = widget->GetAnchoredPosition();
        start.values[0] = anchored.x;
        start.values[1] = anchored.y;
        break;
    }
    case GUI_ANIMATION_SIZE:
        start.values[0] = widget->GetSize().x;
        start.values[1] = widget->GetSize().y;
        break;
    case GUI_ANIMATION_SCALE:
        start.values[0] = widget->GetScale();
        break;
    case GUI_ANIMATION_ALPHA:
        GetWidgetFloat(widget, kAlpha, start.values[0]);
        break;
    case GUI_ANIMATION_FRAME:
    {
        int32_t frame = 0;
        if (GetLookFrame(widget, frame))
            start.values[0] = static_cast<float>(frame);
        break;
    }
    case GUI_ANIMATION_MODIFY_TEXTURE:
        if (const CVlmGuiImageSprite::SSpriteTexture* layer =
                FindLayer(widget, animation.textureModification.name))
            start = {{layer->alpha, layer->translateUv.x, layer->translateUv.y, layer->rotateUv}};
        break;
    default:
        break;
    }
    return start;
}

// Does not clamp p, so a curve that overshoots carries the value past its target: from 10 to 20 at
// p = 1.2 gives 22.
float Mix(float from, float to, float p)
{
    return from + (to - from) * p;
}

void Apply(CVlmGuiWidget* widget, const SVlmGuiAnimation& animation, const SStartValue& start, float p)
{
    static const int kAlpha = LookupToken("alpha");
    static const int kFrame = LookupToken("frame");
    const SStartValue target = TargetValue(animation);
    float value[4];
    for (int i = 0; i < 4; ++i)
        value[i] = Mix(start.values[i], target.values[i], p);
    switch (animation.type)
    {
    case GUI_ANIMATION_POSITION:
        widget->SetPosition({value[0], value[1]}, widget->GetWidgetAnchor(), true);
        break;
    // The present position is read again on each call and only one coordinate replaced, so the
    // other axis keeps whatever another animation gave it. Mixing both from the stored start would
    // undo that movement.
    case GUI_ANIMATION_POSITION_X:
    case GUI_ANIMATION_POSITION_Y:
    {
        CVector2f anchored = widget->GetAnchoredPosition();
        if (animation.type == GUI_ANIMATION_POSITION_X)
            anchored.x = Mix(start.values[0], animation.GetFloat(2), p);
        else
            anchored.y = Mix(start.values[1], animation.GetFloat(3), p);
        widget->SetPosition(anchored, widget->GetWidgetAnchor(), true);
        break;
    }
    case GUI_ANIMATION_SIZE:
        widget->Resize({value[0], value[1]}, widget->GetWidgetAnchor(), false, true);
        break;
    case GUI_ANIMATION_SCALE:
        widget->SetScale(value[0]);
        break;
    case GUI_ANIMATION_ALPHA:
    {
        SVlmGuiProperty property;
        property.tokenId = kAlpha;
        property.value.Set(value[0]);
        widget->SetProperty(property);
        break;
    }
    case GUI_ANIMATION_FRAME:
    {
        SVlmGuiProperty property;
        property.tokenId = kFrame;
        // Rounds to the nearest frame instead of truncating: going from frame 0 to 3, a progress
        // of 0.5 gives 1.5 and shows frame 2.
        property.value.Set(static_cast<int32_t>(std::lround(value[0])));
        if (CVlmGuiGfxType* look = widget->GetGfxType())
            look->SetProperty(property);
        // Backgrounds get the same frame as the look, although the start frame was read from the
        // look alone.
        for (const CVlmPtr<CVlmGuiGfxType>& background : widget->GetBackgrounds())
            background->SetProperty(property);
        break;
    }
    case GUI_ANIMATION_MODIFY_TEXTURE:
        // Found by name on each call, so no pointer into the layer array is kept from one frame to
        // the next. A layer that is absent is skipped.
        if (CVlmGuiImageSprite::SSpriteTexture* layer = FindLayer(widget, animation.textureModification.name))
        {
            layer->alpha = value[0];
            layer->translateUv = {value[1], value[2]};
            layer->rotateUv = value[3];
        }
        break;
    default:
        break;
    }
}

// Appends each started event under the state's index. The caller picks the list: start sounds go
// into the state's running record, end sounds into the registry, where ReleaseFinishedSounds
// collects them.
void PlaySounds(int32_t index, const CVlmArray<SVlmGuiStateSound>& sounds, std::vector<SSoundInstance>& into)
{
    for (const SVlmGuiStateSound& sound : sounds)
    {
        if (!sound.eventInfo)
            continue;
        // The null event info stands for one shared event, so no instance is created for it.
        CVlmAudio2Event* event = sound.eventInfo == &NAudio2Null::GetNullEventInfo()
                                     ? &NAudio2Null::GetNullEvent()
                                     : sound.eventInfo->CreateInstance();
        if (!event)
            continue;
        // Parameters are set before Start so that the sound begins with them.
        for (const SVlmGuiStateSoundParam& param : sound.params)
            event->SetParameter(param.name.c_str(), param.value);
        event->Start();
        into.push_back({index, event});
    }
}

// Released once they have played out; the silent back end's event is never released.
void ReleaseFinishedSounds()
{
    SwapRemoveIf(GetRegistry().sounds,
                 [](const SSoundInstance& sound)
                 {
                     if (sound.event == &NAudio2Null::GetNullEvent())
                         return true;
                     if (sound.event->IsPlaying())
                         return false;
                     sound.event->Release();
                     return true;
                 });
}

bool InContext(const SVlmGuiWidgetState* state, const CVlmGuiContext* context)
{
    return state && state->widget && state->widget->GetContext() == context;
}

// The pointer is into the vector and holds only until the list next grows or shrinks, so look the
// record up again after anything that may start or stop a state.
SRunningState* FindRecord(std::vector<SRunningState>& list, int32_t index)
{
    for (SRunningState& record : list)
        if (record.index == index)
            return &record;
    return nullptr;
}

// Moves the entries of the context out of the list, in order.
template <typename T, typename TContextOf>
std::vector<T> TakeForContext(std::vector<T>& list, const CVlmGuiContext* context, TContextOf contextOf)
{
    // The list is replaced before the caller handles the taken entries. Whatever a callback adds
    // to it meanwhile therefore waits for the next update and does not disturb the loop over the
    // taken ones.
    std::vector<T> taken;
    std::vector<T> kept;
    for (T& entry : list)
        (contextOf(entry) == context ? taken : kept).push_back(std::move(entry));
    list = std::move(kept);
    return taken;
}

void RunCallbacks(int32_t index, CVlmGuiWidget* widget, const VlmGuiStateCallbacks& callbacks)
{
    // The index may by now be empty or belong to another widget's state. Comparing the pointers
    // before calling IsDestroyed keeps a stale widget pointer from being dereferenced.
    const SVlmGuiWidgetState* state = GetWidgetState(index);
    if (!state || state->widget != widget || widget->IsDestroyed())
        return;
    // Invokes a copy, because a callback may change or remove the state that owns the list.
    VlmGuiStateCallbacks copy = callbacks;
    copy.Invoke(widget);
}

// Starts playing a state at the elapsed time; a start that resumes part way continues from the
// widget's present values as if it had run from the beginning.
void BeginPlay(int32_t index, float elapsed, float firstStep, bool runOnStart)
{
    // A firstStep of zero or more replaces the first frame's time step; a negative one means the
    // ordinary step.
    SVlmGuiWidgetState* state = GetWidgetState(index);
    if (!state)
        return;
    CVlmGuiWidget* widget = state->widget;
    SRunningState record;
    record.index = index;
    record.duration = state->duration;
    record.elapsed = elapsed;
    record.firstStep = firstStep;
    // The record has its own copy of the animations, which keeps them matched with the starts
    // gathered below even if the state changes while it plays.
    record.animations = state->animations;
    for (const SVlmGuiAnimation& animation : record.animations)
    {
        SStartValue start = ReadStart(widget, animation);
        // Eased progress already made at the resume point. A zero duration gives 0, which avoids
        // the division and keeps the values just read.
        const float p = record.duration > 0.0f
                            ? animation.curve.Evaluate(std::min(elapsed / record.duration, 1.0f))
                            : 0.0f;
        // Solves Mix for its start, so that the first applied value continues from the present
        // one. With a present alpha of 0.7, a target of 1 and p = 0.4, the start is (0.7 - 0.4) /
        // 0.6 = 0.5, and mixing 0.5 to 1 at 0.4 gives 0.7 again. At p = 1 the division would fail,
        // so the present value stays as the start.
        if (p > 0.0f && p < 1.0f)
        {
            const SStartValue target = TargetValue(animation);
            for (int i = 0; i < 4; ++i)
                start.values[i] = (start.values[i] - target.values[i] * p) / (1.0f - p);
        }
        record.starts.push_back(start);
    }
    PlaySounds(index, state->startSounds, record.sounds);
    // Listed before on_start runs, so a callback that acts on this state finds it playing. The
    // push may move the other records in memory.
    GetRegistry().playing.push_back(std::move(record));
    if (runOnStart)
        RunCallbacks(index, widget, GetWidgetState(index)->onStart);
}

// Ends a state in a fixed order: its record leaves the playing list, the running flag drops,
// on_finish runs, then the end sounds and the next state start.
void Finish(int32_t index)
{
    SRegistry& registry = GetRegistry();
    for (size_t i = 0; i < registry.playing.size(); ++i)
    {
        if (registry.playing[i].index != index)
            continue;
        // The start sounds play out under the state's index.
        for (const SSoundInstance& sound : registry.playing[i].sounds)
            registry.sounds.push_back(sound);
        // The last record fills the gap, so the list does not keep its order. The test avoids
        // moving a record onto itself.
        if (i + 1 != registry.playing.size())
            registry.playing[i] = std::move(registry.playing.back());
        registry.playing.pop_back();
        break;
    }
    SVlmGuiWidgetState* state = GetWidgetState(index);
    if (!state)
        return;
    CVlmGuiWidget* widget = state->widget;
    // Cleared before on_finish, so a callback that starts the same state again does not have its
    // flag wiped afterwards.
    state->running = false;
    RunCallbacks(index, widget, state->onFinish);
    // Fetched again because on_finish may have removed the state or let another widget take its
    // index; the end sounds and the next state are then dropped.
    state = GetWidgetState(index);
    if (!state || state->widget != widget)
        return;
    PlaySounds(index, state->endSounds, registry.sounds);
    if (state->nextIndex >= 0)
        StartWidgetState(state->nextIndex, 1.0f);
}

// The starts run parallel to the animations, index by index. Each animation eases the shared
// linear progress through its own curve.
void ApplyAll(CVlmGuiWidget* widget, const VlmGuiAnimations& animations,
              const std::vector<SStartValue>& starts, float linear)
{
    for (int i = 0; i < animations.GetSize(); ++i)
        Apply(widget, animations[i], starts[i], animations[i].curve.Evaluate(linear));
}

} // namespace

// Handles the context's entries in stages: state copies, pending callbacks, pending starts,
// delays, then playing states. A start taken here can thus reach the playing stage and show its
// first step in the same call. Returns true if a copy was applied or a state was started, waiting
// or playing, including the call in which the last one ends; pending callbacks alone do not count.
bool UpdateWidgetAnimations(CVlmGuiContext* context, float seconds)
{
    bool active = false;
    SRegistry& registry = GetRegistry();
    // A frozen speed ends every state at once, or a hiding widget would never hide.
    const bool instant = g_guiAnimationTimeScale <= 0.0f;
    const float step = instant ? 0.0f : seconds * g_guiAnimationTimeScale;
    // Covers the sounds of every context, unlike the stages below.
    ReleaseFinishedSounds();

    for (const SVlmGuiWidgetState& copy :
         TakeForContext(registry.stateCopies, context,
                        [](const SVlmGuiWidgetState& entry)
                        { return entry.widget ? entry.widget->GetContext() : nullptr; }))
    {
        const SVlmGuiWidgetState* state = GetWidgetState(copy.ownIndex);
        if (!state || state->widget != copy.widget || copy.widget->IsDestroyed())
            continue;
        active = true;
        // Sets the target at once, with no playing record, sounds or callbacks.
        for (const SVlmGuiAnimation& animation : copy.animations)
            Apply(copy.widget, animation, TargetValue(animation), 1.0f);
    }

    for (const SPendingCallbacks& pending :
         TakeForContext(registry.pendingCallbacks, context,
                        [](const SPendingCallbacks& entry) { return entry.widget->GetContext(); }))
        RunCallbacks(pending.index, pending.widget, pending.callbacks);

    for (const SPendingStart& start :
         TakeForContext(registry.pendingStarts, context,
                        [](const SPendingStart& entry)
                        {
                            const SVlmGuiWidgetState* state = GetWidgetState(entry.index);
                            return state && state->widget ? state->widget->GetContext() : nullptr;
                        }))
    {
        const SVlmGuiWidgetState* state = GetWidgetState(start.index);
        // A state stopped since its start was queued is dropped here.
        if (!state || !state->running)
            continue;
        active = true;
        // The fraction is the part still to be played. Only a full start waits for the delay.
        if (start.fraction >= 1.0f && state->delay > 0.0f)
        {
            SRunningState record;
            record.index = start.index;
            // In the delayed list the duration field holds the delay, not the length of the
            // animation.
            record.duration = state->delay;
            registry.delayed.push_back(std::move(record));
        }
        else
        {
            // Turns the remaining fraction into elapsed time: 0.25 of a 0.4 second state begins at
            // 0.3 seconds.
            BeginPlay(start.index, (1.0f - start.fraction) * state->duration, -1.0f, false);
        }
    }

    // Indices are gathered first because starting and finishing states changes the lists during
    // the loops. Each record is then looked up again, and one that has gone is skipped.
    std::vector<int32_t> indices;
    for (const SRunningState& record : registry.delayed)
        if (InContext(GetWidgetState(record.index), context))
            indices.push_back(record.index);
    active |= !indices.empty();
    for (int32_t index : indices)
    {
        SRunningState* record = FindRecord(registry.delayed, index);
        if (!record)
            continue;
        record->elapsed += step;
        if (!instant && record->elapsed < record->duration)
            continue;
        // Time beyond the delay becomes the first step of the animation, so a long frame loses
        // nothing: a delay of 0.1 reached at 0.12 carries 0.02. It is worked out before the record
        // is overwritten below.
        const float carry = instant ? 0.0f : record->elapsed - record->duration;
        if (record != &registry.delayed.back())
            *record = std::move(registry.delayed.back());
        // Removed before BeginPlay, whose on_start callbacks may themselves change this list.
        registry.delayed.pop_back();
        BeginPlay(index, 0.0f, carry, true);
    }

    indices.clear();
    // Gathered after the delay stage, so states whose delay has just passed are advanced in this
    // call too.
    for (const SRunningState& record : registry.playing)
        if (InContext(GetWidgetState(record.index), context))
            indices.push_back(record.index);
    active |= !indices.empty();
    for (int32_t index : indices)
    {
        SRunningState* record = FindRecord(registry.playing, index);
        const SVlmGuiWidgetState* state = GetWidgetState(index);
        if (!record || !state)
            continue;
        // A carried step is used once in place of the frame's step, then reset. A carry of exactly
        // 0 counts as well, so a state whose delay ended on this frame is not advanced by the
        // whole step.
        record->elapsed += record->firstStep >= 0.0f ? record->firstStep : step;
        record->firstStep = -1.0f;
        if (instant)
            record->elapsed = record->duration;
        const bool done = record->elapsed >= record->duration - kEndTolerance;
        // A finished state gets exactly 1, even if the tolerance ended it slightly early. A zero
        // duration is done on its first pass, so the division is not reached.
        const float linear = done || record->duration <= 0.0f ? 1.0f : record->elapsed / record->duration;
        ApplyAll(state->widget, record->animations, record->starts, linear);
        // Comes after the last values are applied, so on_finish sees the widget in its end state.
        // Finish removes the record, which must not be used after it.
        if (done)
            Finish(index);
    }
    return active;
}
