// Case mapping of single Unicode code points (the simple mappings of Unicode 8.0).
#pragma once

#include <cstdint>

// Simple uppercase mapping; a code point without one, and every value past U+10FFFF, maps to itself.
uint32_t UnicodeToUpper(uint32_t codePoint);

// Simple lowercase mapping; a code point without one, and every value past U+10FFFF, maps to itself.
uint32_t ToLowerCodePoint(uint32_t codePoint);
