// What the GUI registers before the entry function besides the drawer's own: the animation speed
// setting, the debug and reload tweakables and the "GUI.SetScale" callback.
#pragma once

#include "vlm_core/console_command.h"

// Bound to the tweakables of the same names.
extern bool g_guiDebugRenderOutsideParent; // "GUI.DebugRenderOutsideParent"
extern bool g_guiDebugDrawAll;             // "GUI.Debug.DrawAll"
extern bool g_guiDebugDrawUnderMouse;      // "GUI.Debug.DrawUnderMouse"
extern bool g_guiOptimizedReload;          // "GUI.OptimizedReload"

// Kept equal to the setting "animation_time_scale".
extern float g_guiAnimationTimeScale;

// "GUI.SetScale": the first argument as a number, clamped into the scale setting's range, becomes its
// value; without arguments nothing happens.
void SetGuiScaleFromArguments(const ConsoleArguments& arguments);
