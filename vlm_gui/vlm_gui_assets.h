// GUI asset loading: reading a folder's .gui files into the context's factory and the rebuild of the
// ready-to-create descriptions that follows every load.
#pragma once

#include "vlm_core/virtualfilesystem_listings.h"

class CVlmGuiContext;

// Reads every .gui file of the folder (listed afresh with reload, from the pre-listing otherwise),
// or only singleFile when given, then rebuilds what changed. The listing patterns go to the
// directory listing unchanged.
void LoadGuiFolder(CVlmGuiContext* context, bool reload, const char* folder,
                   const TVfsFileList& listingPatterns, const char* singleFile = nullptr);
// Reads the listed .gui files in their order, then rebuilds what changed. Without reload the
// widgets already made stay as they are: files are added to a running GUI.
void LoadGuiFiles(CVlmGuiContext* context, bool reload, const TVfsFileList& paths);
