#include "vlm_gui/vlm_gui_widget_services.h"

int32_t FindWidgetStateByName(const CVlmGuiWidget*, const CString&)
{
    return -1;
}

void StartWidgetState(int32_t, float)
{
}

float InterruptWidgetState(int32_t)
{
    return 1.0f;
}
