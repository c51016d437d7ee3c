// The GUI's keyword enumerations, bit words and pixel-or-percent values, as converted properties hold
// them in their CVlmAny.
#pragma once

#include <cstdint>

namespace VlmGui
{
enum EStackMode : int32_t
{
    STACK_MODE_NONE = 0,
    STACK_MODE_TOP = 1,
    STACK_MODE_BOTTOM = 2,
    STACK_MODE_FRONT = 3,
    STACK_MODE_BEHIND = 4,
};

enum EInheritVisibilityMode : int32_t
{
    INHERIT_VISIBILITY_NONE = 0,
    INHERIT_VISIBILITY_VISIBLE = 1,
    INHERIT_VISIBILITY_HIDDEN = 2,
    INHERIT_VISIBILITY_ALL = 3,
};

enum EAnchorBehavior : int32_t
{
    ANCHOR_BEHAVIOR_NONE = 0,
    ANCHOR_BEHAVIOR_FLIP = 1,
    ANCHOR_BEHAVIOR_MIRROR = 2,
    ANCHOR_BEHAVIOR_SLIDE = 3,
};

enum EModality : int32_t
{
    MODALITY_ALL = 0,
    MODALITY_GUI = 1,
};

// No keyword gives 4.
enum ELayoutPolicy : int32_t
{
    LAYOUT_POLICY_FIXED = 0,
    LAYOUT_POLICY_GROWING = 1,
    LAYOUT_POLICY_SHRINKING = 2,
    LAYOUT_POLICY_PREFERRED = 3,
    LAYOUT_POLICY_EXPANDING = 5,
};

enum EAlign : int32_t
{
    ALIGN_NONE = 0,
    ALIGN_TOP = 1,
    ALIGN_BOTTOM = 2,
    ALIGN_LEFT = 3,
    ALIGN_RIGHT = 4,
};

// The corner a layout starts from.
enum EAnchor : int32_t
{
    ANCHOR_TOP_LEFT = 0,
    ANCHOR_TOP_RIGHT = 1,
    ANCHOR_BOTTOM_LEFT = 2,
    ANCHOR_BOTTOM_RIGHT = 3,
};

enum EScrollBarPolicy : int32_t
{
    SCROLLBAR_AS_NEEDED = 0,
    SCROLLBAR_ALWAYS_OFF = 1,
    SCROLLBAR_ALWAYS_ON = 2,
};

enum EDirection : int32_t
{
    DIRECTION_HORIZONTAL = 0,
    DIRECTION_VERTICAL = 1,
};

enum EElide : int32_t
{
    ELIDE_NONE = 0,
    ELIDE_RIGHT = 1,
    ELIDE_LEFT = 2,
    ELIDE_MIDDLE = 3,
};

enum EFontWeight : int32_t
{
    FONT_WEIGHT_REGULAR = 0,
    FONT_WEIGHT_LIGHT = 1,
    FONT_WEIGHT_SEMIBOLD = 2,
    FONT_WEIGHT_BOLD = 3,
    FONT_WEIGHT_EXTRABOLD = 4,
};

enum EButtonTrigger : int32_t
{
    BUTTON_TRIGGER_NONE = 0,
    BUTTON_TRIGGER_PRESS = 1,
    BUTTON_TRIGGER_RELEASE = 2,
    BUTTON_TRIGGER_DOUBLE_CLICK = 3,
};

enum EButtonIgnore : int32_t
{
    BUTTON_IGNORE_NONE = 0,
    BUTTON_IGNORE_LEFT = 1,
    BUTTON_IGNORE_RIGHT = 2,
};

enum EReorderOnMouse : int32_t
{
    REORDER_NEVER = 0,
    REORDER_PRESS_TOP = 1,
    REORDER_PRESS_BOTTOM = 2,
    REORDER_RELEASE_TOP = 3,
    REORDER_RELEASE_BOTTOM = 4,
};
} // namespace VlmGui

// Bits of a text alignment: the anchor bits plus the baseline bit. Text starts at 193 (left, vcenter,
// baseline).
enum ETextAlignment : int32_t
{
    TEXT_ALIGN_LEFT = 1,
    TEXT_ALIGN_RIGHT = 2,
    TEXT_ALIGN_HCENTER = 4,
    TEXT_ALIGN_TOP = 16,
    TEXT_ALIGN_BOTTOM = 32,
    TEXT_ALIGN_VCENTER = 64,
    TEXT_ALIGN_BASELINE = 128,
    TEXT_ALIGN_HORIZONTAL_MASK = 7,
    TEXT_ALIGN_VERTICAL_MASK = 112,
};

// Bits of a picture's mirroring.
enum EMirror : int32_t
{
    MIRROR_HORIZONTAL = 1,
    MIRROR_VERTICAL = 2,
};

// The mouse buttons a widget lets through; held as an 8-bit value.
enum EFilterMouse : uint8_t
{
    FILTER_MOUSE_LEFT = 1,
    FILTER_MOUSE_RIGHT = 2,
    FILTER_MOUSE_MID = 4,
    FILTER_MOUSE_WHEEL = 8,
    FILTER_MOUSE_ALL = 255,
};

// N lengths, each in pixels or, when its flag is set, a fraction of the parent's extent on that axis
// (0.5 is half; written 50%).
template <int N, typename T = float>
struct CVlmGuiPercentValue
{
    T values[N] = {};
    bool percent[N] = {};

    friend bool operator==(const CVlmGuiPercentValue& a, const CVlmGuiPercentValue& b)
    {
        for (int i = 0; i < N; ++i)
            if (!(a.values[i] == b.values[i]) || a.percent[i] != b.percent[i])
                return false;
        return true;
    }
};
