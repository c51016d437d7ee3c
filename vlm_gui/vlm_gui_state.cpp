/*
 * Turns the parsed state blocks of a widget into state descriptions with a trigger, timings,
 * animations, sounds and callbacks, and evaluates the curves those animations follow.
 * ReadWidgetStateBlock feeds the block's name, then its properties in file order, to
 * ReadWidgetStateProperty, which picks a reader by token; the callbacks come last. Readers answer
 * false for an unknown token or a value of the wrong type. Nested blocks read on after such a
 * failure and report it at the end, while the state block stops at its first.
 * AddHoverCallbackState makes a whole state out of a single hover callback.
 */
#include "vlm_gui/vlm_gui_state.h"

#include <cmath>
#include <numbers>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_color.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// Callers keep the result in function statics, so each name is looked up once, when its reader
// first runs, and not during program start-up.
int Token(const char* name)
{
    return LookupToken(name);
}

// Indexed by trigger: GetGuiStateTrigger returns the position of a match and AddHoverCallbackState
// reads the name back by trigger, so the order must follow the GUI_STATE_ constants. The array has
// GUI_STATE_NAMED slots; a constant added without its name would leave a null pointer in the last
// one.
const char* const kBuiltInStateNames[GUI_STATE_NAMED] = {
    "_show",
    "_hide",
    "_mouse_enter",
    "_mouse_leave",
    "_mouse_hierarchy_enter",
    "_mouse_hierarchy_leave",
    "_mouse_press",
    "_mouse_release",
    "_mouse_click",
    "_item_added",
    "_sub_item_added",
    "_sub_item_removed",
};

// Null when the property holds another type, which the block readers report as an error.
template <typename T>
const T* GetNested(const SVlmGuiProperty& property)
{
    return property.value.Get<T>();
}

// Nested blocks are read without their statements.
void WarnAboutStatements(const SVlmGuiOptimizedDesc& block)
{
    if (!block.dataProperties.IsEmpty() || !block.callbacks.IsEmpty())
        VLM_GUI_ERROR(block, "data properties and callbacks are unsupported");
}

// The four numbers arrive as a colour: r and g are the x and y of the first control point, b and a
// those of the second, the order Evaluate uses. A value of another type leaves the curve as it
// was.
bool ReadCurve(SVlmGuiAnimationCurve& curve, const SVlmGuiProperty& property)
{
    CColor values;
    if (!GetGuiPropertyValue(property, values))
        return false;
    curve.kind = SVlmGuiAnimationCurve::kBezier;
    curve.values[0] = values.r;
    curve.values[1] = values.g;
    curve.values[2] = values.b;
    curve.values[3] = values.a;
    return true;
}

// A pixel vector into w2 and w3; percentages are refused with the message.
bool ReadPixelVector(SVlmGuiAnimation& animation, const SVlmGuiProperty& property, const char* percentMessage)
{
    const CVlmGuiPercentValue<2>* value = property.value.Get<CVlmGuiPercentValue<2>>();
    CVector2f pixels;
    // The vector may be stored with a percent mark for each axis or as plain floats. One marked
    // axis is enough to refuse the whole value.
    if (value)
    {
        if (value->percent[0] || value->percent[1])
        {
            VLM_LOG_ERROR("%s", percentMessage);
            return false;
        }
        pixels = {value->values[0], value->values[1]};
    }
    else if (!GetGuiPropertyValue(property, pixels))
    {
        return false;
    }
    // Words 0 and 1 stay zero, as ReadAnimation cleared them just before; GetTarget reads the two
    // words set here.
    animation.SetFloat(2, pixels.x);
    animation.SetFloat(3, pixels.y);
    return true;
}

// The type is set before the inner properties are read, so a block with a bad inner property still
// leaves a typed animation behind, together with a false result.
bool ReadModifyTexture(SVlmGuiAnimation& animation, const SVlmGuiProperty& property)
{
    const SVlmGuiOptimizedDesc* block = GetNested<SVlmGuiOptimizedDesc>(property);
    if (!block)
    {
        VLM_LOG_ERROR("property has wrong type");
        return false;
    }
    WarnAboutStatements(*block);
    animation.type = GUI_ANIMATION_MODIFY_TEXTURE;
    // Starts afresh, so nothing of an earlier modify_texture in the same animation carries over.
    animation.textureModification = SVlmGuiTextureModification();
    bool ok = true;
    // The block's own name serves as the default; a `name` property inside is read later and
    // replaces it.
    if (!block->name.empty())
        animation.textureModification.name = block->name;
    // The reader stands left of && so that it runs even after a failure; the other way round, the
    // first bad property would keep the rest from being read.
    for (const SVlmGuiProperty& inner : block->properties)
        ok = ReadAnimationTextureProperty(animation.textureModification, inner) && ok;
    return ok;
}

// The parameter is named by its block unless an inner `name` replaces that. It is built in a local
// and added only when everything inside was read, so a failure leaves the sound's parameters as
// they were.
bool ReadSoundParam(SVlmGuiStateSound& sound, const SVlmGuiProperty& property)
{
    static const int kName = Token("name");
    static const int kValue = Token("value");
    const SVlmGuiOptimizedDesc* block = GetNested<SVlmGuiOptimizedDesc>(property);
    if (!block)
    {
        VLM_LOG_ERROR("property has wrong type");
        return false;
    }
    WarnAboutStatements(*block);
    SVlmGuiStateSoundParam param;
    param.name = block->name;
    bool ok = true;
    for (const SVlmGuiProperty& inner : block->properties)
    {
        if (inner.tokenId == kName)
            ok = GetGuiPropertyValue(inner, param.name) && ok;
        else if (inner.tokenId == kValue)
            ok = GetGuiPropertyValue(inner, param.value) && ok;
        else
            ok = false;
    }
    if (ok)
        sound.params.Add(param);
    return ok;
}

bool ReadSound(CVlmArray<SVlmGuiStateSound>& sounds, const SVlmGuiProperty& property)
{
    const SVlmGuiOptimizedDesc* block = GetNested<SVlmGuiOptimizedDesc>(property);
    if (!block)
    {
        VLM_LOG_ERROR("property has wrong type");
        return false;
    }
    WarnAboutStatements(*block);
    SVlmGuiStateSound sound;
    bool ok = true;
    for (const SVlmGuiProperty& inner : block->properties)
        ok = ReadStateSoundProperty(sound, inner) && ok;
    // All or nothing: one unreadable property drops the whole sound, whereas ReadAnimationBlock
    // keeps an animation whose type is known.
    if (ok)
        sounds.Add(sound);
    return ok;
}

// The animation begins with the state's curve as read so far; a `bezier` inside the block replaces
// it for this animation alone.
bool ReadAnimationBlock(SVlmGuiWidgetStateDesc& description, const SVlmGuiProperty& property)
{
    const SVlmGuiOptimizedDesc* block = GetNested<SVlmGuiOptimizedDesc>(property);
    if (!block)
    {
        VLM_LOG_ERROR("property has wrong type");
        return false;
    }
    WarnAboutStatements(*block);
    SVlmGuiAnimation animation;
    animation.curve = description.curve;
    bool ok = true;
    for (const SVlmGuiProperty& inner : block->properties)
        ok = ReadAnimation(animation, inner) && ok;
    // Without a type there is nothing to animate, so the block is left out. That alone is no
    // failure: an empty block is logged and still answers true, and the rest of the state is read.
    if (animation.type == GUI_ANIMATION_NONE)
    {
        VLM_LOG_ERROR("Animation has invalid animation type, this likely means that the animation block "
                      "doesn't contain any state properties");
        return ok;
    }
    description.animations.Add(animation);
    return ok;
}

// Keys that may stand directly in a state block, each making an animation of its own. `bezier` is
// not among them, because at that level it sets the curve of the whole state.
bool IsAnimatedKey(int tokenId)
{
    static const int kKeys[] = {Token("position"),   Token("size"),          Token("scale"),
                                Token("alpha"),      Token("frame"),         Token("position_x"),
                                Token("position_y"), Token("modify_texture")};
    for (int key : kKeys)
        if (tokenId == key)
            return true;
    return false;
}

// Cubic Bézier through (0, 0), (a, b), (c, d), (1, 1) at parameter s, one axis.
float BezierAxis(float first, float second, float s)
{
    const float inverse = 1.0f - s;
    // The start point is 0 and its term drops out; the end point is 1, which leaves s cubed. With
    // first 0 and second 1, s = 0.5 gives 0 + 0.375 + 0.125 = 0.5.
    return 3.0f * inverse * inverse * s * first + 3.0f * inverse * s * s * second + s * s * s;
}

// The derivative of BezierAxis by s, which Evaluate divides by in its Newton steps. With first 0
// and second 1, s = 0.5 gives 0 + 1.5 + 0 = 1.5.
float BezierAxisSlope(float first, float second, float s)
{
    const float inverse = 1.0f - s;
    return 3.0f * inverse * inverse * first + 6.0f * inverse * s * (second - first) +
           3.0f * s * s * (1.0f - second);
}

} // namespace

// Returns the index in kBuiltInStateNames, so "_show" gives 0. A name without a leading
// underscore, the empty one included, is GUI_STATE_NAMED and is matched against nothing. An
// unknown name with the underscore is logged and then treated as named too.
int32_t GetGuiStateTrigger(const CString& name)
{
    // The test for empty has to come first, as name[0] needs a character to look at.
    if (name.empty() || name[0] != '_')
        return GUI_STATE_NAMED;
    for (int32_t trigger = 0; trigger < GUI_STATE_NAMED; ++trigger)
        if (name == kBuiltInStateNames[trigger])
            return trigger;
    VLM_LOG_ERROR("Unknown widget state: \"%s\". Names starting with '_' are reserved by the engine",
                  name.c_str());
    return GUI_STATE_NAMED;
}

// Maps linear progress t to eased progress. The curve gives x and y by a parameter s, so the s
// whose x equals t is found first and its y is the answer. With the values 0.5, 0, 0.5, 0 and t =
// 0.5, the first guess s = 0.5 already has x = 0.375 + 0.125 = 0.5, and the result is y = 0.125.
float SVlmGuiAnimationCurve::Evaluate(float t) const
{
    if (kind != kBezier)
        return t;
    // Pins the ends to exactly 0 and 1 and clamps progress outside them, so the search below only
    // sees t strictly between.
    if (t <= 0.0f || t >= 1.0f)
        return t <= 0.0f ? 0.0f : 1.0f;
    // Find the parameter whose x is t: Newton steps, then bisection where the slope is flat.
    float s = t;
    for (int i = 0; i < 8; ++i)
    {
        const float error = BezierAxis(values[0], values[2], s) - t;
        if (std::fabs(error) < 1e-6f)
            return BezierAxis(values[1], values[3], s);
        const float slope = BezierAxisSlope(values[0], values[2], s);
        // Dividing by a slope this small would throw s far outside the curve. Leaving the loop
        // hands over to bisection, as does running out of steps.
        if (std::fabs(slope) < 1e-6f)
            break;
        s -= error / slope;
    }
    // Starts over from t rather than from wherever Newton stopped. Halving relies on x rising with
    // s, which holds while both control x values lie within 0 to 1.
    float low = 0.0f;
    float high = 1.0f;
    s = t;
    // The fixed count ends the loop even if the tolerance is not met; forty halvings of the range
    // 0 to 1 go well below what a float can tell apart around t.
    for (int i = 0; i < 40; ++i)
    {
        const float x = BezierAxis(values[0], values[2], s);
        if (std::fabs(x - t) < 1e-6f)
            break;
        (x < t ? low : high) = s;
        s = 0.5f * (low + high);
    }
    return BezierAxis(values[1], values[3], s);
}

// Reads the value from where ReadAnimation stored it for the type; types with a single number
// leave y at 0. Positions and sizes use words 2 and 3, so a position_x of 40 gives {40, 0} and a
// position_y of 40 gives {0, 40}.
CVector2f SVlmGuiAnimation::GetTarget() const
{
    switch (type)
    {
    case GUI_ANIMATION_ALPHA:
    case GUI_ANIMATION_SCALE:
        return {GetFloat(1), 0.0f};
    case GUI_ANIMATION_FRAME:
        // The frame is stored as an integer, so it must be read as one and then converted;
        // GetFloat would misread its bits.
        return {static_cast<float>(GetInt(0)), 0.0f};
    default:
        return {GetFloat(2), GetFloat(3)};
    }
}

// Copies the curve, the type and only the data that type uses; whatever else the target held
// stays. A new animation type needs a case here, otherwise its values are silently left behind.
void CopyGuiAnimation(SVlmGuiAnimation& target, const SVlmGuiAnimation& source)
{
    target.curve = source.curve;
    target.type = source.type;
    switch (source.type)
    {
    case GUI_ANIMATION_POSITION:
    case GUI_ANIMATION_POSITION_X:
    case GUI_ANIMATION_POSITION_Y:
    case GUI_ANIMATION_SIZE:
        for (int i = 0; i < 4; ++i)
            target.value[i] = source.value[i];
        break;
    case GUI_ANIMATION_MODIFY_TEXTURE:
        target.textureModification = source.textureModification;
        break;
    case GUI_ANIMATION_ALPHA:
    case GUI_ANIMATION_SCALE:
        target.value[0] = source.value[0];
        target.value[1] = source.value[1];
        break;
    case GUI_ANIMATION_FRAME:
        target.value[0] = source.value[0];
        break;
    default:
        break;
    }
}

// Takes one property into the animation. The type is set before the value is read, so after a
// failed read the animation already has its type, and callers that go by the type still add it.
bool ReadAnimation(SVlmGuiAnimation& animation, const SVlmGuiProperty& property)
{
    static const int kPosition = Token("position");
    static const int kPositionX = Token("position_x");
    static const int kPositionY = Token("position_y");
    static const int kModifyTexture = Token("modify_texture");
    static const int kAlpha = Token("alpha");
    static const int kFrame = Token("frame");
    static const int kSize = Token("size");
    static const int kScale = Token("scale");
    static const int kBezier = Token("bezier");

    const int id = property.tokenId;
    if (id == kBezier)
        return ReadCurve(animation.curve, property);
    // Only logged: reading goes on, and the later property takes over the type.
    if (animation.type != GUI_ANIMATION_NONE &&
        (id == kPosition || id == kSize || id == kAlpha || id == kModifyTexture || id == kPositionX ||
         id == kPositionY))
        VLM_LOG_ERROR("Animation already has an animation type, this means that the animation block contains "
                      "several state properties, which is unsupported");
    // The words hold floats or integers depending on the type, and all bits zero means 0 for both.
    // Clearing keeps an earlier property's words out of a position or size.
    const auto clearWords = [&]
    {
        for (uint32_t& word : animation.value)
            word = 0;
    };
    if (id == kPosition || id == kSize)
    {
        animation.type = id == kPosition ? GUI_ANIMATION_POSITION : GUI_ANIMATION_SIZE;
        clearWords();
        return ReadPixelVector(animation, property,
                               id == kPosition
                                   ? "Invalid property for animation - percent position is unsupported"
                                   : "Invalid property for animation - percent size is unsupported");
    }
    if (id == kPositionX || id == kPositionY)
    {
        animation.type = id == kPositionX ? GUI_ANIMATION_POSITION_X : GUI_ANIMATION_POSITION_Y;
        clearWords();
        float number = 0.0f;
        if (!GetGuiPropertyValue(property, number))
            return false;
        // The same words a full position uses, x in 2 and y in 3, with the other axis left at 0.
        animation.SetFloat(id == kPositionX ? 2 : 3, number);
        return true;
    }
    if (id == kModifyTexture)
        return ReadModifyTexture(animation, property);
    if (id == kAlpha || id == kScale)
    {
        animation.type = id == kAlpha ? GUI_ANIMATION_ALPHA : GUI_ANIMATION_SCALE;
        float number = 0.0f;
        if (!GetGuiPropertyValue(property, number))
            return false;
        // An alpha of 0.5 gives 1.0 in word 0 and 0.5 in word 1; GetTarget returns the latter.
        // CopyGuiAnimation carries both words over.
        animation.SetFloat(0, 1.0f);
        animation.SetFloat(1, number);
        return true;
    }
    if (id == kFrame)
    {
        animation.type = GUI_ANIMATION_FRAME;
        int32_t frame = 0;
        if (!GetGuiPropertyValue(property, frame))
            return false;
        animation.SetInt(0, frame);
        return true;
    }
    return false;
}

bool ReadAnimationTextureProperty(SVlmGuiTextureModification& modification, const SVlmGuiProperty& property)
{
    static const int kName = Token("name");
    static const int kTranslateUv = Token("translate_uv");
    static const int kAlpha = Token("alpha");
    static const int kRotateUv = Token("rotate_uv");
    if (property.tokenId == kName)
        return GetGuiPropertyValue(property, modification.name);
    if (property.tokenId == kTranslateUv)
        return GetGuiPropertyValue(property, modification.translateUv);
    if (property.tokenId == kAlpha)
        return GetGuiPropertyValue(property, modification.alpha);
    if (property.tokenId == kRotateUv)
    {
        float degrees = 0.0f;
        if (!GetGuiPropertyValue(property, degrees))
            return false;
        // Files give degrees and the modification holds radians: 90 becomes about 1.5708.
        modification.rotateUv = degrees * std::numbers::pi_v<float> / 180.0f;
        return true;
    }
    return false;
}

bool ReadStateSoundProperty(SVlmGuiStateSound& sound, const SVlmGuiProperty& property)
{
    static const int kSoundEffect = Token("soundeffect");
    static const int kSoundParam = Token("soundparam");
    // The right type is not enough: a null event counts as a failure too, and ReadSound then drops
    // the sound.
    if (property.tokenId == kSoundEffect)
        return GetGuiPropertyValue(property, sound.eventInfo) && sound.eventInfo;
    if (property.tokenId == kSoundParam)
        return ReadSoundParam(sound, property);
    return false;
}

// Handles one property of a state block, either storing it or passing it to the reader of its
// nested block. Name and trigger change together, so a later `name` replaces both.
bool ReadWidgetStateProperty(SVlmGuiWidgetStateDesc& description, const SVlmGuiProperty& property)
{
    static const int kName = Token("name");
    static const int kDuration = Token("duration");
    static const int kDelay = Token("delay");
    static const int kNext = Token("next");
    static const int kTriggerOnCreate = Token("trigger_on_create");
    static const int kBezier = Token("bezier");
    static const int kAnimation = Token("animation");
    static const int kStartSound = Token("start_sound");
    static const int kEndSound = Token("end_sound");

    const int id = property.tokenId;
    if (id == kName)
    {
        if (!GetGuiPropertyValue(property, description.name))
            return false;
        description.trigger = GetGuiStateTrigger(description.name);
        return true;
    }
    // An assignment, not a comparison: the flag records whether the value was read and is the
    // result as well. The delay below works the same way.
    if (id == kDuration)
        return description.durationGiven = GetGuiPropertyValue(property, description.duration);
    if (id == kDelay)
        return description.delayGiven = GetGuiPropertyValue(property, description.delay);
    if (id == kNext)
        return GetGuiPropertyValue(property, description.next);
    if (id == kTriggerOnCreate)
        return GetGuiPropertyValue(property, description.triggerOnCreate);
    // Animations read later start from the state's curve, so `bezier` may stand before or after
    // them. With two of them in one block, an animation that took the first curve is no longer
    // linear and keeps it; the second reaches only those still linear and those that follow.
    if (id == kBezier)
    {
        if (!ReadCurve(description.curve, property))
            return false;
        // The block's curve also reaches the animations read before it that have none of their own.
        for (SVlmGuiAnimation& animation : description.animations)
            if (animation.curve.kind == SVlmGuiAnimationCurve::kLinear)
                animation.curve = description.curve;
        return true;
    }
    if (id == kAnimation)
        return ReadAnimationBlock(description, property);
    if (id == kStartSound || id == kEndSound)
        return ReadSound(id == kStartSound ? description.startSounds : description.endSounds, property);
    // Every such key adds a separate animation, so `alpha` next to `position` gives two that
    // belong to the same state, whereas both inside one `animation` block would compete for a
    // single type.
    if (IsAnimatedKey(id))
    {
        SVlmGuiAnimation animation;
        animation.curve = description.curve;
        const bool ok = ReadAnimation(animation, property);
        description.animations.Add(animation);
        return ok;
    }
    return false;
}

// Wraps the statement in a function and adds it to the start or finish callbacks under
// description.widget, which therefore has to be set beforehand. Any other token answers false and
// adds nothing.
bool SetWidgetStateCallbackProperty(SVlmGuiWidgetStateDesc& description, const SVlmGuiCallback& callback)
{
    static const int kOnStart = Token("on_start");
    static const int kOnFinish = Token("on_finish");
    if (callback.tokenId != kOnStart && callback.tokenId != kOnFinish)
        return false;
    // Copied, and then captured by value, because the function outlives the callback passed in;
    // AddHoverCallbackState passes a local one.
    const SVlmDataStatement statement = callback.statement;
    (callback.tokenId == kOnStart ? description.onStart : description.onFinish)
        .Add(description.widget,
             [statement](CVlmGuiWidget* widget)
             {
                 // The widget the state runs on is both the one the statement is run for and its
                 // argument.
                 CVlmDataValue argument;
                 argument.Set(widget);
                 RunGuiCallback(widget, argument, statement);
             });
    return true;
}

// Stops at the first property or callback that is refused and leaves the description partly
// filled, so the result must be checked before the description is used.
bool ReadWidgetStateBlock(CVlmGuiWidget* widget, const SVlmGuiOptimizedDesc& block,
                          SVlmGuiWidgetStateDesc& description)
{
    static const int kName = Token("name");
    description.widget = widget;
    // The block's name is passed on as an ordinary `name` property, so that the trigger is worked
    // out in one place. It goes first, which lets a `name` inside the block override it.
    SVlmGuiProperty name;
    name.tokenId = kName;
    name.value.Set(block.name);
    name.debugData = block.debugData;
    if (!ReadWidgetStateProperty(description, name))
        return false;
    for (const SVlmGuiProperty& property : block.properties)
        if (!ReadWidgetStateProperty(description, property))
            return false;
    for (const SVlmGuiCallback& callback : block.callbacks)
        if (!SetWidgetStateCallbackProperty(description, callback))
            return false;
    return true;
}

// Turns a hover callback into a state that does nothing but run the statement at its start. False
// means either that the token is none of the four or that the widget refused the state.
bool AddHoverCallbackState(CVlmGuiWidget* widget, const SVlmGuiCallback& callback)
{
    static const int kOnStart = Token("on_start");
    static const struct
    {
        int tokenId;
        int32_t trigger;
    } kHoverCallbacks[] = {
        {Token("onmouseenter"), GUI_STATE_MOUSE_ENTER},
        {Token("onmouseleave"), GUI_STATE_MOUSE_LEAVE},
        {Token("onmousehierarchyenter"), GUI_STATE_MOUSE_HIERARCHY_ENTER},
        {Token("onmousehierarchyleave"), GUI_STATE_MOUSE_HIERARCHY_LEAVE},
    };
    for (const auto& hover : kHoverCallbacks)
    {
        if (hover.tokenId != callback.tokenId)
            continue;
        SVlmGuiWidgetStateDesc description;
        description.widget = widget;
        description.trigger = hover.trigger;
        // The name comes from the trigger's slot, so `onmouseenter` gives the same name and
        // trigger as a block called "_mouse_enter".
        description.name = kBuiltInStateNames[hover.trigger];
        SVlmGuiCallback onStart{kOnStart, callback.statement};
        // The result needs no check, since on_start is one of the two tokens accepted there.
        SetWidgetStateCallbackProperty(description, onStart);
        return widget->AddState(description);
    }
    return false;
}
