// GUI description properties as the core stores them: token id, type-erased value and the shared source
// record.
#pragma once

#include <cstdint>
#include <utility>

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"

// The file a GUI description was read from, shared by every record of that file.
struct SVlmGuiFileRecord : CVlmRefCounted
{
    CString fileName;
};

// The next value of the program-wide GUI handle counter: 1 first, never 0 (which means none).
uint64_t GetNextGuiHandle();

// Where a GUI description or property came from.
struct SVlmGuiDebugData : CVlmRefCounted
{
    // A record at the line of the file with the next GUI handle as its node id.
    static SVlmGuiDebugData* Create(int32_t line, SVlmGuiFileRecord* file)
    {
        SVlmGuiDebugData* data = new SVlmGuiDebugData;
        data->file = file;
        data->line = line;
        data->nodeId = GetNextGuiHandle();
        return data;
    }

    CVlmPtr<SVlmGuiFileRecord> file; // null when no file is known
    int32_t line = 0;
    // Identifies the description the record belongs to; 0 = none.
    uint64_t nodeId = 0;
};

struct SVlmGuiProperty
{
    SVlmGuiProperty() = default;
    SVlmGuiProperty(const SVlmGuiProperty&) = default;
    SVlmGuiProperty& operator=(const SVlmGuiProperty&) = default;
    // Takes the value and the source record; the source is left with neither.
    SVlmGuiProperty(SVlmGuiProperty&& other) noexcept
        : tokenId(other.tokenId), value(std::move(other.value)), debugData(std::move(other.debugData))
    {
        other.value.Reset();
    }
    SVlmGuiProperty& operator=(SVlmGuiProperty&& other) noexcept
    {
        if (this != &other)
        {
            tokenId = other.tokenId;
            value = std::move(other.value);
            debugData = std::move(other.debugData);
            other.value.Reset();
        }
        return *this;
    }

    // Equal token id, then equal type and value.
    friend bool operator==(const SVlmGuiProperty& a, const SVlmGuiProperty& b)
    {
        return a.tokenId == b.tokenId && a.value == b.value;
    }

    int tokenId = 0;
    CVlmAny<32> value;
    CVlmPtr<SVlmGuiDebugData> debugData;
};

// "Unknown" without a source record, empty when the record names no file.
inline CString GetGuiPropertySourceFile(const SVlmGuiProperty& property)
{
    if (!property.debugData)
        return CString("Unknown");
    const CVlmPtr<SVlmGuiFileRecord>& file = property.debugData->file;
    return file ? file->fileName : CString();
}

// Copies the property's value into out when it holds a T; otherwise logs "property has wrong type"
// and answers false, leaving out as it was.
template <typename T>
bool GetGuiPropertyValue(const SVlmGuiProperty& property, T& out)
{
    if (const T* held = property.value.Get<T>())
    {
        out = *held;
        return true;
    }
    VLM_LOG_ERROR("property has wrong type");
    return false;
}
