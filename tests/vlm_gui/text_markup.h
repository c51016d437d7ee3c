// Marked-up test texts: '^' stands for the tag opener U+0015 and '@' for the icon opener U+0016,
// so that tests read like the text they format.
#pragma once

#include "vlm_core/convert_utf.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <string>
#include <vector>

// The UTF-32 code points of the UTF-8 text, markup substituted, with a terminating NUL.
inline std::vector<uint32_t> Markup(const std::string& text)
{
    std::vector<uint32_t> codePoints(text.size() + 1, 0);
    int count = 0;
    Utf8ToUtf32(text.c_str(), static_cast<int>(text.size()) + 1, codePoints.data(),
                static_cast<int>(codePoints.size()), &count);
    codePoints.resize(count);
    for (uint32_t& c : codePoints)
        c = c == '^' ? kTextTagOpener : c == '@' ? kTextIconOpener : c;
    return codePoints;
}

// The same as UTF-8, for the formatter's UTF-8 entries.
inline CString MarkupUtf8(const std::string& text)
{
    CString result;
    for (char c : text)
        result.push_back(c == '^' ? '\x15' : c == '@' ? '\x16' : c);
    return result;
}
