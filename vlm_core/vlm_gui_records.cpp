#include "vlm_core/vlm_gui_records.h"

#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_snprintf.h"

// An entity of the 3D subsystem; GUI properties hold only pointers to it.
struct EntityInstanceENTITY;

namespace
{

// The records of the value types of GUI properties exist before the entry function runs.
[[maybe_unused]] const bool g_guiPropertyRecordsFetched = []
{
    GetAnyTypeHandler<CVector2f, 32>();
    GetAnyTypeHandler<bool, 32>();
    GetAnyTypeHandler<CVector3f, 32>();
    GetAnyTypeHandler<float, 32>();
    GetAnyTypeHandler<int, 32>();
    GetAnyTypeHandler<CString, 32>();
    GetAnyTypeHandler<EntityInstanceENTITY*, 32>();
    return true;
}();

} // namespace

SVlmGuiWidgetDesc& SVlmGuiWidgetDesc::operator=(const SVlmGuiWidgetDesc& other)
{
    if (this == &other)
        return *this;
    properties = other.properties;
    usingList = other.usingList;
    name = other.name;
    for (int i = 0; i < 3; ++i)
        flags[i] = other.flags[i];
    word = other.word;
    debugData = other.debugData;
    return *this;
}

void LogGuiErrorAt(const char* logFile, int32_t logLine, const SVlmGuiDebugData* debugData,
                   const char* message)
{
    CString file("Unknown");
    if (debugData)
        file = debugData->file ? debugData->file->fileName : CString();
    // One byte short of the report size, for the line feed the log adds.
    char text[kGuiReportTextSize - 1];
    Snprintf(text, "%s:%d - %s", file.c_str(), debugData ? debugData->line : 0, message);
    // Through the global log call, which holds the log lock and appends the line feed.
    const SLogLocation location = {logFile ? logFile : "", logLine, LOG_CHANNEL_ERROR};
    WriteLogMessage(&location, "%s", text);
}

bool SVlmGuiWidgetDesc::operator==(const SVlmGuiWidgetDesc& other) const
{
    if (name != other.name || usingList.GetSize() != other.usingList.GetSize())
        return false;
    for (int i = 0; i < usingList.GetSize(); ++i)
        if (usingList[i] != other.usingList[i])
            return false;
    if (flags[0] != other.flags[0] || properties.GetSize() != other.properties.GetSize())
        return false;
    for (int i = 0; i < properties.GetSize(); ++i)
        if (!(properties[i] == other.properties[i]))
            return false;
    return true;
}

void ReportDuplicateGuiProperty(const char* logFile, int32_t logLine, const SVlmGuiProperty& property,
                                const char* name, int tokenId)
{
    char message[kGuiReportTextSize];
    Snprintf(message, "Duplicate property '%s'(%d)", name ? name : "", tokenId);
    LogGuiErrorAt(logFile, logLine, property.debugData.Get(), message);
}

void ReapplyGuiVector2Property(IVlmGuiPropertyEditor& editor, uint64_t descriptionId, int tokenId,
                               const CVlmAny<32>& stored)
{
    SVlmGuiWidgetDesc* description = editor.FindDescription(descriptionId);
    if (!description)
        return;
    const CVlmArray<SVlmGuiProperty>& properties = editor.GetProperties(*description);
    bool found = false;
    for (const SVlmGuiProperty& property : properties)
    {
        if (property.tokenId == tokenId)
        {
            found = true;
            break;
        }
    }
    if (!found)
        return;
    editor.SetProperty(*description, stored.Get<CVector2f>(), tokenId, 0);
}

uint64_t GetNextGuiHandle()
{
    // Main thread only, like the GUI that draws on it.
    static uint64_t s_lastHandle = 0;
    return ++s_lastHandle;
}
