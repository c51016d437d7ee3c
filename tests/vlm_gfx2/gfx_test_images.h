// Test helper: the bytes of small DDS files in the pixel layouts the texture tests need.
#pragma once

#include <cstdint>
#include <string>

enum class EDdsKind
{
    Bgra32,     // B8G8R8A8_UNORM, whose sRGB twin is B8G8R8A8_UNORM_sRGB
    Dxt1,       // DXT1, twin DXT1_sRGB
    Luminance8, // R8_UNORM, which has no twin
};

inline std::string MakeTestDds(uint32_t width, uint32_t height, EDdsKind kind)
{
    std::string file(128, '\0');
    auto put = [&file](size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            file[offset + i] = char(value >> (8 * i));
    };
    file.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, 0x1007);
    put(12, height);
    put(16, width);
    put(28, 1);
    put(76, 32);
    size_t dataSize = 0;
    switch (kind)
    {
    case EDdsKind::Bgra32:
        put(80, 0x41);
        put(88, 32);
        put(92, 0x00FF0000);
        put(96, 0x0000FF00);
        put(100, 0x000000FF);
        put(104, 0xFF000000);
        dataSize = size_t(width) * height * 4;
        break;
    case EDdsKind::Dxt1:
        put(80, 0x4);
        file.replace(84, 4, "DXT1");
        dataSize = size_t((width + 3) / 4) * ((height + 3) / 4) * 8;
        break;
    case EDdsKind::Luminance8:
        put(80, 0x20000);
        put(88, 8);
        put(92, 0xFF);
        dataSize = size_t(width) * height;
        break;
    }
    put(108, 0x1000);
    return file + std::string(dataSize, '\x5a');
}
