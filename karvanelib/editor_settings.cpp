#include "karvanelib/editor_settings.h"

#include "vlm_core/vlm_log.h"

const CVlmPtr<CVlmStringSetting> g_editorSetting =
    new CVlmStringSetting("editor", "SETTING_EDITOR", "", false);
const CVlmPtr<CVlmStringSetting> g_editorPostfixSetting =
    new CVlmStringSetting("editor_postfix", "SETTING_EDITOR_POSTFIX", "", false);
const CVlmPtr<CVlmStringSetting> g_editorOpenFileFormatSetting =
    new CVlmStringSetting("editor_open_file_format", "SETTING_EDITOR_OPEN_FILE_FORMAT", "", false);

namespace
{
const CVlmSettingRegistration g_editorRegistration("System", g_editorSetting.Get());
const CVlmSettingRegistration g_editorPostfixRegistration("System", g_editorPostfixSetting.Get());
const CVlmSettingRegistration g_editorOpenFileFormatRegistration("System",
                                                                 g_editorOpenFileFormatSetting.Get());
} // namespace

void ApplyEditorSettings()
{
    CLogger* logger = GetLogger();
    const CString& editor = g_editorSetting->GetValue();
    if (!editor.empty())
    {
        logger->SetEditor(editor.c_str());
        const CString& postfix = g_editorPostfixSetting->GetValue();
        if (!postfix.empty())
            logger->SetEditorPostfix(postfix.c_str());
    }
    const CString& format = g_editorOpenFileFormatSetting->GetValue();
    if (!format.empty())
        logger->SetOpenFileFormat(format.c_str());
}

void LoadSettingsFile()
{
    if (g_settingsManager)
        g_settingsManager->Load();
    ApplyEditorSettings();
}
