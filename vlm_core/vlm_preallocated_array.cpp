/*
 * Logs growth outside the template, so one compiled copy is enough.
 */
#include "vlm_core/vlm_preallocated_array.h"

#include "vlm_core/vlm_log.h"

void LogPreAllocatedArrayGrowth(int size, int capacity)
{
    VLM_LOG_ERROR("Wrapping array growing, GetSize(): %d GetCapacity(): %d", size, capacity);
}
