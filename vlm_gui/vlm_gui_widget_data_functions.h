// Widgets as a type of the data system: "VlmGuiWidget" with its promotes through the widget tree and
// the functions statements call on a widget, registered by a static initialiser; and the shortcut
// texts those functions give.
#pragma once

#include "vlm_core/vlm_utf8_string.h"

class CVlmGuiWidget;

// The shortcut's modifier text followed by its key text; empty without a shortcut.
CUTF8String GetGuiWidgetRawShortcut(const CVlmGuiWidget& widget);
// The raw text in parentheses, or empty when it has no code point.
CUTF8String GetGuiWidgetShortcut(const CVlmGuiWidget& widget);
