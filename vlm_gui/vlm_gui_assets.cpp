#include "vlm_gui/vlm_gui_assets.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_validation.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget_settings.h"

namespace
{

// Every file is read with its node tree, so that the editor can write it back with its comments. A
// file that cannot be read keeps the tree and descriptions it had: read as an empty text it would
// replace them, and the next save would write the file without its comments.
void ReadGuiFile(CVlmGuiContext* context, bool reload, const CString& path)
{
    CVlmArray<char> bytes;
    {
        // A file that does not open is logged by the file system.
        CVfsFile file(path.c_str(), 0);
        if (!file.IsOpen())
            return;
        if (!file.ReadAll(bytes))
        {
            VLM_LOG_ERROR("Could not read GUI file %s", path.c_str());
            return;
        }
    }
    ReadGuiTextWithNodes(context, CString(std::string(bytes.GetData(), bytes.GetSize())), path, reload);
}

} // namespace

void LoadGuiFolder(CVlmGuiContext* context, bool reload, const char* folder,
                   const TVfsFileList& listingPatterns, const char* singleFile)
{
    if (!context)
        return;
    TVfsFileList paths;
    if (singleFile)
        paths.push_back(singleFile);
    else
        ListDirectoryFiles(folder, paths, listingPatterns, nullptr, reload, ".gui");
    LoadGuiFiles(context, reload, paths);
}

void LoadGuiFiles(CVlmGuiContext* context, bool reload, const TVfsFileList& paths)
{
    if (!context)
        return;
    for (const CString& path : paths)
        ReadGuiFile(context, reload, path);
    ResolveGuiWidgetSettings(context->GetWidgetSettings());
    context->ResetAfterGuiReload(reload);
}

void CVlmGuiFactory::ValidateAll(bool notify, bool rebuildAll)
{
    SResolveScope scope;
    const auto resolve = [this, &scope](const SVlmGuiFileDesc& description, SVlmGuiOptimizedDesc& optimized)
    {
        SVlmGuiResolvedDesc resolved(description);
        ResolveDescRecursive(scope, description, resolved, true);
        optimized = SVlmGuiOptimizedDesc(resolved);
        Optimize(resolved, optimized);
    };
    SStores& stores = Stores();
    if (rebuildAll)
    {
        for (auto* entry = stores.types.Begin(); entry != stores.types.End();
             entry = stores.types.Next(entry))
        {
            SGuiType& type = *entry->GetValue();
            SVlmGuiFileDesc naming;
            naming.name = type.typeName;
            naming.debugData = type.description.debugData;
            resolve(naming, type.optimized);
        }
    }
    // Rebuilt files are noted first: a holder's reload may create widgets of any file.
    CVlmArray<CString> rebuilt;
    for (auto* entry = stores.files.Begin(); entry != stores.files.End(); entry = stores.files.Next(entry))
    {
        SGuiAsset& asset = *entry->GetValue();
        if (asset.changed || rebuildAll)
        {
            resolve(asset.root, asset.optimized);
            ValidateGuiFileDescs(asset.optimized.children);
            rebuilt.Add(asset.fileName);
        }
        asset.changed = false;
    }
    CReloadManager* manager = GetReloadManager();
    if (!notify || !manager)
        return;
    for (const CString& fileName : rebuilt)
        manager->Reload(fileName);
}
