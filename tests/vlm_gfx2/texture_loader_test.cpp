/*
 * Builds small DDS, TGA and KTX files byte by byte, and PNG, JPEG and BMP ones through FreeImage,
 * then decodes them and checks what comes out. The Make helpers give a sound file for a spec, and
 * the tests cut it, patch header bytes or lie about its size to reach the error paths. A decoded
 * image holds records that may point into the file's bytes or into pixels the image owns, so the
 * file must outlive the checks on the records. Refusals are checked by the return value, by the
 * records left behind and often by the captured log. The last test goes through the virtual file
 * system instead of a memory buffer.
 */
#include "vlm_gfx2/gfx_texture_loader.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::string;

// Writes the low byte first, whatever the host's byte order. It does not grow the string, so
// offset + 4 must lie within it.
void PutU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i));
}

// Puts the first character in the lowest byte, so PutU32 writes the code back in reading order.
// The code must have at least four characters.
uint32_t FourCc(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Every byte of the data differs from its neighbours, so a record pointing at the wrong place shows.
Bytes Pattern(size_t size, int seed = 0)
{
    Bytes data(size, 0);
    // The step 7 has no common factor with 256, so the values repeat only after 256 bytes. With
    // seed 0 the data starts 0, 7, 14, 21, 28, 35, which the widening test relies on.
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed) & 0xFF);
    return data;
}

// The header fields a test may vary. They are written as given, with no check that they agree, so
// a spec can also describe an impossible file.
struct SDdsSpec
{
    uint32_t width, height, mips;
    uint32_t flags;
    // Null for uncompressed pixels, which are then described by bitCount and masks.
    const char* fourCc;
    uint32_t bitCount;
    uint32_t masks[4];
    bool cube;
    int dx10Format; // -1 without the extension header
};

// dataSize is independent of the spec, so a caller can supply exactly the bytes the levels need,
// or too few or too many for what the header claims.
Bytes MakeDds(const SDdsSpec& spec, size_t dataSize)
{
    // 4 bytes of magic and a 124-byte header make 128; the extension header adds 20 more.
    Bytes file(spec.dx10Format >= 0 ? 148 : 128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    PutU32(file, 4, 124);
    PutU32(file, 12, spec.height);
    PutU32(file, 16, spec.width);
    PutU32(file, 28, spec.mips);
    PutU32(file, 76, 32);
    // The bit that announces a four-character code is added here, so compressed specs can leave
    // flags at 0.
    PutU32(file, 80, spec.fourCc ? spec.flags | 4 : spec.flags);
    PutU32(file, 84, spec.fourCc ? FourCc(spec.fourCc) : 0);
    PutU32(file, 88, spec.bitCount);
    // The masks go in the order red, green, blue, alpha.
    for (int i = 0; i < 4; ++i)
        PutU32(file, 92 + 4 * i, spec.masks[i]);
    // 0x200 marks a cube map and 0xFC00 is six bits, one for each face.
    PutU32(file, 112, spec.cube ? 0x200 | 0xFC00 : 0);
    // Only the format word of the extension is filled in; its other 16 bytes stay zero.
    if (spec.dx10Format >= 0)
        PutU32(file, 128, uint32_t(spec.dx10Format));
    return file + Pattern(dataSize);
}

// Each level is a 32-bit byte count followed by its data. For 8 x 8 with 3 levels that is 64 + (4
// + 64) + (4 + 16) + (4 + 16) = 172 bytes.
Bytes MakeKtx(uint32_t width, uint32_t height, uint32_t levels, uint32_t internalFormat)
{
    Bytes file(64, 0);
    const unsigned char id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(file.data(), id, 12);
    // Thirteen words after the 12-byte identifier fill the 64-byte header exactly. The first is
    // the byte-order mark, which PutU32 stores as 1, 2, 3, 4.
    const uint32_t words[13] = {0x04030201, 0, 1, 0, internalFormat, 0x1908, width,
                                height,     0, 0, 1, levels,         0};
    for (int i = 0; i < 13; ++i)
        PutU32(file, 12 + 4 * i, words[i]);
    for (uint32_t level = 0, w = width, h = height; level < levels;
         ++level, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
    {
        // 16 bytes for each started 4 x 4 block, so the 2 x 2 level still takes a whole block.
        const uint32_t size = ((w + 3) / 4) * ((h + 3) / 4) * 16;
        Bytes sizeWord(4, 0);
        PutU32(sizeWord, 0, size);
        // The level number seeds the pattern, so the levels start with different bytes.
        file += sizeWord + Pattern(size, int(level));
    }
    return file;
}

// The member order is the byte order of decoded pixels: the TGA test casts the decoded data
// straight to this type, so it must stay four bytes in this order.
struct SPixel
{
    uint8_t b, g, r, a;
    bool operator==(const SPixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

// A 3 x 2 image with a repeated pair, so the run-length encoder makes both kinds of packet.
const SPixel kImage[2][3] = {{{10, 20, 30, 40}, {10, 20, 30, 40}, {200, 100, 50, 255}},
                             {{0, 8, 248, 0}, {80, 160, 240, 128}, {80, 160, 240, 128}}};

Bytes EncodeTgaPixel(const SPixel& p, int depth)
{
    if (depth == 16)
    {
        // Five bits a channel and one bit of alpha. {10, 20, 30, 40} gives 1 | 2 << 5 | 3 << 10 |
        // 0x8000 = 0x8C41, stored as 41 8C.
        const uint16_t v = uint16_t((p.b >> 3) | (p.g >> 3) << 5 | (p.r >> 3) << 10 | (p.a ? 0x8000 : 0));
        return Bytes{char(v & 0xFF), char(v >> 8)};
    }
    Bytes out{char(p.b), char(p.g), char(p.r)};
    if (depth == 32)
        out += char(p.a);
    return out;
}

// Writes kImage in the file order that the descriptor's orientation bits announce.
Bytes MakeTga(int depth, int orientation, bool rle, const Bytes& id = "ID")
{
    // Sizes are 16-bit fields, but 3 and 2 fit the low bytes, so the high ones stay zero.
    Bytes file(18, 0);
    // The id's length goes in the header because the pixels start right after the id: at byte 20
    // with the default one, at byte 18 with an empty one.
    file[0] = char(id.size());
    file[2] = char(rle ? 10 : 2);
    file[12] = 3;
    file[14] = 2;
    file[16] = char(depth);
    // The two orientation bits land in bits 4 and 5 of the descriptor.
    file[17] = char(orientation << 4);
    file += id;
    std::vector<Bytes> pixels;
    for (int fr = 0; fr < 2; ++fr)
        for (int fc = 0; fc < 3; ++fc)
        {
            // Bit 2 means the top row comes first, bit 1 that rows run from right to left. With
            // orientation 0 the first pixel in the file is therefore kImage[1][0].
            const int y = (orientation & 2) ? fr : 1 - fr;
            const int x = (orientation & 1) ? 2 - fc : fc;
            pixels.push_back(EncodeTgaPixel(kImage[y][x], depth));
        }
    if (!rle)
    {
        for (const Bytes& p : pixels)
            file += p;
        return file;
    }
    // Orientation 2 gives the pixels A A B C D D, packed as a run of 2, two single raw pixels and
    // another run of 2. The image has six pixels, so a run stays far below the 128 that one packet
    // can hold.
    for (size_t i = 0; i < pixels.size();)
    {
        size_t run = 1;
        while (i + run < pixels.size() && pixels[i + run] == pixels[i])
            ++run;
        // The top bit marks a run, and the low seven bits hold the count less one, so a run of 2
        // starts with 0x81.
        if (run > 1)
            file += char(0x80 | (run - 1)) + pixels[i];
        else
            file += char(0) + pixels[i];
        i += run;
    }
    return file;
}

// The pixel the decoder should give back after the loss EncodeTgaPixel causes. At 16 bits the low
// three bits are cleared, not filled in, so 30 becomes 24. Alpha is 255 below 32 bits, even for
// the pixel whose source alpha is 0.
SPixel Expected(const SPixel& p, int depth)
{
    if (depth == 32)
        return p;
    if (depth == 24)
        return {p.b, p.g, p.r, 255};
    return {uint8_t(p.b & 0xF8), uint8_t(p.g & 0xF8), uint8_t(p.r & 0xF8), 255};
}

// The image may keep pointers into file, so pass a string that lives as long as the image is read,
// not a temporary, unless the call is expected to fail.
bool Decode(SGfxImageData& image, const char* path, const Bytes& file, uint32_t skip = 0)
{
    return DecodeImage(image, path, file.data(), file.size(), skip);
}

// Every record lies inside the file buffer or the image's own pixels.
bool RecordsInside(const SGfxImageData& image, const char* file, size_t size)
{
    // An image without records passes, so callers check the record count or the pixels separately.
    for (const SGfxPixelBufferData& record : image.subresources)
    {
        const char* data = static_cast<const char*>(record.data);
        const char* own = reinterpret_cast<const char*>(image.pixels.GetData());
        const bool inFile = data >= file && data + record.byteSize <= file + size;
        // An image that decodes in place may own no pixels, so a null start is ruled out before
        // the range is compared.
        const bool inPixels = own && data >= own && data + record.byteSize <= own + image.pixels.GetSize();
        if (!inFile && !inPixels)
            return false;
    }
    return true;
}

// This compares addresses, so file must be the very string that was decoded, not an equal copy.
void ExpectRecordsInside(const SGfxImageData& image, const Bytes& file)
{
    EXPECT_TRUE(RecordsInside(image, file.data(), file.size()));
}

// 16 x 16: the top half blue, the bottom half red, so even JPEG's colour blocks keep the halves.
constexpr unsigned kLibrarySide = 16;

Bytes SaveWithImageLibrary(FREE_IMAGE_FORMAT type, int flags)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kLibrarySide, kLibrarySide, 24);
    for (unsigned y = 0; y < kLibrarySide; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        // FreeImage keeps the bottom row first.
        const bool top = y >= kLibrarySide / 2;
        for (unsigned x = 0; x < kLibrarySide; ++x)
        {
            // FreeImage's channel order depends on the platform, so its index constants are used
            // instead of fixed offsets.
            line[x * 3 + FI_RGBA_BLUE] = top ? 250 : 0;
            line[x * 3 + FI_RGBA_GREEN] = 0;
            line[x * 3 + FI_RGBA_RED] = top ? 0 : 250;
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(type, bitmap, memory, flags);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The acquired pointer belongs to the memory stream, so the bytes are copied before the stream
    // is closed.
    Bytes bytes(reinterpret_cast<char*>(data), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

// The two differ only in the bit that says the alpha mask counts. The 1555 and 555 cases below
// turn on it.
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kRgba = 0x41;
} // namespace

// Each row pairs a header with the layout it must decode to. The file gets exactly faceBytes for
// each face, so a reader that wants one byte more fails.
TEST(TextureDecoding, DdsFilesGiveTheirFormatLevelsAndFaces)
{
    struct SCase
    {
        const char* name;
        SDdsSpec spec;
        uint32_t skip;
        EGfxFormat format;
        // The size of the first kept level, rounded up to whole blocks for compressed formats: 5 x
        // 5 DXT5 is reported as 8 x 8.
        uint32_t width, height;
        std::vector<uint32_t> levelBytes; // per kept level of one face
        int faces;
        // This can differ from the sum of levelBytes. Skipping one level of 8 x 8 keeps 84 of 340
        // bytes, and widening turns 21 bytes into 24 + 4.
        uint32_t faceBytes; // in the file, skipped levels included
    };
    // A mip count of 0 means one level. The one-row texture claims nine levels but must give only
    // its first. A skip of 10 in a chain of four stops at the last level, 1 x 1. Compressed levels
    // count whole blocks: 7 x 3 DXT1 is two blocks of 8 bytes, then one block for each smaller
    // level.
    const SCase cases[] = {
        {"cube with mips",
         {8, 8, 3, kRgba, nullptr, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, true, -1},
         0,
         GFX_FORMAT_B8G8R8A8_UNORM,
         8,
         8,
         {256, 64, 16},
         6,
         336},
        {"mip count 0",
         {8, 4, 0, kRgba, nullptr, 32, {}, false, -1},
         0,
         GFX_FORMAT_B8G8R8A8_UNORM,
         8,
         4,
         {128},
         1,
         128},
        {"one row",
         {256, 1, 9, kRgba, nullptr, 32, {}, false, -1},
         0,
         GFX_FORMAT_B8G8R8A8_UNORM,
         256,
         1,
         {1024},
         1,
         1024},
        {"skip past the chain",
         {8, 8, 4, kRgba, nullptr, 32, {}, false, -1},
         10,
         GFX_FORMAT_B8G8R8A8_UNORM,
         1,
         1,
         {4},
         1,
         340},
        {"skip one",
         {8, 8, 4, kRgba, nullptr, 32, {}, false, -1},
         1,
         GFX_FORMAT_B8G8R8A8_UNORM,
         4,
         4,
         {64, 16, 4},
         1,
         340},
        {"odd DXT5", {5, 5, 2, 0, "DXT5", 0, {}, false, -1}, 0, GFX_FORMAT_DXT5, 8, 8, {64, 16}, 1, 80},
        {"odd DXT1", {7, 3, 3, 0, "DXT1", 0, {}, false, -1}, 0, GFX_FORMAT_DXT1, 8, 4, {16, 8, 8}, 1, 32},
        {"DXT3", {4, 4, 1, 0, "DXT3", 0, {}, false, -1}, 0, GFX_FORMAT_DXT3, 4, 4, {16}, 1, 16},
        {"BC6H unsigned", {4, 8, 1, 0, "DX10", 0, {}, false, 95}, 0, GFX_FORMAT_BC6H_UF16, 4, 8, {32}, 1, 32},
        {"BC6H signed", {4, 4, 1, 0, "DX10", 0, {}, false, 96}, 0, GFX_FORMAT_BC6H_SF16, 4, 4, {16}, 1, 16},
        {"half floats",
         {3, 2, 1, 0, "DX10", 0, {}, false, 10},
         0,
         GFX_FORMAT_R16G16B16A16_FLOAT,
         3,
         2,
         {48},
         1,
         48},
        {"565",
         {3, 3, 1, kRgb, nullptr, 16, {0xF800, 0x07E0, 0x001F, 0}, false, -1},
         0,
         GFX_FORMAT_B5G6R5_UNORM,
         3,
         3,
         {18},
         1,
         18},
        {"1555",
         {3, 3, 1, kRgba, nullptr, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, false, -1},
         0,
         GFX_FORMAT_B5G5R5A1_UNORM,
         3,
         3,
         {18},
         1,
         18},
        {"555 widened",
         {3, 3, 1, kRgb, nullptr, 16, {0x7C00, 0x03E0, 0x001F, 0}, false, -1},
         0,
         GFX_FORMAT_B5G5R5A1_UNORM,
         3,
         3,
         {18},
         1,
         18},
        {"luminance",
         {5, 3, 1, 0x20000, nullptr, 8, {0xFF, 0, 0, 0}, false, -1},
         0,
         GFX_FORMAT_R8_UNORM,
         5,
         3,
         {15},
         1,
         15},
        {"24 bits widened",
         {3, 2, 2, kRgb, nullptr, 24, {0xFF0000, 0xFF00, 0xFF, 0}, false, -1},
         0,
         GFX_FORMAT_B8G8R8X8_UNORM,
         3,
         2,
         {24, 4},
         1,
         21},
    };
    for (const SCase& c : cases)
    {
        const Bytes file = MakeDds(c.spec, size_t(c.faceBytes) * c.faces);
        SGfxImageData image;
        ASSERT_TRUE(Decode(image, "texture.dds", file, c.skip)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        EXPECT_EQ(image.textureType, c.faces == 6 ? GFX_TEXTURE_CUBE : GFX_TEXTURE_2D) << c.name;
        EXPECT_EQ(image.mipCount, c.levelBytes.size()) << c.name;
        // An assertion, because the loop below takes levels and faces from this count.
        ASSERT_EQ(image.subresources.GetSize(), int(c.levelBytes.size()) * c.faces) << c.name;
        for (int i = 0; i < image.subresources.GetSize(); ++i)
        {
            const SGfxPixelBufferData& record = image.subresources[i];
            // Records go face by face with all levels of a face together: in the cube with 3
            // levels, record 4 is level 1 of face 1. Level numbers restart at 0 after a skip.
            const int level = i % int(c.levelBytes.size());
            EXPECT_EQ(record.mipLevel, uint32_t(level)) << c.name << " " << i;
            EXPECT_EQ(record.face, uint32_t(c.faces == 6 ? i / int(c.levelBytes.size()) : 0)) << c.name;
            EXPECT_EQ(record.depth, 1u);
            EXPECT_EQ(record.byteSize, c.levelBytes[level]) << c.name << " " << i;
        }
        ExpectRecordsInside(image, file);
    }
}

TEST(TextureDecoding, DdsPixelsAreWidenedWhereNoDeviceFormatHoldsThem)
{
    const Bytes bgr = MakeDds({2, 1, 1, kRgb, nullptr, 24, {0xFF0000, 0xFF00, 0xFF, 0}, false, -1}, 6);
    SGfxImageData image;
    ASSERT_TRUE(Decode(image, "a.dds", bgr));
    const unsigned char* pixels = static_cast<const unsigned char*>(image.subresources[0].data);
    // The six file bytes 0, 7, 14, 21, 28, 35 with an opaque fourth byte put in after each three.
    const unsigned char expected[8] = {0, 7, 14, 255, 21, 28, 35, 255};
    EXPECT_EQ(std::memcmp(pixels, expected, 8), 0);

    const Bytes x555 = MakeDds({2, 1, 1, kRgb, nullptr, 16, {0x7C00, 0x03E0, 0x001F, 0}, false, -1}, 4);
    // The image is reused, so this decode must replace the earlier records for index 0 to be the
    // new one.
    ASSERT_TRUE(Decode(image, "b.dds", x555));
    pixels = static_cast<const unsigned char*>(image.subresources[0].data);
    // Each pixel is two bytes, low byte first, so the alpha bit to be set is the top bit of bytes
    // 1 and 3.
    const unsigned char expected16[4] = {0, 7 | 0x80, 14, 21 | 0x80};
    EXPECT_EQ(std::memcmp(pixels, expected16, 4), 0);
    ExpectRecordsInside(image, x555);
}

TEST(TextureDecoding, BrokenDdsFilesAreRefusedWithoutReadingPastThem)
{
    CLogCapture log;
    // Each file has exactly the data its header calls for, so losing even the last byte must be
    // noticed.
    const Bytes valid[] = {
        MakeDds({8, 8, 3, kRgba, nullptr, 32, {}, true, -1}, (256 + 64 + 16) * 6),
        MakeDds({5, 5, 2, 0, "DXT1", 0, {}, false, -1}, 32 + 8),
        MakeDds({4, 4, 1, 0, "DX10", 0, {}, false, 10}, 128),
    };
    for (const Bytes& file : valid)
    {
        SGfxImageData image;
        // The image enters the first cut with the records of this whole decode, so the check for
        // no records also proves that a failure clears old ones.
        ASSERT_TRUE(Decode(image, "whole.dds", file));
        for (size_t length = 0; length < file.size(); ++length)
        {
            // A copy of exactly that length, so AddressSanitizer sees any read past it.
            std::vector<char> cut(file.begin(), file.begin() + length);
            EXPECT_FALSE(DecodeImage(image, "cut.dds", cut.data(), cut.size(), 0)) << length;
            EXPECT_TRUE(image.subresources.IsEmpty());
        }
    }
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "ends inside level"));

    struct SBad
    {
        const char* name;
        SDdsSpec spec;
        // Null where any refusal will do.
        const char* message;
    };
    // The huge sizes are picked to wrap in 32 bits: 0xFFFFFFFF squared times 4 comes to just 4
    // bytes, and 0xFFFFFFFD + 3 comes to 0 blocks. Either would seem to fit the file.
    const SBad bad[] = {
        {"DXT2", {4, 4, 1, 0, "DXT2", 0, {}, false, -1}, nullptr},
        {"DXT4", {4, 4, 1, 0, "DXT4", 0, {}, false, -1}, nullptr},
        {"64-bit plain", {4, 4, 1, kRgb, nullptr, 64, {}, false, -1}, "no texture format matches"},
        {"odd 16-bit masks",
         {4, 4, 1, kRgb, nullptr, 16, {0xF00, 0xF0, 0xF, 0xF000}, false, -1},
         "no texture format matches"},
        {"no width", {0, 4, 1, kRgba, nullptr, 32, {}, false, -1}, "has no pixels"},
        {"huge sides", {0xFFFFFFFFu, 0xFFFFFFFFu, 1, kRgba, nullptr, 32, {}, false, -1}, "ends inside level"},
        {"huge blocks", {0xFFFFFFFDu, 0xFFFFFFFFu, 30, 0, "DXT5", 0, {}, false, -1}, "ends inside level"},
    };
    for (const SBad& c : bad)
    {
        // 4096 bytes are plenty for a 4 x 4 image, so those rows cannot fail merely for want of
        // data.
        const Bytes file = MakeDds(c.spec, 4096);
        SGfxImageData image;
        EXPECT_FALSE(Decode(image, "bad.dds", file)) << c.name;
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.name;
        }
    }

    // Random header damage: whatever the reader decides, every record stays inside the file.
    uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round)
    {
        // The file cycles by 3 and the skip count by 4, so the pairs repeat every 12 rounds.
        Bytes file = valid[round % 3];
        for (int hits = 0; hits < 3; ++hits)
        {
            state = state * 1664525u + 1013904223u;
            // Offsets run from 4 to 147: the magic stays whole, so the header is still read, and
            // the extension header is within reach. The higher bits of the state are used because
            // the low ones of such a generator vary poorly.
            const size_t at = 4 + (state >> 8) % 144;
            state = state * 1664525u + 1013904223u;
            if (at < file.size())
                file[at] = char(state >> 24);
        }
        std::vector<char> copy(file.begin(), file.end());
        SGfxImageData image;
        // Either answer is allowed here; only an accepted file has records to check.
        if (DecodeImage(image, "noise.dds", copy.data(), copy.size(), round % 4))
        {
            ASSERT_TRUE(RecordsInside(image, copy.data(), copy.size())) << round;
        }
    }
}

TEST(TextureDecoding, TgaFilesInEveryDepthOrientationAndEncodingComeOutTopRowFirst)
{
    // All 24 combinations must give the same picture, apart from the colour and alpha that the
    // depth loses.
    for (int depth : {16, 24, 32})
        for (int orientation = 0; orientation < 4; ++orientation)
            for (bool rle : {false, true})
            {
                const Bytes file = MakeTga(depth, orientation, rle);
                SGfxImageData image;
                ASSERT_TRUE(Decode(image, "picture.TGA", file)) << depth << " " << orientation << " " << rle;
                // The alpha bit of 16-bit files is not kept, so they share the format without
                // alpha with 24-bit ones.
                EXPECT_EQ(image.format, depth == 32 ? GFX_FORMAT_B8G8R8A8_UNORM : GFX_FORMAT_B8G8R8X8_UNORM);
                EXPECT_EQ(image.width, 3u);
                EXPECT_EQ(image.height, 2u);
                EXPECT_EQ(image.mipCount, 1u);
                ASSERT_EQ(image.subresources.GetSize(), 1);
                // Six pixels at four bytes, whatever the depth in the file.
                ASSERT_EQ(image.subresources[0].byteSize, 24u);
                const SPixel* pixels = static_cast<const SPixel*>(image.subresources[0].data);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        EXPECT_TRUE(pixels[y * 3 + x] == Expected(kImage[y][x], depth))
                            << depth << " " << orientation << " " << rle << " at " << x << "," << y;
                ExpectRecordsInside(image, file);
            }
}

TEST(TextureDecoding, BrokenTgaFilesAreRefusedWithTheirReason)
{
    struct SCase
    {
        const char* name;
        Bytes file;
        const char* reason;
        bool damaged;
    };
    // Each of these starts from a sound file and changes one header field, so only one reason can
    // apply.
    Bytes colorMap = MakeTga(24, 2, false);
    colorMap[1] = 1;
    Bytes palette = MakeTga(24, 2, false);
    palette[2] = 1;
    Bytes depth8 = MakeTga(24, 2, false);
    depth8[16] = 8;
    Bytes noPixels = MakeTga(24, 2, false);
    noPixels[12] = 0;
    // With an empty id the first packet's head is byte 18, which the next line overwrites.
    Bytes longRun = MakeTga(24, 2, true, "");
    longRun[18] = char(0x80 | 9); // ten copies into a six-pixel image
    Bytes huge = MakeTga(32, 2, true, "");
    huge[12] = huge[13] = huge[14] = huge[15] = char(0xFF);
    // The 24-bit file is 18 + 2 + 18 = 38 bytes. Cut to 19 it lacks half its id; cut to 37 it
    // lacks one byte of its last pixel.
    const SCase cases[] = {
        {"short header", Bytes(17, 0), "Failed to read TGA header for image.", false},
        {"colour map", colorMap, "Color Maps are not currently supported in TGA images.", false},
        {"palette type", palette, "TGA Loader currently only supports true-color images.", false},
        {"8 bits", depth8, "TGA Loader currently only supports 16, 24 or 32 bpp images.", false},
        {"no pixels", noPixels, "TGA image has no pixels.", true},
        {"id past the end", MakeTga(24, 2, false).substr(0, 19),
         "TGA image id runs past the end of the file.", true},
        {"short raw data", MakeTga(24, 2, false).substr(0, 37), "TGA pixel data is shorter than the image.",
         true},
        {"run past the image", longRun, "TGA run-length packet runs past the end of the image.", true},
        {"small file, huge image", huge, "TGA pixel data is shorter than the image.", true},
    };
    for (const SCase& c : cases)
    {
        // A fresh capture for each case, so a message from an earlier one cannot satisfy the
        // check.
        CLogCapture log;
        SGfxImageData image;
        // Kinds of file the engine does not read go on to the image library; damaged ones stop.
        const bool result = Decode(image, "broken.tga", c.file);
        if (c.damaged)
        {
            EXPECT_FALSE(result) << c.name;
        }
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                                 (CString("Failed to load image 'broken.tga': ") + c.reason).c_str()))
            << c.name;
    }

    // Every cut of a sound file is refused, with no read past the cut.
    for (const Bytes& file : {MakeTga(16, 0, true), MakeTga(32, 3, true), MakeTga(24, 1, false)})
        for (size_t length = 0; length < file.size(); ++length)
        {
            std::vector<char> cut(file.begin(), file.begin() + length);
            SGfxImageData image;
            EXPECT_FALSE(DecodeImage(image, "cut.tga", cut.data(), cut.size(), 0)) << length;
        }
}

TEST(TextureDecoding, ImagesPastTheArrayLimitAreRefusedWithOneError)
{
    // 65535 x 10923 pixels of 16 bits, run-length packed: small enough a file to pass the data check,
    // but 3 bytes a decoded pixel come to just past 2 GiB, where an int size wraps.
    const uint64_t width = 65535, height = 10923;
    Bytes file(18, 0);
    file[2] = 10;
    file[12] = file[13] = char(0xFF);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 16;
    // Rounded up to 5,592,491 packets of three bytes, so about 16 MiB of file stand for over 2 GiB
    // of pixels.
    const uint64_t packets = (width * height + 127) / 128;
    file.reserve(file.size() + packets * 3);
    // 0xFF is a run of 128 pixels, followed by one 16-bit pixel.
    for (uint64_t i = 0; i < packets; ++i)
        file += Bytes{char(0xFF), char(0x1F), char(0x7C)};
    CLogCapture log;
    SGfxImageData image;
    EXPECT_FALSE(DecodeImage(image, "crafted.tga", file.data(), file.size(), 0));
    // The total and the count of the exact message are both 1, so no second error follows from a
    // fallback or a caller.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 1);
    EXPECT_EQ(
        log.Count(LOG_CHANNEL_ERROR, "Failed to load image 'crafted.tga': TGA image is too large to decode."),
        1);
    EXPECT_TRUE(image.pixels.IsEmpty());

    // Widening three bytes to four can pass the limit too; refused before any pixel is read.
    SGfxImageData wide;
    wide.format = GFX_FORMAT_B8G8R8_UNORM;
    SGfxPixelBufferData record;
    // 0x60000000 bytes are 0x20000000 pixels, and at four bytes each they need 0x80000000, one
    // more than an int can hold.
    record.byteSize = 0x60000000;
    wide.subresources.Add(record);
    EXPECT_FALSE(ConvertB8G8R8ToX8(wide));
    EXPECT_EQ(wide.subresources.GetSize(), 0);
}

TEST(TextureDecoding, KtxFilesAreCheckedAndThenRefused)
{
    CLogCapture log;
    const Bytes sound = MakeKtx(8, 8, 3, 0x9278);
    SGfxImageData image;
    // Even a well-formed file is refused, but with its own message, and the image must be left
    // without records or format.
    EXPECT_FALSE(Decode(image, "etc.ktx", sound));
    EXPECT_TRUE(image.subresources.IsEmpty());
    EXPECT_EQ(image.format, GFX_FORMAT_UNKNOWN);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "holds ETC2 blocks"), 1);

    // Files the KTX reader does not accept at all never reach the format message.
    Bytes longer = MakeKtx(8, 8, 3, 0x9279) + "x";
    Bytes otherFormat = MakeKtx(8, 8, 1, 0x8058);
    Bytes cut = sound.substr(0, sound.size() - 1);
    for (const Bytes& file : {longer, otherFormat, cut})
        EXPECT_FALSE(Decode(image, "etc.ktx", file));
    // Still the one message from the sound file, since the log spans the whole test.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "holds ETC2 blocks"), 1);
}

TEST(TextureDecoding, ImageLibraryFilesKeepTheirColoursTopRowFirst)
{
    struct SCase
    {
        const char* name;
        FREE_IMAGE_FORMAT type;
        int flags;
        EGfxFormat format;
        // JPEG is lossy, so its colours may drift a little; the other two must match exactly.
        int tolerance;
    };
    // The source bitmap has no alpha in any row, yet PNG is expected in the format with alpha.
    const SCase cases[] = {
        {"PNG", FIF_PNG, 0, GFX_FORMAT_B8G8R8A8_UNORM, 0},
        {"JPEG", FIF_JPEG, JPEG_QUALITYSUPERB, GFX_FORMAT_B8G8R8X8_UNORM, 12},
        {"BMP", FIF_BMP, 0, GFX_FORMAT_B8G8R8X8_UNORM, 0},
    };
    for (const SCase& c : cases)
    {
        const Bytes file = SaveWithImageLibrary(c.type, c.flags);
        ASSERT_FALSE(file.empty()) << c.name;
        SGfxImageData image;
        // The name ends in .png for all three types, so the kind must be found from the content.
        ASSERT_TRUE(Decode(image, "picture.png", file)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.width, kLibrarySide);
        EXPECT_EQ(image.height, kLibrarySide);
        ASSERT_EQ(image.subresources.GetSize(), 1);
        ASSERT_EQ(image.subresources[0].byteSize, kLibrarySide * kLibrarySide * 4) << c.name;
        const unsigned char* pixels = static_cast<const unsigned char*>(image.subresources[0].data);
        // Two rows from each half, clear of the border between rows 7 and 8.
        for (unsigned y : {0u, 3u, 12u, 15u})
            for (unsigned x : {0u, 7u, 15u})
            {
                const unsigned char* p = pixels + (y * kLibrarySide + x) * 4;
                const bool top = y < kLibrarySide / 2;
                EXPECT_NEAR(p[0], top ? 250 : 0, c.tolerance) << c.name << " " << x << "," << y;
                EXPECT_NEAR(p[1], 0, c.tolerance) << c.name << " " << x << "," << y;
                EXPECT_NEAR(p[2], top ? 0 : 250, c.tolerance) << c.name << " " << x << "," << y;
                // The fourth byte must be opaque even in the format that ignores it.
                EXPECT_EQ(p[3], 255) << c.name << " " << x << "," << y;
            }
        ExpectRecordsInside(image, file);
    }

    SGfxImageData image;
    EXPECT_FALSE(Decode(image, "noise.png", Bytes("not an image at all")));
    EXPECT_FALSE(Decode(image, "empty.png", Bytes()));
}

class TextureFileTest : public VfsTest
{
};

TEST_F(TextureFileTest, LoadsFromTheFileSystemAndNamesAMissingFile)
{
    CLogCapture log;
    user.Write("gfx/icon.tga", MakeTga(24, 2, true));
    SGfxImageData image;
    // LoadTextureFile fills this with the file, and the image's records may point into it, so it
    // must stay alive and unchanged while they are used.
    CVlmArray<char> buffer;
    ASSERT_TRUE(LoadTextureFile(image, "gfx/icon.tga", buffer, 0));
    EXPECT_EQ(image.format, GFX_FORMAT_B8G8R8X8_UNORM);
    // The buffer keeps the whole file, header and id included: 18 + 2 + four packets of 4 bytes =
    // 36.
    EXPECT_EQ(buffer.GetSize(), int(MakeTga(24, 2, true).size()));

    // An empty path is reported like a missing file, with nothing between the quotes.
    for (const char* path : {"gfx/none.dds", ""})
    {
        EXPECT_FALSE(LoadTextureFile(image, path, buffer, 0));
        EXPECT_TRUE(
            log.Contains(LOG_CHANNEL_ERROR, (CString("Could not find texture '") + path + "'").c_str()));
    }
    // A null path must return false; no message is checked for it.
    EXPECT_FALSE(LoadTextureFile(image, nullptr, buffer, 0));
}
