// Any bytes after a KTX identifier: the reader checks and refuses, and must never succeed.
#include "vlm_gfx2/gfx_texture_loader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                                  0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> file(size + sizeof(kIdentifier));
    std::memcpy(file.data(), kIdentifier, sizeof(kIdentifier));
    if (size)
        std::memcpy(file.data() + sizeof(kIdentifier), data, size);
    SGfxImageData image;
    if (LoadKtx(image, file.data(), file.size(), size ? data[0] % 4 : 0) || !image.subresources.IsEmpty())
        std::abort();
    return 0;
}
