/*
 * Hands out type numbers and passes data function records to one installed registrar, queueing
 * them while there is none. RegisterDataFunction and SetDataFunctionRegistrar share the queue and
 * the registrar pointer under one mutex, and both call the registrar only after releasing it.
 */
#include "vlm_core/vlm_data_types.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

struct SPendingDataFunction
{
    int32_t receiverTypeId;
    SVlmDataFunctionRecord record;
};

struct SDataFunctionRegistry
{
    std::mutex mutex;
    DataFunctionRegistrar registrar = nullptr;
    std::vector<SPendingDataFunction> pending;
};

// Never destroyed: static initialisers of any library may register before or after this one runs.
SDataFunctionRegistry& Registry()
{
    static SDataFunctionRegistry* registry = new SDataFunctionRegistry;
    return *registry;
}

// Constant-initialised, so static initialisers in other sources can draw ids from it at once.
std::atomic<int32_t> g_nextDataTypeId{0};

} // namespace

const int32_t& GetInvalidDataTypeId()
{
    static const int32_t invalid = -1;
    return invalid;
}

int32_t TakeNextDataTypeId()
{
    return g_nextDataTypeId.fetch_add(1);
}

void SetDataFunctionRegistrar(DataFunctionRegistrar registrar)
{
    SDataFunctionRegistry& registry = Registry();
    std::vector<SPendingDataFunction> pending;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.registrar = registrar;
        // Taken out under the lock but replayed after it, so the registrar may call
        // RegisterDataFunction itself without blocking on the mutex. A null registrar leaves the
        // queue as it is.
        if (registrar)
            pending.swap(registry.pending);
    }
    // The factory logs the records it refuses; nothing more is to be done with them here.
    for (const SPendingDataFunction& entry : pending)
        registrar(entry.receiverTypeId, entry.record);
}

bool RegisterDataFunction(int32_t receiverTypeId, const SVlmDataFunctionRecord& record)
{
    SDataFunctionRegistry& registry = Registry();
    DataFunctionRegistrar registrar;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registrar = registry.registrar;
        if (!registrar)
        {
            registry.pending.push_back({receiverTypeId, record});
            return true;
        }
    }
    return registrar(receiverTypeId, record);
}
