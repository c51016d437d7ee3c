// The memory pools of a large game, kept as statics: 300 MiB of module data, in a library the crash
// probe loads only in the mode that crashes with them, so that the other modes' dumps stay small.
#include <cstddef>

extern "C"
{
    __attribute__((visibility("default"))) extern const size_t g_crashProbePoolBytes = size_t(300) << 20;
    __attribute__((visibility("default"))) char g_crashProbePools[size_t(300) << 20];
}
