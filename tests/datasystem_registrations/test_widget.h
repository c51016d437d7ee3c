// Types that the static registrations library shows to data statements: a widget-like object
// with a parent, a name and a hide action. The tests reach them only through the data factory.
#pragma once

#include "vlm_core/vlm_string.h"

struct STestWidget
{
    STestWidget* parent = nullptr;
    CString name;
    int hideCount = 0;
    // Increments of the writable counter function.
    int touchCount = 0;
    // Calls of either parent promote on this object.
    mutable int promoteVisits = 0;
};

// Named once more under a registered name, so that the factory reports the duplicate.
struct STestWidgetAlias
{
};

// The callback word that Hide expects: it adds this many to hideCount.
struct STestHideArgument
{
    int times = 1;
};
