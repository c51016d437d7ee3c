// The file functions the platform-services library reads and writes through: the virtual file
// system, with paths under the write folder's native path taken relative to it.
#pragma once

#include "platform/vorn_api/vorn_api.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

// Whether the virtual file system is started; PhysFS must not be called before.
bool IsVfsStarted();

// The write folder as a native path without its closing separator; empty when there is none.
CString GetWriteFolderNativePath();

// The table handed to VORN_SetFileIO.
VORN_FileIO GetVornFileIO();

// The six functions of the table.
void* VornFileOpen(const char* path, const char* mode);
std::uint64_t VornFileRead(void* buffer, std::uint64_t size, std::uint64_t count, void* file);
std::uint64_t VornFileWrite(const void* data, std::uint64_t size, std::uint64_t count, void* file);
int VornFileSeek(void* file, std::int64_t offset, int origin);
std::int64_t VornFileTell(void* file);
int VornFileClose(void* file);
