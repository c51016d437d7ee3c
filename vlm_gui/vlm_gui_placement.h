// Keeping floating widgets on the screen: the per-axis attach behaviours (none, flip, mirror, slide)
// of attached widgets and tooltips, the tooltip callback kinds "mouse", "widget" and "window" with
// their data and placement functions, and the converter of the `tooltip_type` property.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_tooltip.h"

class CVlmGuiContext;
class CVlmGuiWidget;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiProperty;
struct SVlmGuiResolvedDesc;

// What a tooltip callback's data function recorded last, in its function data.
struct STooltipFuncData
{
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    // Root coordinates.
    float areaX = 0.0f;
    float areaY = 0.0f;
    uint32_t parentAnchor = 0;
    uint32_t widgetAnchor = 0;
    uint32_t verticalBehavior = 0;
    uint32_t horizontalBehavior = 0;
};

// The input of ApplyTooltipPlacement; positions are in root coordinates.
struct STooltipPlacement
{
    CVlmGuiWidget* tooltipWidget = nullptr;
    float pointX = 0.0f;
    float pointY = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float areaX = 0.0f;
    float areaY = 0.0f;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    uint32_t widgetAnchor = 0;
    uint32_t parentAnchor = 0;
    uint32_t verticalBehavior = 3;
    uint32_t horizontalBehavior = 2;
};

// The behaviours of an attached widget that would leave the screen: x, y are its global top-left as
// placed from the current anchors, width and height its scaled size. The caller places it again from
// the anchors as they come back and adds the offset.
void ApplyAttachBehaviours(int32_t horizontalBehaviour, int32_t verticalBehaviour, CVector2f* offset, float x,
                           float y, float width, float height, uint32_t* ownAnchor, uint32_t* targetAnchor,
                           float screenWidth, float screenHeight);

// The point of the area (x, y, w, h) that the anchor names; centres are rounded half away from zero.
CVector2f GetTooltipAreaAnchorPoint(float x, float y, float width, float height, uint32_t anchor);

// Places the tooltip widget with its widget anchor on the point plus the offset, keeping it on the
// screen by the behaviours; nothing for a widget without parent.
void ApplyTooltipPlacement(const STooltipPlacement& placement);

// The data functions: each records the area the tooltip belongs to in the callback's function data.
void MakeMouseTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                          CVlmGuiTooltipCallback* callback);
void MakeWidgetTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                           CVlmGuiTooltipCallback* callback);
void MakeWindowTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                           CVlmGuiTooltipCallback* callback);

// The placement functions. PositionTooltip puts the tooltip next to the mouse (or the request's fixed
// position) with the context's default offset; PlaceTooltipAtArea next to the recorded area.
void PositionTooltip(const SVlmGuiTooltipPlacement& args, CVlmGuiTooltipCallback* callback);
void PlaceTooltipAtArea(const SVlmGuiTooltipPlacement& args, CVlmGuiTooltipCallback* callback);

// A new callback of the kind "mouse", "widget" or "window"; null for any other name.
CVlmPtr<CVlmGuiTooltipCallback> MakeTooltipCallback(const char* kind);
// One process-wide callback of the kind "mouse".
CVlmPtr<CVlmGuiTooltipCallback> GetDefaultTooltipCallback();

// `tooltip_type`: a kind name in any case, or a callback registered by name with the factory.
bool ConvertTooltipTypeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                bool mayRepeat);
