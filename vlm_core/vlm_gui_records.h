// The GUI's widget description as the core's containers keep it, the duplicate-property report, and
// the re-application of a stored vector property by the GUI editor's undo and redo.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_vector.h"

struct SVlmGuiWidgetDesc
{
    SVlmGuiWidgetDesc() = default;
    SVlmGuiWidgetDesc(const SVlmGuiWidgetDesc&) = default;
    SVlmGuiWidgetDesc(SVlmGuiWidgetDesc&&) = default;
    SVlmGuiWidgetDesc& operator=(SVlmGuiWidgetDesc&&) = default;
    // Assigning a description to itself leaves it as it is.
    SVlmGuiWidgetDesc& operator=(const SVlmGuiWidgetDesc& other);
    // Type name, using list, the first flag byte and the properties in order (token, type and value);
    // source records are not compared, so a description that only moved in its file is unchanged.
    bool operator==(const SVlmGuiWidgetDesc& other) const;

    CVlmArray<SVlmGuiProperty> properties;
    CString name;
    // The names of the templates the description uses.
    CVlmArray<CString> usingList;
    uint8_t flags[3] = {};
    int32_t word = 0;
    CVlmPtr<SVlmGuiDebugData> debugData;
};

// The size a description's report is cut to, the terminator included.
constexpr int kGuiReportTextSize = 4096;

// Logs the message cut to kGuiReportTextSize as "file:line - message" with a line feed on the error
// channel, at the log place of the caller; "Unknown" and 0 without a source record.
void LogGuiErrorAt(const char* logFile, int32_t logLine, const SVlmGuiDebugData* debugData, const char* message);

// Logs "file:line - Duplicate property 'name'(id)" with a line feed on the error channel, at the log
// place of the caller; the property's place is "Unknown" and 0 when it has no source record.
void ReportDuplicateGuiProperty(const char* logFile, int32_t logLine, const SVlmGuiProperty& property,
                                const char* name, int tokenId);

// What undo and redo of a property edit need of the GUI editor, which implements it. The description
// is the file form, so that an undo changes what saving writes.
class IVlmGuiPropertyEditor
{
public:
    // The description with that id in the loaded GUI files and types; null when there is none.
    virtual SVlmGuiWidgetDesc* FindDescription(uint64_t descriptionId) = 0;
    virtual CVlmArray<SVlmGuiProperty>& GetProperties(SVlmGuiWidgetDesc& description) = 0;
    // The editor's setter of a two-float property, unrecorded; value null sets none.
    virtual void SetProperty(SVlmGuiWidgetDesc& description, const CVector2f* value, int tokenId,
                             int flag) = 0;

protected:
    ~IVlmGuiPropertyEditor() = default;
};

// The undo and redo function of a change of a two-float property: hands the stored value (or none,
// when it holds another type) to the editor's setter. Does nothing when the description is gone or
// no longer has the property.
void ReapplyGuiVector2Property(IVlmGuiPropertyEditor& editor, uint64_t descriptionId, int tokenId,
                               const CVlmAny<32>& stored);
