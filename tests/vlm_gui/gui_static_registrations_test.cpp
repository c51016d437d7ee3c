// What the GUI registers before the entry function: tweakables with their defaults, the scale
// callback and the animation speed setting.
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_static_registrations.h"

namespace
{

// Checks GUI registrations through lookup: a tweakable, callback or setting is found by name,
// written to, and its effect read back from the bound global or the scale setting. That state
// outlives a single test, so the first and last tests put the default back by hand, while the
// scale test leaves this to its fixture.
TEST(GuiStaticRegistrations, TweakablesAreBoundWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        bool* variable;
        bool value;
    };
    const Case cases[] = {
        {"GUI.DebugRenderOutsideParent", &g_guiDebugRenderOutsideParent, true},
        {"GUI.Debug", &g_guiDebug, false},
        {"GUI.Debug.DrawAll", &g_guiDebugDrawAll, true},
        {"GUI.Debug.DrawUnderMouse", &g_guiDebugDrawUnderMouse, true},
        {"GUI.Draw", &g_guiDraw, true},
        {"GUI.UseRingbuffer", &g_guiUseRingbuffer, true},
        {"GUI.OptimizedReload", &g_guiOptimizedReload, true},
        {"GUI.Debug.HeavyData", &g_GuiDebugHeavyData, false},
    };
    for (const Case& c : cases)
    {
        // Finding it binds it to the same variable again.
        CTweakable* tweakable = FindTweakableBool(c.name, c.variable);
        ASSERT_NE(tweakable, nullptr) << c.name;
        EXPECT_EQ(*c.variable, c.value) << c.name;
        EXPECT_EQ(tweakable->GetValueText(), c.value ? "1" : "0") << c.name;
        // Writing the opposite value proves the binding: for GUI.Debug the text "1" must turn
        // g_guiDebug true. The variable is restored afterwards because other tests read the same
        // global.
        tweakable->SetFromText(c.value ? "0" : "1");
        EXPECT_NE(*c.variable, c.value) << c.name;
        *c.variable = c.value;
    }
}

class GuiSetScale : public CGuiTest
{
};

TEST_F(GuiSetScale, TheArgumentIsClampedIntoTheScaleRange)
{
    CTweakableCallback* setScale = FindTweakableCallback("GUI.SetScale");
    ASSERT_NE(setScale, nullptr);
    CVlmFloatSetting& scale = GetGuiScalingSetting();
    // The fixture has set the maximum to 4, so 10 comes down to 4, and 0.1 below rises to the
    // minimum of 0.5.
    setScale->Execute({"10"});
    EXPECT_FLOAT_EQ(scale.GetValue(), scale.GetMaximum());
    setScale->Execute({"0.1"});
    EXPECT_FLOAT_EQ(scale.GetValue(), 0.5f);
    setScale->Execute({"1.5"});
    EXPECT_FLOAT_EQ(scale.GetValue(), 1.5f);
    EXPECT_FLOAT_EQ(GetGuiScale(), 1.5f);
    // An empty argument list must leave the scale at 1.5, not reset it.
    setScale->Execute({});
    EXPECT_FLOAT_EQ(scale.GetValue(), 1.5f);
}

TEST(GuiStaticRegistrations, TheAnimationSpeedIsAGuiSettingMirroredIntoItsVariable)
{
    CVlmFloatSetting* speed = nullptr;
    // The static cast is unchecked, so both category and name must match before the setting is
    // treated as a float.
    for (const SVlmPendingSetting& pending : GetSettingCategoryRegistrations())
        if (pending.category == "GUI" && pending.setting->GetName() == "animation_time_scale")
            speed = static_cast<CVlmFloatSetting*>(pending.setting.Get());
    ASSERT_NE(speed, nullptr);
    EXPECT_FLOAT_EQ(speed->GetMaximum(), 10.0f);
    speed->SetValue(2.5f);
    EXPECT_FLOAT_EQ(g_guiAnimationTimeScale, 2.5f);
    speed->SetValue(1.0f);
    EXPECT_FLOAT_EQ(g_guiAnimationTimeScale, 1.0f);
}

} // namespace
