/*
 * Holds the tables that turn type, promote, function and literal converter names into records, and
 * takes in registrations whether or not a factory exists yet. Each static Register method either
 * forwards to the installed factory's matching Do method or queues the record in a pending list.
 * The constructor merges those lists, but only SetDataFactory routes later registrations to the
 * new object. Install a factory right after constructing it: what is registered in between is
 * queued, and only a factory constructed later merges it. There is no locking here, so
 * registrations must not run concurrently.
 */
#include "vlm_datasystem/vlm_data_factory.h"

#include "vlm_core/vlm_log.h"

namespace
{
// Not owned: SetDataFactory neither deletes the old factory nor takes over the new one. Whether
// this is null decides if a registration is applied or queued.
CVlmDataFactory* g_DataFactory = nullptr;
// Set by the first construction and never cleared.
bool g_DataFactoryExists = false;

// Keeps its own copy of the name, so the caller's text need not live until the merge.
struct SPendingType
{
    CString name;
    int32_t typeId;
};

// The receiver id travels beside the promote because SPromote itself records only its return and
// context types.
struct SPendingPromote
{
    CVlmDataFactory::SPromote promote;
    int32_t receiverTypeId;
};

struct SPendingFunction
{
    CVlmDataFactory::SFunction function;
    int32_t receiverTypeId;
};

// Filled by static initialisers of any library before the factory exists, so each is made on first
// use; they are never emptied, and a factory made again merges them again.
CVlmArray<SPendingType>& GetPendingTypes()
{
    static CVlmArray<SPendingType> pending;
    return pending;
}

CVlmArray<CVlmDataFactory::SPromote>& GetPendingGlobalPromotes()
{
    static CVlmArray<CVlmDataFactory::SPromote> pending;
    return pending;
}

CVlmArray<CVlmDataFactory::SFunction>& GetPendingGlobalFunctions()
{
    static CVlmArray<CVlmDataFactory::SFunction> pending;
    return pending;
}

CVlmArray<SPendingPromote>& GetPendingPromotes()
{
    static CVlmArray<SPendingPromote> pending;
    return pending;
}

CVlmArray<SPendingFunction>& GetPendingFunctions()
{
    static CVlmArray<SPendingFunction> pending;
    return pending;
}

CVlmArray<CVlmDataFactory::SLiteralConverter>& GetPendingLiteralConverters()
{
    static CVlmArray<CVlmDataFactory::SLiteralConverter> pending;
    return pending;
}

// Fills the empty slots of an existing record; the first clash stops the merge, keeping the slots
// merged before it.
template <typename TSlot>
bool MergeSlot(TSlot& existing, TSlot added, const char* message, const CString& name)
{
    // A variant the new record lacks is no clash. This lets one registration bring the const
    // variant and another the non-const one.
    if (!added)
        return true;
    if (existing)
    {
        VLM_LOG_ERROR(message, name.c_str());
        return false;
    }
    existing = added;
    return true;
}

// Only the two function slots are merged; argument count, return type and context type stay as
// first registered. With a const promote present, adding a non-const one fills the second slot and
// gives true. Adding both gives false at the const slot, and the && then skips the non-const one
// even if its slot is empty.
bool MergePromoteVariants(CVlmDataFactory::SPromote& existing, const CVlmDataFactory::SPromote& added)
{
    return MergeSlot(existing.constPromote, added.constPromote, "const promote '%s' already registered",
                     added.name) &&
           MergeSlot(existing.promote, added.promote, "non-const promote '%s' already registered",
                     added.name);
}

// The slots are tried in the order const function, function, const callback, callback. A clash in
// the second therefore keeps a const function just merged but leaves both callbacks out. Argument
// count and result type stay those of the first record.
bool MergeFunctionVariants(CVlmDataFactory::SFunction& existing, const CVlmDataFactory::SFunction& added)
{
    return MergeSlot(existing.constFunction, added.constFunction, "const function '%s' already registered",
                     added.name) &&
           MergeSlot(existing.function, added.function, "non-const function '%s' already registered",
                     added.name) &&
           MergeSlot(existing.constCallback, added.constCallback,
                     "const callback function '%s' already registered", added.name) &&
           MergeSlot(existing.callback, added.callback, "non-const callback function '%s' already registered",
                     added.name);
}

// Turns the table's End() into null, so that the callers need a single pointer test for both a
// null name and an unknown one.
template <typename TTable>
const typename TTable::SEntry* FindEntry(const TTable& table, const char* name)
{
    if (!name)
        return nullptr;
    const typename TTable::SEntry* entry = table.Find(name);
    return entry == table.End() ? nullptr : entry;
}

// Callers look the name up first and come here only when it is absent, so duplicates must be
// handled before this call.
template <typename TTable, typename TRecord>
void InsertRecord(TTable& table, const TRecord& record)
{
    table.FindOrInsert(table.HashKey(record.name), record.name, record);
}
} // namespace

// Types must go first because the Do methods for promotes and functions refuse ids outside
// m_Types. The Do methods are called directly: with no factory installed, the static ones would
// append to the very lists being walked.
CVlmDataFactory::CVlmDataFactory()
{
    g_DataFactoryExists = true;
    // Results are not needed: every refusal has been logged.
    for (const SPendingType& type : GetPendingTypes())
        DoRegisterType(type.typeId, type.name.c_str());
    for (const SPromote& promote : GetPendingGlobalPromotes())
        DoRegisterGlobalPromote(promote);
    for (const SPendingPromote& pending : GetPendingPromotes())
        DoRegisterPromote(pending.receiverTypeId, pending.promote);
    for (const SFunction& function : GetPendingGlobalFunctions())
        DoRegisterGlobalFunction(function);
    for (const SPendingFunction& pending : GetPendingFunctions())
        DoRegisterFunction(pending.receiverTypeId, pending.function);
    for (const SLiteralConverter& converter : GetPendingLiteralConverters())
        DoRegisterLiteralConverter(converter);
}

CVlmDataFactory::~CVlmDataFactory()
{
    // Destroying a factory that is not the installed one must leave the installed one in place.
    if (g_DataFactory == this)
        SetDataFactory(nullptr);
}

CVlmDataFactory* GetDataFactory()
{
    return g_DataFactory;
}

void SetDataFactory(CVlmDataFactory* factory)
{
    // Must come before the registrar is handed over: RegisterFunction reads this pointer, and
    // while it is null the functions arriving from vlm_core would be queued instead of registered.
    g_DataFactory = factory;
    // Data functions that layers below registered through vlm_core come in now, and later ones directly.
    SetDataFunctionRegistrar(factory ? &CVlmDataFactory::RegisterFunction : nullptr);
}

// A registration made while no factory is installed waits, also after a teardown, so that nothing
// registered late is lost or reaches a deleted factory.
bool CVlmDataFactory::RegisterType(int32_t typeId, const char* name)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterType(typeId, name);
    // True here only means queued. Checks on the id and name run at the merge, where a refusal
    // shows up in the log and not in this result.
    GetPendingTypes().Add({CString(name ? name : ""), typeId});
    return true;
}

bool CVlmDataFactory::RegisterPromote(int32_t receiverTypeId, const SPromote& promote)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterPromote(receiverTypeId, promote);
    GetPendingPromotes().Add({promote, receiverTypeId});
    return true;
}

// Also serves as the registrar given to vlm_core, so its signature must stay the one
// SetDataFunctionRegistrar accepts.
bool CVlmDataFactory::RegisterFunction(int32_t receiverTypeId, const SFunction& function)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterFunction(receiverTypeId, function);
    GetPendingFunctions().Add({function, receiverTypeId});
    return true;
}

bool CVlmDataFactory::RegisterGlobalPromote(const SPromote& promote)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterGlobalPromote(promote);
    GetPendingGlobalPromotes().Add(promote);
    return true;
}

bool CVlmDataFactory::RegisterGlobalFunction(const SFunction& function)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterGlobalFunction(function);
    GetPendingGlobalFunctions().Add(function);
    return true;
}

bool CVlmDataFactory::RegisterLiteralConverter(const SLiteralConverter& converter)
{
    if (g_DataFactoryExists && g_DataFactory)
        return g_DataFactory->DoRegisterLiteralConverter(converter);
    GetPendingLiteralConverters().Add(converter);
    return true;
}

// Type ids are direct indices, so the array grows to reach the id. With 3 records, id 5 resizes to
// 6 and leaves 3 and 4 as unnamed gaps, which HasType accepts; hence the separate tests for an
// empty name.
void CVlmDataFactory::GrowTypes(int32_t typeId)
{
    if (typeId >= m_Types.GetSize())
        m_Types.Resize(typeId + 1);
}

bool CVlmDataFactory::DoRegisterType(int32_t typeId, const char* name)
{
    if (!name)
        name = "";
    // A negative id would index before the records; it is refused instead of stored.
    if (typeId < 0)
    {
        VLM_LOG_ERROR("Type (%d) not registered", typeId);
        return false;
    }
    // Both clashes are logged but not refused, and the new name is stored either way. If a name
    // held by id 2 is registered again for id 4, both records carry it and FindTypeByName keeps
    // returning 2.
    if (FindTypeByName(name) >= 0)
        VLM_LOG_ERROR("Type '%s'(%d) already registered", name, typeId);
    else if (HasType(typeId) && !m_Types[typeId].name.empty())
        VLM_LOG_ERROR("Type '%s' is already registered with a different name: %s'", name,
                      m_Types[typeId].name.c_str());
    GrowTypes(typeId);
    m_Types[typeId].name = name;
    return true;
}

// Refuses an unknown receiver, a name the receiver already has, or an unknown return type; an
// unnamed type on either side is only logged. Unlike global promotes, a second registration is not
// merged, so the record must bring its const and non-const variants together.
bool CVlmDataFactory::DoRegisterPromote(int32_t receiverTypeId, const SPromote& promote)
{
    if (!HasType(receiverTypeId))
    {
        VLM_LOG_ERROR("Type (%d) not registered", receiverTypeId);
        return false;
    }
    // The reference stays valid because nothing in this method resizes m_Types.
    SDataType& receiver = m_Types[receiverTypeId];
    if (receiver.name.empty())
        VLM_LOG_ERROR("Promote '%s' does not have a valid type '%d'", promote.name.c_str(), receiverTypeId);
    if (FindEntry(receiver.promotes, promote.name.c_str()))
    {
        VLM_LOG_ERROR("Promote '%s' already registered for type '%d'", promote.name.c_str(), receiverTypeId);
        return false;
    }
    // A record whose return type was left at the default -1 is refused here.
    if (!HasType(promote.returnTypeId))
    {
        VLM_LOG_ERROR("Promote '%s' for type '%d' returns unknown type '%d'", promote.name.c_str(),
                      receiverTypeId, promote.returnTypeId);
        return false;
    }
    if (m_Types[promote.returnTypeId].name.empty())
        VLM_LOG_ERROR("Promote '%s' does not have a valid return type '%d'", promote.name.c_str(),
                      promote.returnTypeId);
    InsertRecord(receiver.promotes, promote);
    return true;
}

// The result type is deliberately unchecked: Self and AccessSelf use SVlmDataAnyResult, under
// whose id no type is registered.
bool CVlmDataFactory::DoRegisterFunction(int32_t receiverTypeId, const SFunction& function)
{
    if (!HasType(receiverTypeId))
    {
        VLM_LOG_ERROR("Type (%d) not registered", receiverTypeId);
        return false;
    }
    SDataType& receiver = m_Types[receiverTypeId];
    if (FindEntry(receiver.functions, function.name.c_str()))
    {
        VLM_LOG_ERROR("Function '%s' already registered for type '%d'", function.name.c_str(),
                      receiverTypeId);
        return false;
    }
    InsertRecord(receiver.functions, function);
    return true;
}

bool CVlmDataFactory::DoRegisterGlobalPromote(const SPromote& promote)
{
    // The merge comes before the return type checks, so for a name already present the new
    // record's return type is neither checked nor stored.
    if (PromoteTable::SEntry* existing = m_GlobalPromotes.Find(promote.name);
        existing != m_GlobalPromotes.End())
        return MergePromoteVariants(existing->GetValue(), promote);
    if (!HasType(promote.returnTypeId))
    {
        VLM_LOG_ERROR("Global promote '%s' returns unknown type '%d'", promote.name.c_str(),
                      promote.returnTypeId);
        return false;
    }
    if (m_Types[promote.returnTypeId].name.empty())
        VLM_LOG_ERROR("Global promote '%s' does not have a valid return type '%d'", promote.name.c_str(),
                      promote.returnTypeId);
    InsertRecord(m_GlobalPromotes, promote);
    return true;
}

bool CVlmDataFactory::DoRegisterGlobalFunction(const SFunction& function)
{
    if (FunctionTable::SEntry* existing = m_GlobalFunctions.Find(function.name);
        existing != m_GlobalFunctions.End())
        return MergeFunctionVariants(existing->GetValue(), function);
    InsertRecord(m_GlobalFunctions, function);
    return true;
}

bool CVlmDataFactory::DoRegisterLiteralConverter(const SLiteralConverter& converter)
{
    if (LiteralConverterTable::SEntry* existing = m_LiteralConverters.Find(converter.name);
        existing != m_LiteralConverters.End())
    {
        VLM_LOG_ERROR("Literal Convert '%s' already registered, will overwrite", converter.name.c_str());
        existing->GetValue().convert = converter.convert;
        return true;
    }
    InsertRecord(m_LiteralConverters, converter);
    return true;
}

// A linear scan, since records are ordered by id and not by name. DoRegisterType tests the result
// with >= 0, so the invalid id must stay negative.
int32_t CVlmDataFactory::FindTypeByName(const char* name) const
{
    if (!name)
        return GetInvalidDataTypeId();
    for (int32_t id = 0; id < m_Types.GetSize(); ++id)
        if (m_Types[id].name == name)
            return id;
    return GetInvalidDataTypeId();
}

// The pointer leads into the type's own table, so the factory keeps ownership. An unnamed gap has
// an empty table and gives null like an unknown name.
const CVlmDataFactory::SPromote* CVlmDataFactory::FindPromote(int32_t typeId, const char* name) const
{
    if (!HasType(typeId))
        return nullptr;
    const PromoteTable::SEntry* entry = FindEntry(m_Types[typeId].promotes, name);
    return entry ? &entry->GetValue() : nullptr;
}

const CVlmDataFactory::SFunction* CVlmDataFactory::FindFunction(int32_t typeId, const char* name) const
{
    if (!HasType(typeId))
        return nullptr;
    const FunctionTable::SEntry* entry = FindEntry(m_Types[typeId].functions, name);
    return entry ? &entry->GetValue() : nullptr;
}

const CVlmDataFactory::SPromote* CVlmDataFactory::FindGlobalPromote(const char* name) const
{
    const PromoteTable::SEntry* entry = FindEntry(m_GlobalPromotes, name);
    return entry ? &entry->GetValue() : nullptr;
}

const CVlmDataFactory::SFunction* CVlmDataFactory::FindGlobalFunction(const char* name) const
{
    const FunctionTable::SEntry* entry = FindEntry(m_GlobalFunctions, name);
    return entry ? &entry->GetValue() : nullptr;
}

const CVlmDataFactory::SLiteralConverter* CVlmDataFactory::FindLiteralConverter(const char* name) const
{
    const LiteralConverterTable::SEntry* entry = FindEntry(m_LiteralConverters, name);
    return entry ? &entry->GetValue() : nullptr;
}

bool RegisterDataLiteralConverter(const char* name, CVlmDataFactory::LiteralConvertFunction convert)
{
    CVlmDataFactory::SLiteralConverter converter;
    // Null becomes an empty name, because a string must not be built from a null pointer.
    converter.name = name ? name : "";
    converter.convert = convert;
    return CVlmDataFactory::RegisterLiteralConverter(converter);
}
