/*
 * Tries successive starts in the text, folding only ASCII letters while comparing.
 */
#include "vlm_core/vlm_string_search.h"

const char* FindSubstringIgnoreCase(const char* text, const char* part)
{
    if (!text || !part)
        return nullptr;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const char* start = text;; ++start)
    {
        const char* t = start;
        const char* p = part;
        // The text's closing zero never equals a nonzero part byte, so t stops there.
        while (*p && lower(*t) == lower(*p))
            ++t, ++p;
        if (!*p)
            return start;
        if (!*start)
            return nullptr;
    }
}
