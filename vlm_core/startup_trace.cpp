#include "vlm_core/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void MarkStartupStep(const char* step)
{
    // Read once: the steps run on the main thread, before any other thread could set it.
    static const char* const path = std::getenv("TOLLBECK_STARTUP_TRACE");
    if (!path || !*path)
        return;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (std::FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%.6f %s\n", double(now.tv_sec) + double(now.tv_nsec) * 1e-9, step);
        std::fclose(file);
    }
}
