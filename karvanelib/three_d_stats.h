// The console command "3dstats" and the process-wide 3D-statistics flag it toggles.
#pragma once

#include "vlm_core/console_command.h"

// False at start.
bool IsThreeDStatsEnabled();
// Inverts the flag; fails without changing it when given any argument.
SConsoleCommandResult ToggleThreeDStats(const ConsoleArguments& arguments);
