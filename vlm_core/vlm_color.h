// Colour conversions between packed 32-bit ARGB, four-float colours and hexadecimal text.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstdint>

// A colour of four floats, each nominally from 0 to 1.
struct CColor
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const CColor&, const CColor&) = default;
};

// Packed colours hold alpha in bits 24 to 31, then red, green and blue.
CColor ColorFromPacked(uint32_t packed);

// Six lower-case hexadecimal digits of red, green and blue; alpha is not written.
CString PackedColorToHexString(uint32_t packed);
CString ColorToHexString(const CColor& color);

// Reads up to 8 hexadecimal digits in pairs: red, green, blue, alpha. A missing pair, or one that
// does not begin with a hexadecimal digit, gives 0 for its channel, so six digits give alpha 0.
uint32_t ParseHexColor(const char* text);
CColor HexStringToColor(const char* text);
