/*
 * Searches property lists by token id in a linear scan where the first match wins; the presence
 * test and the mutable lookup both rest on the const search, so they agree on the record.
 */
#include "vlm_gui/file/vlm_gui_value_template.h"

#include <utility>

bool HasGuiProperty(const CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId)
{
    return FindGuiProperty(properties, tokenId) != nullptr;
}

const SVlmGuiProperty* FindGuiProperty(const CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId)
{
    for (const SVlmGuiProperty& property : properties)
        if (property.tokenId == tokenId)
            return &property;
    return nullptr;
}

SVlmGuiProperty* FindGuiProperty(CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId)
{
    // Without as_const this overload would call itself forever. The cast only restores the access
    // the caller's mutable list already gave.
    return const_cast<SVlmGuiProperty*>(FindGuiProperty(std::as_const(properties), tokenId));
}
