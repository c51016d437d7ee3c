// The effect pair of a gfx type's `effect` property and the default-effects function of sprite looks.
#pragma once

#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_gfxtype.h"

struct CVlmGuiGfxType::SDefaultEffects
{
    SVlmGuiEffects normal;
    SVlmGuiEffects disabled;
};

// Adds an `effect` property holding a copy of the pair.
void AddEffectProperty(SVlmGuiOptimizedDesc& description, const CVlmGuiGfxType::SDefaultEffects& effects);

// The default-effects function of windowgfx, icongfx, propstretchedicongfx, linegfx and nodelinegfx:
// effect "VlmGuiDefault", a shader required, no extra defines.
bool CreateDefaultGfxTypeEffects(SVlmGuiOptimizedDesc& description);
