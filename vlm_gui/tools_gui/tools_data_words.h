// What the tools' data functions read from a widget callback's word and from statement arguments.
// Edit boxes and statements hand texts on as either string type, so both are taken.
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"

namespace VlmTools
{

inline const CString* TextValue(const CVlmDataValue* value)
{
    if (!value)
        return nullptr;
    if (const CString* text = value->Get<CString>())
        return text;
    return value->Get<CUTF8String>();
}

// The callback word is the widget callback's CVlmDataValue, or null.
inline const CString* CallbackText(void* word)
{
    return TextValue(static_cast<const CVlmDataValue*>(word));
}

template <typename T>
const T* CallbackValue(void* word)
{
    const auto* value = static_cast<const CVlmDataValue*>(word);
    return value ? value->Get<T>() : nullptr;
}

} // namespace VlmTools
