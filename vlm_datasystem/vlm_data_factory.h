// The data factory: the registries of data types, promotes, functions and literal converters, the
// pending registrations of static initialisers, built data statements and the registration templates.
#pragma once

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_data_types.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_statementparser.h"

#include <cstdint>

using CVlmDataValue = CVlmAny<32>;
using CVlmDataValueArray = CVlmArray<CVlmDataValue>;

// What a promote, function or callback reads its arguments from: argument k is element first + k
// of the statement's value array.
struct SVlmDataCallArguments
{
    const CVlmDataValueArray* values = nullptr;
    int32_t first = 0;
    // The SPromote or SFunction being called.
    const void* record = nullptr;

    const CVlmDataValue& operator[](int k) const { return (*values)[first + k]; }
};

// Marker of a result whose type is known only when the statement runs (Self, AccessSelf and the
// value getters); no type is ever registered under its id.
struct SVlmDataAnyResult;

struct SVlmDataStatement;

class CVlmDataFactory
{
public:
    using SCallArguments = SVlmDataCallArguments;
    // A promote leads from one object to the next; null is failure.
    using ConstPromoteFunction = const void* (*)(const void* object, const SCallArguments& arguments);
    using PromoteFunction = void* (*)(void* object, const SCallArguments& arguments);
    // Fills value from the literal's text (without quotes and converter prefix); never fails.
    using LiteralConvertFunction = void (*)(const CString& text, CVlmDataValue& value);

    struct SPromote
    {
        CString name;
        int32_t argumentCount = 0;
        int32_t returnTypeId = -1;
        // Only read for global promotes: a statement that begins with it is bound to the data
        // context of this type.
        int32_t contextTypeId = -1;
        ConstPromoteFunction constPromote = nullptr;
        PromoteFunction promote = nullptr;
    };

    // A function: the last step of a statement, with four variant slots. The record is shared with
    // the layers below, which register data functions before the data system exists.
    using SFunction = SVlmDataFunctionRecord;

    struct SLiteralConverter
    {
        CString name;
        LiteralConvertFunction convert = nullptr;
    };

    using PromoteTable = CVlmRobinHoodTable<CString, SPromote>;
    using FunctionTable = CVlmRobinHoodTable<CString, SFunction>;
    using LiteralConverterTable = CVlmRobinHoodTable<CString, SLiteralConverter>;

    struct SDataType
    {
        // Empty while no type has been registered under this id.
        CString name;
        PromoteTable promotes;
        FunctionTable functions;
    };

    // Merges every pending registration, types first, so that registrations may name types whose
    // own registration came later in initialiser order.
    CVlmDataFactory();
    CVlmDataFactory(const CVlmDataFactory&) = delete;
    CVlmDataFactory& operator=(const CVlmDataFactory&) = delete;
    ~CVlmDataFactory();

    // Usable at any time: while a factory is installed (SetDataFactory) they register in it,
    // otherwise they wait in the pending lists and return true.
    static bool RegisterType(int32_t typeId, const char* name);
    static bool RegisterPromote(int32_t receiverTypeId, const SPromote& promote);
    static bool RegisterFunction(int32_t receiverTypeId, const SFunction& function);
    static bool RegisterGlobalPromote(const SPromote& promote);
    static bool RegisterGlobalFunction(const SFunction& function);
    static bool RegisterLiteralConverter(const SLiteralConverter& converter);

    // Refusals are logged. A global promote or function registered again fills the empty variant
    // slots of the first one; a literal converter registered again replaces the first one.
    bool DoRegisterType(int32_t typeId, const char* name);
    bool DoRegisterPromote(int32_t receiverTypeId, const SPromote& promote);
    bool DoRegisterFunction(int32_t receiverTypeId, const SFunction& function);
    bool DoRegisterGlobalPromote(const SPromote& promote);
    bool DoRegisterGlobalFunction(const SFunction& function);
    bool DoRegisterLiteralConverter(const SLiteralConverter& converter);

    // The lowest id whose record has exactly this name, or -1.
    int32_t FindTypeByName(const char* name) const;
    // Null also for a type id outside the records.
    const SPromote* FindPromote(int32_t typeId, const char* name) const;
    const SFunction* FindFunction(int32_t typeId, const char* name) const;
    const SPromote* FindGlobalPromote(const char* name) const;
    const SFunction* FindGlobalFunction(const char* name) const;
    const SLiteralConverter* FindLiteralConverter(const char* name) const;

    // For the data-type browser of the tools.
    const CVlmArray<SDataType>& GetTypes() const { return m_Types; }
    const PromoteTable& GetGlobalPromotes() const { return m_GlobalPromotes; }
    const FunctionTable& GetGlobalFunctions() const { return m_GlobalFunctions; }

    // Resolves the text into statement, which must be freshly made; every failure is logged with the
    // source place and leaves statement unusable. endsInFunction is false for promote-only
    // statements (data contexts).
    bool BuildStatement(const char* text, int length, SVlmDataStatement& statement, bool endsInFunction,
                        const SVlmDataStatementSource& source = SVlmDataStatementSource()) const;
    // The return type of the last promote of a promote-only statement; -1 when it does not resolve
    // or has no promote (a type name alone).
    int32_t GetStatementType(const char* text, int length) const;

private:
    bool HasType(int32_t typeId) const { return typeId >= 0 && typeId < m_Types.GetSize(); }
    void GrowTypes(int32_t typeId);

    CVlmArray<SDataType> m_Types;
    PromoteTable m_GlobalPromotes;
    FunctionTable m_GlobalFunctions;
    LiteralConverterTable m_LiteralConverters;
};

// The one factory, null before creation and after teardown. Installing one also hands it the data
// functions that lower layers registered through vlm_core.
CVlmDataFactory* GetDataFactory();
void SetDataFactory(CVlmDataFactory* factory);

// One data context of an evaluation: an object with its data type id.
struct SVlmDataContextAndType
{
    void* object = nullptr;
    int32_t typeId = -1;
    // Set by every caller; evaluation does not read it.
    bool flag = true;
};

// The object carried along a promote chain.
struct SVlmDataObjectRef
{
    void* object = nullptr;
    bool readOnly = true;

    void* GetMutable() const { return readOnly ? nullptr : object; }
};

// A built statement: every name resolved to a record, every variant chosen, every literal converted.
// Running it needs only the caller's data contexts and a value array of GetValueCount() slots.
struct SVlmDataStatement
{
    enum EFunctionKind : int32_t
    {
        FUNCTION_KIND_NONE = 0,
        FUNCTION_KIND_FUNCTION = 1,
        FUNCTION_KIND_CONST_FUNCTION = 2,
        FUNCTION_KIND_CALLBACK = 3,
        FUNCTION_KIND_CONST_CALLBACK = 4,
    };
    enum EPromoteKind : int32_t
    {
        PROMOTE_KIND_NON_CONST = 1,
        PROMOTE_KIND_CONST = 2,
    };

    struct SPromoteStep
    {
        int32_t firstArgument = 0;
        int32_t kind = PROMOTE_KIND_CONST;
        CVlmDataFactory::ConstPromoteFunction constPromote = nullptr;
        CVlmDataFactory::PromoteFunction promote = nullptr;
        const CVlmDataFactory::SPromote* record = nullptr;
    };

    struct SCall
    {
        // Runs the promote steps from the object; false when the context is missing or of another
        // type, or a promote yields null.
        bool WalkPromotes(SVlmDataObjectRef& object, int32_t typeId, const CVlmDataValueArray& values) const;
        bool CallFunction(const SVlmDataObjectRef& object, CVlmDataValue& result,
                          const CVlmDataValueArray& values) const;
        bool CallCallback(const SVlmDataObjectRef& object, void* callbackArgument,
                          const CVlmDataValueArray& values) const;

        CVlmArray<SPromoteStep> promoteSteps;
        int32_t firstArgument = 0;
        int32_t kind = FUNCTION_KIND_NONE;
        // Only the pointer of the chosen kind is set.
        VlmDataConstFunction constFunction = nullptr;
        VlmDataFunction function = nullptr;
        VlmDataConstCallback constCallback = nullptr;
        VlmDataCallback callback = nullptr;
        const CVlmDataFactory::SFunction* record = nullptr;
        int32_t contextTypeId = -1;
        bool allConst = true;
        int32_t valueIndex = 0;
    };

    struct SLiteralValue
    {
        CVlmDataValue value;
        int32_t valueIndex = 0;
    };

    struct SContextRef
    {
        int32_t typeId = -1;
        bool readOnly = true;

        bool operator==(const SContextRef&) const = default;
    };

    // Each needs values of at least GetValueCount() elements and fails without running anything
    // when it is shorter. Nothing is logged.
    bool Evaluate(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                  CVlmDataValue& result) const;
    bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                 void* callbackArgument) const;
    // Runs the argument calls and the root's promotes; typeId is the type of the context the chain
    // started from (-1 for none), not the type reached.
    bool ResolveContext(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                        SVlmDataObjectRef& object, int32_t& typeId) const;
    // Re-bases the context indices on a list shared with other statements.
    void SetContextPath(const CVlmArray<SContextRef>& path);

    int GetValueCount() const { return calls.GetSize() + literalValues.GetSize(); }

    void BuildContextIndices();
    int32_t FindOrAddContext(int32_t typeId, bool readOnly);

    CVlmArray<SCall> calls;
    SCall root;
    CVlmArray<SLiteralValue> literalValues;
    CVlmArray<SContextRef> contextRefs;
    // One per call, then the root's last; -1 for none.
    CVlmHybridArray<int32_t, 1> contextIndices;

private:
    bool EvaluateCalls(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values) const;
    SVlmDataObjectRef ContextOf(const SCall& call, int index,
                                const CVlmArray<SVlmDataContextAndType>& contexts, int32_t& typeId) const;
};

// Registration templates. Each builds one record and hands it to the factory (or its pending list).

namespace VlmDataImpl
{
template <typename R>
CVlmDataFactory::SFunction MakeFunctionRecord(const CString& name, VlmDataConstFunction constFunction,
                                              VlmDataFunction function, VlmDataConstCallback constCallback,
                                              VlmDataCallback callback, int32_t argumentCount)
{
    CVlmDataFactory::SFunction record;
    record.name = name.c_str();
    record.argumentCount = argumentCount;
    record.resultTypeId = GetDataTypeId<R>();
    record.constFunction = constFunction;
    record.function = function;
    record.constCallback = constCallback;
    record.callback = callback;
    return record;
}
} // namespace VlmDataImpl

template <typename C, typename R>
bool RegisterTypeDataFunction(const CString& name, VlmDataConstFunction constFunction,
                              VlmDataFunction function, VlmDataConstCallback constCallback,
                              VlmDataCallback callback, int32_t argumentCount)
{
    return CVlmDataFactory::RegisterFunction(
        GetDataTypeId<C>(), VlmDataImpl::MakeFunctionRecord<R>(name, constFunction, function, constCallback,
                                                               callback, argumentCount));
}

template <typename R>
bool RegisterGlobalDataFunction(const CString& name, VlmDataConstFunction constFunction,
                                VlmDataFunction function, VlmDataConstCallback constCallback,
                                VlmDataCallback callback, int32_t argumentCount)
{
    return CVlmDataFactory::RegisterGlobalFunction(VlmDataImpl::MakeFunctionRecord<R>(
        name, constFunction, function, constCallback, callback, argumentCount));
}

template <typename C, typename R>
bool RegisterTypeDataPromote(const CString& name, CVlmDataFactory::ConstPromoteFunction constPromote,
                             CVlmDataFactory::PromoteFunction promote)
{
    CVlmDataFactory::SPromote record;
    record.name = name.c_str();
    record.argumentCount = 0;
    record.returnTypeId = GetDataTypeId<R>();
    record.contextTypeId = GetInvalidDataTypeId();
    record.constPromote = constPromote;
    record.promote = promote;
    return CVlmDataFactory::RegisterPromote(GetDataTypeId<C>(), record);
}

bool RegisterDataLiteralConverter(const char* name, CVlmDataFactory::LiteralConvertFunction convert);

namespace VlmDataImpl
{
template <typename T>
bool Self(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<const T*>(object));
    return true;
}

template <typename T>
bool AccessSelf(void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<T*>(object));
    return true;
}
} // namespace VlmDataImpl

// Makes the any-type records of data values now, so that none is first made while a statement runs.
template <typename... T>
void RequestValueRecords()
{
    (GetAnyTypeHandler<T, 32>(), ...);
}
template <typename... T>
void RequestPointerRecords()
{
    RequestValueRecords<const T*..., T*...>();
}

// Registers T under the name with its Self and AccessSelf, which are registered even when the
// type itself is refused.
template <typename T>
bool RegisterDataType(const char* name)
{
    const bool type = CVlmDataFactory::RegisterType(GetDataTypeId<T>(), name);
    const bool self = RegisterTypeDataFunction<T, SVlmDataAnyResult>("Self", &VlmDataImpl::Self<T>, nullptr,
                                                                     nullptr, nullptr, 0);
    const bool accessSelf = RegisterTypeDataFunction<T, SVlmDataAnyResult>(
        "AccessSelf", nullptr, &VlmDataImpl::AccessSelf<T>, nullptr, nullptr, 0);
    return type && self && accessSelf;
}
