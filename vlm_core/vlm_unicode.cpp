/*
 * Maps single code points between cases, ASCII by arithmetic and the rest by binary search in one
 * table per direction; unmapped values come back unchanged.
 */
#include "vlm_core/vlm_unicode.h"

#include "vlm_core/vlm_unicode_case_table.h"

#include <algorithm>
#include <iterator>

namespace
{

template <size_t N>
uint32_t MapCodePoint(const VlmUnicode::SCaseMapping (&table)[N], uint32_t codePoint)
{
    const VlmUnicode::SCaseMapping* end = table + N;
    // The search needs rows in ascending codePoint order; a misplaced row can hide mappings.
    const VlmUnicode::SCaseMapping* found =
        std::lower_bound(table, end, codePoint,
                         [](const VlmUnicode::SCaseMapping& row, uint32_t cp) { return row.codePoint < cp; });
    // The row found may be the end or belong to a higher code point.
    return found != end && found->codePoint == codePoint ? found->mapped : codePoint;
}

} // namespace

uint32_t UnicodeToUpper(uint32_t codePoint)
{
    // The fuzzy matcher calls this per character; most text is ASCII.
    if (codePoint < 0x80)
    {
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - ('a' - 'A') : codePoint;
    }
    return MapCodePoint(VlmUnicode::kUpperCaseMappings, codePoint);
}

uint32_t ToLowerCodePoint(uint32_t codePoint)
{
    // ASCII never reaches the table, so rows below 0x80 there would have no effect.
    if (codePoint < 0x80)
    {
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
    }
    return MapCodePoint(VlmUnicode::kLowerCaseMappings, codePoint);
}
