// Saving edited GUI files: every loaded file with a modified description becomes a savable of the
// tools' saving layer, written from its node tree so that comments and order survive; autosave
// tries again only after a new change.
#include "vlm_guieditor/gui_editor.h"

#include <cstdio>
#include <vector>

#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_gui_save_dialog.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_guieditor/gui_editor_lookups.h"

namespace
{

// The files the editor never writes: they hold what the text system reads, not widgets.
bool IsExcludedGuiFile(const CString& fileName)
{
    return fileName.Find("textformatting.gui") >= 0 || fileName.Find("texticons.gui") >= 0;
}

bool CountsAsModified(const SVlmGuiFileDesc& description)
{
    return IsDescModified(description) || HasModifiedDescendant(description);
}

// A file's marks live on its widgets, the root's children.
bool FileCountsAsModified(CVlmGuiFactory& factory, const SVlmGuiFileDesc& root)
{
    if (CountsAsModified(root))
        return true;
    CVlmArray<const SVlmGuiFileDesc*> widgets;
    CollectChildDescriptions(factory, root, widgets);
    for (const SVlmGuiFileDesc* widget : widgets)
        if (CountsAsModified(*widget))
            return true;
    return false;
}

// Every step is checked: a full disk or a read-only place must fail the savable, not lose the edits.
bool WriteNativeFile(const CString& path, const CString& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

CGuiEditor::NativeFileWriter& NativeWriter()
{
    static CGuiEditor::NativeFileWriter writer = &WriteNativeFile;
    return writer;
}

} // namespace

void CGuiEditor::SetNativeFileWriter(NativeFileWriter writer)
{
    NativeWriter() = writer ? writer : &WriteNativeFile;
}

bool CGuiEditor::WriteGuiFile(const CString& fileName, const CString& targetPath)
{
    GuiFile::SFile* root = GuiFile::FindFileNode(GuiFile::GetFileNodes(*m_guiContext), fileName);
    if (!root)
        return false;
    CVlmArray<char> bytes;
    {
        CMemoryFile memory(&bytes, 1, 1, false);
        CWriter writer(memory);
        if (!GuiFile::WriteFileByName(*m_guiContext, writer, *root))
            return false;
    }
    if (!NativeWriter()(targetPath, CString(std::string(bytes.GetData(), bytes.GetSize()))))
    {
        VLM_LOG_ERROR("Could not write %s", targetPath.c_str());
        return false;
    }
    // Only a written file may hide its next change notice; the file watch polls on this thread.
    IgnoreNextReload(fileName);
    return true;
}

bool CGuiEditor::Save(bool saveAs)
{
    CVlmGuiFactory& factory = m_guiContext->GetFactory();
    // One savable per file, so that one save writes each file once: a file and the modified types it
    // defines are written together and all their marks cleared.
    struct SFileToSave
    {
        CString fileName;
        SVlmGuiFileDesc* root = nullptr;
        std::vector<SVlmGuiFileDesc*> types;
    };
    std::vector<SFileToSave> toSave;
    auto entryOf = [&toSave](const CVlmGuiFactory::SGuiAsset& file) -> SFileToSave&
    {
        for (SFileToSave& entry : toSave)
            if (entry.fileName == file.fileName)
                return entry;
        return toSave.emplace_back(SFileToSave{file.fileName, const_cast<SVlmGuiFileDesc*>(&file.root), {}});
    };
    for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
    {
        const CVlmGuiFactory::SGuiAsset* file = factory.FindGuiAsset(type->fileName);
        if (!file || !CountsAsModified(type->description) || IsExcludedGuiFile(file->fileName))
            continue;
        entryOf(*file).types.push_back(const_cast<SVlmGuiFileDesc*>(&type->description));
    }
    for (const CVlmGuiFactory::SGuiAsset* file : factory.GetGuiAssets())
    {
        if (IsExcludedGuiFile(file->fileName) || !FileCountsAsModified(factory, file->root))
            continue;
        entryOf(*file);
    }
    CVlmArray<VlmTools::SSavable> savables;
    for (const SFileToSave& entry : toSave)
        savables.Add(VlmTools::AddSavable(entry.fileName,
                                          [this, entry](const VlmTools::SSavableSaveArgs& args)
                                          {
                                              if (!WriteGuiFile(entry.fileName, args.path))
                                                  return false;
                                              MarkDescriptionSaved(*entry.root);
                                              for (SVlmGuiFileDesc* type : entry.types)
                                                  MarkDescriptionSaved(*type);
                                              return true;
                                          }));
    if (savables.IsEmpty())
        return true;
    CVlmArray<VlmTools::SSavableGroup> groups;
    groups.Add(VlmTools::AddSavableGroup(savables));
    const int32_t dialogsBefore = VlmTools::GetOpenDialogCount();
    if (saveAs)
        VlmTools::OpenSaveDialog(m_guiContext, groups, {});
    else
    {
        VlmTools::SSaveDialogState state = VlmTools::BuildSaveDialogState(groups);
        if (VlmTools::AllSavablesHaveTarget(state) && VlmTools::SaveSavableGroups(state) == VlmTools::Success)
            return true;
        // The dialog shows what failed, or lets the user choose the missing places.
        VlmTools::ShowSaveDialog(m_guiContext, state, {});
    }
    if (VlmTools::GetOpenDialogCount() > dialogsBefore)
        m_saveDialog = VlmTools::GetOpenDialog(VlmTools::GetOpenDialogCount() - 1);
    return false;
}

void CGuiEditor::Autosave()
{
    if (!m_enableAutosave || m_autosaveSerial == m_changeSerial)
        return;
    for (int32_t i = 0; i < VlmTools::GetOpenDialogCount(); ++i)
        if (m_saveDialog && VlmTools::GetOpenDialog(i) == m_saveDialog)
            return;
    m_saveDialog = nullptr;
    m_autosaveSerial = m_changeSerial;
    if (!Save(false))
        VLM_LOG_ERROR("Autosave could not save every edited GUI file");
}
