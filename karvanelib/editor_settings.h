// The editor settings of the "System" category, which tell the logger how to open a reported file
// in the user's editor, and the loading of the settings file at start-up.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_settings.h"

// The editor's command, the text after the file with '$' for the line, and a whole command
// pattern with {FILE}, {LINE} and {COLUMN}; each empty by default.
extern const CVlmPtr<CVlmStringSetting> g_editorSetting;
extern const CVlmPtr<CVlmStringSetting> g_editorPostfixSetting;
extern const CVlmPtr<CVlmStringSetting> g_editorOpenFileFormatSetting;

// Hands the editor settings that are not empty to the current logger; the postfix only together
// with an editor.
void ApplyEditorSettings();

// Reads the settings file, then applies the editor settings.
void LoadSettingsFile();
