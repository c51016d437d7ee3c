// The minidump file writer (the thread stopper and the streams are parts of their own): a Linux minidump of
// the whole process as a debugger reads one (system and process information, the exception, every thread with
// its registers and stack, the memory the registers point at, the modules with their build ids, the memory
// map and the process's own descriptions from /proc).
#pragma once

#include "platform/exception_filter.h"

#include <cstdint>

constexpr uint32_t kMinidumpSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kMinidumpVersion = 0xA793;

// Stream types of the directory.
enum EMinidumpStreamType : uint32_t
{
    MINIDUMP_THREAD_LIST_STREAM = 3,
    MINIDUMP_MODULE_LIST_STREAM = 4,
    MINIDUMP_MEMORY_LIST_STREAM = 5,
    MINIDUMP_EXCEPTION_STREAM = 6,
    MINIDUMP_SYSTEM_INFO_STREAM = 7,
    MINIDUMP_MISC_INFO_STREAM = 15,
    MINIDUMP_MEMORY_INFO_LIST_STREAM = 16,
    // The Linux streams: the text (or bytes) of the named file of the process.
    MINIDUMP_LINUX_CPU_INFO_STREAM = 0x47670003,    // /proc/cpuinfo
    MINIDUMP_LINUX_PROC_STATUS_STREAM = 0x47670004, // /proc/<pid>/status
    MINIDUMP_LINUX_CMD_LINE_STREAM = 0x47670006,    // /proc/<pid>/cmdline
    MINIDUMP_LINUX_AUXV_STREAM = 0x47670008,        // /proc/<pid>/auxv
    MINIDUMP_LINUX_MAPS_STREAM = 0x47670009,        // /proc/<pid>/maps
};

// The dump type flags the engine asks for; recorded in the header's flags.
constexpr uint32_t kMiniDumpWithDataSegs = 0x1;
constexpr uint32_t kMiniDumpWithHandleData = 0x4;
constexpr uint32_t kMiniDumpWithUnloadedModules = 0x20;
constexpr uint32_t kMiniDumpWithIndirectlyReferencedMemory = 0x40;
constexpr uint32_t kMiniDumpWithFullMemoryInfo = 0x800;
constexpr uint32_t kMiniDumpWithThreadInfo = 0x1000;

// Fixed sizes and values of the records, as the format lays them out.
constexpr uint32_t kMinidumpHeaderSize = 32;
constexpr uint32_t kMinidumpDirectorySize = 12;
constexpr uint32_t kMinidumpSystemInfoSize = 56;
constexpr uint32_t kMinidumpMiscInfoSize = 24;
constexpr uint32_t kMinidumpExceptionStreamSize = 168;
constexpr uint32_t kMinidumpThreadSize = 48;
constexpr uint32_t kMinidumpModuleSize = 108;
constexpr uint32_t kMinidumpMemoryDescriptorSize = 16;
constexpr uint32_t kMinidumpMemoryInfoListHeaderSize = 16;
constexpr uint32_t kMinidumpMemoryInfoSize = 48;
constexpr uint32_t kMinidumpAmd64ContextSize = 1232;
// Offsets in a module record and in an AMD64 context.
constexpr uint32_t kMinidumpModuleCvRecordOffset = 76;
constexpr uint32_t kMinidumpContextRspOffset = 152;
constexpr uint32_t kMinidumpContextRipOffset = 248;
// A module's CodeView record: this signature ("BpEL") followed by the module's GNU build id.
constexpr uint32_t kCodeViewElfBuildIdSignature = 0x4270454C;

// How much of the modules' data (their writable segments) a dump keeps, far below what an upload
// takes: what the registers and the stacks point into first, then whole segments, the smallest first.
constexpr uint64_t kModuleDataBudgetBytes = uint64_t(16) << 20;

// Writes a minidump of the calling process to the path (created fresh, replacing a file there).
// The thread named is the one that crashed: its registers are the exception's context when one is
// given, else the calling thread's state now (then it must be the calling thread). Every other
// thread is stopped for the time of the dump and read from outside. Without an exception record
// the dump has no exception stream. False when the dump could not be written.
//
// Safe after a crash anywhere, in a signal handler and with any lock of the process held: it uses
// neither the heap nor a lock, only system calls, and does its work in a child process made for
// it, which stops the process's threads to read them. Where a thread cannot be stopped (ptrace
// refused, or stuck in the kernel) it is left out and counted in threadsLeftOut; the memory is then
// read from the child's copy of the process where the process itself cannot be read. The modules'
// data is kept within a budget, the rest counted in dataBytesLeftOut, and no byte of the
// environment's strings is kept.
bool WriteProcessMiniDump(const char* path, uint32_t threadId, const SExceptionPointers* exception,
                          uint32_t dumpType, uint32_t* threadsLeftOut = nullptr,
                          uint64_t* dataBytesLeftOut = nullptr);
