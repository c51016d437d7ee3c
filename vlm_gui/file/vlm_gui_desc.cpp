/*
 * Builds and searches the descriptions of GUI widgets in their file, resolved and optimised forms.
 * The constructors carry over only what identifies a description; properties, data properties and
 * callbacks are added one at a time by functions that refuse a repeated token unless repeats are
 * allowed. A refusal is reported, returns false and leaves the list as it was. Other functions
 * find children by dotted path and turn debug data into places for log messages.
 */
#include "vlm_gui/file/vlm_gui_desc.h"

#include <cstring>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_snprintf.h"

namespace
{

bool HasToken(const CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId)
{
    for (const SVlmGuiProperty& property : properties)
        if (property.tokenId == tokenId)
            return true;
    return false;
}

// Serves data properties and callbacks alike; an entry type only needs a tokenId.
template <typename TEntry>
bool HasEntry(const CVlmArray<TEntry>& entries, int32_t tokenId)
{
    for (const TEntry& entry : entries)
        if (entry.tokenId == tokenId)
            return true;
    return false;
}

void ReportDuplicate(const SVlmGuiProperty& property)
{
    ReportDuplicateGuiProperty(__FILE__, __LINE__, property, GetTokenText(property.tokenId).c_str(),
                               property.tokenId);
}

// A data property or callback has no source record of its own: the description's place is given.
void ReportDuplicate(const SVlmGuiOptimizedDesc& description, int32_t tokenId)
{
    // A temporary property that is never added to a list; it carries just the token and the place
    // the report needs.
    SVlmGuiProperty place;
    place.tokenId = tokenId;
    place.debugData = description.debugData;
    ReportDuplicate(place);
}

// The name must match the whole segment, not just its start.
template <typename TDesc>
TDesc* FindChildByPath(TDesc& description, const char* path)
{
    // Goes down one level per segment: "a.b" looks for a child "a", then for "b" among its
    // children. The first child that fits is final, so with two children named "a" only the first
    // is searched further.
    TDesc* current = &description;
    const char* segment = path;
    for (;;)
    {
        const char* end = std::strchr(segment, '.');
        const size_t length = end ? static_cast<size_t>(end - segment) : std::strlen(segment);
        TDesc* match = nullptr;
        for (TDesc& child : current->children)
        {
            // Comparing lengths first keeps "button" from matching "button2" and keeps memcmp
            // within the child's name.
            if (child.name.size() == length && std::memcmp(child.name.data(), segment, length) == 0)
            {
                match = &child;
                break;
            }
        }
        if (!match)
            return nullptr;
        current = match;
        if (!end)
            return current;
        // After a trailing dot the last segment is empty, and only a child with an empty name
        // matches it.
        segment = end + 1;
    }
}

} // namespace

// The file description's name becomes the type name; the widget's own name comes from the first
// "name" property. Properties and children are not copied here.
SVlmGuiResolvedDesc::SVlmGuiResolvedDesc(const SVlmGuiFileDesc& file)
    : typeName(file.name), debugData(file.debugData)
{
    for (const SVlmGuiProperty& property : file.properties)
    {
        if (property.tokenId == LookupToken("name"))
        {
            GetGuiPropertyValue(property, name);
            break;
        }
    }
}

SVlmGuiOptimizedDesc::SVlmGuiOptimizedDesc(const SVlmGuiResolvedDesc& resolved)
    : name(resolved.name), debugData(resolved.debugData)
{
}

// The three lists share one set of tokens, so a callback clashes with a property or data property
// of the same token.
bool SVlmGuiOptimizedDesc::HasProperty(int32_t tokenId) const
{
    return HasToken(properties, tokenId) || HasEntry(dataProperties, tokenId) || HasEntry(callbacks, tokenId);
}

bool SVlmGuiOptimizedDesc::HasCallback(int32_t tokenId) const
{
    return HasEntry(callbacks, tokenId);
}

// With mayRepeat the check is skipped altogether, so the list can hold several properties with the
// same token.
bool SVlmGuiOptimizedDesc::AddProperty(const SVlmGuiProperty& property, bool mayRepeat)
{
    if (!mayRepeat && HasProperty(property.tokenId))
    {
        ReportDuplicate(property);
        return false;
    }
    properties.Add(property);
    return true;
}

bool SVlmGuiOptimizedDesc::AddDataProperty(const SVlmGuiDataProperty& dataProperty, bool mayRepeat)
{
    if (!mayRepeat && HasProperty(dataProperty.tokenId))
    {
        ReportDuplicate(*this, dataProperty.tokenId);
        return false;
    }
    dataProperties.Add(dataProperty);
    return true;
}

bool SVlmGuiOptimizedDesc::AddCallback(const SVlmGuiCallback& callback, bool mayRepeat)
{
    if (!mayRepeat && HasProperty(callback.tokenId))
    {
        ReportDuplicate(*this, callback.tokenId);
        return false;
    }
    callbacks.Add(callback);
    return true;
}

// Returns the element inside the array so that the caller can go on filling it. Do not keep the
// reference across later changes to children, which may move the elements.
SVlmGuiResolvedDesc& AddResolvedChild(CVlmArray<SVlmGuiResolvedDesc>& children, int index,
                                      const SVlmGuiFileDesc& file)
{
    children.Insert(index, SVlmGuiResolvedDesc(file));
    return children[index];
}

SVlmGuiOptimizedDesc& AddOptimizedChild(CVlmArray<SVlmGuiOptimizedDesc>& children,
                                        const SVlmGuiResolvedDesc& resolved)
{
    children.Add(SVlmGuiOptimizedDesc(resolved));
    return children[children.GetSize() - 1];
}

const SVlmGuiResolvedDesc* FindResolvedChildByPath(const SVlmGuiResolvedDesc& description, const char* path)
{
    return FindChildByPath(description, path);
}

SVlmGuiResolvedDesc* FindResolvedChildByPath(SVlmGuiResolvedDesc& description, const char* path)
{
    return FindChildByPath(description, path);
}

// The first "name" property decides: if it holds no string, the result is false even when a later
// one does. out is written only on success.
bool GetGuiNameFromProperties(const CVlmArray<SVlmGuiProperty>& properties, CString& out)
{
    const int32_t nameId = LookupToken("name");
    for (const SVlmGuiProperty& property : properties)
    {
        if (property.tokenId != nameId)
            continue;
        const CString* name = property.value.Get<CString>();
        if (!name)
            return false;
        out = *name;
        return true;
    }
    return false;
}

// The check comes before the move, so a refused property is still intact for the caller.
bool AddGuiProperty(CVlmArray<SVlmGuiProperty>& properties, SVlmGuiProperty&& property, bool mayRepeat)
{
    if (!mayRepeat && HasToken(properties, property.tokenId))
    {
        ReportDuplicate(property);
        return false;
    }
    properties.Add(std::move(property));
    return true;
}

// Moves a copy into the list, so the caller's property stays unchanged.
bool AddPropertyToList(CVlmArray<SVlmGuiProperty>& properties, const SVlmGuiProperty& property,
                       bool allowRepeat)
{
    return AddGuiProperty(properties, SVlmGuiProperty(property), allowRepeat);
}

bool AddPropertyToList(CVlmArray<SVlmGuiProperty>& properties, SVlmGuiProperty&& property)
{
    return AddGuiProperty(properties, std::move(property), false);
}

SVlmDataStatementSource GetGuiStatementSource(const SVlmGuiDebugData* debugData)
{
    SVlmDataStatementSource source;
    source.file = !debugData ? "Unknown" : debugData->file ? debugData->file->fileName.c_str() : "";
    source.line = debugData ? debugData->line : 0;
    return source;
}

void LogGuiErrorV(const SLogLocation& place, const SVlmGuiDebugData* debugData, const char* format,
                  va_list arguments)
{
    // vsnprintf cuts text that is longer than the buffer and still terminates it. After a negative
    // result the contents cannot be relied on, so the message is emptied before it is logged.
    char message[kGuiReportTextSize];
    if (std::vsnprintf(message, sizeof(message), format, arguments) < 0)
        message[0] = '\0';
    LogGuiErrorAt(place.file, place.line, debugData, message);
}
