// The optional check of widget descriptions against the layout rules widgets cannot enforce
// themselves: no size on containers, no position under flow containers, no box layout directly in
// a container, exactly one widget in a property widget. Violations are only logged.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"

struct SVlmGuiOptimizedDesc;

// The command-line option that turns the check on.
constexpr const char* kGuiValidationOption = "gui_validation";

// True when the process's command line has the option.
bool IsGuiValidationEnabled();

// Checks the top-level descriptions of a loaded file when the option is given; nothing otherwise.
void ValidateGuiFileDescs(const CVlmArray<SVlmGuiOptimizedDesc>& descriptions);

// Checks the description and, recursively, every description reached from it.
void ValidateWidgetDesc(const SVlmGuiOptimizedDesc& description, const SVlmGuiOptimizedDesc* parent);

// The descriptions to recurse into: the children, then the children of each property widget, whose
// count is checked on the way.
void CollectGuiChildDescs(const SVlmGuiOptimizedDesc& description,
                          CVlmArray<const SVlmGuiOptimizedDesc*>& children);

// Logs the message at the place of the first property (else data property) of that token, followed
// by the description's place; nothing when the description has neither.
void ReportGuiPropertyError(const SVlmGuiOptimizedDesc& description, int32_t tokenId, const char* message);
