// What the GUI registers before the entry function: its second setting, its tweakables, the
// "GUI.SetScale" callback and the named constant-buffer slots of the GUI shader.
#pragma once

#include <cstdint>

#include "vlm_core/console_command.h"

// Bound to the tweakables of the same names.
extern bool g_guiDebugRenderOutsideParent; // "GUI.DebugRenderOutsideParent"
extern bool g_guiDebug;                     // "GUI.Debug"
extern bool g_guiDebugDrawAll;              // "GUI.Debug.DrawAll"
extern bool g_guiDebugDrawUnderMouse;       // "GUI.Debug.DrawUnderMouse"
extern bool g_guiDraw;                      // "GUI.Draw"
extern bool g_guiUseRingbuffer;             // "GUI.UseRingbuffer"
extern bool g_guiOptimizedReload;           // "GUI.OptimizedReload"
extern bool g_guiDebugHeavyData;            // "GUI.Debug.HeavyData"

// Kept equal to the setting "animation_time_scale".
extern float g_guiAnimationTimeScale;

// First slots of the GUI shader's constant buffers; -1 before registration.
extern int32_t g_namedConstantBufferVlmGuiConstants;
extern int32_t g_namedConstantBufferVlmGuiWidgetConstants;
extern int32_t g_namedConstantBufferVlmGuiSpriteConstants;

// "GUI.SetScale": the first argument as a number, clamped into the scale setting's range, becomes its
// value; without arguments nothing happens.
void SetGuiScaleFromArguments(const ConsoleArguments& arguments);
