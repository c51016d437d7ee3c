// Widget descriptions after resolution and as widgets are made from them, the rules by which their
// properties, data properties and callbacks are added, typed access to property values and the GUI
// error report that names the source place.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <utility>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_callback.h"

// The file form of a description: the type name (the word before "= {") is its name.
using SVlmGuiFileDesc = SVlmGuiWidgetDesc;

// A description with its types, templates, "using" references and block overrides merged in.
struct SVlmGuiResolvedDesc
{
    SVlmGuiResolvedDesc() = default;
    // Empty properties and children; the type name is the file description's, the name its "name"
    // property's string, and the source record is shared.
    explicit SVlmGuiResolvedDesc(const SVlmGuiFileDesc& file);

    CVlmArray<SVlmGuiProperty> properties;
    CString name;
    CVlmArray<SVlmGuiResolvedDesc> children;
    CString typeName;
    CVlmPtr<SVlmGuiDebugData> debugData;
};

// A data statement bound to a property of a widget description.
struct SVlmGuiDataProperty
{
    int32_t tokenId = 0;
    SVlmDataStatement statement;
    // Held in place of a statement by data handlers and localised texts; may be null.
    CVlmPtr<CVlmGuiDataCallback> callback;
    CVlmPtr<SVlmGuiDebugData> debugData;
};

// A callback statement of a widget description, run when its event happens.
struct SVlmGuiCallback
{
    int32_t tokenId = 0;
    SVlmDataStatement statement;
};

// The description widgets are made from: converted property values, data properties and callbacks.
// Within one description a token id occurs at most once across the three lists unless its
// registration lets it repeat.
struct SVlmGuiOptimizedDesc
{
    SVlmGuiOptimizedDesc() = default;
    // The name and the source record of the resolved description; everything else empty.
    explicit SVlmGuiOptimizedDesc(const SVlmGuiResolvedDesc& resolved);

    // Present as a property, a data property or a callback.
    bool HasProperty(int32_t tokenId) const;
    bool HasCallback(int32_t tokenId) const;
    // The CString of the first property of that token; null when there is none or it holds another
    // type.
    const CString* GetStringProperty(int32_t tokenId) const;

    // Each appends and answers true when repeats are allowed or the token is not there yet;
    // otherwise logs "Duplicate property '%s'(%d)" and keeps the first entry.
    bool AddProperty(const SVlmGuiProperty& property, bool mayRepeat);
    bool AddDataProperty(const SVlmGuiDataProperty& dataProperty, bool mayRepeat);
    bool AddCallback(const SVlmGuiCallback& callback, bool mayRepeat);

    CVlmArray<SVlmGuiProperty> properties;
    CString name;
    CVlmArray<SVlmGuiOptimizedDesc> children;
    int32_t widgetTypeId = 0;
    int32_t gfxTypeId = 0;
    CVlmArray<SVlmGuiDataProperty> dataProperties;
    CVlmArray<SVlmGuiCallback> callbacks;
    CVlmPtr<SVlmGuiDebugData> debugData;
};

// A description's identity matters more than its contents: a property holding one always counts as
// changed.
template <>
struct SVlmAnyNeverEqual<SVlmGuiOptimizedDesc> : std::true_type
{
};

// Append a child made from the description; they return the new element.
SVlmGuiResolvedDesc& AddResolvedChild(CVlmArray<SVlmGuiResolvedDesc>& children, int index,
                                      const SVlmGuiFileDesc& file);
SVlmGuiOptimizedDesc& AddOptimizedChild(CVlmArray<SVlmGuiOptimizedDesc>& children,
                                        const SVlmGuiResolvedDesc& resolved);

// Walks the children by the dot-separated names, taking the first exact match at each level; null as
// soon as a name has none.
const SVlmGuiResolvedDesc* FindResolvedChildByPath(const SVlmGuiResolvedDesc& description, const char* path);
SVlmGuiResolvedDesc* FindResolvedChildByPath(SVlmGuiResolvedDesc& description, const char* path);

// The string of the first "name" property; false when there is none or it holds something else.
bool GetGuiNameFromProperties(const CVlmArray<SVlmGuiProperty>& properties, CString& out);

// A property of the source's token id and source record holding the value, added to the description.
template <typename T>
bool AddConvertedGuiProperty(SVlmGuiOptimizedDesc& description, const SVlmGuiProperty& source, const T& value,
                             bool mayRepeat)
{
    SVlmGuiProperty property;
    property.tokenId = source.tokenId;
    property.value.Set(value);
    property.debugData = source.debugData;
    return description.AddProperty(property, mayRepeat);
}

// Property lists of file and resolved descriptions. Appends unless the list already holds the token
// and repeats are not allowed, which logs "Duplicate property '%s'(%d)" and keeps the first.
bool AddGuiProperty(CVlmArray<SVlmGuiProperty>& properties, SVlmGuiProperty&& property, bool mayRepeat);
bool AddPropertyToList(CVlmArray<SVlmGuiProperty>& properties, const SVlmGuiProperty& property,
                       bool allowRepeat);
// The moving form never allows a repeat.
bool AddPropertyToList(CVlmArray<SVlmGuiProperty>& properties, SVlmGuiProperty&& property);

template <typename T>
bool AddGuiProperty(CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId, const T& value, bool mayRepeat,
                    SVlmGuiDebugData* debugData)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    property.debugData = debugData;
    return AddGuiProperty(properties, std::move(property), mayRepeat);
}

// The held T, or null when the value holds another type; logs nothing.
template <typename T>
const T* GetGuiPropertyPointer(const SVlmGuiProperty& property)
{
    return property.value.Get<T>();
}

// GUI errors: the message cut to kGuiReportTextSize, then "file:line - message" with a line feed,
// with "Unknown" and 0 for an object without a source record; logged at the caller's place.
template <typename T>
void LogGuiError(const SLogLocation& place, const T& object, const char* message)
{
    LogGuiErrorAt(place.file, place.line, object.debugData.Get(), message);
}

void LogGuiErrorV(const SLogLocation& place, const SVlmGuiDebugData* debugData, const char* format,
                  va_list arguments);

// The file and line of a source record as a data statement's source, named as GUI errors name it.
SVlmDataStatementSource GetGuiStatementSource(const SVlmGuiDebugData* debugData);

template <typename T>
__attribute__((format(printf, 3, 4))) void LogGuiErrorF(const SLogLocation& place, const T& object,
                                                        const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogGuiErrorV(place, object.debugData.Get(), format, arguments);
    va_end(arguments);
}

#define VLM_GUI_ERROR(object, message)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        static constexpr SLogLocation vlmGuiLogLocation = {__FILE__, __LINE__, LOG_CHANNEL_ERROR};           \
        LogGuiError(vlmGuiLogLocation, (object), (message));                                                 \
    } while (0)
#define VLM_GUI_ERRORF(object, ...)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        static constexpr SLogLocation vlmGuiLogLocation = {__FILE__, __LINE__, LOG_CHANNEL_ERROR};           \
        LogGuiErrorF(vlmGuiLogLocation, (object), __VA_ARGS__);                                              \
    } while (0)
