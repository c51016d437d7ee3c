// The GUI properties whose values are of their own kind: recursive descriptions, data contexts,
// GUI textures and format overrides, with their readers, converters and writers.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"

class CReader;
class CVlmGuiContext;
class CVlmGuiFactory;
class CWriter;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiResolvedDesc;
struct SVlmGuiWidgetDesc;
namespace GuiFile
{
struct SNode;
}

namespace VlmGui
{
// A text format and the format used in its place.
struct SFormatOverride
{
    CString format;
    CString replacement;

    friend bool operator==(const SFormatOverride&, const SFormatOverride&) = default;
};
} // namespace VlmGui

// `recursive`: marks the file description as one that may contain itself; a value other than yes
// is reported, and the description is marked all the same.
bool ReadGuiRecursiveProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                              GuiFile::SNode* group, bool mayRepeat, SVlmGuiDebugData* debugData);
// `recursive_desc` is made by the resolver only: reading or writing one is refused.
bool ReadGuiRecursiveDescProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                                  GuiFile::SNode* group, bool mayRepeat, SVlmGuiDebugData* debugData);
bool WriteGuiRecursiveDescProperty(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property);

// A reference to a recursive description becomes a `recursive_desc` property of the widget
// description; the referenced description is built once, at its first conversion.
bool ConvertGuiRecursiveDescProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat);

// `format_override = { "name" "replacement" }`.
bool ReadGuiFormatOverrideProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                                   GuiFile::SNode* group, bool mayRepeat, SVlmGuiDebugData* debugData);
bool WriteGuiFormatOverrideProperty(CVlmGuiFactory& factory, CWriter& writer,
                                    const SVlmGuiProperty& property);

// Takes a texture reference out of a property that holds a GUI texture, a gfx texture pointer or a
// counted gfx texture; any other value answers false and leaves out as it was.
bool ReadGuiTextureProperty(const SVlmGuiProperty& property, CVlmPtr<SVlmGuiTexture>& out);

// `texture`, `mask`, `progresstexture`, `noprogresstexture`: the path becomes a skin-following GUI
// texture. A path that does not load still converts; the texture cache answers for it.
bool ConvertGuiTextureProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                               const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                               bool mayRepeat);
