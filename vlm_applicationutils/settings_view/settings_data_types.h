// One choice of a choice setting's drop-down in the settings window, as its rows show it.
#pragma once

#include "vlm_core/vlm_string.h"

struct SGuiSettingOption
{
    CString text;
};
