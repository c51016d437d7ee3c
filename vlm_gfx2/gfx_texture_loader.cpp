/*
 * Turns the bytes of an image file into an SGfxImageData: size, format, mip count and one record
 * per face and level that points at its pixels. LoadTextureFile reads the file and hands it to
 * DecodeImage, which picks a decoder by leading signature or path ending and leaves the rest to
 * the image library. DDS records point straight into the caller's file bytes, while TGA and
 * library images own their pixels in image.pixels, so the file bytes must outlive the records.
 * Decoders empty the image on entry and again when they fail midway. Last, DecodeImage rebuilds
 * two pixel layouts into ones with a filled fourth channel.
 */
#include "vlm_gfx2/gfx_texture_loader.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/image_library.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t kKtxHeaderSize = 64;
constexpr unsigned char kKtxIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                              0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kKtxEndianness = 0x04030201;
constexpr uint32_t kKtxEtc2Rgba8 = 0x9278;
constexpr uint32_t kKtxEtc2Srgb8Alpha8 = 0x9279;

constexpr size_t kDdsDataOffset = 128;
// The extended header adds 20 bytes after the ordinary one, so pixels start at 128 + 20 = 148 in
// such files.
constexpr size_t kDdsDx10DataOffset = 148;
constexpr uint32_t kDdsFourCcFlag = 0x4;
constexpr uint32_t kDdsAlphaPixelsFlag = 0x1;
constexpr uint32_t kDdsRgbFlag = 0x40;
constexpr uint32_t kDdsYuvFlag = 0x200;
constexpr uint32_t kDdsLuminanceFlag = 0x20000;
constexpr uint32_t kDdsCubeMapCaps = 0x200;
constexpr uint32_t kDxgiR16G16B16A16Float = 10;
constexpr uint32_t kDxgiBc6hUf16 = 95;
constexpr uint32_t kDxgiBc6hSf16 = 96;
constexpr int kCubeFaces = 6;

constexpr size_t kTgaHeaderSize = 18;
// A run-length packet holds at most this many pixels.
constexpr uint64_t kTgaMaxRun = 128;
// A decoded pixel block lives in one array, which counts its bytes in an int.
constexpr uint64_t kMaxImageBytes = INT32_MAX;

// Assembles the value byte by byte, lowest byte first, so neither the host's byte order nor the
// alignment of the offset matters. There is no bounds check: callers compare the file size with
// the header size before they read.
uint32_t ReadU32(const unsigned char* bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

uint16_t ReadU16(const unsigned char* bytes, size_t offset)
{
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// The first character lands in the lowest byte, the same order ReadU32 uses, so a code read from a
// file compares equal to its spelled-out text. Going through uint8_t keeps a negative char from
// spreading its sign into the upper bytes.
uint32_t FourCc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Assigning a fresh object drops the records together with the pixel block, so no record is left
// pointing at pixels of an abandoned decode.
void ResetImage(SGfxImageData& image)
{
    image = SGfxImageData();
}

// The record only borrows data; whoever owns the bytes must keep them alive. The size is narrowed
// to 32 bits, so it has to fit before it gets here.
SGfxPixelBufferData MakeRecord(uint32_t mip, uint32_t face, uint32_t width, uint32_t height, uint64_t size,
                               const void* data)
{
    SGfxPixelBufferData record;
    record.mipLevel = mip;
    record.face = face;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.byteSize = static_cast<uint32_t>(size);
    record.data = data;
    return record;
}

// --- KTX ---------------------------------------------------------------------------------------

struct SKtxHeader
{
    uint32_t width;
    uint32_t height;
    uint32_t faces;
    uint32_t levels;
    // Kept for the error message in LoadKtx; by then ReadKtxHeader has limited it to the two ETC2
    // values.
    uint32_t internalFormat;
};

// Accepts just the narrow kind of KTX file that ReadKtxImages can walk: little-endian,
// two-dimensional, not an array, one or six faces, ETC2 with alpha. The header fields are filled
// as the checks go, so they are complete only when this returns true.
bool ReadKtxHeader(const unsigned char* bytes, size_t size, SKtxHeader& header)
{
    if (size < kKtxHeaderSize || std::memcmp(bytes, kKtxIdentifier, sizeof(kKtxIdentifier)) != 0)
        return false;
    // The header words follow the 12-byte identifier. The highest index used is 12, which covers
    // bytes 60 to 63, the last four of the 64 that the size check guarantees.
    auto word = [&](int index) { return ReadU32(bytes, 12 + 4 * index); };
    if (word(0) != kKtxEndianness || word(8) != 0 || word(9) != 0 || word(7) == 0)
        return false;
    header.faces = word(10);
    if (header.faces != 1 && header.faces != kCubeFaces)
        return false;
    header.internalFormat = word(4);
    // A compressed KTX file has type 0, type size 1 and format 0. Word 12 is the length of the key
    // and value data; requiring 0 means the first level starts right after the header, which is
    // where ReadKtxImages begins.
    if (word(1) != 0 || word(2) != 1 || word(3) != 0 ||
        (header.internalFormat != kKtxEtc2Rgba8 && header.internalFormat != kKtxEtc2Srgb8Alpha8) ||
        word(12) != 0)
        return false;
    header.width = word(6);
    header.height = word(7);
    header.levels = word(11);
    // 0 asks the reader to make the chain itself, which this one does not.
    return header.levels != 0;
}

// Walks the whole chain, level by level with all faces of a level together, and records only the
// levels from skip on. Skipped levels are still read because each one's position depends on the
// sizes stored before it.
bool ReadKtxImages(SGfxImageData& image, const unsigned char* bytes, size_t size, const SKtxHeader& header,
                   uint32_t skipLevels)
{
    // At least the smallest level survives: with 5 levels and skipLevels 9, skip is 4 and one
    // level is kept. The subtraction relies on ReadKtxHeader having refused a level count of 0.
    const uint32_t skip = std::min(header.levels - 1, skipLevels);
    image.mipCount = header.levels - skip;
    image.textureType = header.faces == kCubeFaces ? GFX_TEXTURE_CUBE : GFX_TEXTURE_2D;
    // 64 bits wide, so adding a 32-bit image size from the file cannot wrap and slip past the
    // bounds checks below.
    uint64_t offset = kKtxHeaderSize;
    uint32_t width = header.width;
    uint32_t height = header.height;
    for (uint32_t level = 0; level < header.levels; ++level)
    {
        if (offset + 4 > size)
            return false;
        const uint32_t imageSize = ReadU32(bytes, offset);
        offset += 4;
        for (uint32_t face = 0; face < header.faces; ++face)
        {
            if (offset + imageSize > size)
                return false;
            if (level >= skip)
                image.subresources.Add(MakeRecord(level - skip, face, std::max(width, 1u),
                                                  std::max(height, 1u), imageSize, bytes + offset));
            // Each image is padded to a multiple of four bytes: a size of 10 moves the offset by
            // 12.
            offset += (uint64_t(imageSize) + 3) & ~uint64_t(3);
        }
        // The first kept level gives the image its size. Halving can bring the shorter side of a
        // long texture to 0, hence the lower limit of 1 here and in the records.
        if (level == skip)
        {
            image.width = std::max(width, 1u);
            image.height = std::max(height, 1u);
        }
        width >>= 1;
        height >>= 1;
    }
    // The levels must use up the file exactly. Trailing bytes, or padding missing after the last
    // image, make it count as damaged.
    return offset == size;
}

// --- DDS ---------------------------------------------------------------------------------------

EGfxFormat GetDds16BitFormat(uint32_t flags, uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue,
                             uint32_t alpha)
{
    if (bitCount != 16)
        return GFX_FORMAT_UNKNOWN;
    if ((flags & kDdsRgbFlag) && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
        return GFX_FORMAT_B5G6R5_UNORM;
    // The alpha variant is tested before the X1 one, because the X1 test looks at the colour masks
    // alone and would also match a file with a real alpha bit.
    const bool masks555 = red == 0x7C00 && green == 0x03E0 && blue == 0x001F;
    if ((flags & (kDdsRgbFlag | kDdsAlphaPixelsFlag)) == (kDdsRgbFlag | kDdsAlphaPixelsFlag) && masks555 &&
        alpha == 0x8000)
        return GFX_FORMAT_B5G5R5A1_UNORM;
    if ((flags & kDdsRgbFlag) && masks555)
        return GFX_FORMAT_B5G5R5X1_UNORM;
    return GFX_FORMAT_UNKNOWN;
}

// --- TGA ---------------------------------------------------------------------------------------

struct STgaHeader
{
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

// Reads fields up to byte 17, so the caller must have checked for 18 bytes. Fields are picked out
// one at a time because the struct's own layout may contain padding that the file does not have.
STgaHeader ReadTgaHeader(const unsigned char* bytes)
{
    STgaHeader header;
    header.idLength = bytes[0];
    header.colorMapType = bytes[1];
    header.imageType = bytes[2];
    header.width = ReadU16(bytes, 12);
    header.height = ReadU16(bytes, 14);
    header.pixelDepth = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

// Writes one file pixel as bytesOut bytes; 16-bit pixels become blue, green, red.
void ReadTgaPixel(const unsigned char* in, int bytesIn, unsigned char* out)
{
    if (bytesIn != 2)
    {
        std::memcpy(out, in, bytesIn);
        return;
    }
    // Five bits a channel are shifted up to eight without filling the low bits, so full intensity
    // 31 becomes 248, not 255. The top bit is dropped, as the three-byte output has no alpha.
    const uint16_t v = ReadU16(in, 0);
    out[0] = uint8_t((v & 31) << 3);
    out[1] = uint8_t(((v >> 5) & 31) << 3);
    out[2] = uint8_t(((v >> 10) & 31) << 3);
}

// Converts the pixel once and then copies the converted bytes. The first pixel is written whatever
// the count, so count must be at least 1; a packet's count always is.
void WriteTgaRun(const unsigned char* pixel, int bytesIn, int bytesOut, unsigned char* out, uint64_t count)
{
    ReadTgaPixel(pixel, bytesIn, out);
    for (uint64_t i = 1; i < count; ++i)
        std::memcpy(out + i * bytesOut, out, bytesOut);
}

// Swaps pixels from both ends towards the middle of each row. With width 5, pixels 0 and 4 and
// then 1 and 3 trade places, and pixel 2 stays.
void MirrorRowsHorizontally(unsigned char* pixels, uint32_t width, uint32_t height, int bytesPerPixel)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        unsigned char* row = pixels + uint64_t(y) * width * bytesPerPixel;
        for (uint32_t x = 0; x < width / 2; ++x)
            std::swap_ranges(row + uint64_t(x) * bytesPerPixel, row + uint64_t(x + 1) * bytesPerPixel,
                             row + uint64_t(width - 1 - x) * bytesPerPixel);
    }
}

// Exchanges whole rows from the outside in, without a second buffer. With height 3, rows 0 and 2
// trade places and row 1 stays.
void FlipRowsVertically(unsigned char* pixels, uint32_t width, uint32_t height, int bytesPerPixel)
{
    const uint64_t pitch = uint64_t(width) * bytesPerPixel;
    for (uint32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels + y * pitch, pixels + (y + 1) * pitch, pixels + (height - 1 - y) * pitch);
}

bool EndsWithTga(const char* path)
{
    const size_t length = std::strlen(path);
    // A shorter path would make the pointer below start before the string.
    if (length < 4)
        return false;
    CString ending(path + length - 4);
    ending.ToLower();
    return ending == ".tga";
}

// Rebuilds the records' pixels into one new block, each pixel of inBytes widened to outBytes; false,
// with the image emptied, when the wider block passes the array limit.
template <typename TWiden>
bool WidenPixels(SGfxImageData& image, int inBytes, int outBytes, TWiden widen)
{
    // Counts whole pixels per record, so 300 bytes at 3 bytes in and 4 out add 100 * 4 = 400. The
    // sum is 64 bits wide and is compared with the limit before it is cast to the array's int
    // size.
    uint64_t total = 0;
    for (const SGfxPixelBufferData& record : image.subresources)
        total += uint64_t(record.byteSize) / inBytes * outBytes;
    if (total > kMaxImageBytes)
    {
        ResetImage(image);
        return false;
    }
    CVlmArray<unsigned char> pixels;
    pixels.Resize(static_cast<int>(total));
    uint64_t offset = 0;
    for (SGfxPixelBufferData& record : image.subresources)
    {
        const uint32_t count = record.byteSize / inBytes;
        const unsigned char* in = static_cast<const unsigned char*>(record.data);
        // The old pixels are still read here, from the file bytes or from image.pixels, so the new
        // block must stay separate until every record has been converted.
        unsigned char* out = pixels.GetData() + offset;
        for (uint32_t i = 0; i < count; ++i)
            widen(in + uint64_t(i) * inBytes, out + uint64_t(i) * outBytes);
        record.data = out;
        record.byteSize = count * outBytes;
        offset += record.byteSize;
    }
    // Swapped in only after the loop, since the records' old data may lie in the block being
    // replaced. The records already point into the new block, so this relies on the swap handing
    // over the storage itself.
    image.pixels.Swap(pixels);
    return true;
}
// Declared ahead because DecodeImage needs the damaged result, which LoadTga does not pass on.
bool ReadTga(SGfxImageData& image, const void* data, size_t size, CString& error, bool& damaged);
} // namespace

// fileData belongs to the caller and must stay unchanged while the image is in use, because DDS
// records can point into it. The path is passed on to DecodeImage for its ending and for messages.
bool LoadTextureFile(SGfxImageData& image, const char* path, CVlmArray<char>& fileData, uint32_t skipLevels)
{
    if (!path || !*path || !VfsFileExists(CString(path)))
    {
        VLM_LOG_ERROR("Could not find texture '%s'", path ? path : "");
        return false;
    }
    CVfsFile file(path, 0);
    if (!file.IsOpen() || !file.ReadAll(fileData))
    {
        VLM_LOG_ERROR("Could not read texture '%s'", path);
        return false;
    }
    return DecodeImage(image, path, fileData.GetData(), static_cast<size_t>(fileData.GetSize()), skipLevels);
}

// Tries decoders from the most certain sign to the least: signatures first, then the .tga ending,
// as TGA has no leading signature to test, and the image library last. A refused DDS or damaged
// TGA file ends the search, while a KTX file that is not loaded goes on to the later steps.
bool DecodeImage(SGfxImageData& image, const char* path, const void* data, size_t size, uint32_t skipLevels)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    bool loaded = false;
    if (size >= kKtxHeaderSize && std::memcmp(bytes, kKtxIdentifier, sizeof(kKtxIdentifier)) == 0)
        loaded = LoadKtx(image, data, size, skipLevels);
    if (!loaded && size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
    {
        // The image library's own DDS reader makes an image of whatever a cut or damaged file
        // holds; a DDS file that our reader refused stays refused.
        if (!LoadDds(image, data, size, skipLevels))
            return false;
        loaded = true;
    }
    if (!loaded && path && EndsWithTga(path))
    {
        CString error;
        bool damaged = false;
        loaded = ReadTga(image, data, size, error, damaged);
        if (!loaded)
            VLM_LOG_ERROR("%s", (CString("Failed to load image '") + path + "': " + error).c_str());
        // Another kind of file may still be an image the library reads; a cut or damaged TGA file
        // would only come back from it as an image of whatever bytes are there.
        if (damaged)
            return false;
    }
    if (!loaded && !DecodeImageWithImageLibrary(image, data, size, path))
        return false;

    // Done for all decoders in one place, so the callers see neither X1 nor 24-bit pixels. After a
    // conversion the records point into image.pixels, even for a DDS file.
    if (image.format == GFX_FORMAT_B5G5R5X1_UNORM)
    {
        ConvertB5G5R5X1ToA1(image);
        image.format = GFX_FORMAT_B5G5R5A1_UNORM;
    }
    else if (image.format == GFX_FORMAT_B8G8R8_UNORM || image.format == GFX_FORMAT_B8G8R8_UNORM_SRGB)
    {
        // Remembered up front because a failed conversion empties the image, and the message below
        // would then report 0x0.
        const uint32_t width = image.width;
        const uint32_t height = image.height;
        const EGfxFormat narrow = image.format;
        if (!ConvertB8G8R8ToX8(image))
        {
            VLM_LOG_ERROR("Failed to load image '%s': %ux%u pixels are too many to widen to 32 bits",
                          path ? path : "", width, height);
            return false;
        }
        image.format =
            narrow == GFX_FORMAT_B8G8R8_UNORM ? GFX_FORMAT_B8G8R8X8_UNORM : GFX_FORMAT_B8G8R8X8_UNORM_SRGB;
    }
    return true;
}

// Returns false on both paths. A file that parses is told apart from a malformed one only by the
// logged message, which uses the size that ReadKtxImages stored; that is why the image is emptied
// after logging.
bool LoadKtx(SGfxImageData& image, const void* data, size_t size, uint32_t skipLevels)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    ResetImage(image);
    SKtxHeader header;
    if (!ReadKtxHeader(bytes, size, header) || !ReadKtxImages(image, bytes, size, header, skipLevels))
    {
        ResetImage(image);
        return false;
    }
    // The file is sound, but ETC2 blocks have no pixel format that a texture can be made from; a
    // texture without a format would fail later and far from here.
    VLM_LOG_ERROR("KTX image of %ux%u holds ETC2 blocks (0x%X), which no texture format can hold",
                  image.width, image.height, header.internalFormat);
    ResetImage(image);
    return false;
}

// Reads the header at fixed offsets, settles on a format, then walks every face and level to check
// that its bytes exist. No pixels are copied: the records point into data.
bool LoadDds(SGfxImageData& image, const void* data, size_t size, uint32_t skipLevels)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    ResetImage(image);
    if (size < kDdsDataOffset)
    {
        VLM_LOG_ERROR("DDS file of %zu bytes is shorter than its header", size);
        return false;
    }
    // Height comes before width in a DDS header.
    const uint32_t height = ReadU32(bytes, 12);
    const uint32_t width = ReadU32(bytes, 16);
    const uint32_t headerMips = ReadU32(bytes, 28);
    const uint32_t flags = ReadU32(bytes, 80);
    const uint32_t fourCc = ReadU32(bytes, 84);
    const uint32_t bitCount = ReadU32(bytes, 88);
    const uint32_t caps2 = ReadU32(bytes, 112);

    size_t offset = kDdsDataOffset;
    uint32_t dxgiFormat = 0;
    const bool dx10 = (flags & kDdsFourCcFlag) && fourCc == FourCc("DX10");
    if (dx10)
    {
        if (size < kDdsDx10DataOffset)
        {
            VLM_LOG_ERROR("DDS file of %zu bytes is shorter than its extended header", size);
            return false;
        }
        dxgiFormat = ReadU32(bytes, kDdsDataOffset);
        offset = kDdsDx10DataOffset;
    }

    // Only an uncompressed file's bit count is trusted to be meaningful; a count outside the four
    // listed, such as 12, is treated as 8. Files without any of these flags keep 32.
    uint32_t bitsPerPixel = 32;
    if (flags & (kDdsRgbFlag | kDdsYuvFlag | kDdsLuminanceFlag))
        bitsPerPixel = (bitCount == 64 || bitCount == 32 || bitCount == 24 || bitCount == 16) ? bitCount : 8;

    EGfxFormat format = GFX_FORMAT_UNKNOWN;
    bool compressed = false;
    bool known = true;
    if (fourCc == FourCc("DXT1"))
        format = GFX_FORMAT_DXT1, compressed = true;
    else if (fourCc == FourCc("DXT3"))
        format = GFX_FORMAT_DXT3, compressed = true;
    else if (fourCc == FourCc("DXT5"))
        format = GFX_FORMAT_DXT5, compressed = true;
    else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT4"))
        return false;
    // Four half floats are 64 bits a pixel. A DX10 header carries the four-character-code flag, not
    // the RGB one, so its bit count is never read and the rule of other files would give 32: a real
    // file's levels would be read at half their size.
    else if (dx10 && dxgiFormat == kDxgiR16G16B16A16Float)
        format = GFX_FORMAT_R16G16B16A16_FLOAT, bitsPerPixel = 64;
    else if (dx10 && dxgiFormat == kDxgiBc6hUf16)
        format = GFX_FORMAT_BC6H_UF16, compressed = true;
    else if (dx10 && dxgiFormat == kDxgiBc6hSf16)
        format = GFX_FORMAT_BC6H_SF16, compressed = true;
    else
        known = false;
    // Without a recognised code, the bit count alone picks the format, except at 16 bits, where
    // the channel masks decide. A plain 64-bit file matches no case and is refused below as
    // unknown.
    if (!known)
    {
        switch (bitsPerPixel)
        {
        case 8:
            format = GFX_FORMAT_R8_UNORM;
            break;
        case 16:
            format = GetDds16BitFormat(flags, bitCount, ReadU32(bytes, 92), ReadU32(bytes, 96),
                                       ReadU32(bytes, 100), ReadU32(bytes, 104));
            break;
        case 24:
            format = GFX_FORMAT_B8G8R8_UNORM;
            break;
        case 32:
            format = GFX_FORMAT_B8G8R8A8_UNORM;
            break;
        default:
            break;
        }
    }
    // A texture cannot be made without a pixel format, so such a file is no image of ours.
    if (format == GFX_FORMAT_UNKNOWN)
    {
        VLM_LOG_ERROR("DDS file has a pixel format that no texture format matches");
        return false;
    }
    if (width == 0 || height == 0)
    {
        VLM_LOG_ERROR("DDS file has no pixels (%ux%u)", width, height);
        return false;
    }

    // Compressed formats store 4x4 blocks, 8 bytes each for DXT1 and 16 for the others here. The
    // top level is rounded up to whole blocks, so a 10x6 image is treated as 12x8.
    const uint32_t blockBytes = format == GFX_FORMAT_DXT1 ? 8 : 16;
    const uint64_t topWidth = compressed ? (uint64_t(width) + 3) & ~uint64_t(3) : width;
    const uint64_t topHeight = compressed ? (uint64_t(height) + 3) & ~uint64_t(3) : height;
    // Levels the chain really has: it ends at the header's count or at a side of 1.
    uint32_t levels = 1;
    // Stops as soon as either side is 1. A 256x64 texture whose header claims 9 levels gets 7,
    // because 64 reaches 1 after six halvings. A header count of 0 leaves the single top level.
    for (uint64_t w = topWidth, h = topHeight; w > 1 && h > 1 && levels < headerMips; w >>= 1, h >>= 1)
        ++levels;
    // Never skips the last level, so mipCount stays at least 1. Both sides were above 1 before
    // each counted halving, so the shifted width and height below cannot become 0.
    const uint32_t skip = headerMips == 0 ? 0 : std::min(skipLevels, levels - 1);
    const int faces = (caps2 & kDdsCubeMapCaps) ? kCubeFaces : 1;

    image.width = static_cast<uint32_t>(topWidth >> skip);
    image.height = static_cast<uint32_t>(topHeight >> skip);
    image.textureType = faces == kCubeFaces ? GFX_TEXTURE_CUBE : GFX_TEXTURE_2D;
    image.format = format;
    image.mipCount = levels - skip;
    // DDS stores one face's full chain before the next face, unlike KTX, which groups faces by
    // level. The sides therefore restart from the top for each face while the offset keeps
    // running.
    for (int face = 0; face < faces; ++face)
    {
        uint64_t w = topWidth;
        uint64_t h = topHeight;
        for (uint32_t level = 0; level < levels; ++level)
        {
            // Wide enough that no header's sides can wrap the product around.
            const unsigned __int128 levelBytes =
                compressed ? (unsigned __int128)((h + 3) / 4) * ((w + 3) / 4) * blockBytes
                           : (unsigned __int128)w * h * (bitsPerPixel / 8);
            // The offset never exceeds the size, because each step adds no more than what was
            // left, so this subtraction cannot wrap. For DXT1 at 8x8, the levels take 32, 8, 8 and
            // 8 bytes: a level smaller than a block still fills one.
            if (levelBytes > size - offset)
            {
                VLM_LOG_ERROR("DDS file of %zu bytes ends inside level %u of face %d", size, level, face);
                ResetImage(image);
                return false;
            }
            if (level >= skip)
                image.subresources.Add(MakeRecord(level - skip, faces == kCubeFaces ? face : 0,
                                                  static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                  static_cast<uint64_t>(levelBytes), bytes + offset));
            // Advanced for skipped levels too, as their bytes still lie in front of the kept ones.
            offset += static_cast<size_t>(levelBytes);
            w = std::max<uint64_t>(w >> 1, 1);
            h = std::max<uint64_t>(h >> 1, 1);
        }
    }
    return true;
}

namespace
{
// damaged tells a true-colour file whose data does not fit its header from a kind of file this
// reader does not read.
bool ReadTga(SGfxImageData& image, const void* data, size_t size, CString& error, bool& damaged)
{
    // Stays false through the checks on file kind, turns true once the header describes a file
    // this reader handles, and returns to false only at the end. Every failure in between is
    // thereby reported as damage.
    damaged = false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    ResetImage(image);
    if (size < kTgaHeaderSize)
    {
        error = "Failed to read TGA header for image.";
        return false;
    }
    const STgaHeader header = ReadTgaHeader(bytes);
    if (header.colorMapType != 0)
    {
        error = "Color Maps are not currently supported in TGA images.";
        return false;
    }
    if (header.imageType != 2 && header.imageType != 10)
    {
        error = "TGA Loader currently only supports true-color images.";
        return false;
    }
    int bytesIn = 0;
    int bytesOut = 0;
    EGfxFormat format = GFX_FORMAT_B8G8R8_UNORM;
    switch (header.pixelDepth)
    {
    case 32:
        format = GFX_FORMAT_B8G8R8A8_UNORM, bytesIn = 4, bytesOut = 4;
        break;
    case 24:
        bytesIn = 3, bytesOut = 3;
        break;
    case 16:
        bytesIn = 2, bytesOut = 3;
        break;
    default:
        error = "TGA Loader currently only supports 16, 24 or 32 bpp images.";
        return false;
    }
    const uint64_t pixelCount = uint64_t(header.width) * header.height;
    // The optional image id sits between the header and the pixels. No colour map has to be
    // skipped, since files with one were refused above.
    const size_t dataStart = kTgaHeaderSize + header.idLength;
    damaged = true;
    if (pixelCount == 0)
    {
        error = "TGA image has no pixels.";
        return false;
    }
    if (dataStart > size)
    {
        error = "TGA image id runs past the end of the file.";
        return false;
    }
    const uint64_t available = size - dataStart;
    // Checked before the pixel block is allocated, so a small file cannot ask for gigabytes.
    const bool fits = header.imageType == 2 ? pixelCount * bytesIn <= available
                                            : pixelCount <= (available / (1 + bytesIn) + 1) * kTgaMaxRun;
    // For run-length data this is only an upper bound: 40 bytes at 24 bits hold at most 40 / 4 + 1
    // = 11 packets, or 1408 pixels. The packet loop makes the exact checks.
    if (!fits)
    {
        error = "TGA pixel data is shorter than the image.";
        return false;
    }
    // Run-length packets repeat up to 128 pixels a byte or two, so a small file can still declare
    // more pixels than one array can hold.
    if (pixelCount * bytesOut > kMaxImageBytes)
    {
        error = "TGA image is too large to decode.";
        return false;
    }

    image.pixels.Resize(static_cast<int>(pixelCount * bytesOut));
    unsigned char* out = image.pixels.GetData();
    const unsigned char* in = bytes + dataStart;
    const unsigned char* end = bytes + size;
    if (header.imageType == 2)
    {
        // Equal sizes mean the file's pixels already have the output layout and can be copied in
        // one piece; 16-bit pixels go through the converter one by one.
        if (bytesIn == bytesOut)
            std::memcpy(out, in, pixelCount * bytesIn);
        else
            for (uint64_t i = 0; i < pixelCount; ++i)
                ReadTgaPixel(in + i * bytesIn, bytesIn, out + i * bytesOut);
    }
    else
    {
        uint64_t written = 0;
        while (written < pixelCount)
        {
            if (in >= end)
            {
                error = "TGA run-length data ends before the image is full.";
                ResetImage(image);
                return false;
            }
            const uint8_t packet = *in++;
            // The low seven bits hold the count less one, and the top bit marks a run. At 24 bits,
            // 0x83 is a run of 4 pixels made from 3 bytes, while 0x03 is followed by 4 separate
            // pixels, 12 bytes.
            const uint64_t count = (packet & 127) + 1;
            const bool run = (packet & 128) != 0;
            const uint64_t bytesNeeded = run ? bytesIn : count * bytesIn;
            // Guards the output block, as the next check guards the input. Both must pass before
            // anything is written, since a packet can claim up to 128 pixels however few remain.
            if (count > pixelCount - written)
            {
                error = "TGA run-length packet runs past the end of the image.";
                ResetImage(image);
                return false;
            }
            if (bytesNeeded > uint64_t(end - in))
            {
                error = "TGA run-length data ends before the image is full.";
                ResetImage(image);
                return false;
            }
            if (run)
                WriteTgaRun(in, bytesIn, bytesOut, out + written * bytesOut, count);
            else
                for (uint64_t i = 0; i < count; ++i)
                    ReadTgaPixel(in + i * bytesIn, bytesIn, out + (written + i) * bytesOut);
            in += bytesNeeded;
            written += count;
        }
    }

    // Bit 4 of the descriptor means columns run right to left, and bit 5 means rows run top to
    // bottom. The result should start at the top left, so value 2 needs no change and 0, the
    // bottom-left origin, needs a vertical flip.
    switch ((header.descriptor >> 4) & 3)
    {
    case 0:
        FlipRowsVertically(out, header.width, header.height, bytesOut);
        break;
    case 1:
        MirrorRowsHorizontally(out, header.width, header.height, bytesOut);
        FlipRowsVertically(out, header.width, header.height, bytesOut);
        break;
    case 3:
        MirrorRowsHorizontally(out, header.width, header.height, bytesOut);
        break;
    default:
        break;
    }
    image.width = header.width;
    image.height = header.height;
    image.mipCount = 1;
    image.textureType = GFX_TEXTURE_2D;
    image.format = format;
    // Points into image.pixels, so that array must not be resized while the record is in use.
    image.subresources.Add(MakeRecord(0, 0, header.width, header.height, pixelCount * bytesOut, out));
    damaged = false;
    return true;
}
} // namespace

// Hands the reason for a failure back in error instead of logging it; DecodeImage does its own
// logging around ReadTga.
bool LoadTga(SGfxImageData& image, const void* data, size_t size, CString& error)
{
    bool damaged = false;
    return ReadTga(image, data, size, error, damaged);
}

// Loads through the image library, converts to 24 or 32 bits, and copies the rows out top first.
// The library's bitmap and memory stream are both released before returning, so the result depends
// on neither them nor data.
bool DecodeImageWithImageLibrary(SGfxImageData& image, const void* data, size_t size, const char* path)
{
    ResetImage(image);
    if (size == 0 || size > 0x7FFFFFFF)
        return false;
    const SImageLibrary* fi = GetImageLibrary();
    if (!fi)
        return false;
    // The stream reads the caller's bytes in place, so data must stay valid until CloseMemory. The
    // const is cast away only to suit the library's signature.
    FIMEMORY* memory = fi->OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size));
    if (!memory)
        return false;
    FIBITMAP* bitmap = nullptr;
    bool ok = false;
    const FREE_IMAGE_FORMAT type = fi->GetFileTypeFromMemory(memory, 0);
    if (type != FIF_UNKNOWN && fi->FIFSupportsReading(type))
        bitmap = fi->LoadFromMemory(type, memory, 0);
    if (bitmap && fi->GetWidth(bitmap) && fi->GetHeight(bitmap) && fi->GetBPP(bitmap))
    {
        EGfxFormat format = GFX_FORMAT_B8G8R8A8_UNORM;
        FIBITMAP* converted = nullptr;
        const FREE_IMAGE_COLOR_TYPE colorType = fi->GetColorType(bitmap);
        const unsigned bits = fi->GetBPP(bitmap);
        // RGB images become 24 bits, except 24-bit PNG files, which go directly to 32. Everything
        // else, such as grey or palette images, becomes 32 bits unless it is already 32-bit with
        // alpha.
        if (colorType == FIC_RGB)
        {
            format = GFX_FORMAT_B8G8R8_UNORM;
            if (bits != 24)
                converted = fi->ConvertTo24Bits(bitmap);
            else if (type == FIF_PNG)
            {
                converted = fi->ConvertTo32Bits(bitmap);
                format = GFX_FORMAT_B8G8R8A8_UNORM;
            }
        }
        // Wider alpha images (16 bits a channel) would otherwise be copied as if they had 8.
        else if (colorType != FIC_RGBALPHA || bits != 32)
            converted = fi->ConvertTo32Bits(bitmap);
        // A conversion makes a new bitmap, so the source is released here and the single Unload at
        // the end covers whichever one is left. If a conversion returned null, the source stays
        // and the checks below decide.
        if (converted)
        {
            fi->Unload(bitmap);
            bitmap = converted;
        }
        const bool wanted = converted || colorType == FIC_RGBALPHA || (colorType == FIC_RGB && bits == 24);
        const uint32_t formatBits = GetFormatBitsPerPixel(format);
        if (wanted && fi->GetBPP(bitmap) == formatBits && fi->FlipVertical(bitmap))
        {
            const uint32_t width = fi->GetWidth(bitmap);
            const uint32_t height = fi->GetHeight(bitmap);
            const uint64_t rowBytes = uint64_t(width) * formatBits / 8;
            if (rowBytes * height > kMaxImageBytes)
            {
                VLM_LOG_ERROR("Failed to load image '%s': %ux%u pixels are too large to decode",
                              path ? path : "", width, height);
            }
            else
            {
                image.pixels.Resize(static_cast<int>(rowBytes * height));
                // Copied row by row because the library pads its rows to four bytes: 5 pixels at
                // 24 bits use 15 bytes of a 16-byte row, while image.pixels is tightly packed.
                for (uint32_t y = 0; y < height; ++y)
                    std::memcpy(image.pixels.GetData() + y * rowBytes, fi->GetScanLine(bitmap, y), rowBytes);
                image.width = width;
                image.height = height;
                image.mipCount = 1;
                image.textureType = GFX_TEXTURE_2D;
                image.format = format;
                image.subresources.Add(
                    MakeRecord(0, 0, width, height, rowBytes * height, image.pixels.GetData()));
                ok = true;
            }
        }
    }
    if (bitmap)
        fi->Unload(bitmap);
    fi->CloseMemory(memory);
    if (!ok)
        ResetImage(image);
    return ok;
}

// Changes only the pixels; the caller must set the new format.
void ConvertB5G5R5X1ToA1(SGfxImageData& image)
{
    // The same size in and out: nothing can grow past the limit.
    WidenPixels(image, 2, 2,
                [](const unsigned char* in, unsigned char* out)
                {
                    out[0] = in[0];
                    // Pixels are stored low byte first, so bit 15, the alpha bit, is the top bit
                    // of the second byte. Setting it makes each pixel opaque whatever the unused
                    // bit held.
                    out[1] = in[1] | 0x80;
                });
}

// Grows the data by a third, so it can fail at the array limit, and the image is then empty. On
// success the format field still names the 24-bit layout until the caller changes it.
bool ConvertB8G8R8ToX8(SGfxImageData& image)
{
    return WidenPixels(image, 3, 4,
                       [](const unsigned char* in, unsigned char* out)
                       {
                           out[0] = in[0];
                           out[1] = in[1];
                           out[2] = in[2];
                           out[3] = 255;
                       });
}
