// What data statements on widgets ask of the widget's animation states and of the shortcut manager.
// Until the states exist a widget has none.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_string.h"

class CVlmGuiContext;
class CVlmGuiWidget;

// The index of the widget's state of that name, -1 for none.
int32_t FindWidgetStateByName(const CVlmGuiWidget* widget, const CString& name);
// Starts the state at the progress fraction; -1 does nothing.
void StartWidgetState(int32_t state, float fraction);
// Stops the state's sounds and queued starts and, when it runs, stops it and runs its finish
// callbacks. The progress it had reached, 1.0 when it was not running or is -1.
float InterruptWidgetState(int32_t state);

// The key and modifier texts of the shortcut bound under the handle; false when there is none.
bool GetGuiShortcutTexts(CVlmGuiContext* context, int32_t shortcutId, CString& modifierText,
                         CString& keyText);
