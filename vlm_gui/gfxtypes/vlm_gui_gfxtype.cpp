// Creating the effects of a gfx type from its description.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"

namespace
{

// The token is looked up on the first call and cached, as in the two functions below.
int TokenShaderFile()
{
    static const int id = LookupToken("shaderfile");
    return id;
}

int TokenEffectName()
{
    static const int id = LookupToken("effectname");
    return id;
}

int TokenEffect()
{
    static const int id = LookupToken("effect");
    return id;
}

// One effect of the three is enough for a set to count as created.
bool HasEffect(const SVlmGuiEffects& effects)
{
    return effects.defaultEffect || effects.spriteEffect || effects.frameBlendEffect;
}

} // namespace

// Only the first record with the id is considered, so null means either that there is none or that
// its value is not a string.
const CString* SVlmGuiOptimizedDesc::GetStringProperty(int32_t tokenId) const
{
    for (const SVlmGuiProperty& property : properties)
        if (property.tokenId == tokenId)
            return property.value.Get<CString>();
    return nullptr;
}

// The added property has no debug record, unlike the one made by CreateNamedEffectProperty.
void AddEffectProperty(SVlmGuiOptimizedDesc& description, const CVlmGuiGfxType::SDefaultEffects& effects)
{
    SVlmGuiProperty property;
    property.tokenId = TokenEffect();
    property.value.Set(effects);
    description.AddProperty(property, false);
}

// Errors are only logged and the result is true regardless, so a caller cannot tell from it
// whether an effect exists.
bool CVlmGuiGfxType::CreateEffects(SVlmGuiOptimizedDesc& description, const char* defaultEffectName,
                                   bool shaderOptional, const CVlmArray<CString>& defines)
{
    const char* gfxType = description.gfxTypeId ? GetTokenText(description.gfxTypeId).c_str() : "untyped";
    const char* widgetType = GetTokenText(description.widgetTypeId).c_str();

    const CString* shaderFile = nullptr;
    // The assignment in the condition lets the search go on past shaderfile records that hold no
    // string, which GetStringProperty would not do.
    for (const SVlmGuiProperty& property : description.properties)
        if (property.tokenId == TokenShaderFile() && (shaderFile = property.value.Get<CString>()))
            break;

    if (shaderFile)
    {
        const CString* effectName = description.GetStringProperty(TokenEffectName());
        bool boundAsData = false;
        // An effect among the data properties takes precedence: no effects are created, and a
        // shader file that is not empty is logged as a conflict.
        for (const SVlmGuiDataProperty& data : description.dataProperties)
            boundAsData |= data.tokenId == TokenEffect();
        if (boundAsData)
        {
            if (!shaderFile->empty())
                VLM_GUI_ERRORF(description,
                               "Both effect and shaderfile scripted for gfxtype '%s' (widget '%s')", gfxType,
                               widgetType);
        }
        else
        {
            // The scripted effectname wins over the caller's default.
            const char* name = effectName ? effectName->c_str() : defaultEffectName;
            SDefaultEffects effects;
            // Both sets come from the same file, name and defines; they differ only in the
            // "Disabled" argument.
            CVlmGuiDrawer::CreateEffects(effects.normal, shaderFile->c_str(), name, nullptr, defines);
            CVlmGuiDrawer::CreateEffects(effects.disabled, shaderFile->c_str(), name, "Disabled", defines);
            // A failure in either set is logged, but the property is added all the same with
            // whatever was created.
            if (!HasEffect(effects.normal) || !HasEffect(effects.disabled))
                VLM_GUI_ERRORF(
                    description,
                    "Failed creating effects for gfxtype '%s' (widget '%s'). See previous errors for "
                    "details.",
                    gfxType, widgetType);
            // The shaderFile and effectName pointers lead into the list that grows here and
            // shrinks below, so they must not be read from this point on.
            AddEffectProperty(description, effects);
        }
    }
    else if (!shaderOptional)
    {
        // An effect given as a plain property needs no shader file.
        bool hasEffect = false;
        for (const SVlmGuiProperty& property : description.properties)
            hasEffect |= property.tokenId == TokenEffect();
        if (!hasEffect)
            VLM_GUI_ERRORF(description, "No shader specified for gfxtype '%s' (widget '%s')", gfxType,
                           widgetType);
    }

    // Scanning from the end keeps the indices of what is still to be looked at.
    for (int i = description.properties.GetSize() - 1; i >= 0; --i)
    {
        const int token = description.properties[i].tokenId;
        // For [shaderfile, width, effectname] the loop erases index 2, passes 1 and erases 0,
        // leaving [width]. Going forward, an erasure would move the next record into the index
        // just visited and skip it.
        if (token == TokenShaderFile() || token == TokenEffectName())
            description.properties.EraseRange(i, i + 1);
    }
    return true;
}

// The variant for looks whose effect value is of another kind: the callback fills in the value,
// while the token id and the description's debug record are already set.
bool CreateNamedEffectProperty(SVlmGuiOptimizedDesc& description,
                               const std::function<void(SVlmGuiProperty& effect, const char* shaderFile,
                                                        const CString& effectName)>& make)
{
    if (const CString* shaderFile = description.GetStringProperty(TokenShaderFile()))
    {
        const CString* effectName = description.GetStringProperty(TokenEffectName());
        SVlmGuiProperty property;
        property.tokenId = TokenEffect();
        property.debugData = description.debugData;
        // The callback gets an empty name when no effectname is given, so the choice of a default
        // is left to it. It runs before the list is changed, while the shader file text is still
        // valid.
        make(property, shaderFile->c_str(), effectName ? *effectName : CString());
        description.AddProperty(property, false);
    }
    else if (!description.HasProperty(TokenEffect()))
    {
        VLM_GUI_ERRORF(description, "No shader specified for gfxtype '%s'",
                       description.gfxTypeId ? GetTokenText(description.gfxTypeId).c_str() : "untyped");
    }
    // Both source properties go even when no effect was made, scanned from the end for the same
    // reason as in CreateEffects.
    for (int i = description.properties.GetSize() - 1; i >= 0; --i)
    {
        const int32_t token = description.properties[i].tokenId;
        if (token == TokenShaderFile() || token == TokenEffectName())
            description.properties.EraseRange(i, i + 1);
    }
    return true;
}

// "VlmGuiDefault" applies only where the description has no effectname of its own, and a missing
// shader file is logged.
bool CreateDefaultGfxTypeEffects(SVlmGuiOptimizedDesc& description)
{
    return CVlmGuiGfxType::CreateEffects(description, "VlmGuiDefault", false, CVlmArray<CString>());
}

void AppendGfxTypeDebugLine(const CVlmGuiGfxType& gfxType, CString& text)
{
    text += "GfxType: ";
    text += GetTokenText(gfxType.GetType());
    text += "\n";
}
