// Replacing and removing the properties of a widget description, as the tools build default
// descriptions.
#pragma once

#include "vlm_core/vlm_gui_records.h"

#include <cstdint>

// Erases every record of the token, walking from the last to the first so that the indices still
// to visit stay valid.
inline void RemoveGuiProperty(SVlmGuiWidgetDesc& description, int32_t tokenId)
{
    CVlmArray<SVlmGuiProperty>& properties = description.properties;
    for (int i = properties.GetSize() - 1; i >= 0; --i)
    {
        if (properties[i].tokenId == tokenId)
            properties.EraseRange(i, i + 1);
    }
}

// Leaves exactly one record of the token, holding the value, at the end of the list. Its new source
// record carries the next GUI handle.
template <typename T>
void SetGuiProperty(SVlmGuiWidgetDesc& description, int32_t tokenId, const T& value)
{
    RemoveGuiProperty(description, tokenId);
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    property.debugData = SVlmGuiDebugData::Create(0, nullptr);
    description.properties.Add(property);
}
