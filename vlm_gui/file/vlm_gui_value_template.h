// Typed access to a description's property list: overwriting and applying a held value, and finding
// property records.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_log.h"

// Overwrites the held value when it holds a T; the type of a stored value never changes.
template <typename T>
bool SetGuiPropertyValue(SVlmGuiProperty& property, const T& value)
{
    if (T* held = property.value.Get<T>())
    {
        *held = value;
        return true;
    }
    VLM_LOG_ERROR("property has wrong type");
    return false;
}

// Reads the value as a T and hands it to the object's setter; a value of another type is logged once
// and leaves the object untouched.
template <typename T, typename TObject, typename TArgument>
bool ApplyGuiProperty(const SVlmGuiProperty& property, TObject& object, void (TObject::*setter)(TArgument))
{
    static_assert(std::is_same_v<std::remove_cvref_t<TArgument>, T>, "the setter takes another type");
    T value{};
    if (!GetGuiPropertyValue<T>(property, value))
        return false;
    (object.*setter)(value);
    return true;
}

bool HasGuiProperty(const CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId);
// The first record of the id, or null.
const SVlmGuiProperty* FindGuiProperty(const CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId);
SVlmGuiProperty* FindGuiProperty(CVlmArray<SVlmGuiProperty>& properties, int32_t tokenId);
