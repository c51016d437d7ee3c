#include "vlm_gui/vlm_gui_templates.h"

#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_resolve.h"
#include "vlm_gui/vlm_gui_value_template.h"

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
const TRecord* FindRecord(const CVlmRobinHoodTable<CString, std::unique_ptr<TRecord>>& table, const CString& key)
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
    ReportGuiDescError(repeated.debugData.Get(), "%s '%s' already registered at '%s'(%d)", kind, name.c_str(),
                       GetGuiSourceFile(first).c_str(), first ? first->line : 0);
}

bool IsBracketed(const char* text, int length)
{
    return length >= 2 && text[0] == '[' && text[length - 1] == ']';
}

} // namespace

CVlmGuiFactory::~CVlmGuiFactory() = default;

CVlmGuiFactory::SStores& CVlmGuiFactory::Stores() const
{
    if (!m_stores)
        m_stores = std::make_unique<SStores>();
    return *m_stores;
}

bool CVlmGuiFactory::ReadProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t keyId,
                                  GuiFile::SNode* group, bool& isNestedWidget, bool& mayRepeat,
                                  SVlmGuiDebugData* debugData)
{
    const SVlmGuiPropertyRegistration* record = FindProperty(keyId);
    if (!record)
        return false;
    mayRepeat = record->mayRepeat;
    if (record->nestedWidget)
    {
        isNestedWidget = true;
        return true;
    }

    const CToken& value = reader.m_ValueToken;
    const int length = value.GetTextLength();
    const bool bracketed = IsBracketed(value.GetText(), length);
    const int line = debugData ? debugData->line : reader.GetLexer().GetLine();
    if (record->callback || (record->dataStatementAllowed && bracketed))
    {
        if (!bracketed)
        {
            VLM_LOG_ERROR("failed reading callback, at line %d in file %s", line,
                          reader.GetLexer().GetFileName().c_str());
            return true;
        }
        SVlmGuiProperty property;
        property.tokenId = keyId;
        property.value.Set(SDataProperty{CString(value.GetText() + 1, length - 2), record->callback});
        property.debugData = debugData;
        AddGuiProperty(description.properties, std::move(property), mayRepeat);
        return true;
    }
    if (record->read.empty() || !record->read(description, reader, keyId, group, mayRepeat, debugData))
        VLM_LOG_ERROR("failed reading property, at line %d in file %s", line,
                      reader.GetLexer().GetFileName().c_str());
    return true;
}

void CVlmGuiFactory::RegisterGuiAsset(const SVlmGuiFileDesc& root, const CString& fileName, bool reload)
{
    bool isNew = false;
    SGuiAsset& asset = FindOrMake(Stores().files, fileName, isNew);
    if (!isNew && !reload)
        VLM_LOG_ERROR("GUI asset '%s' already registered", fileName.c_str());
    asset.root = root;
    asset.fileName = fileName;
    asset.changed = true;
}

void CVlmGuiFactory::RegisterType(const SVlmGuiFileDesc& description, const CString& typeName,
                                  const CString& baseName, const CString& groupName, const CString& fileName,
                                  bool reload, bool isLocal)
{
    bool isNew = false;
    SGuiType& type = FindOrMake(Stores().types, LowerCase(typeName), isNew);
    if (isNew || reload)
    {
        type.description = description;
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

const SVlmGuiFileDesc& CVlmGuiFactory::RegisterTemplate(const SVlmGuiFileDesc& description, const CString& name,
                                                        bool reload, bool isLocal)
{
    bool isNew = false;
    SGuiTemplate& stored = FindOrMake(Stores().templates, name, isNew);
    if (isNew || reload)
    {
        stored.description = description;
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
