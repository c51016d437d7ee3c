// The data system's type ids and the registration of data functions, usable before the data system
// exists: records made by static initialisers wait here until it installs its registrar.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_string.h"

// The data system's call arguments; only the data system looks inside.
struct SVlmDataCallArguments;

// A data function reads its receiver and arguments and writes its result; a callback gets the
// caller's callback word instead of a result.
using VlmDataConstFunction = bool (*)(const void* object, CVlmAny<32>& result,
                                      const SVlmDataCallArguments& arguments);
using VlmDataFunction = bool (*)(void* object, CVlmAny<32>& result, const SVlmDataCallArguments& arguments);
using VlmDataConstCallback = bool (*)(const void* object, void* callbackWord,
                                      const SVlmDataCallArguments& arguments);
using VlmDataCallback = bool (*)(void* object, void* callbackWord, const SVlmDataCallArguments& arguments);

struct SVlmDataFunctionRecord
{
    CString name;
    int32_t argumentCount = 0;
    int32_t resultTypeId = -1;
    VlmDataConstFunction constFunction = nullptr;
    VlmDataFunction function = nullptr;
    VlmDataConstCallback constCallback = nullptr;
    VlmDataCallback callback = nullptr;
};

// The shared -1 that means "no type" in the type slots of data records.
const int32_t& GetInvalidDataTypeId();

// The next id of the one global type counter, which starts at 0.
int32_t TakeNextDataTypeId();

// The type's id, taken from the counter on first use; ids differ from run to run.
template <typename T>
int32_t GetDataTypeId()
{
    static const int32_t id = TakeNextDataTypeId();
    return id;
}

// What the data factory does with a function record: true when it was stored.
using DataFunctionRegistrar = bool (*)(int32_t receiverTypeId, const SVlmDataFunctionRecord& record);

// Installed by the data system once its factory exists; records that were waiting are handed to it at
// once, in registration order. Null uninstalls it (records wait again).
void SetDataFunctionRegistrar(DataFunctionRegistrar registrar);

// Hands the record to the installed registrar and returns its answer; without one, keeps it waiting
// and returns true.
bool RegisterDataFunction(int32_t receiverTypeId, const SVlmDataFunctionRecord& record);
