// CVlmGuiDataCallback: the counted object a data property may hold in place of a statement.
#pragma once

#include "vlm_core/vlm_ref_counted.h"

// Data binding gives it its run and debug-name operations; descriptions only hold and share it.
class CVlmGuiDataCallback : public CVlmRefCounted
{
public:
    ~CVlmGuiDataCallback() override = default;
};
