// Any bytes after a DDS magic: decoded (with the widening steps), and every record must lie in the input.
#include "vlm_gfx2/gfx_texture_loader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> file(size + 4);
    std::memcpy(file.data(), "DDS ", 4);
    if (size)
        std::memcpy(file.data() + 4, data, size);
    SGfxImageData image;
    if (!DecodeImage(image, "fuzz.dds", file.data(), file.size(), size ? data[0] % 4 : 0))
        return 0;
    for (const SGfxPixelBufferData& record : image.subresources)
    {
        const unsigned char* p = static_cast<const unsigned char*>(record.data);
        const bool inFile = p >= file.data() && p + record.byteSize <= file.data() + file.size();
        const bool inPixels = p >= image.pixels.GetData() && p + record.byteSize <= image.pixels.end();
        if (!inFile && !inPixels)
            std::abort();
    }
    return 0;
}
