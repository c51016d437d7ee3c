/*
 * Splits an arc into sectors and draws each one as triangles. The chart keeps a list of its slices
 * and pushes angles and colours into them whenever a slice comes or goes, and a slice whose value
 * changes calls back into the chart to have the arc shared again. The slice uses its stored angles
 * for hit tests, and its look reads the same angles and the hover flag at draw time. Colours live
 * in the look; the slice only remembers whether it was given one of its own.
 */
#include "vlm_gui/widgets/vlm_gui_piechart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vlm_core/parser/token.h"
#include "vlm_font/rectangle_packer.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_special_properties.h"

namespace
{

// Bytes per fan point in vertex stream 0.
constexpr uint32_t kFanPointBytes = 8;
// The hover tint the slice's effect adds.
constexpr float kHoverTint = 0.1f;

// A corner of the square the fan is built in, with the angle in radians at which a sweep reaches
// it. Angles count with y up but the coordinates have y down, so 45 degrees is (1, -1).
struct SCorner
{
    float angle;
    float x;
    float y;
};

// The square's corners in the order the angles pass them, y down.
constexpr SCorner kCorners[4] = {{0.7853982f, 1.0f, -1.0f},
                                 {2.3561945f, -1.0f, -1.0f},
                                 {3.9269907f, -1.0f, 1.0f},
                                 {5.4977871f, 1.0f, 1.0f}};

// Hands every property of the slice to the look too; taken when either side took it.
bool SetPropertyWithLook(CVlmGuiWidget& widget, const SVlmGuiProperty& property, bool taken)
{
    CVlmGuiGfxType* gfxType = widget.GetGfxType();
    // Called before the result is combined, because `taken ||` in front of the call would skip the
    // look whenever the widget took the property.
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}

} // namespace

// ---- CVlmGuiPieChart

CVlmGuiPieChart::CVlmGuiPieChart(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

// Each slice starts where the one before it ended. Values 1, 1 and 2 over a full turn give 0 to
// 90, 90 to 180 and 180 to 360 degrees. Has to run after any change to the list, a value or the
// chart's own angles, since the slices hold copies.
void CVlmGuiPieChart::UpdateAngles()
{
    const int n = m_slices.GetSize();
    if (n == 0)
        return;
    float total = 0.0f;
    for (const CVlmGuiPieSlice* slice : m_slices)
        total += slice->GetValue();
    // Negative when the end angle lies below the start angle; the slices then run the other way
    // round, and BuildFan puts each pair in order.
    const float span = m_endAngle - m_startAngle;
    // Without a positive total the shares would divide by it; an equal split keeps every angle a
    // number.
    const bool equal = !(total > 0.0f);
    float a = m_startAngle;
    for (int i = 0; i < n - 1; ++i)
    {
        const float start = a;
        a += equal ? span / float(n) : m_slices[i]->GetValue() / total * span;
        m_slices[i]->SetAngles(start, a);
    }
    // Taking the end angle itself, not the running sum, keeps rounding from leaving a gap at the
    // end of the arc.
    m_slices[n - 1]->SetAngles(a, m_endAngle);
}

// The colour index moves on only for slices without their own colour. With colours red and green
// and three slices of which the first has its own, the second gets red and the third green. When
// the colours run out, the remaining slices keep what they have.
void CVlmGuiPieChart::ApplyColours()
{
    static const int32_t kColor = LookupToken("color");
    int j = 0;
    for (CVlmGuiPieSlice* slice : m_slices)
    {
        if (j >= m_colours.GetSize())
            break;
        if (slice->HasOwnColour())
            continue;
        if (CVlmGuiGfxType* gfxType = slice->GetGfxType())
        {
            SVlmGuiProperty property;
            property.tokenId = kColor;
            property.value.Set(m_colours[j]);
            // Goes straight to the look: through the slice's SetProperty the colour would count as
            // the slice's own, and later calls would pass the slice over.
            gfxType->SetProperty(property);
        }
        ++j;
    }
}

bool CVlmGuiPieChart::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kStart = LookupToken("startangle");
    static const int32_t kEnd = LookupToken("endangle");
    static const int32_t kAddColor = LookupToken("add_color");
    if (property.tokenId == kStart || property.tokenId == kEnd)
    {
        float degrees = 0.0f;
        // The property belongs to the chart even when its value cannot be read, so it is reported
        // as taken and the old angle stays.
        if (!GetGuiPropertyValue(property, degrees))
            return true;
        float& angle = property.tokenId == kStart ? m_startAngle : m_endAngle;
        const float radians = degrees * kGuiDegreesToRadians;
        if (radians != angle)
        {
            angle = radians;
            UpdateAngles();
        }
        return true;
    }
    if (property.tokenId == kAddColor)
    {
        CColor colour;
        if (GetGuiPropertyValue(property, colour))
        {
            // Each add_color appends one more colour, so their order decides which slice gets
            // which.
            m_colours.Add(colour);
            ApplyColours();
        }
        return true;
    }
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiPieChart::OnResize(CVlmGuiResizeEvent& event)
{
    for (CVlmGuiPieSlice* slice : m_slices)
        slice->Resize(GetSize(), slice->GetWidgetAnchor(), false, false);
    CVlmGuiWidget::OnResize(event);
}

void CVlmGuiPieChart::OnChildAdded(CVlmGuiChildEvent& event)
{
    if (CVlmGuiPieSlice* slice = dynamic_cast<CVlmGuiPieSlice*>(event.child))
    {
        slice->Resize(GetSize(), slice->GetWidgetAnchor(), false, false);
        // The back pointer lets later value changes reach the chart. The slice must also be in the
        // list before the two calls below, which walk that list.
        slice->SetChart(this);
        m_slices.Add(slice);
        ApplyColours();
        UpdateAngles();
    }
    CVlmGuiWidget::OnChildAdded(event);
}

void CVlmGuiPieChart::OnChildRemoved(CVlmGuiChildEvent& event)
{
    bool removed = false;
    // Walked from the back so that erasing an entry does not shift the ones still to be checked.
    for (int i = m_slices.GetSize() - 1; i >= 0; --i)
        if (m_slices[i] == event.child)
        {
            // A slice out of the chart must not reach back into it, which may be gone by then.
            if (m_slices[i]->GetChart() == this)
                m_slices[i]->SetChart(nullptr);
            m_slices.EraseRange(i, i + 1);
            removed = true;
        }
    if (removed)
    {
        // The slices left over widen to fill the arc, and colours move up: with red and green on
        // two slices, removing the first turns the second red.
        UpdateAngles();
        ApplyColours();
    }
    CVlmGuiWidget::OnChildRemoved(event);
}

// ---- CVlmGuiPieSlice

CVlmGuiPieSlice::CVlmGuiPieSlice(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

void CVlmGuiPieSlice::SetValue(float value)
{
    if (value == m_value)
        return;
    // Outside a chart the value is only stored; it takes effect when the slice is added and the
    // chart shares its arc.
    m_value = value;
    if (m_chart)
        m_chart->UpdateAngles();
}

void CVlmGuiPieSlice::SetAngles(float start, float end)
{
    m_startAngle = start;
    m_endAngle = end;
}

bool CVlmGuiPieSlice::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kColor = LookupToken("color");
    static const int32_t kValue = LookupToken("value");
    bool taken = true;
    // Only the flag is set here. The colour value itself is read by the look, which gets the
    // property in the last line.
    if (property.tokenId == kColor)
        m_hasOwnColour = true;
    else if (property.tokenId == kValue)
    {
        float value = 0.0f;
        if (GetGuiPropertyValue(property, value))
            SetValue(value);
    }
    else
        taken = CVlmGuiWidget::SetProperty(property);
    return SetPropertyWithLook(*this, property, taken);
}

bool CVlmGuiPieSlice::HitTest(const CVector2f& p)
{
    if (!CVlmGuiWidget::HitTest(p))
        return false;
    const CVector2f& size = GetSize();
    // The y difference is negated because y grows downwards on the screen. atan2 gives -pi to pi,
    // so negative angles are raised by a full turn. In a 100 by 100 slice the point (50, 0) gives
    // 90 degrees, and (50, 100) gives -90, which becomes 270.
    float a = std::atan2(-(p.y - size.y * 0.5f), p.x - size.x * 0.5f);
    if (a < 0.0f)
        a += kGuiPieFullTurn;
    return m_startAngle <= a && a <= m_endAngle;
}

void CVlmGuiPieSlice::OnMousePress(CVlmGuiMouseEvent& event)
{
    event.Accept();
}

void CVlmGuiPieSlice::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    event.Accept();
}

void CVlmGuiPieSlice::OnMouseEnter(CVlmGuiMouseEnterEvent& event)
{
    // Read by the look's Draw, which adds the hover tint while this is set.
    m_hovered = true;
    event.Accept();
}

void CVlmGuiPieSlice::OnMouseLeave(CVlmGuiMouseLeaveEvent& event)
{
    m_hovered = false;
    event.Accept();
}

// ---- CVlmGuiGfxTypePieSlice

CVlmGuiGfxTypePieSlice::CVlmGuiGfxTypePieSlice(CVlmGuiWidget* widget)
    : CVlmGuiGfxTypeWidget<CVlmGuiPieSlice>(widget), m_slice(dynamic_cast<CVlmGuiPieSlice*>(widget))
{
}

bool CVlmGuiGfxTypePieSlice::CreateDefaultEffects(SVlmGuiOptimizedDesc& description)
{
    return CreateNamedEffectProperty(
        description,
        [](SVlmGuiProperty& effect, const char* shaderFile, const CString& effectName)
        {
            // Wrapped in the slice's own type because SetProperty asks the `effect` value for
            // exactly that type and reports an error for another one.
            SPieSliceEffects effects;
            CVlmGuiDrawer::CreateEffects(effects.effects, shaderFile, effectName.c_str(), "Default", {});
            effect.value.Set(effects);
        });
}

// Walks the square's edge from the lower to the higher angle and closes a triangle at each corner
// passed. From 0 to 90 degrees the points are centre, (1, 0), (1, -1), then centre, (1, -1), (0,
// -1): two triangles. The count is 3 plus 3 per corner, so it always divides by three.
int CVlmGuiGfxTypePieSlice::BuildFan(float startAngle, float endAngle, CVector2f (&points)[kMaxFanPoints])
{
    const float lo = std::min(startAngle, endAngle);
    const float hi = std::max(startAngle, endAngle);
    int count = 0;
    const auto add = [&](float x, float y) { points[count++] = CVector2f(x, y); };
    const SSquarePoint first = AngleToSquareEdge(lo);
    add(0.0f, 0.0f);
    add(first.x, first.y);
    // A straight line past a corner would cut into the disc the mask leaves visible, so every
    // corner inside the sector becomes a point. The table must stay in rising order of angle, or
    // the triangles would overlap. A corner exactly on a boundary angle only adds a triangle
    // without area.
    for (const SCorner& corner : kCorners)
        if (lo <= corner.angle && corner.angle <= hi)
        {
            add(corner.x, corner.y);
            add(0.0f, 0.0f);
            add(corner.x, corner.y);
        }
    const SSquarePoint last = AngleToSquareEdge(hi);
    add(last.x, last.y);
    return count;
}

SVlmGuiQuadInstance CVlmGuiGfxTypePieSlice::MakeInstance(const SVlmGuiRect& rect, const CColor& colour)
{
    return {{rect.x, rect.y, rect.width, rect.height}, {0.0f, 0.0f, 0.0f, 0.0f}, PackGuiColor(colour)};
}

bool CVlmGuiGfxTypePieSlice::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kColor = LookupToken("color");
    static const int32_t kMask = LookupToken("mask");
    static const int32_t kEffect = LookupToken("effect");
    if (property.tokenId == kColor)
    {
        GetGuiPropertyValue(property, m_colour);
        return true;
    }
    if (property.tokenId == kMask)
    {
        // A value of the wrong type is reported, yet the property still counts as taken and is not
        // offered to the sprite.
        if (!ReadGuiTextureProperty(property, m_mask))
            VLM_GUI_ERROR(property, "property has wrong type");
        return true;
    }
    if (property.tokenId == kEffect)
    {
        if (const SPieSliceEffects* effects = property.value.Get<SPieSliceEffects>())
            m_effects = *effects;
        else
            VLM_GUI_ERROR(property, "property has wrong type");
        return true;
    }
    return m_sprite.SetProperty(property);
}

// Sets the effect, textures and constants, then uploads the fan together with one instance record
// and draws them in a single call. Nothing is drawn when the drawer, the render context, the
// slice, the effect or the vertex memory is missing.
void CVlmGuiGfxTypePieSlice::Draw(const SVlmGuiRect& rect)
{
    CVlmGuiWidget* widget = GetWidget();
    CVlmGuiDrawer* drawer = widget ? widget->GetContext()->GetDrawer() : nullptr;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!drawer || !context || !m_slice || g_namedTextureVlmTexture < 0)
        return;
    CGfxEffect* effect = m_sprite.ChooseEffect(m_effects.effects);
    if (!effect)
        return;
    context->SetEffect(effect, kGuiEffectFlags);
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);

    CVlmArray<CGfxTexture*> textures;
    m_sprite.GetTextures(textures);
    bool texturesChanged = CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture,
                                                              0, textures.GetData(), textures.GetSize());
    CGfxTexture* const mask = m_mask ? m_mask->Resolve() : nullptr;
    if (!mask)
        LogGuiErrorAt(__FILE__, __LINE__, widget->GetDebugData(),
                      "no mask texture bound for piechart, will be invisible");
    // Added with |= so that a change in either the sprite's textures or the mask marks the texture
    // table dirty. A missing mask is passed on as null, and the draw goes ahead after the logged
    // error.
    texturesChanged |= CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture,
                                                          kMaskTextureSlot, &mask, 1);
    if (texturesChanged)
        context->m_dirtyTables |= kGfxDirtyTextures;

    SVlmGuiSpriteConstants constants;
    m_sprite.FillSpriteConstants(constants, widget->GetSize());
    drawer->SetSpriteConstants(constants);
    const float tint = m_slice->IsHovered() ? kHoverTint : 0.0f;
    const float tints[3] = {tint, tint, tint};
    drawer->SetGfxTypeConstants(tints, sizeof(tints));

    // Stream 0 holds the fan, stream 1 the one instance record right behind it.
    CVector2f points[kMaxFanPoints];
    // The points are copied as raw bytes and read back with this stride, so the two sizes have to
    // agree.
    static_assert(sizeof(CVector2f) == kFanPointBytes);
    const int count = BuildFan(m_slice->GetStartAngle(), m_slice->GetEndAngle(), points);
    const uint32_t pointBytes = uint32_t(count) * kFanPointBytes;
    const SVlmGuiQuadInstance instance = MakeInstance(rect, m_colour);
    // Sized for the longest fan, but only the used part is uploaded. Six points take 48 bytes, so
    // the instance record starts at byte 48 and stream 1 is bound 48 bytes after stream 0.
    uint8_t data[sizeof(points) + sizeof(instance)];
    std::memcpy(data, points, pointBytes);
    std::memcpy(data + pointBytes, &instance, sizeof(instance));
    SVlmGuiVertexAllocation allocation;
    drawer->AllocateVertexData(allocation, context, data, pointBytes + uint32_t(sizeof(instance)));
    if (!allocation.buffer)
        return;
    CGfxVertexBuffer* const buffers[2] = {allocation.buffer.Get(), allocation.buffer.Get()};
    const uint32_t offsets[2] = {allocation.byteOffset, allocation.byteOffset + pointBytes};
    const uint32_t strides[2] = {kFanPointBytes, kGuiQuadInstanceBytes};
    context->SetVertexBuffers(0, buffers, 2, offsets, strides);
    context->DrawInstanced(uint32_t(count), 1, 0, 0);
}

void CVlmGuiGfxTypePieSlice::GetDebugText(CString& text)
{
    AppendGfxTypeDebugLine(*this, text);
    m_sprite.GetDebugText(text);
}
