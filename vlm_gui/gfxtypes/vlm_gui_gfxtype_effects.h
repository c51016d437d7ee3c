// The effect pair of a gfx type's `effect` property and the default-effects function of sprite looks.
#pragma once

#include <functional>

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_drawer.h"

struct CVlmGuiGfxType::SDefaultEffects
{
    SVlmGuiEffects normal;
    SVlmGuiEffects disabled;

    // The same six effect objects: a bound pair that did not change is no change to draw.
    friend bool operator==(const SDefaultEffects& a, const SDefaultEffects& b)
    {
        const auto same = [](const SVlmGuiEffects& x, const SVlmGuiEffects& y)
        {
            return x.defaultEffect == y.defaultEffect && x.spriteEffect == y.spriteEffect &&
                   x.frameBlendEffect == y.frameBlendEffect;
        };
        return same(a.normal, b.normal) && same(a.disabled, b.disabled);
    }
};

// Adds an `effect` property holding a copy of the pair.
void AddEffectProperty(SVlmGuiOptimizedDesc& description, const CVlmGuiGfxType::SDefaultEffects& effects);

// The default-effects function of windowgfx, icongfx, propstretchedicongfx, linegfx and nodelinegfx:
// effect "VlmGuiDefault", a shader required, no extra defines.
bool CreateDefaultGfxTypeEffects(SVlmGuiOptimizedDesc& description);

// The default-effects step of looks whose `effect` holds effect sets of their own kind: make sets
// the new `effect` property's value from the shader file and the `effectname` (empty without one).
// Without a shader file and without an `effect` it logs "No shader specified for gfxtype '%s'";
// `shaderfile` and `effectname` are removed in every case. Always true.
bool CreateNamedEffectProperty(SVlmGuiOptimizedDesc& description,
                               const std::function<void(SVlmGuiProperty& effect, const char* shaderFile,
                                                        const CString& effectName)>& make);
