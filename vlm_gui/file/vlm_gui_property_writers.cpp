/*
 * Turns typed GUI property values into text and hands it to a CWriter piece by piece. The
 * FormatGuiPropertyValue overloads are chosen by the value's type; vectors and colours go through
 * one template that calls back into the overload of their component type. A property goes out name
 * first, then value, so the stored type is checked before the first piece is written. Strings take
 * a path of their own, where the property's token id decides between bare and quoted text.
 */
#include "vlm_gui/file/vlm_gui_property_writers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"

namespace
{

// Room for "%f" of the largest float: 39 digits, a sign and six decimals.
constexpr int kNumberTextSize = 64;

// Every piece goes out raw, so that the binary token form stores it as one string token.
void WriteRaw(CWriter& writer, const char* text)
{
    writer.WriteQuotedString(text, true);
}

// The suffix goes on after the trimming, which stops at the last character that is not a zero: 70
// gives "70.000000", then "70", then "70%". With the "%" already in place no zero would be
// removed.
void WriteFloatText(CWriter& writer, float value, const char* suffix)
{
    char buffer[kNumberTextSize];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    CString text(buffer);
    TrimFloatText(text);
    text += suffix;
    WriteRaw(writer, text.c_str());
}

template <typename TVector>
void WriteVector(CWriter& writer, const TVector& value)
{
    WriteRaw(writer, "{ ");
    for (int i = 0; i < TVector::kSize; ++i)
    {
        if (i > 0)
            WriteRaw(writer, " ");
        // The component's type picks the overload. For plain numbers the compiler considers only
        // what is declared above this template, so the header's declarations have to come first.
        FormatGuiPropertyValue(writer, value[i]);
    }
    WriteRaw(writer, " }");
}

// The keyword properties, whose strings are written bare, sorted once by token id.
const std::vector<int32_t>& GetBareGuiPropertyIds()
{
    // Filled on the first call and kept from then on. The ids need not follow the order of the
    // names, and IsQuotedGuiProperty needs them sorted for its binary search.
    static const std::vector<int32_t> ids = []
    {
        std::vector<int32_t> found;
        for (const char* name :
             {"parentanchor", "widgetanchor", "modality", "focuspolicy", "layoutpolicy_horizontal",
              "layoutpolicy_vertical", "spriteType", "align", "elide", "fontweight", "layoutanchor",
              "direction", "scrollbarpolicy_vertical", "scrollbarpolicy_horizontal",
              "scrollbaralign_vertical", "scrollbaralign_horizontal", "button_trigger", "mirror", "gfxtype"})
            found.push_back(LookupToken(name));
        std::sort(found.begin(), found.end());
        return found;
    }();
    return ids;
}

} // namespace

// "1.500000" becomes "1.5" and "2.000000" becomes "2". Text without a point, such as "100" or
// "inf", is left alone, because its zeros count.
void TrimFloatText(CString& text)
{
    if (text.find('.') == CString::npos)
        return;
    size_t end = text.find_last_not_of('0');
    if (text[end] == '.')
        --end;
    text.erase(end + 1);
}

void FormatGuiPropertyValue(CWriter& writer, float value)
{
    WriteFloatText(writer, value, "");
}

void FormatGuiPropertyValue(CWriter& writer, const CVector2f& value)
{
    WriteVector(writer, value);
}

void FormatGuiPropertyValue(CWriter& writer, const CVector2i& value)
{
    WriteVector(writer, value);
}

void FormatGuiPropertyValue(CWriter& writer, const CVector3f& value)
{
    WriteVector(writer, value);
}

// Copied into a vector for its kSize and indexing; the components come out in the order r, g, b,
// a.
void FormatGuiPropertyValue(CWriter& writer, const CColor& value)
{
    WriteVector(writer, CVector4f(value.r, value.g, value.b, value.a));
}

// Without this overload a bool would be promoted to int and come out as 1 or 0.
void FormatGuiPropertyValue(CWriter& writer, bool value)
{
    WriteRaw(writer, value ? "yes" : "no");
}

void FormatGuiPropertyValue(CWriter& writer, int32_t value)
{
    char buffer[kNumberTextSize];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    WriteRaw(writer, buffer);
}

// Kept apart from the signed form, so that 4294967295 does not come out as -1.
void FormatGuiPropertyValue(CWriter& writer, uint32_t value)
{
    char buffer[kNumberTextSize];
    std::snprintf(buffer, sizeof(buffer), "%u", value);
    WriteRaw(writer, buffer);
}

// 0.7f lies slightly below 0.7. The float product rounds to exactly 70, while a product in double
// would print as "69.999999".
void WriteGuiPercentValue(CWriter& writer, float value, bool percentage)
{
    // Scaled in float, so that a fraction read from "70%" is written as 70% again.
    if (percentage)
        WriteFloatText(writer, value * 100.0f, "%");
    else
        WriteFloatText(writer, value, "");
}

void FormatGuiPropertyValue(CWriter& writer, const CVlmGuiPercentValue<1>& value)
{
    WriteGuiPercentValue(writer, value.values[0], value.percent[0]);
}

void FormatGuiPropertyValue(CWriter& writer, const CVlmGuiPercentValue<2>& value)
{
    WriteRaw(writer, "{ ");
    WriteGuiPercentValue(writer, value.values[0], value.percent[0]);
    WriteRaw(writer, " ");
    WriteGuiPercentValue(writer, value.values[1], value.percent[1]);
    WriteRaw(writer, " }");
}

// An empty list gives "{ }", and a list of a and b gives "{ a b }": the blank before the closing
// brace comes from the piece before it.
void WriteGuiStringList(CWriter& writer, const CVlmArray<CString>& list)
{
    WriteRaw(writer, "{ ");
    for (const CString& item : list)
    {
        WriteRaw(writer, item.c_str());
        WriteRaw(writer, " ");
    }
    WriteRaw(writer, "}");
}

void FormatGuiPropertyValue(CWriter& writer, const CVlmArray<CString>& list)
{
    WriteGuiStringList(writer, list);
}

void WriteGuiPropertyName(CWriter& writer, int32_t tokenId)
{
    WriteRaw(writer, GetTokenText(tokenId).c_str());
    WriteRaw(writer, " = ");
}

void WriteGuiNameValue(CWriter& writer, const CString& value, int32_t tokenId, bool quoted)
{
    WriteGuiPropertyName(writer, tokenId);
    if (!quoted)
    {
        WriteRaw(writer, value.c_str());
        return;
    }
    WriteRaw(writer, QuoteGuiText(value).c_str());
}

// The text a"b becomes "a\"b" with its outer quotes. The escapes are appended straight to the
// result, so their own backslashes are not escaped again.
CString QuoteGuiText(const CString& text)
{
    CString quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text)
    {
        // A raw line feed would end the string for the reader; it reads the escape back.
        if (c == '\n')
        {
            quoted += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool IsQuotedGuiProperty(int32_t tokenId)
{
    const std::vector<int32_t>& bare = GetBareGuiPropertyIds();
    return !std::binary_search(bare.begin(), bare.end(), tokenId);
}

// The type is checked before the name goes out, so a mismatch leaves no name without a value.
bool WriteGuiStringProperty(CVlmGuiFactory&, CWriter& writer, const SVlmGuiProperty& property)
{
    const CString* value = property.value.Get<CString>();
    if (!value)
        return false;
    WriteGuiNameValue(writer, *value, property.tokenId, IsQuotedGuiProperty(property.tokenId));
    return true;
}
