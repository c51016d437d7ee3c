// The data-system types and functions the GUI gives its statements besides the widgets': the
// fold state `VlmGuiFoldOut` that a widget's descendants show, hide and toggle, the script face of a
// profiler view (`VlmProfiler` and the VlmProfiler functions, which answer with fixed values: no
// profiler stands behind them) and `Localize`.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_widget.h"

// Made by `BindFoldOutContext` as a widget's data context and freed when that widget is destroyed.
class CVlmGuiFoldOut : public SVlmGuiDebug<CVlmGuiFoldOut>
{
public:
    bool folded = true;
};

struct SVlmProfiler
{
    CString name;
};

// The profiler views scripts can list: nothing fills it, so it stays empty.
CVlmArray<SVlmProfiler*>& GetVlmProfilers();
