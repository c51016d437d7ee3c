/*
 * Looks up and appends GUI properties in an array by a linear search over token ids; where repeats
 * were allowed on adding, a lookup yields the earliest of them.
 */
#include "vlm_gui/vlm_gui_value_template.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_gui_records.h"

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
    // The as_const picks the const overload; without it this function would call itself.
    return const_cast<SVlmGuiProperty*>(FindGuiProperty(std::as_const(properties), tokenId));
}

bool AddGuiProperty(CVlmArray<SVlmGuiProperty>& properties, SVlmGuiProperty&& property, bool mayRepeat)
{
    if (!mayRepeat && HasGuiProperty(properties, property.tokenId))
    {
        ReportDuplicateGuiProperty(__FILE__, __LINE__, property,
                                   FindPredefinedToken(property.tokenId).GetText(), property.tokenId);
        // Returns before the move, so a refused property is not taken from the caller.
        return false;
    }
    properties.Emplace(properties.GetSize(), std::move(property));
    return true;
}
