// What data statements on widgets ask of the shortcut manager. Until it exists a widget has no
// shortcut texts.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_string.h"

class CVlmGuiContext;
class CVlmGuiWidget;

// The key and modifier texts of the shortcut registered under the id; false when there is none.
bool GetGuiShortcutTexts(CVlmGuiContext* context, int32_t shortcutId, CString& modifierText,
                         CString& keyText);
