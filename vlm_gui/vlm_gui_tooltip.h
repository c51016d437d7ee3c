// The records a widget's tooltip handler fills: the tooltip request, the tooltip text, the counted
// tooltip callback and a widget's tooltip settings.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"

// The tooltip widget of the GUI files that every tooltip falls back to.
constexpr const char* kDefaultTooltipWidgetName = "DefaultTooltipWidget";

class CVlmGuiTooltipEvent;
class CVlmGuiWidget;
struct SVlmGuiTooltipRequest;

// Shared by a widget and the requests it fills.
class CVlmGuiTooltipText : public CVlmRefCounted
{
public:
    bool HasText() const { return !text.empty() || !delayedText.empty(); }

    CUTF8String text;
    CUTF8String delayedText;
};

// What a placement function is told.
struct SVlmGuiTooltipPlacement
{
    CVlmGuiWidget* tooltipWidget = nullptr;
    SVlmGuiTooltipRequest* request = nullptr;
    CVector2f mousePosition;
    // The position the context's default tooltip widget has in its file, added by mouse placement.
    CVector2f defaultOffset;
};

class CVlmGuiTooltipCallback : public CVlmRefCounted
{
public:
    // Run by the widget's tooltip handler before the request takes this callback.
    boost::function<void(CVlmGuiWidget*, CVlmGuiTooltipEvent&)> function;
    // Optional; replaces the default placement of the tooltip widget.
    boost::function<void(const SVlmGuiTooltipPlacement&, CVlmGuiTooltipCallback*)> placement;
    // What the function recorded last for the placement (vlm_gui_placement.h's STooltipFuncData).
    CVlmAny<32> functionData;
};

// Made fresh for every tooltip query.
struct SVlmGuiTooltipRequest
{
    CVlmPtr<CVlmGuiTooltipText> text;
    CVlmPtr<CVlmGuiTooltipCallback> callback;
    // Shown instead of a pooled tooltip widget.
    CVlmGuiWidget* customWidget = nullptr;
    CVector2f offset;
    // Used in place of the mouse position when bit 0 of the flags is set.
    CVector2f fixedPosition;
    CString widgetName = kDefaultTooltipWidgetName;
    uint8_t flags = 0;
};

// A widget's tooltip settings, in its extension data.
struct STooltipData
{
    uint32_t parentAnchor = 17;
    uint32_t widgetAnchor = 17;
    int32_t horizontalBehavior = 1;
    int32_t verticalBehavior = 3;
    CVector2f offset;
    CVlmPtr<CVlmGuiTooltipCallback> callback;
};
