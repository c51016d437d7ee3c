// The paths file "paths.settings": well-known engine folders redirected by keyword, kept in one
// global table from token id to path.
#pragma once

#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

// Token id to text; also the table type of the gfx skins' overridden files.
using TTokenPathTable = CVlmRobinHoodTable<std::uint32_t, CString>;

constexpr const char* kPathsFileName = "paths.settings";

// The paths of the paths file by keyword id; filled once at start-up, read-only afterwards.
TTokenPathTable& GetPathTable();

// The start of the start-up module vlm_paths: reads the paths file into the path table. Every
// problem is logged and reading goes on; a missing file leaves the table empty.
void ReadPathsSettings();
