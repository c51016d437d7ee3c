// The upload runs as a job on the "Long Task" pool: these tests give the pool workers, as start-up
// does, so that transfers run beside the test thread.
#include "vlm_core/thread/vlm_task.h"

#include <gtest/gtest.h>

namespace
{
class CLongTaskWorkers : public ::testing::Environment
{
public:
    void SetUp() override { StartTaskThreads(GetLongTaskPool(), 2); }
    void TearDown() override { StopTaskThreads(GetLongTaskPool(), GetLongTaskPool().GetThreadCount()); }
};

::testing::Environment* const g_longTaskWorkers = ::testing::AddGlobalTestEnvironment(new CLongTaskWorkers);
} // namespace
