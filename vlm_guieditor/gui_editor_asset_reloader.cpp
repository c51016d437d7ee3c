#include "vlm_guieditor/gui_editor_asset_reloader.h"

#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor.h"

namespace
{
constexpr const char* kGuiAssetKind = "gui";
} // namespace

CGuiEditorAssetReloader::CGuiEditorAssetReloader(CVlmGuiContext* context, CGuiEditor* editor)
    : CGuiAssetReloader(kGuiAssetKind, context), m_context(context), m_editor(editor)
{
}

uint64_t CGuiEditorAssetReloader::FileRootId(const CString& fileName) const
{
    const CVlmGuiFactory::SGuiAsset* asset = m_context->GetFactory().FindGuiAsset(fileName);
    return asset && asset->root.debugData ? asset->root.debugData->nodeId : 0;
}

void CGuiEditorAssetReloader::IgnoreNextReload(const CString& fileName)
{
    m_ignored.FindOrInsert(m_ignored.HashKey(fileName), fileName, true);
}

bool CGuiEditorAssetReloader::IsIgnored(const CString& fileName) const
{
    return m_ignored.Find(fileName) != m_ignored.End();
}

bool CGuiEditorAssetReloader::OnFilesChanged(const std::vector<CString>& files)
{
    for (const CString& file : files)
    {
        auto* ignored = m_ignored.Find(file);
        if (ignored != m_ignored.End())
        {
            m_ignored.Erase(ignored);
            continue;
        }
        // Kept through the read: the factory's notice of the rebuilt file must not rebuild the
        // editor a second time.
        m_editor->SetRebuildMode(CGuiEditor::kRebuildKeep);
        const uint64_t before = FileRootId(file);
        const std::vector<bool> ofFile = m_editor->FindChangesOfFile(file);
        LoadGuiFolder(m_context, true, kGuiAssetKind, {}, file.c_str());
        // A read that failed left the descriptions the history was made on, so it keeps matching; one
        // that replaced them ends the steps made on that file only.
        if (FileRootId(file) != before)
            m_editor->DropChanges(ofFile);
        m_editor->SetRebuildMode(file == m_editor->GetFileName() ? CGuiEditor::kRebuildWindow
                                                                 : CGuiEditor::kRebuildOutliner);
        m_editor->OnGuiReloaded();
    }
    return true;
}

bool CGuiEditorAssetReloader::Reload()
{
    const int32_t mode = m_editor->GetRebuildMode();
    m_editor->SetRebuildMode(CGuiEditor::kRebuildKeep);
    LoadGuiFolder(m_context, true, kGuiAssetKind, {});
    m_editor->SetRebuildMode(mode);
    return true;
}

void RegisterGuiEditorAssetReloader(CGuiEditor* editor, CVlmGuiContext* context)
{
    RegisterAssetReloader(new CGuiEditorAssetReloader(context, editor));
}

void UnregisterGuiEditorAssetReloader()
{
    UnregisterAssetReloader(kGuiAssetKind);
}
