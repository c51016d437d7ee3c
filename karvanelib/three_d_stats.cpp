/*
 * Keeps the 3D-statistics flag and registers the console command that flips it. The registration
 * runs during static initialisation, so no set-up call is needed.
 */
#include "karvanelib/three_d_stats.h"

namespace
{
bool g_threeDStats = false;

const bool s_threeDStatsRegistration = []
{
    SConsoleCommandDesc desc;
    desc.name = "3dstats";
    desc.help = "Toggles 3D Stats";
    desc.callback = &ToggleThreeDStats;
    RegisterConsoleCommand(desc);
    return true;
}();
} // namespace

bool IsThreeDStatsEnabled()
{
    return g_threeDStats;
}

SConsoleCommandResult ToggleThreeDStats(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    if (!arguments.empty())
    {
        result.output = "Command doesn't need any arguments";
        return result;
    }
    g_threeDStats = !g_threeDStats;
    result.success = true;
    // Built after the flip, so it names the new state: the first toggle reports ENABLED.
    result.output = CString("3D stats are now ") + (g_threeDStats ? "ENABLED" : "DISABLED");
    return result;
}
