// What the engine asks the operating system about the machine: the kernel's name, release and
// architecture, the system's text files (/proc/cpuinfo, /proc/meminfo), the environment that names
// the locale, and the number of processors online.
#pragma once

#include <string>

struct SKernelInfo
{
    std::string name;
    std::string release;
    std::string machine;
};

// False when the kernel does not answer.
bool QueryKernelInfo(SKernelInfo& info);

// The whole text of a system file; false when it cannot be opened or read.
bool ReadSystemTextFile(const char* path, std::string& text);

// The value of an environment variable; empty when it is not set.
std::string GetEnvironmentValue(const char* name);

// Processors currently online; 0 when the system does not tell.
unsigned GetOnlineProcessorCount();
