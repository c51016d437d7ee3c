// CGuiEditorAssetReloader: the reloader of the "gui" asset kind while the GUI editor is on. It
// re-reads each changed file with its node tree, passes over the files the editor wrote itself, and
// tells the editor how to rebuild: its own window for the editor's file, the Outliner for others.
#pragma once

#include <cstdint>
#include <vector>

#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_reload.h"

class CGuiEditor;
class CVlmGuiContext;

class CGuiEditorAssetReloader : public CGuiAssetReloader
{
public:
    CGuiEditorAssetReloader(CVlmGuiContext* context, CGuiEditor* editor);

    // Each changed file, one by one: passed over when the editor wrote it, else read again and the
    // editor rebuilt once; once the read replaced the file's descriptions the undo steps made on that
    // file go, as they no longer match them.
    bool OnFilesChanged(const std::vector<CString>& files) override;
    // The whole folder, the editor left as it is.
    bool Reload() override;
    // Two writes before one notice keep one entry.
    void IgnoreNextReload(const CString& fileName) override;
    bool IsIgnored(const CString& fileName) const;

private:
    // The node id of the file's stored root, which every read that registers the file makes anew;
    // 0 for a file the GUI does not hold.
    uint64_t FileRootId(const CString& fileName) const;

    CVlmGuiContext* m_context;
    CGuiEditor* m_editor;
    CVlmRobinHoodTable<CString, bool> m_ignored;
};

// While the editor is on, its reloader stands in for the GUI system's one.
void RegisterGuiEditorAssetReloader(CGuiEditor* editor, CVlmGuiContext* context);
void UnregisterGuiEditorAssetReloader();
