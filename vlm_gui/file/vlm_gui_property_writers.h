// The text forms of GUI property values when descriptions are written back as .gui text: numbers,
// vectors, colours, percentages, string lists and strings, quoted or bare by property.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CWriter;
class CVlmGuiFactory;

// Removes trailing zeros after a decimal point, then the point itself when it is last.
void TrimFloatText(CString& text);

// A value alone: a float as "%f" trimmed, vectors and colours as "{ x y ... }".
void FormatGuiPropertyValue(CWriter& writer, float value);
void FormatGuiPropertyValue(CWriter& writer, const CVector2f& value);
void FormatGuiPropertyValue(CWriter& writer, const CVector2i& value);
void FormatGuiPropertyValue(CWriter& writer, const CVector3f& value);
void FormatGuiPropertyValue(CWriter& writer, const CColor& value);
void FormatGuiPropertyValue(CWriter& writer, bool value);
void FormatGuiPropertyValue(CWriter& writer, int32_t value);
void FormatGuiPropertyValue(CWriter& writer, uint32_t value);
// A component: the number, or the fraction times 100 followed by "%".
void WriteGuiPercentValue(CWriter& writer, float value, bool percentage);
void FormatGuiPropertyValue(CWriter& writer, const CVlmGuiPercentValue<1>& value);
void FormatGuiPropertyValue(CWriter& writer, const CVlmGuiPercentValue<2>& value);
// "{ ", each string followed by a blank, "}"; the strings as they stand.
void WriteGuiStringList(CWriter& writer, const CVlmArray<CString>& list);
void FormatGuiPropertyValue(CWriter& writer, const CVlmArray<CString>& list);

// The token's name and " = ".
void WriteGuiPropertyName(CWriter& writer, int32_t tokenId);
// The name, " = " and the value, in double quotes (backslash and quote escaped) when quoted is set.
void WriteGuiNameValue(CWriter& writer, const CString& value, int32_t tokenId, bool quoted);
// The text in double quotes with backslash and quote escaped, as the lexer reads it back.
CString QuoteGuiText(const CString& text);
// False for the keyword properties, whose strings are written bare.
bool IsQuotedGuiProperty(int32_t tokenId);

// The registry's writer of a value type: false, writing nothing, when the value holds another type.
template <typename T>
bool WriteGuiProperty(CVlmGuiFactory&, CWriter& writer, const SVlmGuiProperty& property)
{
    const T* value = property.value.Get<T>();
    if (!value)
        return false;
    WriteGuiPropertyName(writer, property.tokenId);
    FormatGuiPropertyValue(writer, *value);
    return true;
}

// The writer of string values, quoted or bare by the property.
bool WriteGuiStringProperty(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property);
