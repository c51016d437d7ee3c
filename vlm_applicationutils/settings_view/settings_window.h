// The settings window: the engine's settings by category, one titled editor per setting, with save,
// restore and cancel against a serialised snapshot of every value; and the console command
// `settings` that opens one.
#pragma once

#include "vlm_applicationutils/tool_window.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"

class CSettingsWindow;
class CVlmGuiDropdown;
class CVlmGuiGridBox;

// One row: a setting with its title and the value it had when the row last took a snapshot.
class CGuiSetting
{
public:
    // Subscribes the window to the setting's changes with the row as owner.
    CGuiSetting(CVlmSetting* setting, CSettingsWindow* window);
    ~CGuiSetting();
    CGuiSetting(const CGuiSetting&) = delete;
    CGuiSetting& operator=(const CGuiSetting&) = delete;

    void TakeSnapshot();
    // Compares the value as it would be written now with the snapshot, byte for byte.
    bool HasChanged() const;
    // Reads the snapshot back into the setting, which runs its change callbacks when it differs.
    void Restore();

    const CString& GetTitle() const { return m_title; }
    CVlmSetting* GetSetting() const { return m_setting.Get(); }

private:
    CString m_title;
    // Held, so that the row can leave the setting's callbacks whatever goes first.
    CVlmPtr<CVlmSetting> m_setting;
    CVlmArray<char> m_snapshot;
};

class CSettingsWindow : public CVlmGuiToolWindow
{
public:
    struct SCategory
    {
        ~SCategory() { rows.DeleteAll(); }

        SVlmSettingCategory* category = nullptr;
        CVlmArray<CGuiSetting*> rows;
    };

    explicit CSettingsWindow(CVlmGuiContext* context);
    ~CSettingsWindow() override;

    bool CreateWidget() override;

    void BuildCategories();
    void BuildSettingsList();
    void OnCategoryChanged(CVlmGuiDropdown* dropdown);
    void OnSettingChanged(CVlmSetting* setting);
    void TakeSnapshots();
    void OnRestore();
    // Restores, then closes the window, which is gone afterwards.
    void OnCancel();
    void OnSave();

    bool HasChanged() const { return m_changed; }
    bool RequiresRestart() const { return m_requiresRestart; }
    const CVlmArray<SCategory*>& GetCategories() const { return m_categories; }
    int GetSelectedCategory() const { return m_selectedCategory; }
    void SetSelectedCategory(int category) { m_selectedCategory = category; }
    CVlmGuiGridBox* GetSettingsGrid() const { return m_settingsGrid; }

private:
    void DeleteCategories();

    CVlmGuiGridBox* m_settingsGrid = nullptr;
    CVlmArray<SCategory*> m_categories;
    int m_selectedCategory = 0;
    bool m_changed = false;
    bool m_requiresRestart = false;
};

// Every open settings window takes new snapshots when this runs (after a save or a restore).
CVlmCallbackList<void()>& GetSettingsWindowSnapshotList();
