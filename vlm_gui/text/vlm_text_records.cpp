/*
 * Turns text, rectangles, colours and font metrics into the plain values that a text formatter run
 * works with. The functions are independent of each other and share only the empty override table,
 * which is built on first use and then stays. Failing or missing input ends in false or zeros.
 */
#include "vlm_gui/text/vlm_text_records.h"

#include "vlm_core/convert_utf.h"
#include "vlm_font/vlm_font.h"

#include <algorithm>
#include <cmath>

namespace
{
// 2^63: the first float that no 64-bit integer holds.
constexpr float kInt64Limit = 9.2233720e18f;

uint32_t PackChannel(float value)
{
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, which fails both comparisons. Negative values wrap: -0.5
    // scales to -127.5, truncates to -127 and packs as 129.
    if (!(scaled > -kInt64Limit && scaled < kInt64Limit))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFFu;
}
} // namespace

const CVlmTextFormatOverrides& GetNoTextFormatOverrides()
{
    static const CVlmTextFormatOverrides empty;
    return empty;
}

bool ConvertTextToCodePoints(const CString& text, CVlmArray<uint32_t>& out)
{
    // A code point takes at least one byte in UTF-8, so the byte count plus the NUL is always room
    // enough.
    const int capacity = static_cast<int>(text.size()) + 1;
    out.Resize(capacity);
    int count = 0;
    if (!Utf8ToUtf32(text.c_str(), capacity, out.GetData(), capacity, &count))
        return false;
    out.Resize(count);
    return true;
}

void UniteTextRect(SVlmTextRect& running, const SVlmTextRect& added)
{
    if (running.IsEmpty())
    {
        running = added;
        return;
    }
    // Uniting {0, 0, 10, 5} with {8, -2, 4, 4} gives {0, -2, 12, 7}.
    const float left = std::min(running.x, added.x);
    const float top = std::min(running.y, added.y);
    const float right = std::max(running.x + running.width, added.x + added.width);
    const float bottom = std::max(running.y + running.height, added.y + added.height);
    running = {left, top, right - left, bottom - top};
}

uint32_t PackTextColor(const CColor& color)
{
    return PackChannel(color.a) << 24 | PackChannel(color.r) << 16 | PackChannel(color.g) << 8 |
           PackChannel(color.b);
}

SVlmTextLineMetrics GetTextLineMetrics(SFontSize* font)
{
    if (!font)
        return {};
    // The font layer hands the values over unsigned; a descender below the baseline is negative.
    const SFontLineMetrics metrics = GetFontLineMetrics(font);
    return {static_cast<int16_t>(metrics.height), static_cast<int16_t>(metrics.ascender),
            static_cast<int16_t>(metrics.descender), static_cast<int16_t>(metrics.size)};
}
