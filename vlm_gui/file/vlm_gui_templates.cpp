/*
 * Keeps the results of reading .gui files in three hash tables that are created on first use and
 * owned by the factory. A type or template registration either waits in a queue while
 * registrations are held, or goes through one lookup-or-insert that ends in keeping, replacing or
 * reporting the description. The replaced hook runs before a description is overwritten or
 * destroyed, while the old one is still intact. The lookups hand out pointers into the stored
 * records, so they must not be used after ForgetGuiFiles.
 */
#include "vlm_gui/file/vlm_gui_templates.h"

#include "vlm_gui/file/vlm_gui_file.h"

#include <algorithm>

#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_static_registrations.h"

namespace
{

// A key of the store with its hash, for one lookup-or-insert.
template <typename TRecord>
TRecord& FindOrMake(CVlmRobinHoodTable<CString, std::unique_ptr<TRecord>>& table, const CString& key,
                    bool& isNew)
{
    auto [entry, inserted] = table.FindOrInsert(table.HashKey(key), key);
    // The record sits on the heap behind the entry, so the returned reference does not depend on
    // where the table keeps its entries.
    if (inserted)
        entry->GetValue() = std::make_unique<TRecord>();
    isNew = inserted;
    return *entry->GetValue();
}

// Gives null for an unknown key and, unlike FindOrMake, never inserts.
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
    // Without a debug record the place reads 'Unknown'(0); a record without a file gives an empty
    // name and its own line.
    const SVlmGuiDebugData* first = stored.debugData.Get();
    const CString file = !first ? CString("Unknown") : first->file ? first->file->fileName : CString();
    VLM_GUI_ERRORF(repeated, "%s '%s' already registered at '%s'(%d)", kind, name.c_str(), file.c_str(),
                   first ? first->line : 0);
}

// The file, line and node id of the reread record go into the stored one, which others may share.
void RefreshRecord(CVlmPtr<SVlmGuiDebugData>& stored, const CVlmPtr<SVlmGuiDebugData>& reread)
{
    // A reread description without a record leaves the old place standing.
    if (!reread)
        return;
    if (!stored)
    {
        // There is no record to write into yet, so the reread one itself is taken over.
        stored = reread;
        return;
    }
    // Writing through the pointer, instead of exchanging it, lets the other holders of the record
    // see the new place too.
    stored->file = reread->file;
    stored->line = reread->line;
    stored->nodeId = reread->nodeId;
}

// A reread equal description, with the optimised reload on, keeps the stored one and its place in
// the rebuild: nothing changed but where it stands in its file.
bool KeepsStored(const SVlmGuiFileDesc& stored, const SVlmGuiFileDesc& reread, bool isNew, bool reload)
{
    // The comparison of the descriptions comes last, so it runs only once the three flags have
    // passed. A new record holds just a default description, which is never worth keeping.
    return !isNew && reload && g_guiOptimizedReload && stored == reread;
}

} // namespace

// Walks both descriptions in step, pairing properties by index, and recurses into nested
// descriptions. The pairing only makes sense for descriptions of the same shape; the registration
// methods call this after KeepsStored has found the two equal.
void CVlmGuiFactory::RefreshDebugData(SVlmGuiFileDesc& stored, const SVlmGuiFileDesc& reread)
{
    RefreshRecord(stored.debugData, reread.debugData);
    // The smaller count keeps the index inside both lists should their lengths differ.
    const int count = std::min(stored.properties.GetSize(), reread.properties.GetSize());
    for (int i = 0; i < count; ++i)
    {
        SVlmGuiProperty& mine = stored.properties[i];
        const SVlmGuiProperty& theirs = reread.properties[i];
        RefreshRecord(mine.debugData, theirs.debugData);
        // Each branch needs the same record type on both sides; a pair of differing types gets
        // only its own record refreshed.
        if (auto* block = mine.value.Get<SBlockDesc>(); block && theirs.value.Get<SBlockDesc>())
            RefreshDebugData(*block, *theirs.value.Get<SBlockDesc>());
        else if (auto* over = mine.value.Get<SBlockOverrideDesc>();
                 over && theirs.value.Get<SBlockOverrideDesc>())
            RefreshDebugData(*over, *theirs.value.Get<SBlockOverrideDesc>());
        else if (auto* nested = mine.value.Get<SVlmGuiFileDesc>();
                 nested && theirs.value.Get<SVlmGuiFileDesc>())
            RefreshDebugData(*nested, *theirs.value.Get<SVlmGuiFileDesc>());
    }
}

CVlmGuiFactory::~CVlmGuiFactory()
{
    ForgetGuiFiles();
}

// The hook has to come first, because its receivers may still hold pointers into descriptions that
// are destroyed below. The factory stays usable afterwards: file nodes and stores are made again
// on the next access.
void CVlmGuiFactory::ForgetGuiFiles()
{
    if (const TGuiDescriptionsReplacedHook& hook = GetGuiDescriptionsReplacedHook(); !hook.empty())
        hook();
    if (m_fileNodes)
        GuiFile::DestroyFileNodes(*m_fileNodes);
    delete m_fileNodes;
    m_fileNodes = nullptr;
    // The queue of held registrations and the holding flag live in the stores, so a hold in
    // progress ends here and its entries are dropped.
    m_stores.reset();
    m_deferredFiles.clear();
    m_changed = false;
}

// The factory owns the table through a raw pointer that ForgetGuiFiles deletes, so a returned
// reference must not be kept across that call.
GuiFile::SFileTable& CVlmGuiFactory::GetFileNodes()
{
    if (!m_fileNodes)
        m_fileNodes = new GuiFile::SFileTable;
    return *m_fileNodes;
}

// Const lookups create the stores as well, so a search in a fresh factory simply finds nothing.
CVlmGuiFactory::SStores& CVlmGuiFactory::Stores() const
{
    if (!m_stores)
        m_stores = std::make_unique<SStores>();
    return *m_stores;
}

// One hook serves the whole process. It is returned by reference so that it can be installed by
// assignment, and an empty hook is skipped by the callers here.
TGuiDescriptionsReplacedHook& GetGuiDescriptionsReplacedHook()
{
    static TGuiDescriptionsReplacedHook hook;
    return hook;
}

static void NotifyGuiDescriptionsReplaced()
{
    if (const TGuiDescriptionsReplacedHook& hook = GetGuiDescriptionsReplacedHook(); !hook.empty())
        hook();
}

// The pointers are borrowed from the stores, and their order is that of the table.
CVlmArray<const CVlmGuiFactory::SGuiType*> CVlmGuiFactory::GetTypeRecords() const
{
    CVlmArray<const SGuiType*> records;
    const auto& types = Stores().types;
    for (const auto* entry = types.Begin(); entry != types.End(); entry = types.Next(entry))
        records.Add(entry->GetValue().get());
    return records;
}

CVlmArray<const CVlmGuiFactory::SGuiAsset*> CVlmGuiFactory::GetGuiAssets() const
{
    CVlmArray<const SGuiAsset*> assets;
    const auto& files = Stores().files;
    for (const auto* entry = files.Begin(); entry != files.End(); entry = files.Next(entry))
        assets.Add(entry->GetValue().get());
    return assets;
}

// Files are stored at once even while registrations are held; only types and templates are queued.
void CVlmGuiFactory::RegisterGuiAsset(SVlmGuiFileDesc root, const CString& fileName, bool reload)
{
    NotifyGuiDescriptionsReplaced();
    bool isNew = false;
    SGuiAsset& asset = FindOrMake(Stores().files, fileName, isNew);
    // A repeat outside a reload is logged, yet the new root still replaces the stored one below.
    if (!isNew && !reload)
        VLM_LOG_ERROR("GUI asset '%s' already registered", fileName.c_str());
    asset.root = std::move(root);
    asset.fileName = fileName;
    asset.changed = true;
}

// Holds are a flag and not a count, so a single release ends them however often this was called.
void CVlmGuiFactory::HoldRegistrations()
{
    Stores().holding = true;
}

bool CVlmGuiFactory::IsHoldingRegistrations() const
{
    return Stores().holding;
}

void CVlmGuiFactory::ReleaseHeldRegistrations(bool registerThem)
{
    SStores& stores = Stores();
    // The flag must fall before the replay, or RegisterType and RegisterTemplate would queue the
    // entries again.
    stores.holding = false;
    // The entries move to a local queue, which ends with this call; references that
    // RegisterTemplate gave out for held templates must not be used beyond it.
    std::deque<SHeldRegistration> held = std::move(stores.held);
    stores.held.clear();
    if (!registerThem)
        return;
    // Replaying in read order preserves which duplicate wins: of two templates with one name and
    // no reload, the first is stored and the second reported.
    for (SHeldRegistration& entry : held)
        if (entry.isType)
            RegisterType(std::move(entry.description), entry.name, entry.baseName, entry.groupName,
                         entry.fileName, entry.reload, entry.isLocal);
        else
            RegisterTemplate(std::move(entry.description), entry.name, entry.reload, entry.isLocal);
}

void CVlmGuiFactory::RegisterType(SVlmGuiFileDesc description, const CString& typeName,
                                  const CString& baseName, const CString& groupName, const CString& fileName,
                                  bool reload, bool isLocal)
{
    if (SStores& stores = Stores(); stores.holding)
    {
        stores.held.push_back(
            {true, std::move(description), typeName, baseName, groupName, fileName, reload, isLocal});
        return;
    }
    NotifyGuiDescriptionsReplaced();
    bool isNew = false;
    // Type names ignore case: "Button" and "button" share one record, while typeName keeps the
    // spelling last stored.
    SGuiType& type = FindOrMake(Stores().types, LowerCase(typeName), isNew);
    if (KeepsStored(type.description, description, isNew, reload))
        RefreshDebugData(type.description, description);
    else if (isNew || reload)
    {
        type.description = std::move(description);
        type.typeName = typeName;
        // Replacing an existing type with a local one does not raise the factory's changed flag; a
        // new type does so even when local.
        if (isNew || !isLocal)
            m_changed = true;
    }
    else
        ReportRepeat("Type", typeName, type.description, description);
    type.baseName = baseName;
    type.groupName = groupName;
    type.fileName = fileName;
}

// Returns the description that counts under the name, which after a reported repeat is the first
// one and not the argument.
const SVlmGuiFileDesc& CVlmGuiFactory::RegisterTemplate(SVlmGuiFileDesc description, const CString& name,
                                                        bool reload, bool isLocal)
{
    if (SStores& stores = Stores(); stores.holding)
    {
        stores.held.push_back({false, std::move(description), name, {}, {}, {}, reload, isLocal});
        // This refers to the queued entry, not to a stored template, and is good only until the
        // held registrations are released.
        return stores.held.back().description;
    }
    NotifyGuiDescriptionsReplaced();
    bool isNew = false;
    // Unlike type names, template names are matched with their case as written.
    SGuiTemplate& stored = FindOrMake(Stores().templates, name, isNew);
    if (KeepsStored(stored.description, description, isNew, reload))
        RefreshDebugData(stored.description, description);
    else if (isNew || reload)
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

// A reload that replaces the type assigns into the same record, so the pointer stays but shows the
// new contents.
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
