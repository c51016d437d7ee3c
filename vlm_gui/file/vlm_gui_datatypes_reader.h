// The readers and converters the property registry attaches to GUI property names: plain values read
// from the script text, pixel-or-percent numbers, keyword and bit-set words, sounds, gfx types and
// nested widget descriptions.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CReader;
class CVlmAudio2EventInfo;
class CVlmGuiContext;
namespace GuiFile
{
struct SNode;
}

// The value types of plain properties and their readers from the reader's value token. Malformed text
// is recorded on the reader and reads as 0, false or zero components.
bool ReadGuiValue(CReader& reader, bool& value);
bool ReadGuiValue(CReader& reader, int32_t& value);
bool ReadGuiValue(CReader& reader, uint32_t& value);
bool ReadGuiValue(CReader& reader, float& value);
bool ReadGuiValue(CReader& reader, CString& value);
bool ReadGuiValue(CReader& reader, CVector2f& value);
bool ReadGuiValue(CReader& reader, CVector3f& value);
bool ReadGuiValue(CReader& reader, CVector2i& value);
bool ReadGuiValue(CReader& reader, CColor& value);
// A braced list of strings.
bool ReadGuiValue(CReader& reader, CVlmArray<CString>& value);

// The registry's read function of a plain value type: reads the value and adds it to the file
// description. A malformed value is recorded on the reader and still added; false only when the
// description refuses the property as a duplicate.
template <typename T>
bool ReadGuiProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId, GuiFile::SNode*,
                     bool mayRepeat, SVlmGuiDebugData* debugData)
{
    T value{};
    ReadGuiValue(reader, value);
    return AddGuiProperty(description.properties, tokenId, value, mayRepeat, debugData);
}

// One pixel-or-percent component from a token's text: "50%" is 0.5 with the flag, "20" is 20 pixels;
// text that is no number gives 0.
void ParseGuiPercentComponent(const char* text, float& value, bool& percent);
// "addcolumn = 25%": one component.
bool ReadGuiPercentProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId, GuiFile::SNode*,
                            bool mayRepeat, SVlmGuiDebugData* debugData);
// "size = { 100 50% }": two components of a braced list; a third is logged and dropped.
bool ReadGuiPercentVectorProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId,
                                  GuiFile::SNode*, bool mayRepeat, SVlmGuiDebugData* debugData);
// The file reader reads "block", "blockoverride", "template" and "using" itself; this reader only
// fails.
bool ReadGuiUnreadableProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId,
                               GuiFile::SNode*, bool mayRepeat, SVlmGuiDebugData* debugData);

// Converters: (context, property of the resolved description, resolved description, widget
// description, may repeat) -> true when the widget description took the property.
bool ConvertGuiCopyProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                            const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                            bool mayRepeat);
// Accepts and adds nothing: values the resolver consumed or that other converters read from the
// resolved description.
bool ConvertGuiDropProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                            const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                            bool mayRepeat);
// One keyword of T's table, trimmed and lower-cased; an unknown one is logged and stored as 0.
template <typename T>
bool ConvertGuiEnumProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                            const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                            bool mayRepeat);
// Words joined by "|" into a bit mask.
bool ConvertGuiTextAlignmentProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat);
bool ConvertGuiWidgetAnchorProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                    bool mayRepeat);
bool ConvertGuiMirrorProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                              const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                              bool mayRepeat);
bool ConvertGuiFilterMouseProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat);

// The audio layer's description of the named event; null for an empty name, a value that is no
// string or when there is no audio context.
CVlmAudio2EventInfo* GetGuiSoundEventInfo(const SVlmGuiProperty& property);
// The event description, null included.
bool ConvertGuiSoundProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                             const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                             bool mayRepeat);
bool ConvertGuiDefaultSoundProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                    bool mayRepeat);
// A data model is only given as a bracketed statement; a plain value is refused.
bool ConvertGuiDataModelProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                 const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                 bool mayRepeat);
// Sets the widget description's gfx type id to the registered gfx type the string names.
bool ConvertGuiGfxTypeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                               const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                               bool mayRepeat);
// The nested resolved description, optimised, as the property's value.
bool ConvertGuiNestedWidgetProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                    bool mayRepeat);
