// Any bytes as a TGA file, then the widening of its 24-bit pixels; AddressSanitizer catches any stray access.
#include "vlm_gfx2/gfx_texture_loader.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read one past the end is a read past the allocation.
    std::vector<unsigned char> file(data, data + size);
    SGfxImageData image;
    CString error;
    if (!LoadTga(image, file.data(), file.size(), error))
        return error.empty() ? (std::abort(), 0) : 0;
    if (image.subresources.GetSize() != 1 ||
        uint64_t(image.width) * image.height * (image.format == GFX_FORMAT_B8G8R8A8_UNORM ? 4 : 3) !=
            image.subresources[0].byteSize)
        std::abort();
    if (image.format == GFX_FORMAT_B8G8R8_UNORM)
        ConvertB8G8R8ToX8(image);
    return 0;
}
