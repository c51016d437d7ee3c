/*
 * Defines the tools' shared GUI context pointer, which starts as null.
 */
#include "vlm_gui/tools_gui/tools_gui_context.h"

CVlmGuiContext* ToolsGuiContext = nullptr;
