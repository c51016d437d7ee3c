/*
 * Wraps uname, stream reading, getenv and sysconf in independent calls that share no state and
 * turn a failed query into false, an empty string or 0.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

bool QueryKernelInfo(SKernelInfo& info)
{
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    info.name = names.sysname;
    info.release = names.release;
    info.machine = names.machine;
    return true;
}

bool ReadSystemTextFile(const char* path, std::string& text)
{
    // Files under /proc report a size of 0, so they are read as a stream to their end.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    // For an empty file this insertion sets the failure flag on content, not on file, so the call
    // still returns true with empty text.
    content << file.rdbuf();
    if (file.bad())
        return false;
    text = content.str();
    return true;
}

std::string GetEnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

unsigned GetOnlineProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
}
