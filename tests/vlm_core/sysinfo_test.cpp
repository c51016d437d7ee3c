/*
 * Checks how SSysInfo turns system texts into names, clock speed, core counts and memory size.
 * CFakeSystem stands in for the machine: a test sets its files, environment and kernel answers,
 * calls Gather on it and compares the fields. The rows show which source wins when several are
 * present and what a field falls back to when none is usable. The last test calls Gather without a
 * source and can check just ranges, as the values depend on the machine.
 */
#include "vlm_core/vlmsysinfo.h"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "log_capture.h"

namespace
{

// A machine described by texts, as the system would report it.
class CFakeSystem : public ISysInfoSource
{
public:
    bool GetKernel(CString& name, CString& release, CString& machine) const override
    {
        // On failure the three output texts are left as the caller passed them.
        if (!kernelAnswers)
            return false;
        name = kernelName;
        release = kernelRelease;
        machine = kernelMachine;
        return true;
    }
    // A path without an entry fails, while an entry with empty text is read successfully, so a
    // test can tell a missing file from an empty one.
    bool ReadTextFile(const char* path, CString& text) const override
    {
        const auto found = files.find(path);
        if (found == files.end())
            return false;
        text = found->second;
        return true;
    }
    CString GetEnvironment(const char* name) const override
    {
        const auto found = environment.find(name);
        // An unset variable and one set to an empty text look the same to the caller.
        return found == environment.end() ? CString() : found->second;
    }
    uint32_t GetOnlineProcessorCount() const override { return online; }

    // The defaults describe a working kernel with four processors online but no files and no
    // environment. A test changes just the parts it is about.
    bool kernelAnswers = true;
    CString kernelName = "Linux";
    CString kernelRelease = "6.1.0-18-amd64";
    CString kernelMachine = "x86_64";
    std::map<CString, CString> files;
    std::map<CString, CString> environment;
    uint32_t online = 4;
};

// Two processors of two cores each with two threads per core, as a hyper-threaded machine lists them.
const char* const kCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7 CPU @ "
    "2.20GHz\ncpu MHz\t\t: 2194.917\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 3\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 4\nphysical id\t: 1\ncore id\t\t: 0\n\n"
    "processor\t: 5\nphysical id\t: 1\ncore id\t\t: 0\n\n"
    "processor\t: 6\nphysical id\t: 1\ncore id\t\t: 1\n\n"
    "processor\t: 7\nphysical id\t: 1\ncore id\t\t: 1\n";

TEST(SysInfoTest, DefaultsBeforeGathering)
{
    const SSysInfo info;
    EXPECT_EQ(info.osName, "unknown");
    EXPECT_EQ(info.osLanguage, "unknown");
    EXPECT_EQ(info.cpuName, "");
    // The fields are unsigned counts, checked together through their sum.
    EXPECT_EQ(info.cpuSpeed + info.logicalCores + info.physicalCores + info.physicalMemory + info.cpuVendor,
              0u);
}

TEST(SysInfoTest, GathersEveryFieldFromTheSystemTexts)
{
    CLogCapture quiet;
    CFakeSystem system;
    system.online = 8;
    // The eight entries hold four different pairs of physical id and core id: 0/0, 0/1, 1/0 and
    // 1/1. Counting core ids alone would give 2 cores, and counting entries would give 8.
    system.files["/proc/cpuinfo"] = kCpuInfo;
    system.files["/proc/meminfo"] = "MemTotal:       16777216 kB\nMemFree:         1024 kB\n";
    system.environment["LANG"] = "de_DE.UTF-8";
    SSysInfo info;
    info.Gather(system);
    EXPECT_EQ(info.osName, "Linux 6.1.0-18-amd64 x86_64");
    EXPECT_EQ(info.osLanguage, "de");
    EXPECT_EQ(info.cpuName, "Intel(R) Core(TM) i7 CPU @ 2.20GHz");
    // The model name says 2.20GHz, which gives 2200; the cpu MHz line would have given 2195.
    EXPECT_EQ(info.cpuSpeed, 2200u) << "the model name's clock, not the momentary one";
    EXPECT_EQ(info.logicalCores, 8u);
    EXPECT_EQ(info.physicalCores, 4u);
    // The file counts in units of 1024 bytes: 16777216 / 1024 = 16384 MiB.
    EXPECT_EQ(info.physicalMemory, 16384u);
    EXPECT_EQ(info.cpuVendor, static_cast<uint32_t>(CPU_VENDOR_INTEL));
}

TEST(SysInfoTest, CpuSpeedIsTheNominalClock)
{
    CLogCapture quiet;
    struct Case
    {
        const char* maxFrequency; // null: no frequency driver
        const char* cpuinfo;
        uint32_t mhz;
    };
    // The maximum frequency file comes first and counts in kHz: 2999500 is 2999.5 MHz, rounded to
    // 3000. If it is missing or not a number, the figure before GHz in the model name is used,
    // then the cpu MHz line, where 2450.6 rounds to 2451. "GHz only" has no figure, so the speed
    // stays 0.
    const Case cases[] = {
        {"3400000\n", "model name\t: Intel(R) CPU @ 2.20GHz\ncpu MHz\t\t: 800.123\n", 3400},
        {"2999500\n", "cpu MHz\t\t: 1200.0\n", 3000},
        {nullptr, "model name\t: Intel(R) Xeon(R) CPU E5-2670 0 @ 2.60GHz\ncpu MHz\t\t: 1200.0\n", 2600},
        {"junk", "model name\t: Some CPU @ 3GHz\n", 3000},
        // Neither known: the momentary reading is all there is.
        {nullptr, "model name\t: AMD EPYC 7B13\ncpu MHz\t\t: 2450.6\n", 2451},
        {nullptr, "model name\t: GHz only\n", 0},
    };
    for (const Case& c : cases)
    {
        CFakeSystem system;
        system.files["/proc/cpuinfo"] = c.cpuinfo;
        // For a null entry no file is added, so reading it fails as on a machine without the
        // driver.
        if (c.maxFrequency)
            system.files["/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"] = c.maxFrequency;
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.cpuSpeed, c.mhz) << c.cpuinfo;
    }
}

TEST(SysInfoTest, MemoryIsWholeMebibytes)
{
    CLogCapture quiet;
    struct Case
    {
        const char* meminfo;
        uint32_t mib;
    };
    // Partial mebibytes are cut off, not rounded: 2047 kB gives 1 and 1023 kB gives 0.
    // 4398046511104 / 1024 is 4294967296, one more than 32 bits hold, so the result stops at
    // 4294967295. A negative or unreadable amount gives 0, and MemTotal need not be the first
    // line.
    const Case cases[] = {
        {"MemTotal: 16777216 kB\n", 16384},
        {"MemFree: 5 kB\nMemTotal: 2047 kB\n", 1},
        {"MemTotal: 1023 kB\n", 0},
        {"MemTotal: 4398046511104 kB\n", 4294967295u}, // beyond 32 bits: the largest count
        {"MemTotal: -5 kB\n", 0},
        {"MemTotal: lots\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        CFakeSystem system;
        system.files["/proc/meminfo"] = c.meminfo;
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.physicalMemory, c.mib) << c.meminfo;
    }
}

TEST(SysInfoTest, LanguageComesFromTheStrongestLocaleVariable)
{
    CLogCapture quiet;
    struct Case
    {
        std::map<CString, CString> environment;
        const char* language;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG. The language is the part before the country, in
    // lower case, and may have three letters, as "ast" shows. The C and POSIX locales count as
    // English. One letter, a digit or path characters make the value unusable and give "unknown".
    const Case cases[] = {
        {{{"LANG", "fr_FR.UTF-8"}}, "fr"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "pl_PL"}}, "pl"},
        {{{"LANG", "fr_FR"}, {"LC_MESSAGES", "pl_PL"}, {"LC_ALL", "ast_ES@euro"}}, "ast"},
        {{{"LANG", "PT_br"}}, "pt"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LC_ALL", "POSIX"}}, "en"},
        {{{"LANG", "x"}}, "unknown"},
        {{{"LANG", "d3_XX"}}, "unknown"},
        {{{"LANG", "../../etc"}}, "unknown"},
        {{}, "unknown"},
    };
    for (const Case& c : cases)
    {
        CFakeSystem system;
        system.environment = c.environment;
        SSysInfo info;
        info.Gather(system);
        // The empty row has no first entry to print, so begin() must not be dereferenced for it.
        EXPECT_EQ(info.osLanguage, c.language)
            << (c.environment.empty() ? "" : c.environment.begin()->second);
    }
}

TEST(SysInfoTest, ArchitectureAndVersionTexts)
{
    CLogCapture quiet;
    struct Case
    {
        const char* machine;
        const char* osName;
    };
    // The 32-bit names i386 and i686 are both shown as x86, other names as they are. An empty
    // machine name adds no trailing blank.
    const Case cases[] = {
        {"x86_64", "Linux 6.1.0-18-amd64 x86_64"},
        {"i686", "Linux 6.1.0-18-amd64 x86"},
        {"i386", "Linux 6.1.0-18-amd64 x86"},
        {"aarch64", "Linux 6.1.0-18-amd64 aarch64"},
        {"", "Linux 6.1.0-18-amd64"},
    };
    for (const Case& c : cases)
    {
        CFakeSystem system;
        system.kernelMachine = c.machine;
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.osName, c.osName) << c.machine;
    }

    CFakeSystem silent;
    silent.kernelAnswers = false;
    SSysInfo info;
    info.Gather(silent);
    // A failed kernel query gives "Unknown" with a capital, unlike the "unknown" a fresh SSysInfo
    // holds.
    EXPECT_EQ(info.osName, "Unknown");
    EXPECT_TRUE(quiet.Contains(LOG_CHANNEL_DEBUG, "Failed to get OS Version"));
}

TEST(SysInfoTest, ProcessorFactsFallBackWithoutTheirSources)
{
    {
        CLogCapture log;
        CFakeSystem system; // no /proc/cpuinfo at all
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.cpuSpeed, 0u);
        EXPECT_EQ(info.cpuName, "");
        EXPECT_EQ(info.cpuVendor, static_cast<uint32_t>(CPU_VENDOR_UNKNOWN));
        // Without cpuinfo the logical count is the online count of 4, and the physical count
        // follows it because there are no core ids.
        EXPECT_EQ(info.logicalCores, 4u);
        EXPECT_EQ(info.physicalCores, 4u);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Failed to read processor frequency."));
    }
    {
        // An ARM board: no model name, speed or core ids; the kernel does not count processors.
        CLogCapture log;
        CFakeSystem system;
        // An online count of 0 means not known, so the two processor entries in the file are
        // counted instead.
        system.online = 0;
        system.files["/proc/cpuinfo"] =
            "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n";
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.logicalCores, 2u);
        EXPECT_EQ(info.physicalCores, 2u);
        EXPECT_EQ(info.cpuSpeed, 0u);
        // This message differs from the one for a missing file: here cpuinfo could be read but
        // held no frequency.
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Failed to get value for processor frequency."));
    }
    struct Case
    {
        const char* name;
        uint32_t vendor;
    };
    // The vendor is found in the model name whatever its case, as the lower-case "intel(r) xeon"
    // shows.
    const Case cases[] = {{"intel(r) xeon", CPU_VENDOR_INTEL},
                          {"AMD EPYC 7B13", CPU_VENDOR_AMD},
                          {"Neoverse-N1", CPU_VENDOR_UNKNOWN}};
    for (const Case& c : cases)
    {
        CFakeSystem system;
        system.files["/proc/cpuinfo"] = CString("processor : 0\nmodel name : ") + c.name + "\n";
        SSysInfo info;
        info.Gather(system);
        EXPECT_EQ(info.cpuVendor, c.vendor) << c.name;
    }
}

TEST(SysInfoTest, ThisMachineFillsEveryField)
{
    SSysInfo info;
    info.Gather();
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(info.osName.rfind("Linux ", 0), 0u) << info.osName;
    // "Linux " takes six characters, so this asks for at least three more after it.
    EXPECT_GT(info.osName.size(), 8u);
    const bool localeSet = std::getenv("LC_ALL") || std::getenv("LC_MESSAGES") || std::getenv("LANG");
    // With none of the three variables set, "unknown" is the right answer, so there is nothing to
    // check.
    if (localeSet)
    {
        EXPECT_NE(info.osLanguage, "unknown");
    }
    EXPECT_FALSE(info.cpuName.empty());
    EXPECT_GT(info.cpuSpeed, 0u);
    EXPECT_GE(info.logicalCores, 1u);
    EXPECT_GE(info.physicalCores, 1u);
    EXPECT_LE(info.physicalCores, info.logicalCores);
    EXPECT_GT(info.physicalMemory, 0u);
}

} // namespace
