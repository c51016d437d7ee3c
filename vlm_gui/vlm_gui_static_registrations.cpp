#include "vlm_gui/vlm_gui_static_registrations.h"

#include <cstdlib>

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gui/vlm_gui_context.h"

bool g_guiDebugRenderOutsideParent = true;
bool g_guiDebugDrawAll = true;
bool g_guiDebugDrawUnderMouse = true;
bool g_guiOptimizedReload = true;

float g_guiAnimationTimeScale = 1.0f;

void SetGuiScaleFromArguments(const ConsoleArguments& arguments)
{
    if (arguments.empty())
        return;
    // Clamped into the range by the setting, which runs its change callbacks only on a change.
    GetGuiScalingSetting().SetValue(static_cast<float>(std::atof(arguments[0].c_str())));
}

namespace
{

const CVlmPtr<CVlmFloatSetting> g_animationTimeScaleSetting =
    new CVlmFloatSetting("animation_time_scale", "SETTING_ANIMATION_SPEED", 1.0f, 0.01f, 0.0f, 10.0f, false);
const CVlmSettingRegistration g_animationTimeScaleRegistration("GUI", g_animationTimeScaleSetting.Get(), 0,
                                                               GUI_SETTING_RANK_ANIMATION_TIME_SCALE);
const CVlmSettingMirror<float> g_animationTimeScaleMirror(g_animationTimeScaleSetting.Get(),
                                                          g_guiAnimationTimeScale);

struct SGuiStaticRegistrations
{
    SGuiStaticRegistrations()
    {
        RegisterTweakableBool("GUI.DebugRenderOutsideParent", &g_guiDebugRenderOutsideParent);
        RegisterTweakableBool("GUI.Debug.DrawAll", &g_guiDebugDrawAll);
        RegisterTweakableBool("GUI.Debug.DrawUnderMouse", &g_guiDebugDrawUnderMouse);
        RegisterTweakableBool("GUI.OptimizedReload", &g_guiOptimizedReload);
        RegisterTweakableCallback("GUI.SetScale", &SetGuiScaleFromArguments);
    }
};

const SGuiStaticRegistrations g_guiStaticRegistrations;

} // namespace
