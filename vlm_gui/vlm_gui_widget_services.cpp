/*
 * Reports no shortcut for any handle and leaves both strings untouched.
 */
#include "vlm_gui/vlm_gui_widget_services.h"

bool GetGuiShortcutTexts(CVlmGuiContext*, int32_t, CString&, CString&)
{
    return false;
}
