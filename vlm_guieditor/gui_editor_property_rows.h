// What the GUI editor's choice rows offer: the registered font names, the sounds (none), and every
// image file of the virtual file system.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/tools_gui/tools_values.h"

class CVlmGuiContext;

// The names of the context's fonts in the font context's order; none without a font context.
void ListFontEntries(CVlmArray<VlmTools::SSearchList::SEntry>& entries, CVlmGuiContext* context);
// Appends nothing: no sounds are offered.
void ListSoundEntries(CVlmArray<VlmTools::SSearchList::SEntry>& entries);
// Every .dds, .jpg, .tga and .png file (lower-case extensions) below the file system's root, in
// listing order; out is emptied first.
void GetTextureFileList(CVlmArray<CString>& out);
