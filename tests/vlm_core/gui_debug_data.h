// Source records for GUI property tests.
#pragma once

#include "vlm_core/vlm_gui_property.h"

// A source record at the line of the file; no file record when fileName is null.
inline CVlmPtr<SVlmGuiDebugData> MakeDebugData(const char* fileName, int line)
{
    CVlmPtr<SVlmGuiDebugData> debug(new SVlmGuiDebugData);
    if (fileName)
    {
        debug->file = new SVlmGuiFileRecord;
        debug->file->fileName = fileName;
    }
    debug->line = line;
    return debug;
}
