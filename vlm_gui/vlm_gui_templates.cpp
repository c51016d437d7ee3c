#include "vlm_gui/vlm_gui_templates.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_desc.h"

namespace
{

// A key of the store with its hash, for one lookup-or-insert.
template <typename TRecord>
TRecord& FindOrMake(CVlmRobinHoodTable<CString, std::unique_ptr<TRecord>>& table, const CString& key,
                    bool& isNew)
{
    auto [entry, inserted] = table.FindOrInsert(table.HashKey(key), key);
    if (inserted)
        entry->GetValue() = std::make_unique<TRecord>();
    isNew = inserted;
    return *entry->GetValue();
}

template <typename TRecord>
const TRecord* FindRecord(const CVlmRobinHoodTable<CString, std::unique_ptr<TRecord>>& table,
                          const CString& key)
{
    const auto* entry = table.Find(key);
    return entry != table.End() ? entry->GetValue().get() : nullptr;
}

CString LowerCase(const CString& text)
{
    CString lower = text;
    lower.ToLower();
    return lower;
}

// "Type 'x' already registered at 'file'(line)" about the new description.
void ReportRepeat(const char* kind, const CString& name, const SVlmGuiFileDesc& stored,
                  const SVlmGuiFileDesc& repeated)
{
    const SVlmGuiDebugData* first = stored.debugData.Get();
    const CString file = !first ? CString("Unknown") : first->file ? first->file->fileName : CString();
    VLM_GUI_ERRORF(repeated, "%s '%s' already registered at '%s'(%d)", kind, name.c_str(), file.c_str(),
                   first ? first->line : 0);
}

} // namespace

CVlmGuiFactory::~CVlmGuiFactory() = default;

CVlmGuiFactory::SStores& CVlmGuiFactory::Stores() const
{
    if (!m_stores)
        m_stores = std::make_unique<SStores>();
    return *m_stores;
}

void CVlmGuiFactory::RegisterGuiAsset(SVlmGuiFileDesc root, const CString& fileName, bool reload)
{
    bool isNew = false;
    SGuiAsset& asset = FindOrMake(Stores().files, fileName, isNew);
    if (!isNew && !reload)
        VLM_LOG_ERROR("GUI asset '%s' already registered", fileName.c_str());
    asset.root = std::move(root);
    asset.fileName = fileName;
    asset.changed = true;
}

void CVlmGuiFactory::RegisterType(SVlmGuiFileDesc description, const CString& typeName,
                                  const CString& baseName, const CString& groupName, const CString& fileName,
                                  bool reload, bool isLocal)
{
    bool isNew = false;
    SGuiType& type = FindOrMake(Stores().types, LowerCase(typeName), isNew);
    if (isNew || reload)
    {
        type.description = std::move(description);
        type.typeName = typeName;
        if (isNew || !isLocal)
            m_changed = true;
    }
    else
        ReportRepeat("Type", typeName, type.description, description);
    type.baseName = baseName;
    type.groupName = groupName;
    type.fileName = fileName;
}

const SVlmGuiFileDesc& CVlmGuiFactory::RegisterTemplate(SVlmGuiFileDesc description, const CString& name,
                                                        bool reload, bool isLocal)
{
    bool isNew = false;
    SGuiTemplate& stored = FindOrMake(Stores().templates, name, isNew);
    if (isNew || reload)
    {
        stored.description = std::move(description);
        stored.name = name;
        if (isNew || !isLocal)
            m_changed = true;
    }
    else
        ReportRepeat("Template", name, stored.description, description);
    return stored.description;
}

const CVlmGuiFactory::SGuiType* CVlmGuiFactory::FindTypeRecord(const CString& name) const
{
    return FindRecord(Stores().types, LowerCase(name));
}

const SVlmGuiFileDesc* CVlmGuiFactory::FindType(const CString& name) const
{
    const SGuiType* type = FindTypeRecord(name);
    return type ? &type->description : nullptr;
}

const SVlmGuiFileDesc* CVlmGuiFactory::FindTemplate(const CString& name) const
{
    const SGuiTemplate* found = FindRecord(Stores().templates, name);
    return found ? &found->description : nullptr;
}

const CVlmGuiFactory::SGuiAsset* CVlmGuiFactory::FindGuiAsset(const CString& fileName) const
{
    return FindRecord(Stores().files, fileName);
}
