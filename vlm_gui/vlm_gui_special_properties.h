// The GUI properties whose values are of their own kind: recursive descriptions, data contexts,
// GUI textures and format overrides, with their readers, converters and writers.
#pragma once

#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gui/vlm_gui_image_sprite.h"

class CVlmGuiContext;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiResolvedDesc;

// Takes a texture reference out of a property that holds a GUI texture, a gfx texture pointer or a
// counted gfx texture; any other value answers false and leaves out as it was.
bool ReadGuiTextureProperty(const SVlmGuiProperty& property, CVlmPtr<SVlmGuiTexture>& out);

// `texture`, `mask`, `progresstexture`, `noprogresstexture`: the path becomes a skin-following GUI
// texture. A path that does not load still converts; the texture cache answers for it.
bool ConvertGuiTextureProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                               const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                               bool mayRepeat);
