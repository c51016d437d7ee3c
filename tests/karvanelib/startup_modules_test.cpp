#include "karvanelib/editor_settings.h"
#include "karvanelib/karvane_startup.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_paths.h"

#include <gtest/gtest.h>

#include <vector>

using StartupModulesTest = VfsTest;

TEST_F(StartupModulesTest, SettingsComeFirstAndGoLast)
{
    user.Write("paths.settings", "gfx_skins_path = \"gfx/skins\"\n");
    user.Write("gfx/skins/default.skin", "x");
    GetPathTable().Clear();
    std::vector<CString> journal;
    SetGfxSkinStartupFunctions(
        [&]
        {
            journal.push_back(g_settingsManager ? "skins start, settings there" : "skins start alone");
            if (GetPathTable().Find(1509) != GetPathTable().End())
                journal.push_back("paths read");
        },
        [&] { journal.push_back(g_settingsManager ? "skins stop, settings there" : "skins stop alone"); });

    StartStartupModules();
    std::vector<CString> names;
    for (const CKarvaneStartup* module : GetStartupModules())
        names.push_back(module->GetName());
    EXPECT_EQ(names, (std::vector<CString>{"vlm_settings", "vlm_paths", "vlm_skin", "FreeImage"}));
    // The editor settings were registered before the manager existed.
    ASSERT_NE(g_settingsManager, nullptr);
    EXPECT_NE(g_settingsManager->FindCategory("System")->FindSetting("editor_open_file_format"), nullptr);
    // Started once per process.
    StartStartupModules();
    EXPECT_EQ(GetStartupModules().GetSize(), 4);

    StopStartupModules();
    EXPECT_EQ(g_settingsManager, nullptr);
    EXPECT_TRUE(GetStartupModules().IsEmpty());
    EXPECT_EQ(journal, (std::vector<CString>{"skins start, settings there", "paths read",
                                             "skins stop, settings there"}));
    SetGfxSkinStartupFunctions({}, {});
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
