// Builds every effect of the GUI shader on the running gfx system and checks that each has its
// shader state and that nothing was logged as an error.
#pragma once

#include "tests/vlm_core/log_capture.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <gtest/gtest.h>

// Every named effect of the file and its disabled form, with and without the extra define, has its
// three shader states, and nothing was logged as an error.
inline void ExpectEffectsBuild(const char* shaderFile, std::initializer_list<const char*> names,
                               const char* define)
{
    CLogCapture log;
    CVlmArray<CString> plain;
    CVlmArray<CString> defined;
    defined.Add(define);
    for (const char* name : names)
        for (const char* suffix : {static_cast<const char*>(nullptr), "Disabled"})
            for (const CVlmArray<CString>* defines : {&plain, &defined})
            {
                SVlmGuiEffects effects;
                CVlmGuiDrawer::CreateEffects(effects, shaderFile, name, suffix, *defines);
                for (const CVlmPtr<CGfxEffect>& effect :
                     {effects.defaultEffect, effects.spriteEffect, effects.frameBlendEffect})
                {
                    ASSERT_TRUE(effect) << name;
                    EXPECT_TRUE(effect->m_shaderState) << name;
                }
            }
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

inline void ExpectEveryGuiEffectBuilds()
{
    CLogCapture log;
    CVlmGuiDrawer drawer(nullptr);
    ASSERT_TRUE(drawer.CreateDefaultEffects());
    for (const char* name : {"VlmGuiDefault", "VlmGuiDefaultDisabled", "VlmProgressBar",
                             "VlmProgressBarDisabled", "VlmFramedProgressBar", "VlmFramedProgressBarDisabled",
                             "VlmPieSliceDefault", "VlmPieSliceDisabledDefault", "VlmOutsideRect"})
    {
        SVlmGuiEffects effects;
        CVlmGuiDrawer::CreateEffects(effects, "gfx/FX/vlmgui.shader", name, nullptr, {});
        for (const CVlmPtr<CGfxEffect>& effect :
             {effects.defaultEffect, effects.spriteEffect, effects.frameBlendEffect})
        {
            ASSERT_TRUE(effect) << name;
            EXPECT_TRUE(effect->m_shaderState) << name;
        }
    }
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}
