// The GUI's small values held in CVlmAny (attach-to settings, a widget's data-handler record) and the
// typed operations on a widget's extension data, which keeps at most one value per type.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_widget.h"

struct SVlmGuiDataHandler;

namespace VlmGui
{
// How a widget follows the widget it is attached to, filled from an "attachto" block.
struct SAttachToWidget
{
    CString widgetId;
    // Not a property: the widget found for the id.
    CVlmGuiWidget* target = nullptr;
    int32_t widgetAnchor = 17;
    // The point of the target.
    int32_t parentAnchor = 17;
    EStackMode stackMode = STACK_MODE_NONE;
    bool inheritDataContext = true;
    EInheritVisibilityMode inheritVisibility = INHERIT_VISIBILITY_ALL;
    EAnchorBehavior anchorHorizontalBehavior = ANCHOR_BEHAVIOR_NONE;
    EAnchorBehavior anchorVerticalBehavior = ANCHOR_BEHAVIOR_NONE;
};
} // namespace VlmGui

// A list widget's data handler with its settings. It owns the handler and the item description, so
// it is never copied: a copy starts empty and a copy assignment changes nothing; only moves hand the
// owned objects on.
struct SVlmGuiWidgetDataHandlerData
{
    // The handler's own unit knows how to destroy it; the record only passes it on.
    using THandlerOwner = std::unique_ptr<SVlmGuiDataHandler, void (*)(SVlmGuiDataHandler*)>;

    SVlmGuiWidgetDataHandlerData() = default;
    SVlmGuiWidgetDataHandlerData(const SVlmGuiWidgetDataHandlerData&) {}
    SVlmGuiWidgetDataHandlerData& operator=(const SVlmGuiWidgetDataHandlerData&) { return *this; }
    SVlmGuiWidgetDataHandlerData(SVlmGuiWidgetDataHandlerData&& other) noexcept = default;
    SVlmGuiWidgetDataHandlerData& operator=(SVlmGuiWidgetDataHandlerData&& other) noexcept = default;

    THandlerOwner handler{nullptr, nullptr};
    int32_t wrapCount = -1;
    bool reuseWidgets = false;
    std::unique_ptr<SVlmGuiOptimizedDesc> itemDescription;
};

// "none", "flip", "mirror" or "slide", matched as written; any other word is reported and flips.
bool ConvertAnchorBehaviorProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat);

// Extension data of a widget.
template <typename T>
T* FindWidgetData(CVlmGuiWidget& widget)
{
    return widget.GetExtensionData().Find<T>();
}

template <typename T>
const T* FindWidgetData(const CVlmGuiWidget& widget)
{
    return widget.GetExtensionData().Find<T>();
}

template <typename T>
bool HasWidgetData(const CVlmGuiWidget& widget)
{
    return FindWidgetData<T>(widget) != nullptr;
}

// Replaces the held value of T, or appends one; the stored value is returned. A value given by rvalue
// is moved in, so owned records change hands rather than being copied.
template <typename T>
std::remove_cvref_t<T>* SetWidgetData(CVlmGuiWidget& widget, T&& value)
{
    using TValue = std::remove_cvref_t<T>;
    TValue* held = widget.GetExtensionData().GetOrCreate<TValue>();
    *held = std::forward<T>(value);
    return held;
}

// The later values move down and keep their order.
template <typename T>
void RemoveWidgetData(CVlmGuiWidget& widget)
{
    widget.GetExtensionData().Remove<T>();
}
