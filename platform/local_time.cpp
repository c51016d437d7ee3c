#include "platform/local_time.h"

void GetLocalTimeNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &out);
}
