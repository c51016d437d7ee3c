/*
 * Keeps floating widgets on the screen by correcting offsets and swapping anchor sides, with the
 * horizontal and vertical axes handled apart. A tooltip passes two stages: its callback's data
 * function records an area, anchors and behaviours in the callback, then the placement function
 * reads them back and hands them to a shared final step that resolves both axes and moves the
 * widget. The recording has to come first; without it, placement uses the pointer or fixed
 * position and slides on both axes. Points and areas stay in root coordinates until the final step
 * converts to the parent's space.
 */
#include "vlm_gui/vlm_gui_placement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// These masks isolate one axis, so an anchor can be compared with a single side while bits of the
// other axis are also set.
constexpr uint32_t kHorizontalBits = kGuiAnchorLeft | kGuiAnchorRight | kGuiAnchorHCenter;
constexpr uint32_t kVerticalBits = kGuiAnchorTop | kGuiAnchorBottom | kGuiAnchorVCenter;

// The anchor bits of one axis: the near and the far side.
struct SAxisBits
{
    uint32_t nearSide;
    uint32_t farSide;
};
constexpr SAxisBits kAxisBits[2] = {{kGuiAnchorLeft, kGuiAnchorRight}, {kGuiAnchorTop, kGuiAnchorBottom}};

// Sets the new bit even if the old one was absent, so callers test the old bit first.
void Swap(uint32_t& anchor, uint32_t from, uint32_t to)
{
    anchor = (anchor & ~from) | to;
}

float Round(float value)
{
    // The cast towards zero after adding half gives 3 for 2.5 and -3 for -2.5.
    return std::trunc(value < 0.0f ? value - 0.5f : value + 0.5f);
}

// The start that puts an extent inside [0, screen]; 0 when it is larger than the screen.
float SlideStart(float start, float extent, float screen)
{
    // The size test also protects std::clamp, whose upper bound must not be below its lower one.
    // With extent 200 and screen 1920, a start of 1820 becomes 1720.
    return extent > screen ? 0.0f : std::clamp(start, 0.0f, screen - extent);
}

// One axis of an attached widget: position and extent from its current placement, the offset to add.
void AttachAxis(int32_t behaviour, float& offset, float position, float extent, float screen, uint32_t& own,
                uint32_t& target, const SAxisBits& bits)
{
    if (behaviour == VlmGui::ANCHOR_BEHAVIOR_NONE)
    {
        // Offsets point inwards from the anchored side, so 10 on a far-anchored widget becomes -10
        // even when no screen test is wanted.
        if (own & bits.farSide)
            offset = -offset;
        return;
    }
    // A slide gives the final offset itself; the far-side negation below would undo it.
    auto slide = [&] { offset = SlideStart(position + offset, extent, screen) - position; };
    if (screen - (extent + position + offset) < 0.0f)
    {
        // With position 1800, offset 20, extent 200 and screen 1920 the end would be 2020; the
        // start slides to 1720 and the offset becomes -80.
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_SLIDE)
            return slide();
        if (own & bits.nearSide)
        {
            if (behaviour == VlmGui::ANCHOR_BEHAVIOR_MIRROR)
            {
                offset = -offset;
                if (target & bits.farSide)
                    Swap(target, bits.farSide, bits.nearSide);
            }
            Swap(own, bits.nearSide, bits.farSide);
        }
    }
    if (offset + position < 0.0f)
    {
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_SLIDE)
            return slide();
        // A far-anchored widget at position -30 with offset 10 starts at -20 and is re-anchored to
        // its near side. Flip then yields offset -10 and leaves the target alone; mirror keeps 10
        // and moves a near target anchor to the far side.
        if (own & bits.farSide)
        {
            Swap(own, bits.farSide, bits.nearSide);
            if (behaviour == VlmGui::ANCHOR_BEHAVIOR_FLIP)
                offset = -offset;
            else if (target & bits.nearSide)
                Swap(target, bits.nearSide, bits.farSide);
        }
        // Returning here skips the negation below, so the offset is already final.
        return;
    }
    if (own & bits.farSide)
        offset = -offset;
}

// One axis of a tooltip: the point, the offset and the scaled extent; a far-anchored tooltip takes
// its offset mirrored.
void TooltipAxis(uint32_t behaviour, float& offset, float point, float extent, float screen,
                 uint32_t& widgetAnchor, uint32_t& parentAnchor, const SAxisBits& bits)
{
    // Only the edge opposite the anchored side is tested, and a swapped side is not tested again.
    // An axis with neither side bit, such as a centred one, keeps its offset and may leave the
    // screen.
    if (widgetAnchor & bits.nearSide)
    {
        if (point + offset + extent <= screen || behaviour == VlmGui::ANCHOR_BEHAVIOR_NONE)
            return;
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_SLIDE)
        {
            // The result is relative to the point, since the caller adds the point again: point
            // 1900, offset 10, extent 200 and screen 1920 give start 1720 and offset -180.
            offset = SlideStart(point + offset, extent, screen) - point;
            return;
        }
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_MIRROR)
        {
            offset = -offset;
            if (parentAnchor & bits.farSide)
                Swap(parentAnchor, bits.farSide, bits.nearSide);
        }
        Swap(widgetAnchor, bits.nearSide, bits.farSide);
    }
    else if (widgetAnchor & bits.farSide)
    {
        if (point - offset - extent >= 0.0f || behaviour == VlmGui::ANCHOR_BEHAVIOR_NONE)
        {
            offset = -offset;
            return;
        }
        // Point 50, offset 10 and extent 200 would start at -160. The start slides to 0, the far
        // edge to 200, and the offset becomes 150.
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_SLIDE)
        {
            // The point plus the offset is the far edge.
            offset = SlideStart(point - offset - extent, extent, screen) + extent - point;
            return;
        }
        Swap(widgetAnchor, bits.farSide, bits.nearSide);
        if (behaviour == VlmGui::ANCHOR_BEHAVIOR_FLIP)
            offset = -offset;
        else if (parentAnchor & bits.nearSide)
            Swap(parentAnchor, bits.nearSide, bits.farSide);
    }
}

// A null result means that no area was recorded, and both placement functions then have a
// fallback.
const STooltipFuncData* FindFuncData(const CVlmGuiTooltipCallback* callback)
{
    return callback ? callback->functionData.Get<STooltipFuncData>() : nullptr;
}

// The area of the widget in root coordinates with the settings' anchors and behaviours.
STooltipFuncData WidgetArea(CVlmGuiWidget* widget, const STooltipData& settings)
{
    // Size is in the widget's own units while the origin is in root coordinates, so the size is
    // scaled: 100 at scale 1.5 records 150. The parent anchor stays 0 here; a caller that needs it
    // sets it afterwards.
    const float scale = widget->GetAccumulatedScale();
    const CVector2f origin = widget->MapToGlobal({0.0f, 0.0f});
    STooltipFuncData data;
    data.areaWidth = widget->GetSize().x * scale;
    data.areaHeight = widget->GetSize().y * scale;
    data.areaX = origin.x;
    data.areaY = origin.y;
    data.widgetAnchor = settings.widgetAnchor;
    data.verticalBehavior = static_cast<uint32_t>(settings.verticalBehavior);
    data.horizontalBehavior = static_cast<uint32_t>(settings.horizontalBehavior);
    return data;
}

} // namespace

void CVlmGuiWidget::ClampToScreen()
{
    const CVector2f global = MapToGlobal({0.0f, 0.0f});
    const float scale = GetAccumulatedScale();
    const CVector2f extent = m_size * scale;
    const CVector2f& screen = m_context->GetScreenSize();
    CVector2f clamped;
    // A widget larger than the screen ends at 0, so its top-left stays visible. With screen 1920
    // and extent 300, a global 1800 becomes 1620.
    for (int axis = 0; axis < 2; ++axis)
        clamped[axis] =
            global[axis] < 0.0f ? 0.0f : std::min(global[axis], std::max(screen[axis] - extent[axis], 0.0f));
    // The move in the parent's space is the global move over the inherited scale.
    const CVector2f moved = (clamped - global) * (m_scale / scale);
    // Own scale 2 under an accumulated scale of 6 leaves 3 inherited, so a global move of 30 is 10
    // here. A widget already inside is not moved at all.
    if (moved != CVector2f())
        Move(m_position + moved);
}

void ApplyAttachBehaviours(int32_t horizontalBehaviour, int32_t verticalBehaviour, CVector2f* offset, float x,
                           float y, float width, float height, uint32_t* ownAnchor, uint32_t* targetAnchor,
                           float screenWidth, float screenHeight)
{
    // The axes share the anchor words, but each call changes only the bits of its own axis.
    AttachAxis(horizontalBehaviour, offset->x, x, width, screenWidth, *ownAnchor, *targetAnchor,
               kAxisBits[0]);
    AttachAxis(verticalBehaviour, offset->y, y, height, screenHeight, *ownAnchor, *targetAnchor,
               kAxisBits[1]);
}

CVector2f GetTooltipAreaAnchorPoint(float x, float y, float width, float height, uint32_t anchor)
{
    // Left, top or no bit on an axis keeps the area's start. A centre on x 100 and width 101 gives
    // 100 + 51 = 151.
    CVector2f point(x, y);
    if ((anchor & kHorizontalBits) == kGuiAnchorRight)
        point.x += width;
    else if ((anchor & kHorizontalBits) == kGuiAnchorHCenter)
        point.x += Round(width / 2.0f);
    if ((anchor & kVerticalBits) == kGuiAnchorBottom)
        point.y += height;
    else if ((anchor & kVerticalBits) == kGuiAnchorVCenter)
        point.y += Round(height / 2.0f);
    return point;
}

void ApplyTooltipPlacement(const STooltipPlacement& placement)
{
    CVlmGuiWidget* tooltip = placement.tooltipWidget;
    if (!tooltip || !tooltip->GetParent())
        return;
    const CVector2f extent = tooltip->GetSize() * tooltip->GetAccumulatedScale();
    const CVector2f& screen = tooltip->GetContext()->GetScreenSize();
    // Working copies, because the axis calls may swap sides and the placement is const.
    uint32_t widgetAnchor = placement.widgetAnchor;
    uint32_t parentAnchor = placement.parentAnchor;
    CVector2f offset(placement.offsetX, placement.offsetY);
    TooltipAxis(placement.horizontalBehavior, offset.x, placement.pointX, extent.x, screen.x, widgetAnchor,
                parentAnchor, kAxisBits[0]);
    TooltipAxis(placement.verticalBehavior, offset.y, placement.pointY, extent.y, screen.y, widgetAnchor,
                parentAnchor, kAxisBits[1]);
    // Keeps the widget where it is under its new anchor.
    if (widgetAnchor != tooltip->GetWidgetAnchor())
        tooltip->SetWidgetAnchor(widgetAnchor);
    // The point is derived again because mirroring may have moved the parent anchor to the other
    // side of the area. A parent anchor of 0 means there is no area to follow, so the given point
    // stands.
    const CVector2f point =
        parentAnchor != 0 ? GetTooltipAreaAnchorPoint(placement.areaX, placement.areaY, placement.areaWidth,
                                                      placement.areaHeight, parentAnchor)
                          : CVector2f(placement.pointX, placement.pointY);
    const CVlmGuiWidget* parent = tooltip->GetParent();
    // Undoes the parent's origin and scale: with origin 100 and scale 2, a root coordinate of 300
    // becomes 100.
    const CVector2f local =
        (point + offset - parent->MapToGlobal({0.0f, 0.0f})) * (1.0f / parent->GetAccumulatedScale());
    tooltip->SetPosition(local, widgetAnchor, true);
}

void MakeMouseTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                          CVlmGuiTooltipCallback* callback)
{
    callback->functionData.Set(WidgetArea(widget, settings));
}

void MakeWidgetTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                           CVlmGuiTooltipCallback* callback)
{
    STooltipFuncData data = WidgetArea(widget, settings);
    data.parentAnchor = settings.parentAnchor;
    callback->functionData.Set(data);
}

void MakeWindowTooltipData(CVlmGuiWidget* widget, const STooltipData& settings,
                           CVlmGuiTooltipCallback* callback)
{
    const CVector2f& screen = widget->GetContext()->GetScreenSize();
    // The area's origin keeps its default of 0, so the area is the whole screen and the widget
    // only supplies the context.
    STooltipFuncData data;
    data.areaWidth = screen.x;
    data.areaHeight = screen.y;
    data.parentAnchor = settings.parentAnchor;
    data.widgetAnchor = settings.widgetAnchor;
    data.verticalBehavior = static_cast<uint32_t>(settings.verticalBehavior);
    data.horizontalBehavior = static_cast<uint32_t>(settings.horizontalBehavior);
    callback->functionData.Set(data);
}

void PositionTooltip(const SVlmGuiTooltipPlacement& args, CVlmGuiTooltipCallback* callback)
{
    if (!args.tooltipWidget)
        return;
    STooltipPlacement placement;
    placement.tooltipWidget = args.tooltipWidget;
    // The area and parent anchor are not copied, which leaves the parent anchor at 0 and makes the
    // final step use the point chosen below.
    if (const STooltipFuncData* data = FindFuncData(callback))
    {
        placement.widgetAnchor = data->widgetAnchor;
        placement.verticalBehavior = data->verticalBehavior;
        placement.horizontalBehavior = data->horizontalBehavior;
    }
    else
    {
        placement.widgetAnchor = args.tooltipWidget->GetWidgetAnchor();
        placement.verticalBehavior = VlmGui::ANCHOR_BEHAVIOR_SLIDE;
        placement.horizontalBehavior = VlmGui::ANCHOR_BEHAVIOR_SLIDE;
    }
    const SVlmGuiTooltipRequest* request = args.request;
    // Bit 0 of the request's flags selects the fixed position over the mouse.
    const CVector2f point = request && (request->flags & 1) ? request->fixedPosition : args.mousePosition;
    const CVector2f offset = (request ? request->offset : CVector2f()) + args.defaultOffset;
    placement.pointX = point.x;
    placement.pointY = point.y;
    placement.offsetX = offset.x;
    placement.offsetY = offset.y;
    ApplyTooltipPlacement(placement);
}

void PlaceTooltipAtArea(const SVlmGuiTooltipPlacement& args, CVlmGuiTooltipCallback* callback)
{
    const STooltipFuncData* data = FindFuncData(callback);
    // Without recorded data there is no area to anchor to, so the tooltip goes to the mouse or
    // fixed position, where the default offset is added too.
    if (!data)
        return PositionTooltip(args, callback);
    const CVector2f point = GetTooltipAreaAnchorPoint(data->areaX, data->areaY, data->areaWidth,
                                                      data->areaHeight, data->parentAnchor);
    STooltipPlacement placement;
    placement.tooltipWidget = args.tooltipWidget;
    placement.pointX = point.x;
    placement.pointY = point.y;
    if (args.request)
    {
        placement.offsetX = args.request->offset.x;
        placement.offsetY = args.request->offset.y;
    }
    // The area travels along with the point so that the final step can recompute the point after a
    // mirror.
    placement.areaX = data->areaX;
    placement.areaY = data->areaY;
    placement.areaWidth = data->areaWidth;
    placement.areaHeight = data->areaHeight;
    placement.widgetAnchor = data->widgetAnchor;
    placement.parentAnchor = data->parentAnchor;
    placement.verticalBehavior = data->verticalBehavior;
    placement.horizontalBehavior = data->horizontalBehavior;
    ApplyTooltipPlacement(placement);
}

CVlmPtr<CVlmGuiTooltipCallback> MakeTooltipCallback(const char* kind)
{
    using TData = void (*)(CVlmGuiWidget*, const STooltipData&, CVlmGuiTooltipCallback*);
    using TPlacement = void (*)(const SVlmGuiTooltipPlacement&, CVlmGuiTooltipCallback*);
    struct SKind
    {
        const char* name;
        TData data;
        TPlacement placement;
    };
    static const SKind kKinds[] = {
        {"mouse", &MakeMouseTooltipData, &PositionTooltip},
        {"widget", &MakeWidgetTooltipData, &PlaceTooltipAtArea},
        {"window", &MakeWindowTooltipData, &PlaceTooltipAtArea},
    };
    // The comparison is case-sensitive and needs a non-null kind, so callers pass lower-case
    // names.
    for (const SKind& entry : kKinds)
    {
        if (std::strcmp(entry.name, kind) != 0)
            continue;
        // Recorded data lives in the callback, so a new one per call keeps separate users from
        // overwriting each other's area.
        CVlmPtr<CVlmGuiTooltipCallback> callback(new CVlmGuiTooltipCallback);
        // The callback is handed in by whoever runs the function, so it keeps no reference to itself.
        CVlmGuiTooltipCallback* self = callback.Get();
        const TData data = entry.data;
        callback->function = [self, data](CVlmGuiWidget* widget, CVlmGuiTooltipEvent&)
        {
            // A widget without tooltip settings of its own gets the default ones.
            const STooltipData* settings = FindWidgetData<STooltipData>(*widget);
            data(widget, settings ? *settings : STooltipData{}, self);
        };
        callback->placement = entry.placement;
        return callback;
    }
    return {};
}

CVlmPtr<CVlmGuiTooltipCallback> GetDefaultTooltipCallback()
{
    // All users share this object's function data: recording for one widget replaces what was
    // recorded for the previous one.
    static const CVlmPtr<CVlmGuiTooltipCallback> callback = MakeTooltipCallback("mouse");
    return callback;
}

bool ConvertTooltipTypeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    const CString* name = property.value.Get<CString>();
    if (!name)
    {
        VLM_GUI_ERROR(property, "Missing CString property for tooltip_type");
        return false;
    }
    // An empty name is accepted and adds nothing to the description.
    if (name->empty())
        return true;
    CString lower = *name;
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    CVlmPtr<CVlmGuiTooltipCallback> callback = MakeTooltipCallback(lower.c_str());
    // Built-in kinds win over a factory entry of the same name. The factory is asked with the
    // lower-cased name, and without a context only the built-in kinds can resolve.
    if (!callback && context)
        callback = context->GetFactory().FindNamedValue(lower);
    if (!callback)
    {
        VLM_GUI_ERRORF(property, "Could not resolve tooltip_type '%s'", name->c_str());
        return false;
    }
    return AddConvertedGuiProperty(optimized, property, callback, mayRepeat);
}
