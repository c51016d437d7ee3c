// What data statements on widgets ask of the shortcut manager (vlm_gui_shortcut.cpp).
#pragma once

#include <cstdint>

#include "vlm_core/vlm_string.h"

class CVlmGuiContext;

// The key and modifier texts of the shortcut bound under the handle; false when there is none.
bool GetGuiShortcutTexts(CVlmGuiContext* context, int32_t shortcutId, CString& modifierText,
                         CString& keyText);
