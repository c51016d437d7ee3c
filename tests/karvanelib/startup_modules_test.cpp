#include "karvanelib/editor_settings.h"
#include "karvanelib/karvane_startup.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_paths.h"
#include "vlm_gfx2/gfx_skin.h"
#include "vlm_gfx2/image_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

using StartupModulesTest = VfsTest;

TEST_F(StartupModulesTest, SettingsComeFirstAndGoLast)
{
    // The skins find their base folder through the paths file, so they start after it is read.
    user.Write("paths.settings", "gfx_skins_base_path = \"gfx/base\"\n");
    user.Write("gfx/base/a.dds", "x");
    GetPathTable().Clear();

    StartStartupModules();
    std::vector<CString> names;
    for (const CKarvaneStartup* module : GetStartupModules())
        names.push_back(module->GetName());
    EXPECT_EQ(names, (std::vector<CString>{"vlm_settings", "vlm_paths", "vlm_skin", "FreeImage"}));
    // The editor settings were registered before the manager existed.
    ASSERT_NE(g_settingsManager, nullptr);
    EXPECT_NE(g_settingsManager->FindCategory("System")->FindSetting("editor_open_file_format"), nullptr);
    ASSERT_EQ(GetGfxSkins().GetSize(), 1);
    EXPECT_TRUE(IsActiveGfxSkin("default"));
    EXPECT_EQ(GetSkinnableIndex("gfx/base/a.dds"), 0);
    // Started once per process.
    StartStartupModules();
    EXPECT_EQ(GetStartupModules().GetSize(), 4);

    StopStartupModules();
    EXPECT_EQ(g_settingsManager, nullptr);
    EXPECT_TRUE(GetStartupModules().IsEmpty());
    EXPECT_TRUE(GetGfxSkins().IsEmpty());
    GetPathTable().Clear();
}

TEST_F(StartupModulesTest, EditorSettingsReachTheLoggerAfterTheFileIsRead)
{
    struct Case
    {
        const char* system;
        const char* command;
    };
    const Case cases[] = {
        {"", "\"notepad\" \"a.gui\""},
        {"\"editor\"={ value=\"ed\" }", "\"ed\" \"a.gui\""},
        {"\"editor\"={ value=\"ed\" } \"editor_postfix\"={ value=\" +$\" }", "\"ed\" \"a.gui\" +12"},
        {"\"editor_postfix\"={ value=\" +$\" }", "\"notepad\" \"a.gui\""},
        {"\"editor\"={ value=\"ed\" } \"editor_open_file_format\"={ value=\"code -g {FILE}:{LINE}\" }",
         "code -g \"a.gui\":12"},
        {"\"editor_open_file_format\"={ value=\"open {FILE}\" }", "open \"a.gui\""},
    };
    for (const Case& c : cases)
    {
        user.Write("vlm_settings.txt", std::string("\"System\"={ ") + c.system + " }");
        CLogCapture log;
        CreateSettingsManager();
        LoadSettingsFile();
        EXPECT_EQ(GetLogger()->BuildEditorCommand("\"a.gui\"", 12), c.command) << c.system;
        DestroySettingsManager();
        // The settings outlive the manager; the next case starts from their defaults again.
        g_editorSetting->SetValue("");
        g_editorPostfixSetting->SetValue("");
        g_editorOpenFileFormatSetting->SetValue("");
    }
}

// In a fresh process, as the program starts: neither the program's libraries nor the start-up
// modules load FreeImage; the start-up opens it on its own thread once the window is made, and the
// modules' stop waits for that thread.
TEST(StartupModulesImageLibraryTest, FreeImageIsOpenedBesideTheStartUpNotBeforeIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto loaded = []
            { return dlopen(kImageLibraryFileName, RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
            int code = loaded() ? 1 : 0;
            CFreeImageStartup module;
            module.Start();
            if (!code && loaded())
                code = 2;
            StartImageLibrary();
            module.Stop();
            if (!code && !loaded())
                code = 3;
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
