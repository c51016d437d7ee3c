// The minidump file writer: header, stream directory, system information, the exception, the
// dumped thread with its stack memory and the modules mapped into the process.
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
    MINIDUMP_EXCEPTION_STREAM = 6,
    MINIDUMP_SYSTEM_INFO_STREAM = 7,
};

// The dump type flags the engine asks for; recorded in the header's flags.
constexpr uint32_t kMiniDumpWithDataSegs = 0x1;
constexpr uint32_t kMiniDumpWithHandleData = 0x4;
constexpr uint32_t kMiniDumpWithUnloadedModules = 0x20;
constexpr uint32_t kMiniDumpWithIndirectlyReferencedMemory = 0x40;
constexpr uint32_t kMiniDumpWithFullMemoryInfo = 0x800;
constexpr uint32_t kMiniDumpWithThreadInfo = 0x1000;

// Fixed sizes of the records, as the format lays them out.
constexpr uint32_t kMinidumpHeaderSize = 32;
constexpr uint32_t kMinidumpDirectorySize = 12;
constexpr uint32_t kMinidumpSystemInfoSize = 56;
constexpr uint32_t kMinidumpExceptionStreamSize = 168;
constexpr uint32_t kMinidumpThreadSize = 48;
constexpr uint32_t kMinidumpModuleSize = 108;
constexpr uint32_t kMinidumpAmd64ContextSize = 1232;

// Writes a minidump of the calling process to the path (created fresh, replacing a file there).
// The thread is the one whose registers and stack are written: the exception's context when an
// exception is given (its stack pointer locates the stack), else the calling thread's state now.
// Without exception pointers the dump has no exception stream. False when the file cannot be
// written.
bool WriteProcessMiniDump(const char* path, uint32_t threadId, const SExceptionPointers* exception,
                          uint32_t dumpType);
