#include "vlm_core/vlm_color.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kMaxHexDigits = 8;

inline uint32_t Pack(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue)
{
    return (alpha & 0xff) << 24 | (red & 0xff) << 16 | (green & 0xff) << 8 | (blue & 0xff);
}

// Truncates toward zero and keeps the low 8 bits, so 2.0 wraps to 0xfe. Values that no int can
// hold (and NaN) give 0 instead of undefined behaviour.
inline uint32_t ChannelByte(float channel)
{
    const float scaled = channel * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int>(scaled)) & 0xff;
}
} // namespace

CColor ColorFromPacked(uint32_t packed)
{
    CColor color;
    color.r = static_cast<float>(packed >> 16 & 0xff) / 255.0f;
    color.g = static_cast<float>(packed >> 8 & 0xff) / 255.0f;
    color.b = static_cast<float>(packed & 0xff) / 255.0f;
    color.a = static_cast<float>(packed >> 24 & 0xff) / 255.0f;
    return color;
}

CString PackedColorToHexString(uint32_t packed)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02x%02x%02x", packed >> 16 & 0xff, packed >> 8 & 0xff, packed & 0xff);
    return CString(text);
}

CString ColorToHexString(const CColor& color)
{
    return PackedColorToHexString(
        Pack(ChannelByte(color.a), ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b)));
}

uint32_t ParseHexColor(const char* text)
{
    const int length = static_cast<int>(strnlen(text, kMaxHexDigits));
    uint32_t channels[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    for (int position = 0, channel = 0; position < length; position += 2, ++channel)
    {
        const char pair[3] = {text[position], position + 1 < length ? text[position + 1] : '\0', '\0'};
        // The conversion alone would skip blanks and take a sign; such pairs read as 0.
        if (std::isxdigit(static_cast<unsigned char>(pair[0])))
            channels[channel] = static_cast<uint32_t>(std::strtoul(pair, nullptr, 16));
    }
    return Pack(channels[3], channels[0], channels[1], channels[2]);
}

CColor HexStringToColor(const char* text)
{
    return ColorFromPacked(ParseHexColor(text));
}
