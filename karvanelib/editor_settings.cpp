#include "karvanelib/editor_settings.h"

#include "vlm_core/vlm_log.h"

// The three setting objects are made and registered with the other "System" settings, in their
// order (systemsettings.cpp).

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
