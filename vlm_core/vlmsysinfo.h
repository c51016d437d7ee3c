// SSysInfo: a short description of the machine (operating system, language, processor, memory) for
// the hardware report and the crash report's metadata.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_string.h"

enum ECpuVendor : uint32_t
{
    CPU_VENDOR_UNKNOWN = 0,
    CPU_VENDOR_INTEL = 1,
    CPU_VENDOR_AMD = 2,
};

// Where the facts come from; the system's own by default, another one in tests.
class ISysInfoSource
{
public:
    virtual ~ISysInfoSource() = default;
    // Kernel name, release and machine architecture; false when the system does not tell.
    virtual bool GetKernel(CString& name, CString& release, CString& machine) const = 0;
    // The whole text of a system file such as /proc/cpuinfo; false when it cannot be read.
    virtual bool ReadTextFile(const char* path, CString& text) const = 0;
    // Empty when the variable is not set.
    virtual CString GetEnvironment(const char* name) const = 0;
    // 0 when the system does not tell.
    virtual uint32_t GetOnlineProcessorCount() const = 0;
};

// The running system.
const ISysInfoSource& GetSystemInfoSource();

struct SSysInfo
{
    // Every field keeps its default when its source is not available; gathering never fails.
    void Gather();
    void Gather(const ISysInfoSource& source);

    // The system's name and version followed by the architecture, such as "Linux 6.1.0 x86_64".
    CString osName = "unknown";
    // ISO 639 name of the user-interface language, such as en.
    CString osLanguage = "unknown";
    // Empty when the processor does not report one.
    CString cpuName;
    // Clock in MHz; 0 when unknown.
    uint32_t cpuSpeed = 0;
    uint32_t logicalCores = 0;
    uint32_t physicalCores = 0;
    // Total physical memory in MiB; 0 when unknown.
    uint32_t physicalMemory = 0;
    uint32_t cpuVendor = CPU_VENDOR_UNKNOWN;
};

// The system's name and version, such as "Linux 6.1.0-18-amd64"; "Unknown" when the kernel does not
// tell.
CString GetOsVersionName(const ISysInfoSource& source);
