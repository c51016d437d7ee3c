#include "vlm_core/vlmsysinfo.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/system_info.h"
#include "vlm_core/vlm_log.h"

namespace
{

constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
constexpr const char* kMemInfoPath = "/proc/meminfo";
// The processor's rated clock in kHz, where the kernel's frequency driver gives it.
constexpr const char* kMaxFrequencyPath = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
constexpr double kMaxMhz = 4294967295.0;
// The locale variables that name the language of messages, strongest first.
constexpr const char* kLanguageVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

class CRunningSystem final : public ISysInfoSource
{
public:
    bool GetKernel(CString& name, CString& release, CString& machine) const override
    {
        SKernelInfo info;
        if (!QueryKernelInfo(info))
            return false;
        name = info.name;
        release = info.release;
        machine = info.machine;
        return true;
    }
    bool ReadTextFile(const char* path, CString& text) const override
    {
        std::string content;
        if (!ReadSystemTextFile(path, content))
            return false;
        text = content;
        return true;
    }
    CString GetEnvironment(const char* name) const override { return CString(GetEnvironmentValue(name)); }
    uint32_t GetOnlineProcessorCount() const override { return ::GetOnlineProcessorCount(); }
};

// One "key : value" line of /proc/cpuinfo or /proc/meminfo.
struct SInfoLine
{
    CString key;
    CString value;
};

// Every line with a colon, key and value trimmed; a blank line separates processors and comes as an
// empty key.
std::vector<SInfoLine> SplitInfoLines(const CString& text)
{
    std::vector<SInfoLine> lines;
    for (const CString& line : text.Split('\n'))
    {
        const size_t colon = line.find(':');
        if (colon == CString::npos)
        {
            if (line.TrimCopy().empty())
                lines.push_back({});
            continue;
        }
        lines.push_back(
            {CString(line.substr(0, colon)).TrimCopy(), CString(line.substr(colon + 1)).TrimCopy()});
    }
    return lines;
}

// "x86_64" for 64-bit x86 kernels, "x86" for 32-bit ones, other architectures as the kernel names them.
CString ArchitectureName(const CString& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return CString("x86_64");
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86" && machine[1] >= '3' &&
        machine[1] <= '6')
        return CString("x86");
    return machine;
}

// The language part of a locale name (de_DE.UTF-8@euro gives de); the C locale speaks English.
bool LanguageOfLocale(const CString& locale, CString& language)
{
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
    {
        language = "en";
        return true;
    }
    const size_t end = locale.find_first_of("_.@");
    CString name(locale.substr(0, end));
    if (name.size() < 2 || name.size() > 3)
        return false;
    for (char& c : name)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c < 'a' || c > 'z')
            return false;
    }
    language = name;
    return true;
}

// Reads a whole non-negative number; false for anything else or one beyond 32 bits.
bool ParseCount(const CString& text, unsigned long long& out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 10);
    return end && (*end == '\0' || *end == ' ');
}

// The clock a model name states, as in "Intel(R) Core(TM) i7 CPU @ 2.20GHz"; 0 without one.
uint32_t ModelNameMhz(const CString& name)
{
    const size_t unit = name.find("GHz");
    if (unit == CString::npos)
        return 0;
    size_t start = unit;
    while (start > 0 && ((name[start - 1] >= '0' && name[start - 1] <= '9') || name[start - 1] == '.'))
        --start;
    if (start == unit)
        return 0;
    const double ghz = std::strtod(name.substr(start, unit - start).c_str(), nullptr);
    return ghz > 0.0 && ghz * 1000.0 < kMaxMhz ? static_cast<uint32_t>(std::lround(ghz * 1000.0)) : 0;
}

// The nominal clock, not the momentary one of "cpu MHz", which follows the load: the frequency
// driver's rated maximum, else the model name's clock.
uint32_t NominalMhz(const ISysInfoSource& source, const CString& modelName)
{
    CString text;
    unsigned long long khz = 0;
    if (source.ReadTextFile(kMaxFrequencyPath, text))
    {
        text.Trim();
        if (ParseCount(text, khz) && khz >= 1000 && khz / 1000 < kMaxMhz)
            return static_cast<uint32_t>((khz + 500) / 1000);
    }
    return ModelNameMhz(modelName);
}

void GatherProcessor(SSysInfo& info, const ISysInfoSource& source)
{
    info.logicalCores = source.GetOnlineProcessorCount();
    info.physicalCores = info.logicalCores;

    CString text;
    if (!source.ReadTextFile(kCpuInfoPath, text))
    {
        VLM_LOG_DEBUG("Failed to read processor frequency.");
        return;
    }
    bool speedFound = false;
    uint32_t processors = 0;
    std::set<std::pair<CString, CString>> cores;
    CString physicalId;
    for (const SInfoLine& line : SplitInfoLines(text))
    {
        if (line.key.empty())
            physicalId.clear();
        else if (line.key == "processor")
            ++processors;
        else if (line.key == "model name" && info.cpuName.empty())
            info.cpuName = line.value;
        else if (line.key == "physical id")
            physicalId = line.value;
        else if (line.key == "core id")
            cores.insert({physicalId, line.value});
        else if (line.key == "cpu MHz" && !speedFound)
        {
            char* end = nullptr;
            const double mhz = std::strtod(line.value.c_str(), &end);
            // Only where no nominal clock is known.
            if (end != line.value.c_str() && mhz >= 0.0 && mhz < kMaxMhz)
            {
                info.cpuSpeed = static_cast<uint32_t>(std::lround(mhz));
                speedFound = true;
            }
        }
    }
    if (const uint32_t nominal = NominalMhz(source, info.cpuName))
    {
        info.cpuSpeed = nominal;
        speedFound = true;
    }
    if (!speedFound)
        VLM_LOG_DEBUG("Failed to get value for processor frequency.");
    if (info.logicalCores == 0)
        info.logicalCores = info.physicalCores = processors;
    // Kernels that do not list cores (most virtual and ARM machines) leave them equal to the
    // logical processors.
    if (!cores.empty() && cores.size() <= info.logicalCores)
        info.physicalCores = static_cast<uint32_t>(cores.size());

    CString upper(info.cpuName);
    upper.ToUpper();
    if (upper.find("INTEL") != CString::npos)
        info.cpuVendor = CPU_VENDOR_INTEL;
    else if (upper.find("AMD") != CString::npos)
        info.cpuVendor = CPU_VENDOR_AMD;
}

void GatherMemory(SSysInfo& info, const ISysInfoSource& source)
{
    CString text;
    if (!source.ReadTextFile(kMemInfoPath, text))
        return;
    for (const SInfoLine& line : SplitInfoLines(text))
    {
        if (!(line.key == "MemTotal"))
            continue;
        unsigned long long kib = 0;
        if (!ParseCount(line.value, kib))
            return;
        const unsigned long long mib = kib >> 10;
        info.physicalMemory = mib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(mib);
        return;
    }
}

} // namespace

const ISysInfoSource& GetSystemInfoSource()
{
    static const CRunningSystem system;
    return system;
}

CString GetOsVersionName(const ISysInfoSource& source)
{
    CString name, release, machine;
    if (!source.GetKernel(name, release, machine) || name.empty())
    {
        VLM_LOG_DEBUG("Failed to get OS Version (uname failed)");
        return CString("Unknown");
    }
    return release.empty() ? name : name + " " + release;
}

void SSysInfo::Gather()
{
    Gather(GetSystemInfoSource());
}

void SSysInfo::Gather(const ISysInfoSource& source)
{
    osName = GetOsVersionName(source);
    CString kernel, release, machine;
    if (source.GetKernel(kernel, release, machine) && !machine.empty())
        osName += CString(" ") + ArchitectureName(machine);

    for (const char* variable : kLanguageVariables)
    {
        const CString locale = source.GetEnvironment(variable);
        if (locale.empty())
            continue;
        CString language;
        if (LanguageOfLocale(locale, language))
            osLanguage = language;
        break;
    }

    GatherProcessor(*this, source);
    GatherMemory(*this, source);
}
