// Widget animation state blocks: the `state` block language of widget descriptions and the record
// that reading one block produces (animations with their curves and values, sounds, callbacks).
#pragma once

#include <bit>
#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

class CVlmAudio2EventInfo;
class CVlmGuiWidget;
struct SVlmGuiCallback;
struct SVlmGuiOptimizedDesc;

// Index of the triggers a state name maps to; names of their own get kGuiStateTriggerNamed.
enum EVlmGuiStateTrigger : int32_t
{
    GUI_STATE_SHOW = 0,
    GUI_STATE_HIDE = 1,
    GUI_STATE_MOUSE_ENTER = 2,
    GUI_STATE_MOUSE_LEAVE = 3,
    GUI_STATE_MOUSE_HIERARCHY_ENTER = 4,
    GUI_STATE_MOUSE_HIERARCHY_LEAVE = 5,
    GUI_STATE_MOUSE_PRESS = 6,
    GUI_STATE_MOUSE_RELEASE = 7,
    GUI_STATE_MOUSE_CLICK = 8,
    GUI_STATE_ITEM_ADDED = 9,
    GUI_STATE_SUB_ITEM_ADDED = 10,
    GUI_STATE_SUB_ITEM_REMOVED = 11,
    GUI_STATE_NAMED = 12,
};

// The trigger of a state name; a name starting with '_' that is not built in logs the reserved-name
// error and counts as named.
int32_t GetGuiStateTrigger(const CString& name);

// Kind 0 is linear; kind 2 a cubic Bézier through (0, 0), (v0, v1), (v2, v3), (1, 1) as CSS
// timing functions read it.
struct SVlmGuiAnimationCurve
{
    static constexpr int32_t kLinear = 0;
    static constexpr int32_t kBezier = 2;

    // The eased progress of a linear progress t in [0, 1].
    float Evaluate(float t) const;

    int32_t kind = kLinear;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct SVlmGuiTextureModification
{
    CString name;
    int32_t index = -1;
    uint32_t reserved0 = 0;
    float alpha = 1.0f;
    uint32_t reserved1[2] = {0, 0};
    CVector2f translateUv;
    uint32_t reserved2 = 0;
    // Radians.
    float rotateUv = 0.0f;
};

enum EVlmGuiAnimationType : int32_t
{
    GUI_ANIMATION_NONE = 0,
    GUI_ANIMATION_POSITION = 1,
    GUI_ANIMATION_POSITION_X = 2,
    GUI_ANIMATION_POSITION_Y = 3,
    GUI_ANIMATION_MODIFY_TEXTURE = 4,
    GUI_ANIMATION_ALPHA = 5,
    GUI_ANIMATION_FRAME = 6,
    GUI_ANIMATION_SIZE = 7,
    GUI_ANIMATION_SCALE = 8,
};

// One animated property. The four value words hold, by type: the frame in w0; 1.0 and the alpha or
// scale in w0 and w1; x and y of a position or size in w2 and w3.
struct SVlmGuiAnimation
{
    float GetFloat(int word) const { return std::bit_cast<float>(value[word]); }
    void SetFloat(int word, float number) { value[word] = std::bit_cast<uint32_t>(number); }
    int32_t GetInt(int word) const { return static_cast<int32_t>(value[word]); }
    void SetInt(int word, int32_t number) { value[word] = static_cast<uint32_t>(number); }
    // The target as a point: (w2, w3) of positions and sizes, (w1, 0) of alpha and scale, (w0, 0)
    // of frames.
    CVector2f GetTarget() const;

    SVlmGuiAnimationCurve curve;
    int32_t type = GUI_ANIMATION_NONE;
    uint32_t value[4] = {0, 0, 0, 0};
    SVlmGuiTextureModification textureModification;
};

// Copies the curve, the type and the value words that the source's type uses onto the target.
void CopyGuiAnimation(SVlmGuiAnimation& target, const SVlmGuiAnimation& source);

struct SVlmGuiStateSoundParam
{
    CString name;
    float value = 0.0f;
};

struct SVlmGuiStateSound
{
    CVlmAudio2EventInfo* eventInfo = nullptr;
    CVlmArray<SVlmGuiStateSoundParam> params;
};

using VlmGuiStateCallbacks = CVlmCallbackList<void(CVlmGuiWidget*)>;
using VlmGuiAnimations = CVlmHybridArray<SVlmGuiAnimation, 4>;

// One state block as read.
struct SVlmGuiWidgetStateDesc
{
    CVlmGuiWidget* widget = nullptr;
    int32_t trigger = GUI_STATE_NAMED;
    CString name;
    float duration = 0.0f;
    float delay = 0.0f;
    VlmGuiAnimations animations;
    CString next;
    bool triggerOnCreate = false;
    SVlmGuiAnimationCurve curve;
    bool durationGiven = false;
    bool delayGiven = false;
    VlmGuiStateCallbacks onStart;
    VlmGuiStateCallbacks onFinish;
    CVlmArray<SVlmGuiStateSound> startSounds;
    CVlmArray<SVlmGuiStateSound> endSounds;
};

// One property of a state block; false for an unknown key (silently) and for a value it cannot read.
bool ReadWidgetStateProperty(SVlmGuiWidgetStateDesc& description, const SVlmGuiProperty& property);
// `on_start` or `on_finish`; false for any other callback.
bool SetWidgetStateCallbackProperty(SVlmGuiWidgetStateDesc& description, const SVlmGuiCallback& callback);
// One property of an `animation` block, or an animated property written in the state block itself.
bool ReadAnimation(SVlmGuiAnimation& animation, const SVlmGuiProperty& property);
bool ReadAnimationTextureProperty(SVlmGuiTextureModification& modification, const SVlmGuiProperty& property);
bool ReadStateSoundProperty(SVlmGuiStateSound& sound, const SVlmGuiProperty& property);

// Reads a whole block for the widget: its name, then its properties in order until one fails, then
// its callbacks. False when any read failed; data properties are left to the caller.
bool ReadWidgetStateBlock(CVlmGuiWidget* widget, const SVlmGuiOptimizedDesc& block,
                          SVlmGuiWidgetStateDesc& description);

// `onmouseenter`, `onmouseleave`, `onmousehierarchyenter` and `onmousehierarchyleave`: a state of the
// matching hover trigger whose on_start runs the callback's statement, handed to the widget's
// AddState.
bool AddHoverCallbackState(CVlmGuiWidget* widget, const SVlmGuiCallback& callback);
