/*
 * Turns a button's current state into the effect set, colour shift and sprite frame it is drawn
 * with. While a description is built, CreateButtonEffects stores one effect set per state in the
 * `effect` property, and SetProperty later copies them into the look. On each draw, DrawState asks
 * GetDrawState for the state and shift, hands the shift to the drawer and draws the sprite with
 * that state's set. The framed and animated looks pick a frame first and then use the same drawing
 * path, while the check look changes its frame only when the button reports a toggle.
 */
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_button.h"

#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

// Added to all three colour channels on hover and subtracted while the button is down.
constexpr float kHoverShift = 0.1f;
// Indexed by EState, so the order must match the enum: state 1 is OVER and yields "Over".
const char* const kStateSuffixes[CVlmGuiGfxTypeButtonBase::SButtonEffects::COUNT] = {"Up", "Over", "Down",
                                                                                     "Disabled"};

} // namespace

// An `effectname` of "Glow" creates "GlowUp", "GlowOver", "GlowDown" and "GlowDisabled" from one
// shader file; without a name the bare suffixes are used.
bool CVlmGuiGfxTypeButtonBase::CreateButtonEffects(SVlmGuiOptimizedDesc& description)
{
    return CreateNamedEffectProperty(
        description,
        [](SVlmGuiProperty& effect, const char* shaderFile, const CString& effectName)
        {
            SButtonEffects effects;
            for (int state = 0; state < SButtonEffects::COUNT; ++state)
                CVlmGuiDrawer::CreateEffects(effects.sets[state], shaderFile,
                                             (effectName + kStateSuffixes[state]).c_str(), nullptr,
                                             CVlmArray<CString>());
            effect.value.Set(effects);
        });
}

// The cast gives null for a widget that is not a push button. HasWidget then answers false, and
// GetDrawState shows UP unless the widget is disabled.
CVlmGuiGfxTypePushButton::CVlmGuiGfxTypePushButton(CVlmGuiWidget* widget)
    : CVlmGuiGfxTypeButtonBase(widget), m_button(dynamic_cast<CVlmGuiPushButton*>(widget))
{
}

bool CVlmGuiGfxTypePushButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t effectToken = LookupToken("effect");
    if (SetGuiIntersectionMaskProperty(property, m_mask))
        return true;
    if (property.tokenId == effectToken)
    {
        // A value of the wrong type is logged and the old sets stay. The property still counts as
        // handled, so the sprite never sees it.
        if (const SButtonEffects* effects = property.value.Get<SButtonEffects>())
            m_effects = *effects;
        else
            VLM_GUI_ERROR(property, "property has wrong type");
        return true;
    }
    return m_sprite.SetProperty(property);
}

bool CVlmGuiGfxTypePushButton::GetProperty(SVlmGuiProperty& property)
{
    return CVlmGuiGfxTypeImageSprite::GetSpriteProperty(m_sprite, property);
}

bool CVlmGuiGfxTypePushButton::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                   SVlmGuiWidgetSettingsList* settings)
{
    ApplySpritePreferredSize(m_sprite, description, settings);
    return true;
}

bool CVlmGuiGfxTypePushButton::HitTest(const CVector2f& point)
{
    return HitTestGuiIntersectionMask(m_mask.Get(), m_sprite, GetWidget(), point.x, point.y);
}

// Disabled wins over everything and down wins over hover: a hovered button that is down returns
// DOWN with a shift of -0.1, not +0.1. The shift is zeroed first, so the early returns leave it
// defined.
CVlmGuiGfxTypeButtonBase::SButtonEffects::EState CVlmGuiGfxTypePushButton::GetDrawState(bool brighten,
                                                                                        float shift[3]) const
{
    shift[0] = shift[1] = shift[2] = 0.0f;
    const CVlmGuiWidget* widget = GetWidget();
    if (widget && !widget->IsEnabled())
        return SButtonEffects::DISABLED;
    if (!m_button)
        return SButtonEffects::UP;
    SButtonEffects::EState state = SButtonEffects::UP;
    float value = 0.0f;
    // A button that is pressed but not down still shows OVER, even without hover.
    if (m_button->IsHovered() || m_button->IsPressed())
    {
        state = SButtonEffects::OVER;
        value = kHoverShift;
    }
    if (m_button->IsDown())
    {
        state = SButtonEffects::DOWN;
        value = -kHoverShift;
    }
    if (brighten)
        shift[0] = shift[1] = shift[2] = value;
    return state;
}

void CVlmGuiGfxTypePushButton::DrawState(const SVlmGuiRect& rect, bool brighten)
{
    CVlmGuiWidget* widget = GetWidget();
    CVlmGuiDrawer* drawer = widget ? widget->GetContext()->GetDrawer() : nullptr;
    if (!drawer)
        return;
    // The shift has to reach the drawer before the sprite is drawn, and it is set on every draw,
    // so a zero shift replaces one left by another button.
    float shift[3];
    const SButtonEffects::EState state = GetDrawState(brighten, shift);
    drawer->SetGfxTypeConstants(shift, sizeof(shift));
    m_sprite.Draw(*drawer, m_effects.sets[state], widget->GetSize(), rect);
}

void CVlmGuiGfxTypePushButton::Draw(const SVlmGuiRect& rect)
{
    DrawState(rect, true);
}

void CVlmGuiGfxTypePushButton::GetDebugText(CString& text)
{
    AppendGfxTypeDebugLine(*this, text);
    m_sprite.GetDebugText(text);
    text += "IntersectionMask: ";
    text += m_mask ? "yes" : "no";
    text += "\n";
}

void CVlmGuiGfxTypePushButton::ShowFrame(int32_t frame)
{
    m_sprite.ShowFrame(frame);
}

bool CVlmGuiGfxTypeFramedPushButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t up = LookupToken("upframe");
    static const int32_t down = LookupToken("downframe");
    static const int32_t over = LookupToken("overframe");
    static const int32_t disable = LookupToken("disableframe");
    int32_t* target = property.tokenId == up        ? &m_upFrame
                      : property.tokenId == down    ? &m_downFrame
                      : property.tokenId == over    ? &m_overFrame
                      : property.tokenId == disable ? &m_disableFrame
                                                    : nullptr;
    // The four frame names are handled here even if their value cannot be read; everything else
    // goes to the push button.
    if (!target)
        return CVlmGuiGfxTypePushButton::SetProperty(property);
    GetGuiPropertyValue(property, *target);
    return true;
}

// Pressed without being down or hovered gives the up frame, although GetDrawState picks the OVER
// effects for it.
int32_t CVlmGuiGfxTypeFramedPushButton::GetStateFrame() const
{
    const CVlmGuiWidget* widget = GetWidget();
    if (widget && !widget->IsEnabled())
        return m_disableFrame;
    if (m_button && m_button->IsDown())
        return m_downFrame;
    if (m_button && m_button->IsHovered())
        return m_overFrame;
    return m_upFrame;
}

void CVlmGuiGfxTypeFramedPushButton::Draw(const SVlmGuiRect& rect)
{
    // The frame must be chosen before the base draws, as the sprite draws whichever frame was set
    // last.
    ShowFrame(GetStateFrame());
    CVlmGuiGfxTypePushButton::Draw(rect);
}

bool CVlmGuiGfxTypeAnimatedPushButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t loopInterval = LookupToken("loopinterval");
    if (property.tokenId != loopInterval)
        return CVlmGuiGfxTypePushButton::SetProperty(property);
    float value = 0.0f;
    // Rejecting zero and below keeps the divisor in GetFrameAt valid; the previous interval stays.
    if (GetGuiPropertyValue(property, value) && value > 0.0f)
        m_loopInterval = value;
    return true;
}

int32_t CVlmGuiGfxTypeAnimatedPushButton::GetFrameAt(double seconds) const
{
    // The phase runs from 0 up to but not including 1, so frames go from 1 to the frame count.
    // With 8 frames and a 2 s loop, 3.5 s leaves 1.5 s, a phase of 0.75, and 8 * 0.75 + 1 gives
    // frame 7.
    const double phase = std::fmod(seconds, double(m_loopInterval)) / m_loopInterval;
    return static_cast<int32_t>(m_sprite.GetFrameCount() * phase) + 1;
}

void CVlmGuiGfxTypeAnimatedPushButton::Draw(const SVlmGuiRect& rect)
{
    if (CVlmGuiWidget* widget = GetWidget())
        ShowFrame(GetFrameAt(widget->GetContext()->GetClockTime()));
    CVlmGuiGfxTypePushButton::Draw(rect);
}

CVlmGuiGfxTypeCheckButton::CVlmGuiGfxTypeCheckButton(CVlmGuiWidget* widget)
    : CVlmGuiGfxTypePushButton(widget), m_checkButton(dynamic_cast<CVlmGuiCheckButton*>(widget))
{
    // The callback captures this look, so it is registered under it as owner and the destructor
    // must remove it.
    if (m_checkButton)
        m_checkButton->GetToggledCallbacks().Add(this, [this](CVlmGuiCheckButton* button)
                                                 { OnToggled(button->IsChecked()); });
}

CVlmGuiGfxTypeCheckButton::~CVlmGuiGfxTypeCheckButton()
{
    if (m_checkButton)
        m_checkButton->GetToggledCallbacks().RemoveOwner(this);
}

bool CVlmGuiGfxTypeCheckButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t highlight = LookupToken("highlightchecked");
    static const int32_t frame = LookupToken("frame");
    if (property.tokenId == highlight)
    {
        GetGuiPropertyValue(property, m_highlightChecked);
        return true;
    }
    if (property.tokenId == frame)
        return false;
    return CVlmGuiGfxTypePushButton::SetProperty(property);
}

void CVlmGuiGfxTypeCheckButton::OnToggled(bool checked)
{
    // Frame 1 is the unchecked picture and frame 2 the checked one.
    ShowFrame(checked ? 2 : 1);
}

void CVlmGuiGfxTypeCheckButton::Draw(const SVlmGuiRect& rect)
{
    // The colour shift is dropped only while the button is checked and `highlightchecked` is off;
    // the effect set still follows the state.
    DrawState(rect, m_highlightChecked || !(m_checkButton && m_checkButton->IsChecked()));
}
