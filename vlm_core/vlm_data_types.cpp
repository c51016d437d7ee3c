#include "vlm_core/vlm_data_types.h"

#include <atomic>

namespace
{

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
